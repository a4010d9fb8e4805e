#include "PdfTextReader.h"

#include "PdfObjectParser.h"
#include "PdfPageBox.h"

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

// The linear part of a transformation, which is all that tells whether text is drawn at some size.
struct Linear {
    double a = 1, b = 0, c = 0, d = 1;
    Linear then(const Linear& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
};

bool isNumericStart(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

} // namespace

struct PdfTextReader::Font {
    bool usable = false; // otherwise any text shown in it leaves the page to the engine
    bool twoByte = false;
    QHash<uint, QString> toUnicode;
    std::array<std::optional<QString>, 256> simple; // a simple font's codes by its encoding

    // Appends the characters of a shown string; false when a code cannot be read.
    bool decode(const QByteArray& bytes, QString& out) const {
        if (!usable)
            return bytes.isEmpty();
        if (twoByte) {
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
                auto it = toUnicode.constFind((uint(uchar(bytes[i])) << 8) | uchar(bytes[i + 1]));
                if (it == toUnicode.cend())
                    return false;
                out += *it;
            }
            return bytes.size() % 2 == 0;
        }
        for (char byte : bytes) {
            const uchar code = uchar(byte);
            if (auto it = toUnicode.constFind(code); it != toUnicode.cend()) {
                out += *it;
                continue;
            }
            if (!simple[code])
                return false;
            out += *simple[code];
        }
        return true;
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
    }
    if (subtype && subtype->isName("Type0")) {
        // Two-byte codes, read only through /ToUnicode: other CMaps and character collections are the
        // engine's to know.
        const PdfValue* encoding = m_objects->resolve(dict->find("Encoding"));
        font->twoByte = true;
        font->usable = encoding && (encoding->isName("Identity-H") || encoding->isName("Identity-V")) &&
                       !font->toUnicode.isEmpty();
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
    return *font;
}

// One page's reading: the content streams and forms it draws, interpreted for the text they show.
struct PdfTextReader::Content {
    PdfTextReader& reader;
    QString text;
    qsizetype bytesLeft = maxContentBytesPerPage;
    qsizetype operatorsLeft = maxOperatorsPerPage;
    int formsLeft = maxFormsPerPage;
    QSet<const PdfValue*> formsOpen; // the forms being read, to stop a form that draws itself

    struct State {
        Linear ctm;
        const Font* font = nullptr;
        double fontSize = 0;
        double horizontalScale = 1;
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

    bool show(const State& state, const Linear& tm, const PdfValue& string) {
        if (string.type != PdfValue::Type::String || string.text.isEmpty())
            return true;
        if (!state.font)
            return false;
        // The engine leaves out text drawn at no width; where that is, only it can tell.
        const Linear m = tm.then(state.ctm);
        if (std::abs(state.fontSize * state.horizontalScale) * std::hypot(m.a, m.b) < 1e-3)
            return false;
        return state.font->decode(string.text, text);
    }

    // An operand as read: a number stays its bytes until an operator needs its value (most never do).
    struct Operand {
        bool isNumber = false;
        QByteArrayView raw;   // a number's bytes
        qsizetype value = -1; // otherwise its index among the values read since the last operator
    };

    // The operators that matter here, by their bytes (at most three).
    static constexpr quint32 key(const char* op) {
        quint32 k = 0;
        for (int i = 0; op[i]; ++i)
            k = (k << 8) | quint8(op[i]);
        return k;
    }

