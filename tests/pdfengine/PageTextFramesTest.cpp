/*
 * Checks that PageTextFrames streams survive being cut into pieces and that damage is caught.
 * Frames built with encode and pageFrame are joined into one stream and fed to a Reader in slices
 * of several sizes. They are then read back with textOf and characterCountOf. The Reader is given
 * bytes through append and drained with next until it needs more, and the first error ends the
 * read. The second test alters one field of a middle frame at a time and expects only the frame
 * before it back.
 */
#include "pdfengine/text/PageTextFrames.h"

#include <QList>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

using PageTextFrames::Kind;

// What a reader gives for a stream fed `step` bytes at a time: the frames, then the damage if any.
struct Read {
    // Frames in the order next gave them, up to the first error.
    QList<PageTextFrames::Frame> frames;
    QString damage;
};

// Appends one slice at a time, the last shortened to what remains: 10 bytes at step 4 go in as 4,
// 4 and 2. After each append it drains every whole frame, and it returns at the first error, so no
// later slice is fed.
Read readAll(const QByteArray& stream, qsizetype step) {
    PageTextFrames::Reader reader;
    Read read;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        reader.append(QByteArrayView(stream).sliced(at, std::min(step, stream.size() - at)));
        for (;;) {
            auto next = reader.next();
            // An error result means the reader is damaged, so reading stops here.
            if (!next) {
                read.damage = next.error();
                return read;
            }
            // A result holding no frame means the bytes so far end inside a frame, so the next
            // slice is needed.
            if (!next->has_value())
                break;
            read.frames.append(**next);
        }
    }
    return read;
}

// Every kind of text a page may hold comes back unit for unit with its count of characters, however the
// stream is cut on its way.
TEST(PageTextFrames, PagesComeBackWholeHoweverTheStreamIsCut) {
    // The last text is 70000 units long, so its payload is well past 65535 bytes.
    const QList<QString> texts = {
        QString(),
        QStringLiteral("In the High Court\r\nof Judicature"),
        QString::fromUtf16(u"न्यायालय café \U0001F600 ﬁ"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate") + QChar(0xDC00), // as an engine may give
        QString(70000, QLatin1Char('x')),
    };
    // The count given to pageFrame beside each text; -1 is accepted as a count.
    const QList<int> counts = {0, -1, 17, 16, 70000};
    QByteArray stream = PageTextFrames::encode(Kind::Opened, quint32(texts.size()));
    for (int page = 0; page < texts.size(); ++page)
        stream += PageTextFrames::pageFrame(page, texts[page], counts[page]);
    stream += PageTextFrames::encode(Kind::End, quint32(texts.size()));
    // One byte, a small odd width, a common buffer size and the whole stream at once, so headers
    // and text are split at many points.
    for (qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096), stream.size()}) {
        SCOPED_TRACE(step);
        const Read read = readAll(stream, step);
        EXPECT_TRUE(read.damage.isEmpty()) << qPrintable(read.damage);
        // Opened, then one Page frame per text, then End.
        ASSERT_EQ(read.frames.size(), texts.size() + 2);
        EXPECT_EQ(read.frames.front().kind, Kind::Opened);
        EXPECT_EQ(read.frames.front().page, quint32(texts.size()));
        for (int page = 0; page < texts.size(); ++page) {
            EXPECT_EQ(read.frames[page + 1].kind, Kind::Page);
            EXPECT_EQ(read.frames[page + 1].page, quint32(page));
            EXPECT_EQ(PageTextFrames::textOf(read.frames[page + 1]), texts[page]);
            EXPECT_EQ(PageTextFrames::characterCountOf(read.frames[page + 1]), counts[page]);
        }
        EXPECT_EQ(read.frames.back().kind, Kind::End);
    }
}

// A damaged frame is noticed where it lands: the frames before it are given, it and everything after
// it are not, and the reader stays damaged.
TEST(PageTextFrames, DamageEndsTheStreamAtTheFrameItLandsIn) {
    const QByteArray first = PageTextFrames::pageFrame(0, QStringLiteral("first page"));
    const QByteArray second = PageTextFrames::pageFrame(1, QStringLiteral("second page"));
    const QByteArray third = PageTextFrames::pageFrame(2, QStringLiteral("third page"));
    // Joins first, a damaged copy of second and third, so a sound frame stands on each side of the
    // damage.
    const auto with = [&](const std::function<void(QByteArray&)>& damage) {
        QByteArray frame = second;
        damage(frame);
        return first + frame + third;
    };
    // Toggles the lowest bit of the byte at the given offset of the frame.
    const auto flip = [](qsizetype at) {
        return [at](QByteArray& f) {
            f[at] = char(f[at] ^ 0x01);
        };
    };
    // Overwrites four bytes at the offset with a little-endian value; offset 12 is the field the
    // cases below call the length.
    const auto setU32 = [](qsizetype at, quint32 value) {
        return [at, value](QByteArray& f) {
            qToLittleEndian<quint32>(value, f.data() + at);
        };
    };
    // kMaxPayload + 2 is even, so only the limit is exceeded, while 7 cannot be whole two-byte
    // units. The four bytes fe ff ff ff, read little-endian as a signed 32-bit count, are -2.
    const struct {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"frame mark", with(flip(0))},
        {"unknown kind", with(flip(4))},
        {"reserved byte set", with(flip(6))},
        {"page number", with(flip(8))},
        {"a byte of text", with(flip(PageTextFrames::kHeaderSize + 3))},
        {"the check itself", with(flip(second.size() - 1))},
        {"length beyond any page", with(setU32(12, PageTextFrames::kMaxPayload + 2))},
        {"odd length of text", with(setU32(12, 7))},
        {"a page without its count", first + PageTextFrames::encode(Kind::Page, 1, "xx") + third},
        {"a count below -1",
         first + PageTextFrames::encode(Kind::Page, 1, QByteArray("\xfe\xff\xff\xff", 4)) + third},
        {"text in an end frame", first + PageTextFrames::encode(Kind::End, 1, "xx") + third},
        {"bytes that are no frame", first + QByteArray(64, 'x') + third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Slices of 5 bytes cut through headers, so damage must be caught across appends.
        const Read read = readAll(c.stream, 5);
        EXPECT_FALSE(read.damage.isEmpty());
        // Only the frame before the damage comes back; the third frame, though sound, is never
        // given.
        ASSERT_EQ(read.frames.size(), 1);
        EXPECT_EQ(PageTextFrames::textOf(read.frames[0]), QStringLiteral("first page"));
    }
}

} // namespace
