/*
 * Renders two sample cards, a judgment page and a citation card, as premultiplied ARGB images with
 * soft drop shadows at a given device pixel ratio. judgmentCard and citeCard lay their text out
 * into QTextDocuments and return a LaidOutCard. Its content closure keeps those documents alive
 * and draws them at positions that repeat the steps its height was summed from. renderCard sizes
 * an image with a margin for the shadow, draws the blurred shadow, then the rounded card, then the
 * content. drawSampleCards lays out both cards before drawing either and checks the shared stop
 * flag between stages.
 */
#include "SampleCards.h"

#include "BrandText.h"
#include "SignInPalette.h"
#include "design/DesignFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Colours of the cards.
QColor paper() {
    // Colours are given as sRGB fractions in 0..1.
    return srgb(1.0, 0.992, 0.973);
}
QColor courtLine() {
    return srgb(0.541, 0.522, 0.478);
}
QColor caseTitle() {
    return srgb(0.102, 0.094, 0.078);
}
QColor citation() {
    return srgb(0.467, 0.447, 0.416);
}
QColor paragraphs() {
    return srgb(0.2, 0.188, 0.165);
}
QColor highlight() {
    return srgb(1.0, 0.914, 0.659);
}
QColor citeBadgeLine() {
    return srgb(0.431, 0.42, 0.392);
}
QColor relatedDivider() {
    return srgb(0.933, 0.925, 0.91);
}
QColor relatedTitle() {
    return srgb(0.11, 0.106, 0.098);
}

QFont spaced(QFont font, qreal kerning) {
    // Absolute spacing adds a fixed amount between letters whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

// A fast Gaussian-like blur of an 8-bit alpha image, in place: three box passes each way, the ends
// repeated beyond the edges. Along columns the passes go row by row with a running sum per column, so
// that memory is read in order; a ring of the last rows keeps the values the sums still subtract.
void blurAlpha(QImage& alpha, int radius) {
    // Alpha8 holds one byte per pixel, which the indexing below relies on.
    Q_ASSERT(alpha.format() == QImage::Format_Alpha8);
    const int w = alpha.width();
    const int h = alpha.height();
    // A radius below 1 or an empty image leaves the image unchanged.
    if (radius < 1 || w == 0 || h == 0)
        return;
    uchar* bits = alpha.bits();
    // bytesPerLine can exceed the width, so rows are reached by stride and only the first w bytes
    // of each are touched.
    const ptrdiff_t rowStride = alpha.bytesPerLine();
    // Each output is the mean of 2 × radius + 1 values; radius 3 gives a window of 7.
    const int window = 2 * radius + 1;
    // sum / window without a division: exact for every sum up to 255 × window.
    const uint64_t reciprocal = ((uint64_t(1) << 32) + window - 1) / window;
    auto mean = [reciprocal](uint32_t sum) {
        return uchar((sum * reciprocal) >> 32);
    };

    // A row equal to the one above before the pass is equal to it after: a card's shadow is mostly such
    // rows, and its columns likewise.
    std::vector<uchar> line(w);
    std::vector<uchar> lineAbove(w);
    auto rowPass = [&](int y, uchar* row) {
        // lineAbove holds the previous row's values before its pass, so an equal row can take the
        // finished row above as it is; lineAbove stays valid because this row equals it.
        if (y > 0 && std::equal(row, row + w, lineAbove.begin())) {
            std::copy(row - rowStride, row - rowStride + w, row);
            return;
        }
        std::copy(row, row + w, line.begin());
        uint32_t sum = 0;
        // Starting sum for pixel 0 with the first pixel repeated to the left: radius 2 sums
        // line[0] three times plus line[1] and line[2].
        for (int i = -radius; i <= radius; ++i)
            sum += line[std::clamp(i, 0, w - 1)];
        for (int i = 0; i < w; ++i) {
            row[i] = mean(sum);
            // Slides the window one pixel: adds the pixel entering on the right (clamped to the
            // last) and removes the one leaving on the left (clamped to the first).
            sum += line[std::min(i + radius + 1, w - 1)] - line[std::max(i - radius, 0)];
        }
        // After the swap, lineAbove holds this row's values from before the pass, ready for the
        // next row's comparison.
        std::swap(line, lineAbove);
    };

    // The leaving row y − radius has already been overwritten by the time it is subtracted, so its
    // values are kept in a ring of radius + 1 rows. Its slot, (y + 1) mod ringRows, is never the
    // slot row y has just used.
    const int ringRows = radius + 1;
    std::vector<uchar> ring(size_t(ringRows) * w);
    std::vector<uint32_t> sums(w);
    auto row = [&](int y) {
        return bits + y * rowStride;
    };
    auto columnPass = [&] {
        std::fill(sums.begin(), sums.end(), 0);
        // Column sums for output row 0, with the top row counted radius + 1 times.
        for (int i = -radius; i <= radius; ++i) {
            const uchar* source = row(std::clamp(i, 0, h - 1));
            for (int x = 0; x < w; ++x)
                sums[x] += source[x];
        }
        bool sameAsAbove = false; // the sums did not change since the row above
        for (int y = 0; y < h; ++y) {
            uchar* target = row(y);
            uchar* kept = ring.data() + size_t(y % ringRows) * w;
            // Row y's values before this pass are saved into its ring slot before the row is
            // overwritten.
            std::copy(target, target + w, kept);
            if (sameAsAbove)
                std::copy(target - rowStride, target - rowStride + w, target);
            else
                for (int x = 0; x < w; ++x)
                    target[x] = mean(sums[x]);
            // The last row needs no next window.
            if (y + 1 == h)
                break;
            // Row y + radius + 1 is not written yet; row y - radius is in the ring.
            const uchar* entering = row(std::min(y + radius + 1, h - 1));
            const uchar* leaving = ring.data() + size_t(std::max(y - radius, 0) % ringRows) * w;
            // If the entering and leaving rows are equal, every column sum is unchanged and the
            // next output row is a copy of this one.
            sameAsAbove = std::equal(entering, entering + w, leaving);
            if (!sameAsAbove)
                for (int x = 0; x < w; ++x)
                    sums[x] += entering[x] - leaving[x];
        }
    };

    // Three box blurs in a row approach a Gaussian; each round blurs the rows, then the columns.
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            rowPass(y, row(y));
        columnPass();
    }
}

