/*
 * Turns a document's bytes into plain text, choosing a reader by lower-cased file extension. txt
 * is decoded as UTF-8. rtf, or any bytes starting with "{\rtf", goes through a small RTF scanner.
 * docx and odt are read from their main XML part inside the zip. Everything else, including doc
 * and zips lacking that part, goes through a scan for printable runs. extractText caps every
 * result at maxCharacters; only the XML reader also stops early.
 */
#include "TextExtraction.h"

#include "ZipReader.h"

#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace standin {

namespace {

// The suffix after the last dot, so "Report.DOCX" gives "docx". A name with no dot gives an empty
// extension and falls to the printable-run reader.
QString extension(const QString& filename) {
    return QFileInfo(filename).suffix().toLower();
}

// Text of an office XML document: character data inside one of `containers`, a line break
// after each of `paragraphs`, and the given elements for tabs, line breaks and runs of spaces.
struct XmlTextRules {
    QStringList containers;
    QStringList paragraphs;
    QStringList tabs;
    QStringList breaks;
    QString spaces; // an element whose "text:c" attribute counts blanks
};

// Stops once the text holds maxCharacters: a run of blanks is one attribute's number, so a few
// bytes could otherwise ask for gigabytes.
QString xmlText(const QByteArray& xml, const XmlTextRules& rules, qsizetype maxCharacters) {
    QXmlStreamReader reader(xml);
    QString text;
    // Depth of open container elements. Character data counts only while it is above zero, so text
    // between containers is dropped.
    int inside = 0;
    // Checked once per token, so one token can overshoot maxCharacters. extractText truncates
    // afterwards. Malformed XML makes atEnd true and returns the text read so far.
    while (!reader.atEnd() && text.size() < maxCharacters) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.qualifiedName().toString();
            if (rules.containers.contains(name))
                ++inside;
            // Tabs, breaks and blank runs are added even outside containers.
            if (rules.tabs.contains(name))
                text += u'\t';
            else if (rules.breaks.contains(name))
                text += u'\n';
            else if (!rules.spaces.isEmpty() && name == rules.spaces)
                text +=
                    QString(std::clamp<qsizetype>(reader.attributes().value(QStringLiteral("text:c")).toInt(),
                                                  1, maxCharacters - text.size()),
                            u' ');
        } else if (reader.isEndElement()) {
            const QString name = reader.qualifiedName().toString();
            if (rules.containers.contains(name))
                --inside;
            if (rules.paragraphs.contains(name))
                text += u'\n';
        } else if (reader.isCharacters() && inside > 0) {
            text += reader.text();
        }
    }
    return text;
}

QString rtfText(const QByteArray& rtf) {
    // Groups whose text is not document text: font and colour tables, style sheets, document
    // information, pictures and every "\*" destination.
    static const QStringList hiddenDestinations = {
        QStringLiteral("fonttbl"), QStringLiteral("colortbl"),  QStringLiteral("stylesheet"),
        QStringLiteral("info"),    QStringLiteral("pict"),      QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("listtable"), QStringLiteral("listoverridetable"),
        QStringLiteral("rsidtbl"), QStringLiteral("generator")};
    QString text;
    // One flag per open group, and a new group inherits its parent's flag. The base entry is never
    // popped, so an unmatched '}' cannot empty the stack.
    std::vector<bool> hidden{false};
    int skipAfterUnicode = 0;
    qsizetype i = 0;
    const qsizetype n = rtf.size();
    auto put = [&](QChar c) {
        if (skipAfterUnicode > 0) {
            --skipAfterUnicode;
            return;
        }
        if (!hidden.back())
            text += c;
    };
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            // Past 256 nested groups the scan stops and returns the text so far.
            if (hidden.size() > 256)
                break;
            hidden.push_back(hidden.back());
            ++i;
        } else if (c == '}') {
            if (hidden.size() > 1)
                hidden.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char next = rtf[i];
            if (next == '\\' || next == '{' || next == '}') {
                put(QChar::fromLatin1(next));
                ++i;
            } else if (next == '*') {
                hidden.back() = true;
                ++i;
            } else if (next == '\'') {
                bool ok = false;
                const int code = rtf.mid(i + 1, 2).toInt(&ok, 16);
                if (ok)
                    put(QChar::fromLatin1(char(code)));
                i += 3;
            } else if (next == '~') {
                put(QChar(0x00A0));
                ++i;
            } else if (std::isalpha(static_cast<unsigned char>(next))) {
                const qsizetype start = i;
                while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i])))
                    ++i;
                const QString word = QString::fromLatin1(rtf.mid(start, i - start));
                const qsizetype numberStart = i;
                if (i < n && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i]))))
                    ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i])))
                    ++i;
                const int parameter = rtf.mid(numberStart, i - numberStart).toInt();
                if (i < n && rtf[i] == ' ')
                    ++i;
                // Hides the rest of the current group and any group opened inside it. Text already
                // emitted from the group stays.
                if (hiddenDestinations.contains(word)) {
                    hidden.back() = true;
                } else if (word == QStringLiteral("par") || word == QStringLiteral("line")) {
                    put(u'\n');
                } else if (word == QStringLiteral("tab")) {
                    put(u'\t');
                } else if (word == QStringLiteral("u")) {
                    put(QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter)));
                    skipAfterUnicode = 1;
                }
            } else {
                // Other control symbols, such as "\-", are skipped as one character.
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            // Raw line ends are layout in RTF, not text. Only \par and \line make newlines.
            ++i;
        } else {
            put(QChar::fromLatin1(c));
            ++i;
        }
    }
    return text;
}

