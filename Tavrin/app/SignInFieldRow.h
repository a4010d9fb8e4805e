#pragma once

#include <QLineEdit>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The plain text field of the sign-in forms: no frame of its own, 13 points of padding at the
// sides, 42 points high, inside a 1-point rounded border (radius 8) in the look's separator colour;
// the border takes the accent colour while the field has the focus.
class SignInLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SignInLineEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One field row: a caption (12.5 points semibold, fixed colour) above a field, 7 points apart. The
// caption is shown verbatim. A header widget may replace the caption line (the password row's
// header with "Forgot?").
class SignInFieldRow : public QWidget {
    Q_OBJECT

public:
    SignInFieldRow(const QString& caption, SignInLineEdit* field, QWidget* parent = nullptr);
    SignInFieldRow(QWidget* header, SignInLineEdit* field, QWidget* parent = nullptr);

    SignInLineEdit* field() const { return m_field; }
    QLabel* caption() const { return m_caption; }

    // The caption of every sign-in field.
    static QLabel* makeCaption(const QString& text, QWidget* parent = nullptr);

private:
    void build(QWidget* header);

    SignInLineEdit* m_field;
    QLabel* m_caption = nullptr;
};

// Keeps a field's text equal to value without moving the cursor when it already is.
void syncText(QLineEdit* field, const QString& value);

// Shows or hides a widget of a form only when that changes whether it shows. Showing a widget that
// its parent shows anyway would polish it and lay it out at once, at the size it has before the
// screen is placed, only to be laid out again at the real size.
void syncShown(QWidget* widget, bool shown);
