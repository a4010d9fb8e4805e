#include "ReaderPDFView.h"

#include "PageInkOverlayView.h"
#include "ReaderSelectionMenu.h"
#include "appearance/WindowAppearance.h"
#include "pdf/PageAnnotationProviding.h"
#include "pdf/ZoomSteps.h"
#include "pdfengine/PageRenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
const QColor pageShadow(0, 0, 0, 38);
const QColor selectionColor(0, 122, 255, 70);
const QColor hitColor(255, 149, 0, 80);
const QColor currentHitColor(255, 149, 0, 150);
constexpr double minimumZoom = ZoomSteps::kMinimum;
constexpr double maximumZoom = ZoomSteps::kMaximum;
constexpr int menuGap = 6;
constexpr int pagesRenderedAhead = 3;
// Quick images are drawn for the pages the view will reach within this time at its recent speed.
constexpr double quickLookAheadMs = 800;
constexpr int maxQuickPagesAhead = 8;
} // namespace

ReaderPDFView::ReaderPDFView(QWidget* parent, std::shared_ptr<Clock> clock)
    : QAbstractScrollArea(parent), m_menuSchedule(clock), m_search(clock) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent covers every pixel: Qt need not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    connect(&m_menuSchedule, &SelectionMenuSchedule::presentMenu, this, [this] { presentSelectionMenu(); });
    connect(&m_search, &DocumentSearch::hitsAdded, this, [this] {
        if (hitsInView() != m_hitsPainted)
            viewport()->update();
        Q_EMIT searchHitsAdded();
    });
    connect(&m_search, &DocumentSearch::finished, this, &ReaderPDFView::searchFinished);
    connect(&m_search, &DocumentSearch::currentHitChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_search, &DocumentSearch::hitWanted, this, &ReaderPDFView::scrollToHit);
}

ReaderPDFView::~ReaderPDFView() {
    closeSelectionMenu();
    for (int page : m_overlays.keys())
        removeOverlay(page);
}

void ReaderPDFView::setDocument(std::shared_ptr<PdfDocument> document) {
    closeSelectionMenu();
    for (int page : m_overlays.keys())
        removeOverlay(page);
    m_search.setRenderer(nullptr);
    m_renderer.reset();
    m_cache.clear();
    m_quickPages.clear();
    m_parts.clear();
    m_selection.reset();
    m_selectedLines = {};
    m_answeredTicket = m_askedTicket;
    m_dragAnchor.reset();
    m_firstPagesShown = false;
    m_document = document.get();

    QList<QSizeF> sizes;
    if (m_document) {
        for (int page = 0; page < m_document->pageCount(); ++page)
            sizes.append(m_document->geometry(page).displaySize());
        m_renderer = std::make_unique<PageRenderer>(std::move(document), m_textSupply);
        connect(m_renderer.get(), &PageRenderer::rendered, this, &ReaderPDFView::onRendered);
        connect(m_renderer.get(), &PageRenderer::partRendered, this, &ReaderPDFView::onPartRendered);
        connect(m_renderer.get(), &PageRenderer::quickRendered, this,
                [this](int page, QSize, const QImage& image) { onQuickRendered(page, image); });
        connect(m_renderer.get(), &PageRenderer::selected, this, &ReaderPDFView::onSelected);
        m_search.setRenderer(m_renderer.get());
    }
    m_layout.setPageSizes(sizes);
    m_autoScales = true;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    relayout();
    m_menuSchedule.selectionChanged(false);
    Q_EMIT selectionChanged();
}

bool ReaderPDFView::providerAlive() const {
    return m_provider && (!m_providerIsObject || m_providerGuard);
}

void ReaderPDFView::setAnnotationProvider(PageAnnotationProviding* provider) {
    if (provider == m_provider && providerAlive())
        return;
    // Overlays of the old source end with it; pages on screen get their overlays from the new one.
    for (int page : m_overlays.keys())
        removeOverlay(page);
    m_provider = provider;
    QObject* object = dynamic_cast<QObject*>(provider);
    m_providerIsObject = object != nullptr;
    m_providerGuard = object;
    updateOverlays();
}