// A card whose text is laid out, ready to be drawn. Laying out asks the font database, which the GUI
// thread needs at the same time while it builds the first screen: the cards are laid out first, both,
// and drawn after.
struct LaidOutCard {
    QSizeF size;
    qreal cornerRadius = 0;
    QColor background;
    qreal shadowOpacity = 0;
    qreal shadowRadius = 0;
    // How far the shadow is shifted down below the card, in logical units.
    qreal shadowDown = 0;
    std::function<void(QPainter&)> content; // holds the laid-out text
};

CardImage renderCard(const LaidOutCard& laid, qreal dpr) {
    // Room around the card for the blur and the downward shift: the judgment card's margin is 2 ×
    // 30 + 28 = 88, so its 392-wide card needs 568 logical units, or 1136 pixels at dpr 2.
    const qreal margin = laid.shadowRadius * 2 + laid.shadowDown;
    const QSizeF full(laid.size.width() + 2 * margin, laid.size.height() + 2 * margin);
    CardImage card;
    card.cardTopLeft = QPointF(margin, margin);
    card.cardSize = laid.size;
    card.image = QImage((full * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    card.image.fill(Qt::transparent);

    // The shadow in alpha only: a quarter of the memory of a colour image, every page of which a new
    // process pays for on first touch.
    QImage shadowImage(card.image.size(), QImage::Format_Alpha8);
    shadowImage.fill(0);
    {
        QPainter p(&shadowImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        // Shadow opacity becomes alpha: 0.5 gives qRound(127.5) = 128.
        p.setBrush(QColor(0, 0, 0, qRound(255 * laid.shadowOpacity)));
        p.drawRoundedRect(QRectF(QPointF(margin, margin + laid.shadowDown), laid.size), laid.cornerRadius,
                          laid.cornerRadius);
    }
    // The radius is in device pixels and divided by 3 across the three passes; the judgment card
    // at dpr 2 blurs with 30 × 2 / 3 = 20.
    blurAlpha(shadowImage, qMax(1, qRound(laid.shadowRadius * dpr / 3)));

    QPainter p(&card.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawn before the scale, because the shadow image is already in device pixels.
    p.drawImage(0, 0, shadowImage);
    p.scale(dpr, dpr);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card.cardTopLeft, laid.size), laid.cornerRadius, laid.cornerRadius);
    p.fillPath(shape, laid.background);
    // Clipped to the rounded shape so content cannot paint over the corners.
    p.setClipPath(shape);
    // Content draws in card-local coordinates from here on.
    p.translate(card.cardTopLeft);
    laid.content(p);
    // Setting the ratio makes the image report its logical size to those who draw it.
    card.image.setDevicePixelRatio(dpr);
    return card;
}

const QString kJudgmentTitle = QStringLiteral("Kavita Menon v. State of Kerala");
const QString kRelatedFirst = QStringLiteral("Arvind Textiles v. Rao Exports");
const QString kRelatedSecond = QStringLiteral("Sushila Devi v. Ramnath Gupta");
const QString kInsertShortTitle = QStringLiteral("Menon v. State");

LaidOutCard judgmentCard() {
    constexpr qreal width = 392;
    // 392 minus 26 on each side leaves 340 for the text.
    constexpr qreal innerWidth = width - 26 * 2;
    const QFont courtFont = spaced(designFont(10, QFont::Normal, FontDesign::Monospaced), 1.3);
    const QFont titleFont = designFont(15, QFont::DemiBold, FontDesign::Serif);
    const QFont citationFont = designFont(11.5, QFont::Normal, FontDesign::Monospaced);
    const QFont paragraphFont = designFont(12.5, QFont::Normal, FontDesign::Serif);

    std::shared_ptr<QTextDocument> court =
        layoutText({{QStringLiteral("SUPREME COURT OF INDIA"), courtFont, courtLine()}}, innerWidth, 0);
    std::shared_ptr<QTextDocument> title =
        layoutText({{kJudgmentTitle, titleFont, caseTitle()}}, innerWidth, 0);
    std::shared_ptr<QTextDocument> cite =
        layoutText({{QStringLiteral("2018 (2) SCALE 285"), citationFont, citation()}}, innerWidth, 0);
    // A shared_ptr lets the copyable std::function hold documents owned by unique_ptr.
    auto paras = std::make_shared<std::vector<std::unique_ptr<QTextDocument>>>();
    paras->push_back(
        layoutText({{QStringLiteral("14. The power under Section 482 is to be exercised sparingly and "
                                    "with circumspection, and only where the allegations, taken at "
                                    "their highest, disclose no offence whatsoever."),
                     paragraphFont, paragraphs()}},
                   innerWidth, 5));
    // The sentence after "15. " carries highlight() as a fourth member of its run.
    paras->push_back(layoutText(
        {{QStringLiteral("15. "), paragraphFont, paragraphs()},
         {QStringLiteral(
              "Where the dispute is essentially civil in character and has been given a criminal colour, "
              "the continuance of proceedings would amount to an abuse of process."),
          paragraphFont, paragraphs(), highlight()}},
        innerWidth, 5));
    paras->push_back(
        layoutText({{QStringLiteral("16. We are, therefore, of the considered view that the impugned "
                                    "proceedings are liable to be quashed."),
                     paragraphFont, paragraphs()}},
                   innerWidth, 5));

    // Must repeat the content lambda's steps: 24 above, gaps of 9, 3 and 16, 11 between paragraphs
    // but not after the last, and 24 below.
    qreal height = 24 + textHeight(*court, 0) + 9 + textHeight(*title, 0) + 3 + textHeight(*cite, 0) + 16;
    for (size_t i = 0; i < paras->size(); ++i)
        height += textHeight(*(*paras)[i], 5) + (i + 1 < paras->size() ? 11 : 0);
    height += 24;

    return {.size = QSizeF(width, height),
            .cornerRadius = 5,
            .background = paper(),
            .shadowOpacity = 0.5,
            .shadowRadius = 30,
            .shadowDown = 28,
            .content = [court, title, cite, paras](QPainter& p) {
                qreal y = 24;
                drawText(p, *court, {26, y});
                y += textHeight(*court, 0) + 9;
                drawText(p, *title, {26, y});
                y += textHeight(*title, 0) + 3;
                drawText(p, *cite, {26, y});
                y += textHeight(*cite, 0) + 16;
                for (const auto& para : *paras) {
                    drawText(p, *para, {26, y});
                    // The 11 added after the last paragraph is never used, so the drawing ends
                    // where the height assumes.
                    y += textHeight(*para, 5) + 11;
                }
            }};
}

LaidOutCard citeCard() {
    constexpr qreal width = 316;
    constexpr qreal innerWidth = width - 16 * 2;
    QFont badgeFont = spaced(designFont(10.5, QFont::Bold), 1);
    // The line is set on one line; a narrower cut keeps it there with wide system fonts.
    badgeFont.setStretch(QFont::SemiCondensed);
    const QFont relatedTitleFont = designFont(12.5, QFont::DemiBold);
    const QFont relatedCiteFont = designFont(10.5, QFont::Normal, FontDesign::Monospaced);
    const QFont pillFont = designFont(12, QFont::DemiBold);

    std::shared_ptr<QTextDocument> badge =
        layoutText({{QStringLiteral("PARA 15 · FOLLOWED IN 12 JUDGMENTS"), badgeFont, citeBadgeLine()}},
                   innerWidth - 15, 0);
    struct Related {
        std::unique_ptr<QTextDocument> title;
        std::unique_ptr<QTextDocument> cite;
    };
    auto relatedRows = std::make_shared<std::vector<Related>>();
    std::vector<Related>& related = *relatedRows;
    for (const auto& [name, cite] : {std::pair{kRelatedFirst, QStringLiteral("SLP (Crl.) 3628/1995 · ¶ 7")},
                                     std::pair{kRelatedSecond, QStringLiteral("1977 AIR 1694 · ¶ 22")}})
        related.push_back({layoutText({{name, relatedTitleFont, relatedTitle()}}, innerWidth, 0),
                           layoutText({{cite, relatedCiteFont, SignInPalette::inkFaint()}}, innerWidth, 0)});
    auto rowHeight = [](const Related& r) {
        return textHeight(*r.title, 0) + 2 + textHeight(*r.cite, 0);
    };
    // At least 7, the dot's diameter, so the dot fits even beside a shorter line.
    const qreal badgeHeight = qMax<qreal>(7, textHeight(*badge, 0));
    // Two rows separated by 8, a one-unit divider and 8 more.
    const qreal relatedHeight = rowHeight(related[0]) + 8 + 1 + 8 + rowHeight(related[1]);
    // 15 above, the badge, 11, the rows, 11, the 30-high pill and 15 below; the content lambda
    // steps through the same values.
    const qreal height = 15 + badgeHeight + 11 + relatedHeight + 11 + 30 + 15;

    // The pill's font is loaded now too, with the rest of the text.
    const QString pillText = QStringLiteral("Insert pin-cite into ") + kInsertShortTitle;
    QFontMetricsF(pillFont).horizontalAdvance(pillText);

    return {
        .size = QSizeF(width, height),
        .cornerRadius = 11,
        .background = Qt::white,
        .shadowOpacity = 0.46,
        .shadowRadius = 27,
        .shadowDown = 26,
        .content = [badge, relatedRows, badgeHeight, innerWidth, pillFont, pillText, rowHeight](QPainter& p) {
            const std::vector<Related>& related = *relatedRows;
            qreal y = 15;
            p.setPen(Qt::NoPen);
            p.setBrush(SignInPalette::actionBlue());
            // The dot is centred vertically on the badge line.
            p.drawEllipse(QRectF(16, y + (badgeHeight - 7) / 2, 7, 7));
            drawText(p, *badge, {16 + 7 + 8, y + (badgeHeight - textHeight(*badge, 0)) / 2});
            y += badgeHeight + 11;
            for (size_t i = 0; i < related.size(); ++i) {
                drawText(p, *related[i].title, {16, y});
                drawText(p, *related[i].cite, {16, y + textHeight(*related[i].title, 0) + 2});
                y += rowHeight(related[i]);
                if (i == 0) {
                    y += 8;
                    p.fillRect(QRectF(16, y, innerWidth, 1), relatedDivider());
                    y += 1 + 8;
                }
            }
            y += 11;
            QPainterPath pill;
            pill.addRoundedRect(QRectF(16, y, innerWidth, 30), 7, 7);
            p.fillPath(pill, SignInPalette::actionBlue());
            p.setPen(Qt::white);
            p.setFont(pillFont);
            p.drawText(QRectF(16, y, innerWidth, 30), Qt::AlignCenter, pillText);
        }};
}

} // namespace

std::optional<SampleCards> drawSampleCards(qreal dpr, const std::shared_ptr<std::atomic<bool>>& stop) {
    // The flag is checked before layout, after layout and after the first image; once the second
    // image starts, it runs to the end.
    if (*stop)
        return std::nullopt;
    const LaidOutCard judgment = judgmentCard();
    const LaidOutCard cite = citeCard();
    if (*stop)
        return std::nullopt;
    CardImage judgmentImage = renderCard(judgment, dpr);
    if (*stop)
        return std::nullopt;
    return SampleCards{std::move(judgmentImage), renderCard(cite, dpr)};
}
