// MergeableText's facts as compact text: space-separated tokens, each a letter and its value.
//   "T1"                    the format
//   "r<16 hex>" ...          the replicas, numbered from 0 in this order
//   "c<version>" "n<stamp>"  the counts and the highest stamp seen
// then one record per paragraph, tombstones included, in the text's order:
//   "p<16 hex>"             its identity
//   "a<16 hex>" | "a0"      typed after (left out: the paragraph of the record before)
//   "n<stamp>" "t<16 hex>"  its stamp (left out: 0), the paragraph it is a twin of
//   "k<8 hex>"              shown: the checksum of its content (the shown paragraph in turn)
//   per revision: "v<version>" then "w<replica>" (left out where the version names one replica, or
//   none for 0), "x" deleted, "c<content>" its content where it is not the one shown, "b<version>"
//   what it was made over, "s<from>.<to>.<length>.<content>" each stretch
//   "z<count>"              the twins its revisions show next (paragraphs shown, not held)
//   "u<16 hex>.<16 hex>.<version>"  kept on this computer only (shared() leaves it out): the key of
//                           the revision that brought back a server's text of it, the generation of
//                           the record that text came from, and what that text's paragraph knew
// A version is "<replica>:<count>" joined by ","; a content is the base64url of its UTF-16LE, then
// "~<length>:<look>" runs joined by "/" when it has looks.
#include "MergeableText.h"
#include "core/HexDigits.h"

#include <QSet>
#include <algorithm>
#include <limits>