void ReaderPDFView::setDrawingActive(bool active) {
    m_drawingActive = active;
    if (active) {
        m_menuSchedule.cancel();
        closeSelectionMenu();
    }
}

void ReaderPDFView::setZoom(double zoom, std::optional<QPointF> viewAnchor) {
    m_autoScales = false;
    relayout(std::clamp(zoom, minimumZoom, maximumZoom),
             viewAnchor.value_or(QRectF(viewport()->rect()).center()));
}

void ReaderPDFView::stepZoom(int direction) {
    setZoom(ZoomSteps::step(zoom(), direction));
}

void ReaderPDFView::setAutoScales(bool on) {
    m_autoScales = on;
    relayout();
}

QPointF ReaderPDFView::contentOffset() const {
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF ReaderPDFView::pageRectInView(int page) const {
    return m_layout.pageRect(page).translated(-contentOffset());
}

void ReaderPDFView::relayout(std::optional<double> zoom, std::optional<QPointF> viewAnchor) {
    int anchorPage = viewAnchor ? pageAt(*viewAnchor) : -1;
    QPointF anchorOnPage = anchorPage >= 0 ? convertToPage(*viewAnchor, anchorPage) : QPointF();

    m_layout.setViewportWidth(viewport()->width());
    if (m_autoScales)
        m_layout.setZoom(m_layout.fitWidthZoom(viewport()->width()));
    else if (zoom)
        m_layout.setZoom(*zoom);
    updateScrollBars();
    for (PageInkOverlayView* overlay : std::as_const(m_overlays))
        overlay->setZoom(m_layout.zoom());

    if (anchorPage >= 0) {
        QPointF moved = convertFromPage(anchorOnPage, anchorPage) - *viewAnchor;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::round(moved.x())));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::round(moved.y())));
    }
    afterViewMoved();
}

void ReaderPDFView::updateScrollBars() {
    QSizeF content = m_layout.contentSize();
    QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
}

void ReaderPDFView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ReaderPDFView::scrollContentsBy(int, int dy) {
    if (dy != 0) {
        m_scrollingUp = dy > 0;
        // A step after a pause starts the estimate afresh; steps in a run are averaged.
        const qint64 since = m_lastScroll.isValid() ? m_lastScroll.restart() : -1;
        if (since < 0)
            m_lastScroll.start();
        const double speed = std::abs(dy) / double(std::clamp<qint64>(since, 8, 1000));
        m_scrollSpeed = since < 0 || since > 250 ? speed : (m_scrollSpeed + speed) / 2;
    }
    afterViewMoved();
}

void ReaderPDFView::afterViewMoved() {
    m_search.setCurrentPage(currentPage());
    updateOverlays();
    requestRenders();
    viewport()->update();
    Q_EMIT viewChanged();
}

QList<int> ReaderPDFView::visiblePages() const {
    if (!m_document || viewport()->height() <= 0)
        return {};
    double top = contentOffset().y();
    return m_layout.pagesBetween(top, top + viewport()->height());
}

int ReaderPDFView::currentPage() const {
    if (!m_document || pageCount() == 0)
        return -1;
    const double top = contentOffset().y();
    return std::max(0, m_layout.currentPage(top, top + viewport()->height()));
}

void ReaderPDFView::goToPage(int page) {
    if (page < 0 || page >= pageCount())
        return;
    verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                  int(std::floor(pageRectInView(page).top() - PageLayout::gap)));
}

void ReaderPDFView::goToRect(int page, const QRectF& pageRect) {
    if (page < 0 || page >= pageCount())
        return;
    QRectF target = convertFromPage(pageRect, page);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::floor(target.top())));
    if (target.left() < 0 || target.right() > viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::floor(target.left())));
}

QPointF ReaderPDFView::convertFromPage(QPointF pagePoint, int page) const {
    if (!m_document)
        return pagePoint;
    return pageRectInView(page).topLeft() + m_document->geometry(page).toDisplay(pagePoint) * zoom();
}

QRectF ReaderPDFView::convertFromPage(const QRectF& pageRect, int page) const {
    if (!m_document)
        return pageRect;
    QTransform toView = m_document->geometry(page).pageToDisplay() * QTransform::fromScale(zoom(), zoom()) *
                        QTransform::fromTranslate(pageRectInView(page).left(), pageRectInView(page).top());
    return toView.mapRect(pageRect);
}

