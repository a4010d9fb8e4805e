#include "SignInBrandColumn.h"

#include "BrandAssets.h"
#include "LargePageImage.h"
#include "SignInPalette.h"
#include "design/DesignFont.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtConcurrent>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Constant colours of the column.
QColor shade(qreal opacity) {
    return srgb(0.047, 0.043, 0.031, opacity);
}
QColor glow(qreal opacity) {
    return srgb(0.549, 0.659, 0.941, opacity);
}
QColor taglineColor() {
    return srgb(0.969, 0.961, 0.941);
}
QColor featureDot() {
    return srgb(0.561, 0.69, 0.961);
}
QColor featureTitle() {
    return srgb(0.949, 0.937, 0.914);
}
QColor featureText() {
    return srgb(0.827, 0.812, 0.776);
}
QColor paper() {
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

const QPointF kIllustrationOrigin(48, 96);
const QPointF kJudgmentOffset(32, 10);
const QPointF kCiteOffset(314, 140);

QFont spaced(QFont font, qreal kerning) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

// One run of text with its font and colour, and optionally a background.
struct Run {
    QString text;
    QFont font;
    QColor color;
    QColor background = Qt::transparent;
};

// Wrapped text laid out at a fixed width, with extra space between lines.
std::unique_ptr<QTextDocument> layoutText(const QList<Run>& runs, qreal width, qreal lineSpacing,
                                          Qt::Alignment alignment = Qt::AlignLeft) {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    if (!runs.isEmpty())
        document->setDefaultFont(runs.first().font);
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    block.setAlignment(alignment);
    cursor.setBlockFormat(block);
    for (const Run& run : runs) {
        QTextCharFormat format;
        format.setFont(run.font);
        format.setForeground(run.color);
        if (run.background.alpha() > 0)
            format.setBackground(run.background);
        cursor.insertText(run.text, format);
    }
    document->setTextWidth(width);
    return document;
}

// Height of laid-out text without the extra spacing after its last line.
qreal textHeight(const QTextDocument& document, qreal lineSpacing) {
    return qMax<qreal>(0, document.documentLayout()->documentSize().height() - lineSpacing);
}

void drawText(QPainter& painter, const QTextDocument& document, QPointF at) {
    painter.save();
    painter.translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// Qt's raster engine splits a fill of more than about a hundred lines into parts for the global
// thread pool and waits for them: painting this column at start would start threads and wait on them
// for every gradient. Filled in bands of fewer lines it stays on the painting thread. The bands
// follow device pixels, so the pixels are those of one fill; at a fractional pixel ratio they would
// not, and the area is filled at once.
void fillOnThisThread(QPainter& painter, const QRectF& area, const QBrush& brush) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const int wholeRatio = qRound(dpr);
    if (wholeRatio < 1 || !qFuzzyCompare(dpr, qreal(wholeRatio)) || area.top() != std::floor(area.top())) {
        painter.fillRect(area, brush);
        return;
    }
    const qreal band = qMax(1, 64 / wholeRatio);
    for (qreal top = area.top(); top < area.bottom(); top += band)
        painter.fillRect(QRectF(area.left(), top, area.width(), qMin(band, area.bottom() - top)), brush);
}

// A fast Gaussian-like blur of an 8-bit alpha image, in place: three box passes each way, the ends
// repeated beyond the edges. Along columns the passes go row by row with a running sum per column, so
// that memory is read in order; a ring of the last rows keeps the values the sums still subtract.
void blurAlpha(QImage& alpha, int radius) {
    Q_ASSERT(alpha.format() == QImage::Format_Alpha8);
    const int w = alpha.width();
    const int h = alpha.height();
    if (radius < 1 || w == 0 || h == 0)
        return;
    uchar* bits = alpha.bits();
    const ptrdiff_t rowStride = alpha.bytesPerLine();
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
        if (y > 0 && std::equal(row, row + w, lineAbove.begin())) {
            std::copy(row - rowStride, row - rowStride + w, row);
            return;
        }
        std::copy(row, row + w, line.begin());
        uint32_t sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += line[std::clamp(i, 0, w - 1)];
        for (int i = 0; i < w; ++i) {
            row[i] = mean(sum);
            sum += line[std::min(i + radius + 1, w - 1)] - line[std::max(i - radius, 0)];
        }
        std::swap(line, lineAbove);
    };

    const int ringRows = radius + 1;
    std::vector<uchar> ring(size_t(ringRows) * w);
    std::vector<uint32_t> sums(w);
    auto row = [&](int y) {
        return bits + y * rowStride;
    };
    auto columnPass = [&] {
        std::fill(sums.begin(), sums.end(), 0);
        for (int i = -radius; i <= radius; ++i) {
            const uchar* source = row(std::clamp(i, 0, h - 1));
            for (int x = 0; x < w; ++x)
                sums[x] += source[x];
        }
        bool sameAsAbove = false; // the sums did not change since the row above
        for (int y = 0; y < h; ++y) {
            uchar* target = row(y);
            uchar* kept = ring.data() + size_t(y % ringRows) * w;
            std::copy(target, target + w, kept);
            if (sameAsAbove)
                std::copy(target - rowStride, target - rowStride + w, target);
            else
                for (int x = 0; x < w; ++x)
                    target[x] = mean(sums[x]);
            if (y + 1 == h)
                break;
            // Row y + radius + 1 is not written yet; row y - radius is in the ring.
            const uchar* entering = row(std::min(y + radius + 1, h - 1));
            const uchar* leaving = ring.data() + size_t(std::max(y - radius, 0) % ringRows) * w;
            sameAsAbove = std::equal(entering, entering + w, leaving);
            if (!sameAsAbove)
                for (int x = 0; x < w; ++x)
                    sums[x] += entering[x] - leaving[x];
        }
    };

    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            rowPass(y, row(y));
        columnPass();
    }
}

