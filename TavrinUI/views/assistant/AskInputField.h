#pragma once

#include <QPlainTextEdit>

// The question field: grows from one to four lines as the text wraps, then scrolls. Return submits,
// Shift+Return inserts a line break.
class AskInputField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit AskInputField(QWidget* parent = nullptr);

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};