QPointF ReaderPDFView::convertToPage(QPointF viewPoint, int page) const {
    if (!m_document)
        return viewPoint;
    return m_document->geometry(page).toPage((viewPoint - pageRectInView(page).topLeft()) / zoom());
}

int ReaderPDFView::pageAt(QPointF viewPoint) const {
    if (!m_document)
        return -1;
    return m_layout.pageAt(viewPoint.y() + contentOffset().y());
}

// Overlays

void ReaderPDFView::updateOverlays(bool rebuild) {
    QList<int> visible = providerAlive() ? visiblePages() : QList<int>();
    for (int page : m_overlays.keys()) {
        if (rebuild || !visible.contains(page))
            removeOverlay(page);
    }
    for (int page : visible) {
        PageInkOverlayView* overlay = m_overlays.value(page);
        if (!overlay) {
            overlay = new PageInkOverlayView(page, m_document->geometry(page), std::nullopt, viewport());
            overlay->setZoom(zoom());
            m_overlays.insert(page, overlay);
            overlay->move(pageRectInView(page).topLeft().toPoint());
            overlay->show();
            m_provider->overlayView(*overlay);
        }
        overlay->move(pageRectInView(page).topLeft().toPoint());
    }
}

void ReaderPDFView::removeOverlay(int page) {
    PageInkOverlayView* overlay = m_overlays.take(page);
    if (!overlay)
        return;
    if (providerAlive())
        m_provider->overlayDidEnd(*overlay);
    delete overlay;
}

// Rendering

QSize ReaderPDFView::pixelSizeFor(int page) const {
    QSizeF size = m_document->geometry(page).displaySize() * zoom() * devicePixelRatioF();
    return QSize(std::max(1, int(std::round(size.width()))), std::max(1, int(std::round(size.height()))));
}

bool ReaderPDFView::isRendered(int page) const {
    const QImage* image = m_cache.peek(page);
    return image && m_document && image->size() == pixelSizeFor(page);
}

QRect ReaderPDFView::shownPart(int page) const {
    if (!m_document || page < 0 || page >= pageCount())
        return {};
    const QRectF rect = pageRectInView(page);
    const QRectF shown = rect.intersected(QRectF(viewport()->rect()));
    if (shown.isEmpty())
        return {};
    // In the image's pixels, placed where paintEvent places the whole image.
    const double ratio = devicePixelRatioF();
    const QPointF origin(std::round(rect.left() * ratio), std::round(rect.top() * ratio));
    const QRectF pixels(shown.topLeft() * ratio - origin, shown.size() * ratio);
    return pixels.toAlignedRect().intersected(QRect(QPoint(0, 0), pixelSizeFor(page)));
}

const ReaderPDFView::RenderedPart* ReaderPDFView::partShown(int page) const {
    auto it = m_parts.constFind(page);
    return it != m_parts.cend() && it->pixelSize == pixelSizeFor(page) ? &*it : nullptr;
}

bool ReaderPDFView::isShown(int page) const {
    if (isRendered(page))
        return true;
    const RenderedPart* part = partShown(page);
    const QRect shown = shownPart(page);
    return part && !shown.isEmpty() && part->part.contains(shown);
}