// A card drawn once into an image together with its soft shadow, then placed rotated.
struct CardImage {
    QImage image;        // card and shadow
    QPointF cardTopLeft; // where the card's own top-left lies in image
    QSizeF cardSize;
};

// A card whose text is laid out, ready to be drawn. Laying out asks the font database, which the GUI
// thread needs at the same time while it builds the first screen: the cards are laid out first, both,
// and drawn after.
struct LaidOutCard {
    QSizeF size;
    qreal cornerRadius = 0;
    QColor background;
    qreal shadowOpacity = 0;
    qreal shadowRadius = 0;
    qreal shadowDown = 0;
    std::function<void(QPainter&)> content; // holds the laid-out text
};

CardImage renderCard(const LaidOutCard& laid, qreal dpr) {
    const qreal margin = laid.shadowRadius * 2 + laid.shadowDown;
    const QSizeF full(laid.size.width() + 2 * margin, laid.size.height() + 2 * margin);
    CardImage card;
    card.cardTopLeft = QPointF(margin, margin);
    card.cardSize = laid.size;
    card.image = largePageImage((full * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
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
        p.setBrush(QColor(0, 0, 0, qRound(255 * laid.shadowOpacity)));
        p.drawRoundedRect(QRectF(QPointF(margin, margin + laid.shadowDown), laid.size), laid.cornerRadius,
                          laid.cornerRadius);
    }
    blurAlpha(shadowImage, qMax(1, qRound(laid.shadowRadius * dpr / 3)));

    QPainter p(&card.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawImage(0, 0, shadowImage);
    p.scale(dpr, dpr);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card.cardTopLeft, laid.size), laid.cornerRadius, laid.cornerRadius);
    p.fillPath(shape, laid.background);
    p.setClipPath(shape);
    p.translate(card.cardTopLeft);
    laid.content(p);
    card.image.setDevicePixelRatio(dpr);
    return card;
}

// Draws a card rotated about its centre with its unrotated top-left at origin.
void placeCard(QPainter& painter, const CardImage& card, QPointF origin, qreal degrees) {
    painter.save();
    const QPointF centre = origin + QPointF(card.cardSize.width() / 2, card.cardSize.height() / 2);
    painter.translate(centre);
    painter.rotate(degrees);
    painter.translate(-card.cardSize.width() / 2 - card.cardTopLeft.x(),
                      -card.cardSize.height() / 2 - card.cardTopLeft.y());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), card.image);
    painter.restore();
}

const QString kJudgmentTitle = QStringLiteral("Kavita Menon v. State of Kerala");
const QString kRelatedFirst = QStringLiteral("Arvind Textiles v. Rao Exports");
const QString kRelatedSecond = QStringLiteral("Sushila Devi v. Ramnath Gupta");
const QString kInsertShortTitle = QStringLiteral("Menon v. State");

