#include "pdfengine/PdfTextReader.h"

#include "core/HexDigits.h"
#include "pdfengine/CffProgram.h"
#include "pdfengine/EncodingGlyphNames.h"
#include "pdfengine/FontProgram.h"
#include "pdfengine/GlyphList.h"
#include "pdfengine/PdfContentLexer.h"
#include "pdfengine/PdfObjectParser.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/Type1Program.h"

#include <QPointF>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace {

// A page's content and forms together, decoded; far beyond any real page's text.
constexpr qsizetype maxContentBytesPerPage = 16 * 1024 * 1024;
constexpr qsizetype maxCMapBytes = 4 * 1024 * 1024;
constexpr qsizetype maxFontProgramBytes = 4 * 1024 * 1024;
constexpr qsizetype maxOperatorsPerPage = 4000000;
constexpr int maxFormDepth = 16;
constexpr int maxFormsPerPage = 10000;
constexpr qsizetype maxCMapEntries = 200000;
constexpr size_t maxLoadedPrograms = 16; // font programs a reader keeps loaded for their glyph boxes

const QChar unknownCharacter(0xFFFD); // some character outside ASCII: which one, search never needs

enum class BaseEncoding { Standard, WinAnsi, MacRoman, Unknown };

// A code of a simple font in a standard encoding, as the engine reads it (through the name the
// encoding gives the code and the glyph list). The three agree with ASCII on the printable codes but
// for two quotes of the standard encoding; above them each holds a few names the engine shows as ASCII
// (ligatures, which it spells out, and two quotes), and otherwise only characters outside ASCII (or
// nothing, where the engine shows the code itself); below them nothing (a control character, never
// searched for).
std::optional<QString> baseCharacter(BaseEncoding encoding, uchar code) {
    if (encoding == BaseEncoding::Unknown)
        return std::nullopt;
    if (code < 0x20)
        return QString();
    if (encoding == BaseEncoding::Standard) {
        switch (code) {
        case 0x27:
            return QString(QChar(0x2019));
        case 0x60:
            return QString(QChar(0x2018));
        case 0xA9:
            return QStringLiteral("'");
        case 0xC1:
            return QStringLiteral("`");
        case 0xAE:
            return QString(QChar(0xFB01));
        case 0xAF:
            return QString(QChar(0xFB02));
        default:
            break;
        }
    } else if (encoding == BaseEncoding::MacRoman) {
        if (code == 0xDE)
            return QString(QChar(0xFB01));
        if (code == 0xDF)
            return QString(QChar(0xFB02));
        if (code == 0xCA)
            return QStringLiteral(" ");
    } else if (code == 0xA0) {
        return QStringLiteral(" "); // "space" in WinAnsiEncoding too
    } else if (code == 0xAD) {
        return QStringLiteral("-"); // "hyphen" in WinAnsiEncoding too
    }
    if (code >= 0x7F)
        return QString(unknownCharacter);
    return QString(QChar(code));
}

BaseEncoding encodingNamed(const PdfValue* name) {
    if (!name || name->type != PdfValue::Type::Name)
        return BaseEncoding::Unknown;
    if (name->text == "WinAnsiEncoding")
        return BaseEncoding::WinAnsi;
    if (name->text == "MacRomanEncoding")
        return BaseEncoding::MacRoman;
    if (name->text == "StandardEncoding")
        return BaseEncoding::Standard;
    return BaseEncoding::Unknown;
}

// Upper-case hexadecimal digits, as the engine's glyph list reads them in "uniXXXX" and "uXXXX".
std::optional<char32_t> upperHex(QByteArrayView digits) {
    char32_t value = 0;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            value = value * 16 + char32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + char32_t(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// The characters the engine shows for a code of a simple font whose glyph name is not in its glyph list:
// the code itself, which outside the printable ASCII codes is some character a needle never holds.
QString unlistedName(int code) {
    return QString(code > 0x20 && code < 0x7F ? QChar(code) : unknownCharacter);
}

// The characters a glyph name stands for as the engine reads it (through FreeType's reading of names:
// "uniXXXX" and "uXXXX[XX]" in upper-case digits, a suffix after a dot dropped, then the glyph list), or
// nothing where that is not known.
std::optional<QString> glyphNameCharacters(QByteArray name, int code) {
    // The engine shows ".notdef" as a space where the font has no glyph of that name, and as the code
    // itself where it has.
    if (name == ".notdef")
        return code > 0x20 && code < 0x7F ? std::nullopt : std::optional<QString>(QString(unknownCharacter));
    // "a.sc" is a form of "a" ("uni0041.sc" of "uni0041").
    if (const qsizetype dot = name.indexOf('.'); dot > 0)
        name.truncate(dot);
    std::optional<char32_t> character;
    if (name.startsWith("uni") && name.size() == 7)
        character = upperHex(QByteArrayView(name).sliced(3));
    if (!character && name.startsWith('u') && name.size() >= 5 && name.size() <= 7)
        character = upperHex(QByteArrayView(name).sliced(1));
    if (!character) {
        if (const std::optional<char16_t> listed = glyphListCharacter(name))
            character = *listed;
    }
    if (!character)
        return unlistedName(code);
    // A character the engine cannot hold in one unit, or one it takes for no character at all: what it
    // shows for them is not read here.
    if (*character == 0 || *character > 0xFFFD)
        return std::nullopt;
    return QString(QChar(char16_t(*character)));
}

// The words of a /ToUnicode CMap as the engine splits them: hexadecimal strings whole (from "<" to
// ">"), literal strings, "[" and "]", and the rest up to a blank or a delimiter.
class CMapWords {
public:
    explicit CMapWords(QByteArrayView data) : m_data(data) {}
    bool atEnd() {
        skipBlanks();
        return m_at >= m_data.size();
    }
    QByteArrayView next() {
        skipBlanks();
        const qsizetype start = m_at;
        if (m_at >= m_data.size())
            return {};
        const char c = m_data[m_at++];
        if (c == '<' && m_at < m_data.size() && m_data[m_at] != '<') {
            while (m_at < m_data.size() && m_data[m_at++] != '>') {
            }
        } else if (c == '(') {
            for (int depth = 1; m_at < m_data.size() && depth > 0; ++m_at) {
                if (m_data[m_at] == '\\')
                    ++m_at;
                else if (m_data[m_at] == '(')
                    ++depth;
                else if (m_data[m_at] == ')')
                    --depth;
            }
        } else if (c == '<' || c == '>') {
            if (m_at < m_data.size() && m_data[m_at] == c)
                ++m_at;
        } else if (c != '[' && c != ']' && c != '{' && c != '}') {
            while (m_at < m_data.size() && !PdfObjectParser::isSpace(m_data[m_at]) &&
                   !PdfObjectParser::isDelimiter(m_data[m_at]))
                ++m_at;
        }
        return m_data.sliced(start, m_at - start);
    }

private:
    void skipBlanks() {
        while (m_at < m_data.size()) {
            if (m_data[m_at] == '%') {
                while (m_at < m_data.size() && m_data[m_at] != '\n' && m_data[m_at] != '\r')
                    ++m_at;
            } else if (PdfObjectParser::isSpace(m_data[m_at])) {
                ++m_at;
            } else {
                break;
            }
        }
    }
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

// The hexadecimal digits of a word "<...>", or nothing for any other word or for any other character
// inside (which the engine reads otherwise: it stops at the first).
std::optional<QByteArrayView> hexDigits(QByteArrayView word) {
    if (word.size() < 2 || word.front() != '<' || word.back() != '>')
        return std::nullopt;
    const QByteArrayView digits = word.sliced(1, word.size() - 2);
    for (char c : digits) {
        if (hex::digitValue(c) < 0)
            return std::nullopt;
    }
    return digits;
}

std::optional<uint> codeOfWord(QByteArrayView word) {
    const auto digits = hexDigits(word);
    if (!digits || digits->isEmpty() || digits->size() > 8)
        return std::nullopt;
    uint code = 0;
    for (char c : *digits)
        code = code * 16 + uint(hex::digitValue(c));
    return code;
}

// The UTF-16 units of a word "<...>": empty for "<>", nothing for a word the engine reads otherwise
// (digits not in whole units).
std::optional<QString> unitsOfWord(QByteArrayView word) {
    const auto digits = hexDigits(word);
    if (!digits || digits->size() % 4 != 0)
        return std::nullopt;
    QString units;
    for (qsizetype at = 0; at < digits->size(); at += 4) {
        char16_t unit = 0;
        for (qsizetype i = at; i < at + 4; ++i)
            unit = char16_t(unit * 16 + hex::digitValue((*digits)[i]));
        units.append(QChar(unit));
    }
    return units;
}

// Reads a /ToUnicode CMap's bfchar and bfrange entries, or nothing when the engine may read the map
// otherwise than here: a map built on another (usecmap), a code or a value it parses another way
// (literal strings, blanks inside "<...>", parts of units), a code mapped twice to different values,
// U+FFFF alone (which the engine takes for a pointer to a multi-character value), a range whose values
// run past a unit. An empty value maps nothing, as in the engine.
std::optional<QHash<uint, QString>> readToUnicode(QByteArrayView cmap) {
    QHash<uint, QString> map;
    const auto set = [&map](uint code, const QString& characters) {
        if (characters.isEmpty())
            return true;
        if (characters.size() == 1 && characters[0].unicode() == 0xFFFF)
            return false;
        auto it = map.constFind(code);
        if (it != map.cend())
            return *it == characters;
        map.insert(code, characters);
        return true;
    };
    CMapWords words(cmap);
    while (!words.atEnd()) {
        const QByteArrayView word = words.next();
        if (word == "usecmap")
            return std::nullopt;
        if (word != "beginbfchar" && word != "beginbfrange")
            continue;
        const bool range = word == "beginbfrange";
        for (;;) {
            if (words.atEnd())
                return std::nullopt;
            const QByteArrayView first = words.next();
            if (first == (range ? "endbfrange" : "endbfchar"))
                break;
            const std::optional<uint> low = codeOfWord(first);
            if (!low)
                return std::nullopt;
            if (!range) {
                const std::optional<QString> value = unitsOfWord(words.next());
                if (!value || !set(*low, *value))
                    return std::nullopt;
                continue;
            }
            const std::optional<uint> high = codeOfWord(words.next());
            if (!high || *high < *low || *high - *low > 0xFFFF ||
                map.size() + (*high - *low) > maxCMapEntries)
                return std::nullopt;
            const QByteArrayView target = words.next();
            if (target == "[") {
                for (uint code = *low;; ++code) {
                    const QByteArrayView item = words.next();
                    if (item == "]")
                        break;
                    const std::optional<QString> value = unitsOfWord(item);
                    if (!value || code > *high || !set(code, *value))
                        return std::nullopt;
                }
                continue;
            }
            const std::optional<QString> value = unitsOfWord(target);
            if (!value || value->isEmpty() || value->back().unicode() + (*high - *low) >= 0xFFFF)
                return std::nullopt;
            for (uint code = *low; code <= *high; ++code) {
                QString characters = *value;
                characters.back() = QChar(char16_t(characters.back().unicode() + (code - *low)));
                if (!set(code, characters))
                    return std::nullopt;
            }
        }
    }
    return map;
}

// The fourteen standard fonts, by the names the engine knows them by.
bool isStandardFont(const QByteArray& baseFont) {
    return baseFont.startsWith("Helvetica") || baseFont.startsWith("Times-") ||
           baseFont.startsWith("Courier") || baseFont == "Symbol" || baseFont == "ZapfDingbats";
}

bool isStandardNonSymbolic(const QByteArray& baseFont) {
    return baseFont.startsWith("Helvetica") || baseFont.startsWith("Times-") ||
           baseFont.startsWith("Courier") || baseFont == "Arial" || baseFont.startsWith("Arial,") ||
           baseFont.startsWith("Arial-");
}

// A transformation: where text is drawn, and at what size.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Affine then(const Affine& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
                c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
    }
    QPointF map(double x, double y) const { return {x * a + y * c + e, x * b + y * d + f}; }
    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
};

// Characters of the text direction that the engine lays out right to left (and any outside the basic
// plane): a line holding one is put in another order, its brackets mirrored, Latin words and numbers
// in it moved.
bool isRightToLeft(char16_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0xD800 && c <= 0xDFFF) || c == 0x200F;
}

