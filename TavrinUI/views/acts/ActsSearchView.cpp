/*
 * Builds the statute search screen around one ActsScreenState created here with the view passed to
 * it, and keeps the header in step with that state and its controller through signals. Edits,
 * clicks and scope picks go from the widgets into the state or the controller. Their change
 * signals come back to refreshHeader and refreshToast, which redraw the header and the toast from
 * the state rather than from the widgets. The results and reader panes take the same state by
 * reference. Each resize recomputes the search side's width and moves the toast.
 */
#include "ActsSearchView.h"

#include "ActsReaderPane.h"
#include "ActsResultsPane.h"
#include "ActsStyle.h"
#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "shell/DesktopCommands.h"
#include "widgets/FlatButton.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/ToneLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The toast's capsule: translucent, rounded, with a soft shadow.
class ToastLabel : public ToneLabel {
public:
    // Starts with empty text. Mouse transparency lets clicks reach the widgets under the toast,
    // and a shadow with zero offset spreads evenly on every side of the capsule.
    explicit ToastLabel(QWidget* parent) : ToneLabel({}, Tone::Primary, parent) {
        setFont(designFont(13, QFont::Medium));
        setContentsMargins(14, 9, 14, 9);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 0);
        shadow->setColor(QColor(0, 0, 0, 84));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The painter lives in its own scope so that it has ended before the base class
            // paints, because a widget can have only one active QPainter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // A corner radius of half the height makes both ends fully round; a height of 34 gives
            // a radius of 17.
            shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            // An alpha of 235 out of 255 leaves the capsule slightly see-through in both looks.
            QColor material =
                AdaptiveColor::isDark(palette()) ? QColor(44, 44, 46, 235) : QColor(250, 250, 252, 235);
            painter.fillPath(shape, material);
        }
        ToneLabel::paintEvent(event);
    }
};

} // namespace

// The state is built first in the initializer list, since the results and reader panes below take
// it by reference.
ActsSearchView::ActsSearchView(std::shared_ptr<ActsController> controller, ActsScreenOptions options,
                               QWidget* parent)
    : QWidget(parent), m_state(new ActsScreenState(std::move(controller), std::move(options), this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 10);
    bar->setSpacing(10);
    m_back = new QToolButton(this);
    m_back->setIcon(QIcon(SystemIcons::tinted(QStringLiteral("chevron.left"), 16,
                                              AdaptiveColor::label(palette()), devicePixelRatioF())));
    m_back->setIconSize(QSize(16, 16));
    m_back->setFixedSize(30, 30);
    m_back->setToolTip(DesktopCommands::toolTip(QStringLiteral("Back"), DesktopCommands::Id::Library));
    m_back->setAccessibleName(QStringLiteral("Back"));
    bar->addWidget(m_back);
    auto* separator = new ActsStyle::Divider(Qt::Vertical, this);
    separator->setFixedHeight(20);
    bar->addWidget(separator);
    auto* glass = new QLabel(this);
    glass->setPixmap(SystemIcons::tinted(QStringLiteral("magnifyingglass"), 16,
                                         AdaptiveColor::secondaryLabel(palette()), devicePixelRatioF()));
    bar->addWidget(glass);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Search Acts — short title or words in a provision…"));
    m_field->setFrame(false);
    m_field->setFont(textStyleFont(TextStyle::Body));
    {
        QPalette clear = m_field->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        m_field->setPalette(clear);
    }
    bar->addWidget(m_field, 1);
    // Lets eventFilter catch the Down key before the field handles it.
    m_field->installEventFilter(this);
    // The screen opens with the caret in the search field.
    setFocusProxy(m_field);
    // The picker's segments follow the order of allScopes(). The picker handler maps an index back
    // with allScopes().at(index), and refreshHeader maps a scope to an index with indexOf, so the
    // order must be the same in all three places.
    QStringList scopes;
    for (ActsController::Scope scope : ActsController::allScopes())
        scopes << ActsController::rawValue(scope);
    m_scopes = new SegmentedPicker(scopes, this);
    m_scopes->setFixedWidth(190);
    bar->addWidget(m_scopes);
    m_search = new FlatButton(
        QStringLiteral("Search"),
        FlatButton::prominent(ActsStyle::accent(palette()), textStyleFont(TextStyle::Body), 30), this);
    // The button is fixed at its natural width plus 20 of padding.
    m_search->setFixedWidth(m_search->sizeHint().width() + 20);
    bar->addWidget(m_search);
    outer->addLayout(bar);
    outer->addWidget(new ActsStyle::Divider(Qt::Horizontal, this));

    // The main area.
    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    m_searchSide = new ActsStyle::Backdrop(ActsStyle::Backdrop::Fill::SystemBackground, this);
    auto* sideLayout = new QVBoxLayout(m_searchSide);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    // The results pane sits inside the backdrop, so the backdrop's fill shows around and behind
    // it.
    m_results = new ActsResultsPane(*m_state, m_searchSide);
    sideLayout->addWidget(m_results);
    main->addWidget(m_searchSide);
    main->addWidget(new ActsStyle::Divider(Qt::Vertical, this));
    m_reader = new ActsReaderPane(*m_state, this);
    // The reader takes stretch 1. resizeEvent fixes the search side's width, so the reader gets
    // whatever width is left.
    main->addWidget(m_reader, 1);
    outer->addLayout(main, 1);

    // The toast is in no layout. placeToast positions it, and refreshToast raises it above its
    // siblings.
    m_toast = new ToastLabel(this);
    m_toast->hide();

    // Does nothing when the options carry no onDone function.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (const auto onDone = m_state->options().onDone)
            onDone();
    });
    // textEdited fires only on user edits, not on setText, so refreshHeader writing the query back
    // into the field does not call setQuery again.
    connect(m_field, &QLineEdit::textEdited, m_state, &ActsScreenState::setQuery);
    connect(m_field, &QLineEdit::returnPressed, m_state, &ActsScreenState::runSearch);
    connect(m_search, &QAbstractButton::clicked, m_state, &ActsScreenState::runSearch);
    // The scope is only set on the controller here. The picker follows the controller back through
    // scopeChanged and refreshHeader.
    connect(m_scopes, &SegmentedPicker::currentChanged, this,
            [this](int index) { m_state->controller().setScope(ActsController::allScopes().at(index)); });
    connect(&m_state->controller(), &ActsController::scopeChanged, m_state, &ActsScreenState::scopeChanged);
    connect(&m_state->controller(), &ActsController::scopeChanged, this, &ActsSearchView::refreshHeader);
    connect(&m_state->controller(), &ActsController::searchingChanged, this, &ActsSearchView::refreshHeader);
    connect(m_state, &ActsScreenState::queryChanged, this, &ActsSearchView::refreshHeader);
    connect(m_state, &ActsScreenState::copiedChanged, this, &ActsSearchView::refreshToast);
    // Syncs the header once with the state as it is at construction.
    refreshHeader();
    setMinimumSize(700, 400);
}

