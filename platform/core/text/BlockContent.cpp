/*
 * Holds a paragraph as text with runs of character formats plus its block and block character
 * formats, and compares, patches and merges such contents by look rather than exact format:
 * formats match when boldness, italics and size agree (sameLook). differing() finds the common
 * start and end of two contents; replace() rewrites only the differing middle of a block through a
 * cursor, and merge() combines the edits of two sides against a base when they touch separate
 * stretches. Styled expands runs into one format pointer per character so any character can be
 * compared.
 */
#include "BlockContent.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <vector>

namespace {

// One format per character, pointing into the runs.
std::vector<const QTextCharFormat*> formatsPerCharacter(const BlockContent& content) {
    // The pointers point into content.runs, so the result, and any Styled built on it, must not
    // outlive that content or see its runs change.
    std::vector<const QTextCharFormat*> formats;
    formats.reserve(size_t(content.text.size()));
    for (const BlockContent::Run& run : content.runs)
        formats.insert(formats.end(), size_t(run.length), &run.format);
    // Runs shorter than the text (never made by of()) leave the rest plain.
    static const QTextCharFormat plain;
    // The resize also cuts runs that reach past the text.
    formats.resize(size_t(content.text.size()), &plain);
    return formats;
}

struct Styled {
    QString text;
    std::vector<const QTextCharFormat*> formats;

    explicit Styled(const BlockContent& content)
        : text(content.text), formats(formatsPerCharacter(content)) {}
    int size() const { return int(text.size()); }
    bool same(int i, const Styled& other, int j) const {
        return text[i] == other.text[j] &&
               BlockContent::sameLook(*formats[size_t(i)], *other.formats[size_t(j)]);
    }
};

// Common prefix first, then a common suffix capped at shorter − prefix so they never overlap:
// "abcXdef" against "abcdef" gives prefix 3 and suffix 3, leaving "X" against nothing.
BlockContent::Stretch differingStyled(const Styled& a, const Styled& b) {
    const int shorter = std::min(a.size(), b.size());
    BlockContent::Stretch stretch;
    while (stretch.prefix < shorter && a.same(stretch.prefix, b, stretch.prefix))
        ++stretch.prefix;
    while (stretch.suffix < shorter - stretch.prefix &&
           a.same(a.size() - 1 - stretch.suffix, b, b.size() - 1 - stretch.suffix))
        ++stretch.suffix;
    return stretch;
}

void appendRun(BlockContent& content, QStringView text, const QTextCharFormat& format) {
    if (text.isEmpty())
        return;
    content.text += text;
    // Joins the last run only on exactly equal formats, so runs that merely look alike stay
    // separate.
    if (!content.runs.isEmpty() && content.runs.last().format == format)
        content.runs.last().length += int(text.size());
    else
        content.runs.append({int(text.size()), format});
}

void insertRuns(QTextCursor& cursor, const BlockContent& content, int from, int to) {
    int at = 0;
    for (const BlockContent::Run& run : content.runs) {
        // Each run is clipped to [from, to) and its part inserted at the cursor with the run's own
        // format.
        const int start = std::max(at, from), end = std::min(at + run.length, to);
        if (start < end)
            cursor.insertText(content.text.mid(start, end - start), run.format);
        at += run.length;
    }
}

} // namespace

bool BlockContent::sameLook(const QTextCharFormat& a, const QTextCharFormat& b) {
    if (a == b)
        return true;
    // Weights above Medium count as bold; sizes within 0.01 match, and a missing size (0 or less)
    // on either side matches any size.
    const qreal sizeA = a.fontPointSize(), sizeB = b.fontPointSize();
    return (a.fontWeight() > QFont::Medium) == (b.fontWeight() > QFont::Medium) &&
           a.fontItalic() == b.fontItalic() && (std::abs(sizeA - sizeB) < 0.01 || sizeA <= 0 || sizeB <= 0);
}

bool BlockContent::operator==(const BlockContent& other) const {
    if (text != other.text || !sameLook(blockCharFormat, other.blockCharFormat))
        return false;
    // The runs of both, walked side by side: every stretch under one run of each must look the same.
    static const QTextCharFormat plain;
    const auto next = [&](const QList<Run>& of, qsizetype& index, qsizetype at,
                          const QTextCharFormat*& format) {
        // Returns the next run's length and points `format` at it; once runs run out, the rest of
        // the text counts as plain.
        if (index < of.size()) {
            format = &of[index].format;
            return qsizetype(of[index++].length);
        }
        format = &plain;
        return text.size() - at;
    };
    qsizetype i = 0, j = 0, leftInMine = 0, leftInTheirs = 0;
    const QTextCharFormat *mine = &plain, *theirs = &plain;
    for (qsizetype at = 0; at < text.size();) {
        if (leftInMine <= 0)
            leftInMine = next(runs, i, at, mine);
        if (leftInTheirs <= 0)
            leftInTheirs = next(other.runs, j, at, theirs);
        if (!sameLook(*mine, *theirs))
            return false;
        // A step lasts until either side's current run ends, and is at least 1 so the walk always
        // advances.
        const qsizetype step = std::max<qsizetype>(1, std::min(leftInMine, leftInTheirs));
        leftInMine -= step;
        leftInTheirs -= step;
        at += step;
    }
    return true;
}

BlockContent BlockContent::of(const QTextBlock& block) {
    BlockContent content;
    content.blockFormat = block.blockFormat();
    content.blockCharFormat = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            appendRun(content, fragment.text(), fragment.charFormat());
    }
    return content;
}

BlockContent BlockContent::plain(const QString& text, ParagraphId id) {
    BlockContent content;
    content.text = text;
    if (!text.isEmpty())
        content.runs.append({int(text.size()), QTextCharFormat()});
    if (!id.isNull())
        content.blockFormat.setProperty(ParagraphIds::kProperty, QString::fromLatin1(id.toHex()));
    return content;
}

