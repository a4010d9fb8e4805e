/*
 * Shows one chat message as a rounded bubble and rebuilds the bubble's contents from the stored
 * message whenever the message, its running state or the palette changes. The constructor places
 * the bubble at the trailing edge for a question and the leading edge for an answer. rebuild then
 * empties the bubble's layout and fills it with a spinner, or with a plain or rich text label
 * followed by an optional list of sources. The owner's callback, when given, receives a source's
 * name and first page when its entry is clicked.
 */
#include "AskMessageRow.h"

#include "appearance/WindowAppearance.h"
#include "assistant/AskSourceTarget.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "markdown/AnswerMarkdown.h"
#include "markdown/InlineTextHtml.h"
#include "text/MnemonicText.h"
#include "widgets/ActivitySpinner.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace {

// The bubble's rounded fill.
class Bubble : public QWidget {
public:
    // m_user picks the fill: faded highlight for a question, a faint neutral shade for an answer.
    Bubble(bool user, QWidget* parent) : QWidget(parent), m_user(user) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill;
        if (m_user) {
            fill = palette().color(QPalette::Highlight);
            fill.setAlphaF(0.15);
        } else {
            // The secondary background: a shade off the sheet's own, in either look.
            fill = AdaptiveColor::isDark(palette()) ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 13);
        }
        QPainterPath path;
        // Corners of 12 px on the whole widget; the 10 px layout margins keep the text inside
        // them.
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, fill);
    }

private:
    bool m_user;
};

} // namespace

AskMessageRow::AskMessageRow(const AskMessage& message, bool running, OpenSource onOpenSource,
                             QWidget* parent)
    : QWidget(parent), m_message(message), m_running(running), m_onOpenSource(std::move(onOpenSource)) {
    const bool user = message.role == AskMessage::Role::User;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_bubble = new Bubble(user, this);
    m_content = new QVBoxLayout(m_bubble);
    m_content->setContentsMargins(10, 10, 10, 10);
    m_content->setSpacing(8);
    if (user) {
        // The fixed 40 px keeps a gap on the far side even when the bubble is as wide as the row
        // allows; the stretch then pushes the bubble to its edge.
        row->addSpacing(40);
        row->addStretch(1);
        row->addWidget(m_bubble, 0);
    } else {
        row->addWidget(m_bubble, 0);
        row->addStretch(1);
        row->addSpacing(40);
    }
    rebuild();
}

void AskMessageRow::update(const AskMessage& message, bool running) {
    // An unchanged message and state skip the rebuild, which would delete and recreate every child
    // and drop any text selected in the label.
    if (message == m_message && running == m_running)
        return;
    m_message = message;
    m_running = running;
    rebuild();
}

QString AskMessageRow::shownText() const {
    return m_text ? m_text->text() : QString();
}
bool AskMessageRow::showsSpinner() const {
    return m_spinner != nullptr;
}

void AskMessageRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The placeholder grey, the accent colour and the tinted icons are read while building, so a
    // palette change rebuilds to pick them up.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

void AskMessageRow::rebuild() {
    // Deletes each child widget with its layout item; m_text and m_spinner pointed at these, so
    // they are reset right after.
    while (QLayoutItem* item = m_content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_text = nullptr;
    m_spinner = nullptr;
    const bool user = m_message.role == AskMessage::Role::User;

    // Only an answer with no text yet whose operation still runs gets the spinner; m_text stays
    // null then, so shownText returns an empty string.
    if (!user && m_message.text.isEmpty() && m_running) {
        m_spinner = new ActivitySpinner(18, m_bubble);
        m_content->addWidget(m_spinner);
        return;
    }

    m_text = new QLabel(m_bubble);
    m_text->setWordWrap(true);
    m_text->setFont(textStyleFont(TextStyle::Callout));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // Links are opened through linkActivated and InlineTextHtml::open instead of by the label
    // itself.
    m_text->setOpenExternalLinks(false);
    m_text->setMaximumWidth(560);
    if (user) {
        m_text->setTextFormat(Qt::PlainText);
        m_text->setText(m_message.text);
    } else if (m_message.text.isEmpty()) {
        // A finished answer that brought no text; never a spinner that turns for ever.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setText(QString::fromUtf8(kEmptyAnswer));
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        m_text->setPalette(palette);
    } else {
        m_text->setTextFormat(Qt::RichText);
        m_text->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>")
                            .arg(InlineTextHtml::toHtml(AnswerMarkdown::render(m_message.text))));
        connect(m_text, &QLabel::linkActivated, m_text,
                [](const QString& link) { InlineTextHtml::open(QUrl(link)); });
    }
    // A wrapping label asks for little width; give it its longest line, up to the bubble's limit.
    qreal widest = 0;
    const QFontMetricsF metrics(m_text->font());
    // For rich text the label holds HTML, so the raw answer is measured instead; e.g. lines of 120
    // and 300 px give a minimum width of 304, and a 500 px line is held to 420.
    const QString shown = m_text->textFormat() == Qt::PlainText ? m_text->text() : m_message.text;
    for (const QString& line : shown.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    m_text->setMinimumWidth(int(std::min<qreal>(widest + 4, 420)));
    m_content->addWidget(m_text);

    if (m_message.sources.isEmpty())
        return;
    auto* sources = new QWidget(m_bubble);
    auto* list = new QVBoxLayout(sources);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    const QFont caption = textStyleFont(TextStyle::Caption2);
    // An entry is clickable only when the owner gave a callback; otherwise the same label is shown
    // as grey plain text.
    for (qsizetype i = 0; i < m_message.sources.size(); ++i) {
        const AskSource& source = m_message.sources[i];
        const QString label = AskSourceTarget::label(i, source.name, source.pages);
        if (m_onOpenSource) {
            auto* chip = new QToolButton(sources);
            chip->setObjectName(QStringLiteral("sourceChip"));
            // QToolButton reads an ampersand in its text as a mnemonic marker, so the label is
            // passed through MnemonicText::escaped first.
            chip->setText(MnemonicText::escaped(label));
            // Text and symbol in the accent colour that reads as text on the look's background.
            const QColor accent = AdaptiveColor::accentText(chip->palette());
            chip->setIcon(SystemIcons::tintedIcon(QStringLiteral("arrow.up.right.square"), 9, accent));
            chip->setIconSize(QSize(9, 9));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            chip->setLayoutDirection(Qt::RightToLeft); // the symbol after the text
            chip->setAutoRaise(true);
            chip->setFont(caption);
            chip->setCursor(Qt::PointingHandCursor);
            QPalette palette = chip->palette();
            palette.setColor(QPalette::ButtonText, accent);
            chip->setPalette(palette);
            chip->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
            const QString name = source.name;
            // A source with no pages opens at page 1; otherwise at its first listed page, e.g.
            // pages {4, 9} open page 4.
            const int page = source.pages.isEmpty() ? 1 : source.pages.first();
            // Name and page are copies, since `source` refers into m_message, which a later update
            // replaces.
            connect(chip, &QToolButton::clicked, this, [this, name, page] { m_onOpenSource(name, page); });
            // AlignAbsolute makes AlignLeft mean the left edge whatever the layout direction.
            list->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        } else {
            auto* text = new QLabel(label, sources);
            text->setTextFormat(Qt::PlainText);
            text->setFont(caption);
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
            text->setPalette(palette);
            list->addWidget(text, 0, Qt::AlignLeft);
        }
    }
    m_content->addWidget(sources);
}