void ReaderPDFView::requestRenders() {
    if (!m_renderer)
        return;
    QList<int> pages = visiblePages();
    const qsizetype onScreen = pages.size();
    if (!pages.isEmpty() && m_firstPagesShown) {
        // The pages just below and above come next, so that scrolling either way finds them ready, then
        // a few more the way the view last moved: a page takes longer to render than to scroll past
        // when it is a large scan. Not before the pages on screen are shown: they would share the
        // machine with them, and the worker cannot drop a render it has begun.
        const int first = pages.first();
        const int last = pages.last();
        QList<int> around{last + 1, first - 1};
        for (int more = 2; more <= pagesRenderedAhead; ++more)
            around.append(m_scrollingUp ? first - more : last + more);
        for (int page : around) {
            if (page >= 0 && page < pageCount())
                pages.append(page);
        }
    }
    QList<PageRenderer::Request> wanted;
    if (!m_firstPagesShown) {
        // A page the screen holds little of shows that part first: rendered alone, it comes in about the
        // time its share of the page takes (and fills that share of fresh memory). The whole page follows
        // and replaces it.
        for (qsizetype i = 0; i < onScreen; ++i) {
            const int page = pages[i];
            const QSize size = pixelSizeFor(page);
            const QRect part = shownPart(page);
            if (isRendered(page) || partShown(page) || part.isEmpty() ||
                !m_document->drawsPartAlone(page, part))
                continue;
            if (qint64(part.width()) * part.height() * 4 <= qint64(size.width()) * size.height() * 3)
                wanted.append({page, size, devicePixelRatioF(), false, part});
        }
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (!isRendered(pages[i]))
            wanted.append({pages[i], pixelSizeFor(pages[i]), devicePixelRatioF(), i >= onScreen, {}});
    }
    m_renderer->setWanted(wanted);

    // Pages with nothing to show yet get a quick image (scans only), far enough ahead the way the view
    // moves that it is there before the page comes on screen.
    QList<int> quickPages = visiblePages();
    if (!quickPages.isEmpty() && m_firstPagesShown) {
        const int first = quickPages.first();
        const int last = quickPages.last();
        const double pageHeight = std::max(1.0, pageRectInView(last).height());
        const int ahead = std::clamp(1 + int(std::ceil(m_scrollSpeed * quickLookAheadMs / pageHeight)), 1,
                                     maxQuickPagesAhead);
        for (int more = 1; more <= ahead; ++more)
            quickPages.append(m_scrollingUp ? first - more : last + more);
        quickPages.append(m_scrollingUp ? last + 1 : first - 1);
    }
    QList<PageRenderer::Request> quick;
    for (int page : quickPages) {
        if (page >= 0 && page < pageCount() && !m_cache.peek(page))
            quick.append({page, pixelSizeFor(page), devicePixelRatioF(), false, {}});
    }
    m_renderer->setQuickWanted(quick);
}

void ReaderPDFView::onQuickRendered(int page, const QImage& image) {
    // Only for a page with nothing else to show: a render, even for another zoom, reads better.
    if (image.isNull() || !m_document || page >= pageCount() || m_cache.peek(page))
        return;
    m_cache.insert(page, image);
    m_quickPages.insert(page);
    viewport()->update(pageRectInView(page).toAlignedRect());
}

void ReaderPDFView::onPartRendered(int page, QSize pixelSize, QRect part, const QImage& image) {
    if (image.isNull() || !m_document || page >= pageCount() || pixelSize != pixelSizeFor(page) ||
        isRendered(page))
        return;
    m_parts.insert(page, {pixelSize, QRect(part.topLeft(), image.size()), image});
    viewport()->update(pageRectInView(page).toAlignedRect());
    Q_EMIT pageRendered(page);
}

void ReaderPDFView::onRendered(int page, QSize pixelSize, const QImage& image) {
    if (image.isNull() && !m_firstPagesShown && visiblePages().contains(page)) {
        m_firstPagesShown = true; // a page that cannot be rendered holds nothing back
        onFirstPagesShown();
    }
    if (image.isNull() || !m_document || page >= pageCount())
        return;
    if (pixelSize != pixelSizeFor(page) && m_cache.peek(page))
        return; // rendered for an older zoom, and the page already has something to show
    // Marked with the screen's pixel ratio by the worker, so that painting at this zoom copies pixels 1:1.
    m_cache.insert(page, image);
    m_quickPages.remove(page);
    // The part rendered first is done with once the whole page is here at its zoom.
    if (pixelSize == pixelSizeFor(page) || !partShown(page))
        m_parts.remove(page);
    viewport()->update(pageRectInView(page).toAlignedRect());
    Q_EMIT pageRendered(page);
}

void ReaderPDFView::onFirstPagesShown() {
    if (!m_renderer)
        return;
    m_renderer->startReadingAhead();
    requestRenders();
}

