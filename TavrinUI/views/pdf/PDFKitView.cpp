/*
 * Wraps a ReaderPDFView with a find bar, a centred failure label and a floating page and zoom
 * status, and turns the owner's repeated inputs into one action per change. setSource records the
 * source identity and starts an asynchronous load. The result is used only if that identity is
 * still current: the document goes to the page view, then pending navigation, anchor positions,
 * page report and status are updated, in that order. Each viewChanged from the page view reruns
 * the last three. The keyboard commands are QActions made in the constructor, scoped to this
 * widget or, after setKeysWindowWide, to the window.
 */
#include "PDFKitView.h"

#include "FindBar.h"
#include "PDFViewBox.h"
#include "pdf/PdfSourceLoader.h"
#include "pdf/ZoomSteps.h"
#include "shell/DesktopCommands.h"
#include "widgets/FocusRing.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

namespace {
// Equal sizes plus every key of a found in b with identical coordinates means the same keys and
// points; comparison is exact, with no tolerance.
bool samePositions(const AnchorPositions& a, const AnchorPositions& b) {
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        auto other = b.constFind(it.key());
        if (other == b.cend() || other->x() != it->x() || other->y() != it->y())
            return false;
    }
    return true;
}

// Pages either side of those in view whose tracked passages are still positioned; visible pages 5
// to 7 give pages 3 to 9.
constexpr int kPagesAroundView = 2;
constexpr double navigationMarginX = 24;
constexpr double navigationMarginY = 48;
// Widest the find bar gets; resizeEvent narrows it to the view when the view is narrower.
constexpr int findBarWidth = 460;
constexpr int failureMargin = 32;
constexpr int statusInset = 16;
constexpr int statusGap = 8; // between the status and what floats beside it
} // namespace

PDFKitView::PDFKitView(QWidget* parent, std::shared_ptr<Clock> clock, QNetworkAccessManager* network)
    : QWidget(parent), m_view(new ReaderPDFView(this, std::move(clock))),
      m_findBar(new FindBar(m_view, this)), m_failure(new QLabel(this)), m_network(network) {
    // Plain text so a failure message is never read as rich text.
    m_failure->setTextFormat(Qt::PlainText);
    m_findBar->hide();
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setForegroundRole(QPalette::PlaceholderText);
    m_failure->hide();
    connect(m_view, &ReaderPDFView::menuAction, this, &PDFKitView::menuAction);
    // Fired on every scroll, zoom and relayout; each of the three updates emits only when its
    // value changed.
    connect(m_view, &ReaderPDFView::viewChanged, this, [this] {
        computeAnchorPositions();
        reportPage();
        updateStatus();
    });

    // The page shows that the keys act on it while it has the focus, unless a click put it there.
    new FocusRing(m_view);

    // Made before restyleStatus runs, which sets this label's style sheet; it ignores the mouse so
    // clicks under it reach the page.
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_status->setContentsMargins(8, 2, 8, 2);
    m_status->setAutoFillBackground(false);
    m_status->hide();
    restyleStatus();

    using Command = DesktopCommands::Id;
    // Each command gets its name and keys from DesktopCommands; WidgetWithChildrenShortcut lets
    // the keys act only while the focus is inside this view. Every action is kept in m_keyActions
    // so that setKeysWindowWide and updateKeyScope can reach all of them.
    const auto make = [this](Command id, auto slot) {
        auto* action = new QAction(DesktopCommands::spec(id).name, this);
        action->setShortcuts(DesktopCommands::keys(id));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        m_keyActions.append(action);
        return action;
    };
    make(Command::ZoomIn, [this] { m_view->stepZoom(1); });
    make(Command::ZoomOut, [this] { m_view->stepZoom(-1); });
    // Auto-scaling makes relayout pick the fit-width zoom.
    make(Command::ActualSize, [this] { m_view->setAutoScales(true); });
    make(Command::FindNext, [this] { stepHit(1); });
    make(Command::FindPrevious, [this] { stepHit(-1); });
    // One slot per slider action; a page step is the viewport height, set by the page view's
    // scroll bars.
    const auto page = [this](QAbstractSlider::SliderAction step) {
        return [this, step] {
            m_view->verticalScrollBar()->triggerAction(step);
        };
    };
    // Kept apart so that updateKeyScope can disable only these while a text field has the focus.
    m_pageKeyActions = {make(Command::PageDown, page(QAbstractSlider::SliderPageStepAdd)),
                        make(Command::PageUp, page(QAbstractSlider::SliderPageStepSub))};
}