    // Interprets one content stream (a page's, or a form's); false when the page cannot be read.
    bool run(QByteArrayView data, const PdfValue* resources, State state, int depth) {
        std::vector<State> saved;
        Linear tm;
        std::vector<Operand> operands;
        std::vector<PdfValue> values;
        static const PdfValue none;
        const auto value = [&](size_t fromEnd) -> const PdfValue& {
            if (fromEnd > operands.size() || operands[operands.size() - fromEnd].isNumber)
                return none;
            return values[operands[operands.size() - fromEnd].value];
        };
        const auto numberAt = [&](size_t fromEnd) -> double {
            if (fromEnd > operands.size() || !operands[operands.size() - fromEnd].isNumber)
                return 0;
            const double n = operands[operands.size() - fromEnd].raw.toDouble();
            return std::isfinite(n) ? n : 0;
        };
        qsizetype pos = 0;
        const qsizetype size = data.size();
        while (pos < size) {
            const char c = data[pos];
            if (PdfObjectParser::isSpace(c)) {
                ++pos;
                continue;
            }
            if (c == '%') {
                while (pos < size && data[pos] != '\n' && data[pos] != '\r')
                    ++pos;
                continue;
            }
            if (operands.size() > 64) { // no operator takes more: a stray run is not kept
                operands.clear();
                values.clear();
            }
            if (isNumericStart(c)) {
                const qsizetype start = pos;
                while (pos < size && !PdfObjectParser::isSpace(data[pos]) &&
                       !PdfObjectParser::isDelimiter(data[pos]))
                    ++pos;
                operands.push_back({true, data.sliced(start, pos - start)});
                continue;
            }
            if (c == '(' || c == '<' || c == '[' || c == '/') {
                PdfObjectParser parser(data, pos);
                values.push_back(parser.parse());
                operands.push_back({false, {}, qsizetype(values.size() - 1)});
                pos = std::max(parser.position(), pos + 1);
                continue;
            }
            if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
                ++pos;
                continue;
            }
            const qsizetype start = pos;
            while (pos < size && !PdfObjectParser::isSpace(data[pos]) &&
                   !PdfObjectParser::isDelimiter(data[pos]))
                ++pos;
            const QByteArrayView op = data.sliced(start, pos - start);
            if (--operatorsLeft < 0)
                return false;
            quint32 k = 0;
            if (op.size() <= 3) {
                for (char b : op)
                    k = (k << 8) | quint8(b);
            }
            switch (k) {
            case key("Tj"):
            case key("'"):
            case key("\""):
                if (!show(state, tm, value(1)))
                    return false;
                break;
            case key("TJ"):
                for (const PdfValue& item : value(1).items) {
                    if (!show(state, tm, item))
                        return false;
                }
                break;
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
            case key("Tm"):
                tm = {numberAt(6), numberAt(5), numberAt(4), numberAt(3)};
                break;
            case key("BT"):
                tm = Linear{};
                break;
            case key("cm"):
                state.ctm = Linear{numberAt(6), numberAt(5), numberAt(4), numberAt(3)}.then(state.ctm);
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
                // An inline image's data runs to an "EI" between white space.
                pos = std::min(pos + 1, size);
                for (;;) {
                    const qsizetype end = data.indexOf(QByteArrayView("EI"), pos);
                    if (end < 0) {
                        pos = size;
                        break;
                    }
                    pos = end + 2;
                    if ((end == 0 || PdfObjectParser::isSpace(data[end - 1])) &&
                        (pos >= size || PdfObjectParser::isSpace(data[pos])))
                        break;
                }
                break;
            default:
                break;
            }
            operands.clear();
            values.clear();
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
        std::optional<QByteArray> data = reader.m_objects->streamData(ref, bytesLeft);
        if (!data)
            return false;
        bytesLeft -= data->size();
        State inner = state;
        if (const PdfValue* matrix = reader.m_objects->resolve(form->find("Matrix"));
            matrix && matrix->type == PdfValue::Type::Array && matrix->items.size() == 6)
            inner.ctm = Linear{number(matrix->items[0]), number(matrix->items[1]), number(matrix->items[2]),
                               number(matrix->items[3])}
                            .then(state.ctm);
        const PdfValue* own = reader.m_objects->resolve(form->find("Resources"));
        formsOpen.insert(form);
        const bool read =
            run(*data, own && own->type == PdfValue::Type::Dict ? own : resources, inner, depth + 1);
        formsOpen.remove(form);
        return read;
    }
};

PdfTextReader::PdfTextReader(QByteArrayView bytes) : m_objects(std::make_unique<PdfFileObjects>(bytes)) {}

PdfTextReader::~PdfTextReader() = default;

int PdfTextReader::pageCount() const {
    const PdfPageTree& tree = m_objects->tree();
    return tree.status == PdfPageTree::Status::Read ? int(tree.pages.size()) : 0;
}

std::optional<QString> PdfTextReader::text(int page) {
    const PdfValue* dict = m_objects->page(page);
    if (!dict || m_objects->limitReached())
        return std::nullopt;
    Content content{*this};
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
    QByteArray data;
    for (const PdfValue* stream : streams) {
        std::optional<QByteArray> part = m_objects->streamData(stream, content.bytesLeft);
        if (!part)
            return std::nullopt;
        content.bytesLeft -= part->size();
        data += *part;
        data += '\n';
    }
    if (!content.run(data, m_objects->resources(page), Content::State{}, 0) || m_objects->limitReached())
        return std::nullopt;
    return content.text;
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
