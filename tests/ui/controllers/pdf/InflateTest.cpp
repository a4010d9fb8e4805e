/*
 * Checks inflateStream, which takes a raw zlib stream and a limit on output and returns a result
 * that tests false on damage or when the output would pass the limit. zlibStream drops the
 * four-byte length that qCompress puts before the zlib data.
 */
#include "pdf/Inflate.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QByteArray zlibStream(const QByteArray& data, int level) {
    return qCompress(data, level).mid(4);
}

TEST(Inflate, ReadsWhatZlibWritesAtEveryLevel) {
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "12 0 obj << /Type /Page /MediaBox [0 0 612 792] >> endobj " + QByteArray::number(i);
    QByteArray noise(50000, 0);
    QRandomGenerator generator(7);
    for (char& c : noise)
        c = char(generator.bounded(256));
    for (const QByteArray& data : {text, noise, QByteArray("x")}) {
        for (int level : {0, 1, 6, 9}) {
            auto out = inflateStream(zlibStream(data, level), 10 * 1024 * 1024);
            ASSERT_TRUE(out) << "level " << level << " size " << data.size();
            EXPECT_EQ(*out, data);
        }
    }
}

TEST(Inflate, StopsAtTheOutputLimitAndOnDamage) {
    QByteArray zeros(1 << 20, 0);
    QByteArray packed = zlibStream(zeros, 9);
    EXPECT_FALSE(inflateStream(packed, 1000));
    // An output exactly at the limit (1 MiB of zeros, limit 1 << 20) is still accepted.
    EXPECT_TRUE(inflateStream(packed, 1 << 20));

    QByteArray damaged = packed;
    damaged.truncate(damaged.size() / 2);
    EXPECT_FALSE(inflateStream(damaged, 1 << 21));
    EXPECT_FALSE(inflateStream(QByteArray("\x78\x9c\xff\xff\xff\xff", 6), 1000));
}

} // namespace
