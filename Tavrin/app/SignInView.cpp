#include "SignInView.h"

#include "PasswordResetAlert.h"
#include "SignInBrandColumn.h"
#include "SignInFormColumn.h"
#include "appearance/WindowAppearance.h"
#include "signin/SignInModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <algorithm>

namespace {

// The system background behind the form side, following the look.
class FormBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
    }
};

// The form's scroll area decides whether it needs its bar once it is shown at its real size. Made
// with the small size of a new widget, the form would not fit: the bar would show in the first
// paint, the form would be laid out for the narrower width beside it, and then again without it.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(QWidget* parent) : QScrollArea(parent) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        if (!m_placed) {
            m_placed = true;
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    }

private:
    bool m_placed = false;
};

QScrollArea* makeScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new FormScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // No tab stop of its own: it would be an empty one after the last control. Tab still scrolls
    // the control it reaches into view, and the wheel scrolls the form.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The form side shows the system background drawn behind the scroll area.
    content->setAutoFillBackground(false);
    // Slim indicators in the manner of overlay scroll bars, so that the form keeps its width.
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 7px; background: transparent; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px; "
        "min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    return scroll;
}

} // namespace

SignInView::SignInView(AuthController* account, QWidget* parent)
    : QWidget(parent), m_model(new SignInModel(account, this)) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(m_model, &SignInModel::resetRequested, this, &SignInView::openResetAlert);
    auto* firm = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), this);
    connect(firm, &QShortcut::activated, m_model, [this] { m_model->switchMode(Mode::Firm); });
    rebuild();
}

bool SignInView::isCompact() const {
    if (m_compactOverride)
        return *m_compactOverride;
    return window()->width() < kCompactBelowWidth;
}

void SignInView::setCompactOverride(std::optional<bool> compact) {
    m_compactOverride = compact;
    if (isCompact() != m_builtCompact)
        rebuild();
}

int SignInView::formWidth(int windowWidth) {
    const double width = windowWidth * 0.4;
    return int(std::clamp(width, 330.0, 430.0));
}

void SignInView::rebuild() {
    const bool compact = isCompact();
    m_builtCompact = compact;
    auto* page = new FormBackground(this);
    // The brand column's ground is drawn beside the building of the form, for the size the column will
    // have when the screen fills its window.
    std::shared_ptr<SignInBrandColumn::Ground> ground;
    if (!compact) {
        const QSize area = window()->size();
        ground = SignInBrandColumn::prepareGround({area.width() - formWidth(area.width()), area.height()},
                                                  devicePixelRatioF());
    }
    m_column = new SignInFormColumn(m_model, compact);
    if (compact) {
        m_brand = nullptr;
        auto* outer = new QWidget;
        auto* centring = new QHBoxLayout(outer);
        centring->setContentsMargins(0, 40, 0, 0);
        centring->addStretch(1);
        m_column->setMaximumWidth(480);
        m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        centring->addWidget(m_column, 100);
        centring->addStretch(1);
        m_scroll = makeScrollArea(outer, page);
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scroll);
    } else {
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_brand = new SignInBrandColumn(page);
        m_brand->useGround(std::move(ground));
        m_scroll = makeScrollArea(m_column, page);
        layout->addWidget(m_brand, 1);
        layout->addWidget(m_scroll, 0);
    }
    if (m_page) {
        m_stack->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    updateWidths();
}

void SignInView::updateWidths() {
    if (!m_brand)
        return;
    const int form = formWidth(width());
    m_scroll->setFixedWidth(form);
    m_brand->setFixedWidth(qMax(0, width() - form));
}

void SignInView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isCompact() != m_builtCompact)
        rebuild();
    else
        updateWidths();
}

void SignInView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Window titles are cleared each time a sign-in screen comes into view.
    for (QWidget* scene : WindowAppearance::sceneWindows())
        scene->setWindowTitle(QString());
    if (isCompact() != m_builtCompact)
        rebuild();
}

PasswordResetAlert* SignInView::resetAlert() const {
    return m_alert;
}

void SignInView::openResetAlert() {
    if (m_alert)
        return;
    m_alert = new PasswordResetAlert(m_model, this);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->open();
}
