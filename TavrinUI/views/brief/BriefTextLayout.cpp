/*
 * Lays out a QTextDocument as one column of paragraphs for the brief's editor, counting lengths in
 * 1/64 pixel. An edit re-lays only the paragraphs it touched when it can, and otherwise
 * everything. A full layout does the first 64 paragraphs at once and the rest in timer steps of at
 * most 4 ms. Hit tests, bounding rects and drawing lay out on demand down to the point they need.
 * Heights and margins live in m_paragraphs; tops are computed lazily into m_tops up to
 * m_topsValid, and the document size is reported only when it changes.
 */
#include "BriefTextLayout.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Fixed = qint64;

// Qt adds lengths up in 1/64 of a pixel, truncating each real it takes in; so does this layout, so that
// every paragraph lands on the very same pixel.
Fixed fixed(qreal value) {
    // Clamped, so that a far point or an unbounded clip converts to an int too.
    return Fixed(int(std::clamp(value * 64, qreal(INT_MIN), qreal(INT_MAX))));
}

// Back from 1/64 pixel: 130 becomes 2.03125.
qreal real(Fixed value) {
    return qreal(value) / 64;
}

// Left and right swap in a right-to-left paragraph unless the alignment says they are absolute.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment) {
    // No horizontal flag counts as left: AlignTop becomes AlignTop | AlignLeft, and in a
    // right-to-left paragraph then AlignRight | AlignAbsolute.
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    // Centre and justify pass through; left and right, once resolved for the direction, are marked
    // absolute so the direction is not applied to them again.
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// The resolution lengths in formats are given for.
int defaultDpi() {
    // Qt's forced 96 DPI comes first, then the primary screen's logical DPI, rounded; with no
    // screen, 100.
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInchY());
    return 100;
}

// Where the hit test's point lies: above a paragraph, below one, in a paragraph's box, or on a
// line's text itself; only Exact satisfies Qt::ExactHit.
enum class Hit { Before, After, Inside, Exact };

// The most time, in milliseconds, one timer step lays out before handing the event loop back.
constexpr int kStepBudgetMs = 4;

// Lines that begin with a word longer than this are broken without Qt's measuring of the whole word
// (longer than any word of a language, or most addresses).
constexpr int kLongWord = 256;

// Where a paragraph's lines may break, found on first use, for telling how long the word at a line's
// start is. Positions count in the paragraph's layout: its text with what an input method composes.
class BreakOpportunities {
public:
    // m_length is the block's text without its separator, plus any preedit text: "hello" (block
    // length 6) with a 2-letter composition gives 7.
    BreakOpportunities(const QTextBlock& block, const QTextLayout& layout)
        : m_block(block), m_layout(layout),
          m_length(block.length() - 1 + int(layout.preeditAreaText().size())) {}

    int length() const { return m_length; }

    // The end of the word that begins at `start`: the next place a line may break, less the white
    // space before it (which may hang past a line's end).
    int wordEnd(int start) {
        // Boundaries are found once, on first use; find always appends m_length, so the list is
        // never empty after it.
        if (m_positions.empty())
            find();
        const auto next = std::upper_bound(m_positions.begin(), m_positions.end(), start);
        int end = next == m_positions.end() ? m_length : *next;
        // For "ab cd" the breaks are 3 and 5: wordEnd(0) takes 3, the first break strictly after
        // 0, and drops the space, giving 2.
        while (end > start && m_text.at(end - 1).isSpace())
            --end;
        return end;
    }

private:
    void find() {
        // The composed text is inserted where the input method puts it, so positions match the
        // layout's.
        m_text = m_block.text();
        if (!m_layout.preeditAreaText().isEmpty())
            m_text.insert(m_layout.preeditAreaPosition(), m_layout.preeditAreaText());
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, m_text);
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
            m_positions.push_back(int(at));
        // The text's end closes the list, so a word with no break after it ends there.
        m_positions.push_back(m_length);
    }

    // References to the caller's block and layout; the object lives only within one
    // layOutParagraph call.
    const QTextBlock& m_block;
    const QTextLayout& m_layout;
    const int m_length;
    QString m_text;
    std::vector<int> m_positions;
};

} // namespace

