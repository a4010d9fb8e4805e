#pragma once

#include <QWidget>

class QLabel;
class ToneLabel;

// The platform's standard empty-content panel: a large pictogram, a title and a description
// below it, centred in the space given. Texts are plain text.
class EmptyContentView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyContentView(QWidget* parent = nullptr);

    // systemImage is a system image name (SystemIcons); an empty description hides its line.
    void setContent(const QString& systemImage, const QString& title, const QString& description = {});
    QString title() const;
    QString description() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    QString m_systemImage;
    QLabel* m_icon;
    ToneLabel* m_title;
    ToneLabel* m_description;
};