LaidOutCard judgmentCard() {
    constexpr qreal width = 392;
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
    auto paras = std::make_shared<std::vector<std::unique_ptr<QTextDocument>>>();
    paras->push_back(
        layoutText({{QStringLiteral("14. The power under Section 482 is to be exercised sparingly and "
                                    "with circumspection, and only where the allegations, taken at "
                                    "their highest, disclose no offence whatsoever."),
                     paragraphFont, paragraphs()}},
                   innerWidth, 5));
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
    const qreal badgeHeight = qMax<qreal>(7, textHeight(*badge, 0));
    const qreal relatedHeight = rowHeight(related[0]) + 8 + 1 + 8 + rowHeight(related[1]);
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

// Both sample cards at one pixel ratio. Drawn on a pool thread (QImage painting and text layout need
// not be on the GUI thread), and kept for every column to come.
struct SampleCards {
    CardImage judgment;
    CardImage cite;
};

// Nothing once `stop` is set (checked between the cards): a column closed at once, as when the
// program ends, leaves the program's end a card's drawing at most to wait for.
std::optional<SampleCards> drawSampleCards(qreal dpr, const std::shared_ptr<std::atomic<bool>>& stop) {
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

int ratioKey(qreal dpr) {
    return qRound(dpr * 100);
}

// The cards drawn so far, by pixel ratio; read and written on the GUI thread only.
QHash<int, SampleCards>& drawnCards() {
    static QHash<int, SampleCards> cards;
    return cards;
}

// One drawing of the cards at one pixel ratio, shared by whoever waits for it (the program's start, the
// columns): it stops after the card in progress once the last of them has let go.
struct SampleDrawing {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QFuture<std::optional<SampleCards>> future;
    ~SampleDrawing() { *stop = true; }
};

// The drawings under way by pixel ratio, held weakly; GUI thread only.
QHash<int, std::weak_ptr<SampleDrawing>>& drawings() {
    static QHash<int, std::weak_ptr<SampleDrawing>> running;
    return running;
}

// Keeps the cards a finished drawing gave, if any.
void keepCards(int key, const QFuture<std::optional<SampleCards>>& future) {
    if (drawnCards().contains(key) || future.resultCount() == 0)
        return;
    if (std::optional<SampleCards> cards = future.result())
        drawnCards().insert(key, std::move(*cards));
}

// The drawing under way at this pixel ratio, or a new one.
std::shared_ptr<SampleDrawing> joinDrawing(qreal dpr) {
    const int key = ratioKey(dpr);
    if (std::shared_ptr<SampleDrawing> running = drawings().value(key).lock())
        return running;
    auto drawing = std::make_shared<SampleDrawing>();
    drawing->future = QtConcurrent::run(drawSampleCards, dpr, drawing->stop);
    drawings().insert(key, drawing);
    // Kept when they arrive, even when no one waits for them any more.
    auto* watcher = new QFutureWatcher<std::optional<SampleCards>>(qApp);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, key] {
        keepCards(key, watcher->future());
        watcher->deleteLater();
    });
    watcher->setFuture(drawing->future);
    return drawing;
}

const SampleCards* findCards(qreal dpr) {
    const auto found = drawnCards().constFind(ratioKey(dpr));
    return found == drawnCards().cend() ? nullptr : &*found;
}

constexpr qreal kDotSide = 5;
constexpr qreal kRowSpacing = 11;
constexpr qreal kFeatureTextLeft = kDotSide + 11;

} // namespace

// The tagline and feature rows laid out for one column width and application font.
struct BrandColumnPitch {
    qreal width = 0;
    QFont font;
    std::unique_ptr<QTextDocument> tagline;
    qreal taglineHeight = 0;
    std::vector<std::unique_ptr<QTextDocument>> rows;
    qreal listHeight = 0;
};

// What the column shows until the sample's cards are drawn, drawn ahead for one size on a pool thread.
struct SignInBrandColumn::Ground {
    QSize size;
    qreal dpr = 1;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QFuture<QImage> image;
    ~Ground() { *stop = true; }
};