BriefTextLayout::BriefTextLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

// A null page size means there is no width to lay out at: documentSize, bounding rects, hitTest
// and draw then come back empty or -1.
bool BriefTextLayout::active() const {
    return !document()->pageSize().isNull();
}

// Device DPI over the default: 192 on a 96 default gives 2; with no paint device, 1.
qreal BriefTextLayout::dpiScale() const {
    const QPaintDevice* device = paintDevice();
    return device ? qreal(device->logicalDpiY()) / qreal(defaultDpi()) : 1;
}

// The root frame's insets in 1/64 pixel: left and top include border and padding; e.g. page width
// 400 with margins 4 and no border or padding leaves a content width of 392.
BriefTextLayout::Frame BriefTextLayout::measureFrame() const {
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const Fixed border = fixed(format.border());
    const Fixed padding = fixed(format.padding());
    Frame frame;
    frame.leftMargin = fixed(format.leftMargin());
    frame.rightMargin = fixed(format.rightMargin());
    frame.left = frame.leftMargin + border + padding;
    frame.top = fixed(format.topMargin()) + border + padding;
    frame.bottom = fixed(format.bottomMargin()) + border + padding;
    // A negative page width counts as 0, so a width taken from the page never goes negative.
    const qreal maximumWidth = std::max(qreal(0), document()->pageSize().width());
    Fixed width = fixed(format.width().value(maximumWidth));
    // Only a fixed width is scaled by the device's DPI; widths taken from the page already match
    // it.
    if (format.width().type() == QTextLength::FixedLength)
        width = fixed(real(width) * dpiScale());
    frame.contentWidth = width - 2 * (border + padding) - frame.leftMargin - frame.rightMargin;
    return frame;
}

