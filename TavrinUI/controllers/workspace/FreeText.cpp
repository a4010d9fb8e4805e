/*
 * Converts between an object's free text and a MergeableText. A brief's rich text is read and
 * written paragraph by paragraph through RtfReader and RtfWriter, while comments and excerpts are
 * split into lines at newlines. state() uses the record decoded from paragraphTable when it
 * matches the paragraphs shown, else makes one seeded from the object's id, and setState() writes
 * both text and record back. identify() gives edited paragraphs their predecessors' identities by
 * content before new ones are drawn. sent() and received() move the brief's record into and out of
 * its rich text, passing every record through MergeableText::shared.
 */
#include "FreeText.h"

#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "text/AlikeLines.h"
#include "text/ParagraphMatching.h"
#include "text/StableHash.h"

#include <QSet>

namespace FreeText {

namespace {

// This opens the group that carries the record inside a brief's RTF: sent() writes it, and
// received() takes it out up to the next closing brace.
constexpr QByteArrayView kTableStart = "{\\*\\tavrinparagraphs";

bool isBrief(const WorkspaceObject& object) {
    return object.kind == WorkspaceObjectKind::brief;
}

// The bytes before the first paragraph of RTF that RtfWriter wrote; its header otherwise.
QByteArray headerOf(const std::optional<QByteArray>& rtf) {
    // The kept header runs through this marker, so written() appends the first paragraph right
    // after it.
    static constexpr QByteArrayView kEnd = "\\pard\\plain\\f0";
    if (rtf) {
        const qsizetype end = rtf->indexOf(kEnd);
        if (rtf->startsWith("{\\rtf") && end >= 0)
            return rtf->left(end + kEnd.size());
    }
    return RtfWriter::header(QString());
}

QByteArray written(const QByteArray& header, const QList<MergeableText::Paragraph>& paragraphs) {
    QByteArray rtf = header;
    // Each paragraph is written starting from the style the previous one ended in, and returns the
    // style it leaves for the next.
    RtfWriter::RunStyle style = RtfWriter::kInitialStyle;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            rtf.append(RtfWriter::kParagraphBreak);
        style = RtfWriter::appendParagraph(paragraphs[i].id, paragraphs[i].content, style, rtf);
    }
    rtf.append(RtfWriter::kTrailer);
    return rtf;
}

} // namespace

bool holds(const WorkspaceObject& object) {
    return isBrief(object) || object.kind == WorkspaceObjectKind::comment ||
           object.kind == WorkspaceObjectKind::excerpt;
}

