#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// The three-way merge of a rich text stored as RTF (RtfReader's and RtfWriter's), paragraph by
// paragraph (ParagraphMerge): a paragraph is its text with its runs' bold, italic and size, so a
// change of either is a change of the paragraph. The merged text is written afresh by RtfWriter
// from the paragraphs kept, so its groups and styles are whole whichever side each paragraph came
// from. A document of one empty paragraph counts as no paragraphs, so two texts started on an empty
// brief are both kept whole.
namespace RtfParagraphMerge {

struct Result {
    QByteArray rtf;
    // Stretches both sides changed, each in its own way: both versions are in the text.
    int bothChanged = 0;
};

// `base` absent or unreadable: no paragraphs. When one side is not RTF the other is the result;
// when neither is, theirs.
// `oursFirst`: where both sides wrote in one place, ours comes first (else theirs).
Result merge(const std::optional<QByteArray>& base, const QByteArray& ours, const QByteArray& theirs,
             bool oursFirst = false);

// The paragraphs as merge() compares them; none when the bytes are not RTF.
QList<QByteArray> paragraphs(const QByteArray& rtf);

} // namespace RtfParagraphMerge