// Turns the changed character range into the blocks it touched, then lays out all of them again or
// only that range.
void BriefTextLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int count = doc->blockCount();
    const int length = doc->characterCount();
    const QTextBlock firstBlock = doc->findBlock(from);
    // Clamped to the last position, length - 1, so that an insertion at the document's end still
    // names a block.
    QTextBlock lastBlock = doc->findBlock(std::min(from + charsAdded, length - 1));
    if (!lastBlock.isValid())
        lastBlock = doc->lastBlock();

    // Each touched block drops its lines, and all paragraph records go, so that the next layout
    // starts from nothing.
    if (!active()) {
        // Nothing is laid out until the document has a page; the next change to one lays out all.
        for (QTextBlock block = firstBlock; block.isValid(); block = block.next()) {
            block.clearLayout();
            if (block == lastBlock)
                break;
        }
        m_paragraphs.clear();
        m_laidOut = 0;
        return;
    }

    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
    const int last = lastBlock.blockNumber();
    const int oldCount = int(m_paragraphs.size());
    // Where the changed range ended before the edit, since blocks after it only shifted by count -
    // oldCount: splitting block 3 of 10 gives first 3, last 4, count 11, oldLast 3.
    const int oldLast = last - (count - oldCount);
    // Everything again when the whole text was set, the frame changed, nothing was laid out yet,
    // or the ranges do not fit the stored paragraphs.
    const bool whole = (charsRemoved == 0 && charsAdded == length) || measureFrame() != m_frame ||
                       oldCount == 0 || first > last || oldLast < first || oldLast >= oldCount;
    if (whole) {
        relayoutAll();
        return;
    }

    // The paragraphs first..oldLast were replaced by first..last; those below only moved.
    const bool wasLaidOut = first < m_laidOut;
    Fixed oldTop = 0;
    std::vector<Paragraph> old;
    if (wasLaidOut) {
        // Tops are brought up to first before the vector shifts, so oldTop is where the edited
        // range began.
        updateTops(first + 1);
        oldTop = m_tops[first];
        // Old sizes are kept only when every replaced paragraph had been laid out; they feed the
        // comparison below.
        if (oldLast < m_laidOut)
            old.assign(m_paragraphs.begin() + first, m_paragraphs.begin() + oldLast + 1);
    }
    // The replaced range becomes blank paragraphs of the new count; m_tops follows in size and
    // stays valid only above first.
    m_paragraphs.erase(m_paragraphs.begin() + first, m_paragraphs.begin() + oldLast + 1);
    m_paragraphs.insert(m_paragraphs.begin() + first, size_t(last - first + 1), Paragraph{});
    m_tops.resize(m_paragraphs.size());
    m_topsValid = std::min(m_topsValid, first);
    // The widest paragraph may have been one of those removed.
    m_widestDirty = true;

    // By default everything from the change down is repainted.
    QRectF changed(0, 0, qreal(INT_MAX), qreal(INT_MAX));
    if (wasLaidOut) {
        // An edit reaching past the laid-out part leaves layout just after the new range;
        // otherwise the count shifts by the blocks gained: 20 laid out, one block added inside,
        // 21.
        m_laidOut = oldLast >= m_laidOut ? last + 1 : m_laidOut + (count - oldCount);
        QTextBlock block = firstBlock;
        for (int i = first; i <= last; ++i, block = block.next())
            layOutParagraph(block, m_paragraphs[size_t(i)]);
        // How many paragraphs this edit laid out; relayoutAll sets it to all of them.
        m_laidOutByLastEdit = last - first + 1;
        // Only the changed paragraphs need painting again unless they take other room than before.
        const bool sameRoom = old.size() == size_t(last - first + 1) &&
                              std::equal(old.begin(), old.end(), m_paragraphs.begin() + first,
                                         [](const Paragraph& a, const Paragraph& b) {
                                             return a.height == b.height && a.topMargin == b.topMargin &&
                                                    a.bottomMargin == b.bottomMargin &&
                                                    a.visible == b.visible;
                                         });
        // Same heights, margins and visibility: nothing below moved, so only the range from oldTop
        // to its new bottom is repainted.
        if (sameRoom) {
            updateTops(last + 1);
            changed = QRectF(0, real(oldTop), qreal(INT_MAX),
                             real(m_tops[size_t(last)] + m_paragraphs[size_t(last)].height - oldTop));
        } else {
            // Otherwise every paragraph below moved, so all from oldTop down is repainted.
            changed.setTop(real(oldTop));
        }
    } else {
        // The edit lies below the laid-out content: its blocks drop stale lines, and only what
        // lies past that content's bottom is repainted.
        m_laidOutByLastEdit = 0;
        QTextBlock block = firstBlock;
        for (int i = first; i <= last && block.isValid(); ++i, block = block.next())
            block.clearLayout();
        changed.setTop(real(contentBottom()));
    }
    reportSize();
    Q_EMIT update(changed);
}

// Starts over at the current frame: clears all lines and records, then lays out the first 64
// paragraphs, and the timer goes on with the rest.
void BriefTextLayout::relayoutAll() {
    QTextDocument* doc = document();
    m_frame = measureFrame();
    // Lines laid out at another width must not be taken for this one's.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.clearLayout();
    m_paragraphs.assign(size_t(doc->blockCount()), Paragraph{});
    m_tops.assign(m_paragraphs.size(), 0);
    m_topsValid = 0;
    m_laidOut = 0;
    m_widestDirty = true;
    // Every paragraph counts as laid out by this change.
    m_laidOutByLastEdit = int(m_paragraphs.size());
    // The top at once, the rest in steps on the event loop.
    layOutUpTo(std::min(int(m_paragraphs.size()), 64));
    if (!isLayoutFinished())
        m_steps.start(0, this);
    reportSize();
    Q_EMIT update(QRectF(0, 0, qreal(INT_MAX), qreal(INT_MAX)));
}

void BriefTextLayout::timerEvent(QTimerEvent* event) {
    // Other timers are the base class's.
    if (event->timerId() != m_steps.timerId()) {
        QAbstractTextDocumentLayout::timerEvent(event);
        return;
    }
    QElapsedTimer spent;
    spent.start();
    // Batches of 32 paragraphs until all are done or 4 ms are spent, so the event loop gets
    // control back between steps.
    while (!isLayoutFinished() && spent.elapsed() < kStepBudgetMs)
        layOutUpTo(std::min(int(m_paragraphs.size()), m_laidOut + 32));
    if (isLayoutFinished())
        m_steps.stop();
    reportSize();
}

