/*
 * Keeps the third column's stacked layout showing either the placeholder or one pane for the
 * selected document. refresh runs on selection changes and library changes, looks the selection up
 * in the model, and asks the factory only when the selected document differs from the one the
 * current pane holds. dropPane returns the column to the placeholder. giveFocus moves the keyboard
 * to a new pane on the next turn of the event loop.
 */
#include "ReadingPanePlace.h"

#include "appearance/WindowAppearance.h"
#include "library/ReaderModel.h"
#include "shell/ReaderShellState.h"
#include "widgets/ContentUnavailableView.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

ReadingPanePlace::ReadingPanePlace(ReaderShellState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(state ? state->model() : nullptr) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_placeholder =
        new ContentUnavailableView(QStringLiteral("doc.text"), QStringLiteral("Select a document"),
                                   QStringLiteral("Pick a document to start reading."), this);
    m_stack->addWidget(m_placeholder);
    if (m_state) {
        connect(m_state, &ReaderShellState::selectedProjectChanged, this, &ReadingPanePlace::refresh);
        connect(m_state, &ReaderShellState::selectedDocumentChanged, this, &ReadingPanePlace::refresh);
    }
    if (m_model)
        connect(m_model, &ReaderModel::projectsChanged, this, &ReadingPanePlace::refresh);
    // Runs once at construction so the column already matches whatever project and document are
    // selected.
    refresh();
}

void ReadingPanePlace::setFactory(Factory factory) {
    m_factory = std::move(factory);
    // refresh skips when the pane already holds the selected document, so the pane is dropped
    // first to make refresh ask the new factory.
    dropPane();
    refresh();
}

void ReadingPanePlace::dropPane() {
    if (m_pane) {
        m_stack->removeWidget(m_pane);
        m_pane->hide();
        // The pane leaves the stack and is hidden at once, but is deleted only when control
        // returns to the event loop.
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    // Clearing the id makes the next refresh build a pane even for the same document.
    m_paneDocument.reset();
    m_stack->setCurrentWidget(m_placeholder);
}

void ReadingPanePlace::refresh() {
    if (!m_state || !m_model)
        return;
    const std::optional<LibraryProject> project = m_model->project(m_state->selectedProject());
    const std::optional<LibraryDocument> document =
        project ? m_model->document(project->id, m_state->selectedDocument()) : std::nullopt;
    if (!document) {
        dropPane();
        return;
    }
    // A library change that leaves the same document selected returns here and keeps the pane as
    // it is.
    if (m_pane && m_paneDocument == document->id)
        return;
    QPointer<QWidget> shown = m_pane;
    QWidget* pane =
        m_factory ? m_factory(*project, *document, shown)
                  : new ContentUnavailableView(QStringLiteral("doc.text"), document->title, QString(), this);
    // The factory can answer in three ways. If it returns shown, the pane is kept and only the id
    // and focus change. If it returns a new widget, the old pane is dropped and the new one added.
    // If it returns null, the placeholder stays and the id stays empty, so the next refresh asks
    // again. With no factory, a new title view is made every time.
    if (!pane || pane != shown)
        dropPane();
    if (!pane)
        return;
    m_paneDocument = document->id;
    if (pane == shown)
        return giveFocus(pane);
    m_pane = pane;
    m_stack->addWidget(pane);
    m_stack->setCurrentWidget(pane);
    giveFocus(pane);
}

void ReadingPanePlace::giveFocus(QWidget* pane) {
    // The opened document takes the keys (Page Down scrolls it rather than choosing the next one),
    // once the focus change that chose it (a click, or Tab into the list) is over, and only when
    // the focus has not gone elsewhere meanwhile.
    QTimer::singleShot(0, pane, [pane, from = QPointer<QWidget>(QApplication::focusWidget())] {
        QWidget* now = QApplication::focusWidget();
        if (!now || now == from)
            pane->setFocus(Qt::OtherFocusReason);
    });
}

void ReadingPanePlace::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
}