// Characters an ASCII needle never holds and the engine may leave out of its text (a hyphen ending a
// line, control characters): the count form marks them as a break.
bool isDroppable(char16_t c) {
    return c <= 0x20 || c == '-' || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0xFFFE || c == 0xFFFF;
}

constexpr QChar countBreak(u'\n'); // in the count form: where the engine may see more (or less) than we do
// In the count form: a space the engine makes up between two glyphs of one object, for a gap it surely
// takes for one. Nothing it holds is ever taken out of its text again (unlike a space the content shows,
// which it drops before a hyphen ending a line): a word never runs across it.
constexpr QChar sureBlank(u'\t');
// In the count form: a space the content shows, which the engine shows as a space (or keeps one of
// where several follow each other): a break, and where the engine surely has blank between words.
constexpr QChar spaceBreak(u' ');

} // namespace

struct PdfTextReader::Font {
    bool usable = false; // otherwise any text shown in it leaves the page to the engine
    bool twoByte = false;
    // Whether every code's advance is known from the font's dictionary (horizontal writing only), so
    // that where each character lands can be followed.
    bool measured = false;
    QHash<uint, QString> toUnicode;
    std::vector<const QString*> toUnicodeByCode;    // the same, looked up by code, when its codes are few
    std::array<std::optional<QString>, 256> simple; // a simple font's codes by its encoding
    std::array<double, 256> simpleWidths{};         // in thousandths of the size; 0 when not given
    QHash<uint, double> cidWidths;
    double defaultWidth = 1000;
    // At most how wide the engine takes a simple font's code to be, in thousandths of the size (it
    // measures a code without a width in the font's program, which is not read here): infinite when
    // not known.
    std::array<double, 256> simpleWidthBounds;
    std::array<bool, 256> simpleListed{}; // the codes whose advance the dictionary gives
    // The codes /Widths covers, from and up to; a code outside them the engine takes to be as wide as the
    // descriptor's /MissingWidth says (or 0), whatever its program says.
    int widthsFrom = 0;
    int widthsTo = 0;
    double missingWidth = 0;

    // Where the engine's boxes of the glyphs come from (which it measures its text's objects by): the
    // embedded program, a code finding its glyph there by the name the encoding gives it (or, where that
    // gives none, by the program's own encoding), or a two-byte code as the glyph's number. Nothing
    // else is known the engine's way.
    enum class GlyphsBy { Unknown, Names, Numbers } glyphsBy = GlyphsBy::Unknown;
    const PdfValue* programRef = nullptr;
    std::array<QByteArray, 256> glyphNames;
    bool ownEncoding = false;      // codes without a name go by the program's own encoding
    bool firstGlyphStands = false; // for a name or code the program lacks (else the box is not known)
    mutable bool programRead = false;
    mutable std::unique_ptr<FontProgram> program;
    mutable QHash<uint, std::optional<GlyphBox>> boxes;

    // The characters of one code, or nothing when it cannot be read.
    const QString* characters(uint code) const {
        if (code < toUnicodeByCode.size()) {
            if (const QString* characters = toUnicodeByCode[code])
                return characters;
        } else if (auto it = toUnicode.constFind(code); it != toUnicode.cend()) {
            return &*it;
        }
        if (twoByte || code > 0xFF || !simple[code])
            return nullptr;
        return &*simple[code];
    }
    // Most fonts map a few hundred codes: a table by code is a lookup cheaper than the hash's.
    void indexCodes() {
        uint highest = 0;
        for (auto it = toUnicode.cbegin(); it != toUnicode.cend(); ++it)
            highest = std::max(highest, it.key());
        if (toUnicode.isEmpty() || highest >= 4096)
            return;
        toUnicodeByCode.assign(highest + 1, nullptr);
        for (auto it = toUnicode.cbegin(); it != toUnicode.cend(); ++it)
            toUnicodeByCode[it.key()] = &it.value();
    }
    double width(uint code) const {
        if (twoByte)
            return cidWidths.value(code, defaultWidth);
        return code <= 0xFF ? simpleWidths[code] : 0;
    }
    // Whether the engine moves on from a code exactly as far as width() says.
    bool advanceKnown(uint code) const { return twoByte ? measured : code <= 0xFF && simpleListed[code]; }
    double widthBound(uint code) const {
        if (twoByte)
            return measured ? std::abs(width(code)) : std::numeric_limits<double>::infinity();
        return code <= 0xFF ? simpleWidthBounds[code] : std::numeric_limits<double>::infinity();
    }
    // The codes the engine may take for its space, which set how wide a gap within an object it shows as
    // one: the lowest its /ToUnicode map reads as a space, or, for a two-byte font without, code 0; for a
    // simple font also the lowest the encoding reads as one, and the codes of a space in the standard
    // encodings (which of its tables the engine looks in is not always the one it reads the codes by:
    // it may find none).
    mutable std::optional<std::vector<uint>> spaceCodes;
    const std::vector<uint>& spaces() const {
        if (!spaceCodes) {
            std::vector<uint> codes;
            std::optional<uint> mapped;
            for (auto it = toUnicode.cbegin(); it != toUnicode.cend(); ++it) {
                if (it.value() == QLatin1String(" "))
                    mapped = std::min(it.key(), mapped.value_or(it.key()));
            }
            if (mapped)
                codes.push_back(*mapped);
            for (uint code = 0; !twoByte && code < 256; ++code) {
                if (simple[code] == QLatin1String(" ")) {
                    codes.push_back(code);
                    break;
                }
            }
            if (!twoByte)
                codes.insert(codes.end(), {0x20, 0xA0, 0xCA});
            if (twoByte && codes.empty())
                codes.push_back(0);
            spaceCodes = std::move(codes);
        }
        return *spaceCodes;
    }
    // At least how wide the engine takes a code to be (it keeps widths as whole numbers): 0 when the
    // dictionary does not say, or says 0, which the engine takes as a sign to measure the glyph.
    double widthLow(uint code) const {
        const double given = width(code);
        return measured && advanceKnown(code) && given > 1 ? given - 1 : 0;
    }
};

