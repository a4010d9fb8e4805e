#include "AsyncTest.h"
#include "BrandAssets.h"
#include "BrandMetrics.h"
#include "PoolLatch.h"
#include "Screenshots.h"
#include "SignInBrandColumn.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(BrandMetricsTest, SizesFollowTheWidthWithinTheirBounds) {
    const struct {
        double width;
        double padding;
        double headline;
        double body;
    } cases[] = {
        {540, 33.48, 28.08, 11.5},
        {600, 37.2, 31.2, 12.6},
        {37 / 0.052, 44, 37, 14.5},
        {1200, 44, 37, 14.5},
        {354.84, 22, 23, 11.5},
        {300, 22, 23, 11.5},
        {547.62, 33.95244, 28.47624, 11.5},
    };
    for (const auto& c : cases) {
        const BrandMetrics m = BrandMetrics::forWidth(c.width);
        EXPECT_NEAR(m.edgePadding, c.padding, 1e-3) << c.width;
        EXPECT_NEAR(m.headlineSize, c.headline, 1e-3) << c.width;
        EXPECT_NEAR(m.bodySize, c.body, 1e-3) << c.width;
    }
}

TEST(BrandMetricsTest, DerivedSpacingsAt540) {
    const BrandMetrics m = BrandMetrics::forWidth(540);
    EXPECT_NEAR(m.pitchSpacing(), 12.0744, 1e-9);
    EXPECT_NEAR(m.taglineLineSpacing(), 3.0888, 1e-9);
    EXPECT_NEAR(m.featureDotTopPadding(), 6.325, 1e-9);
    EXPECT_NEAR(m.pitchTrailingPadding(), 41.48, 1e-9);
}

TEST(BrandColumnTest, SampleCardsSitWhereTheDesignPutsThem) {
    EXPECT_EQ(SignInBrandColumn::judgmentCardOrigin(), QPointF(80, 106));
    EXPECT_EQ(SignInBrandColumn::citeCardOrigin(), QPointF(362, 236));
}

class BrandColumnRender : public ::testing::Test {
protected:
    void TearDown() override {
        BrandAssets::setHeroPhoto(std::nullopt);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    QImage render(QSize size) {
        SignInBrandColumn column;
        column.resize(size);
        EXPECT_TRUE(waitUntil([&] { return column.isComplete(); })) << "the sample's cards arrive";
        const QImage image = column.grab().toImage();
        image.save(screenshotPath(QStringLiteral("brand-%1x%2%3.png")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(BrandAssets::heroPhoto() ? QStringLiteral("-hero") : QString())));
        return image;
    }
};

TEST_F(BrandColumnRender, TakesNoInput) {
    SignInBrandColumn column;
    EXPECT_TRUE(column.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(column.focusPolicy(), Qt::NoFocus);
}

TEST_F(BrandColumnRender, WithoutAHeroPictureTheSampleJudgmentIsDrawn) {
    const QImage image = render({540, 760});
    // Inside the judgment card: the paper, lightly tinted by the glow.
    const QColor paper = image.pixelColor(200, 200);
    EXPECT_GT(paper.red(), 225);
    EXPECT_GT(paper.green(), 220);
    EXPECT_GT(paper.blue(), 205);
    // Left of the cards: the ink ground.
    const QColor ink = image.pixelColor(20, 200);
    EXPECT_LT(ink.lightness(), 40);
}

TEST_F(BrandColumnRender, AHeroPictureReplacesTheSampleButNotTheScrims) {
    QImage hero(400, 300, QImage::Format_RGB32);
    hero.fill(QColor(200, 0, 200));
    BrandAssets::setHeroPhoto(hero);
    const QImage image = render({540, 760});
    // Between the two scrims the picture shows unshaded, where the sample's paper was.
    EXPECT_EQ(image.pixelColor(200, 200), QColor(200, 0, 200));
    // At the bottom edge the scrim darkens it.
    const QColor bottom = image.pixelColor(500, 755);
    EXPECT_LT(bottom.red(), 60);

    BrandAssets::setHeroPhoto(BrandAssets::paintedHero({1080, 1520}));
    render({540, 760});
}

TEST_F(BrandColumnRender, WideAndNarrowColumnsRender) {
    for (const QSize size : {QSize(360, 620), QSize(840, 900)}) {
        const QImage image = render(size);
        EXPECT_EQ(image.size(), size);
    }
}

// The pitch's text is laid out once and kept: a column that changes width, or whose font changes,
// paints what a new column made that way paints.
TEST_F(BrandColumnRender, AResizedOrRefontedColumnPaintsAsANewOne) {
    const QFont appFont = QGuiApplication::font();
    const struct {
        const char* name;
        QSize size;
        std::function<void()> change;
    } cases[] = {
        {"wider",
         {840, 900},
         [] {
         }},
        {"narrower",
         {360, 620},
         [] {
         }},
        {"another font family",
         {540, 760},
         [appFont] {
             QFont font = appFont;
             font.setFamilies({QStringLiteral("URW Gothic")});
             QApplication::setFont(font);
         }},
    };
    for (const auto& c : cases) {
        SignInBrandColumn column;
        column.resize(540, 760);
        ASSERT_TRUE(waitUntil([&] { return column.isComplete(); })) << c.name;
        const QImage before = column.grab().toImage();
        c.change();
        column.resize(c.size);
        const QImage changed = column.grab().toImage();

        SignInBrandColumn fresh;
        fresh.resize(c.size);
        const QImage expected = fresh.grab().toImage();
        QApplication::setFont(appFont);
        EXPECT_NE(before, expected) << c.name << ": the change must show for the check to mean anything";
        EXPECT_EQ(changed, expected) << c.name;
    }
}

// A column given its ground drawn ahead paints what it would paint itself, and one whose size turned
// out otherwise paints itself: first with the cards drawn already, in the ground and complete from the
// start; then with the cards to be drawn, held back so that the ground without them shows.
TEST_F(BrandColumnRender, TheGroundDrawnAheadIsWhatTheColumnWouldPaint) {
    const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (std::shared_ptr<void> drawing = SignInBrandColumn::prepareSample(dpr)) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(); // the drawn cards are kept
    }
    for (const QSize shown : {QSize(770, 800), QSize(540, 760)}) {
        std::shared_ptr<SignInBrandColumn::Ground> ground = SignInBrandColumn::prepareGround({770, 800}, dpr);
        ASSERT_TRUE(ground);
        QThreadPool::globalInstance()->waitForDone();
        SignInBrandColumn ahead;
        ahead.useGround(ground);
        ground.reset();
        ahead.resize(shown);
        EXPECT_TRUE(ahead.isComplete());
        const QImage fromGround = ahead.grab().toImage();
        SignInBrandColumn itself;
        itself.resize(shown);
        EXPECT_TRUE(fromGround == itself.grab().toImage()) << shown.width();
    }

    const struct {
        const char* name;
        QSize prepared;
        QSize shown;
    } cases[] = {
        {"as foreseen", {770, 800}, {770, 800}},
        {"narrower than foreseen", {770, 800}, {540, 760}},
    };
    for (const auto& c : cases) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        SignInBrandColumn::forgetDrawnSamples();
        std::shared_ptr<SignInBrandColumn::Ground> ground = SignInBrandColumn::prepareGround(c.prepared, dpr);
        ASSERT_TRUE(ground) << c.name;
        QThreadPool::globalInstance()->waitForDone(); // drawn before the cards are asked for
        PoolLatch latch;                              // the cards wait in the pool's queue

        SignInBrandColumn ahead;
        ahead.useGround(ground);
        ground.reset();
        ahead.resize(c.shown);
        const QImage fromGround = ahead.grab().toImage();
        SignInBrandColumn itself;
        itself.resize(c.shown);
        const QImage painted = itself.grab().toImage();
        EXPECT_FALSE(ahead.isComplete()) << c.name;
        EXPECT_EQ(fromGround.size(), c.shown * dpr) << c.name;
        EXPECT_TRUE(fromGround == painted) << c.name;
        latch.release();
        EXPECT_TRUE(waitUntil([&] { return ahead.isComplete(); })) << c.name;
    }
}