// Runs of at least five printable characters, read as 8-bit text and as UTF-16LE text; the
// reading that finds more wins. Enough for the text of old binary word-processor files.
QString printableRuns(const QByteArray& bytes) {
    // charAt gives QChar(0) for rejected input, which is not printable and so ends a run. From
    // "Hi", a zero byte, then "there friend", only "there friend" is kept.
    auto collect = [](auto&& charAt, qsizetype count) {
        QStringList runs;
        QString run;
        for (qsizetype i = 0; i < count; ++i) {
            const QChar c = charAt(i);
            if (c.isPrint() || c == u'\t') {
                run += c;
                continue;
            }
            if (run.trimmed().size() >= 5)
                runs << run.trimmed();
            run.clear();
        }
        if (run.trimmed().size() >= 5)
            runs << run.trimmed();
        return runs.join(u'\n');
    };
    const QString narrow = collect(
        [&](qsizetype i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            return b >= 0x20 && b < 0x7f ? QChar(b) : QChar(0);
        },
        bytes.size());
    const QString wide = collect(
        [&](qsizetype i) {
            const char16_t unit = char16_t(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
            // Latin, Greek, Cyrillic, Indic scripts and punctuation; not the ideographs that
            // pairs of ASCII bytes would read as.
            return (unit >= 0x20 && unit < 0x7f) || (unit >= 0xa0 && unit < 0x2500) ? QChar(unit) : QChar(0);
        },
        bytes.size() / 2);
    // Ties go to the 8-bit reading. With an odd byte count, the last byte is unused by the
    // UTF-16LE reading.
    return wide.size() > narrow.size() ? wide : narrow;
}

} // namespace

// doc is accepted even though it has no reader of its own; it falls to printable runs.
bool isConvertibleName(const QString& filename) {
    static const QStringList accepted = {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("rtf"),
                                         QStringLiteral("odt"), QStringLiteral("txt")};
    return accepted.contains(extension(filename));
}

QString extractText(const QString& filename, const QByteArray& bytes, qsizetype maxCharacters) {
    const QString type = extension(filename);
    QString text;
    std::optional<QByteArray> xml;
    if (type == QStringLiteral("txt")) {
        // A UTF-8 character takes at most four bytes, so this cut keeps enough bytes for
        // maxCharacters characters. A sequence split at the cut lands in the truncated tail.
        text = QString::fromUtf8(bytes.left(4 * maxCharacters));
    } else if (type == QStringLiteral("rtf") || bytes.startsWith("{\\rtf")) {
        text = rtfText(bytes);
    } else if (type == QStringLiteral("docx") &&
               (xml = ZipReader(bytes).entry(QStringLiteral("word/document.xml")))) {
        text = xmlText(*xml,
                       {{QStringLiteral("w:t")},
                        {QStringLiteral("w:p")},
                        {QStringLiteral("w:tab")},
                        {QStringLiteral("w:br"), QStringLiteral("w:cr")},
                        {}},
                       maxCharacters);
    } else if (type == QStringLiteral("odt") &&
               (xml = ZipReader(bytes).entry(QStringLiteral("content.xml")))) {
        text = xmlText(*xml,
                       {{QStringLiteral("text:p"), QStringLiteral("text:h")},
                        {QStringLiteral("text:p"), QStringLiteral("text:h")},
                        {QStringLiteral("text:tab")},
                        {QStringLiteral("text:line-break")},
                        QStringLiteral("text:s")},
                       maxCharacters);
    } else {
        text = printableRuns(bytes);
    }
    // The final cap for every reader, since the RTF and printable-run readers work through the
    // whole input.
    if (text.size() > maxCharacters)
        text.truncate(maxCharacters);
    return text;
}

} // namespace standin