const PdfTextReader::Font& PdfTextReader::font(const PdfValue* dict) {
    auto cached = m_fonts.constFind(dict);
    if (cached != m_fonts.cend())
        return **cached;
    auto font = std::make_shared<Font>();
    m_fonts.insert(dict, font);
    if (!dict || dict->type != PdfValue::Type::Dict)
        return *font;
    const PdfValue* subtype = m_objects->resolve(dict->find("Subtype"));
    if (const PdfValue* toUnicode = dict->find("ToUnicode");
        toUnicode && toUnicode->type == PdfValue::Type::Ref) {
        // A map the engine may read and we cannot, or may read otherwise: the font is not read.
        const PdfValue* stream = m_objects->resolve(toUnicode);
        if (stream && stream->type != PdfValue::Type::Null) {
            const std::optional<QByteArray> cmap = m_objects->streamData(toUnicode, maxCMapBytes);
            std::optional<QHash<uint, QString>> map = cmap ? readToUnicode(*cmap) : std::nullopt;
            if (!map)
                return *font;
            font->toUnicode = std::move(*map);
            font->indexCodes();
        }
    }
    if (subtype && subtype->isName("Type0")) {
        // Two-byte codes, read only through /ToUnicode: other CMaps and character collections are the
        // engine's to know.
        const PdfValue* encoding = m_objects->resolve(dict->find("Encoding"));
        font->twoByte = true;
        // Vertical writing places glyphs otherwise: left to the engine.
        font->usable = encoding && encoding->isName("Identity-H") && !font->toUnicode.isEmpty();
        // Identity codes are the glyphs' numbers, whose advances the descendant font lists.
        const PdfValue* descendants = m_objects->resolve(dict->find("DescendantFonts"));
        const PdfValue* cidFont =
            descendants && descendants->type == PdfValue::Type::Array && !descendants->items.empty()
                ? m_objects->resolve(&descendants->items[0])
                : nullptr;
        if (font->usable && encoding->isName("Identity-H") && cidFont &&
            cidFont->type == PdfValue::Type::Dict) {
            font->measured = true;
            // An embedded program whose glyphs the codes number: a TrueType one through an identity map,
            // a CFF (or OpenType) one as they are (its library takes a number as a CID where it has them).
            const PdfValue* cidSubtype = m_objects->resolve(cidFont->find("Subtype"));
            const PdfValue* toGlyphs = m_objects->resolve(cidFont->find("CIDToGIDMap"));
            const PdfValue* cidDescriptor = m_objects->resolve(cidFont->find("FontDescriptor"));
            if (cidSubtype && cidDescriptor && cidDescriptor->type == PdfValue::Type::Dict) {
                if (cidSubtype->isName("CIDFontType2") && toGlyphs && toGlyphs->isName("Identity"))
                    font->programRef = cidDescriptor->find("FontFile2");
                else if (cidSubtype->isName("CIDFontType0") && !cidDescriptor->find("FontFile2"))
                    font->programRef = cidDescriptor->find("FontFile3");
                font->glyphsBy = font->programRef ? Font::GlyphsBy::Numbers : Font::GlyphsBy::Unknown;
            }
            if (const PdfValue* dw = m_objects->resolve(cidFont->find("DW")); dw && dw->isNumber())
                font->defaultWidth = dw->number;
            const PdfValue* w = m_objects->resolve(cidFont->find("W"));
            if (w && w->type == PdfValue::Type::Array) {
                const auto& items = w->items;
                for (size_t i = 0; i + 1 < items.size() && font->cidWidths.size() < maxCMapEntries;) {
                    const PdfValue* first = m_objects->resolve(&items[i]);
                    const PdfValue* next = m_objects->resolve(&items[i + 1]);
                    if (!first || !first->isNumber() || !next) {
                        font->measured = false;
                        break;
                    }
                    if (next->type == PdfValue::Type::Array) {
                        uint code = uint(std::max(0.0, first->number));
                        for (const PdfValue& width : next->items)
                            font->cidWidths.insert(code++, width.isNumber() ? width.number : 0);
                        i += 2;
                    } else if (i + 2 < items.size() && next->isNumber()) {
                        const PdfValue* width = m_objects->resolve(&items[i + 2]);
                        const double last = next->number;
                        if (!width || !width->isNumber() || last < first->number ||
                            last - first->number > 0xFFFF) {
                            font->measured = false;
                            break;
                        }
                        for (double code = std::max(0.0, first->number); code <= last; ++code)
                            font->cidWidths.insert(uint(code), width->number);
                        i += 3;
                    } else {
                        font->measured = false;
                        break;
                    }
                }
            }
        }
        return *font;
    }
    if (!subtype || !(subtype->isName("Type1") || subtype->isName("MMType1") || subtype->isName("TrueType") ||
                      subtype->isName("Type3")))
        return *font;

    const PdfValue* descriptor = m_objects->resolve(dict->find("FontDescriptor"));
    const PdfValue* baseFont = m_objects->resolve(dict->find("BaseFont"));
    const QByteArray baseName =
        baseFont && baseFont->type == PdfValue::Type::Name ? baseFont->text : QByteArray();
    bool symbolic = baseName.startsWith("Symbol") || baseName.startsWith("ZapfDingbats");
    bool embedded = false;
    std::optional<qint64> flagBits; // the descriptor's flags
    if (descriptor && descriptor->type == PdfValue::Type::Dict) {
        const PdfValue* flags = m_objects->resolve(descriptor->find("Flags"));
        if (flags && flags->isNumber() && std::isfinite(flags->number) && std::abs(flags->number) < 1e15)
            flagBits = qint64(flags->number);
        symbolic |= flagBits && (*flagBits & 4) != 0;
        embedded =
            descriptor->find("FontFile") || descriptor->find("FontFile2") || descriptor->find("FontFile3");
        const PdfValue* missing = m_objects->resolve(descriptor->find("MissingWidth"));
        font->missingWidth =
            missing && missing->isNumber() && std::isfinite(missing->number) ? missing->number : 0;
    }
    // The program the engine reads for a Type 1 font: the first of FontFile, FontFile2 and FontFile3 the
    // descriptor has; a CFF one only bare ("Type1C", an OpenType one brings tables of its own) and as its
    // stream's end keyword confirms its /Length.
    const PdfValue* typeOneProgram = nullptr;
    bool compactProgram = false;
    if (descriptor && descriptor->type == PdfValue::Type::Dict) {
        const PdfValue* fontFile3 = descriptor->find("FontFile3");
        const PdfValue* fontFile3Dict = fontFile3 ? m_objects->resolve(fontFile3) : nullptr;
        const PdfValue* fontFile3Subtype = fontFile3Dict && fontFile3Dict->type == PdfValue::Type::Dict
                                               ? m_objects->resolve(fontFile3Dict->find("Subtype"))
                                               : nullptr;
        if (const PdfValue* fontFile = descriptor->find("FontFile")) {
            typeOneProgram = fontFile;
        } else if (fontFile3Subtype && fontFile3Subtype->isName("Type1C") && !descriptor->find("FontFile2") &&
                   m_objects->lengthConfirmed(fontFile3)) {
            typeOneProgram = fontFile3;
            compactProgram = true;
        }
    }
    // Without an encoding the font program's own decides, which only the engine reads; but a standard
    // font that is not embedded reads in the standard encoding.
    BaseEncoding base = BaseEncoding::Unknown;
    if (!embedded && !symbolic && (subtype->isName("Type1") || subtype->isName("MMType1")) &&
        isStandardNonSymbolic(baseName))
        base = BaseEncoding::Standard;
    const PdfValue* encoding = m_objects->resolve(dict->find("Encoding"));
    const PdfValue* differences = nullptr;
    if (encoding && encoding->type == PdfValue::Type::Name) {
        base = encodingNamed(encoding);
    } else if (encoding && encoding->type == PdfValue::Type::Dict) {
        if (const PdfValue* named = m_objects->resolve(encoding->find("BaseEncoding")))
            base = encodingNamed(named);
        differences = m_objects->resolve(encoding->find("Differences"));
    } else if (encoding) {
        base = BaseEncoding::Unknown;
    }
    // A symbolic TrueType font's codes go through its own tables, whatever the encoding says.
    if (symbolic && (subtype->isName("TrueType") || encoding == nullptr))
        base = BaseEncoding::Unknown;
    const bool trueType = subtype->isName("TrueType");
    const bool namesCodes = differences && differences->type == PdfValue::Type::Array;
    // The engine reads a TrueType font's encoding only when the font is flagged nonsymbolic, or names
    // WinAnsi or MacRoman without differences; otherwise the program's tables decide, names or not. An
    // embedded program's own tables (or a want of them) may decide either way.
    const bool ownTables =
        trueType &&
        (embedded || (!(flagBits && (*flagBits & 32) != 0) &&
                      !((base == BaseEncoding::WinAnsi || base == BaseEncoding::MacRoman) && !namesCodes)));
    // A Type 1 font without a base encoding (none given, or differences alone), other than the symbol
    // fonts, which have encodings of their own: flagged symbolic, it reads in its program's encoding.
    const bool typeOneOwnBase =
        (subtype->isName("Type1") || subtype->isName("MMType1")) && flagBits &&
        !baseName.contains("Symbol") && !baseName.contains("Dingbats") &&
        (!encoding || (encoding->type == PdfValue::Type::Dict && !encoding->find("BaseEncoding")));
    const bool ownEncoding = typeOneOwnBase && (*flagBits & 4) != 0;
    // Flagged nonsymbolic, an embedded one reads in the standard encoding whatever its program's own, once
    // the engine's library has taken the program (a font it takes instead may have tables that decide).
    const bool standardOverProgram = typeOneOwnBase && (*flagBits & 4) == 0 && embedded;
    if (ownTables)
        base = BaseEncoding::Unknown;
    // The codes a symbolic program's own encoding gives their glyphs (and characters) as the engine reads
    // the font.
    std::array<bool, 256> ownCoded{};
    // A Type 1 (or CFF) program finds a code's glyph by the name the differences give it, else by the
    // name its base encoding gives it. Flagged symbolic, where that gives none, or where no base encoding
    // the engine knows is named (StandardEncoding is not among them), by its own encoding; and a name or
    // code the program lacks gives its first glyph. Flagged nonsymbolic, the base encoding is the standard
    // one unless another is named, and a name the program lacks is looked for otherwise (not here). Of
    // the named base encodings, WinAnsi's and MacRoman's names are read here; the symbol fonts have
    // encodings of their own.
    if ((subtype->isName("Type1") || subtype->isName("MMType1")) && flagBits && descriptor &&
        descriptor->type == PdfValue::Type::Dict) {
        const bool symbolicProgram = (*flagBits & 4) != 0;
        font->programRef = typeOneProgram;
        // (Where a base encoding is named, the symbol fonts' own encodings may stand instead.)
        const bool symbolFont = baseName.contains("Symbol") || baseName.contains("Dingbats");
        const PdfValue* baseEncoding =
            encoding && encoding->type == PdfValue::Type::Dict ? encoding->find("BaseEncoding") : nullptr;
        const PdfValue* baseEncodingName = baseEncoding ? m_objects->resolve(baseEncoding) : nullptr;
        const PdfValue* named =
            encoding && encoding->type == PdfValue::Type::Name ? encoding : baseEncodingName;
        const char* (*baseNames)(uchar) = symbolicProgram ? nullptr : standardGlyphName;
        bool known = symbolicProgram || !symbolFont;
        if (named && (named->type != PdfValue::Type::Name || symbolFont)) {
            known = false;
        } else if (named && (named->text == "WinAnsiEncoding" ||
                             (named == encoding && named->text == "MacExpertEncoding"))) {
            baseNames = winAnsiGlyphName;
        } else if (named && named->text == "MacRomanEncoding") {
            baseNames = macRomanGlyphName;
        } else if (named && (named->text == "MacExpertEncoding" || named->text == "PDFDocEncoding")) {
            known = false;
        } else if (encoding && encoding->type != PdfValue::Type::Name &&
                   encoding->type != PdfValue::Type::Dict) {
            known = false;
        }
        // Otherwise none the engine knows is named.
        font->ownEncoding = symbolicProgram && known;
        font->firstGlyphStands = symbolicProgram;
        if (font->programRef && (known || namesCodes)) {
            font->glyphsBy = Font::GlyphsBy::Names;
            for (int code = 0; baseNames && code < 256; ++code) {
                if (const char* name = baseNames(uchar(code)))
                    font->glyphNames[size_t(code)] = name;
            }
            // Names from code 0 until a number says otherwise, as the engine counts them; an entry
            // counted otherwise than here leaves the boxes unknown.
            int code = 0;
            for (size_t i = 0; namesCodes && i < differences->items.size(); ++i) {
                const PdfValue* item = m_objects->resolve(&differences->items[i]);
                if (item && item->isNumber() && item->number >= 0 && item->number <= 1e6 &&
                    item->number == std::floor(item->number)) {
                    code = int(item->number);
                } else if (item && item->type == PdfValue::Type::Name) {
                    // (An empty name gives way to the base encoding's.)
                    const char* fromBase = baseNames && code < 256 ? baseNames(uchar(code)) : nullptr;
                    if (code < 256)
                        font->glyphNames[size_t(code)] =
                            item->text.isEmpty() ? QByteArray(fromBase) : item->text;
                    ++code;
                } else if (item) {
                    font->glyphsBy = Font::GlyphsBy::Unknown;
                    break;
                }
            }
            // (What the symbol fonts' codes show is left as it was.)
            for (int code = 0; symbolicProgram && known && !symbolFont && code < 256; ++code)
                ownCoded[size_t(code)] = font->glyphNames[size_t(code)].isEmpty();
        }
    }
    for (int code = 0; code < 256; ++code)
        font->simple[code] = subtype->isName("Type3") ? unlistedName(code) : baseCharacter(base, uchar(code));
    // A code of an embedded Type 1 or CFF program in its own encoding shows as its glyph's name reads,
    // or, for a name outside the glyph list or a code without a glyph, as the code itself (the engine
    // asks for the standard encoding's character first, in a way that never finds one). That takes the
    // program (`typeOneProgram`).
    std::optional<Type1Program> program;
    std::optional<std::array<QByteArray, 256>> ownNames; // per code its glyph's name, empty for none
    bool programTaken = false;
    // Some codes by the program's encoding, the others by names (a base encoding's).
    const bool partlyOwn =
        !ownEncoding && std::find(ownCoded.begin(), ownCoded.end(), true) != ownCoded.end();
    const bool readsProgram = (ownEncoding || standardOverProgram || partlyOwn) && typeOneProgram &&
                              typeOneProgram->type == PdfValue::Type::Ref;
    if (const PdfValue* programRef = typeOneProgram; readsProgram && !compactProgram) {
        const PdfValue* stream = m_objects->resolve(programRef);
        const auto length = [&](QByteArrayView key) -> qsizetype {
            const PdfValue* value = stream && stream->type == PdfValue::Type::Dict
                                        ? m_objects->resolve(stream->find(key))
                                        : nullptr;
            return value && value->isNumber() && std::isfinite(value->number)
                       ? qsizetype(std::clamp(value->number, -1.0, 1e9))
                       : -1;
        };
        if (const std::optional<QByteArray> data = m_objects->streamData(programRef, maxFontProgramBytes)) {
            program = Type1Program::read(*data, length("Length1"), length("Length2"));
            // Only a program the engine's font library reads too (one it rejects, say for a font matrix
            // it does not take, the engine replaces): loaded, it serves the glyph boxes as well.
            if (program && !takeProgram(*font, programRef, *data))
                program.reset();
        }
        programTaken = program.has_value();
        if ((ownEncoding || partlyOwn) && program && !program->standardEncoding) {
            ownNames.emplace();
            for (int code = 0; code < 256; ++code)
                (*ownNames)[size_t(code)] = program->hasGlyph(code) ? program->encoding[size_t(code)] : "";
        }
    } else if (const PdfValue* compactRef = typeOneProgram; readsProgram) {
        const std::optional<QByteArray> data = m_objects->streamData(compactRef, maxFontProgramBytes);
        if (const std::optional<CffProgram> compact = data ? CffProgram::read(*data) : std::nullopt;
            compact && takeProgram(*font, compactRef, *data)) {
            programTaken = true;
            if (ownEncoding || partlyOwn)
                ownNames = compact->glyphNames;
        }
    }
    if (standardOverProgram && programTaken) {
        for (int code = 0; code < 256; ++code)
            font->simple[size_t(code)] = baseCharacter(BaseEncoding::Standard, uchar(code));
    }
    if (ownNames) {
        for (int code = 0; code < 256; ++code) {
            if (!ownEncoding && !ownCoded[size_t(code)])
                continue;
            std::optional<QString>& shown = font->simple[size_t(code)];
            const QByteArray& name = (*ownNames)[size_t(code)];
            if (name.isEmpty())
                shown = code < 0x20 ? QString() : QString(QChar(code));
            else
                shown = glyphNameCharacters(name, code);
        }
    } else if (ownTables || (ownEncoding && (!embedded || program))) {
        // Otherwise the engine shows a printable code as the code itself or as the character the
        // encoding it takes (the standard one, WinAnsi or MacRoman) names there, the same but for the
        // standard encoding's two quotes.
        for (int code = 0x20; code < 0x7F; ++code) {
            if (code != 0x27 && code != 0x60)
                font->simple[size_t(code)] = QString(QChar(code));
        }
    }
    if (partlyOwn && !ownNames) {
        // (What those codes show the program's names would say.)
        for (int code = 0; code < 256; ++code) {
            if (ownCoded[size_t(code)])
                font->simple[size_t(code)] = std::nullopt;
        }
    }
    // A Type 3 font's codes show as themselves, named or not.
    if (namesCodes && !subtype->isName("Type3")) {
        int code = -1;
        for (const PdfValue& item : differences->items) {
            if (item.isNumber() && std::isfinite(item.number)) {
                code = item.number >= 0 && item.number < 256 ? int(item.number) : -1;
            } else if (item.type == PdfValue::Type::Name && code >= 0 && code < 256) {
                // Where the names may not count, what a named code shows is not known.
                font->simple[size_t(code)] = ownTables ? std::nullopt : glyphNameCharacters(item.text, code);
                ++code;
            }
        }
    }
    font->usable = true;
    // A Type 3 font's advances are in its own glyph space; the others' in thousandths of the size.
    const bool type3 = subtype->isName("Type3");
    double type3Scale = std::numeric_limits<double>::infinity();
    double type3Advance = 0; // across, in thousandths of the size per unit of the glyph space
    if (const PdfValue* matrix = m_objects->resolve(dict->find("FontMatrix"));
        type3 && matrix && matrix->type == PdfValue::Type::Array && matrix->items.size() == 6) {
        if (matrix->items[0].isNumber() && matrix->items[1].isNumber() && matrix->items[1].number == 0)
            type3Advance = matrix->items[0].number * 1000;
        type3Scale = 0;
        for (int i = 0; i < 4; ++i) {
            const PdfValue& item = matrix->items[size_t(i)];
            type3Scale = std::max(type3Scale, item.isNumber() ? std::abs(item.number) * 1000 : HUGE_VAL);
        }
    }
    // Without a width of its own a standard font that is not embedded is as wide as its metrics, none of
    // them much wider than the size.
    const double unlisted =
        !embedded && isStandardFont(baseName) && !type3 ? 1100 : std::numeric_limits<double>::infinity();
    font->simpleWidthBounds.fill(unlisted);
    const PdfValue* firstChar = m_objects->resolve(dict->find("FirstChar"));
    const PdfValue* widths = m_objects->resolve(dict->find("Widths"));
    if (firstChar && firstChar->isNumber() && widths && widths->type == PdfValue::Type::Array) {
        font->measured = !type3;
        int code = int(std::clamp(firstChar->number, 0.0, 256.0));
        font->widthsFrom = code;
        font->widthsTo = int(std::min<qsizetype>(256, code + widths->items.size()));
        for (const PdfValue& item : widths->items) {
            if (code > 0xFF)
                break;
            const PdfValue* width = m_objects->resolve(&item);
            const double given =
                width && width->isNumber() && std::isfinite(width->number) ? width->number : 0;
            font->simpleWidths[size_t(code)] = type3 ? given * type3Advance : given;
            font->simpleListed[size_t(code)] = (!type3 || type3Advance != 0) && width && width->isNumber();
            // The engine measures a code whose width is 0 (or less) another way, and keeps widths
            // rounded.
            font->simpleWidthBounds[size_t(code)] = given <= 0
                                                        ? std::numeric_limits<double>::infinity()
                                                        : (type3 ? given * type3Scale * 1.01 + 1 : given + 1);
            ++code;
        }
    }
    return *font;
}

