/*
 * Reads each RTF side into its own document and keys every paragraph by the bytes it writes to on
 * its own. ParagraphMerge then chooses which keys to keep. The chosen blocks are written again
 * from their own documents, one after another, under the header of ours. The style in force is
 * carried from each paragraph to the next, so the output's groups stay whole whichever side a
 * paragraph came from.
 */
#include "RtfParagraphMerge.h"

#include "RtfReader.h"
#include "RtfWriter.h"
#include "text/ParagraphMerge.h"

#include <QTextBlock>
#include <QTextDocument>
#include <memory>

namespace RtfParagraphMerge {

namespace {

// Sizes read and written at one RTF point per point, so that they come back as they were.
constexpr qreal kSameSize = 1.0;

struct Paragraphs {
    // Held by pointer so a Paragraphs can be moved out of read() while its blocks keep referring
    // to the same live document.
    std::unique_ptr<QTextDocument> document = std::make_unique<QTextDocument>();
    QList<QTextBlock> blocks;
    // Each paragraph's bytes written on its own (from no style in force): its text and look.
    QList<QByteArray> keys;
};

std::optional<Paragraphs> read(const QByteArray& rtf) {
    Paragraphs p;
    if (!RtfReader(kSameSize).read(rtf, *p.document))
        return std::nullopt;
    const QTextDocument& document = *p.document;
    // One block of length 1 is just its separator, an empty text: it gives no keys and no blocks,
    // so it counts as no paragraphs.
    if (document.blockCount() == 1 && document.begin().length() <= 1)
        return p;
    const RtfWriter writer(kSameSize);
    const qreal defaultPoints = document.defaultFont().pointSizeF();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QByteArray key;
        // Written from the initial style, so a key does not depend on the paragraph before it.
        writer.appendParagraph(block, RtfWriter::kInitialStyle, defaultPoints, key);
        p.blocks.append(block);
        p.keys.append(std::move(key));
    }
    return p;
}

} // namespace

QList<QByteArray> paragraphs(const QByteArray& rtf) {
    std::optional<Paragraphs> read = RtfParagraphMerge::read(rtf);
    return read ? read->keys : QList<QByteArray>();
}

Result merge(const std::optional<QByteArray>& base, const QByteArray& ours, const QByteArray& theirs,
             bool oursFirst) {
    std::optional<Paragraphs> mine = read(ours);
    std::optional<Paragraphs> others = read(theirs);
    // When ours failed, the result is theirs, even if theirs failed too.
    if (!mine || !others)
        return {.rtf = mine ? ours : theirs};
    std::optional<Paragraphs> common = base ? read(*base) : std::nullopt;
    const ParagraphMerge::Result merged =
        ParagraphMerge::merge(common ? common->keys : QList<QByteArray>(), mine->keys, others->keys,
                              oursFirst ? ParagraphMerge::Side::ours : ParagraphMerge::Side::theirs);

    const RtfWriter writer(kSameSize);
    // The header and default point size come from ours alone, whichever side the paragraphs are
    // taken from.
    const qreal defaultPoints = mine->document->defaultFont().pointSizeF();
    QByteArray rtf = writer.header(*mine->document);
    RtfWriter::RunStyle style = RtfWriter::kInitialStyle;
    for (qsizetype i = 0; i < merged.picks.size(); ++i) {
        const ParagraphMerge::Pick& pick = merged.picks[i];
        if (i > 0)
            rtf.append(RtfWriter::kParagraphBreak);
        const Paragraphs& from = pick.side == ParagraphMerge::Side::ours ? *mine : *others;
        // appendParagraph returns the style in force after the paragraph, and the next paragraph
        // is written from that style.
        style = writer.appendParagraph(from.blocks[pick.index], style, defaultPoints, rtf);
    }
    rtf.append(RtfWriter::kTrailer);
    return {.rtf = std::move(rtf), .bothChanged = merged.bothChanged};
}

} // namespace RtfParagraphMerge