void ReaderPDFView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QList<int> pages = m_document ? visiblePages() : QList<int>();
    // Each pixel is painted about once: the background only around the pages, white paper only under a
    // page without an image for this zoom.
    QRegion background(event->rect());
    for (int page : pages) {
        const QRectF rect = pageRectInView(page);
        const QPoint inner(int(std::ceil(rect.left())), int(std::ceil(rect.top())));
        background -=
            QRect(inner, QPoint(int(std::floor(rect.right())) - 1, int(std::floor(rect.bottom())) - 1));
    }
    // The grey around the pages follows the look; the paper stays white.
    const QColor surround = AdaptiveColor::groupedBackground(palette());
    for (const QRect& rect : background)
        painter.fillRect(rect, surround);
    const double ratio = devicePixelRatioF();
    for (int page : pages) {
        QRectF rect = pageRectInView(page);
        // The shadow shows only beside and below the page: blending it under the whole page would cost
        // more than the rest of the frame.
        painter.fillRect(QRectF(rect.left() - 1, rect.top(), 1, rect.height() + 2), pageShadow);
        painter.fillRect(QRectF(rect.right(), rect.top(), 1, rect.height() + 2), pageShadow);
        painter.fillRect(QRectF(rect.left(), rect.bottom(), rect.width(), 2), pageShadow);
        const QImage* image = m_cache.find(page);
        if (image && image->size() == pixelSizeFor(page)) {
            // Rendered for this zoom: a plain copy of its pixels, placed on a whole device pixel.
            QPointF topLeft(std::round(rect.left() * ratio) / ratio, std::round(rect.top() * ratio) / ratio);
            painter.drawImage(topLeft, *image);
        } else {
            painter.fillRect(rect, Qt::white);
            if (image) {
                // From an earlier zoom, until the page at this zoom arrives; a quick image, shown while
                // the page scrolls by, is scaled without smoothing, which would cost milliseconds a frame.
                const bool smooth = !m_quickPages.contains(page);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                painter.drawImage(rect, *image);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
            if (const RenderedPart* part = partShown(page)) {
                // Pixel for pixel, where the whole page's image will be.
                const QPointF topLeft(std::round(rect.left() * ratio) / ratio,
                                      std::round(rect.top() * ratio) / ratio);
                painter.drawImage(topLeft + QPointF(part->part.topLeft()) / ratio, part->image);
            }
        }
        if (m_selection) {
            for (const Quad& line : m_selectedLines.quadsByPage.value(page))
                painter.fillRect(convertFromPage(line.rect(), page), selectionColor);
        }
        if (const QList<PdfSearchHit>* hits = m_search.hits().hitsOn(page)) {
            const int first = m_search.hits().firstIndexOn(page);
            for (int i = 0; i < hits->size(); ++i) {
                for (const QRectF& hit : hits->at(i).rects)
                    painter.fillRect(convertFromPage(hit, page),
                                     first + i == m_search.currentHit() ? currentHitColor : hitColor);
            }
        }
    }
    m_hitsPainted = hitsInView();
    if (m_renderer && !m_firstPagesShown && !pages.isEmpty() &&
        std::all_of(pages.begin(), pages.end(), [this](int page) { return isRendered(page); })) {
        // After this paint, not inside it (and not for a document set meanwhile, until it is shown).
        m_firstPagesShown = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_firstPagesShown)
                    onFirstPagesShown();
            },
            Qt::QueuedConnection);
    }
}

QList<std::array<int, 3>> ReaderPDFView::hitsInView() const {
    QList<std::array<int, 3>> shown;
    if (!m_document)
        return shown;
    const SearchHitList& hits = m_search.hits();
    for (int page : visiblePages()) {
        if (hits.contains(page))
            shown.append({page, hits.firstIndexOn(page), hits.countOn(page)});
    }
    return shown;
}

// Selection

std::optional<PageRenderer::TextEnd> ReaderPDFView::textEndAt(QPointF viewPoint) const {
    int page = pageAt(viewPoint);
    if (page < 0)
        return std::nullopt;
    return PageRenderer::TextEnd{page, std::nullopt, convertToPage(viewPoint, page)};
}

