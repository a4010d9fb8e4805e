#include "pdfengine/Type1Program.h"

#include "core/HexDigits.h"
#include "pdfengine/PdfObjectParser.h"

namespace {

bool isBlank(char c) {
    return PdfObjectParser::isSpace(c);
}

// Tokens of PostScript text as far as this reading needs: names ("/fi"), numbers, words and delimiters.
class Words {
public:
    explicit Words(QByteArrayView text, qsizetype from = 0) : m_text(text), m_at(from) {}
    qsizetype at() const { return m_at; }
    QByteArrayView next() {
        while (m_at < m_text.size()) {
            if (m_text[m_at] == '%') {
                while (m_at < m_text.size() && m_text[m_at] != '\n' && m_text[m_at] != '\r')
                    ++m_at;
            } else if (isBlank(m_text[m_at])) {
                ++m_at;
            } else {
                break;
            }
        }
        const qsizetype start = m_at;
        if (m_at < m_text.size() && m_text[m_at] != '/' && PdfObjectParser::isDelimiter(m_text[m_at]))
            return m_text.sliced(m_at++, 1);
        if (m_at < m_text.size() && m_text[m_at] == '/')
            ++m_at;
        while (m_at < m_text.size() && !isBlank(m_text[m_at]) && !PdfObjectParser::isDelimiter(m_text[m_at]))
            ++m_at;
        if (m_at == start && m_at < m_text.size())
            ++m_at;
        return m_text.sliced(start, m_at - start);
    }

private:
    QByteArrayView m_text;
    qsizetype m_at;
};

// The encrypted part decrypted (eexec, in binary or in hexadecimal digits), its first four bytes dropped.
std::optional<QByteArray> decrypt(QByteArrayView part) {
    QByteArray binary;
    bool hex = part.size() >= 4;
    for (qsizetype i = 0; i < 4 && i < part.size(); ++i)
        hex &= hex::digitValue(part[i]) >= 0;
    if (hex) {
        int high = -1;
        for (char c : part) {
            if (isBlank(c))
                continue;
            const int value = hex::digitValue(c);
            if (value < 0)
                break;
            if (high < 0) {
                high = value;
            } else {
                binary.append(char(high * 16 + value));
                high = -1;
            }
        }
        part = binary;
    }
    if (part.size() < 4)
        return std::nullopt;
    QByteArray plain(part.size() - 4, Qt::Uninitialized);
    quint16 r = 55665;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const uchar cipher = uchar(part[i]);
        const uchar c = uchar(cipher ^ (r >> 8));
        r = quint16((cipher + r) * 52845u + 22719u);
        if (i >= 4)
            plain[i - 4] = char(c);
    }
    return plain;
}

