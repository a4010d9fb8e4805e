#pragma once

#include <QWidget>

class ToneLabel;

// The platform's "nothing to show here" placeholder: a large pictogram, a title and an optional
// description, centred in the space it is given. Texts are plain text.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString& systemImage, const QString& title, const QString& description = {},
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    void setTexts(const QString& title, const QString& description = {});

private:
    ToneLabel* m_title;
    ToneLabel* m_description;
};
