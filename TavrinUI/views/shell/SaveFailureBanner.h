#pragma once

#include "BannerStrip.h"

#include <QPointer>

class ReaderModel;
class ToneLabel;

// The strip above the window's content while the library or a project's notes cannot be saved on
// this computer: the model's sentence saying so. Nothing is lost meanwhile (the model keeps the work
// and retries), but the user must know before closing the window. Shows and hides itself as the
// model reports.
class SaveFailureBanner : public BannerStrip {
    Q_OBJECT

public:
    explicit SaveFailureBanner(ReaderModel* model, QWidget* parent = nullptr);

    QString text() const;

private:
    void refresh();

    QPointer<ReaderModel> m_model;
    ToneLabel* m_note;
};