Read readOf(const QByteArray& rtf) {
    if (rtf.isEmpty())
        return {};
    if (!rtf.startsWith("{\\rtf")) {
        // Read as UTF-8 where it is, else byte by byte: every byte stays a character. The lines as RTF
        // gives them back (with its default format), so that they read the same once written.
        QString text = QString::fromUtf8(rtf);
        // Bytes that are not valid UTF-8 do not survive the round trip, so the text is taken as
        // Latin-1, one character per byte.
        if (text.toUtf8() != rtf)
            text = QString::fromLatin1(rtf);
        return readOf(rtfOf(linesOf(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")))));
    }
    std::optional<RtfReader::Paragraphs> read = RtfReader::readParagraphs(rtf);
    // RTF past the reader's bounds gives no paragraphs with refused set, so callers leave the text
    // as it is.
    if (!read)
        return {.refused = true};
    Read out;
    out.paragraphs.reserve(read->paragraphs.size());
    for (RtfReader::Paragraph& p : read->paragraphs)
        out.paragraphs.append({p.id, std::move(p.content)});
    return out;
}

QByteArray rtfOf(const QList<MergeableText::Paragraph>& paragraphs) {
    return written(RtfWriter::header(QString()), paragraphs);
}

QList<MergeableText::Paragraph> paragraphsOf(const QByteArray& rtf) {
    return readOf(rtf).paragraphs;
}

QList<MergeableText::Paragraph> linesOf(const QString& text, const QList<ParagraphId>& ids) {
    QList<MergeableText::Paragraph> out;
    // The split never yields an empty list: an empty text is one empty line, and a trailing
    // newline adds one more.
    const QStringList lines = text.split(u'\n');
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append({i < ids.size() ? ids[i] : ParagraphId{}, ParagraphContent::plain(lines[i])});
    return out;
}

QString textOf(const QList<MergeableText::Paragraph>& lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const MergeableText::Paragraph& p : lines)
        out.append(p.content.text);
    return out.join(u'\n');
}

void identify(QList<MergeableText::Paragraph>& from, QList<MergeableText::Paragraph>& to,
              const QList<MergeableText::Paragraph>& shown, const ParagraphIdSource& ids) {
    // Gives paragraphs of `to` that lack an identity one from `from`, first by equal content in
    // order, then by likeness between kept neighbours. An identity already present in `to` is
    // never given a second time.
    const auto give = [](QList<MergeableText::Paragraph>& to, const QList<MergeableText::Paragraph>& from) {
        QHash<quint64, int> numbers;
        const auto numbered = [&](const QList<MergeableText::Paragraph>& list) {
            QList<int> out;
            for (const MergeableText::Paragraph& p : list) {
                const quint64 sum = p.content.checksum();
                // Numbers each distinct checksum once across both lists, so the matching compares
                // small integers: contents A, B, A in one list and B in the other become 0, 1, 0
                // and 1.
                out.append(*numbers.insert(sum, numbers.value(sum, int(numbers.size()))));
            }
            return out;
        };
        const QList<int> a = numbered(to), b = numbered(from);
        // As used below, this has one entry per paragraph of `to`: the index in `from` it matched,
        // or negative when unmatched.
        const QList<qsizetype> matched = ParagraphMatching::matching(a, b);
        QSet<ParagraphId> used;
        for (const MergeableText::Paragraph& p : std::as_const(to))
            used.insert(p.id);
        for (qsizetype i = 0; i < to.size(); ++i)
            if (to[i].id.isNull() && matched[i] >= 0 && !from[matched[i]].id.isNull() &&
                !used.contains(from[matched[i]].id)) {
                to[i].id = from[matched[i]].id;
                used.insert(to[i].id);
            }
        // Between two paragraphs kept, one changed in place (most of it kept at its ends) keeps its
        // identity: a change, not a deletion and a new paragraph.
        qsizetype next = 0; // the first paragraph of `from` after the last one kept
        QList<const ParagraphContent*> contents;
        for (const MergeableText::Paragraph& p : from)
            contents.append(&p.content);
        const AlikeLines alike(contents);
        // The unmatched paragraphs of a run search the window [next, end) of `from`, between their
        // kept neighbours; `end` is found once, at the run's first paragraph. For example, matches
        // 2, -1, -1, 5 search indices 3 and 4 for both unmatched paragraphs.
        qsizetype end = from.size(); // the paragraph of `from` kept next
        for (qsizetype i = 0; i < to.size(); ++i) {
            if (matched[i] >= 0) {
                next = matched[i] + 1;
                continue;
            }
            if (i == 0 || matched[i - 1] >= 0) {
                end = from.size();
                for (qsizetype j = i + 1; j < to.size(); ++j)
                    if (matched[j] >= 0) {
                        end = matched[j];
                        break;
                    }
            }
            if (!to[i].id.isNull())
                continue;
            if (const std::optional<qsizetype> k = alike.first(to[i].content, next, end, [&](qsizetype k) {
                    return !from[k].id.isNull() && !used.contains(from[k].id);
                })) {
                to[i].id = from[*k].id;
                used.insert(to[i].id);
                // Later paragraphs of the run search only after this one, so the identities given
                // stay in order.
                next = *k + 1;
            }
        }
    };
    // `from` first takes identities from the text held, so that `to` can then inherit them through
    // it.
    give(from, shown);
    give(to, from);
    // Whatever is still without an identity is new and draws a fresh one from `ids`.
    for (MergeableText::Paragraph& p : to)
        if (p.id.isNull())
            p.id = ids.next();
}

Read read(const WorkspaceObject& object) {
    if (isBrief(object))
        return object.richText ? readOf(*object.richText) : Read();
    return {linesOf(object.text.value_or(QString()))};
}

QList<MergeableText::Paragraph> paragraphs(const WorkspaceObject& object) {
    return read(object).paragraphs;
}

std::optional<MergeableText> recorded(const WorkspaceObject& object) {
    if (!holds(object) || !object.paragraphTable)
        return std::nullopt;
    return recorded(object, paragraphs(object));
}

std::optional<MergeableText> recorded(const WorkspaceObject& object,
                                      const QList<MergeableText::Paragraph>& shown) {
    if (!holds(object) || !object.paragraphTable)
        return std::nullopt;
    // The record is stored as Latin-1 text; decode gives nothing when the record does not describe
    // exactly `shown`.
    const QByteArray table = object.paragraphTable->toLatin1();
    std::optional<MergeableText> held = MergeableText::decode(table, shown);
    // An empty text is one empty paragraph (a brief's RTF, a card's empty line), or none at all (every
    // paragraph deleted): its facts still hold what was deleted.
    if (!held && (shown.isEmpty() || (shown.size() == 1 && shown.first().content.text.isEmpty())))
        held = MergeableText::decode(table, {});
    return held;
}

MergeableText state(const WorkspaceObject& object) {
    return state(object, paragraphs(object));
}

MergeableText state(const WorkspaceObject& object, const QList<MergeableText::Paragraph>& shown) {
    if (std::optional<MergeableText> held = recorded(object, shown))
        return std::move(*held);
    // With no usable record, a fresh one is made over the paragraphs shown, its derived identities
    // seeded by the object's id.
    return MergeableText::made(shown, seedOf(object.id));
}

void setState(WorkspaceObject& object, const MergeableText& state, const std::optional<QByteArray>& body) {
    // Without a body, the text is rewritten under the header it already had, so that header
    // survives the edit.
    if (isBrief(object))
        object.richText = body ? *body : written(headerOf(object.richText), state.paragraphs());
    else
        object.text = textOf(state.paragraphs());
    object.paragraphTable = QString::fromLatin1(state.encode());
}

WorkspaceObject sent(WorkspaceObject object) {
    // What only this computer keeps in the record does not leave it.
    if (!isBrief(object) || !object.richText) {
        if (object.paragraphTable)
            object.paragraphTable =
                QString::fromLatin1(MergeableText::shared(object.paragraphTable->toLatin1()));
        return object;
    }
    // Plain text leaves as RTF showing its lines: the record needs a place in it.
    if (!object.richText->isEmpty() && !object.richText->startsWith("{\\rtf"))
        setState(object, state(object));
    const QByteArray table = MergeableText::shared(object.paragraphTable ? object.paragraphTable->toLatin1()
                                                                         : state(object).encode());
    QByteArray& rtf = *object.richText;
    const qsizetype pard = rtf.indexOf("\\pard");
    // The group goes before the first paragraph mark, or, when there is none, at most six bytes
    // in.
    const qsizetype at = pard >= 0 ? pard : std::min<qsizetype>(rtf.size(), 6);
    rtf.insert(at, kTableStart.toByteArray() + ' ' + table + '}');
    // Cleared so that the record travels only inside the text.
    object.paragraphTable.reset();
    return object;
}

WorkspaceObject received(WorkspaceObject object) {
    // Nor does what another computer keeps for itself enter here as this one's.
    if (!isBrief(object) || !object.richText) {
        if (object.paragraphTable)
            object.paragraphTable =
                QString::fromLatin1(MergeableText::shared(object.paragraphTable->toLatin1()));
        return object;
    }
    // Reset first, so a rich text without the group arrives with no record.
    object.paragraphTable.reset();
    QByteArray& rtf = *object.richText;
    const qsizetype start = rtf.indexOf(kTableStart);
    const qsizetype end = start >= 0 ? rtf.indexOf('}', start) : -1;
    if (end < 0)
        return object;
    // The table is what lies between the marker and the first '}' after it, less the space that
    // sent() puts before it.
    QByteArray table = rtf.mid(start + kTableStart.size(), end - start - kTableStart.size());
    if (table.startsWith(' '))
        table.remove(0, 1);
    // Removes the whole group through its closing brace, so the stored rich text no longer holds
    // the record.
    rtf.remove(start, end - start + 1);
    object.paragraphTable = QString::fromLatin1(MergeableText::shared(table));
    return object;
}

quint64 seedOf(const QUuid& id) {
    const QByteArray bytes = id.toRfc4122();
    StableHash hash;
    // The id's 16 bytes are read as two big-endian 64-bit words, each fed to the hash in turn.
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        quint64 word = 0;
        for (int k = 0; k < 8; ++k)
            word = word << 8 | quint8(bytes[i + k]);
        hash.add(word);
    }
    return hash.value();
}

} // namespace FreeText
