#include "SignInBrandColumn.h"

#include "BrandAssets.h"
#include "BrandText.h"
#include "SampleCards.h"
#include "SignInPalette.h"
#include "design/DesignFont.h"

#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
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

const QPointF kIllustrationOrigin(48, 96);
const QPointF kJudgmentOffset(32, 10);
const QPointF kCiteOffset(314, 140);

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

// What the column shows, drawn ahead for one size on a pool thread: with the sample's cards when they
// are at hand, else without them until they are drawn.
struct SignInBrandColumn::Ground {
    QSize size;
    qreal dpr = 1;
    bool withCards = false;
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

void placeCards(QPainter& painter, const SampleCards& cards) {
    placeCard(painter, cards.judgment, SignInBrandColumn::judgmentCardOrigin(), -2.4);
    placeCard(painter, cards.cite, SignInBrandColumn::citeCardOrigin(), 1.6);
}

// The column, with the sample's cards if given, as its paint draws it: on a pool thread, the gradients
// are not split further and the text's fonts are loaded there.
QImage drawGround(QSize size, qreal dpr, const std::optional<SampleCards>& cards,
                  const std::shared_ptr<std::atomic<bool>>& stop) {
    if (*stop)
        return {};
    QImage image(size * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    beginPainting(painter, size);
    if (cards)
        placeCards(painter, *cards);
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
        BrandAssets::heroPhoto())
        return nullptr;
    std::optional<SampleCards> cards;
    if (const SampleCards* found = findCards(dpr))
        cards = *found; // shares the images, which are only read from now on
    auto ground = std::make_shared<Ground>();
    ground->size = size;
    ground->dpr = dpr;
    ground->withCards = cards.has_value();
    ground->image = QtConcurrent::run(drawGround, size, dpr, std::move(cards), ground->stop);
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
    if (!heroShown) {
        if (!cards)
            startDrawingSample(dpr); // painted once drawn
        if (m_ground && m_ground->size == size() && m_ground->dpr == dpr &&
            m_ground->withCards == bool(cards)) {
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
        if (cards)
            placeCards(painter, *cards);
        paintGlow(painter, size());
    }
    paintScrims(painter, size());
    paintBrandMark(painter, width(), dpr);
    drawPitch(painter, pitch(), height());
}
