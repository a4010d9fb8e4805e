#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <utility>
#include <vector>

// A PDF object as read from a file's bytes: enough of the syntax to walk a page tree and read the text
// of a page's content. Strings hold their bytes with escapes read; streams are not decoded here.
struct PdfValue {
    enum class Type { Null, Bool, Number, Name, String, Array, Dict, Ref, Keyword };

    // Out of line: the members hold PdfValue itself, still incomplete here.
    PdfValue();
    PdfValue(const PdfValue&);
    PdfValue(PdfValue&&) noexcept;
    PdfValue& operator=(const PdfValue&);
    PdfValue& operator=(PdfValue&&) noexcept;
    ~PdfValue();

    Type type = Type::Null;
    double number = 0;           // Number; Ref: object number (fits an int); Bool: 0 or 1
    int generation = 0;          // Ref
    QByteArray text;             // Name (without "/"), Keyword, String (its bytes)
    std::vector<PdfValue> items; // Array
    std::vector<std::pair<QByteArray, PdfValue>> entries; // Dict, in file order

    bool isNumber() const { return type == Type::Number; }
    bool isName(QByteArrayView name) const { return type == Type::Name && text == name; }
    // The value under key (the last one when a key repeats), or nullptr.
    const PdfValue* find(QByteArrayView key) const;
};

// Reads one object at a time from a byte range; every read is bounded in depth and in the number of
// values it makes, and never reads past the end. Malformed syntax gives a Null value and stops at the
// offending byte.
class PdfObjectParser {
public:
    // At most this many values (array items, dictionary entries and nested values) in one object.
    static constexpr qsizetype maxValuesPerObject = 100000;

    // valueBudget, when given, is shared by several parsers (say, all of one file's) and counts down
    // with every value made; once it is spent, parsing stops as if at the end of the bytes.
    explicit PdfObjectParser(QByteArrayView bytes, qsizetype position = 0, qsizetype* valueBudget = nullptr)
        : m_bytes(bytes), m_pos(std::clamp<qsizetype>(position, 0, bytes.size())), m_budget(valueBudget) {}

    // Line ends inside literal strings are kept as written, as the engine reads content streams, not
    // read as one line feed each.
    void keepLineEnds() { m_keepLineEnds = true; }

    PdfValue parse();
    // Steps over one value exactly as parse() would read it, counting it against the same limits,
    // without making anything: for looking through a file cheaply.
    void skip();
    // Whether a value was cut short by a limit (nesting depth or number of values) since this parser
    // was made.
    bool cutShort() const { return m_cutShort; }
    // Whether some object was malformed (a dictionary's key that is no name, a stray delimiter, a lone
    // ">" ending a dictionary, a bare word inside an array or a dictionary, values nested as deep as
    // the limit): what was read is kept, where other readers may repair it otherwise.
    bool malformed() const { return m_malformed; }
    qsizetype position() const { return m_pos; }
    void setPosition(qsizetype position) { m_pos = std::clamp<qsizetype>(position, 0, m_bytes.size()); }
    bool atEnd();
    // Skips white space and comments.
    void skipSpace();

    static constexpr bool isSpace(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }
    static constexpr bool isDelimiter(char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }

private:
    PdfValue parseValue(int depth);
    void skipValue(int depth);
    bool takeValue(int depth);
    bool takeReference(QByteArrayView number, double value);
    QByteArrayView regularRun();
    void skipLiteralString();
    bool atString() const;
    void string(QByteArray& text);
    void literalString(QByteArray& text);

    QByteArrayView m_bytes;
    qsizetype m_pos;
    qsizetype* m_budget;
    bool m_keepLineEnds = false;
    qsizetype m_objectValues = 0;
    int m_generation = 0;    // of the reference takeReference read
    bool m_stop = false;     // the current object hit a limit: unwind
    bool m_cutShort = false; // some object hit a limit
    bool m_malformed = false;
};
