#include "RtfReader.h"

#include "RtfCodePage.h"
#include "RtfDocumentBuilder.h"
#include "RtfWriter.h"
#include "core/HexDigits.h"
#include "text/ParagraphId.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr int kMaxControlWordLetters = 32;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 800;
constexpr int kMaxUnicodeSkip = 16;
// The characters a text document marks the start and end of a frame with.
constexpr char16_t kFrameStart = 0xFDD0;
constexpr char16_t kFrameEnd = 0xFDD1;

// Destinations whose content is never shown.
const QSet<QByteArray>& skippedDestinations() {
    static const QSet<QByteArray> names = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "fldinst",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "datastore",
        "revtbl",
        "pgdsctbl",
        "filetbl",
        "nonshppict",
        "shpinst",
        "atnid",
        "atnauthor",
        "bkmkstart",
        "bkmkend",
        "txe",
        "xe",
        "tc",
        "private",
        "userprops",
    };
    return names;
}

struct GroupState {
    bool bold = false;
    bool italic = false;
    int halfPoints = kDefaultHalfPoints;
    int unicodeSkip = 1;
    bool skipped = false;
    bool paragraphId = false; // in "{\*\tavrinpid ...}": its digits are the paragraph's identity
};

struct ControlWord {
    QByteArrayView name; // within the input: no copy for each word
    bool hasParameter = false;
    int parameter = 0;
};

class Parser {
public:
    Parser(QByteArrayView input, QTextDocument& document, qreal scale)
        : m_in(input), m_document(document), m_scale(scale) {}

    void run() {
        // One change for the layout to follow, however many pieces go in.
        m_document.cursor().beginEditBlock();
        m_document.setEmptyParagraphFormat(format(m_state));
        m_blockLook = m_state;
        while (m_pos < m_in.size() && !m_finished) {
            const char c = m_in[m_pos];
            if (m_overflowDepth > 0) {
                skipOverflow(c);
                continue;
            }
            switch (c) {
            case '{':
                ++m_pos;
                openGroup();
                break;
            case '}':
                ++m_pos;
                closeGroup();
                break;
            case '\\':
                ++m_pos;
                escape();
                break;
            case '\r':
            case '\n':
                ++m_pos;
                break;
            default:
                ++m_pos;
                textByte(static_cast<unsigned char>(c));
                break;
            }
        }
        flush();
        settleEmptyBlock();
        m_document.flush();
        applyParagraphIds();
        m_document.cursor().endEditBlock();
    }

    // Whether reading stopped at the bound of paragraph and line breaks.
    bool tooManyLines() const { return m_tooManyLines; }

private:
    // Inside a group deeper than the limit: only braces (and escaped braces) matter.
    void skipOverflow(char c) {
        ++m_pos;
        if (c == '\\')
            ++m_pos;
        else if (c == '{')
            ++m_overflowDepth;
        else if (c == '}')
            --m_overflowDepth;
    }

    void openGroup() {
        m_pendingSkip = 0;
        if (m_stack.size() >= RtfReader::kMaxGroupDepth) {
            m_overflowDepth = 1;
            return;
        }
        m_stack.append(m_state);
    }

    void closeGroup() {
        m_pendingSkip = 0;
        if (m_stack.isEmpty()) {
            m_finished = true;
            return;
        }
        const bool endsParagraphId = m_state.paragraphId && !m_stack.last().paragraphId;
        m_state = m_stack.takeLast();
        if (endsParagraphId)
            takeParagraphId();
        // The document's own group has closed: whatever follows is not part of it.
        if (m_stack.isEmpty())
            m_finished = true;
    }

    void escape() {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (isLetter(c)) {
            controlWord(readControlWord());
            return;
        }
        ++m_pos;
        switch (c) {
        case '\'':
            hexByte();
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        case '\\':
        case '{':
        case '}':
            character(QChar(QLatin1Char(c)));
            break;
        case '~':
            character(QChar(QChar::Nbsp));
            break;
        case '_':
            character(QChar(0x2011));
            break;
        case '*':
            // "{\*\name ...}": a destination a reader may ignore; this one shows none of them.
            m_state.skipped = true;
            break;
        default:
            break; // "\-" optional hyphen, "\|", "\:" and the like: nothing to show
        }
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    ControlWord readControlWord() {
        ControlWord word;
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
            ++m_pos;
        word.name = m_in.sliced(start, std::min<qsizetype>(m_pos - start, kMaxControlWordLetters));
        bool negative = false;
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        qint64 value = 0;
        while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            word.hasParameter = true;
            value = std::min<qint64>(value * 10 + (m_in[m_pos] - '0'),
                                     qint64(std::numeric_limits<int>::max()) + 1);
            ++m_pos;
        }
        if (negative)
            value = -value;
        word.parameter =
            int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        return word;
    }

