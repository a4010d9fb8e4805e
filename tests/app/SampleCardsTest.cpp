#include "SampleCards.h"

#include "PoolLatch.h"
#include "SignInBrandColumn.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

void expectSameCard(const CardImage& actual, const CardImage& expected, const std::string& what) {
    EXPECT_EQ(actual.image.size(), expected.image.size()) << what;
    EXPECT_EQ(actual.image.format(), expected.image.format()) << what;
    EXPECT_EQ(actual.image.devicePixelRatio(), expected.image.devicePixelRatio()) << what;
    EXPECT_EQ(actual.cardTopLeft, expected.cardTopLeft) << what;
    EXPECT_EQ(actual.cardSize, expected.cardSize) << what;
    EXPECT_TRUE(actual.image == expected.image) << what << ": pixels differ";
}

// The cards the program was built with are the cards its drawing code makes on the machine that built
// it, at every ratio it carries: a file drawn by older code, or packed wrongly, shows here.
TEST(SampleCardsTest, TheShippedCardsAreWhatTheDrawingMakesAtEachShippedRatio) {
    std::set<qreal> ratios;
    for (const SampleCards& shipped : shippedSampleCards()) {
        const qreal dpr = shipped.judgment.image.devicePixelRatio();
        ratios.insert(dpr);
        const std::optional<SampleCards> drawn =
            drawSampleCards(dpr, std::make_shared<std::atomic<bool>>(false));
        ASSERT_TRUE(drawn);
        const std::string at = " at " + std::to_string(dpr);
        expectSameCard(shipped.judgment, drawn->judgment, "judgment" + at);
        expectSameCard(shipped.cite, drawn->cite, "cite" + at);
    }
    EXPECT_EQ(ratios, (std::set<qreal>{1.0, 2.0}));
}

// Small cards of distinct pixels at two ratios, for the packed form.
QList<SampleCards> smallSets() {
    auto card = [](QSize size, qreal dpr, int seed) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y,
                               qPremultiply(qRgba(seed + x, 7 * y, seed ^ x, (seed * 31 + x + y) % 256)));
        image.setDevicePixelRatio(dpr);
        return CardImage{image, {1.5 * seed, 2.25}, {size.width() / dpr - 1, size.height() / dpr - 0.5}};
    };
    return {{card({3, 2}, 1, 11), card({17, 5}, 1, 23)}, {card({6, 4}, 2, 37), card({34, 10}, 2, 41)}};
}

// Packed bytes copied to memory aligned as the program's are.
struct AlignedBytes {
    explicit AlignedBytes(const QByteArray& bytes, qsizetype skew = 0)
        : storage(bytes.size() + 128 + skew, '\0') {
        auto base = reinterpret_cast<quintptr>(storage.data());
        at = reinterpret_cast<uchar*>((base + 63) / 64 * 64) + skew;
        std::copy(bytes.begin(), bytes.end(), at);
        size = bytes.size();
    }
    QByteArray storage;
    uchar* at;
    qsizetype size;
};

// Packed cards are read back as they were, as images over the packed bytes themselves (no copy, no
// decoding); a header that does not fit the bytes it stands in gives no cards rather than wrong ones.
TEST(SampleCardsTest, PackedCardsAreReadInPlaceOrNotAtAll) {
    const QList<SampleCards> sets = smallSets();
    const QByteArray packed = packSampleCards(sets);
    {
        AlignedBytes bytes(packed);
        const QList<SampleCards> read = sampleCardsIn(bytes.at, bytes.size);
        ASSERT_EQ(read.size(), sets.size());
        for (qsizetype i = 0; i < sets.size(); ++i) {
            expectSameCard(read[i].judgment, sets[i].judgment, "judgment " + std::to_string(i));
            expectSameCard(read[i].cite, sets[i].cite, "cite " + std::to_string(i));
            for (const CardImage* card : {&read[i].judgment, &read[i].cite}) {
                const uchar* pixels = card->image.constBits();
                EXPECT_TRUE(pixels >= bytes.at && pixels < bytes.at + bytes.size) << "read where it lies";
                EXPECT_EQ(reinterpret_cast<quintptr>(pixels) % 64, 0u);
            }
        }
        // Painting from them reads them where they lie.
        QImage target(40, 20, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter(&target).drawImage(0, 0, read[1].cite.image);
        EXPECT_GE(read[1].cite.image.constBits(), bytes.at);
        EXPECT_LT(read[1].cite.image.constBits(), bytes.at + bytes.size);
    }

    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
        qsizetype skew;
        qsizetype setsLeft;
    } cases[] = {
        {"nothing shipped", [](QByteArray& b) { b.clear(); }, 0, 0},
        {"shorter than a header", [](QByteArray& b) { b.truncate(10); }, 0, 0},
        {"another file", [](QByteArray& b) { b[0] = 'X'; }, 0, 0},
        {"absurdly many sets", [](QByteArray& b) { b[11] = char(0x7f); }, 0, 0},
        {"the last card's pixels cut short", [](QByteArray& b) { b.chop(1); }, 0, 1},
        {"bytes not aligned for pixels", [](QByteArray&) {}, 2, 0},
    };
    for (const auto& c : cases) {
        QByteArray damaged = packed;
        c.damage(damaged);
        AlignedBytes bytes(damaged, c.skew);
        const QList<SampleCards> read = sampleCardsIn(damaged.isEmpty() ? nullptr : bytes.at, bytes.size);
        EXPECT_EQ(read.size(), c.setsLeft) << c.name;
        if (!read.isEmpty())
            expectSameCard(read[0].judgment, sets[0].judgment, c.name);
    }
}

// Where the program carries the cards, a column is complete from the start and nothing is drawn for
// it; at any other ratio they are drawn, once, on the pool, and kept.
TEST(SampleCardsTest, OnlyRatiosNotShippedAreDrawn) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    SignInBrandColumn::resetSamples();
    PoolLatch latch; // anything drawn for the cards would wait in the pool's queue
    for (const qreal shipped : {1.0, 2.0})
        EXPECT_FALSE(SignInBrandColumn::prepareSample(shipped)) << shipped << " has nothing to draw";
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    {
        SignInBrandColumn column;
        column.resize(540, 760);
        EXPECT_TRUE(column.isComplete());
    }

    std::shared_ptr<void> drawing = SignInBrandColumn::prepareSample(1.5);
    ASSERT_TRUE(drawing) << "1.5 is drawn";
    EXPECT_EQ(SignInBrandColumn::prepareSample(1.5), drawing) << "once";
    latch.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the finished drawing is kept
    drawing.reset();
    EXPECT_FALSE(SignInBrandColumn::prepareSample(1.5)) << "kept once drawn";
    SignInBrandColumn::resetSamples();
}

} // namespace