// The program begins drawing the sample at its start; a column made while that drawing runs gets its
// cards from it, whether the program still wants them or has let go meanwhile, and one made after the
// program let go of a drawing not yet begun gets a drawing of its own.
TEST(BrandColumnSample, AColumnGetsItsCardsWhateverBecomesOfTheDrawingPreparedAtTheStart) {
    for (const bool programLetsGoFirst : {false, true}) {
        SCOPED_TRACE(programLetsGoFirst ? "let go before the column" : "let go after the column");
        // Cards from earlier drawings are forgotten, so that the column must wait for these.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        SignInBrandColumn::forgetDrawnSamples();

        PoolLatch latch; // the drawings wait in the pool's queue
        std::shared_ptr<void> prepared =
            SignInBrandColumn::prepareSample(QGuiApplication::primaryScreen()->devicePixelRatio());
        ASSERT_TRUE(prepared);
        if (programLetsGoFirst)
            prepared.reset();
        SignInBrandColumn column;
        column.resize(540, 760);
        prepared.reset();
        EXPECT_FALSE(column.isComplete());
        latch.release();
        EXPECT_TRUE(waitUntil([&] { return column.isComplete(); })) << "the sample's cards arrive";
    }
}

// One drawing serves every column of a pixel ratio, and its cards are kept once drawn.
TEST(BrandColumnSample, CardsAreDrawnOncePerRatioAndKept) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    SignInBrandColumn::forgetDrawnSamples();
    std::shared_ptr<void> drawing;
    {
        PoolLatch latch; // the drawing waits in the pool's queue
        drawing = SignInBrandColumn::prepareSample(1.5);
        ASSERT_TRUE(drawing);
        EXPECT_EQ(SignInBrandColumn::prepareSample(1.5), drawing) << "once";
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the finished drawing is kept
    drawing.reset();
    EXPECT_FALSE(SignInBrandColumn::prepareSample(1.5)) << "kept once drawn";
}

TEST(BrandAssetsTest, TheLogoIsDrawnAtAnySize) {
    for (const int side : {26, 28, 256}) {
        const QPixmap logo = BrandAssets::brandLogo(side, 2.0);
        EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(side, side));
        const QImage image = logo.toImage();
        EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners";
    }
}

} // namespace
