#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTextFormat>
#include <QtGlobal>
#include <compare>
#include <optional>

class QTextBlock;
class QTextCursor;

// A paragraph's identity: given when the paragraph is made and kept through every edit of its text,
// so that two versions of a text are merged paragraph by paragraph as facts, never by comparing
// texts. Return makes one (the paragraph it splits keeps its own), joining two paragraphs keeps the
// first's, a paste makes new ones. Random 64 bits, never 0: two computers never make the same one.
struct ParagraphId {
    quint64 value = 0;

    static ParagraphId make();
    bool isNull() const { return value == 0; }
    // Sixteen lowercase hexadecimal digits.
    QByteArray toHex() const;
    // Exactly sixteen hexadecimal digits of a value other than 0; nothing otherwise.
    static std::optional<ParagraphId> fromHex(QByteArrayView digits);

    auto operator<=>(const ParagraphId&) const = default;
};

inline size_t qHash(ParagraphId id, size_t seed = 0) noexcept {
    return ::qHash(id.value, seed);
}

// Where a QTextDocument keeps a paragraph's identity: a property of the block's format, so that the
// document's own change reports (which the RTF writer and layouts follow) cover it, and a fragment
// copied from another document carries it. Kept as its hexadecimal text: Qt hashes a format's
// properties by value only for some types (text among them, not 64-bit numbers), and thousands of
// formats of one hash make every new one cost a pass over all of them. Qt gives both halves of a split block
// the block's format: whoever edits keeps the identity on one half only. In RTF (RtfWriter, RtfReader) a
// paragraph's identity is a destination other readers pass over, "{\*\tavrinpid <hex>}", at its start.
namespace ParagraphIds {

inline constexpr int kProperty = QTextFormat::UserProperty + 0x7470;

// The block's identity; null when it has none.
ParagraphId of(const QTextBlock& block);
// Sets the identity of the block the cursor is in (null: takes it away).
void set(QTextCursor& cursor, ParagraphId id);

} // namespace ParagraphIds