bool BriefTextLayout::isLayoutFinished() const {
    return m_laidOut >= int(m_paragraphs.size());
}

// Lays out all that remains at once and stops the steps; draw uses it when it has no clip.
void BriefTextLayout::finishLayout() {
    if (active())
        layOutUpTo(int(m_paragraphs.size()));
    m_steps.stop();
    reportSize();
}

// Batches of 32 until the content reaches y or all is done; the steps stop if nothing is left.
void BriefTextLayout::layOutTo(qreal y) {
    if (!active())
        return;
    layOutToY(y);
    if (isLayoutFinished())
        m_steps.stop();
    reportSize();
}

// Lays out paragraphs from m_laidOut up to count in order; a count not above m_laidOut does
// nothing, so layout here only ever grows.
void BriefTextLayout::layOutUpTo(int count) const {
    if (count <= m_laidOut)
        return;
    QTextBlock block = document()->findBlockByNumber(m_laidOut);
    for (int i = m_laidOut; i < count && block.isValid(); ++i, block = block.next())
        layOutParagraph(block, m_paragraphs[size_t(i)]);
    m_laidOut = count;
}

// Each batch adds 32 paragraphs: with y 500 and paragraphs 20 high, no margins and no top inset,
// one batch is enough.
void BriefTextLayout::layOutToY(qreal y) const {
    const Fixed target = fixed(y);
    while (m_laidOut < int(m_paragraphs.size()) && contentBottom() < target)
        layOutUpTo(std::min(int(m_paragraphs.size()), m_laidOut + 32));
}