void ReaderPDFView::ask(const PageRenderer::TextEnd& anchor, const PageRenderer::TextEnd& focus) {
    if (!m_renderer)
        return;
    m_renderer->select(++m_askedTicket, anchor, focus);
}

void ReaderPDFView::onSelected(const PageRenderer::Selected& answer) {
    // Answers come in the order asked; one overtaken by a newer answer or by a new selection is stale.
    if (answer.ticket <= m_answeredTicket)
        return;
    m_answeredTicket = answer.ticket;
    if (m_dragging && answer.anchor)
        m_dragAnchor = PageRenderer::TextEnd{answer.anchor->page, answer.anchor->index, {}};
    if (!answer.anchor || !answer.focus)
        return; // no text under the mouse: the selection stays as it was
    std::optional<TextSelection> selection = TextSelection{*answer.anchor, *answer.focus};
    if (selection->isEmpty())
        selection.reset();
    m_selection = selection;
    m_selectedLines = selection ? answer.lines : SelectedLines{};
    onSelectionChanged();
}

void ReaderPDFView::setSelection(std::optional<TextSelection> selection) {
    if (selection && selection->isEmpty())
        selection.reset();
    if (selection == m_selection)
        return;
    m_selection = selection;
    m_selectedLines = {};
    m_answeredTicket = m_askedTicket; // answers still coming belong to the selection replaced
    if (selection)
        ask({selection->anchor.page, selection->anchor.index, {}},
            {selection->focus.page, selection->focus.index, {}});
    onSelectionChanged();
}

void ReaderPDFView::onSelectionChanged() {
    bool show = !m_drawingActive && m_selection && !m_selection->isEmpty();
    m_menuSchedule.selectionChanged(show);
    if (!show)
        closeSelectionMenu();
    viewport()->update();
    Q_EMIT selectionChanged();
}

QString ReaderPDFView::selectedText() const {
    return m_selection ? m_selectedLines.text : QString();
}

std::optional<SelectionInfo> ReaderPDFView::makeSelectionInfo() const {
    if (!m_selection || m_selectedLines.isEmpty() || m_selectedLines.text.isEmpty())
        return std::nullopt;
    SelectionInfo info;
    info.quote = m_selectedLines.text;
    for (auto it = m_selectedLines.quadsByPage.cbegin(); it != m_selectedLines.quadsByPage.cend(); ++it) {
        info.quadsByPage.insert(it.key(), it.value());
        for (const Quad& quad : it.value()) {
            QRectF inView = convertFromPage(quad.rect(), it.key());
            info.anchorRectInView =
                info.anchorRectInView.isNull() ? inView : info.anchorRectInView.united(inView);
        }
    }
    return info;
}

std::optional<QRectF> ReaderPDFView::selectionRectOnFirstPage() const {
    if (!m_selection || m_selectedLines.isEmpty())
        return std::nullopt;
    auto first = m_selectedLines.quadsByPage.cbegin();
    QRectF bounds;
    for (const Quad& quad : first.value())
        bounds = bounds.isNull() ? quad.rect() : bounds.united(quad.rect());
    return convertFromPage(bounds, first.key());
}

void ReaderPDFView::copySelection() {
    QString text = selectedText();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
}

void ReaderPDFView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_document || m_drawingActive) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    closeSelectionMenu();
    m_dragging = true;
    setSelection(std::nullopt);
    m_answeredTicket = m_askedTicket; // also when nothing was selected: a late answer is the last drag's
    m_dragAnchor = textEndAt(event->position());
    if (m_dragAnchor)
        ask(*m_dragAnchor, *m_dragAnchor);
}

void ReaderPDFView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom edge scrolls, so that a selection can run on to other pages.
    double y = event->position().y();
    double beyond = y < 0 ? y : std::max(0.0, y - viewport()->height());
    if (beyond != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::round(beyond)));
    std::optional<PageRenderer::TextEnd> focus = textEndAt(event->position());
    if (!focus)
        return;
    if (!m_dragAnchor)
        m_dragAnchor = focus;
    ask(*m_dragAnchor, *focus);
}

void ReaderPDFView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    m_dragAnchor.reset();
    // The menu waits for the drag to end: it is scheduled again from the moment the mouse is let go.
    if (m_selection && !m_drawingActive)
        m_menuSchedule.selectionChanged(true);
}