    void controlWord(const ControlWord& word) {
        applyWord(word);
        // An empty paragraph keeps the style it was given, so that what is typed into it takes it.
        if (!m_state.skipped && m_pending.isEmpty() && !m_blockHasText)
            m_emptyBlockLook = m_state;
    }

    void applyWord(const ControlWord& word) {
        const QByteArrayView name = word.name;
        const bool on = !word.hasParameter || word.parameter != 0;
        if (name == "par") {
            paragraph();
        } else if (name == "b") {
            m_state.bold = on;
        } else if (name == "i") {
            m_state.italic = on;
        } else if (name == "fs") {
            if (word.hasParameter)
                m_state.halfPoints = std::clamp(word.parameter, kMinHalfPoints, kMaxHalfPoints);
        } else if (name == "plain") {
            m_state.bold = false;
            m_state.italic = false;
            m_state.halfPoints = kDefaultHalfPoints;
        } else if (name == "u") {
            if (word.hasParameter)
                unicode(word.parameter);
        } else if (name == "uc") {
            if (word.hasParameter)
                m_state.unicodeSkip = std::clamp(word.parameter, 0, kMaxUnicodeSkip);
        } else if (name == "ansicpg") {
            if (word.hasParameter)
                m_codePage = word.parameter;
        } else if (name == "bin") {
            // Binary data of the given length follows; it is never text.
            const qint64 length = word.hasParameter ? std::max(word.parameter, 0) : 0;
            m_pos = std::min<qint64>(m_pos + length, m_in.size());
        } else if (name == "line") {
            if (countLine())
                character(QChar(QChar::LineSeparator));
        } else if (name == "tab") {
            character(QChar(QLatin1Char('\t')));
        } else if (name == "emdash") {
            character(QChar(0x2014));
        } else if (name == "endash") {
            character(QChar(0x2013));
        } else if (name == "lquote") {
            character(QChar(0x2018));
        } else if (name == "rquote") {
            character(QChar(0x2019));
        } else if (name == "ldblquote") {
            character(QChar(0x201C));
        } else if (name == "rdblquote") {
            character(QChar(0x201D));
        } else if (name == "bullet") {
            character(QChar(0x2022));
        } else if (name == RtfWriter::kParagraphIdWord) {
            m_state.skipped = true;
            m_state.paragraphId = true;
            m_idDigits.clear();
        } else if (skippedDestinations().contains(QByteArray::fromRawData(name.data(), name.size()))) {
            m_state.skipped = true;
        }
    }

    void hexByte() {
        const auto value = hex::byteAt(m_in, m_pos);
        if (!value) {
            // A broken escape is passed over up to its first character that is not a digit.
            if (m_pos < m_in.size() && hex::digitValue(m_in[m_pos]) >= 0)
                ++m_pos;
            return;
        }
        m_pos += 2;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        character(RtfCodePage::decode(*value, m_codePage));
    }

    void unicode(int parameter) {
        // Values above 32767 are written as negative signed 16-bit numbers.
        const int unit = parameter < 0 ? parameter + 65536 : parameter;
        // Breaks given as characters are breaks: counted against the bound as "\par" and "\line" are.
        if (unit == QChar::ParagraphSeparator)
            paragraph();
        else if (unit == QChar::LineSeparator)
            applyWord({.name = "line"});
        else if (unit >= 0 && unit <= 0xFFFF)
            character(QChar(char16_t(unit)));
        m_pendingSkip = m_state.unicodeSkip;
    }

    void textByte(unsigned char byte) {
        if (m_state.paragraphId) {
            if (m_idDigits.size() <= 16)
                m_idDigits.append(char(byte));
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        character(byte < 0x80 ? QChar(char16_t(byte)) : RtfCodePage::decode(byte, m_codePage));
    }

    void character(QChar c) {
        if (m_state.skipped)
            return;
        // Runs of one look are merged, however often the controls flip between their characters.
        // Past the bound of runs in one paragraph, the rest of it takes the look of its last run.
        if (!m_pending.isEmpty() && !sameLook(m_state, m_pendingLook) &&
            m_runsInBlock + 1 < RtfReader::kMaxRunsPerParagraph)
            flush();
        if (m_pending.isEmpty())
            m_pendingLook = m_state;
        m_pending.append(c);
        if (m_emptyBlockLook)
            settleEmptyBlock();
    }

    void paragraph() {
        if (m_state.skipped || !countLine())
            return;
        flush();
        settleEmptyBlock();
        m_document.appendParagraph(format(m_state));
        ++m_paragraphs;
        m_blockLook = m_state;
        m_blockHasText = false;
        m_runsInBlock = 0;
    }

    void flush() {
        if (m_pending.isEmpty())
            return;
        // Both buffers keep their room from run to run.
        clean(m_pending, m_cleaned);
        m_pending.resize(0);
        if (m_cleaned.isEmpty())
            return;
        m_document.appendText(m_cleaned, format(m_pendingLook));
        ++m_runsInBlock;
        m_blockHasText = true;
    }

    // Counts a paragraph or line break shown; past the bound, reading stops and fails.
    bool countLine() {
        if (m_state.skipped)
            return false;
        if (++m_lines <= RtfReader::kMaxLines)
            return true;
        m_tooManyLines = true;
        m_finished = true;
        return false;
    }

    // The style a paragraph was last given while empty is set once: as its text begins or, should
    // it stay empty, as it ends.
    void settleEmptyBlock() {
        if (m_emptyBlockLook && !m_blockHasText && !sameLook(*m_emptyBlockLook, m_blockLook)) {
            m_document.setEmptyParagraphFormat(format(*m_emptyBlockLook));
            m_blockLook = *m_emptyBlockLook;
        }
        m_emptyBlockLook.reset();
    }

    // Control characters other than tabs carry nothing to show, an object replacement character
    // stands for an object that is not read, a lone surrogate is no character, and the document's
    // frame marks would break the paragraph where they stand.
    static void clean(const QString& text, QString& result) {
        result.resize(0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                result.append(c);
                result.append(text[++i]);
            } else if (c.isSurrogate()) {
                result.append(QChar(QChar::ReplacementCharacter));
            } else if ((c.unicode() >= 0x20 && c != QChar::ObjectReplacementCharacter &&
                        c.unicode() != kFrameStart && c.unicode() != kFrameEnd) ||
                       c == QLatin1Char('\t')) {
                result.append(c);
            }
        }
    }