std::shared_ptr<FontLibrary> PdfTextReader::fontLibrary() {
    if (!m_fontLibrary)
        m_fontLibrary = std::make_shared<FontLibrary>();
    return m_fontLibrary;
}

// A few programs stay loaded (a file may hold thousands of fonts); the boxes found stay known, and a
// program let go is loaded again when another glyph's box is asked for.
bool PdfTextReader::takeProgram(Font& font, const PdfValue* programRef, const QByteArray& data) {
    std::unique_ptr<FontProgram> loaded = FontProgram::load(fontLibrary(), data);
    if (!loaded)
        return false;
    if (font.programRef == programRef && !font.programRead) {
        font.program = std::move(loaded);
        font.programRead = true;
        keepLoaded(font);
    }
    return true;
}

void PdfTextReader::keepLoaded(const Font& font) {
    m_loadedPrograms.push_back(&font);
    if (m_loadedPrograms.size() > maxLoadedPrograms) {
        const Font* oldest = m_loadedPrograms.front();
        m_loadedPrograms.erase(m_loadedPrograms.begin());
        oldest->program.reset();
        oldest->programRead = false;
    }
}

std::optional<GlyphBox> PdfTextReader::glyphBox(const Font& font, uint code) {
    if (font.glyphsBy == Font::GlyphsBy::Unknown)
        return std::nullopt;
    if (auto cached = font.boxes.constFind(code); cached != font.boxes.cend())
        return *cached;
    if (!font.programRead) {
        font.programRead = true;
        if (const std::optional<QByteArray> data =
                m_objects->streamData(font.programRef, maxFontProgramBytes))
            font.program = FontProgram::load(fontLibrary(), *data);
        if (font.program)
            keepLoaded(font);
    }
    std::optional<GlyphBox> box;
    if (font.program) {
        std::optional<unsigned> glyph;
        if (font.glyphsBy == Font::GlyphsBy::Numbers)
            glyph = code;
        else if (code <= 0xFF && !font.glyphNames[code].isEmpty())
            glyph = font.program->glyphNamed(font.glyphNames[code]);
        else if (code <= 0xFF && font.ownEncoding)
            glyph = font.program->glyphOfCode(code);
        if (glyph == 0u && font.glyphsBy == Font::GlyphsBy::Names && !font.firstGlyphStands)
            glyph.reset();
        if (glyph)
            box = font.program->box(*glyph);
    }
    font.boxes.insert(code, box);
    return box;
}

// One page's reading: the content streams and forms it draws, interpreted for the text they show.
struct PdfTextReader::Scratch {
    std::vector<QRectF> spans;
    std::vector<QByteArray> strings; // string operands
    // Decoded content: the page's (its streams joined), a stream of it, and each depth's form. Kept, so
    // that pages of a hundred kilobytes of content each do not ask the system for memory every time.
    QByteArray content;
    QByteArray part;
    std::array<QByteArray, maxFormDepth> forms;
    std::vector<char> covered; // points of the page a direction's text covers
};

struct PdfTextReader::Content {
    explicit Content(PdfTextReader& owner) : reader(owner), spans(owner.m_scratch->spans) { spans.clear(); }
    PdfTextReader& reader;
    QString text;
    qsizetype bytesLeft = maxContentBytesPerPage;
    qsizetype operatorsLeft = maxOperatorsPerPage;
    int formsLeft = maxFormsPerPage;
    QSet<const PdfValue*> formsOpen; // the forms being read, to stop a form that draws itself

    // The layout followed for counting: the text again, lower-cased, with a break wherever the engine
    // may see characters apart that are together here (or together that are apart here).
    QString countForm;
    bool countable = true;
    struct Glyph {
        uint code = 0;
        const Font* font = nullptr;
        QPointF origin;
        QPointF end;
        double size = 0; // on the page
        Affine matrix;
        int object = 0;
        QPointF unrisen; // the origin without the text rise
        QChar single;    // its character, when it shows one
    };
    std::optional<Glyph> lastGlyph;
    std::array<Glyph, 7> recent{}; // the last glyphs drawn, for a glyph drawn again over one of them
    int recentCount = 0;
    int recentNext = 0;
    int objects = 0;
    // Within the object being shown: the TJ adjustments since its last glyph (in thousandths of the
    // size), whether that glyph's characters end in a space, and how the engine spaces its glyphs.
    double adjustment = 0;
    bool afterSpace = false;
    std::vector<double> adjustments; // an object's, between its strings
    struct Spacing {
        bool known = false;
        double added = 0; // the character spacing it adds before each glyph, in thousandths of the size
        double base = 0;  // what it takes off again
    };
    Spacing spacing;
    // The line the engine is gathering: it puts a line's objects in order of where they start across
    // and writes them out when an object starts a new line. Each object's characters wait here (as
    // glyphs, and as their piece of the count form) until then.
    struct LineGlyph {
        Glyph glyph;
        const QString* characters = nullptr;
        double dropped = 0; // how near a glyph drawn again over it is dropped
    };
    struct LineObject {
        double x = 0; // where it starts across, on the page
        int ordinal = 0;
        bool blank = false; // of spaces alone
        size_t glyphsFrom = 0;
        size_t glyphsTo = 0;
        qsizetype countFrom = 0;
        qsizetype countTo = 0;
    };
    // Where the line's last object (by where it starts) starts up and down, and how wide the engine
    // takes its last character to be, at least and at most: what decides whether the next object
    // starts a new line.
    struct LineEnd {
        double y = 0;
        double low = 0;
        double high = 0;
    };
    std::vector<LineObject> line; // by where they start
    std::vector<LineGlyph> lineGlyphs;
    QString lineCount;
    size_t lineGlyphsTaken = 0;
    qsizetype lineCountTaken = 0;
    // The ends the line may have: more than one where an object of spaces alone may or may not count
    // (the engine passes over an object its glyphs give no extent).
    std::vector<LineEnd> lineEnds;
    // Objects written out already that the engine may still hold in the same line (where whether a line
    // ended could not be told): an object starting left of this would go before them there.
    double lineFloor = -std::numeric_limits<double>::infinity();
    int lastWritten = 0;        // the ordinal of the object written last (objects count from 1)
    std::vector<QRectF>& spans; // page-level objects' extents, for the page's writing direction
    // The engine may read some of the page's characters otherwise than followed here: objects of a line
    // in an order that cannot be told, text drawn again that it drops, right-to-left text.
    bool unsure = false;
    bool singleGlyphObjects = false;

    struct State {
        Affine ctm;
        Affine local; // the same within the content drawing (a form's starts at its /Matrix)
        const Font* font = nullptr;
        double fontSize = 0;
        double horizontalScale = 1;
        double charSpacing = 0;
        double wordSpacing = 0;
        double leading = 0;
        double rise = 0;
        bool strokes = false; // a rendering mode that strokes the glyphs (which widens the engine's boxes)
    };

    // The glyph before the object being shown: an object the engine drops is taken out again (its
    // glyphs and count piece are still the line's last, not yet taken).
    struct ObjectStart {
        std::optional<Glyph> lastGlyph;
    };
    ObjectStart objectStart;

    // A glyph of an object where it is drawn in the space of the content drawing it (upright: scaled by
    // a across and d up, moved by e and f), for the object's box.
    struct PlacedGlyph {
        uint code = 0;
        double a = 0;
        double d = 0;
        double e = 0;
        double f = 0;
    };
    std::vector<PlacedGlyph> spareGlyphs; // a list an object no longer needs, for the next

    // One text-showing operator's strings, as the engine sees one object.
    struct Shown {
        // Of its strings (the engine takes where they split for an item of its own), for telling a repeat.
        size_t hash = 0;
        qsizetype length = 0;
        const Font* font = nullptr;
        double size = 0;
        QPointF start;
        double widest = 0;   // its widest character, on the page
        double advance = 0;  // its length, on the page
        double pageSize = 0; // the font's size on the page
        int glyphs = 0;
        bool ink = false;   // shows something other than spaces
        QPointF localStart; // where it starts in the space of the content drawing it
        // How wide the engine takes its first and last characters to be on the page, at least and at
        // most (infinite when not known), and the last one in its own space at most.
        double firstWidth = 0;
        double lastWidth = 0;
        double firstWidthLow = 0;
        double lastWidthLow = 0;
        double lastOwnWidth = 0;
        // How far its glyphs before the last advance, on the page, when known: the engine passes over an
        // object whose glyphs' boxes (from the font's program, not read here) make no extent, which
        // an object whose glyphs move on cannot have.
        double innerAdvance = 0;
        double lastAdvance = 0;
        bool advancesKnown = true;
        // Its box as the engine measures it, in the space of the content drawing it (the union of its
        // glyphs' boxes where each is drawn), measured when first needed, from where its glyphs are
        // drawn (none when a box could not be known); `slack`: how far the engine's rounding of the
        // boxes may move an edge.
        std::vector<PlacedGlyph> placed;
        bool placeable = true;
        double rise = 0;
        double scale = 0; // the size in thousandths
        enum class Box : unsigned char { NotMeasured, Known, Unknown } box = Box::NotMeasured;
        double left = std::numeric_limits<double>::infinity();
        double bottom = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        double top = -std::numeric_limits<double>::infinity();
        double slack = 0;
        double lastCodeWidth = 0; // its last code's advance in thousandths of the size; 0 when not known
        int sequence = 0;         // among the page's objects
    };

