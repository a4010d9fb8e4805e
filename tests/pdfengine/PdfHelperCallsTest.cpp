/*
 * Checks that calls and answers written by encode come back unchanged through a
 * CheckedFrames::Reader and the decoders, and that decodeAnswer refuses any answer that does not
 * fit the call it answers. frameOf sends encoded bytes through a reader, as the link between
 * program and helper would. callOf and renderCall build the calls. decodeAnswer is given the call
 * and the document's page count, with -1 for an Open call, when no count is known yet.
 */
#include "pdfengine/helper/PdfHelperCalls.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace PdfHelperCalls;

// Reads the first frame from the bytes with the same mark and payload limit the link uses, so a
// frame that encode writes beyond those limits fails here.
CheckedFrames::Frame frameOf(const QByteArray& bytes) {
    CheckedFrames::Reader reader(kMark, kMaxPayload);
    reader.append(bytes);
    auto next = reader.next();
    EXPECT_TRUE(next && next->has_value());
    // When no frame came, the expectation above has already failed; an empty Frame is returned so
    // the caller's decode fails as well instead of the test reading an empty result.
    return next && next->has_value() ? **next : CheckedFrames::Frame{};
}

Call callOf(Kind kind, int page = 0) {
    Call call;
    call.kind = kind;
    call.page = page;
    return call;
}

// A 40 by 30 piece at (5, 6) of the page drawn at 80 by 60; the image answers below are checked
// against these 40 by 30 pixels.
Call renderCall() {
    Call call = callOf(Kind::Render, 3);
    call.imageSize = {40, 30};
    call.scaledSize = {80, 60};
    call.clip = {5, 6, 40, 30};
    return call;
}

// Every call reads back as it was sent.
TEST(PdfHelperCalls, CallsReadBackAsSent) {
    Call at = callOf(Kind::SelectionAt, 2);
    at.start = 7;
    at.count = 11;
    Call between = callOf(Kind::SelectionBetween, 1);
    between.from = {1.5, 2.25};
    between.to = {300.125, 400};
    Call find = callOf(Kind::Find, 4);
    find.needle = QStringLiteral("Bail \u00e9t\u00e9");
    for (const Call& call : {callOf(Kind::Open), callOf(Kind::Sizes), renderCall(), callOf(Kind::AllText, 9),
                             at, between, find}) {
        // Each call goes through the whole path: encode, split into a frame, decodeCall.
        const std::optional<Call> read = decodeCall(frameOf(encode(call, 17)));
        ASSERT_TRUE(read) << char(call.kind);
        EXPECT_EQ(read->kind, call.kind);
        // Only the kind of an Open or Sizes call is compared; the loop checks none of their other
        // fields.
        if (call.kind == Kind::Open || call.kind == Kind::Sizes)
            continue;
        EXPECT_EQ(read->page, call.page);
        EXPECT_EQ(read->imageSize, call.imageSize);
        EXPECT_EQ(read->scaledSize, call.scaledSize);
        EXPECT_EQ(read->clip, call.clip);
        EXPECT_EQ(read->start, call.start);
        EXPECT_EQ(read->count, call.count);
        EXPECT_EQ(read->from, call.from);
        EXPECT_EQ(read->to, call.to);
        EXPECT_EQ(read->needle, call.needle);
    }
    // An answer is no call.
    Answer opened;
    opened.kind = Kind::Opened;
    // A frame of an answer's kind must not decode as a call, so the two kinds of message cannot be
    // confused.
    EXPECT_FALSE(decodeCall(frameOf(encode(opened, 1))));
}

// Every answer reads back as the helper sent it, to the call it answers.
TEST(PdfHelperCalls, AnswersReadBackAsSent) {
    Answer opened;
    opened.kind = Kind::Opened;
    opened.pageCount = 3;
    opened.firstPageSize = {612, 792};
    // -1 because an Open call is answered before the page count is known.
    auto read = decodeAnswer(frameOf(encode(opened, 1)), callOf(Kind::Open), -1);
    ASSERT_TRUE(read) << qPrintable(read.error());
    EXPECT_EQ(read->pageCount, 3);
    EXPECT_EQ(read->firstPageSize, QSizeF(612, 792));

    Answer refused;
    refused.kind = Kind::NotOpened;
    refused.refusal = PdfEngineLoad::NeedsPassword;
    read = decodeAnswer(frameOf(encode(refused, 1)), callOf(Kind::Open), -1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->refusal, PdfEngineLoad::NeedsPassword);

    Answer sizes;
    sizes.kind = Kind::PageSizes;
    sizes.sizes = {{612, 792}, {842, 595}, {100.5, 200.25}};
    // Three sizes for a page count of 3; the refusal cases send one size where 2 pages are
    // expected.
    read = decodeAnswer(frameOf(encode(sizes, 2)), callOf(Kind::Sizes), 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sizes, sizes.sizes);

    Answer image;
    image.kind = Kind::Image;
    image.imageSize = {40, 30};
    // 40 pixels of 4 bytes each, so the lines have no gaps. The refusal cases change this to a
    // 41-pixel width or to 200 bytes a line.
    image.bytesPerLine = 160;
    read = decodeAnswer(frameOf(encode(image, 2)), renderCall(), 5);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageSize, QSize(40, 30));

    Answer text;
    text.kind = Kind::Selection;
    text.selection = {true,
                      QStringLiteral("Bail\nApplication \u2013 \U0001F600"),
                      {QRectF(1, 2, 3, 4), QRectF(5.5, 6, 7, 8)},
                      QRectF(1, 2, 11.5, 12),
                      0,
                      21};
    // The text has a line break, a non-Latin dash and a character outside the basic plane, so its
    // 21 UTF-16 units must come back intact.
    read = decodeAnswer(frameOf(encode(text, 2)), callOf(Kind::AllText), 5);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->selection.valid);
    EXPECT_EQ(read->selection.text, text.selection.text);
    EXPECT_EQ(read->selection.bounds, text.selection.bounds);
    EXPECT_EQ(read->selection.boundingRectangle, text.selection.boundingRectangle);
    EXPECT_EQ(read->selection.startIndex, 0);
    EXPECT_EQ(read->selection.endIndex, 21);

    Answer hits;
    hits.kind = Kind::Hits;
    // The empty list in the middle must come back as its own entry, so each page's hits keep their
    // place.
    hits.hits = {{QRectF(1, 2, 3, 4)}, {}, {QRectF(5, 6, 7, 8), QRectF(9, 10, 11, 12)}};
    read = decodeAnswer(frameOf(encode(hits, 2)), callOf(Kind::Find), 5);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->hits, hits.hits);
}