namespace {

std::unique_ptr<BrandColumnPitch> layOutPitch(qreal width) {
    const BrandMetrics m = BrandMetrics::forWidth(width);
    auto laid = std::make_unique<BrandColumnPitch>();
    laid->width = width;
    laid->font = QGuiApplication::font();
    const qreal available = qMax<qreal>(1, width - m.edgePadding - m.pitchTrailingPadding());
    const QFont taglineFont = designFont(m.headlineSize, QFont::Normal, FontDesign::Serif);
    laid->tagline = layoutText({{SignInBrandColumn::tagline(), taglineFont, taglineColor()}}, available,
                               m.taglineLineSpacing());
    laid->taglineHeight = textHeight(*laid->tagline, m.taglineLineSpacing());

    const qreal listWidth = qMin<qreal>(450, available);
    const QFont titleFont = designFont(m.bodySize, QFont::DemiBold);
    const QFont bodyFont = designFont(m.bodySize);
    for (const SignInBrandColumn::Feature& feature : SignInBrandColumn::features()) {
        laid->rows.push_back(
            layoutText({{feature.title, titleFont, featureTitle()}, {feature.text, bodyFont, featureText()}},
                       qMax<qreal>(1, listWidth - kFeatureTextLeft), 3));
        laid->listHeight += qMax(textHeight(*laid->rows.back(), 3), m.featureDotTopPadding() + kDotSide);
    }
    laid->listHeight += kRowSpacing * (laid->rows.size() - 1);
    return laid;
}

// The tagline with the feature rows under it, at the bottom left.
void drawPitch(QPainter& painter, const BrandColumnPitch& laid, qreal height) {
    const BrandMetrics m = BrandMetrics::forWidth(laid.width);
    const qreal left = m.edgePadding;
    const qreal top = height - m.edgePadding - laid.listHeight - m.pitchSpacing() - laid.taglineHeight;
    drawText(painter, *laid.tagline, {left, top});
    qreal y = top + laid.taglineHeight + m.pitchSpacing();
    for (const auto& row : laid.rows) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(featureDot());
        painter.drawEllipse(QRectF(left, y + m.featureDotTopPadding(), kDotSide, kDotSide));
        drawText(painter, *row, {left + kFeatureTextLeft, y});
        y += qMax(textHeight(*row, 3), m.featureDotTopPadding() + kDotSide) + kRowSpacing;
    }
}

// The light over the sample, from its top-left corner to the column's bottom-right.
void paintGlow(QPainter& painter, QSizeF size) {
    const QRectF area(kIllustrationOrigin, QPointF(size.width(), size.height()));
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QRadialGradient light(area.left() + area.width() * 0.7, area.top() + area.height() * 0.45, 480);
    light.setColorAt(0, glow(0.15));
    light.setColorAt(1, glow(0));
    fillOnThisThread(painter, area, light);
}

void paintScrims(QPainter& painter, QSizeF size) {
    const QRectF all(QPointF(0, 0), size);
    QLinearGradient bottom(0, size.height(), 0, 0);
    bottom.setColorAt(0, shade(0.88));
    bottom.setColorAt(0.34, shade(0.52));
    bottom.setColorAt(0.66, shade(0));
    fillOnThisThread(painter, all, bottom);

    QLinearGradient top(0, 0, 0, size.height());
    top.setColorAt(0, shade(0.55));
    top.setColorAt(0.22, shade(0));
    fillOnThisThread(painter, all, top);
}