// Lays out one block's lines with QTextLayout at the frame's width less the paragraph's insets,
// and records its height, margins, visibility and right edge. Line positions start at the
// paragraph's top; placeBlock later puts the paragraph itself at its top.
void BriefTextLayout::layOutParagraph(const QTextBlock& block, Paragraph& paragraph) const {
    QTextDocument* doc = document();
    const QTextBlockFormat format = block.blockFormat();
    // Reset first: a hidden paragraph keeps only its margins and visibility, with height 0.
    paragraph = Paragraph{};
    paragraph.topMargin = format.topMargin();
    paragraph.bottomMargin = format.bottomMargin();
    paragraph.visible = block.isVisible();
    if (!paragraph.visible)
        return;
    QTextLayout* layout = block.layout();
    const Qt::LayoutDirection direction = block.textDirection();
    const bool rightToLeft = direction == Qt::RightToLeft;
    const QTextOption defaults = doc->defaultTextOption();

    // Room for the separator glyph at the end of each line, kept only when the document's text
    // option asks for it.
    Fixed separatorRoom = 0;
    if (defaults.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        separatorRoom = fixed(QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5)));
    const qreal indentSteps = format.indent();
    // The indent is in steps of the document's indent width, scaled to the device: 2 steps of 40
    // at scale 1 give 80 pixels.
    const Fixed indent = qFuzzyIsNull(indentSteps) ? 0 : fixed(indentSteps * dpiScale() * doc->indentWidth());
    // In a right-to-left paragraph the indent goes to the right and the separator room to the
    // left.
    const Fixed leftInset = fixed(format.leftMargin()) + (rightToLeft ? separatorRoom : indent);
    const Fixed rightInset = fixed(format.rightMargin()) + (rightToLeft ? indent : separatorRoom);

    QTextOption option = defaults;
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    // The paragraph's own alignment wins over the document's default.
    option.setAlignment(visualAlignment(direction, format.hasProperty(QTextFormat::BlockAlignment)
                                                       ? format.alignment()
                                                       : defaults.alignment()));
    // No breaking for non-breakable lines or when the page has a negative width.
    if (format.nonBreakableLines() || doc->pageSize().width() < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    // Only in this mode may the overlong-line handling below switch to breaking anywhere.
    const bool wordOrAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const Fixed lineLeft = m_frame.left + leftInset;
    const Fixed lineRight = m_frame.left + m_frame.contentWidth - rightInset;
    const QPaintDevice* device = paintDevice();
    // Line heights are scaled only when the device's DPI differs from the default.
    const qreal scaling = device && device->logicalDpiY() != defaultDpi() ? dpiScale() : 1;
    const auto heightType = QTextBlockFormat::LineHeightTypes(format.lineHeightType());

    // Qt measures a word to its end before it breaks it anywhere, again at every line of it: a word of
    // n letters took n²/line (seconds for a word of 100,000). A line that begins with a long word is
    // laid out breaking anywhere first, which measures only that line, and as Qt lays it out (at a
    // word boundary) only when the word fits after all. The lines are Qt's but for their height: Qt
    // gives each line of such a word the height of the tallest letters in the rest of the word, here
    // each has the height of its own.
    BreakOpportunities breaks(block, *layout);

    // y is where the next line starts, by the format's line height; bottom is where the last line
    // really ends; the paragraph takes the greater.
    Fixed y = 0;
    Fixed bottom = 0;
    bool firstLine = true;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Leading counts in each line's height.
        line.setLeadingIncluded(true);
        Fixed left = lineLeft;
        Fixed right = lineRight;
        // Only the first line takes the text indent, on the side the text starts from.
        if (firstLine) {
            const Fixed textIndent = fixed(format.textIndent());
            if (rightToLeft)
                right -= textIndent;
            else
                left += textIndent;
            firstLine = false;
        }
        const int start = line.textStart();
        // The long-word path needs more than 256 characters left and a word at the line's start
        // longer than that: a 1,000-letter word qualifies, "ab cd" never does.
        if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere &&
            breaks.length() - start > kLongWord && breaks.wordEnd(start) - start > kLongWord) {
            // Broken anywhere, the line measures only what fits in it.
            option.setWrapMode(QTextOption::WrapAnywhere);
            layout->setTextOption(option);
            line.setLineWidth(real(right - left));
            // The mode is set back before the next line is made.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            // If the line reached the word's end, the word fits after all and the line is laid out
            // again at word boundaries.
            if (line.textStart() + line.textLength() >= breaks.wordEnd(start))
                line.setLineWidth(real(right - left));
        } else {
            line.setLineWidth(real(right - left));
        }
        // Text wider than the room, such as a word with no break inside the line.
        if (fixed(line.naturalTextWidth()) > right - left) {
            // A word longer than the line: broken anywhere, and the line never narrower than its text.
            line.setLineWidth(real(right - left));
            if (fixed(line.naturalTextWidth()) > right - left) {
                if (wordOrAnywhere) {
                    option.setWrapMode(QTextOption::WrapAnywhere);
                    layout->setTextOption(option);
                }
                // The line is at least as wide as its text, broken anywhere when the mode allows
                // that.
                line.setLineWidth(std::max(line.naturalTextWidth(), real(right - left)));
                if (wordOrAnywhere) {
                    option.setWrapMode(QTextOption::WordWrap);
                    layout->setTextOption(option);
                }
            }
        }

        // Natural height rounded up to a whole pixel: ascent 11.2, descent 3.1 and leading 0 give
        // 15.
        const qreal natural = std::ceil(line.ascent() + line.descent() + line.leading());
        // lineHeight says where the next line starts; lineBottom, taken from Qt's own line height,
        // says where this one ends.
        const Fixed lineHeight = fixed(format.lineHeight(natural, scaling));
        const Fixed lineBottom = fixed(format.lineHeight(line.height(), scaling));
        Fixed adjustment = 0;
        // For a fixed height the ascent sits four fifths down: ascent 12 in height 20 gives 12 -
        // 16 = -4, so the line is placed 4 pixels lower.
        if (heightType == QTextBlockFormat::FixedHeight)
            adjustment = fixed(line.ascent() + std::max(line.leading(), qreal(0))) - (lineHeight * 4) / 5;
        else if (heightType == QTextBlockFormat::MinimumHeight)
            adjustment = fixed(line.height()) - lineHeight;

        // x is relative to the frame's left, since placeBlock puts the whole layout at
        // m_frame.left.
        line.setPosition(QPointF(real(left - m_frame.left), real(y - adjustment)));
        bottom = y + lineBottom;
        y += lineHeight;
        // The right edge includes the right inset; contentWidth takes the widest of these.
        paragraph.right = std::max(paragraph.right, fixed(line.x() + line.naturalTextWidth()) + rightInset);
    }
    layout->endLayout();
    paragraph.height = std::max(y, bottom);
}

