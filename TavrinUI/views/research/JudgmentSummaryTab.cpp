/*
 * Renders a judgment's headnote and summary as a column of widgets in a scroll area, with the
 * column's width capped. setDetail() first clears everything it built before. It then adds a
 * tinted headnote box, a bulleted summary section, or a notice, and ends with a stretch that keeps
 * the content at the top. m_headnote, m_notice, m_summaryShown and m_paragraphs record what the
 * last setDetail() built, for the test accessors, and clear() resets them together with the
 * layout.
 */
#include "JudgmentSummaryTab.h"

#include "ResearchColors.h"
#include "design/DesignFont.h"
#include "markdown/InlineTextHtml.h"
#include "research/ResearchText.h"
#include "widgets/FocusRing.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The headnote's rounded box, filled with the accent colour at 7 %.
class HeadnoteBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only the rounded fill is painted, with antialiasing so the 12-pixel corners are smooth. The
    // child labels draw over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, ResearchColors::withOpacity(ResearchColors::accent(palette()), 0.07));
    }
};

// The heading is upper-cased here, so a caller passes ordinary text: "Headnote" is shown as
// HEADNOTE, in DemiBold at the footnote size with 0.5 px of extra letter spacing.
ToneLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(text.toUpper(), ToneLabel::Tone::Secondary, parent);
    QFont font = designFont(textStyleDesignPoints(TextStyle::Footnote), QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    return label;
}

// Wraps rich text in a paragraph with no margin and a fixed CSS line height equal to the font's
// height plus extra. A font 17 px high with an extra of 3 gives line-height:20px.
QString lineSpaced(const QString& html, const QFont& font, qreal extra) {
    return QStringLiteral("<p style=\"margin:0; line-height:%1px;\">%2</p>")
        .arg(QFontMetricsF(font).height() + extra)
        .arg(html);
}

} // namespace

// The column is capped at 820 px and sits inside a canvas with 20 px margins. The canvas is the
// scroll area's resizable widget, so it follows the viewport's width and only vertical scrolling
// is ever needed.
JudgmentSummaryTab::JudgmentSummaryTab(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A Tab stop so that the keys scroll a long summary: it shows that it has the focus.
    new FocusRing(this);
    auto* canvas = new QWidget(this);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(20, 20, 20, 20);
    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(820);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(20);
    centring->addWidget(m_column, 1, Qt::AlignTop);
    setWidget(canvas);
    // Neither the viewport nor the canvas fills its background, so whatever is behind the tab
    // shows through.
    viewport()->setAutoFillBackground(false);
    canvas->setAutoFillBackground(false);
}

void JudgmentSummaryTab::clear() {
    // takeAt(0) is called until it returns null, which also removes the trailing stretch. A
    // stretch's widget() is null, and deleting null does nothing. Deleting a section widget also
    // deletes the rows and labels inside it.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_headnote = nullptr;
    m_notice = nullptr;
    m_summaryShown = false;
    m_paragraphs.clear();
}

void JudgmentSummaryTab::setDetail(const JudgmentDetail& detail) {
    clear();
    // The headnote box appears only when a headnote is present and non-empty. The summary below
    // follows the same rule.
    if (detail.headnote && !detail.headnote->isEmpty()) {
        auto* box = new HeadnoteBox(m_column);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(14, 14, 14, 14);
        lines->setSpacing(6);
        lines->addWidget(sectionLabel(QStringLiteral("Headnote"), box));
        auto* text = new ToneLabel({}, ToneLabel::Tone::Primary, box);
        text->setFont(designFont(20));
        text->setWordWrap(true);
        text->setText(*detail.headnote);
        text->setLineSpacing(4);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(text);
        m_layout->addWidget(box);
        m_headnote = box;
    }
    if (detail.summary && !detail.summary->isEmpty()) {
        auto* section = new QWidget(m_column);
        auto* lines = new QVBoxLayout(section);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(10);
        lines->addWidget(sectionLabel(QStringLiteral("Summary"), section));
        const QFont body = textStyleFont(TextStyle::Body);
        // Each paragraph becomes a row: an accent-coloured bullet beside a rich-text label. The
        // paragraph's heading and lead length are passed on to InlineTextHtml::toHtml.
        for (const SummaryParagraph& paragraph : ResearchText::summaryParagraphs(*detail.summary)) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* bullet = new QLabel(QStringLiteral("\u2022"), section);
            bullet->setTextFormat(Qt::PlainText);
            bullet->setFont(body);
            QPalette tint = bullet->palette();
            tint.setColor(QPalette::WindowText, ResearchColors::accent(palette()));
            bullet->setPalette(tint);
            bullet->setContentsMargins(0, 2, 0, 0); // level with the first line's extra leading
            row->addWidget(bullet, 0, Qt::AlignTop);
            auto* text = new QLabel(section);
            text->setFont(body);
            text->setWordWrap(true);
            text->setTextFormat(Qt::RichText);
            text->setText(lineSpaced(
                InlineTextHtml::toHtml(paragraph.text, {paragraph.heading, paragraph.leadLength}), body, 3));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
            // QLabel does not open links itself. linkActivated hands them to InlineTextHtml::open
            // instead. The connection's context is the label, so the connection ends when clear()
            // deletes the label.
            text->setOpenExternalLinks(false);
            connect(text, &QLabel::linkActivated, text,
                    [](const QString& link) { InlineTextHtml::open(QUrl(link)); });
            row->addWidget(text, 1);
            lines->addLayout(row);
            m_paragraphs.append(text);
        }
        m_layout->addWidget(section);
        m_summaryShown = true;
    }
    // The notice depends on both optionals being absent, not on their being empty. If a record has
    // a headnote and a summary that are both empty strings, nothing is added above the stretch.
    if (!detail.headnote && !detail.summary) {
        auto* notice = new ToneLabel(QStringLiteral("No summary on record — open the Judgment tab."),
                                     ToneLabel::Tone::Secondary, m_column);
        notice->setFont(textStyleFont(TextStyle::Body));
        notice->setWordWrap(true);
        m_layout->addWidget(notice);
        m_notice = notice;
    }
    m_layout->addStretch(1);
}

// Returns each label's current text, which is the HTML set in setDetail(), including the
// line-height wrapper from lineSpaced().
QStringList JudgmentSummaryTab::paragraphHtml() const {
    QStringList html;
    for (QLabel* label : m_paragraphs)
        html.append(label->text());
    return html;
}
