#pragma once

#include <QLabel>
#include <QMargins>
#include <array>
#include <memory>
#include <optional>

class LabelDocument;

// A label whose text colour is one of the platform's adaptive label tones, or a fixed colour, and
// follows the look when the palette changes. Text is shown as plain text unless asked otherwise.
class ToneLabel : public QLabel {
    Q_OBJECT

public:
    enum class Tone { Primary, Secondary, Tertiary, Fixed };

    explicit ToneLabel(const QString& text = {}, Tone tone = Tone::Primary, QWidget* parent = nullptr);
    ~ToneLabel() override;

    void setTone(Tone tone);
    // Switches to Tone::Fixed with this colour.
    void setFixedColor(const QColor& color);
    Tone tone() const { return m_tone; }
    // Extra space between lines, in pixels (the text is laid out as rich text then).
    void setLineSpacing(qreal spacing);

    // Kept for the last few widths asked: QLabel lays out its whole text again for every question (twice
    // for rich text), and a layout pass asks the same ones many times.
    int heightForWidth(int width) const override;
    // Rich text that offers no interaction is measured and drawn from a document of the label's own,
    // with the sizes and pixels QLabel gives it, at a fraction of QLabel's layouts.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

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
    // Drops the kept heights, hints and document when what they were measured for changed.
    void follow() const;
    // Null when QLabel measures and draws the text itself.
    LabelDocument* document() const;
    QSize sizeForWidth(int width) const;

    Tone m_tone;
    QColor m_fixed;
    bool m_applying = false;
    mutable std::optional<Measured> m_measured;
    mutable std::array<std::pair<int, int>, 4> m_heights{}; // width and height, valid for m_measured
    mutable size_t m_nextHeight = 0;
    mutable std::unique_ptr<LabelDocument> m_document;      // for m_measured
    mutable std::optional<std::pair<QSize, QSize>> m_hints; // sizeHint and minimumSizeHint
};
