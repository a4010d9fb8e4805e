#pragma once

#include "sync/workspace/WorkspaceObject.h"
#include "text/MergeableText.h"
#include "text/ParagraphIdSource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The free text of the objects that hold one, as a MergeableText and back: the brief's rich text
// paragraph by paragraph (each carrying its identity in the RTF), and the text of comments and
// excerpts line by line. The record of facts (MergeableText::encode()) is the object's member
// `paragraphTable` on this device; the brief's travels inside its rich text (RtfWriter::kTableWord),
// where a server that keeps the text must keep it too. Pure functions, for any thread.
namespace FreeText {

bool holds(const WorkspaceObject& object);

// A text read once: what it shows, and whether the reader refused it. Only a brief's rich text can be
// refused (RTF past the reader's bounds of size or lines): it shows no paragraph, so nothing is to be
// merged into it, written over it or made from it; it is kept as it is.
struct Read {
    QList<MergeableText::Paragraph> paragraphs{};
    bool refused = false;
};
// The paragraphs the object shows, with the identities the text carries (a card's lines carry none).
Read read(const WorkspaceObject& object);
QList<MergeableText::Paragraph> paragraphs(const WorkspaceObject& object);
// A brief's rich text; bytes that are not RTF (another client's plain text) are its lines, without
// identities.
Read readOf(const QByteArray& rtf);
QList<MergeableText::Paragraph> paragraphsOf(const QByteArray& rtf);
// A brief's rich text of these paragraphs, with their identities, under the writer's own header.
QByteArray rtfOf(const QList<MergeableText::Paragraph>& paragraphs);
// A card's text as lines, with the identities given (missing ones null).
QList<MergeableText::Paragraph> linesOf(const QString& text, const QList<ParagraphId>& ids = {});
QString textOf(const QList<MergeableText::Paragraph>& lines);
// Identities for an edit made where they were not kept (a plain text field, an editor of an older
// version): paragraphs of `from` (what the edit was made on) without one take the identity of the
// paragraph of `shown` (the text held) with the same content, in order; paragraphs of `to` without one
// take that of the paragraph of `from` with the same content, in order, else a new one from `ids`.
void identify(QList<MergeableText::Paragraph>& from, QList<MergeableText::Paragraph>& to,
              const QList<MergeableText::Paragraph>& shown, const ParagraphIdSource& ids = {});

// The state the object's record describes, when it describes exactly the paragraphs it shows (`shown`:
// those already read of it).
std::optional<MergeableText> recorded(const WorkspaceObject& object);
std::optional<MergeableText> recorded(const WorkspaceObject& object,
                                      const QList<MergeableText::Paragraph>& shown);
// The state: the recorded one, else one made from the paragraphs shown, with identities derived from
// the object's id where they have none, the same on every computer.
MergeableText state(const WorkspaceObject& object);
MergeableText state(const WorkspaceObject& object, const QList<MergeableText::Paragraph>& shown);
// The object showing `state`, with its record. The brief's rich text is `body` when given (RTF showing
// exactly the state's paragraphs, as an editor wrote it), else written afresh under the header of
// the text it holds.
void setState(WorkspaceObject& object, const MergeableText& state,
              const std::optional<QByteArray>& body = {});

// The object as it goes to the server (the brief's record inside its rich text), and as it comes
// from there (taken out again); neither carries what only one computer keeps of its record.
WorkspaceObject sent(WorkspaceObject object);
WorkspaceObject received(WorkspaceObject object);

// The text an object's identities are derived from when its paragraphs carry none.
quint64 seedOf(const QUuid& id);

} // namespace FreeText