    const PdfValue* entry(const PdfValue* resources, QByteArrayView category, QByteArrayView name) {
        const PdfValue* group = resources ? reader.m_objects->resolve(resources->find(category)) : nullptr;
        if (!group || group->type != PdfValue::Type::Dict)
            return nullptr;
        return group->find(name);
    }

    static double number(const PdfValue& value) {
        return value.isNumber() && std::isfinite(value.number) ? value.number : 0;
    }

    // Whether a marked-content property list gives replacement text, which the engine shows instead.
    bool hasActualText(const PdfValue* resources, const PdfValue& properties) {
        const PdfValue* dict = &properties;
        if (properties.type == PdfValue::Type::Name)
            dict = reader.m_objects->resolve(entry(resources, "Properties", properties.text));
        return dict && dict->type == PdfValue::Type::Dict && dict->find("ActualText");
    }

    void putCount(char16_t c) {
        if (c >= 'A' && c <= 'Z') {
            lineCount.append(QChar(char16_t(c + 32)));
        } else if (c > 0x20 && c < 0x7F && c != '-') {
            lineCount.append(QChar(c));
        } else if (c == 0x0130 || c == 0x212A) {
            // Whether the engine's search lowers these to "i" and "k" depends on its case tables.
            countable = false;
            lineCount.append(QLatin1Char(c == 0x0130 ? 'i' : 'k'));
        } else if (c >= 0xFB00 && c <= 0xFB06) {
            static const char* spelled[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
            lineCount.append(QLatin1String(spelled[c - 0xFB00]));
        } else if (c == ' ') {
            lineCount.append(spaceBreak);
        } else if (isDroppable(c)) {
            lineCount.append(countBreak);
        } else {
            if (isRightToLeft(c))
                countable = false;
            lineCount.append(unknownCharacter);
        }
    }

    // How the engine spaces the glyphs of one object (a text-showing operator) of so many codes, with
    // these adjustments between its strings (in thousandths of the size, summed where no string or an
    // empty one comes between). Before each glyph but the first it takes the adjustment (unless its text
    // ends in a space) and the character spacing beyond a thousandth of a unit, as the matrix scales it,
    // less a base: when the character spacing is not 0 and the object holds at least three items (codes
    // and adjustments), the least of the character spacing and each adjustment with it, or none when
    // that is below 0 or the object is a code, an adjustment and a code. The adjustments are in its
    // measure of the size (across, in the space of the content drawing the object: a form's own), the
    // character spacing in the page's; not known where the character spacing is too near the thousandth
    // it compares it with in single precision.
    void spaceObject(const State& state, const Affine& tm, qsizetype codes,
                     std::span<const double> adjustments) {
        spacing = {};
        const Affine page = tm.then(state.ctm);
        const Affine local = tm.then(state.local);
        const double size = std::abs(state.fontSize) * std::hypot(local.a, local.b);
        const double scale = (std::hypot(page.a, page.b) + std::hypot(page.c, page.d)) / 2;
        const double charSpacing = scale * state.charSpacing / size * 1000;
        // Where the content drawing the object (a form) is scaled otherwise than the page, the two
        // measures differ: decided there only without character spacing.
        const bool scaledAlike = std::abs(std::hypot(local.a, local.b) - std::hypot(page.a, page.b)) <=
                                 1e-9 * std::hypot(page.a, page.b);
        // (Its number, read in single precision, against a thousandth in double.)
        const float single = float(state.charSpacing);
        if (!(size > 0) || !std::isfinite(charSpacing) ||
            std::abs(std::abs(state.charSpacing) - 0.001) < 1e-9)
            return;
        spacing.known = scaledAlike || single == 0;
        spacing.added = single > 0.001 || single < -0.001 ? charSpacing : 0;
        const qsizetype items = codes + adjustments.size();
        if (single == 0 || items < 3)
            return;
        double base = charSpacing;
        for (double adjust : adjustments)
            base = std::min(base, charSpacing - adjust);
        spacing.base = base < 0 || (items == 3 && !adjustments.empty()) ? 0 : base;
    }

    // Whether the engine makes up a space before a glyph within an object: where the spacing (see
    // spaceObject) is 0, never; otherwise where it reaches a threshold in thousandths of the size: half
    // the width of the font's space (see Font::spaces), or, where the font has none (as a simple font
    // may always have, to the engine) or it is 0 or wider than a third of the size, a share of the
    // glyph's own width (half below 300, a quarter below 500, a fifth below 700, a sixth above). Widths are
    // the engine's whole numbers: the file's, rounded either way. A threshold is never below half a
    // thousandth (or 0, for no space), so a spacing below that is surely none; a space's width the dictionary
    // does not give (where its widths cover the code and say nothing the engine reads) leaves any threshold
    // of a space up to a sixth of the size. Where the spacing is within a twentieth of a thousandth (and the
    // engine's single precision) of what any threshold could be, or the glyph's own width is needed and not
    // known, it may be either.
    enum class Gap { None, Blank, Maybe };
    Gap gapBefore(const Font& font, uint code) const {
        if (!spacing.known)
            return Gap::Maybe;
        const double kern = afterSpace ? 0 : -adjustment;
        const double gap = kern + spacing.added - spacing.base;
        if (gap == 0)
            return Gap::None; // the same sums the engine takes apart: exactly 0 there too
        const double margin =
            0.05 + 1e-5 * (std::abs(kern) + std::abs(spacing.added) + std::abs(spacing.base));
        // The engine's whole widths of a code: nothing when not known from the font's dictionary, or
        // below 0 (which the engine may take for a threshold below 0).
        const auto widths = [&font](uint of) -> std::optional<std::pair<double, double>> {
            const double given = font.width(of);
            if (!font.advanceKnown(of) || !(given >= 0) || given > 32767)
                return std::nullopt;
            return std::pair(std::floor(given), std::ceil(given));
        };
        double low = std::numeric_limits<double>::infinity();
        double high = 0;
        bool ownWidth = !font.twoByte;
        for (uint space : font.spaces()) {
            auto width = widths(space);
            if (!width && !font.twoByte && (int(space) < font.widthsFrom || int(space) >= font.widthsTo) &&
                font.missingWidth >= 0 && font.missingWidth <= 32767)
                width = std::pair(std::floor(font.missingWidth), std::ceil(font.missingWidth));
            if (!width && font.twoByte)
                return Gap::Maybe;
            if (!width)
                width = std::pair(0.0, 334.0);
            if (width->first < 1 || width->second > 333)
                ownWidth = true;
            if (width->second >= 1 && width->first <= 333) {
                low = std::min(low, std::max(width->first, 1.0) / 2);
                high = std::max(high, std::min(width->second, 333.0) / 2);
            }
        }
        if (ownWidth) {
            // (A glyph of no width the engine measures otherwise.)
            const auto width = widths(code);
            if (!width || width->first < 1)
                return Gap::Maybe;
            const auto share = [](double w) {
                return w < 300 ? w / 2 : w < 500 ? w / 4 : w < 700 ? w / 5 : w / 6;
            };
            for (double w : {width->first, width->second}) {
                low = std::min(low, share(w));
                high = std::max(high, share(w));
            }
        }
        if (gap < std::max(0.5, low) - margin)
            return Gap::None;
        if (gap > high + margin)
            return Gap::Blank;
        return Gap::Maybe;
    }

    // Follows one glyph for counting: where it lands, and whether it joins the one before it the way
    // the engine surely joins two characters (same font and size, upright, the next starting where the
    // last ended, no spacing between them that the engine could read as a space).
    void followGlyph(const State& state, const Affine& m, uint code, const QString& characters, double width,
                     QPointF origin, QPointF end, Shown& shown, bool firstOfObject) {
        const Font* font = state.font;
        const double size = state.fontSize * std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        const bool upright = m.a > 0 && m.d > 0 && std::abs(m.b) <= 1e-9 * m.a && std::abs(m.c) <= 1e-9 * m.d;
        if (!font->measured || width < 100 || state.fontSize <= 0 || state.horizontalScale != 1 || !upright ||
            (characters.isEmpty() && code >= 0x20))
            countable = false;
        const double near = 0.004 * size;
        bool joined = lastGlyph && lastGlyph->font == font && lastGlyph->size == size &&
                      lastGlyph->matrix.a == m.a && lastGlyph->matrix.d == m.d &&
                      std::abs(origin.x() - lastGlyph->end.x()) <= near &&
                      std::abs(origin.y() - lastGlyph->end.y()) <= near;
        // Within an object the engine's text follows the glyphs, but for a space it makes up where a gap
        // is wide enough.
        if (!firstOfObject) {
            switch (gapBefore(*font, code)) {
            case Gap::None:
                joined = true;
                break;
            case Gap::Blank:
                lineCount.append(sureBlank);
                joined = true;
                break;
            case Gap::Maybe:
                joined = false;
                break;
            }
        }
        if (!joined)
            lineCount.append(countBreak);
        // A control code of a simple font, shown as itself (as some character outside ASCII), the engine
        // may also leave out of its text.
        const bool mayDrop = !font->twoByte && characters.size() == 1 && characters[0] == unknownCharacter &&
                             (code < 0x20 || (code >= 0x7F && code <= 0x9F));
        for (QChar c : characters) {
            putCount(mayDrop ? char16_t(0x7F) : c.unicode());
            if (isRightToLeft(c.unicode()))
                unsure = true;
        }
        if (characters.isEmpty())
            lineCount.append(countBreak);
        // How near a glyph drawn again over this one the engine drops it (within 7% of the size).
        const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d)) *
                             std::max(1.0, std::abs(state.horizontalScale));
        const double dropped = 0.075 * std::abs(state.fontSize) * scale + 1e-4;
        const QChar single = characters.size() == 1 ? characters[0] : QChar();
        Glyph glyph{code, font, origin, end, size, m, objects, m.map(0, 0), single};
        lineGlyphs.push_back({glyph, &characters, dropped});
        lastGlyph = glyph;
        adjustment = 0;
        afterSpace = characters.endsWith(QLatin1Char(' '));
        // The engine measures a character for lines by the mean of the text's scales across and up.
        const double lineScale =
            (std::abs(state.horizontalScale) * std::hypot(m.a, m.b) + std::hypot(m.c, m.d)) / 2;
        const double sized = std::abs(state.fontSize) / 1000;
        const double high = font->widthBound(code) * sized * lineScale;
        const double low = font->widthLow(code) * sized * lineScale;
        if (firstOfObject) {
            shown.start = origin;
            shown.firstWidth = high;
            shown.firstWidthLow = low;
        }
        shown.lastWidth = high;
        shown.lastWidthLow = low;
        shown.lastOwnWidth = font->widthBound(code) * sized;
        shown.widest = std::max(shown.widest, width / 1000 * size);
        ++shown.glyphs;
        shown.pageSize = size;
        shown.ink |=
            std::any_of(characters.begin(), characters.end(), [](QChar c) { return c != QLatin1Char(' '); });
        shown.advance += end.x() - origin.x();
        shown.innerAdvance += shown.lastAdvance;
        shown.lastAdvance = std::hypot(end.x() - origin.x(), end.y() - origin.y());
        shown.advancesKnown &= font->advanceKnown(code);
    }

    // The engine drops a glyph drawn again where one of the last few of its text (in its order) stands.
    // Right after the same character, that is one character both ways once a search form keeps runs
    // of one character once; anywhere else the engine's text lacks one we have.
    void followRepeat(const LineGlyph& drawn) {
        const Glyph& glyph = drawn.glyph;
        const auto near = [&drawn](QPointF a, QPointF b) {
            return std::abs(a.x() - b.x()) < drawn.dropped && std::abs(a.y() - b.y()) < drawn.dropped;
        };
        for (int i = 0; i < recentCount; ++i) {
            const Glyph& other = recent[size_t(i)];
            if (other.code != glyph.code || other.font != glyph.font)
                continue;
            if (std::abs(other.origin.x() - glyph.origin.x()) < 0.1 * glyph.size &&
                std::abs(other.origin.y() - glyph.origin.y()) < 0.1 * glyph.size)
                countable = false;
            if (near(other.origin, glyph.origin) || near(other.unrisen, glyph.unrisen)) {
                const bool last = i == (recentNext + int(recent.size()) - 1) % int(recent.size());
                if (!(last && !glyph.single.isNull() && other.single == glyph.single &&
                      text.endsWith(glyph.single)))
                    unsure = true;
            }
        }
        recent[size_t(recentNext)] = glyph;
        recentNext = (recentNext + 1) % int(recent.size());
        recentCount = std::min(recentCount + 1, int(recent.size()));
    }

    // Shows one string at the text matrix, which it moves on; false when the page cannot be read.
    // `placed`: whether the text matrix is where the engine has it (after a code of unknown advance it
    // is not, until text is placed again); text shown from an unknown place leaves the page to the engine.
    bool show(const State& state, Affine& tm, QByteArrayView bytes, Shown& shown, bool& placed) {
        if (bytes.isEmpty())
            return true;
        if (!placed)
            unsure = true;
        if (!state.font)
            return false;
        const Font& font = *state.font;
        if (!font.usable)
            return false;
        // The engine leaves out text drawn at no width; where that is, only it can tell.
        const Affine start = tm.then(state.ctm);
        if (std::abs(state.fontSize * state.horizontalScale) * std::hypot(start.a, start.b) < 1e-3)
            return false;
        const int step = font.twoByte ? 2 : 1;
        if (bytes.size() % step != 0)
            return false;
        const bool firstString = shown.length == 0;
        if (firstString) {
            objectStart = {lastGlyph};
            shown.placed = std::move(spareGlyphs);
            shown.placed.clear();
            shown.rise = state.rise;
            shown.scale = state.fontSize / 1000;
        }
        shown.hash = qHash(bytes, shown.hash);
        shown.length += bytes.size();
        shown.font = state.font;
        shown.size = state.fontSize;
        for (qsizetype i = 0; i < bytes.size(); i += step) {
            const uint code =
                font.twoByte ? (uint(uchar(bytes[i])) << 8) | uchar(bytes[i + 1]) : uchar(bytes[i]);
            const QString* characters = font.characters(code);
            if (!characters)
                return false;
            // The engine keeps a place in its text for code 0 shown as no character, but leaves it out
            // when it measures its text: the text it shows and searches then ends that much short.
            if (code == 0 &&
                (characters->isEmpty() || *characters == QChar(0) || *characters == unknownCharacter))
                unsure = true;
            const Affine m = tm.then(state.ctm);
            const double width = font.width(code);
            double advance = width / 1000 * state.fontSize + state.charSpacing;
            if (!font.twoByte && code == 0x20)
                advance += state.wordSpacing;
            advance *= state.horizontalScale;
            const QPointF origin = m.map(0, state.rise);
            const QPointF end = m.map(advance, state.rise);
            if (firstString && i == 0)
                shown.localStart = tm.then(state.local).map(0, state.rise);
            placeGlyph(state, m, tm.then(state.local), code, shown);
            followGlyph(state, m, code, *characters, width, origin, end, shown, firstString && i == 0);
            placed &= font.advanceKnown(code);
            tm = Affine::translation(advance, 0).then(tm);
        }
        return true;
    }

    // Keeps where a glyph is drawn, for its object's box, where the engine's can be known.
    void placeGlyph(const State& state, const Affine& page, const Affine& local, uint code, Shown& shown) {
        const Font& font = *state.font;
        shown.lastCodeWidth = font.advanceKnown(code) && font.width(code) > 0 ? font.width(code) : 0;
        // Only upright glyphs at a size above 0 (the engine's box of a turned object is not the union
        // of its turned glyphs' boxes), scaled alike on the page and in the content drawing them (which
        // of the two the engine measures in is then all one), in a font whose glyphs may be found.
        shown.placeable &= font.glyphsBy != Font::GlyphsBy::Unknown && !state.strokes &&
                           state.horizontalScale == 1 && state.fontSize > 0 && local.b == 0 && local.c == 0 &&
                           page.b == 0 && page.c == 0 && page.a == local.a && page.d == local.d;
        if (shown.placeable)
            shown.placed.push_back({code, local.a, local.d, local.e, local.f});
    }

    // Measures an object's box, once; whether it is known.
    bool measure(Shown& shown) {
        if (shown.box == Shown::Box::NotMeasured) {
            shown.box = shown.placeable && !shown.placed.empty() ? Shown::Box::Known : Shown::Box::Unknown;
            const double k = shown.scale;
            for (const PlacedGlyph& glyph : shown.placed) {
                const std::optional<GlyphBox> box = reader.glyphBox(*shown.font, glyph.code);
                if (!box) {
                    shown.box = Shown::Box::Unknown;
                    break;
                }
                const double left = glyph.a * box->left * k + glyph.e;
                const double right = glyph.a * box->right * k + glyph.e;
                const double bottom = glyph.d * (shown.rise + box->bottom * k) + glyph.f;
                const double top = glyph.d * (shown.rise + box->top * k) + glyph.f;
                shown.left = std::min({shown.left, left, right});
                shown.right = std::max({shown.right, left, right});
                shown.bottom = std::min({shown.bottom, bottom, top});
                shown.top = std::max({shown.top, bottom, top});
                // A box in whole thousandths is the engine's exactly; another it rounds to them.
                if (std::trunc(box->left) != box->left || std::trunc(box->bottom) != box->bottom ||
                    std::trunc(box->right) != box->right || std::trunc(box->top) != box->top)
                    shown.slack =
                        std::max(shown.slack, 1.01 * k * std::max(std::abs(glyph.a), std::abs(glyph.d)));
            }
        }
        return shown.box == Shown::Box::Known;
    }

    // Whether one of a side is below a bound: nothing when within `slack` of it.
    static std::optional<bool> below(double value, double bound, double slack) {
        if (value <= bound - slack)
            return true;
        if (value > bound + slack)
            return false;
        return std::nullopt;
    }

    // Whether the engine takes an object for a repeat of one before it that shows the same codes at the
    // same size, by their boxes: when the boxes meet over at least half the earlier one's width, and
    // the starts lie less than 0.9 of the last character's width apart across and an eighth of the
    // largest of the size and the sides of where the boxes meet up or down. Nothing when a box is not
    // known, or empty (the engine compares those otherwise), or a measure is too near its bound to tell
    // (the engine computes in single precision).
    std::optional<bool> repeats(Shown& shown, Shown& other) {
        if (shown.lastCodeWidth <= 0 || other.lastCodeWidth <= 0 || !measure(shown) || !measure(other))
            return std::nullopt;
        // (The hashes of their strings matched: the codes themselves do too.)
        if (!std::equal(shown.placed.begin(), shown.placed.end(), other.placed.begin(), other.placed.end(),
                        [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.code == b.code; }))
            return false;
        const double reach = std::max({std::abs(shown.left), std::abs(shown.right), std::abs(shown.bottom),
                                       std::abs(shown.top), std::abs(other.left), std::abs(other.right),
                                       std::abs(other.bottom), std::abs(other.top)});
        const double slack = shown.slack + other.slack + 1e-3 + 1e-6 * reach;
        const double otherWidth = other.right - other.left;
        if (std::min({shown.right - shown.left, shown.top - shown.bottom, otherWidth,
                      other.top - other.bottom}) <= slack)
            return std::nullopt;
        const double across = std::min(shown.right, other.right) - std::max(shown.left, other.left);
        const double upDown = std::min(shown.top, other.top) - std::max(shown.bottom, other.bottom);
        if (across <= -slack || upDown <= -slack)
            return false;
        if (across < slack || upDown < slack)
            return std::nullopt;
        const double size = std::abs(shown.size);
        // The last character's width either object's font gives (which one the engine takes is not
        // known), rounded to a unit.
        const double widthSlack = 0.9 * size / 1000 + 1e-3 + 1e-6 * reach;
        const double dx = std::abs(shown.localStart.x() - other.localStart.x());
        const double dy = std::abs(shown.localStart.y() - other.localStart.y());
        const std::optional<bool> checks[] = {
            below(otherWidth / 2, across, slack),
            below(dx, 0.9 * shown.lastCodeWidth * size / 1000, widthSlack),
            below(dx, 0.9 * other.lastCodeWidth * size / 1000, widthSlack),
            below(dy, std::max({upDown, across, size}) / 8, slack / 4 + 1e-3 + 1e-6 * reach),
        };
        bool all = true;
        for (const std::optional<bool>& check : checks) {
            if (check == false)
                return false;
            all &= check.has_value();
        }
        return all ? std::optional<bool>(true) : std::nullopt;
    }

    // After each text-showing operator: what the engine does with whole objects. It puts the objects of
    // one line in order of where they start, and drops one that repeats one of the last few at nearly
    // the same place.
    void followObject(Shown& shown, std::vector<Shown>& lastShown, int depth) {
        if (shown.length == 0 || !shown.font)
            return;
        ++objects;
        // The engine drops an object showing the codes one of the last five of its content showed (by
        // their boxes, see repeats()); and passes over one whose box has no width.
        // (Spaces alone are left in: the engine may still see a space where they stand.)
        // (Glyphs that move on make an extent.)
        const bool mayHaveNoWidth =
            shown.ink && (shown.glyphs < 2 || !shown.advancesKnown || shown.innerAdvance < 0.05);
        const bool widthKnown = mayHaveNoWidth && measure(shown);
        const double width = shown.right - shown.left;
        bool dropped = widthKnown && width < 0.01 - shown.slack - 1e-4;
        if (widthKnown && !dropped && width <= 0.01 + shown.slack + 1e-4)
            unsure = true;
        bool closeBy = false; // may be dropped, or counted otherwise
        for (Shown& other : lastShown) {
            if (dropped)
                break;
            if (other.size != shown.size || other.length != shown.length || other.hash != shown.hash)
                continue;
            if (const std::optional<bool> repeat = repeats(shown, other)) {
                dropped = *repeat;
                continue;
            }
            if (other.font == shown.font &&
                std::abs(other.start.x() - shown.start.x()) < 0.95 * std::max(other.widest, shown.widest) &&
                std::abs(other.start.y() - shown.start.y()) <=
                    std::max(shown.advance + shown.widest, 2 * shown.widest) / 8 + 0.01)
                closeBy = true;
            // Boxes not known: starting less than 0.9 of the last character's width from it across, at
            // any height, it may be dropped.
            if (std::abs(other.localStart.x() - shown.localStart.x()) <=
                0.9 * std::max(other.lastOwnWidth, shown.lastOwnWidth) + 1e-3)
                unsure = true;
        }
        // Where the engine finds glyphs by their number (two-byte fonts), a font program it cannot read
        // leaves it boxes of other glyphs, some empty; a simple font's glyphs it finds by name, among
        // them a substitute's.
        if (mayHaveNoWidth && shown.font->twoByte && !widthKnown)
            unsure = true;
        // The last five of this content's objects: this one takes the oldest's place.
        // (Its glyphs' list goes with it; the list of the one it replaces serves the next object.)
        shown.sequence = objects;
        Shown& slot =
            lastShown.size() < 5
                ? lastShown.emplace_back()
                : *std::min_element(lastShown.begin(), lastShown.end(),
                                    [](const Shown& a, const Shown& b) { return a.sequence < b.sequence; });
        std::vector<PlacedGlyph> placed = std::move(shown.placed);
        spareGlyphs = std::move(slot.placed);
        slot = shown;
        slot.placed = std::move(placed);
        if (dropped) {
            // Not in the engine's text, nor its line: its glyphs (which the engine never sees drawn again
            // over others) and its piece of the count form are taken out again.
            lineGlyphs.resize(lineGlyphsTaken);
            lineCount.truncate(lineCountTaken);
            lastGlyph = objectStart.lastGlyph;
            return;
        }
        if (closeBy)
            countable = false;
        followLine(shown);
        if (shown.widest <= 0 || !shown.ink)
            return;
        if (shown.glyphs == 1)
            singleGlyphObjects = true;
        // Only extents on a page of any real size; a file may place text anywhere (and the engine does not
        // count text far off the page).
        const auto onPage = [](double v) {
            return std::isfinite(v) && std::abs(v) < 1e6;
        };
        if (depth == 0 && onPage(shown.start.x()) && onPage(shown.start.y()) && onPage(shown.advance) &&
            onPage(shown.pageSize))
            spans.push_back(QRectF(shown.start.x(), shown.start.y(), shown.advance, shown.pageSize));
    }

    // The engine gathers objects into a line and puts them in order of where they start across: an
    // object goes after the last of the line starting left of it (or where it does), and one starting
    // further up or down from the line's last object (by that order) than half the wider of their
    // facing characters starts a new line, the gathered one written out. Its measures are in floats:
    // where a comparison comes near its bound, or a width is not known well enough to tell, the order
    // that follows must be the same either way, or the page is left to the engine. An object of spaces
    // alone, which the engine may pass over (its glyphs may give it no extent), may be the line's last
    // object or not.
    void followLine(const Shown& shown) {
        const double x = shown.start.x();
        const double y = shown.start.y();
        const bool blank = !shown.ink;
        const LineEnd end{y, shown.lastWidthLow, shown.lastWidth};
        enum class Break { Never, Surely, Maybe };
        Break decided = lineEnds.empty() ? Break::Surely : Break::Never;
        for (size_t i = 0; i < lineEnds.size(); ++i) {
            const LineEnd& last = lineEnds[i];
            const double apart = std::abs(y - last.y);
            const double margin = 1e-3 + 1e-5 * (std::abs(y) + std::abs(last.y));
            const Break here = apart > std::max(last.high, shown.firstWidth) / 2 + margin     ? Break::Surely
                               : apart < std::max(last.low, shown.firstWidthLow) / 2 - margin ? Break::Never
                                                                                              : Break::Maybe;
            decided = i == 0 || here == decided ? here : Break::Maybe;
        }
        // Where an object of spaces alone goes only moves a space, which the engine may not have anyway.
        const double nearX = blank ? -std::numeric_limits<double>::infinity() : 1e-3 + 1e-5 * std::abs(x);
        const auto taken = [&] {
            const LineObject object{
                x, objects, blank, lineGlyphsTaken, lineGlyphs.size(), lineCountTaken, lineCount.size()};
            lineGlyphsTaken = lineGlyphs.size();
            lineCountTaken = lineCount.size();
            return object;
        };
        if (decided == Break::Never) {
            if (x < lineFloor + nearX)
                unsure = true;
            auto at = line.end();
            while (at != line.begin() && std::prev(at)->x > x)
                --at;
            // Starting where another does, it may go on either side of it.
            if ((at != line.end() && at->x <= x + nearX) ||
                (at != line.begin() && std::prev(at)->x >= x - nearX))
                unsure = true;
            // It ends the line where the objects after it, all of spaces alone, are passed over.
            const bool last =
                std::all_of(at, line.end(), [](const LineObject& after) { return after.blank; });
            if (at == line.end() && !blank)
                lineEnds.clear();
            if (last)
                lineEnds.push_back(end);
            line.insert(at, taken());
        } else {
            // A line surely ended is written out whole; where it may not have ended, its objects may
            // still be in the engine's line, and none that follows may start left of them.
            const double lineRight = line.empty() ? lineFloor : std::max(lineFloor, line.back().x);
            writeLine();
            lineFloor =
                decided == Break::Surely && !blank ? -std::numeric_limits<double>::infinity() : lineRight;
            if (x < lineFloor + nearX)
                unsure = true;
            line.push_back(taken());
            if (!blank)
                lineEnds.clear();
            lineEnds.push_back(end);
        }
        if (lineEnds.size() > 8)
            unsure = true;
    }

    // Writes the gathered line out in the engine's order: its characters, its piece of the count form
    // (with a break before an object that does not follow the one drawn before it), and whether the
    // engine drops a glyph of it.
    void writeLine() {
        for (const LineObject& object : line) {
            const QStringView piece =
                QStringView(lineCount).sliced(object.countFrom, object.countTo - object.countFrom);
            if (object.ordinal != lastWritten + 1 && !piece.startsWith(countBreak))
                countForm.append(countBreak);
            countForm.append(piece);
            for (size_t i = object.glyphsFrom; i < object.glyphsTo; ++i) {
                followRepeat(lineGlyphs[i]);
                text += *lineGlyphs[i].characters;
            }
            lastWritten = object.ordinal;
        }
        // What follows is the object being taken in, not yet in the line.
        line.clear();
        lineGlyphs.erase(lineGlyphs.begin(), lineGlyphs.begin() + qsizetype(lineGlyphsTaken));
        lineCount.remove(0, lineCountTaken);
        lineGlyphsTaken = 0;
        lineCountTaken = 0;
    }

    // An operand as read: a number stays its bytes until an operator needs its value (most never do).
    struct Operand {
        enum class Kind : unsigned char { Number, String, Value } kind = Kind::Number;
        QByteArrayView raw; // a number's bytes
        size_t index =
            0; // a string's among the strings read since the last operator, a value's among the values
    };

    static constexpr quint32 key(const char* op) { return PdfContentLexer::key(op); }

    // Interprets one content stream (a page's, or a form's); false when the page cannot be read.
    bool run(QByteArrayView data, const PdfValue* resources, State state, int depth) {
        std::vector<State> saved;
        Affine tm;
        Affine lineStart;
        bool placed = true;
        std::vector<Shown> lastShown;
        std::vector<Operand> operands;
        std::vector<PdfValue> values;
        // Strings, the operands most shown, are read into buffers kept from one operator to the next (a
        // form drawn reads its own into the same ones: its Do needs no operand once the form is read).
        std::vector<QByteArray>& strings = reader.m_scratch->strings;
        size_t stringsUsed = 0;
        static const PdfValue none;
        const auto operandAt = [&](size_t fromEnd, Operand::Kind kind) -> const Operand* {
            if (fromEnd > operands.size() || operands[operands.size() - fromEnd].kind != kind)
                return nullptr;
            return &operands[operands.size() - fromEnd];
        };
        const auto value = [&](size_t fromEnd) -> const PdfValue& {
            const Operand* operand = operandAt(fromEnd, Operand::Kind::Value);
            return operand ? values[operand->index] : none;
        };
        const auto stringAt = [&](size_t fromEnd) -> QByteArrayView {
            const Operand* operand = operandAt(fromEnd, Operand::Kind::String);
            return operand ? QByteArrayView(strings[operand->index]) : QByteArrayView();
        };
        const auto numberAt = [&](size_t fromEnd) -> double {
            const Operand* operand = operandAt(fromEnd, Operand::Kind::Number);
            return operand ? PdfContentLexer::number(operand->raw) : 0;
        };
        const auto moveLine = [&](double x, double y) {
            lineStart = Affine::translation(x, y).then(lineStart);
            tm = lineStart;
            placed = true;
        };
        const auto showOne = [&](QByteArrayView string) {
            Shown shown;
            spaceObject(state, tm, string.size() / (state.font && state.font->twoByte ? 2 : 1), {});
            if (!show(state, tm, string, shown, placed))
                return false;
            followObject(shown, lastShown, depth);
            return true;
        };
        PdfContentLexer lexer(data);
        for (PdfContentLexer::Token token = lexer.next(); token.kind != PdfContentLexer::Kind::End;
             token = lexer.next()) {
            if (operands.size() > 64) { // no operator takes more: a stray run is not kept
                operands.clear();
                values.clear();
                stringsUsed = 0;
            }
            if (token.kind == PdfContentLexer::Kind::Number) {
                operands.push_back({Operand::Kind::Number, token.bytes});
                continue;
            }
            if (token.kind == PdfContentLexer::Kind::Value) {
                if (stringsUsed == strings.size())
                    strings.emplace_back();
                if (lexer.string(strings[stringsUsed])) {
                    operands.push_back({Operand::Kind::String, {}, stringsUsed++});
                } else {
                    values.push_back(lexer.value());
                    operands.push_back({Operand::Kind::Value, {}, values.size() - 1});
                }
                continue;
            }
            if (token.kind == PdfContentLexer::Kind::Stray)
                continue;
            if (--operatorsLeft < 0)
                return false;
            switch (PdfContentLexer::key(token.bytes)) {
            case key("Tj"):
                if (!showOne(stringAt(1)))
                    return false;
                break;
            case key("'"):
                moveLine(0, -state.leading);
                if (!showOne(stringAt(1)))
                    return false;
                break;
            case key("\""):
                state.wordSpacing = numberAt(3);
                state.charSpacing = numberAt(2);
                moveLine(0, -state.leading);
                if (!showOne(stringAt(1)))
                    return false;
                break;
            case key("TJ"): {
                Shown shown;
                // Its codes, and the adjustments between its strings (of any characters), for its spacing.
                adjustments.clear();
                qsizetype codes = 0;
                double between = 0;
                for (const PdfValue& item : value(1).items) {
                    if (item.isNumber()) {
                        between += number(item);
                    } else if (item.type == PdfValue::Type::String && !item.text.isEmpty()) {
                        if (codes > 0)
                            adjustments.push_back(between);
                        codes += std::max<qsizetype>(1, item.text.size() /
                                                            (state.font && state.font->twoByte ? 2 : 1));
                        between = 0;
                    }
                }
                spaceObject(state, tm, codes, adjustments);
                for (const PdfValue& item : value(1).items) {
                    if (item.isNumber()) {
                        const double adjust = number(item);
                        tm = Affine::translation(-adjust / 1000 * state.fontSize * state.horizontalScale, 0)
                                 .then(tm);
                        adjustment += adjust;
                    } else if (item.type == PdfValue::Type::String &&
                               !show(state, tm, item.text, shown, placed)) {
                        return false;
                    }
                }
                followObject(shown, lastShown, depth);
                break;
            }
            case key("Tf"): {
                const PdfValue& name = value(2);
                state.fontSize = numberAt(1);
                state.font = nullptr;
                if (name.type == PdfValue::Type::Name) {
                    const PdfValue* ref = entry(resources, "Font", name.text);
                    if (const PdfValue* dict = reader.m_objects->resolve(ref))
                        state.font = &reader.font(dict);
                }
                break;
            }
            case key("Tr"): {
                const double mode = numberAt(1);
                state.strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
                break;
            }
            case key("Tz"):
                state.horizontalScale = numberAt(1) / 100;
                break;
            case key("Tc"):
                state.charSpacing = numberAt(1);
                break;
            case key("Tw"):
                state.wordSpacing = numberAt(1);
                break;
            case key("TL"):
                state.leading = numberAt(1);
                break;
            case key("Ts"):
                state.rise = numberAt(1);
                break;
            case key("Td"):
                moveLine(numberAt(2), numberAt(1));
                break;
            case key("TD"):
                state.leading = -numberAt(1);
                moveLine(numberAt(2), numberAt(1));
                break;
            case key("T*"):
                moveLine(0, -state.leading);
                break;
            case key("Tm"):
                tm = lineStart = {numberAt(6), numberAt(5), numberAt(4),
                                  numberAt(3), numberAt(2), numberAt(1)};
                placed = true;
                break;
            case key("BT"):
                tm = lineStart = Affine{};
                placed = true;
                break;
            case key("cm"): {
                const Affine matrix{numberAt(6), numberAt(5), numberAt(4),
                                    numberAt(3), numberAt(2), numberAt(1)};
                state.ctm = matrix.then(state.ctm);
                state.local = matrix.then(state.local);
                break;
            }
            case key("q"):
                if (saved.size() < 4096)
                    saved.push_back(state);
                break;
            case key("Q"):
                if (!saved.empty()) {
                    state = saved.back();
                    saved.pop_back();
                }
                break;
            case key("BDC"):
                if (hasActualText(resources, value(1)))
                    return false;
                break;
            case key("gs"): {
                // A graphics state may set the font, which is not followed here.
                const PdfValue& name = value(1);
                const PdfValue* dict =
                    name.type == PdfValue::Type::Name
                        ? reader.m_objects->resolve(entry(resources, "ExtGState", name.text))
                        : nullptr;
                if (dict && dict->type == PdfValue::Type::Dict && dict->find("Font"))
                    return false;
                break;
            }
            case key("Do"):
                if (!drawForm(resources, value(1), state, depth))
                    return false;
                break;
            case key("ID"):
                lexer.skipInlineImage();
                break;
            default:
                break;
            }
            operands.clear();
            values.clear();
            stringsUsed = 0;
        }
        return true;
    }

    bool drawForm(const PdfValue* resources, const PdfValue& name, const State& state, int depth) {
        if (name.type != PdfValue::Type::Name)
            return true;
        const PdfValue* ref = entry(resources, "XObject", name.text);
        const PdfValue* form = reader.m_objects->resolve(ref);
        // An object that does not resolve here may for the engine, and be a form with text.
        if (!form || form->type != PdfValue::Type::Dict)
            return false;
        const PdfValue* subtype = reader.m_objects->resolve(form->find("Subtype"));
        if (!subtype || !subtype->isName("Form"))
            return true; // an image
        if (depth >= maxFormDepth || --formsLeft < 0 || formsOpen.contains(form) ||
            ref->type != PdfValue::Type::Ref)
            return false;
        QByteArray& data = reader.m_scratch->forms[size_t(depth)];
        if (!reader.m_objects->streamData(ref, bytesLeft, data))
            return false;
        bytesLeft -= data.size();
        State inner = state;
        inner.local = Affine{};
        if (const PdfValue* matrix = reader.m_objects->resolve(form->find("Matrix"));
            matrix && matrix->type == PdfValue::Type::Array && matrix->items.size() == 6) {
            inner.local =
                Affine{number(matrix->items[0]), number(matrix->items[1]), number(matrix->items[2]),
                       number(matrix->items[3]), number(matrix->items[4]), number(matrix->items[5])};
            inner.ctm = inner.local.then(state.ctm);
        }
        const PdfValue* own = reader.m_objects->resolve(form->find("Resources"));
        formsOpen.insert(form);
        const bool read =
            run(data, own && own->type == PdfValue::Type::Dict ? own : resources, inner, depth + 1);
        formsOpen.remove(form);
        return read;
    }

    // Whether the engine reads this page's lines as running across. It decides that for the whole page
    // from how much of the width and of the height its text covers, and an object of one character
    // takes that direction (otherwise its own). A page drawn a character at a time is counted only when
    // its text covers most of its width, and more of it than of its height, by the characters' advances.
    bool linesRunAcross() const {
        if (!singleGlyphObjects || spans.empty())
            return true;
        // Whole points covered, as the engine counts them, over the text's extent (the spans' ranges
        // from `range`).
        std::vector<char>& covered = reader.m_scratch->covered;
        const auto share = [&](auto range) {
            double low = 1e300, high = -1e300;
            for (const QRectF& span : spans) {
                const auto [from, to] = range(span);
                low = std::min(low, from);
                high = std::max(high, to);
            }
            const qint64 cells = qint64(std::min(high - low, 1e6)) + 1;
            covered.assign(size_t(std::max<qint64>(cells, 1)), 0);
            for (const QRectF& span : spans) {
                const auto [from, to] = range(span);
                for (qint64 x = qint64(from - low); x < qint64(to - low) && x < cells; ++x)
                    covered[size_t(x)] = 1;
            }
            return double(std::count(covered.begin(), covered.end(), 1)) / double(cells);
        };
        const auto across = [](const QRectF& span) {
            return std::pair(span.left(), span.right());
        };
        const auto down = [](const QRectF& span) {
            return std::pair(span.top() - 0.25 * span.height(), span.top() + 0.95 * span.height());
        };
        const double horizontal = share(across);
        return horizontal > 0.85 || horizontal > share(down) + 0.1;
    }
};

