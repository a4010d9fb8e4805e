/*
 * A find bar for a ReaderPDFView. Its field feeds the view's DocumentSearch and its arrows step
 * through the hits. Whenever the search signals new hits, a finished pass, a moved current hit, a
 * pending or started search, the bar recomputes its "n of m" or "No matches" status. Done and
 * Escape clear the find on the view and hide the bar, handing the keys back to the page if the bar
 * held them.
 */
#include "FindBar.h"

#include "ReaderPDFView.h"
#include "icons/SystemIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

FindBar::FindBar(ReaderPDFView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_field(new QLineEdit(this)), m_status(new QLabel(this)),
      m_previous(new QToolButton(this)), m_next(new QToolButton(this)) {
    setAutoFillBackground(true);
    m_field->setPlaceholderText(QStringLiteral("Find in document"));
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumWidth(200);
    m_status->setTextFormat(Qt::PlainText);
    // Wide enough for its longest fixed text, so the field and buttons keep their places as the
    // status appears or clears.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(QStringLiteral("No matches")));
    m_previous->setIcon(SystemIcons::icon(QStringLiteral("chevron.up")));
    m_previous->setToolTip(QStringLiteral("Previous"));
    m_next->setIcon(SystemIcons::icon(QStringLiteral("chevron.down")));
    m_next->setToolTip(QStringLiteral("Next"));
    auto* done = new QPushButton(QStringLiteral("Done"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(done);

    // Typing searches once it pauses; Return searches what was typed at once, or steps on.
    DocumentSearch& search = m_view->search();
    connect(m_field, &QLineEdit::textChanged, &search, &DocumentSearch::type);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_view->search().searchTypedNow())
            step(1);
    });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(1); });
    connect(done, &QPushButton::clicked, this, &FindBar::dismiss);
    connect(&search, &DocumentSearch::hitsAdded, this, &FindBar::updateStatus);
    connect(&search, &DocumentSearch::finished, this, &FindBar::updateStatus);
    connect(&search, &DocumentSearch::currentHitChanged, this, &FindBar::updateStatus);
    connect(&search, &DocumentSearch::typingPendingChanged, this, &FindBar::updateStatus);
    connect(&search, &DocumentSearch::searchingChanged, this, &FindBar::updateStatus);
    // With the field still empty this leaves the status blank and both arrows disabled.
    updateStatus();
}

void FindBar::open() {
    show();
    raise();
    m_field->setFocus();
    m_field->selectAll();
}

QString FindBar::statusText() const {
    return m_status->text();
}

void FindBar::step(int by) {
    m_view->search().step(by);
    // The status is redrawn here as well as on the search's own signals.
    updateStatus();
}

void FindBar::updateStatus() {
    const DocumentSearch& search = m_view->search();
    const int count = search.hitCount();
    // "No matches" only once the search has been through every page.
    if (m_field->text().isEmpty() || (count == 0 && (search.typingPending() || search.isSearching())))
        m_status->clear();
    else if (count == 0)
        m_status->setText(QStringLiteral("No matches"));
    else
        m_status->setText(QStringLiteral("%1 of %2").arg(m_view->currentHit() + 1).arg(count));
    // Both arrows need at least two hits: with one there is nowhere else to step.
    m_previous->setEnabled(count > 1);
    m_next->setEnabled(count > 1);
}

void FindBar::dismiss() {
    // Checked before hide(), since hiding takes the focus out of the bar.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_view->find(QString());
    hide();
    // Reading goes on where it was: the page takes the keys again.
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
}

bool FindBar::event(QEvent* event) {
    // Escape in the field closes the bar; the window's "end editing" Escape waits its turn.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as a key press instead of firing a
        // shortcut, so keyPressEvent can close the bar.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape does what Done does; every other key goes on to QWidget.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}
