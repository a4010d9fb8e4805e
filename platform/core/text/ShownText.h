#pragma once

#include "BlockContent.h"
#include "ParagraphId.h"

#include <QTextCursor>
#include <functional>
#include <optional>

class LocalUndoStack;
class ParagraphIdKeeper;
class QTextDocument;

// Shows another version of a text in a document whose paragraphs a ParagraphIdKeeper keeps (the
// text merged with another computer's paragraphs), by paragraph identity: only paragraphs that are
// new, gone or changed are touched, with as few document edits as ParagraphPatch makes, and none of
// it is a step of the LocalUndoStack. A cursor stays with its paragraph: at the same place in its
// text, moved by what changed before it; where that paragraph is gone (deleted, or joined to
// another, on the other computer), at the end of the paragraph before it that stays (the start of
// the text when none does), never inside the paragraph after.
namespace ShownText {

// The version to show, paragraph by paragraph in order.
struct Version {
    int count = 0;
    std::function<ParagraphId(int index)> idAt;
    std::function<BlockContent(int index)> contentAt;
    // Whether paragraph `index` holds `content` (a check in place, cheaper than contentAt()).
    std::function<bool(int index, const BlockContent& content)> holds;
};

// Shows `version`; `edit` runs the document edits (the caller may wrap them, e.g. so that they send
// nothing). Returns where `cursor` (caret and anchor) goes now, nothing when the document already
// held that version.
std::optional<QTextCursor> show(QTextDocument& document, ParagraphIdKeeper& keeper, LocalUndoStack& history,
                                const Version& version, const QTextCursor& cursor,
                                const std::function<void(const std::function<void()>&)>& edit = {});

} // namespace ShownText