PdfTextReader::PdfTextReader(QByteArrayView bytes) : PdfTextReader(std::make_shared<PdfFileObjects>(bytes)) {}

PdfTextReader::PdfTextReader(std::shared_ptr<PdfFileObjects> objects)
    : m_objects(std::move(objects)), m_scratch(std::make_unique<Scratch>()) {}

PdfTextReader::~PdfTextReader() = default;

bool PdfTextReader::readsRightToLeft() {
    if (!m_direction) {
        const PdfValue* catalog = m_objects->catalog();
        const PdfValue* preferences =
            catalog ? m_objects->resolve(catalog->find("ViewerPreferences")) : nullptr;
        const PdfValue* direction = preferences && preferences->type == PdfValue::Type::Dict
                                        ? m_objects->resolve(preferences->find("Direction"))
                                        : nullptr;
        // Only a catalog read tells; where it is not, the document is taken to read right to left.
        m_direction = !catalog || (direction && !direction->isName("L2R"));
    }
    return *m_direction;
}

int PdfTextReader::pageCount() const {
    const PdfPageTree& tree = m_objects->tree();
    return tree.status == PdfPageTree::Status::Read ? int(tree.pages.size()) : 0;
}

std::optional<QString> PdfTextReader::text(int page) {
    std::optional<PageText> read = this->read(page);
    return read ? std::optional<QString>(std::move(read->text)) : std::nullopt;
}