// Extends the tops from the last valid one, only over laid-out paragraphs: each top is the
// previous top, plus its height, plus the collapsed margin.
void BriefTextLayout::updateTops(int count) const {
    count = std::min(count, m_laidOut);
    if (count <= m_topsValid)
        return;
    const bool scaled = paintDevice() != nullptr;
    const qreal scale = scaled ? dpiScale() : 1;
    Fixed y = m_frame.top;
    if (m_topsValid > 0)
        y = m_tops[size_t(m_topsValid - 1)] + m_paragraphs[size_t(m_topsValid - 1)].height;
    for (int i = m_topsValid; i < count; ++i) {
        const Paragraph& paragraph = m_paragraphs[size_t(i)];
        // A hidden paragraph takes no margin, and the first one starts at the frame's top; margins
        // of 8 below and 12 above collapse to 12, not 20.
        if (i > 0 && paragraph.visible) {
            // Margins between paragraphs collapse into the larger one.
            qreal margin = std::max(paragraph.topMargin, m_paragraphs[size_t(i - 1)].bottomMargin);
            if (margin > 0 && scaled)
                margin *= scale;
            y += fixed(margin);
        }
        m_tops[size_t(i)] = y;
        y += paragraph.height;
    }
    m_topsValid = count;
}

// Current only for an index below m_laidOut, since updateTops stops there.
BriefTextLayout::Fixed BriefTextLayout::topOf(int index) const {
    updateTops(index + 1);
    return m_tops[size_t(index)];
}

// The bottom of the last laid-out paragraph, or the frame's top when none is laid out.
BriefTextLayout::Fixed BriefTextLayout::contentBottom() const {
    if (m_laidOut == 0)
        return m_frame.top;
    return topOf(m_laidOut - 1) + m_paragraphs[size_t(m_laidOut - 1)].height;
}

// The widest paragraph is found again only after an edit marks it dirty; the width never falls
// below the frame's content width.
BriefTextLayout::Fixed BriefTextLayout::contentWidth() const {
    if (m_widestDirty) {
        m_widest = 0;
        for (int i = 0; i < m_laidOut; ++i)
            m_widest = std::max(m_widest, m_paragraphs[size_t(i)].right);
        m_widestDirty = false;
    }
    return std::max(m_frame.contentWidth, m_widest);
}

// Moves the layout only when it is elsewhere.
void BriefTextLayout::placeBlock(const QTextBlock& block, int index) const {
    const QPointF position(real(m_frame.left), real(topOf(index)));
    QTextLayout* layout = block.layout();
    if (layout->position() != position)
        layout->setPosition(position);
}

QSizeF BriefTextLayout::documentSize() const {
    if (!active())
        return {};
    // Left inset plus right margin plus the right border and padding: left 4 + 1 + 2 = 7 and a
    // right margin of 4 give 7 + 4 + 3 = 14.
    const Fixed insets = m_frame.left + m_frame.rightMargin + (m_frame.left - m_frame.leftMargin);
    return {real(contentWidth() + insets), real(contentBottom() + m_frame.bottom)};
}

// A negative page height means one page; otherwise the count rounds up, so 1,050 on pages 500 high
// gives 3.
int BriefTextLayout::pageCount() const {
    const qreal pageHeight = document()->pageSize().height();
    if (pageHeight < 0)
        return 1;
    return int(std::ceil(documentSize().height() / pageHeight));
}

