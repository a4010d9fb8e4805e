#pragma once

#include <QLabel>

// A label whose text colour is one of the platform's adaptive label tones, or a fixed colour, and
// follows the look when the palette changes. Text is shown as plain text unless asked otherwise.
class ToneLabel : public QLabel {
    Q_OBJECT

public:
    enum class Tone { Primary, Secondary, Tertiary, Fixed };

    explicit ToneLabel(const QString& text = {}, Tone tone = Tone::Primary, QWidget* parent = nullptr);

    void setTone(Tone tone);
    // Switches to Tone::Fixed with this colour.
    void setFixedColor(const QColor& color);
    Tone tone() const { return m_tone; }
    // Extra space between lines, in pixels (the text is laid out as rich text then).
    void setLineSpacing(qreal spacing);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    void relayoutSpacedText();

    Tone m_tone;
    QColor m_fixed;
    bool m_applying = false;
};