bool ActsSearchView::eventFilter(QObject* watched, QEvent* event) {
    // Down from the field goes to the list under it (hits, or the major Acts).
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key is consumed only when it is a bare Down and focusFirstRow reports that a row
        // took focus. Otherwise, for example with Shift held or with an empty list, the field gets
        // the key as usual.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && m_results->focusFirstRow())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ActsSearchView::refreshHeader() {
    // Writes only on a difference, because setText would move the caret and reset the field's undo
    // history even when the text is the same.
    if (m_field->text() != m_state->query())
        m_field->setText(m_state->query());
    // indexOf gives -1 for a scope that is not in allScopes().
    m_scopes->setCurrentIndex(int(ActsController::allScopes().indexOf(m_state->controller().scope())));
    // Search stays disabled while a search is running, as well as when the state says no search
    // can start.
    m_search->setEnabled(m_state->canSearch() && !m_state->controller().searching());
}

// Hides the toast when the state holds no copied text. Otherwise it sizes the toast to the new
// text, places it and puts it on top.
void ActsSearchView::refreshToast() {
    const auto& text = m_state->copied();
    m_toast->setVisible(text.has_value());
    if (!text)
        return;
    m_toast->setText(*text);
    m_toast->adjustSize();
    placeToast();
    m_toast->raise();
}

void ActsSearchView::placeToast() {
    // Centres the toast and keeps its bottom 26 above the view's bottom. In an 800×600 view, a
    // 200×34 toast goes to (300, 540).
    m_toast->move((width() - m_toast->width()) / 2, height() - 26 - m_toast->height());
}

// Returns an empty string while the toast is hidden, whatever text it still holds.
QString ActsSearchView::toastText() const {
    return m_toast->isHidden() ? QString() : m_toast->text();
}

int ActsSearchView::searchSideWidth() const {
    return m_searchSide->width();
}

void ActsSearchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width comes from ActsTexts::searchSideWidth of the view's width and is fixed, so the
    // layout cannot share it out.
    m_searchSide->setFixedWidth(ActsTexts::searchSideWidth(width()));
    placeToast();
}

void ActsSearchView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
}