// A closed find bar opens instead of stepping, so the first Find Next shows the field.
void PDFKitView::stepHit(int by) {
    if (m_findBar->isHidden())
        openFind();
    else
        m_findBar->step(by);
}

// After the switch the scope is recomputed on every focus change, and once now for the current
// focus.
void PDFKitView::setKeysWindowWide() {
    for (QAction* action : std::as_const(m_keyActions))
        action->setShortcutContext(Qt::WindowShortcut);
    connect(qApp, &QApplication::focusChanged, this, &PDFKitView::updateKeyScope);
    updateKeyScope();
}

void PDFKitView::updateKeyScope() {
    QWidget* focus = QApplication::focusWidget();
    // Another PDF view's own keys would make ours ambiguous, and Qt would run neither.
    bool elsewhere = false;
    // Walks from the focused widget up its parents and stops at the first PDFKitView that is not
    // this one; focus inside this view or outside any PDF view leaves elsewhere false.
    for (QWidget* w = focus; w && !elsewhere; w = w->parentWidget())
        elsewhere = w != this && qobject_cast<PDFKitView*>(w);
    // A text field keeps its typing and its own page keys (a line edit takes no page keys).
    const bool typing =
        focus && focus->testAttribute(Qt::WA_InputMethodEnabled) && !qobject_cast<QLineEdit*>(focus);
    // Every action is disabled while the focus is in another PDF view; the page actions also while
    // typing.
    for (QAction* action : std::as_const(m_keyActions))
        action->setEnabled(!elsewhere && !(typing && m_pageKeyActions.contains(action)));
}

// The style sheet holds fixed colours, so a palette change must rebuild it.
void PDFKitView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyleStatus();
}

// Window colour at alpha 225 of 255, written with HexArgb so the alpha survives: a white window
// gives #e1ffffff.
void PDFKitView::restyleStatus() {
    const QPalette look = palette();
    QColor back = look.color(QPalette::Window);
    back.setAlpha(225);
    m_status->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; }")
                                .arg(back.name(QColor::HexArgb), look.color(QPalette::WindowText).name()));
}

QString PDFKitView::statusText() const {
    return m_status->text();
}

// Hidden while there is no document or no current page; page index 2 of 10 at 125% reads "Page 3
// of 10 · 125%". adjustSize comes first because placeStatus uses the label's size.
void PDFKitView::updateStatus() {
    const int count = m_view->pageCount();
    const int page = m_view->currentPage();
    m_status->setVisible(count > 0 && page >= 0);
    if (count <= 0 || page < 0)
        return;
    m_status->setText(QStringLiteral("Page %1 of %2 · %3%")
                          .arg(page + 1)
                          .arg(count)
                          .arg(ZoomSteps::percent(m_view->zoom())));
    m_status->adjustSize();
    placeStatus();
}