std::optional<PdfTextReader::PageText> PdfTextReader::read(int page) {
    const PdfValue* dict = m_objects->page(page);
    // On a turned page the engine orders objects along the turned lines; a document read right to left
    // has every line put in that order.
    if (!dict || m_objects->limitReached() || m_objects->malformed() ||
        m_objects->tree().pages.value(page).quarterTurns != 0 || readsRightToLeft())
        return std::nullopt;
    Content content(*this);
    const PdfValue* contents = m_objects->resolve(dict->find("Contents"));
    // Contents that are missing or do not resolve here may well be found by the engine, which repairs
    // damaged files otherwise (and an empty page costs it little).
    if (!dict->find("Contents") || !contents)
        return std::nullopt;
    QList<const PdfValue*> streams;
    if (const PdfValue* direct = dict->find("Contents");
        direct && direct->type == PdfValue::Type::Ref && contents && contents->type == PdfValue::Type::Dict) {
        streams.append(direct);
    } else if (contents && contents->type == PdfValue::Type::Array) {
        for (const PdfValue& item : contents->items)
            streams.append(&item);
    } else if (contents && contents->type != PdfValue::Type::Null) {
        return std::nullopt;
    }
    // The streams of one page read as one: an operator may begin in one and end in the next.
    QByteArray& data = m_scratch->content;
    if (streams.size() == 1) {
        if (!m_objects->lengthConfirmed(streams.front()) ||
            !m_objects->streamData(streams.front(), content.bytesLeft, data))
            return std::nullopt;
        content.bytesLeft -= data.size();
    } else {
        data.resize(0);
        for (const PdfValue* stream : streams) {
            QByteArray& part = m_scratch->part;
            if (!m_objects->lengthConfirmed(stream) ||
                !m_objects->streamData(stream, content.bytesLeft, part))
                return std::nullopt;
            content.bytesLeft -= part.size();
            data += part;
            data += '\n';
        }
    }
    if (!content.run(data, m_objects->resources(page), Content::State{}, 0) || m_objects->limitReached() ||
        m_objects->malformed())
        return std::nullopt;
    content.writeLine();
    if (content.unsure)
        return std::nullopt;
    PageText read;
    read.text = std::move(content.text);
    read.countable = content.countable && content.linesRunAcross();
    if (read.countable) {
        read.countForm = std::move(content.countForm);
        read.countForm.squeeze();
    }
    return read;
}

