#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <utility>
#include <vector>

// A PDF object as read from a file's bytes: enough of the syntax to walk a page tree. Strings are
// skipped (their content is never needed), streams are not decoded here.
struct PdfValue {
    enum class Type { Null, Bool, Number, Name, String, Array, Dict, Ref, Keyword };

    Type type = Type::Null;
    double number = 0;                                    // Number; Ref: object number; Bool: 0 or 1
    int generation = 0;                                   // Ref
    QByteArray text;                                      // Name (without "/"), Keyword
    std::vector<PdfValue> items;                          // Array
    std::vector<std::pair<QByteArray, PdfValue>> entries; // Dict, in file order

    bool isNumber() const { return type == Type::Number; }
    bool isName(QByteArrayView name) const { return type == Type::Name && text == name; }
    // The value under key (the last one when a key repeats), or nullptr.
    const PdfValue* find(QByteArrayView key) const;
};

// Reads one object at a time from a byte range; every read is bounded in depth and never reads past
// the end. Malformed syntax gives a Null value and stops at the offending byte.
class PdfObjectParser {
public:
    explicit PdfObjectParser(QByteArrayView bytes, qsizetype position = 0)
        : m_bytes(bytes), m_pos(position) {}

    PdfValue parse();
    qsizetype position() const { return m_pos; }
    void setPosition(qsizetype position) { m_pos = position; }
    bool atEnd();
    // Skips white space and comments.
    void skipSpace();

    static bool isSpace(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }
    static bool isDelimiter(char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }

private:
    PdfValue parseValue(int depth);
    QByteArray regularRun();
    void skipLiteralString();

    QByteArrayView m_bytes;
    qsizetype m_pos;
};