bool isNumber(QByteArrayView word) {
    if (word.isEmpty())
        return false;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Printable characters and blanks only: the parts of a program outside its binary strings, which the
// engine's library rejects the program for when damaged.
bool plainText(QByteArrayView text) {
    for (char c : text) {
        if (!(c >= 0x20 && c < 0x7F) && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    return true;
}

// Whether a program's clear text is plain PostScript text, with a font box and a font matrix of
// numbers, ending where the encrypted part begins.
bool wellFormedClearText(QByteArrayView clear) {
    if (!plainText(clear))
        return false;
    if (!clear.trimmed().endsWith("currentfile eexec"))
        return false;
    const auto numbers = [clear](QByteArrayView key, int count) {
        const qsizetype at = clear.indexOf(key);
        if (at < 0 || clear.indexOf(key, at + 1) >= 0)
            return false;
        Words words(clear, at + key.size());
        const QByteArrayView open = words.next();
        if (open != "[" && open != "{")
            return false;
        for (int i = 0; i < count; ++i) {
            bool number = false;
            words.next().toDouble(&number);
            if (!number)
                return false;
        }
        const QByteArrayView close = words.next();
        return close == (open == "[" ? "]" : "}");
    };
    return numbers("/FontBBox", 4) && numbers("/FontMatrix", 6);
}

// Whether the subroutines before the charstrings, if any, are "dup I LENGTH RD <bytes> NP" each, as
// many as their array says (the library rejects a program whose subroutines it cannot read).
bool wellFormedSubroutines(QByteArrayView privatePart) {
    const qsizetype at = privatePart.indexOf("/Subrs");
    if (!plainText(privatePart.first(at < 0 ? privatePart.size() : at)))
        return false;
    if (at < 0)
        return true;
    Words words(privatePart, at + 6);
    const QByteArrayView count = words.next();
    if (!isNumber(count) || count.size() > 5 || words.next() != "array")
        return false;
    for (int i = 0, n = count.toInt(); i < n; ++i) {
        if (words.next() != "dup")
            return false;
        const QByteArrayView index = words.next();
        const QByteArrayView length = words.next();
        const QByteArrayView marker = words.next();
        if (!isNumber(index) || !isNumber(length) || length.size() > 6 || (marker != "RD" && marker != "-|"))
            return false;
        const qsizetype from = words.at() + 1 + length.toInt();
        if (from > privatePart.size())
            return false;
        words = Words(privatePart, from);
        const QByteArrayView end = words.next();
        if (end != "NP" && end != "|" && !(end == "noaccess" && words.next() == "put"))
            return false;
    }
    return plainText(privatePart.sliced(words.at()));
}

} // namespace

std::optional<Type1Program> Type1Program::read(QByteArrayView program, qsizetype clearLength,
                                               qsizetype encryptedLength) {
    if (clearLength <= 0 || encryptedLength <= 0 || clearLength > program.size() ||
        encryptedLength > program.size() - clearLength)
        return std::nullopt;
    const QByteArrayView clear = program.first(clearLength);
    // The engine's library rejects a program whose clear text it cannot read (and the engine then takes
    // another font, which reads codes otherwise): only a plainly written one is read here.
    if (!clear.startsWith("%!") || !wellFormedClearText(clear))
        return std::nullopt;
    Type1Program read;
    // The encoding: "/Encoding StandardEncoding def", or an array filled by "dup N /name put".
    const qsizetype encodingAt = clear.indexOf("/Encoding");
    if (encodingAt < 0 || clear.indexOf("/Encoding", encodingAt + 1) >= 0)
        return std::nullopt;
    Words words(clear, encodingAt + 9);
    QByteArrayView word = words.next();
    if (word == "StandardEncoding") {
        read.standardEncoding = true;
    } else {
        if (!isNumber(word) || words.next() != "array")
            return std::nullopt;
        // As the library reads it: any number followed by a name is an entry ("dup 12 /fi put", or
        // whatever stands around them), a procedure is one word, "def" or "end" ends it.
        const auto nextWord = [&words]() -> std::optional<QByteArrayView> {
            const QByteArrayView word = words.next();
            if (word.isEmpty())
                return std::nullopt;
            for (int depth = word == "{" ? 1 : 0; depth > 0;) {
                const QByteArrayView inner = words.next();
                if (inner.isEmpty())
                    return std::nullopt;
                depth += inner == "{" ? 1 : inner == "}" ? -1 : 0;
            }
            return word;
        };
        for (;;) {
            const std::optional<QByteArrayView> word = nextWord();
            if (!word)
                return std::nullopt;
            if (*word == "def" || *word == "end")
                break;
            if ((*word)[0] < '0' || (*word)[0] > '9')
                continue;
            const std::optional<QByteArrayView> name = nextWord();
            // A number the library reads otherwise than here, or a code past the array.
            if (!name || !isNumber(*word) || word->size() > 3 || word->toInt() > 255)
                return std::nullopt;
            if (name->size() >= 2 && (*name)[0] == '/')
                read.encoding[size_t(word->toInt())] = name->sliced(1).toByteArray();
        }
    }
    // The glyphs: "/name length RD <length bytes> ND" after /CharStrings.
    const std::optional<QByteArray> plain = decrypt(program.sliced(clearLength, encryptedLength));
    if (!plain)
        return std::nullopt;
    const qsizetype charStrings = plain->indexOf("/CharStrings");
    if (charStrings < 0 || !plain->first(charStrings).contains("/Private") ||
        !wellFormedSubroutines(plain->first(charStrings)))
        return std::nullopt;
    Words glyphs(*plain, charStrings + 12);
    if (!isNumber(glyphs.next()))
        return std::nullopt;
    for (word = glyphs.next(); word != "begin"; word = glyphs.next()) {
        if (word.isEmpty())
            return std::nullopt;
    }
    for (;;) {
        word = glyphs.next();
        if (word == "end") {
            // What follows the charstrings closes the font, in plain text.
            if (!plainText(QByteArrayView(*plain).sliced(glyphs.at())))
                return std::nullopt;
            break;
        }
        const QByteArrayView length = glyphs.next();
        const QByteArrayView marker = glyphs.next();
        if (word.size() < 2 || word[0] != '/' || !isNumber(length) || length.size() > 6 ||
            (marker != "RD" && marker != "-|"))
            return std::nullopt;
        // The charstring's bytes start after the one blank that ends its marker.
        const qsizetype from = glyphs.at() + 1 + length.toInt();
        if (from > plain->size())
            return std::nullopt;
        read.glyphs.insert(word.sliced(1).toByteArray());
        glyphs = Words(*plain, from);
        const QByteArrayView end = glyphs.next();
        if (end != "ND" && end != "|-" && !(end == "noaccess" && glyphs.next() == "def"))
            return std::nullopt;
    }
    return read;
}

bool Type1Program::hasGlyph(int code) const {
    if (code < 0 || code > 255)
        return false;
    const QByteArray& name = encoding[size_t(code)];
    return !name.isEmpty() && name != ".notdef" && glyphs.contains(name);
}
