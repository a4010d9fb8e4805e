/*
 * Checks that JsonBytesWriter's text for numbers and bytes matches what Qt's own conversions give:
 * each number against QByteArray::number with shortest precision, and each byte array against
 * toBase64 in quotes. A small subclass opens the writer's number and bytes members to the tests,
 * and each call writes into a fresh buffer.
 */
#include "sync/workspace/JsonBytesWriter.h"

#include <QLocale>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// The journal's numbers and bytes are written without Qt's conversions where that is cheaper: the
// text must stay what those conversions gave.
namespace {

// The using declarations make the constructor, number and bytes callable from these tests.
struct Writer : JsonBytesWriter {
    using JsonBytesWriter::bytes;
    using JsonBytesWriter::JsonBytesWriter;
    using JsonBytesWriter::number;
};

// A fresh buffer per call means the result holds only this one number's text.
QByteArray numberText(double value, JsonBytesWriter::Numbers numbers = JsonBytesWriter::Numbers::Shortest) {
    QByteArray out;
    Writer(out, numbers).number(value);
    return out;
}

TEST(JsonBytesWriter, WritesEachNumberAsQtsShortestConversionDoes) {
    QList<double> values{-0.0,
                         0.5,
                         -0.5,
                         99999.5,
                         1e5,
                         -1e5,
                         1e15,
                         1e16,
                         1e21,
                         123456789,
                         0.1,
                         1e-7,
                         std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::lowest(),
                         std::numeric_limits<double>::denorm_min()};
    // Besides the edge values above, every whole number from -120,000 to 120,000 is compared.
    for (int i = -120'000; i <= 120'000; ++i)
        values.append(i);
    for (double v : values)
        ASSERT_EQ(numberText(v), QByteArray::number(v, 'g', QLocale::FloatingPointShortest)) << v;
    // As a QJsonValue writes them: whole numbers up to 2^53 as integers.
    EXPECT_EQ(numberText(1e15, JsonBytesWriter::Numbers::AsQJsonValue), "1000000000000000");
    EXPECT_EQ(numberText(1e5, JsonBytesWriter::Numbers::AsQJsonValue), "100000");
}

TEST(JsonBytesWriter, WritesBytesAsQtsBase64) {
    QRandomGenerator random(7);
    // Sizes 0 to 69 meet every size remainder modulo 3, so each base64 padding case (none, one or
    // two '=') comes up many times; seed 7 keeps the bytes the same on each run.
    for (int size = 0; size < 70; ++size) {
        QByteArray data(size, Qt::Uninitialized);
        for (char& c : data)
            c = char(random.bounded(256));
        QByteArray out;
        Writer(out).bytes(data);
        ASSERT_EQ(out, '"' + data.toBase64() + '"') << size;
    }
}

} // namespace
