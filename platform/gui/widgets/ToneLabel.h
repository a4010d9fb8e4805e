#pragma once

#include <QLabel>
#include <QMargins>
#include <array>
#include <optional>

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

    // Kept for the last few widths asked: QLabel lays out its whole text again for every question (twice
    // for rich text), and a layout pass asks the same ones many times.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    void relayoutSpacedText();

    // What a wrapped label's height depends on besides the width.
    struct Measured {
        QString text;
        QFont font;
        Qt::TextFormat format = Qt::PlainText;
        bool wordWrap = false;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        int maximumWidth = 0;
        QMargins contentsMargins;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::TextInteractionFlags interaction;
        int dpi = 0;
        bool operator==(const Measured&) const = default;
    };
    Measured measured() const;

    Tone m_tone;
    QColor m_fixed;
    bool m_applying = false;
    mutable std::optional<Measured> m_measured;
    mutable std::array<std::pair<int, int>, 4> m_heights{}; // width and height, valid for m_measured
    mutable size_t m_nextHeight = 0;
};