// Centred, statusInset above the bottom. If it meets the keep-clear area grown by statusGap, its
// right edge moves just left of that area; a view 800 wide, a status 160 wide and an area grown to
// start at 352 give x from 192 to 351.
void PDFKitView::placeStatus() {
    QRect place(QPoint((width() - m_status->width()) / 2, height() - statusInset - m_status->height()),
                m_status->size());
    const QRect clear = m_statusKeepClear.adjusted(-statusGap, -statusGap, statusGap, statusGap);
    if (!m_statusKeepClear.isEmpty() && place.intersects(clear)) {
        place.moveRight(clear.left() - 1); // beside it, as far to the middle as it can
        if (place.left() < statusInset)    // no room there: above it, centred as before
            place.moveTo((width() - m_status->width()) / 2, clear.top() - m_status->height());
    }
    m_status->move(place.topLeft());
    // Keeps the status above the page view and the other children.
    m_status->raise();
}

QRect PDFKitView::statusGeometry() const {
    return m_status->geometry();
}

// An unchanged area leaves the status where it is.
void PDFKitView::setStatusKeepClear(const QRect& area) {
    if (area == m_statusKeepClear)
        return;
    m_statusKeepClear = area;
    placeStatus();
}

PDFKitView::~PDFKitView() {
    // The page gives up the focus as it goes, and this half-gone view must not hear of it.
    disconnect(qApp, nullptr, this, nullptr);
}

QString PDFKitView::failureText() const {
    return m_failure->isHidden() ? QString() : m_failure->text();
}

// An empty text hides the label; raising keeps it above the page view.
void PDFKitView::showFailure(const QString& text) {
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
    m_failure->raise();
}

// The event is never read, which lets openFind call this with nullptr. The find bar sits at the
// top right.
void PDFKitView::resizeEvent(QResizeEvent*) {
    m_view->setGeometry(rect());
    m_failure->setGeometry(rect().adjusted(failureMargin, failureMargin, -failureMargin, -failureMargin));
    int width = std::min(findBarWidth, rect().width());
    m_findBar->setGeometry(rect().width() - width, 0, width, m_findBar->sizeHint().height());
    placeStatus();
}

// Setting the same identity again does nothing, including nullopt after nullopt.
void PDFKitView::setSource(const std::optional<DocumentSource>& source) {
    std::optional<QString> identity = source ? std::optional<QString>(source->identity()) : std::nullopt;
    if (identity == m_loadedSourceId)
        return;
    // Stored before the load starts: a later setSource replaces it, and load compares it when it
    // finishes.
    m_loadedSourceId = identity;
    showFailure({});
    // An absent source empties the view at once and emits one empty map only if positions had been
    // reported.
    if (!source) {
        m_view->setDocument(nullptr);
        // The next document reports its first page and positions whatever this one's were.
        m_lastPageIndex = -1;
        if (!m_lastPositions.isEmpty()) {
            m_lastPositions.clear();
            Q_EMIT anchorPositionsChanged({});
        }
        updateStatus();
        return;
    }
    load(*source, *identity);
}

// Arguments are taken by value because references would dangle across the co_await. The QPointer
// notices if this view is destroyed while the load is waiting.
QCoro::Task<> PDFKitView::load(DocumentSource source, QString identity) {
    QPointer<PDFKitView> self(this);
    QNetworkAccessManager* network = m_network;
    PdfSourceLoader::Opened opened = co_await PdfSourceLoader::open(std::move(source), network);
    // A newer source (or none) was set meanwhile: this result is no longer wanted.
    if (!self || self->m_loadedSourceId != identity) {
        // A stale document is handed to PdfDocument::releaseOffThread and is never shown.
        if (opened)
            PdfDocument::releaseOffThread(std::move(*opened));
        co_return;
    }
    // A failed open leaves the view empty and shows the reason. setDocument must come before
    // navigateIfNeeded, which checks the page count.
    std::shared_ptr<PdfDocument> document = opened ? *opened : nullptr;
    self->showFailure(opened ? QString() : pdfOpenFailureText(opened.error()));
    self->m_view->setDocument(document);
    self->m_view->setAutoScales(true);
    self->navigateIfNeeded();
    self->computeAnchorPositions();
    self->reportPage();
    self->updateStatus();
    Q_EMIT self->documentLoaded(document != nullptr);
}

