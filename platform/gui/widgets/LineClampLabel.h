#pragma once

#include <QWidget>

// Plain text wrapped at word boundaries to the width given and cut after maxLines lines, the last
// line ending in an ellipsis when text was cut; a line break in the text starts a new line, and the
// last line allowed joins what is left with blanks. Its height follows its width.
class LineClampLabel : public QWidget {
    Q_OBJECT

public:
    explicit LineClampLabel(const QString& text = {}, int maxLines = 0, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setMaxLines(int lines); // 0: no limit
    void setColor(const QColor& color);
    // The lines as drawn at width (after cutting), for tests and for sizing.
    QStringList linesAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    int m_maxLines;
    QColor m_color;
};