// What a helper sends is outside bytes: an answer that is not exactly what its call may get is none.
TEST(PdfHelperCalls, AnswersThatDoNotFitTheirCallAreRefused) {
    // Builds a frame by hand, without encode, so each payload below can be shaped to break one
    // rule.
    const auto frameWith = [](Kind kind, QByteArray payload) {
        return CheckedFrames::Frame{quint8(kind), 1, std::move(payload)};
    };
    const auto i32 = [](qint32 value) {
        QByteArray out(4, Qt::Uninitialized);
        qToLittleEndian<qint32>(value, out.data());
        return out;
    };
    // Copies the double's bits unchanged, so NaN and infinity can be sent as they are.
    const auto f64 = [](double value) {
        QByteArray out(8, Qt::Uninitialized);
        quint64 bits;
        memcpy(&bits, &value, 8);
        qToLittleEndian<quint64>(bits, out.data());
        return out;
    };
    Answer image;
    image.kind = Kind::Image;
    image.imageSize = {40, 30};
    image.bytesPerLine = 160;
    const QByteArray imagePayload = frameOf(encode(image, 1)).payload;
    Answer sizes;
    sizes.kind = Kind::PageSizes;
    sizes.sizes = {{612, 792}};
    Answer text;
    text.kind = Kind::Selection;
    text.selection.text = QStringLiteral("abc");
    // The refusal cases below reuse this payload, cut two bytes short or with its first five bytes
    // swapped for a byte 1 and the index -2.
    const QByteArray textPayload = frameOf(encode(text, 1)).payload;

    const struct {
        const char* what;
        CheckedFrames::Frame frame;
        Call call;
        int pageCount;
    } cases[] = {
        {"an answer of a kind the call may not get", frameWith(Kind::Selection, textPayload), renderCall(),
         5},
        {"a call's kind as an answer", frameWith(Kind::Render, {}), renderCall(), 5},
        {"an unknown kind", frameWith(Kind(0x7f), {}), renderCall(), 5},
        {"an image of another size", frameWith(Kind::Image, i32(41) + i32(30) + i32(164)), renderCall(), 5},
        {"an image with gaps between its lines", frameWith(Kind::Image, i32(40) + i32(30) + i32(200)),
         renderCall(), 5},
        {"an image answer cut short", frameWith(Kind::Image, imagePayload.left(8)), renderCall(), 5},
        {"an image answer with bytes after it", frameWith(Kind::Image, imagePayload + "x"), renderCall(), 5},
        {"more pages than may be", frameWith(Kind::Opened, i32(kMaxPages + 1) + f64(612) + f64(792)),
         callOf(Kind::Open), -1},
        {"fewer than no pages", frameWith(Kind::Opened, i32(-1) + f64(612) + f64(792)), callOf(Kind::Open),
         -1},
        {"a size that is no number",
         frameWith(Kind::Opened, i32(1) + f64(std::numeric_limits<double>::quiet_NaN()) + f64(792)),
         callOf(Kind::Open), -1},
        {"an endless size",
         frameWith(Kind::Opened, i32(1) + f64(std::numeric_limits<double>::infinity()) + f64(792)),
         callOf(Kind::Open), -1},
        {"sizes of another number of pages", frameWith(Kind::PageSizes, frameOf(encode(sizes, 1)).payload),
         callOf(Kind::Sizes), 2},
        {"a refusal of no known reason", frameWith(Kind::NotOpened, QByteArray(1, char(0))),
         callOf(Kind::Open), -1},
        {"text longer than its payload", frameWith(Kind::Selection, textPayload.left(textPayload.size() - 2)),
         callOf(Kind::AllText), 5},
        {"a list longer than its payload", frameWith(Kind::Hits, i32(1000)), callOf(Kind::Find), 5},
        {"a selection of an index below -1",
         frameWith(Kind::Selection, QByteArray(1, 1) + i32(-2) + textPayload.mid(5)), callOf(Kind::AllText),
         5},
    };
    // Every case must decode to nothing; c.what names the case that did not.
    for (const auto& c : cases)
        EXPECT_FALSE(decodeAnswer(c.frame, c.call, c.pageCount)) << c.what;
}

} // namespace
