#pragma once

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <optional>

// A strict pull reader of JSON text, for reading large stored files straight into value types
// without building a document first. It takes only the plain form of JSON: no byte order mark; the
// four JSON white spaces; strings of valid UTF-8 without raw control characters, whose escapes are
// the eight named ones and \u with four hex digits (every U+FEFF in them is text); numbers in
// JSON's grammar of at most 64 bytes and within the double range; nesting at most kMaxDepth deep;
// nothing but white space after the value. Anything else fails the reading (failed()), and every
// later call then fails too. It is stricter than QJsonDocument (which also takes a few malformed
// escapes, longer numbers and deeper nesting), never more lenient: a caller that must take exactly
// what QJsonDocument takes reads a declined text with it instead, after JsonTextBoms::escaped() (raw,
// QJsonDocument drops a U+FEFF that begins a string).
//
// Use: beginObject() then nextMember(key) until it gives false; beginArray() then nextElement()
// until it gives false; each member's or element's value is read with one of the value calls or
// passed over with skipValue(). Once the top value is read, finish() checks the rest is white space.
class JsonPullReader {
public:
    static constexpr int kMaxDepth = 128;

    // The text of a string between its quotes, checked; `escaped` when it holds a backslash.
    struct String {
        QByteArrayView raw;
        bool escaped = false;
        bool onlyAscii = false; // every byte of `raw` is below 0x80

        QString toString() const;
        // The raw bytes, when the string has no escapes and holds only ASCII.
        std::optional<QByteArrayView> ascii() const;
    };

    // The text of a number, checked against JSON's grammar.
    struct Number {
        QByteArrayView text;
        bool integral = false; // no fraction and no exponent

        // The number as QJsonValue::toDouble() gives it. Nothing for a number the reader does not
        // convert itself (out of the double range, or so small it would round to zero or lose
        // precision).
        std::optional<double> toDouble() const;
        // The number as QJsonValue::toInteger() gives it when it is whole and within the 64-bit
        // signed range; nothing otherwise.
        std::optional<qint64> toInt64() const;
    };

    enum class Kind { Object, Array, String, Number, Bool, Null, Invalid };

    explicit JsonPullReader(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool failed() const { return m_failed; }
    // What the next value is, from its first byte (Invalid at the end or on a byte no value starts
    // with). Reads nothing.
    Kind peek();

    bool beginObject();
    // The next member's key (which must have no escapes), true; false at the object's end (or on
    // a failure).
    bool nextMember(QByteArrayView& key);
    bool beginArray();
    // True when another element follows; false at the array's end (or on a failure).
    bool nextElement();

    bool readString(String& out);
    bool readNumber(Number& out);
    // Reads a null when one comes and gives true; false (reading nothing) for any other value.
    bool takeNull();
    bool skipValue();
    // True when only white space follows.
    bool finish();
    // The bytes not read yet.
    QByteArrayView rest() const { return QByteArrayView(m_at, m_end); }
    // Passes over the next `bytes` bytes in place of reading a value: white space, then the very
    // text of an object this reader took before (so known to be whole and well formed).
    void passOver(qsizetype bytes) { m_at += std::min<qsizetype>(bytes, m_end - m_at); }

    // Fails the reading: for a value of the wrong type or form, found by the caller.
    bool fail() {
        m_failed = true;
        return false;
    }

private:
    void skipSpace();
    bool expect(char c);
    bool enter();
    bool scanString(String& out);
    bool skipLiteral(const char* word, int size);

    const char* m_at;
    const char* m_end;
    int m_depth = 0;
    // No member or element read yet in the innermost open object or array.
    bool m_first = false;
    bool m_failed = false;
};
