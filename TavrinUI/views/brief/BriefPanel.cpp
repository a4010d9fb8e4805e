#include "BriefPanel.h"

#include "BriefModal.h"
#include "brief/BriefPanelController.h"
#include "brief/BriefPanelDrag.h"
#include "brief/BriefSession.h"
#include "design/DesignFont.h"
#include "keyboard/FocusReturn.h"
#include "shell/WorkspaceSyncNotice.h"
#include "widgets/DragHandle.h"
#include "widgets/ToneLabel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A soft shadow around the panel (black, 30 % at the panel's edge, fading over 24 points). It
// ignores the pointer, so the columns under it stay usable.
class BriefPanelShadow final : public QWidget {
public:
    static constexpr int kRadius = 24;

    explicit BriefPanelShadow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QRectF panel = QRectF(rect()).adjusted(kRadius, kRadius, -kRadius, -kRadius);
        // Every keystroke repaints a line of the editor over it: the shadow shows only around the
        // panel and in its rounded-off corners, so such a repaint needs nothing from it.
        const int corner = int(std::ceil(BriefPanel::kCornerRadius));
        QRegion shows = QRegion(rect()) - QRegion(panel.toRect());
        for (const QPoint& at : {panel.toRect().topLeft(), panel.toRect().topRight() - QPoint(corner - 1, 0),
                                 panel.toRect().bottomLeft() - QPoint(0, corner - 1),
                                 panel.toRect().bottomRight() - QPoint(corner - 1, corner - 1)})
            shows += QRect(at, QSize(corner, corner));
        if (!event->region().intersects(shows))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        for (int d = kRadius; d >= 1; --d) {
            const qreal fade = 1.0 - qreal(d) / kRadius;
            painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.3 * fade * fade / 6)), 2));
            const qreal radius = BriefPanel::kCornerRadius + d;
            painter.drawRoundedRect(panel.adjusted(-d, -d, d, d), radius, radius);
        }
    }
};

} // namespace

