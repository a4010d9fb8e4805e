/*
 * Paints a QAbstractButton itself from a Look value: a rounded shape filled or outlined or both,
 * an optional tinted pictogram, and the text with its mnemonic shown, plus dimming, pressed and
 * hover shades and a focus ring. The look comes either fixed through setLook(Look) or from a
 * function of the palette, which changeEvent calls again on every palette change. Both paths end
 * in applyLook, which also sets the size policy and any fixed height. sizeHint and paintEvent
 * measure the content the same way, so the width asked for matches what is drawn.
 */
#include "FlatButton.h"

#include "icons/SystemIcons.h"
#include "text/MnemonicText.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// Opacity for the whole painting of a disabled button; the focus ring resets it to 1 before it is
// drawn.
constexpr qreal kDisabledOpacity = 0.42;
constexpr int kTextPadding = 2;
constexpr qreal kFilledRingInset = 3;
} // namespace

FlatButton::FlatButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), m_look(look) {
    setText(text);
    // Tab focus only, so a click does not move the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Hover events make the widget repaint as the pointer enters and leaves, which the underMouse
    // shading needs.
    setAttribute(Qt::WA_Hover);
    setLook(look);
}

FlatButton::Look FlatButton::prominent(const QColor& tint, const QFont& font, int height) {
    Look look;
    look.text = Qt::white;
    look.fill = tint;
    look.cornerRadius = 10;
    look.font = font;
    look.height = height;
    return look;
}

FlatButton::Look FlatButton::plain(const QColor& color, const QFont& font) {
    Look look;
    look.text = color;
    look.font = font;
    look.cornerRadius = 4;
    look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    look.fillWidth = false;
    return look;
}

void FlatButton::setLook(const Look& look) {
    // A fixed look drops any palette function, so a later palette change does not replace it.
    m_makeLook = nullptr;
    applyLook(look);
}

void FlatButton::applyLook(const Look& look) {
    m_look = look;
    setFont(look.font);
    // Horizontally Expanding when the look fills the width, otherwise Fixed at the size hint;
    // vertically Fixed when a height is given.
    setSizePolicy(look.fillWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  look.height > 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    if (look.height > 0)
        setFixedHeight(look.height);
    updateGeometry();
    update();
}

void FlatButton::setLook(std::function<Look(const QPalette&)> make) {
    m_makeLook = std::move(make);
    // An empty function leaves the current look as it is.
    if (m_makeLook)
        applyLook(m_makeLook(palette()));
}

void FlatButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_makeLook)
        applyLook(m_makeLook(palette()));
}

void FlatButton::setPictogram(const QString& systemImageName) {
    m_pictogram = systemImageName;
    updateGeometry();
    update();
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics(m_look.font);
    int width = metrics.horizontalAdvance(MnemonicText::shown(text())) + 2 * kTextPadding;
    if (!m_pictogram.isEmpty() && m_look.iconSize > 0)
        width += m_look.iconSize + m_look.iconSpacing;
    // Room for the rounded shape around the content: 12 points per side when there is a fill or a
    // border. Example: text 60 wide plus 4 padding is 64, a 16-point icon with 8 spacing makes 88,
    // and a fill makes 112.
    if (m_look.fill.alpha() > 0 || m_look.border.alpha() > 0)
        width += 24;
    const int height = m_look.height > 0 ? m_look.height : metrics.height() + 2 * kTextPadding;
    return {width, height};
}

QSize FlatButton::minimumSizeHint() const {
    // A stretching button may shrink to no width; a fixed one keeps its whole hint.
    return m_look.fillWidth ? QSize(0, sizeHint().height()) : sizeHint();
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    // Half a pixel in from each edge, so a 1-pixel border falls on whole pixels.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, m_look.cornerRadius, m_look.cornerRadius);

    const bool pressed = isDown();
    if (m_look.fill.alpha() > 0) {
        // A pressed fill darkens by 18 % and a hovered, enabled one lightens by 6 %.
        QColor fill = m_look.fill;
        if (pressed)
            fill = fill.darker(118);
        else if (underMouse() && isEnabled())
            fill = fill.lighter(106);
        painter.fillPath(shape, fill);
    }
    if (m_look.border.alpha() > 0) {
        painter.setPen(QPen(m_look.border, 1));
        painter.drawPath(shape);
    }

    QColor textColor = m_look.text;
    // Without a fill there is nothing to darken, so the pressed state fades the text to 60 % of
    // its alpha.
    if (pressed && m_look.fill.alpha() == 0)
        textColor.setAlphaF(textColor.alphaF() * 0.6);
    painter.setPen(textColor);
    painter.setFont(m_look.font);

    const QFontMetrics metrics(m_look.font);
    const bool withIcon = !m_pictogram.isEmpty() && m_look.iconSize > 0;
    const int contentWidth = metrics.horizontalAdvance(MnemonicText::shown(text())) +
                             (withIcon ? m_look.iconSize + m_look.iconSpacing : 0);
    int x = kTextPadding;
    // Centring example: width 120 and content 84 give x = 18; left alignment keeps the 2-point
    // padding.
    if (m_look.alignment & Qt::AlignHCenter)
        x = (width() - contentWidth) / 2;
    else if (m_look.alignment & Qt::AlignRight)
        x = width() - contentWidth - kTextPadding;
    if (withIcon) {
        const QPixmap icon =
            SystemIcons::tinted(m_pictogram, m_look.iconSize, textColor, devicePixelRatioF());
        // The icon is tinted with textColor, so it fades along with the text when pressed.
        painter.drawPixmap(QPointF(x, (height() - m_look.iconSize) / 2.0), icon);
        x += m_look.iconSize + m_look.iconSpacing;
    }
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     MnemonicText::shown(text()));

    if (hasFocus()) {
        // Full opacity, so the ring is never dimmed with the rest of the button.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        if (m_look.fill.alpha() > 0) {
            // On a fill (often the accent itself) an accent ring would vanish: the ring is drawn in
            // the text's colour, which reads on the fill, just inside its edge.
            painter.setPen(QPen(m_look.text, 2));
            // The ring sits 3 points inside the edge, so its radius shrinks by 3 to stay parallel:
            // radius 10 gives 7, and any radius below 3 gives square corners.
            const qreal radius = std::max<qreal>(0, m_look.cornerRadius - kFilledRingInset);
            painter.drawRoundedRect(QRectF(rect()).adjusted(kFilledRingInset, kFilledRingInset,
                                                            -kFilledRingInset, -kFilledRingInset),
                                    radius, radius);
        } else {
            QColor ring = palette().color(QPalette::Highlight);
            ring.setAlphaF(0.7);
            painter.setPen(QPen(ring, 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_look.cornerRadius,
                                    m_look.cornerRadius);
        }
    }
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click too, with the button's brief pressed look; other keys, Space
    // included, go to QAbstractButton.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