bool BlockContent::isHeldBy(const QTextBlock& block) const {
    // A block's length counts its separator, hence the −1.
    if (block.length() - 1 != text.size() || !sameLook(block.charFormat(), blockCharFormat))
        return false;
    qsizetype at = 0, run = 0, leftInRun = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        if (QStringView(text).mid(at, fragment.length()) != fragment.text())
            return false;
        const QTextCharFormat format = fragment.charFormat();
        // Every run of this that the fragment covers must look as it does.
        for (qsizetype covered = 0; covered < fragment.length();) {
            // leftInRun carries what is left of a run into the next fragment; running out of runs
            // before a fragment is covered means no match.
            if (leftInRun == 0) {
                if (run >= runs.size())
                    return false;
                leftInRun = runs[run++].length;
            }
            if (!sameLook(runs[run - 1].format, format))
                return false;
            const qsizetype step = std::min<qsizetype>(leftInRun, fragment.length() - covered);
            leftInRun -= step;
            covered += step;
        }
        at += fragment.length();
    }
    // Skipped invalid fragments can leave text unmatched, which this rejects.
    return at == text.size();
}

BlockContent::Stretch BlockContent::differing(const BlockContent& a, const BlockContent& b) {
    return differingStyled(Styled(a), Styled(b));
}

// `now` is what the block holds and this is what it should hold: now's differing middle is removed
// and this one's inserted. From "abcdef" to "abcXdef", nothing is removed at offset 3, "X" is
// inserted and block position + 4, just after it, is returned.
int BlockContent::replace(QTextCursor& cursor, const QTextBlock& block, const BlockContent& now) const {
    const Stretch stretch = differing(now, *this);
    const int start = block.position() + stretch.prefix;
    cursor.setPosition(start);
    cursor.setPosition(block.position() + int(now.text.size()) - stretch.suffix, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const int end = int(text.size()) - stretch.suffix;
    insertRuns(cursor, *this, stretch.prefix, end);
    // Formats are set only when they differ.
    if (!sameLook(now.blockCharFormat, blockCharFormat))
        cursor.setBlockCharFormat(blockCharFormat);
    if (cursor.blockFormat() != blockFormat)
        cursor.setBlockFormat(blockFormat);
    return start + end - stretch.prefix;
}

void BlockContent::fill(QTextCursor& cursor) const {
    cursor.setBlockFormat(blockFormat);
    cursor.setBlockCharFormat(blockCharFormat);
    insertRuns(cursor, *this, 0, int(text.size()));
}

std::optional<BlockContent> BlockContent::merge(const BlockContent& base, const BlockContent& ours,
                                                const BlockContent& theirs) {
    // A side that left base unchanged yields to the other whole; equal edits on both sides count
    // once.
    if (ours == base)
        return theirs;
    if (theirs == base || theirs == ours)
        return ours;
    BlockContent merged;
    // The block char format conflicts only when all three looks differ; otherwise the side that
    // changed it wins.
    if (!sameLook(ours.blockCharFormat, base.blockCharFormat) &&
        !sameLook(theirs.blockCharFormat, base.blockCharFormat) &&
        !sameLook(ours.blockCharFormat, theirs.blockCharFormat))
        return std::nullopt;
    merged.blockCharFormat =
        sameLook(ours.blockCharFormat, base.blockCharFormat) ? theirs.blockCharFormat : ours.blockCharFormat;
    merged.blockFormat = theirs.blockFormat;

    const Styled b(base), o(ours), t(theirs);
    const Stretch os = differingStyled(b, o), ts = differingStyled(b, t);
    // Each side's edit is one replacement: base[from, to) becomes side[sideFrom, sideTo).
    struct Change {
        const Styled* side;
        int from, to;         // in base
        int sideFrom, sideTo; // what replaces it
    };
    Change mine{&o, os.prefix, b.size() - os.suffix, os.prefix, o.size() - os.suffix};
    Change other{&t, ts.prefix, b.size() - ts.suffix, ts.prefix, t.size() - ts.suffix};
    // An empty change keeps base's styled text, as when a side changed only its block char format.
    const auto empty = [](const Change& c) {
        return c.from == c.to && c.sideFrom == c.sideTo;
    };
    std::vector<Change> changes;
    for (const Change& c : {mine, other})
        if (!empty(c))
            changes.push_back(c);
    if (changes.size() == 2) {
        const Change &x = changes[0], &y = changes[1];
        // Edits conflict when base ranges overlap or both insert at one point; ranges that only
        // touch, such as [1,2) and [2,3), both apply.
        const bool overlap = x.from < y.to && y.from < x.to;
        const bool samePoint = x.from == x.to && y.from == y.to && x.from == y.from;
        if (overlap || samePoint)
            return std::nullopt;
        // Changes go in base order; at a shared start the insertion goes before the replacement.
        if (y.from < x.from || (y.from == x.from && y.from == y.to))
            std::swap(changes[0], changes[1]);
    }
    // Copies character by character so appendRun rebuilds runs: base "abcdef", ours "aXcdef",
    // theirs "abcdeY" give [1,2)→"X" and [5,6)→"Y", merged "aXcdeY".
    int at = 0;
    const auto copy = [&](const Styled& from, int start, int end) {
        for (int i = start; i < end; ++i)
            appendRun(merged, QStringView(from.text).mid(i, 1), *from.formats[size_t(i)]);
    };
    for (const Change& c : changes) {
        copy(b, at, c.from);
        copy(*c.side, c.sideFrom, c.sideTo);
        at = c.to;
    }
    copy(b, at, b.size());
    return merged;
}
