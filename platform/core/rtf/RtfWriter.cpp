/*
 * Turns a document into RTF bytes paragraph by paragraph: write() emits the header, each block
 * through appendParagraph, kParagraphBreak between blocks and kTrailer at the end. Output is the
 * sink every piece writes through; it escapes text and remembers whether a control word was just
 * written, so that plain text after it gets the separating space. The style in force is carried
 * from one paragraph into the next, and switchStyle writes only the words for what differs, so a
 * paragraph's bytes depend on the style the one before it left.
 */
#include "RtfWriter.h"

#include "text/ParagraphId.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>

namespace {

class Output {
public:
    explicit Output(QByteArray& bytes) : m_bytes(bytes) {}

    // A control word ends at the next non-letter, so the flag makes the next plain character or
    // escaped symbol be preceded by a space, which readers take as the delimiter: "\b" then "x"
    // gives "\b x".
    void word(const QByteArray& controlWord) {
        m_bytes.append('\\').append(controlWord);
        m_needsDelimiter = true;
    }

    void text(QStringView text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                delimit();
                m_bytes.append('\\').append(char(u));
            } else if (u == '\t') {
                word("tab");
            } else if (u == QChar::LineSeparator) {
                word("line");
            } else if (u == QChar::Nbsp) {
                // "\~" is a control symbol, so nothing needs to delimit it.
                m_bytes.append("\\~");
                m_needsDelimiter = false;
            } else if (u == QChar::ObjectReplacementCharacter || u < 0x20) {
                continue;
            } else if (u < 0x80) {
                delimit();
                m_bytes.append(char(u));
            } else {
                // Signed 16 bits, as RTF numbers are; "\uc1" says one fallback character follows.
                m_bytes.append("\\u")
                    .append(QByteArray::number(u > 0x7FFF ? int(u) - 0x10000 : int(u)))
                    .append('?');
                m_needsDelimiter = false;
            }
        }
    }

    void raw(const char* bytes) {
        m_bytes.append(bytes);
        m_needsDelimiter = false;
    }

private:
    void delimit() {
        if (m_needsDelimiter)
            m_bytes.append(' ');
        m_needsDelimiter = false;
    }

    QByteArray& m_bytes;
    bool m_needsDelimiter = false;
};

// The words that change the style of the runs from `current` to `next`; returns `next`.
RtfWriter::RunStyle switchStyle(Output& out, const RtfWriter::RunStyle& current,
                                const RtfWriter::RunStyle& next) {
    // kInitialStyle's halfPoints of -1 matches no size a paragraph writes, so the first run always
    // writes its "\fs".
    if (next.bold != current.bold)
        out.word(next.bold ? "b" : "b0");
    if (next.italic != current.italic)
        out.word(next.italic ? "i" : "i0");
    if (next.halfPoints != current.halfPoints)
        out.word("fs" + QByteArray::number(next.halfPoints));
    return next;
}

void appendParagraphId(ParagraphId id, QByteArray& bytes) {
    // A null id writes nothing, so the paragraph starts straight with its text.
    if (!id.isNull())
        bytes.append("{\\*\\").append(RtfWriter::kParagraphIdWord).append(' ').append(id.toHex()).append('}');
}

} // namespace

RtfWriter::RtfWriter(qreal formatPointsPerRtfPoint) : m_formatPointsPerRtfPoint(formatPointsPerRtfPoint) {}

QByteArray RtfWriter::write(const QTextDocument& document) const {
    const qreal defaultPoints = document.defaultFont().pointSizeF();
    QByteArray bytes = header(document);
    RunStyle style = kInitialStyle;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes before every block but the first, so n blocks give n−1 breaks; the style
        // each paragraph returns is the one the next starts from.
        if (block != document.begin())
            bytes.append(kParagraphBreak);
        style = appendParagraph(block, style, defaultPoints, bytes);
    }
    bytes.append(kTrailer);
    return bytes;
}

QByteArray RtfWriter::header(const QTextDocument& document) const {
    return header(document.defaultFont().family());
}

QByteArray RtfWriter::header(const QString& family) {
    QByteArray bytes;
    Output out(bytes);
    out.raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 ");
    // ";" ends a font-table entry, so it is removed from the family; text() escapes braces and
    // characters outside ASCII in the name.
    out.text(QString(family).remove(QLatin1Char(';')));
    out.raw(";}}\n\\pard\\plain\\f0");
    return bytes;
}

quint32 RtfWriter::lookOf(const RunStyle& style) {
    // Packs a style into one number: half-points times 4, plus 2 for bold and 1 for italic; 24
    // half-points bold gives 98. A negative size packs as 0.
    return quint32(std::max(style.halfPoints, 0)) * 4 + (style.bold ? 2 : 0) + (style.italic ? 1 : 0);
}

RtfWriter::RunStyle RtfWriter::styleOf(quint32 look) {
    // Unpacks lookOf: 98 gives bold, not italic, 24 half-points.
    return {.bold = (look & 2) != 0, .italic = (look & 1) != 0, .halfPoints = int(look / 4)};
}

RtfWriter::RunStyle RtfWriter::appendParagraph(ParagraphId id, const ParagraphContent& content,
                                               RunStyle current, QByteArray& bytes) {
    appendParagraphId(id, bytes);
    Output out(bytes);
    const auto apply = [&](const RunStyle& next) {
        current = switchStyle(out, current, next);
    };
    qsizetype at = 0;
    for (const ParagraphContent::Run& run : content.runs) {
        apply(styleOf(run.look));
        out.text(QStringView(content.text).mid(at, run.length));
        at += run.length;
    }
    // Text past the last run is written in the style the runs left.
    if (at < content.text.size())
        out.text(QStringView(content.text).sliced(at));
    return current;
}

RtfWriter::RunStyle RtfWriter::appendParagraph(const QTextBlock& block, RunStyle current, qreal defaultPoints,
                                               QByteArray& bytes) const {
    const auto style = [&](const QTextCharFormat& format) {
        const qreal points = format.fontPointSize() > 0 ? format.fontPointSize() : defaultPoints;
        // A format without its own size (0) takes the document's default; weights above Medium
        // count as bold. Half-points are points over the factor, doubled, rounded, at least 1:
        // with factor 1.5 an 18-point format is 12 RTF points, "\fs24".
        return RunStyle{.bold = format.fontWeight() > QFont::Medium,
                        .italic = format.fontItalic(),
                        .halfPoints = std::max(1, int(std::lround(points / m_formatPointsPerRtfPoint * 2)))};
    };
    appendParagraphId(ParagraphIds::of(block), bytes);
    Output out(bytes);
    const auto apply = [&](const RunStyle& next) {
        current = switchStyle(out, current, next);
    };
    // A block of length 1 holds only its separator: applying its char format still records an
    // empty paragraph's size and weight before the next break.
    if (block.length() <= 1)
        apply(style(block.charFormat()));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        apply(style(fragment.charFormat()));
        out.text(fragment.text());
    }
    return current;
}
