#pragma once

#include <QWidget>

class FlatButton;
class QLabel;
class ToneLabel;

// The platform's "nothing to show here" placeholder: a large pictogram, a title and an optional
// description, centred in the space it is given, and under them an optional action button (such as
// "Try again"). Texts are plain text.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString& systemImage, const QString& title, const QString& description = {},
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    void setTexts(const QString& title, const QString& description = {});
    // The pictogram, for a panel that stands for several states in turn.
    void setSystemImage(const QString& systemImage);
    const QString& systemImage() const { return m_systemImage; }
    // The action under the texts; an empty label hides it.
    void setAction(const QString& label);
    FlatButton* actionButton() const { return m_action; }
    QLabel* pictogram() const { return m_pictogram; }

Q_SIGNALS:
    void actionTriggered();

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawPictogram();

    QLabel* m_pictogram;
    QString m_systemImage;
    ToneLabel* m_title;
    ToneLabel* m_description;
    FlatButton* m_action;
};