// The logo and the product's name at the top left.
void paintBrandMark(QPainter& painter, qreal width, qreal dpr) {
    const BrandMetrics m = BrandMetrics::forWidth(width);
    constexpr int logoSide = 26;
    const QFont nameFont = designFont(16, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const qreal rowHeight = qMax<qreal>(logoSide, nameMetrics.height());
    const QPointF origin(m.edgePadding, m.edgePadding);

    const QRectF logoRect(origin.x(), origin.y() + (rowHeight - logoSide) / 2, logoSide, logoSide);
    QPainterPath clip;
    clip.addRoundedRect(logoRect, 5.72, 5.72);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(logoRect.topLeft(), BrandAssets::brandLogoImage(logoSide, dpr));
    painter.restore();

    painter.setFont(nameFont);
    painter.setPen(SignInPalette::inkText());
    painter.drawText(QRectF(logoRect.right() + 10, origin.y(), width, rowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, SignInBrandColumn::productName());
}

void beginPainting(QPainter& painter, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(QRect(QPoint(0, 0), size));
    painter.fillRect(QRect(QPoint(0, 0), size), SignInPalette::ink());
}

// The column without the sample's cards, as its paint draws it: on a pool thread, the gradients are
// not split further and the text's fonts are loaded there.
QImage drawGround(QSize size, qreal dpr, const std::shared_ptr<std::atomic<bool>>& stop) {
    if (*stop)
        return {};
    QImage image = largePageImage(size * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    beginPainting(painter, size);
    paintGlow(painter, size);
    paintScrims(painter, size);
    paintBrandMark(painter, size.width(), dpr);
    drawPitch(painter, *layOutPitch(size.width()), size.height());
    return image;
}

} // namespace

SignInBrandColumn::SignInBrandColumn(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Drawn while the rest of the screen is built (or since the program's start), so that the first
    // paint usually finds them ready.
    if (!BrandAssets::heroPhoto())
        startDrawingSample(devicePixelRatioF());
}

SignInBrandColumn::~SignInBrandColumn() = default;

std::shared_ptr<void> SignInBrandColumn::prepareSample(qreal dpr) {
    if (BrandAssets::heroPhoto() || drawnCards().contains(ratioKey(dpr)))
        return nullptr;
    return joinDrawing(dpr);
}

void SignInBrandColumn::forgetDrawnSamples() {
    drawnCards().clear();
}

bool SignInBrandColumn::isComplete() const {
    return BrandAssets::heroPhoto() || drawnCards().contains(ratioKey(devicePixelRatioF()));
}

void SignInBrandColumn::startDrawingSample(qreal dpr) {
    const int key = ratioKey(dpr);
    if (drawnCards().contains(key) || m_waiting.contains(key))
        return;
    std::shared_ptr<SampleDrawing> drawing = joinDrawing(dpr);
    m_waiting.insert(key, drawing);
    auto* watcher = new QFutureWatcher<std::optional<SampleCards>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        keepCards(key, watcher->future());
        m_waiting.remove(key);
        watcher->deleteLater();
        if (drawnCards().contains(key))
            m_ground.reset(); // painted with the cards from now on
        update();
        if (isComplete())
            Q_EMIT completed();
    });
    watcher->setFuture(drawing->future);
}

QPointF SignInBrandColumn::judgmentCardOrigin() {
    return kIllustrationOrigin + kJudgmentOffset;
}

QPointF SignInBrandColumn::citeCardOrigin() {
    return kIllustrationOrigin + kCiteOffset;
}

QString SignInBrandColumn::productName() {
    return QStringLiteral("Tavrin");
}

QString SignInBrandColumn::tagline() {
    return QStringLiteral("Built for the moment you're on your feet.");
}

const QList<SignInBrandColumn::Feature>& SignInBrandColumn::features() {
    static const QList<Feature> rows = {
        {QStringLiteral("Keep the file in order."),
         QStringLiteral(
             " Pleadings, annexures, orders and notes filed by matter — not scattered across folders and "
             "WhatsApp.")},
        {QStringLiteral("Prepare in half the time."),
         QStringLiteral(
             " Search 2.4 million judgments with summaries, and pull pin-cites straight into your brief.")},
        {QStringLiteral("Answer the bench, not your bag."),
         QStringLiteral(" Every page and authority one click away while you argue — offline.")},
    };
    return rows;
}

std::shared_ptr<SignInBrandColumn::Ground> SignInBrandColumn::prepareGround(QSize size, qreal dpr) {
    const int wholeRatio = qRound(dpr);
    if (size.isEmpty() || wholeRatio < 1 || !qFuzzyCompare(dpr, qreal(wholeRatio)) ||
        BrandAssets::heroPhoto() || findCards(dpr))
        return nullptr;
    auto ground = std::make_shared<Ground>();
    ground->size = size;
    ground->dpr = dpr;
    ground->image = QtConcurrent::run(drawGround, size, dpr, ground->stop);
    return ground;
}

void SignInBrandColumn::useGround(std::shared_ptr<Ground> ground) {
    m_ground = std::move(ground);
}

const BrandColumnPitch& SignInBrandColumn::pitch() {
    if (!m_pitch || m_pitch->width != width() || m_pitch->font != QGuiApplication::font())
        m_pitch = layOutPitch(width());
    return *m_pitch;
}

void SignInBrandColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    const std::optional<QImage> hero = BrandAssets::heroPhoto();
    const bool heroShown = hero && !hero->isNull();
    const SampleCards* cards = heroShown ? nullptr : findCards(dpr);
    if (!heroShown && !cards) {
        startDrawingSample(dpr); // painted once drawn
        if (m_ground && m_ground->size == size() && m_ground->dpr == dpr) {
            // Waits for the drawing if it has not finished (or draws it here if it has not begun).
            const QImage ground = m_ground->image.result();
            if (!ground.isNull()) {
                painter.drawImage(QPointF(0, 0), ground);
                return;
            }
        }
        m_ground.reset();
    }

    beginPainting(painter, size());
    if (heroShown) {
        const QSizeF scaled = QSizeF(hero->size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                            scaled);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *hero);
        painter.restore();
    } else {
        if (cards) {
            placeCard(painter, cards->judgment, judgmentCardOrigin(), -2.4);
            placeCard(painter, cards->cite, citeCardOrigin(), 1.6);
        }
        paintGlow(painter, size());
    }
    paintScrims(painter, size());
    paintBrandMark(painter, width(), dpr);
    drawPitch(painter, pitch(), height());
}