void PDFKitView::setAnnotationProvider(PageAnnotationProviding* provider) {
    m_view->setAnnotationProvider(provider);
}

void PDFKitView::setLinkHereActive(bool active) {
    m_view->setLinkHereActive(active);
}

void PDFKitView::setDrawingActive(bool active) {
    m_view->setDrawingActive(active);
}

void PDFKitView::setNavTarget(const std::optional<AnchorNavTarget>& target) {
    m_navTarget = target;
    navigateIfNeeded();
}

// Acts once per target id. A target whose page is not there yet is kept without recording its id,
// so the next load tries it again.
void PDFKitView::navigateIfNeeded() {
    if (!m_navTarget || m_lastNavId == m_navTarget->id)
        return;
    if (!m_view->document() || m_navTarget->pageIndex < 0 || m_navTarget->pageIndex >= m_view->pageCount())
        return; // kept for a later update, once the page is there
    m_lastNavId = m_navTarget->id;
    // The rectangle is in page units, widened 24 across and 48 up and down so the passage is not
    // flush with the edge.
    int page = int(m_navTarget->pageIndex);
    if (m_navTarget->rect)
        m_view->goToRect(page, m_navTarget->rect->adjusted(-navigationMarginX, -navigationMarginY,
                                                           navigationMarginX, navigationMarginY));
    else
        m_view->goToPage(page);
}

// Lays the find bar out to the current size before it opens.
void PDFKitView::openFind() {
    resizeEvent(nullptr);
    m_findBar->open();
}

void PDFKitView::setTrackedAnchors(const TrackedPassages& anchors) {
    // Mostly the same shared set again (an edit that moved no passage): nothing to work out.
    if (anchors == m_trackedAnchors)
        return;
    // A changed set is stored before positions are worked out from it.
    m_trackedAnchors = anchors;
    computeAnchorPositions();
}

void PDFKitView::computeAnchorPositions() {
    if (m_trackedAnchors.isEmpty()) {
        if (!m_lastPositions.isEmpty()) {
            m_lastPositions.clear();
            Q_EMIT anchorPositionsChanged({});
        }
        return;
    }
    // Without a document the last reported positions stand unchanged.
    if (!m_view->document())
        return;
    // Only the passages on the pages in view and a few either side: the badges and curves show no
    // other, and a document may track thousands, whose every edit or scroll would move them all.
    const QList<int> visible = m_view->visiblePages();
    // With no page in view the whole document is the range; otherwise visible pages ±2 are clamped
    // to [0, count-1].
    qint64 first = 0, last = m_view->pageCount() - 1;
    if (!visible.isEmpty()) {
        const auto [low, high] = std::minmax_element(visible.cbegin(), visible.cend());
        first = std::max<qint64>(first, *low - kPagesAroundView);
        last = std::min<qint64>(last, *high + kPagesAroundView);
    }
    AnchorPositions positions;
    m_trackedAnchors.forEachOnPages(
        first, last, [&](const TrackedAnchorKey& key, const TrackedSource& source) {
            const QRectF inView = m_view->convertFromPage(source.rect, int(source.pageIndex));
            // Each passage is placed at the middle of its rectangle's right edge, in view
            // coordinates.
            positions.insert(key, QPointF(inView.right(), inView.center().y()));
        });
    if (samePositions(positions, m_lastPositions))
        return;
    m_lastPositions = positions;
    Q_EMIT anchorPositionsChanged(positions);
}

// No page (-1) is never reported; m_lastPageIndex starts at -1, so the first real page always is.
void PDFKitView::reportPage() {
    int page = m_view->currentPage();
    if (page < 0 || page == m_lastPageIndex)
        return;
    m_lastPageIndex = page;
    Q_EMIT pageChanged(page);
}

// A null box is ignored; the box holds only a weak pointer to the page view.
void PDFKitView::setViewBox(PDFViewBox* box) {
    if (box)
        box->pdfView = m_view;
}