namespace {

// Only a table whose first token is exactly this format tag is decoded.
constexpr QByteArrayView kFormat = "T1";

// Pads to exactly 16 digits, so 255 becomes "00000000000000ff"; hexId reads back only that width.
QByteArray hex16(quint64 value) {
    return QByteArray::number(value, 16).rightJustified(16, '0');
}

// Reads unsigned decimal, or hex with base 16, with no sign or prefix; it refuses empty text, more
// than 20 digits, any other character and any value past quint64.
std::optional<quint64> number(QByteArrayView digits, int base = 10) {
    if (digits.isEmpty() || digits.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        const int digit = base == 16 ? hex::digitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        // Checked before multiplying: value * base + digit fits only while value <= (max - digit)
        // / base, so an overlong number is refused instead of wrapping.
        if (digit < 0 || value > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    return value;
}

std::optional<quint64> hexId(QByteArrayView digits) {
    return digits.size() == 16 ? number(digits, 16) : std::nullopt;
}

// Numbers the clock's replicas in the order the clock lists them, so every version in the table
// names a replica by its small index into the "r" tokens rather than by its 16-digit identity.
class Replicas {
public:
    explicit Replicas(const VersionVector& clock) {
        for (const auto& [replica, count] : clock.entries())
            m_index.insert(replica, m_list.size()), m_list.append(replica);
    }
    const QList<quint64>& list() const { return m_list; }
    // An empty vector gives empty text. QHash::value yields 0 for a replica the clock lacks, which
    // would write it as index 0, so only versions whose replicas the clock knows should come here.
    QByteArray version(const VersionVector& v) const {
        QByteArray out;
        for (const auto& [replica, count] : v.entries()) {
            if (!out.isEmpty())
                out.append(',');
            out.append(QByteArray::number(m_index.value(replica)))
                .append(':')
                .append(QByteArray::number(count));
        }
        return out;
    }
    // Writer 0 is written as "-", which decode maps back to 0.
    QByteArray replica(quint64 replica) const {
        return replica == 0 ? QByteArray("-") : QByteArray::number(m_index.value(replica));
    }

private:
    QHash<quint64, qsizetype> m_index;
    QList<quint64> m_list;
};

// Each UTF-16 code unit becomes two bytes, low byte first, and the bytes go out as unpadded
// base64url, whose alphabet has no space, dot or tilde, so the token's separators stay
// unambiguous.
QByteArray content(const ParagraphContent& c) {
    QByteArray utf16(c.text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < c.text.size(); ++i) {
        const char16_t u = c.text[i].unicode();
        utf16[2 * i] = char(u & 0xFF);
        utf16[2 * i + 1] = char(u >> 8);
    }
    QByteArray out = utf16.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    for (qsizetype i = 0; i < c.runs.size(); ++i)
        out.append(i == 0 ? '~' : '/')
            .append(QByteArray::number(c.runs[i].length))
            .append(':')
            .append(QByteArray::number(c.runs[i].look));
    return out;
}

// Reverses content(): refuses bad base64, an odd byte count, a run without a length before its
// colon, a look over 32 bits, a run longer than the text, or run lengths that do not add up to the
// text's length.
std::optional<ParagraphContent> contentOf(QByteArrayView token) {
    const qsizetype tilde = token.indexOf('~');
    const QByteArrayView text = tilde < 0 ? token : token.first(tilde);
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toByteArray(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& bytes = decoded.decoded;
    if (!decoded || bytes.size() % 2 != 0)
        return std::nullopt;
    ParagraphContent out;
    out.text.resize(bytes.size() / 2);
    for (qsizetype i = 0; i < out.text.size(); ++i)
        out.text[i] = QChar(char16_t(quint8(bytes[2 * i]) | quint8(bytes[2 * i + 1]) << 8));
    if (tilde >= 0) {
        qsizetype total = 0;
        for (const QByteArrayView run : QByteArrayView(token.sliced(tilde + 1)).toByteArray().split('/')) {
            const qsizetype colon = run.indexOf(':');
            const auto length = colon > 0 ? number(run.first(colon)) : std::nullopt;
            const auto look = colon > 0 ? number(run.sliced(colon + 1)) : std::nullopt;
            if (!length || !look || *look > std::numeric_limits<quint32>::max() ||
                *length > quint64(out.text.size()))
                return std::nullopt;
            out.runs.append({qsizetype(*length), quint32(*look)});
            total += qsizetype(*length);
        }
        if (total != out.text.size())
            return std::nullopt;
    }
    // Content that normalise() would change is refused, for example two neighbouring runs with the
    // same look, so each content has only one accepted spelling.
    ParagraphContent canonical = out;
    canonical.normalise();
    if (canonical != out)
        return std::nullopt;
    return out;
}

} // namespace

QByteArray MergeableText::encode() const {
    const Replicas replicas(m_clock);
    // The header is the format tag, then each replica in the clock's order, then the clock and the
    // highest stamp.
    QByteArray out(kFormat.toByteArray());
    for (const quint64 replica : replicas.list())
        out.append(" r").append(hex16(replica));
    out.append(" c").append(replicas.version(m_clock));
    out.append(" n").append(QByteArray::number(m_stamp));
    // Twins shown after each paragraph held.
    QHash<ParagraphId, qsizetype> twinsAfter;
    // Remembers the last shown paragraph that has an entry; each shown paragraph without one adds
    // to its count, so shown A, A', A'' with only A held gives A a count of 2.
    ParagraphId held;
    for (const Paragraph& p : m_shown) {
        if (m_entries.contains(p.id))
            held = p.id;
        else
            ++twinsAfter[held];
    }
    // The record before, so "a" is written only when a paragraph was typed after something else;
    // decode defaults "after" to the same record.
    ParagraphId previous;
    for (const ParagraphId& id : m_sequence) {
        // Each identity in m_sequence is expected to have an entry.
        const Entry& entry = *m_entries.constFind(id);
        out.append(" p").append(hex16(id.value));
        if (entry.after != previous)
            out.append(" a").append(entry.after.isNull() ? QByteArray("0") : hex16(entry.after.value));
        if (entry.stamp != 0)
            out.append(" n").append(QByteArray::number(entry.stamp));
        if (!entry.twinOf.isNull())
            out.append(" t").append(hex16(entry.twinOf.value));
        // Only a shown paragraph gets "k", its checksum cut to 32 bits as 8 hex digits; decode
        // matches it against the next paragraph the caller shows and takes that paragraph's
        // content from there.
        if (entry.live)
            out.append(" k").append(
                QByteArray::number(quint32(entry.shown.checksum()), 16).rightJustified(8, '0'));
        for (const ParagraphRevision& r : entry.revisions) {
            out.append(" v").append(replicas.version(r.version));
            // The writer is implied when the version is empty and the writer is 0, or when its one
            // entry is the writer's replica; decode assumes exactly that, so "w" is needed only
            // otherwise.
            const bool named =
                (r.version.isEmpty() && r.writer == 0) ||
                (r.version.entries().size() == 1 && r.version.entries().first().first == r.writer);
            if (!named)
                out.append(" w").append(replicas.replica(r.writer));
            // A deleted revision writes no content. Content is left out only when it equals what a
            // shown paragraph shows, since decode refills it from the paragraph the caller passes.
            if (r.deleted)
                out.append(" x");
            else if (!entry.live || r.content != entry.shown)
                out.append(" c").append(content(r.content));
            if (r.base)
                out.append(" b").append(replicas.version(*r.base));
            // The replaced text between from and to goes out whole, but of its replacement only
            // the length, because decode cuts that text back out of the revision's content.
            for (const ParagraphStretch& s : r.stretches)
                out.append(" s")
                    .append(QByteArray::number(s.from))
                    .append('.')
                    .append(QByteArray::number(s.to))
                    .append('.')
                    .append(QByteArray::number(s.now.size()))
                    .append('.')
                    .append(content(s.was));
        }
        // Count of twins shown after this paragraph without being held; decode skips that many
        // shown paragraphs.
        if (const qsizetype twins = twinsAfter.value(id))
            out.append(" z").append(QByteArray::number(twins));
        // Written only while one of this entry's revisions still has the brought-back key and each
        // replica in "over" is known to the clock, so "over" can be written as indices.
        if (const auto back = m_broughtBack.constFind(id);
            back != m_broughtBack.constEnd() &&
            std::any_of(entry.revisions.begin(), entry.revisions.end(),
                        [&](const ParagraphRevision& r) { return r.key() == back->key; }) &&
            std::all_of(back->over.entries().begin(), back->over.entries().end(),
                        [&](const auto& e) { return m_clock.of(e.first) > 0; }))
            out.append(" u")
                .append(hex16(back->key))
                .append('.')
                .append(hex16(back->generation))
                .append('.')
                .append(replicas.version(back->over));
        previous = id;
    }
    return out;
}

// Tokens starting with "u" can only be the brought-back records, since every other token starts
// with its own letter; the rest keep their order, one space apart.
QByteArray MergeableText::shared(QByteArrayView table) {
    QByteArray out;
    out.reserve(table.size());
    for (const QByteArray& token : table.toByteArray().split(' ')) {
        if (token.startsWith('u'))
            continue;
        if (!out.isEmpty())
            out.append(' ');
        out.append(token);
    }
    return out;
}

std::optional<MergeableText> MergeableText::decode(QByteArrayView table, const QList<Paragraph>& shown) {
    // An empty table splits into one empty token, which fails the format check.
    const QList<QByteArray> tokens = table.toByteArray().split(' ');
    if (tokens.isEmpty() || tokens.first() != kFormat)
        return std::nullopt;
    QList<quint64> replicas;
    // Reads indices against the replicas read so far, needs counts above 0 and identities strictly
    // rising, so a vector has one spelling: with replicas [9, 4], "1:2,0:5" gives 4:2 then 9:5,
    // while "0:5,1:2" is refused since 4 comes after 9.
    const auto version = [&](QByteArrayView text) -> std::optional<VersionVector> {
        VersionVector v;
        if (text.isEmpty())
            return v;
        quint64 last = 0;
        bool first = true;
        for (const QByteArray& pair : text.toByteArray().split(',')) {
            const qsizetype colon = pair.indexOf(':');
            const auto index = colon > 0 ? number(QByteArrayView(pair).first(colon)) : std::nullopt;
            const auto count = colon > 0 ? number(QByteArrayView(pair).sliced(colon + 1)) : std::nullopt;
            if (!index || !count || *count == 0 || *index >= quint64(replicas.size()))
                return std::nullopt;
            const quint64 replica = replicas[qsizetype(*index)];
            if (!first && replica <= last)
                return std::nullopt;
            v.set(replica, *count);
            last = replica;
            first = false;
        }
        return v;
    };

    MergeableText text;
    qsizetype at = 1;
    // Replica tokens run until the first token of another kind; a zero, wrongly sized or repeated
    // identity refuses the table.
    for (; at < tokens.size() && tokens[at].startsWith('r'); ++at) {
        const auto replica = hexId(QByteArrayView(tokens[at]).sliced(1));
        if (!replica || *replica == 0 || replicas.contains(*replica))
            return std::nullopt;
        replicas.append(*replica);
    }
    // The clock and the stamp must come directly after the replicas, in that order.
    if (at + 1 >= tokens.size() || !tokens[at].startsWith('c') || !tokens[at + 1].startsWith('n'))
        return std::nullopt;
    const auto clock = version(QByteArrayView(tokens[at]).sliced(1));
    const auto stamp = number(QByteArrayView(tokens[at + 1]).sliced(1));
    if (!clock || !stamp)
        return std::nullopt;
    text.m_clock = *clock;
    text.m_stamp = *stamp;
    at += 2;

    // Each shown record takes the next paragraph shown, which must be the one it names (one that
    // carries no identity takes the record's).
    QList<Paragraph> expected = shown;
    // Index into expected of the next paragraph a "k" or "z" consumes.
    qsizetype nextShown = 0;
    ParagraphId previous;
    Entry* entry = nullptr;
    // The current record's revisions: whether each takes the content shown, and its stretches' lengths.
    QList<bool> takesShown;
    QList<QList<qsizetype>> lengths;
    // The current record's last revision, null before any "v", so a revision token out of place
    // refuses the table.
    const auto revision = [&]() -> ParagraphRevision* {
        return entry && !entry->revisions.isEmpty() ? &entry->revisions.last() : nullptr;
    };
    // Runs at each "p" and at the end: revisions that wrote no content take the shown one, which
    // needs a "k" on the record, and each stretch's new text is cut from the revision's content.
    const auto finishRecord = [&]() -> bool {
        if (!entry)
            return true;
        for (qsizetype i = 0; i < entry->revisions.size(); ++i) {
            ParagraphRevision& r = entry->revisions[i];
            if (takesShown[i]) {
                if (!entry->live)
                    return false;
                r.content = entry->shown;
            }
            // from and to count in the text before the revision, so the start moves by each
            // earlier stretch's growth: stretches (2,5, length 1) then (8,8, length 3) cut [2,3),
            // shift becomes 1 - 3 = -2, then cut [6,9).
            qsizetype shift = 0;
            for (qsizetype k = 0; k < r.stretches.size(); ++k) {
                ParagraphStretch& s = r.stretches[k];
                const qsizetype start = s.from + shift, length = lengths[i][k];
                if (s.from > s.to || start < 0 || start + length > r.content.size())
                    return false;
                s.now = r.content.mid(start, start + length);
                shift += length - (s.to - s.from);
            }
        }
        // Cleared so the next record's revisions line up from index 0.
        takesShown.clear();
        lengths.clear();
        return true;
    };
    for (; at < tokens.size(); ++at) {
        const QByteArray& token = tokens[at];
        // An empty token comes from a doubled or trailing space and refuses the table.
        if (token.isEmpty())
            return std::nullopt;
        const QByteArrayView value = QByteArrayView(token).sliced(1);
        switch (token[0]) {
        case 'p': {
            if (!finishRecord())
                return std::nullopt;
            const auto id = hexId(value);
            // Identity 0 and a repeated identity are refused.
            if (!id || *id == 0 || text.m_entries.contains({*id}))
                return std::nullopt;
            // "after" defaults to the previous record, null for the first, matching what encode
            // leaves out.
            entry = &*text.m_entries.insert({*id}, Entry{.after = previous});
            previous = {*id};
            break;
        }
        case 'a': {
            // "a0" stands for a paragraph typed after nothing and is stored as the null identity.
            const auto after = value == "0" ? std::optional<quint64>(0) : hexId(value);
            if (!entry || !after)
                return std::nullopt;
            entry->after = {*after};
            break;
        }
        case 'n':
        case 't':
        case 'k': {
            if (!entry)
                return std::nullopt;
            if (token[0] == 'n') {
                const auto n = number(value);
                if (!n)
                    return std::nullopt;
                entry->stamp = *n;
            } else if (token[0] == 't') {
                const auto twin = hexId(value);
                if (!twin || *twin == 0)
                    return std::nullopt;
                entry->twinOf = {*twin};
            } else {
                // A record takes at most one "k" and needs a shown paragraph still unconsumed.
                const auto check = value.size() == 8 ? number(value, 16) : std::nullopt;
                if (!check || nextShown >= expected.size() || entry->live)
                    return std::nullopt;
                Paragraph& next = expected[nextShown++];
                // A shown paragraph the caller passed without an identity takes this record's.
                if (next.id.isNull())
                    next.id = previous;
                if (next.id != previous || quint32(next.content.checksum()) != quint32(*check))
                    return std::nullopt;
                entry->live = true;
                entry->shown = next.content;
            }
            break;
        }
        case 'v': {
            const auto v = version(value);
            if (!entry || !v)
                return std::nullopt;
            entry->revisions.append(ParagraphRevision{.version = *v});
            // The writer defaults to the version's only replica, else 0, mirroring encode's rule;
            // a later "w" overrides it.
            revision()->writer = v->entries().size() == 1 ? v->entries().first().first : 0;
            // Content is assumed to come from the shown paragraph until an "x" or "c" says
            // otherwise.
            takesShown.append(true);
            lengths.append(QList<qsizetype>());
            break;
        }
        case 'w': {
            // "-" maps to the index just past the replicas, which stands for writer 0; any higher
            // index is refused.
            const auto index = value == "-" ? std::optional<quint64>(replicas.size()) : number(value);
            if (!revision() || !index || *index > quint64(replicas.size()))
                return std::nullopt;
            revision()->writer = *index == quint64(replicas.size()) ? 0 : replicas[qsizetype(*index)];
            break;
        }
        case 'x':
            if (!revision() || !value.isEmpty())
                return std::nullopt;
            revision()->deleted = true;
            takesShown.last() = false;
            break;
        case 'c': {
            const auto c = contentOf(value);
            if (!revision() || !c)
                return std::nullopt;
            revision()->content = *c;
            takesShown.last() = false;
            break;
        }
        case 'b': {
            const auto b = version(value);
            if (!revision() || !b)
                return std::nullopt;
            revision()->base = *b;
            break;
        }
        case 's': {
            const QList<QByteArray> parts = value.toByteArray().split('.');
            if (!revision() || parts.size() != 4)
                return std::nullopt;
            const auto from = number(parts[0]), to = number(parts[1]), length = number(parts[2]);
            const auto was = contentOf(parts[3]);
            // from must not pass to, the replaced text must be exactly to - from long, and the new
            // length is bounded by the table's size here; finishRecord checks it against the
            // content.
            if (!from || !to || !length || !was || *from > *to || *length > quint64(table.size()) ||
                *to - *from != quint64(was->size()))
                return std::nullopt;
            revision()->stretches.append({.from = qsizetype(*from), .to = qsizetype(*to), .was = *was});
            lengths.last().append(qsizetype(*length));
            break;
        }
        case 'u': {
            // The layout is 16 hex digits, a dot at 16, 16 more digits, a dot at 33, then the
            // version from 34.
            const bool dots = value.size() >= 34 && value[16] == '.' && value[33] == '.';
            const auto key = dots ? hexId(value.first(16)) : std::nullopt;
            const auto generation = dots ? hexId(value.sliced(17, 16)) : std::nullopt;
            const auto over = dots ? version(value.sliced(34)) : std::nullopt;
            if (!entry || !key || !generation || !over)
                return std::nullopt;
            // Keyed by the current record's identity.
            text.m_broughtBack.insert(previous, {*key, *over, *generation});
            break;
        }
        case 'z': {
            const auto twins = number(value);
            // Only after the record's "k", and never past the shown paragraphs that are left.
            if (!entry || !entry->live || !twins || *twins > quint64(expected.size() - nextShown))
                return std::nullopt;
            nextShown += qsizetype(*twins);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // Every shown paragraph must have been consumed by a "k" or a "z".
    if (!finishRecord() || nextShown != expected.size())
        return std::nullopt;
    // Stretches take writer and count from their revision, and the clock grows to cover every
    // revision's version.
    for (Entry& e : text.m_entries)
        for (ParagraphRevision& r : e.revisions) {
            for (ParagraphStretch& s : r.stretches) {
                s.writer = r.writer;
                s.count = r.count();
            }
            text.m_clock = text.m_clock.joined(r.version);
        }
    // What the record says must make exactly the paragraphs shown, nothing else; the twins it shows
    // take the identities that follow from it.
    text.resolveAll();
    // Any difference in count, content or a given identity refuses the table.
    if (text.m_shown.size() != expected.size())
        return std::nullopt;
    for (qsizetype i = 0; i < expected.size(); ++i)
        if (text.m_shown[i].content != expected[i].content ||
            (!expected[i].id.isNull() && text.m_shown[i].id != expected[i].id))
            return std::nullopt;
    return text;
}