BriefPanel::BriefPanel(BriefPanelController& controller, std::shared_ptr<Settings> settings,
                       BriefEditorView::ScrollBinding scrollY, QWidget* area)
    : QWidget(area), m_controller(controller), m_settings(std::move(settings)), m_scrollY(std::move(scrollY)),
      m_area(area), m_drag(new BriefPanelDrag(m_settings, this)), m_shadow(new BriefPanelShadow(area)),
      m_moveHandle(new DragHandle(DragHandle::Look::GrabBar, this)),
      m_resizeHandle(new DragHandle(DragHandle::Look::Corner, this)),
      m_mergeNotice(
          new ToneLabel(WorkspaceSyncNotice::bothVersionsKeptText(), ToneLabel::Tone::Secondary, this)) {
    m_moveHandle->setFixedHeight(int(BriefPanelGeometry::kGrabBarHeight));
    m_moveHandle->setToolTip(tr("Move the Brief"));
    m_moveHandle->setAccessibleName(tr("Move the Brief panel"));
    m_resizeHandle->setAccessibleName(tr("Resize the Brief"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_moveHandle);
    m_mergeNotice->setTextFormat(Qt::PlainText);
    m_mergeNotice->setFont(textStyleFont(TextStyle::Footnote));
    m_mergeNotice->setWordWrap(true);
    m_mergeNotice->setContentsMargins(16, 4, 16, 4);
    m_mergeNotice->setAccessibleName(tr("Both versions kept"));
    m_mergeNotice->hide();
    column->addWidget(m_mergeNotice);

    connect(m_moveHandle, &DragHandle::dragged, m_drag, &BriefPanelDrag::moveChanged);
    connect(m_moveHandle, &DragHandle::released, m_drag, &BriefPanelDrag::moveEnded);
    connect(m_resizeHandle, &DragHandle::pressed, this, [this] {
        const auto l = currentLayout();
        m_resizeBounds = QSizeF(l.maxWidth, l.maxHeight);
    });
    connect(m_resizeHandle, &DragHandle::dragged, this, [this](QPointF translation) {
        m_drag->resizeChanged(translation, m_resizeBounds.width(), m_resizeBounds.height());
    });
    connect(m_resizeHandle, &DragHandle::released, m_drag, &BriefPanelDrag::resizeEnded);
    connect(m_drag, &BriefPanelDrag::changed, this, &BriefPanel::relayout);
    connect(&m_controller, &BriefPanelController::sessionChanged, this, &BriefPanel::onSessionChanged);
    connect(&m_controller, &BriefPanelController::projectTitleChanged, this, [this](const QString& title) {
        if (m_modal)
            m_modal->setProjectName(title);
    });

    area->installEventFilter(this);
    hide();
    m_shadow->hide();
    onSessionChanged(m_controller.session());
}

BriefPanel::~BriefPanel() {
    delete m_shadow.data();
}

BriefPanelGeometry::Layout BriefPanel::currentLayout() const {
    const QSizeF area = m_area ? QSizeF(m_area->size()) : QSizeF();
    return BriefPanelGeometry::layout(area, m_drag->currentSize(), m_drag->requestedOffset());
}

void BriefPanel::onSessionChanged(BriefSession* session) {
    // The panel hides before its editor goes, so that a caret in the editor goes back where it came
    // from rather than to the editor's next widget in the Tab order.
    if (!session) {
        hide();
        m_shadow->hide();
    }
    // A panel that was open follows the selection to another project: its new editor does not take
    // the keys (they would go into that project's brief unseen); the old one hands them back as a
    // closing panel does (FocusReturn).
    m_followsSelection = session && m_modal;
    // Later, not now: the change may come from the modal's own "Done".
    if (m_modal) {
        m_modal->hide();
        m_modal->deleteLater();
        m_modal = nullptr;
    }
    m_mergeNotice->hide();
    if (!session)
        return;
    connect(session, &BriefSession::bothVersionsKept, m_mergeNotice, [this, session = QPointer(session)] {
        if (session && m_controller.session() == session)
            m_mergeNotice->show();
    });
    if (session->isLoaded())
        buildModal(session);
    else
        connect(session, &BriefSession::loaded, this, [this, session] { buildModal(session); });
    // A newer or merged brief from another computer: shown in the open editor, whose caret stays
    // on its text. Queued: the workspace is still telling its lists' changes.
    connect(
        session, &BriefSession::replaced, this,
        [this, session = QPointer(session)] {
            // While saves are under way the editor holds newer text than this one; what they end in
            // comes again.
            if (!session || m_controller.session() != session || !m_modal || !session->initialRichText() ||
                session->isSaving())
                return;
            if (m_modal->editor()->showText(*session->initialRichText()))
                session->editorShows(session->initialRichText());
        },
        Qt::QueuedConnection);
}

void BriefPanel::buildModal(BriefSession* session) {
    if (m_controller.session() != session || m_modal)
        return;
    QPointer<BriefSession> saving(session);
    QPointer<BriefPanelController> controller(&m_controller);
    m_modal = new BriefModal(
        session->initialRichText(), m_scrollY,
        [saving](const QByteArray& rtf) {
            if (saving)
                saving->save(rtf);
        },
        [controller] {
            if (controller)
                controller->setShowBrief(false);
        },
        m_settings, this);
    session->editorShows(session->initialRichText());
    m_modal->setProjectName(m_controller.projectTitle());
    m_modal->editor()->setTakesFocus(!m_followsSelection);
    FocusReturn::watchPanel(m_modal);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_modal, 1);
    relayout();
    m_shadow->show();
    show();
    m_shadow->raise();
    raise();
    m_resizeHandle->raise();
    // Opened to be written in: the caret goes into the brief.
    if (isVisible() && !m_followsSelection)
        m_modal->editor()->setFocus(Qt::OtherFocusReason);
}

void BriefPanel::relayout() {
    if (!m_area)
        return;
    const BriefPanelGeometry::Layout l = currentLayout();
    const QRect frame = l.panel.toRect();
    setGeometry(frame);
    const int shadow = BriefPanelShadow::kRadius;
    m_shadow->setGeometry(frame.adjusted(-shadow, -shadow, shadow, shadow));
}

void BriefPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_resizeHandle->move(width() - m_resizeHandle->width(), height() - m_resizeHandle->height());
    m_resizeHandle->raise();
}

bool BriefPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && event->type() == QEvent::Resize)
        relayout();
    // A column added to the area later must not cover the panel.
    if (watched == m_area && event->type() == QEvent::ChildAdded && isVisible())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_shadow)
                    m_shadow->raise();
                raise();
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}
