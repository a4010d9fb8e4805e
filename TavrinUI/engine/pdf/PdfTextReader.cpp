#include "PdfTextReader.h"

#include "PdfContentLexer.h"
#include "PdfObjectParser.h"
#include "PdfPageBox.h"

#include <QPointF>
#include <QSet>
#include <array>
#include <cmath>
#include <vector>

namespace {

// A page's content and forms together, decoded; far beyond any real page's text.
constexpr qsizetype maxContentBytesPerPage = 16 * 1024 * 1024;
constexpr qsizetype maxCMapBytes = 4 * 1024 * 1024;
constexpr qsizetype maxOperatorsPerPage = 4000000;
constexpr int maxFormDepth = 16;
constexpr int maxFormsPerPage = 10000;
constexpr qsizetype maxCMapEntries = 200000;

const QChar unknownCharacter(0xFFFD); // some character outside ASCII: which one, search never needs

enum class BaseEncoding { Standard, WinAnsi, MacRoman, Unknown };

// A code of a simple font in a standard encoding: the three agree with ASCII on the printable codes
// but for two quotes of the standard encoding, hold no ASCII character above them, and define nothing
// below (the engine then shows the code itself: a control character, never searched for).
std::optional<QString> baseCharacter(BaseEncoding encoding, uchar code) {
    if (encoding == BaseEncoding::Unknown)
        return std::nullopt;
    if (code < 0x20)
        return QString();
    if (code >= 0x7F)
        return QString(unknownCharacter);
    if (encoding == BaseEncoding::Standard && code == 0x27)
        return QString(QChar(0x2019));
    if (encoding == BaseEncoding::Standard && code == 0x60)
        return QString(QChar(0x2018));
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

// Glyph names whose character is ASCII, by that character.
const QHash<QByteArray, QChar>& asciiGlyphNames() {
    static const QHash<QByteArray, QChar> names = [] {
        QHash<QByteArray, QChar> n;
        const char* punctuation[][2] = {{"space", " "},
                                        {"exclam", "!"},
                                        {"quotedbl", "\""},
                                        {"numbersign", "#"},
                                        {"dollar", "$"},
                                        {"percent", "%"},
                                        {"ampersand", "&"},
                                        {"quotesingle", "'"},
                                        {"parenleft", "("},
                                        {"parenright", ")"},
                                        {"asterisk", "*"},
                                        {"plus", "+"},
                                        {"comma", ","},
                                        {"hyphen", "-"},
                                        {"period", "."},
                                        {"slash", "/"},
                                        {"zero", "0"},
                                        {"one", "1"},
                                        {"two", "2"},
                                        {"three", "3"},
                                        {"four", "4"},
                                        {"five", "5"},
                                        {"six", "6"},
                                        {"seven", "7"},
                                        {"eight", "8"},
                                        {"nine", "9"},
                                        {"colon", ":"},
                                        {"semicolon", ";"},
                                        {"less", "<"},
                                        {"equal", "="},
                                        {"greater", ">"},
                                        {"question", "?"},
                                        {"at", "@"},
                                        {"bracketleft", "["},
                                        {"backslash", "\\"},
                                        {"bracketright", "]"},
                                        {"asciicircum", "^"},
                                        {"underscore", "_"},
                                        {"grave", "`"},
                                        {"braceleft", "{"},
                                        {"bar", "|"},
                                        {"braceright", "}"},
                                        {"asciitilde", "~"},
                                        {"nbspace", " "},
                                        {"sfthyphen", "-"},
                                        {"minus", "-"},
                                        {"nonbreakingspace", " "}};
        for (const auto& [name, character] : punctuation)
            n.insert(name, QLatin1Char(character[0]));
        for (char c = 'A'; c <= 'Z'; ++c) {
            n.insert(QByteArray(1, c), QLatin1Char(c));
            n.insert(QByteArray(1, char(c + 32)), QLatin1Char(char(c + 32)));
        }
        return n;
    }();
    return names;
}

// Glyph names of common characters outside ASCII, which an ASCII needle never matches.
bool isOtherKnownGlyph(const QByteArray& name) {
    static const QSet<QByteArray> names = {"quoteright",
                                           "quoteleft",
                                           "quotedblleft",
                                           "quotedblright",
                                           "quotesinglbase",
                                           "quotedblbase",
                                           "endash",
                                           "emdash",
                                           "bullet",
                                           "dagger",
                                           "daggerdbl",
                                           "section",
                                           "paragraph",
                                           "copyright",
                                           "registered",
                                           "trademark",
                                           "degree",
                                           "ellipsis",
                                           "periodcentered",
                                           "dotlessi",
                                           "circumflex",
                                           "tilde",
                                           "macron",
                                           "breve",
                                           "dotaccent",
                                           "ring",
                                           "cedilla",
                                           "hungarumlaut",
                                           "ogonek",
                                           "caron",
                                           "acute",
                                           "dieresis",
                                           "guillemotleft",
                                           "guillemotright",
                                           "guilsinglleft",
                                           "guilsinglright",
                                           "florin",
                                           "perthousand",
                                           "multiply",
                                           "divide",
                                           "plusminus",
                                           "mu",
                                           "sterling",
                                           "yen",
                                           "cent",
                                           "currency",
                                           "brokenbar",
                                           "logicalnot",
                                           "onehalf",
                                           "onequarter",
                                           "threequarters",
                                           "ordfeminine",
                                           "ordmasculine",
                                           "exclamdown",
                                           "questiondown",
                                           "fraction",
                                           "AE",
                                           "ae",
                                           "OE",
                                           "oe",
                                           "Oslash",
                                           "oslash",
                                           "germandbls",
                                           "Eth",
                                           "eth",
                                           "Thorn",
                                           "thorn",
                                           "Lslash",
                                           "lslash",
                                           "Euro",
                                           "rupee",
                                           "onesuperior",
                                           "twosuperior",
                                           "threesuperior",
                                           "lozenge",
                                           "notequal",
                                           "lessequal",
                                           "greaterequal",
                                           "infinity",
                                           "summation",
                                           "product",
                                           "radical",
                                           "integral",
                                           "partialdiff",
                                           "Delta",
                                           "Omega",
                                           "pi",
                                           "approxequal",
                                           "minute",
                                           "second",
                                           "arrowright",
                                           "arrowleft"};
    if (names.contains(name))
        return true;
    // An accented Latin letter: "Eacute", "ccedilla", ...
    static const char* accents[] = {"acute",   "grave", "circumflex", "dieresis", "tilde",  "ring",
                                    "cedilla", "caron", "macron",     "breve",    "ogonek", "dotaccent"};
    const char first = name.isEmpty() ? 0 : name[0];
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
        for (const char* accent : accents) {
            if (name.mid(1) == accent)
                return true;
        }
    }
    return false;
}

// The characters a glyph name stands for, or nothing for a name not known here.
std::optional<QString> glyphNameCharacters(QByteArray name) {
    if (const qsizetype dot = name.indexOf('.'); dot > 0)
        name.truncate(dot); // "a.sc" is a form of "a"
    if (auto it = asciiGlyphNames().constFind(name); it != asciiGlyphNames().cend())
        return QString(*it);
    if (name == "fi" || name == "fl" || name == "ff" || name == "ffi" || name == "ffl")
        return QString::fromLatin1(name);
    if (name == "Idotaccent")
        return QString(QChar(0x0130));
    if (name.startsWith("uni") && name.size() >= 7 && (name.size() - 3) % 4 == 0) {
        QString characters;
        for (qsizetype at = 3; at < name.size(); at += 4) {
            bool ok = false;
            const uint unit = name.mid(at, 4).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            characters.append(QChar(char16_t(unit)));
        }
        return characters;
    }
    if (name.startsWith('u') && name.size() >= 5 && name.size() <= 7) {
        bool ok = false;
        const uint code = name.mid(1).toUInt(&ok, 16);
        if (ok && code <= 0x10FFFF) {
            const char32_t character = code;
            return QString::fromUcs4(&character, 1);
        }
    }
    if (isOtherKnownGlyph(name))
        return QString(unknownCharacter);
    return std::nullopt;
}

QString fromUtf16BigEndian(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    return text;
}

uint codeOf(const QByteArray& bytes) {
    uint code = 0;
    for (qsizetype i = 0; i < bytes.size() && i < 4; ++i)
        code = (code << 8) | uchar(bytes[i]);
    return code;
}

// Reads a /ToUnicode CMap's bfchar and bfrange entries.
QHash<uint, QString> readToUnicode(const QByteArray& cmap) {
    QHash<uint, QString> map;
    PdfObjectParser parser(cmap);
    std::vector<PdfValue> operands;
    enum class Section { None, Char, Range } section = Section::None;
    while (!parser.atEnd() && map.size() < maxCMapEntries) {
        const qsizetype before = parser.position();
        PdfValue value = parser.parse();
        if (parser.position() == before)
            break;
        if (value.type != PdfValue::Type::Keyword) {
            if (section != Section::None)
                operands.push_back(std::move(value));
            continue;
        }
        if (value.text == "beginbfchar") {
            section = Section::Char;
        } else if (value.text == "beginbfrange") {
            section = Section::Range;
        } else if (value.text == "endbfchar") {
            for (size_t i = 0; i + 1 < operands.size(); i += 2) {
                if (operands[i].type == PdfValue::Type::String &&
                    operands[i + 1].type == PdfValue::Type::String)
                    map.insert(codeOf(operands[i].text), fromUtf16BigEndian(operands[i + 1].text));
            }
            section = Section::None;
        } else if (value.text == "endbfrange") {
            for (size_t i = 0; i + 2 < operands.size(); i += 3) {
                const PdfValue& low = operands[i];
                const PdfValue& high = operands[i + 1];
                const PdfValue& target = operands[i + 2];
                if (low.type != PdfValue::Type::String || high.type != PdfValue::Type::String)
                    continue;
                const uint first = codeOf(low.text);
                const uint last = codeOf(high.text);
                if (last < first || last - first > 0xFFFF)
                    continue;
                for (uint code = first; code <= last && map.size() < maxCMapEntries; ++code) {
                    if (target.type == PdfValue::Type::Array) {
                        const size_t index = code - first;
                        if (index < target.items.size() && target.items[index].type == PdfValue::Type::String)
                            map.insert(code, fromUtf16BigEndian(target.items[index].text));
                    } else if (target.type == PdfValue::Type::String) {
                        QString characters = fromUtf16BigEndian(target.text);
                        if (!characters.isEmpty())
                            characters.back() = QChar(char16_t(characters.back().unicode() + (code - first)));
                        map.insert(code, characters);
                    }
                }
            }
            section = Section::None;
        }
        operands.clear();
    }
    return map;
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

// Characters of the text direction that the engine lays out right to left; a line holding one may be
// reordered.
bool isRightToLeft(char16_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0xD800 && c <= 0xDFFF);
}

// Characters an ASCII needle never holds and the engine may leave out of its text (a hyphen ending a
// line, control characters): the count form marks them as a break.
bool isDroppable(char16_t c) {
    return c <= 0x20 || c == '-' || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0xFFFE || c == 0xFFFF;
}

constexpr QChar countBreak(u'\n'); // in the count form: where the engine may see more (or less) than we do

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
        if (auto cmap = m_objects->streamData(toUnicode, maxCMapBytes))
            font->toUnicode = readToUnicode(*cmap);
        font->indexCodes();
    }
    if (subtype && subtype->isName("Type0")) {
        // Two-byte codes, read only through /ToUnicode: other CMaps and character collections are the
        // engine's to know.
        const PdfValue* encoding = m_objects->resolve(dict->find("Encoding"));
        font->twoByte = true;
        font->usable = encoding && (encoding->isName("Identity-H") || encoding->isName("Identity-V")) &&
                       !font->toUnicode.isEmpty();
        // Identity codes are the glyphs' numbers, whose advances the descendant font lists.
        const PdfValue* descendants = m_objects->resolve(dict->find("DescendantFonts"));
        const PdfValue* cidFont =
            descendants && descendants->type == PdfValue::Type::Array && !descendants->items.empty()
                ? m_objects->resolve(&descendants->items[0])
                : nullptr;
        if (font->usable && encoding->isName("Identity-H") && cidFont &&
            cidFont->type == PdfValue::Type::Dict) {
            font->measured = true;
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
    if (descriptor && descriptor->type == PdfValue::Type::Dict) {
        const PdfValue* flags = m_objects->resolve(descriptor->find("Flags"));
        if (flags && flags->isNumber() && std::isfinite(flags->number))
            symbolic |= (qint64(flags->number) & 4) != 0;
        embedded =
            descriptor->find("FontFile") || descriptor->find("FontFile2") || descriptor->find("FontFile3");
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
    for (int code = 0; code < 256; ++code)
        font->simple[code] = baseCharacter(base, uchar(code));
    if (differences && differences->type == PdfValue::Type::Array) {
        int code = -1;
        for (const PdfValue& item : differences->items) {
            if (item.isNumber() && std::isfinite(item.number)) {
                code = item.number >= 0 && item.number < 256 ? int(item.number) : -1;
            } else if (item.type == PdfValue::Type::Name && code >= 0 && code < 256) {
                font->simple[code] = glyphNameCharacters(item.text);
                ++code;
            }
        }
    }
    font->usable = true;
    // A Type 3 font's advances are in its own glyph space; the others' in thousandths of the size.
    const PdfValue* firstChar = m_objects->resolve(dict->find("FirstChar"));
    const PdfValue* widths = m_objects->resolve(dict->find("Widths"));
    if (!subtype->isName("Type3") && firstChar && firstChar->isNumber() && widths &&
        widths->type == PdfValue::Type::Array) {
        font->measured = true;
        int code = int(std::clamp(firstChar->number, 0.0, 256.0));
        for (const PdfValue& item : widths->items) {
            if (code > 0xFF)
                break;
            const PdfValue* width = m_objects->resolve(&item);
            font->simpleWidths[code++] =
                width && width->isNumber() && std::isfinite(width->number) ? width->number : 0;
        }
    }
    return *font;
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
    };
    std::optional<Glyph> lastGlyph;
    std::array<Glyph, 7> recent{}; // the last glyphs drawn, for a glyph drawn again over one of them
    int recentCount = 0;
    int recentNext = 0;
    int objects = 0;
    bool kerned = false;        // a TJ adjustment since the last glyph
    double lineY = 0;           // the line the engine may be putting objects in order along
    double lineMaxX = -1e300;   // the rightmost start of an object on that line
    double lineLastWidth = 0;   // the width of that line's last character, on the page
    std::vector<QRectF>& spans; // page-level objects' extents, for the page's writing direction
    bool reordered = false;     // the engine may read some of the page's objects in another order
    bool singleGlyphObjects = false;

    struct State {
        Affine ctm;
        const Font* font = nullptr;
        double fontSize = 0;
        double horizontalScale = 1;
        double charSpacing = 0;
        double wordSpacing = 0;
        double leading = 0;
        double rise = 0;
    };

    // One text-showing operator's strings, as the engine sees one object.
    struct Shown {
        size_t hash = 0; // of the codes shown, for telling a repeat (a collision only costs the count)
        qsizetype length = 0;
        const Font* font = nullptr;
        double size = 0;
        QPointF start;
        double widest = 0;   // its widest character, on the page
        double advance = 0;  // its length, on the page
        double pageSize = 0; // the font's size on the page
        int glyphs = 0;
        bool ink = false; // shows something other than spaces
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
            countForm.append(QChar(char16_t(c + 32)));
        } else if (c > 0x20 && c < 0x7F && c != '-') {
            countForm.append(QChar(c));
        } else if (c == 0x0130) {
            countForm.append(QLatin1Char('i'));
        } else if (c == 0x212A) {
            countForm.append(QLatin1Char('k'));
        } else if (c >= 0xFB00 && c <= 0xFB06) {
            static const char* spelled[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
            countForm.append(QLatin1String(spelled[c - 0xFB00]));
        } else if (isDroppable(c)) {
            countForm.append(countBreak);
        } else {
            if (isRightToLeft(c))
                countable = false;
            countForm.append(unknownCharacter);
        }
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
        if (!firstOfObject && (kerned || std::abs(state.charSpacing) > 0.001))
            joined = false;
        if (!joined)
            countForm.append(countBreak);
        for (QChar c : characters)
            putCount(c.unicode());
        if (characters.isEmpty())
            countForm.append(countBreak);
        // The engine drops a glyph drawn again where one of the last few stands.
        for (int i = 0; i < recentCount; ++i) {
            const Glyph& other = recent[i];
            if (other.code == code && other.font == font &&
                std::abs(other.origin.x() - origin.x()) < 0.1 * size &&
                std::abs(other.origin.y() - origin.y()) < 0.1 * size)
                countable = false;
        }
        Glyph glyph{code, font, origin, end, size, m, objects};
        recent[size_t(recentNext)] = glyph;
        recentNext = (recentNext + 1) % int(recent.size());
        recentCount = std::min(recentCount + 1, int(recent.size()));
        lastGlyph = glyph;
        kerned = false;
        if (firstOfObject)
            shown.start = origin;
        shown.widest = std::max(shown.widest, width / 1000 * size);
        ++shown.glyphs;
        shown.pageSize = size;
        shown.ink |=
            std::any_of(characters.begin(), characters.end(), [](QChar c) { return c != QLatin1Char(' '); });
        shown.advance += end.x() - origin.x();
    }

    // Shows one string at the text matrix, which it moves on; false when the page cannot be read.
    bool show(const State& state, Affine& tm, QByteArrayView bytes, Shown& shown) {
        if (bytes.isEmpty())
            return true;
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
            text += *characters;
            const Affine m = tm.then(state.ctm);
            const double width = font.width(code);
            double advance = width / 1000 * state.fontSize + state.charSpacing;
            if (!font.twoByte && code == 0x20)
                advance += state.wordSpacing;
            advance *= state.horizontalScale;
            const QPointF origin = m.map(0, state.rise);
            const QPointF end = m.map(advance, state.rise);
            followGlyph(state, m, code, *characters, width, origin, end, shown, firstString && i == 0);
            tm = Affine::translation(advance, 0).then(tm);
        }
        return true;
    }

    // After each text-showing operator: what the engine does with whole objects. It puts the objects of
    // one line in order of where they start, and drops one that repeats one of the last few at nearly
    // the same place.
    void followObject(const Shown& shown, std::vector<Shown>& lastShown, int depth) {
        if (shown.length == 0 || !shown.font)
            return;
        ++objects;
        for (const Shown& other : lastShown) {
            if (other.font == shown.font && other.size == shown.size && other.length == shown.length &&
                other.hash == shown.hash &&
                std::abs(other.start.x() - shown.start.x()) < 0.95 * std::max(other.widest, shown.widest) &&
                std::abs(other.start.y() - shown.start.y()) <=
                    std::max(shown.advance + shown.widest, 2 * shown.widest) / 8 + 0.01)
                countable = false;
        }
        if (lastShown.size() < 5)
            lastShown.push_back(shown);
        else
            lastShown[size_t(objects % 5)] = shown;
        if (shown.widest <= 0)
            return;
        // Objects of spaces alone may have no extent, and the engine passes over them.
        if (!shown.ink)
            return;
        if (shown.glyphs == 1)
            singleGlyphObjects = true;
        // Where advances are not known, starts are known where the text was placed, and are lower bounds
        // elsewhere; a character is taken to be at most as wide as the font's size.
        const double threshold = std::max({lineLastWidth, shown.widest, shown.pageSize});
        if (std::abs(shown.start.y() - lineY) <= threshold) {
            if (shown.start.x() < lineMaxX - 1e-6)
                reordered = true;
            lineMaxX = std::max(lineMaxX, shown.start.x());
        } else {
            lineMaxX = shown.start.x();
        }
        lineY = shown.start.y();
        lineLastWidth = std::max(shown.widest, shown.pageSize);
        // Only extents on a page of any real size; a file may place text anywhere (and the engine does not
        // count text far off the page).
        const auto onPage = [](double v) {
            return std::isfinite(v) && std::abs(v) < 1e6;
        };
        if (depth == 0 && onPage(shown.start.x()) && onPage(shown.start.y()) && onPage(shown.advance) &&
            onPage(shown.pageSize))
            spans.push_back(QRectF(shown.start.x(), shown.start.y(), shown.advance, shown.pageSize));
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
        };
        const auto showOne = [&](QByteArrayView string) {
            Shown shown;
            if (!show(state, tm, string, shown))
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
                for (const PdfValue& item : value(1).items) {
                    if (item.isNumber()) {
                        const double adjust = number(item);
                        tm = Affine::translation(-adjust / 1000 * state.fontSize * state.horizontalScale, 0)
                                 .then(tm);
                        if (adjust != 0)
                            kerned = true;
                    } else if (item.type == PdfValue::Type::String && !show(state, tm, item.text, shown)) {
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
                break;
            case key("BT"):
                tm = lineStart = Affine{};
                break;
            case key("cm"):
                state.ctm =
                    Affine{numberAt(6), numberAt(5), numberAt(4), numberAt(3), numberAt(2), numberAt(1)}.then(
                        state.ctm);
                break;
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
        if (!form || form->type != PdfValue::Type::Dict)
            return true;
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
        if (const PdfValue* matrix = reader.m_objects->resolve(form->find("Matrix"));
            matrix && matrix->type == PdfValue::Type::Array && matrix->items.size() == 6)
            inner.ctm = Affine{number(matrix->items[0]), number(matrix->items[1]), number(matrix->items[2]),
                               number(matrix->items[3]), number(matrix->items[4]), number(matrix->items[5])}
                            .then(state.ctm);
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
    if (!dict || m_objects->limitReached())
        return std::nullopt;
    Content content(*this);
    const PdfValue* contents = m_objects->resolve(dict->find("Contents"));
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
        if (!m_objects->streamData(streams.front(), content.bytesLeft, data))
            return std::nullopt;
        content.bytesLeft -= data.size();
    } else {
        data.resize(0);
        for (const PdfValue* stream : streams) {
            QByteArray& part = m_scratch->part;
            if (!m_objects->streamData(stream, content.bytesLeft, part))
                return std::nullopt;
            content.bytesLeft -= part.size();
            data += part;
            data += '\n';
        }
    }
    if (!content.run(data, m_objects->resources(page), Content::State{}, 0) || m_objects->limitReached() ||
        content.reordered)
        return std::nullopt;
    PageText read;
    read.text = std::move(content.text);
    read.countable = content.countable && content.linesRunAcross() &&
                     m_objects->tree().pages.value(page).quarterTurns == 0;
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
        return QByteArrayView(".,;:!?()/&%$#@+").contains(char(c));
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

} // namespace

std::optional<int> PdfTextReader::count(QStringView countForm, QStringView needle) {
    if (!isCountable(needle))
        return std::nullopt;
    const QString lower = needle.toString().toLower();
    // Every occurrence within unbroken text is one the engine finds, and every one the engine finds is
    // one here once the breaks are passed over: when both counts agree, so does the engine's.
    const int within = occurrences(countForm, lower);
    QString joined = countForm.toString();
    joined.remove(countBreak);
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