void ReaderPDFView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        setZoom(zoom() * std::pow(ZoomSteps::kWheelNotchFactor, event->angleDelta().y() / 120.0),
                event->position());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ReaderPDFView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_selection || m_drawingActive)
        return;
    m_menuSchedule.cancel();
    closeSelectionMenu();
    presentSelectionMenu(event->globalPos());
}

void ReaderPDFView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    // Home and End go to the first and last page, as in every reader (the scroll area has no such keys).
    const bool home = event->matches(QKeySequence::MoveToStartOfDocument) ||
                      event->matches(QKeySequence::MoveToStartOfLine);
    const bool end =
        event->matches(QKeySequence::MoveToEndOfDocument) || event->matches(QKeySequence::MoveToEndOfLine);
    if (home || end) {
        verticalScrollBar()->setValue(home ? verticalScrollBar()->minimum() : verticalScrollBar()->maximum());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier
                                               ? QAbstractSlider::SliderPageStepSub
                                               : QAbstractSlider::SliderPageStepAdd);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Menu

void ReaderPDFView::presentSelectionMenu(std::optional<QPoint> globalPosition) {
    // A popup menu grabs the mouse: never open one while a drag is still selecting.
    if (m_dragging || (QApplication::mouseButtons() & Qt::LeftButton))
        return;
    if (!m_selectionMenuEnabled || m_drawingActive || !m_selection || m_selection->isEmpty())
        return;
    std::optional<QRectF> rect = selectionRectOnFirstPage();
    if (!rect)
        return;
    if (m_menu && m_menu->isVisible())
        return;
    m_menu = ReaderSelectionMenu::build(
        m_linkHereActive, [this](const ReaderSelectionMenu::Item& item) { choose(item.action); }, this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint position;
    if (globalPosition) {
        position = *globalPosition;
    } else {
        // Above the middle of the selection's top edge; below its bottom when there is no room above.
        QSize size = m_menu->sizeHint();
        QPoint top = viewport()->mapToGlobal(QPointF(rect->center().x(), rect->top()).toPoint());
        position = top - QPoint(size.width() / 2, size.height() + menuGap);
        QScreen* screen = this->screen();
        if (screen && position.y() < screen->availableGeometry().top())
            position = viewport()->mapToGlobal(QPointF(rect->center().x(), rect->bottom()).toPoint()) +
                       QPoint(-size.width() / 2, menuGap);
    }
    m_menu->popup(position);
}

void ReaderPDFView::closeSelectionMenu() {
    if (m_menu) {
        m_menu->close();
        m_menu = nullptr;
    }
}

void ReaderPDFView::choose(std::optional<ReaderMenuAction> action) {
    closeSelectionMenu();
    if (!action) {
        copySelection();
        return;
    }
    m_menuSchedule.cancel();
    if (auto info = makeSelectionInfo())
        Q_EMIT menuAction(*action, *info);
}

// Search

void ReaderPDFView::find(const QString& needle) {
    m_search.setCurrentPage(currentPage());
    m_search.find(needle);
    viewport()->update();
}

void ReaderPDFView::scrollToHit(int index) {
    const PdfSearchHit hit = m_search.hit(index);
    if (hit.rects.isEmpty())
        return;
    QRectF bounds;
    for (const QRectF& rect : hit.rects)
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    QRectF inView = convertFromPage(bounds, hit.page);
    if (!QRectF(viewport()->rect()).contains(inView))
        goToRect(hit.page, bounds.adjusted(-24, -48, 24, 48));
}

bool ReaderPDFView::coversFileTextMarks(const SelectionInfo& selection) const {
    if (!m_document)
        return false;
    for (auto it = selection.quadsByPage.cbegin(); it != selection.quadsByPage.cend(); ++it) {
        QRectF selected;
        for (const Quad& quad : it.value())
            selected |= quad.rect().normalized();
        if (selected.isEmpty())
            continue;
        for (const QRectF& mark : m_document->ownTextMarks(int(it.key())))
            if (mark.intersects(selected))
                return true;
    }
    return false;
}