// Only the root frame has a rect; any other frame gets an empty one.
QRectF BriefTextLayout::frameBoundingRect(QTextFrame* frame) const {
    if (!active() || frame != document()->rootFrame())
        return {};
    return {QPointF(0, 0), documentSize()};
}

QRectF BriefTextLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!active() || !block.isValid() || !block.isVisible())
        return {};
    const int index = block.blockNumber();
    // Inside an edit block the paragraphs have changed but this layout has not heard yet: the block is
    // where it was.
    if (m_paragraphs.size() == size_t(document()->blockCount())) {
        // Lays out only down to this block, and places it at its top.
        layOutUpTo(index + 1);
        placeBlock(block, index);
    }
    const QTextLayout* layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

// Lays out to the point, then searches from two paragraphs above the first top below it. Returns a
// document position, clamped to the text plus any preedit, or -1 for an ExactHit that misses.
int BriefTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    if (!active() || m_paragraphs.size() != size_t(document()->blockCount()))
        return -1;
    layOutToY(point.y());
    if (m_laidOut == 0)
        return 0;
    // The point is truncated to 1/64 pixel, as the layout is.
    const QPointF at(real(fixed(point.x())), real(fixed(point.y())));
    updateTops(m_laidOut);
    // The paragraph above the point and the one before it (which may reach down to the point).
    const auto above = std::upper_bound(m_tops.begin(), m_tops.begin() + m_laidOut, fixed(point.y()));
    // Tops 0, 20 and 40 with y 25: upper_bound finds 40 at index 2, so the search starts at
    // paragraph 0.
    const int start = std::max(0, int(above - m_tops.begin()) - 2);

    QTextBlock block = document()->findBlockByNumber(start);
    int position = block.position();
    Hit hit = Hit::Before;
    const QTextLayout* hitLayout = nullptr;
    for (int i = start; i < m_laidOut && block.isValid(); ++i, block = block.next()) {
        placeBlock(block, i);
        const QTextLayout* layout = block.layout();
        const QRectF rect = layout->boundingRect().translated(layout->position());
        const int blockPosition = block.position();
        // Above this paragraph: the position is its start, unless an earlier paragraph gave a
        // smaller one.
        if (at.y() < rect.top()) {
            if (blockPosition < position) {
                position = blockPosition;
                hit = Hit::Before;
            }
            // Every paragraph below starts lower still.
            break;
        }
        // Below it: the position after it, unless an earlier paragraph gave a larger one.
        if (at.y() > rect.bottom()) {
            if (blockPosition + block.length() > position) {
                position = blockPosition + block.length();
                hit = Hit::After;
            }
            continue;
        }
        const QPointF inside = at - layout->position();
        hit = Hit::Inside;
        hitLayout = layout;
        int offset = 0;
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const QRectF lineRect = line.naturalTextRect();
            // Lines below the point pull the offset down to their start, lines above push it to
            // their end, and the line holding the point gives the character at x.
            if (lineRect.top() > inside.y()) {
                offset = std::min(offset, line.textStart());
            } else if (lineRect.bottom() <= inside.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                if (lineRect.left() <= inside.x() && lineRect.right() >= inside.x())
                    hit = Hit::Exact;
                offset =
                    line.xToCursor(inside.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                        : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        position = blockPosition + offset;
        break;
    }
    if (accuracy == Qt::ExactHit && hit != Hit::Exact)
        return -1;
    int lastPosition = document()->rootFrame()->lastPosition();
    if (hitLayout)
        lastPosition += int(hitLayout->preeditAreaText().size());
    return std::clamp(position, 0, lastPosition);
}

// Lays out as far as the clip reaches, or all of it without a clip, and skips a clip outside the
// document. Fills the frame's background, then draws paragraphs from two above the clip's top
// until one starts below its bottom.
void BriefTextLayout::draw(QPainter* painter, const PaintContext& context) {
    if (!active() || m_paragraphs.size() != size_t(document()->blockCount()))
        return;
    if (context.clip.isValid())
        layOutToY(context.clip.bottom());
    else
        finishLayout();
    const QSizeF size = documentSize();
    if (context.clip.isValid() && (context.clip.bottom() < 0 || size.height() < context.clip.top() ||
                                   context.clip.right() < 0 || size.width() < context.clip.left()))
        return;

    const QBrush background = document()->rootFrame()->frameFormat().background();
    if (background != Qt::NoBrush) {
        painter->save();
        painter->setBrushOrigin(real(m_frame.left), real(m_frame.top));
        painter->fillRect(context.clip, background);
        painter->restore();
    }

    // Text stays within the frame's margins.
    const QRectF frameClip =
        QRectF(QPointF(0, 0), size).adjusted(real(m_frame.leftMargin), 0, -real(m_frame.rightMargin), 0);
    const QRectF clip = context.clip.isValid() ? (context.clip & frameClip) : frameClip;
    int start = 0;
    if (context.clip.isValid()) {
        updateTops(m_laidOut);
        const auto above =
            std::upper_bound(m_tops.begin(), m_tops.begin() + m_laidOut, fixed(context.clip.top()));
        start = std::max(0, int(above - m_tops.begin()) - 2);
    }
    QTextBlock block = document()->findBlockByNumber(start);
    for (int i = start; i < m_laidOut && block.isValid(); ++i, block = block.next()) {
        // Tops only grow, so every later paragraph lies below the clip too.
        if (context.clip.isValid() && real(topOf(i)) > context.clip.bottom())
            break;
        placeBlock(block, i);
        drawParagraph(painter, context, block, clip);
    }
}

void BriefTextLayout::drawParagraph(QPainter* painter, const PaintContext& context, const QTextBlock& block,
                                    const QRectF& clip) const {
    const QTextLayout* layout = block.layout();
    const QRectF rect = layout->boundingRect().translated(layout->position());
    // A hidden paragraph, or one outside the clip, draws nothing.
    if (!block.isVisible() ||
        (context.clip.isValid() && (rect.bottom() < context.clip.y() || rect.top() > context.clip.bottom())))
        return;

    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background != Qt::NoBrush) {
        painter->save();
        painter->setBrushOrigin(rect.topLeft());
        painter->fillRect(rect, background);
        painter->restore();
    }

    QList<QTextLayout::FormatRange> selections;
    const int blockPosition = block.position();
    const int blockLength = block.length();
    for (const Selection& range : context.selections) {
        const int start = range.cursor.selectionStart() - blockPosition;
        const int end = range.cursor.selectionEnd() - blockPosition;
        // Each selection is taken relative to this block: a block at 5 of length 10 and a
        // selection from 8 to 12 give the range (3, 4).
        if (start < blockLength && end > 0 && end > start) {
            selections.append({start, end - start, range.format});
        } else if (!range.cursor.hasSelection() &&
                   range.format.hasProperty(QTextFormat::FullWidthSelection) &&
                   block.contains(range.cursor.position())) {
            // A full-width selection needs only a caret to name its line.
            const QTextLine line = layout->lineForTextPosition(range.cursor.position() - blockPosition);
            QTextLayout::FormatRange whole{line.textStart(), line.textLength(), range.format};
            // A line that runs to the block's end also takes the separator position.
            if (whole.start + whole.length == blockLength - 1)
                ++whole.length;
            selections.append(whole);
        }
    }

    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    layout->draw(painter, QPointF(), selections, clip);
    const int caret = context.cursorPosition;
    // The caret is drawn in the block holding it, or in the preedit text when cursorPosition is
    // below -1: -2 is the composition's start, -3 one character in.
    if ((caret >= blockPosition && caret < blockPosition + blockLength) ||
        (caret < -1 && !layout->preeditAreaText().isEmpty())) {
        const int at = caret < -1 ? layout->preeditAreaPosition() - (caret + 2) : caret - blockPosition;
        layout->drawCursor(painter, QPointF(), at, m_cursorWidth);
    }
    painter->setPen(pen);
}

// Emits documentSizeChanged only when the size differs from the one last reported.
void BriefTextLayout::reportSize() {
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    m_reportedSize = size;
    Q_EMIT documentSizeChanged(size);
}