    // One format per look, made once: building a format for each piece cost more than the piece.
    const QTextCharFormat& format(const GroupState& look) {
        const int key = look.halfPoints * 4 + (look.bold ? 2 : 0) + (look.italic ? 1 : 0);
        auto found = m_formats.constFind(key);
        if (found != m_formats.cend())
            return *found;
        QTextCharFormat f;
        f.setFontWeight(look.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(look.italic);
        f.setFontPointSize(look.halfPoints / 2.0 * m_scale);
        return *m_formats.insert(key, f);
    }

    // The current paragraph's identity, when it has none yet and no paragraph before took the same:
    // identities read are unique, whatever the bytes claim.
    void takeParagraphId() {
        const std::optional<ParagraphId> id = ParagraphId::fromHex(m_idDigits);
        m_idDigits.clear();
        if (!id || (!m_ids.isEmpty() && m_ids.last().first == m_paragraphs) || m_idsSeen.contains(*id))
            return;
        m_idsSeen.insert(*id);
        m_ids.append({m_paragraphs, *id});
    }

    void applyParagraphIds() {
        QTextBlock block = m_document.cursor().document()->begin();
        qsizetype number = 0;
        for (const auto& [paragraph, id] : std::as_const(m_ids)) {
            for (; number < paragraph && block.isValid(); ++number)
                block = block.next();
            if (!block.isValid())
                return;
            QTextCursor cursor(block);
            ParagraphIds::set(cursor, id);
        }
    }

    static bool sameLook(const GroupState& a, const GroupState& b) {
        return a.bold == b.bold && a.italic == b.italic && a.halfPoints == b.halfPoints;
    }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    RtfDocumentBuilder m_document;
    qreal m_scale;
    QHash<int, QTextCharFormat> m_formats;
    QList<GroupState> m_stack;
    GroupState m_state;
    int m_overflowDepth = 0;
    int m_pendingSkip = 0;
    int m_codePage = RtfCodePage::kWindows1252;
    bool m_finished = false;
    QString m_pending;
    QString m_cleaned;
    GroupState m_pendingLook;
    // The current paragraph: whether text went into it, how many runs of its own look, and the
    // style it takes should it end empty.
    bool m_blockHasText = false;
    int m_runsInBlock = 0;
    std::optional<GroupState> m_emptyBlockLook;
    GroupState m_blockLook; // the style the current paragraph has
    qsizetype m_lines = 0;
    bool m_tooManyLines = false;
    // Paragraph breaks read so far (the current paragraph's number), and the identities given.
    qsizetype m_paragraphs = 0;
    QByteArray m_idDigits;
    QList<std::pair<qsizetype, ParagraphId>> m_ids;
    QSet<ParagraphId> m_idsSeen;
};

} // namespace

RtfReader::RtfReader(qreal formatPointsPerRtfPoint) : m_formatPointsPerRtfPoint(formatPointsPerRtfPoint) {}

bool RtfReader::read(QByteArrayView rtf, QTextDocument& document) const {
    document.clear();
    if (rtf.size() > kMaxInputBytes || !rtf.startsWith(QByteArrayView("{\\rtf")))
        return false;
    // What is read is the document's starting point, not an edit to undo; nor is it kept twice.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    Parser parser(rtf, document, m_formatPointsPerRtfPoint);
    parser.run();
    if (parser.tooManyLines())
        document.clear();
    document.setUndoRedoEnabled(undo);
    return !parser.tooManyLines();
}