bool PdfTextReader::isCountable(QStringView needle) {
    // Characters that stand on the line the way letters do: two of them side by side always overlap,
    // so the engine never reads a line's end between them.
    const auto letterLike = [](char16_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    const auto beside = [](char16_t c) {
        return c < 0x80 && QByteArrayView(".,;:!?()/&%$#@+").contains(char(c));
    };
    if (needle.isEmpty())
        return false;
    char16_t last = 0;
    for (QChar character : needle) {
        const char16_t c = character.unicode();
        if (!letterLike(c) && !(beside(c) && (last == 0 || letterLike(last))))
            return false;
        last = c;
    }
    return true;
}

namespace {

// Occurrences of a needle in text, each after the end of the one before, as the engine counts them.
int occurrences(QStringView text, QStringView needle) {
    int count = 0;
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

// A phrase's hits: the engine finds its words with blank between (spaces and line ends, at least one).
// Each occurrence where our text shows the words whole with one space between is a hit; each hit is an
// occurrence of its letters once breaks and characters outside ASCII are passed over. When the two
// counts agree, so does the engine's. Only for words counted alone too, and phrases that cannot
// overlap themselves (no start of their letters is also their end), so that every occurrence counts.
std::optional<int> countPhrase(QStringView countForm, QStringView needle) {
    if (needle.startsWith(QLatin1Char(' ')))
        return std::nullopt; // a needle's leading space finds only words after a blank
    const QList<QStringView> words = needle.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || !std::all_of(words.begin(), words.end(), PdfTextReader::isCountable))
        return std::nullopt;
    QString spaced;
    QString letters;
    for (QStringView word : words) {
        if (!spaced.isEmpty())
            spaced.append(spaceBreak);
        spaced.append(word.toString().toLower());
        letters.append(word.toString().toLower());
    }
    for (qsizetype length = 1; length < letters.size(); ++length) {
        if (QStringView(letters).first(length) == QStringView(letters).last(length))
            return std::nullopt;
    }
    // A space the engine makes up is a space in its text as much as one the content shows.
    QString blanks = countForm.toString();
    blanks.replace(sureBlank, spaceBreak);
    const int surely = occurrences(blanks, spaced);
    QString joined = countForm.toString();
    joined.remove(countBreak);
    joined.remove(spaceBreak);
    joined.remove(sureBlank);
    joined.remove(unknownCharacter);
    if (occurrences(joined, letters) != surely)
        return std::nullopt;
    return surely;
}

} // namespace

std::optional<int> PdfTextReader::count(QStringView countForm, QStringView needle) {
    if (needle.contains(QLatin1Char(' ')))
        return countPhrase(countForm, needle);
    if (!isCountable(needle))
        return std::nullopt;
    const QString lower = needle.toString().toLower();
    // Every occurrence within unbroken text is one the engine finds, and every one the engine finds is
    // one here once the breaks are passed over: when both counts agree, so does the engine's. (A space
    // the content shows the engine may drop, one it makes up it keeps.)
    const int within = occurrences(countForm, lower);
    QString joined = countForm.toString();
    joined.remove(countBreak);
    joined.remove(spaceBreak);
    const int across = occurrences(joined, lower);
    if (within != across)
        return std::nullopt;
    return within;
}

QString PdfTextReader::searchForm(QStringView text) {
    QString form;
    form.reserve(text.size());
    char16_t last = 0;
    auto put = [&](char16_t c) {
        if (c != last)
            form.append(QChar(c));
        last = c;
    };
    for (QChar character : text) {
        const char16_t c = character.unicode();
        if (c >= 'A' && c <= 'Z') {
            put(c + 32);
        } else if (c > 0x20 && c < 0x7F && c != '-') {
            put(c);
        } else if (c == 0x0130) { // İ, which the engine lowers to "i"
            put('i');
        } else if (c == 0x212A) { // the Kelvin sign, lowered to "k"
            put('k');
        } else if (c >= 0xFB00 && c <= 0xFB06) { // ligatures, which the engine spells out
            static const char* spelled[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
            for (const char* s = spelled[c - 0xFB00]; *s; ++s)
                put(char16_t(*s));
        }
    }
    return form;
}
