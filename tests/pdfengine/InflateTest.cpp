#include "pdfengine/Inflate.h"

#include <QList>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <optional>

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
    EXPECT_TRUE(inflateStream(packed, 1 << 20));

    QByteArray damaged = packed;
    damaged.truncate(damaged.size() / 2);
    EXPECT_FALSE(inflateStream(damaged, 1 << 21));
    EXPECT_FALSE(inflateStream(QByteArray("\x78\x9c\xff\xff\xff\xff", 6), 1000));
}

TEST(Inflate, AReusedBufferHoldsEachOutputExactlyAndKeepsTheLimit) {
    // One buffer through streams of every size in turn: what a large one left allocated is room for
    // the next, never output and never a way past a smaller limit.
    QByteArray text;
    for (int i = 0; i < 40000; ++i)
        text += "BT /F1 10 Tf " + QByteArray::number(i) + " 0 Td <0001> Tj ET\n";
    const QByteArray zeros(1 << 20, 0);
    struct Step {
        const char* name;
        QByteArray stream;
        qsizetype limit;
        std::optional<QByteArray> expected; // nothing: the call fails
    };
    const Step steps[] = {
        {"a large stream", zlibStream(text, 6), 16 << 20, text},
        {"a small one after it", zlibStream("q 1 0 0 1 0 0 cm Q", 6), 16 << 20,
         QByteArray("q 1 0 0 1 0 0 cm Q")},
        {"one past its limit, smaller than the room left", zlibStream(zeros, 9), 1000, std::nullopt},
        {"an empty one", QByteArray::fromHex("789c030000000001"), 1000, QByteArray()},
        {"a damaged one", zlibStream(text, 6).first(3000), 16 << 20, std::nullopt},
        {"one at its limit exactly", zlibStream(zeros, 9), zeros.size(), zeros},
        {"raw deflate", zlibStream(text, 1).sliced(2), 16 << 20, text},
    };
    QByteArray buffer;
    for (const Step& step : steps) {
        const bool inflated = inflateStream(step.stream, step.limit, buffer);
        EXPECT_EQ(inflated, step.expected.has_value()) << step.name;
        if (inflated && step.expected)
            EXPECT_EQ(buffer, *step.expected) << step.name;
        EXPECT_EQ(inflateStream(step.stream, step.limit), step.expected) << step.name;
    }
}

// Many streams at once, on helper threads or none, give what each gives alone; past the bound on what
// they hold together, the streams not begun are left untried rather than inflated.
TEST(Inflate, ManyStreamsAtOnceGiveWhatEachGivesAlone) {
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "7 0 obj << /Type /Annot /Rect [0 0 10 10] >> " + QByteArray::number(i) + ' ';
    const QByteArray zeros(1 << 20, 0);
    std::vector<QByteArrayView> streams;
    QList<QByteArray> kept;
    for (int i = 0; i < 40; ++i) {
        switch (i % 4) {
        case 0:
            kept.append(zlibStream(text + QByteArray::number(i), 6));
            break;
        case 1:
            kept.append(zlibStream(zeros, 9)); // past the limit below
            break;
        case 2:
            kept.append(zlibStream(text, 6).first(2000)); // damaged
            break;
        default:
            kept.append(zlibStream(QByteArray::number(i), 1).sliced(2)); // raw deflate
        }
    }
    for (const QByteArray& stream : kept)
        streams.push_back(stream);
    const qsizetype limit = 512 * 1024;
    for (int helpers : {0, 3}) {
        SCOPED_TRACE(helpers);
        const std::vector<InflatedStream> all = inflateStreams(streams, limit, 1 << 30, helpers);
        ASSERT_EQ(all.size(), streams.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            EXPECT_TRUE(all[i].tried) << i;
            EXPECT_EQ(all[i].data, inflateStream(streams[i], limit)) << i;
        }
        // A bound a few streams' output passes: no more than that and a stream per thread is held, and
        // whatever was tried is what the stream gives alone.
        const qsizetype bound = 3 * text.size();
        const std::vector<InflatedStream> bounded = inflateStreams(streams, limit, bound, helpers);
        ASSERT_EQ(bounded.size(), streams.size());
        qsizetype held = 0;
        int untried = 0;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (!bounded[i].tried) {
                ++untried;
                continue;
            }
            EXPECT_EQ(bounded[i].data, inflateStream(streams[i], limit)) << i;
            held += bounded[i].data ? bounded[i].data->size() : 0;
        }
        EXPECT_GT(untried, 0);
        EXPECT_LE(held, bound + (helpers + 1) * limit);
    }
    EXPECT_TRUE(inflateStreams({}, limit, limit, 3).empty());
}

} // namespace
