#include "ToneLabel.h"

#include "LabelDocument.h"
#include "appearance/WindowAppearance.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

ToneLabel::ToneLabel(const QString& text, Tone tone, QWidget* parent) : QLabel(parent), m_tone(tone) {
    setTextFormat(Qt::PlainText);
    setText(text);
    applyColor();
}

ToneLabel::~ToneLabel() = default;

void ToneLabel::setTone(Tone tone) {
    m_tone = tone;
    applyColor();
}

void ToneLabel::setFixedColor(const QColor& color) {
    m_fixed = color;
    m_tone = Tone::Fixed;
    applyColor();
}

void ToneLabel::setLineSpacing(qreal spacing) {
    // QLabel has no line spacing of its own; a plain-text label keeps its text safe by escaping it
    // into a paragraph with the extra leading.
    const QString plain = textFormat() == Qt::PlainText ? text() : QString();
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<p style=\"margin:0; line-height:%1px;\">%2</p>")
                .arg(QFontMetricsF(font()).height() + spacing)
                .arg(plain.toHtmlEscaped()));
}

ToneLabel::Measured ToneLabel::measured() const {
    return {text(),
            font(),
            textFormat(),
            wordWrap(),
            alignment(),
            margin(),
            indent(),
            frameWidth(),
            maximumWidth(),
            contentsMargins(),
            layoutDirection(),
            textInteractionFlags(),
            logicalDpiY()};
}

void ToneLabel::follow() const {
    Measured now = measured();
    if (m_measured && now == *m_measured)
        return;
    m_measured = std::move(now);
    m_heights.fill({-1, 0});
    m_document.reset();
    m_hints.reset();
}

LabelDocument* ToneLabel::document() const {
    follow();
    // Only what QLabel draws as a plain document: no links, images, selection, caret, mnemonic, frame,
    // indent, style sheet or disabled look, each of which QLabel handles through its own text control.
    const Qt::TextInteractionFlags interaction = textInteractionFlags();
    const bool plainDocument =
        textFormat() == Qt::RichText && !text().isEmpty() &&
        (interaction == Qt::NoTextInteraction || interaction == Qt::LinksAccessibleByMouse) &&
        !text().contains(QLatin1String("<a"), Qt::CaseInsensitive) &&
        !text().contains(QLatin1String("<img"), Qt::CaseInsensitive) && !buddy() &&
        frameShape() == QFrame::NoFrame && frameWidth() == 0 && indent() <= 0 && minimumWidth() == 0 &&
        isEnabled() && !style()->inherits("QStyleSheetStyle");
    if (!plainDocument)
        return nullptr;
    if (!m_document) {
        int flags = int(alignment()) | Qt::TextExpandTabs;
        if (wordWrap())
            flags |= Qt::TextWordWrap;
        m_document = std::make_unique<LabelDocument>(text(), font(), flags);
    }
    return m_document.get();
}

QSize ToneLabel::sizeForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const QSize contents(margins.left() + margins.right(), margins.top() + margins.bottom());
    const int extra = 2 * margin();
    QSizeF size;
    if (!wordWrap())
        size = m_document->sizeForWidth(-1);
    else if (width >= 0)
        size = m_document->sizeForWidth(qMax(width - extra - contents.width(), 0));
    else
        size = m_document->adjustedSize();
    return QSize(qCeil(size.width()) + extra, qCeil(size.height()) + extra) + contents;
}

QSize ToneLabel::sizeHint() const {
    ensurePolished();
    if (!document())
        return QLabel::sizeHint();
    (void)minimumSizeHint();
    return m_hints->first;
}

QSize ToneLabel::minimumSizeHint() const {
    ensurePolished();
    if (!document())
        return QLabel::minimumSizeHint();
    if (!m_hints) {
        // As QLabel: its preferred size, one line's height, and the width of its longest word.
        const QSize preferred = sizeForWidth(-1);
        QSize least(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
        least.setHeight(qMin(least.height(), preferred.height()));
        m_hints = {preferred, least};
    }
    return m_hints->second;
}

int ToneLabel::heightForWidth(int width) const {
    const bool own = document() != nullptr;
    for (const auto& [known, height] : m_heights)
        if (known == width && width >= 0)
            return height;
    const int height = own ? sizeForWidth(width).height() : QLabel::heightForWidth(width);
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    return height;
}

void ToneLabel::paintEvent(QPaintEvent* event) {
    LabelDocument* own = document();
    if (!own) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's drawing of a text document, step by step.
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    QAbstractTextDocumentLayout* layout = own->layoutFor(area.width());
    const qreal textHeight = layout->documentSize().height();
    int top = 0;
    if (alignment() & Qt::AlignVCenter)
        top = int(qMax((area.height() - textHeight) / 2, qreal(0)));
    else if (alignment() & Qt::AlignBottom)
        top = int(qMax(area.height() - textHeight, qreal(0)));
    const QRect placed(area.x(), top + area.y(), area.width(), area.height());

    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text)
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    painter.translate(placed.topLeft());
    painter.setClipRect(placed.translated(-placed.x(), -placed.y()));
    layout->draw(&painter, context);
}

void ToneLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
}

void ToneLabel::applyColor() {
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QColor color;
    switch (m_tone) {
    case Tone::Primary:
        color = AdaptiveColor::label(inherited);
        break;
    case Tone::Secondary:
        color = AdaptiveColor::secondaryLabel(inherited);
        break;
    case Tone::Tertiary:
        color = AdaptiveColor::tertiaryLabel(inherited);
        break;
    case Tone::Fixed:
        color = m_fixed;
        break;
    }
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color)
        return;
    m_applying = true;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, color);
    own.setColor(QPalette::Text, color);
    setPalette(own);
    m_applying = false;
}
