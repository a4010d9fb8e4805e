#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUuid>

// What the workspace's JSON writers write alike, straight into bytes: texts exactly, UUIDs as
// upper-case hyphenated text, numbers in their shortest form, dates as seconds since 2001 and bytes
// as Base64 text. A non-finite number or an invalid date, which JSON cannot hold, is written as 0
// and remembered.
class JsonBytesWriter {
public:
    enum class Numbers {
        Shortest,
        // As a QJsonValue of the double writes it: a whole number up to 2^53 as an integer
        // (1000000000000000, not 1e+15).
        AsQJsonValue,
    };
    explicit JsonBytesWriter(QByteArray& out, Numbers numbers = Numbers::Shortest)
        : m_out(out), m_numbers(numbers) {}

    // False once a non-finite number or an invalid date was met.
    bool wroteOnlyFiniteNumbers() const { return m_finite; }

    static constexpr qsizetype kUuidChars = 36;
    // The 36 characters of `id`'s text (upper-case, hyphenated, no braces) into `out`.
    static void uuidChars(const QUuid& id, char* out);

protected:
    // As QJsonDocument writes a text (the two escapes that must be, the five named controls, \u00xx
    // for the other controls, everything else as UTF-8), except for two UTF-16 units that reading
    // would not give back, which are written as \uxxxx: one that is no whole character (a lone
    // surrogate, which UTF-8 cannot hold) and U+FEFF (which QJsonDocument drops at a text's start).
    void string(const QString& text);
    void uuid(const QUuid& id); // as a JSON text
    void number(double value);
    void integer(qint64 value);
    void date(const QDateTime& time);
    void bytes(const QByteArray& data);
    // An anchor's quads: an array of arrays of numbers.
    void quads(const QList<QList<double>>& quads);

    QByteArray& m_out;

private:
    Numbers m_numbers;
    bool m_finite = true;
};
