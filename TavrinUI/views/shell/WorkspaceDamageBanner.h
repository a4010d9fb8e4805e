#pragma once

#include "BannerStrip.h"

#include <QPointer>

class QPushButton;
class ReaderModel;
class ToneLabel;

// The strip above the window's content once opening a project found its stored notes and marks
// damaged: the model's sentence saying what could not be read and where the damaged files are
// kept, until the user dismisses it. Shows and hides itself as the model reports.
class WorkspaceDamageBanner : public BannerStrip {
    Q_OBJECT

public:
    explicit WorkspaceDamageBanner(ReaderModel* model, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* dismissButton() const { return m_dismiss; }

private:
    void refresh();

    QPointer<ReaderModel> m_model;
    ToneLabel* m_note;
    QPushButton* m_dismiss;
};
