/*
 * Shows the controller's search results as a column of ResultRowView rows. A stacked layout
 * switches between a searching page, the scrolled rows and an empty-state panel. Controller
 * signals drive it: resultsChanged rebuilds the rows, selectedChanged re-marks the selected row,
 * and searchingChanged and searchNoteChanged choose the page through refresh(). Rows pass clicks
 * on as rowChosen and arrow steps to focusRow(), which moves the focus in layout order. The
 * constructor ends with rebuildRows(), so a controller that already holds results is shown at
 * once.
 */
#include "ResearchResultsList.h"

#include "ResearchPanel.h"
#include "ResultRowView.h"
#include "common/ServerReach.h"
#include "design/DesignFont.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ToneLabel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

ResearchResultsList::ResearchResultsList(std::shared_ptr<ResearchController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_stack(new QStackedLayout(this)) {
    m_searching = new QWidget(this);
    auto* progress = new QVBoxLayout(m_searching);
    progress->addStretch(1);
    progress->addWidget(new ActivitySpinner(22, m_searching), 0, Qt::AlignHCenter);
    auto* label = new ToneLabel(QStringLiteral("Searching 22 lakh judgments…"), ToneLabel::Tone::Secondary,
                                m_searching);
    label->setFont(textStyleFont(TextStyle::Callout));
    progress->addWidget(label, 0, Qt::AlignHCenter);
    progress->addStretch(1);
    m_stack->addWidget(m_searching);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are the Tab stops (the list scrolls to the one reached); the area round them would be an
    // empty one.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* rows = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 4, 0, 4);
    m_rowsLayout->setSpacing(0);
    // The stretch is added first, and rows are inserted by index in front of it. It therefore
    // stays last and pushes the rows to the top.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    // The screen paints its background; the list shows it through.
    m_scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);

    m_empty = new ContentUnavailableView(QString(), QString(), QString(), this);
    m_stack->addWidget(m_empty);
    // refresh() gives the panel the retry label for a failed search and an empty label in every
    // other case.
    connect(m_empty, &ContentUnavailableView::actionTriggered, this, [this] { m_controller->retrySearch(); });

    connect(m_controller.get(), &ResearchController::searchingChanged, this, &ResearchResultsList::refresh);
    connect(m_controller.get(), &ResearchController::searchNoteChanged, this, &ResearchResultsList::refresh);
    connect(m_controller.get(), &ResearchController::resultsChanged, this, &ResearchResultsList::rebuildRows);
    connect(m_controller.get(), &ResearchController::selectedChanged, this,
            &ResearchResultsList::markSelection);
    rebuildRows();
}

ResearchResultsList::Showing ResearchResultsList::showing() const {
    if (m_stack->currentWidget() == m_searching)
        return Showing::Searching;
    return m_stack->currentWidget() == m_scroll ? Showing::Results : Showing::Empty;
}

QList<ResultRowView*> ResearchResultsList::rows() const {
    // Only direct children of the rows widget are returned, which are the rows. They come in
    // children order, not layout order, which is why focusRow() reads the layout instead.
    return m_scroll->widget()->findChildren<ResultRowView*>(QString(), Qt::FindDirectChildrenOnly);
}

void ResearchResultsList::rebuildRows() {
    // Deleting a row also takes it out of the layout, leaving only the stretch. Inserting from
    // index 0 upward then lays the new rows out in result order.
    for (ResultRowView* row : rows())
        delete row;
    const QList<CaseCard>& results = m_controller->results();
    for (qsizetype i = 0; i < results.size(); ++i) {
        auto* row = new ResultRowView(results.at(i), m_scroll->widget());
        connect(row, &ResultRowView::clicked, this, [this, row] { Q_EMIT rowChosen(row->card()); });
        connect(row, &ResultRowView::stepRequested, this, [this, row](int by) { focusRow(row, by); });
        m_rowsLayout->insertWidget(int(i), row);
    }
    // A new result set always starts scrolled to the top. The selection marks and the page shown
    // are then derived from the new rows.
    m_scroll->verticalScrollBar()->setValue(0);
    markSelection();
    refresh();
}

bool ResearchResultsList::focusFirstRow() {
    const QList<ResultRowView*> all = rows();
    // Also returns false while the rows exist but another page is showing, for example while a new
    // search runs over the old rows.
    if (all.isEmpty() || showing() != Showing::Results)
        return false;
    // With no starting row the index is -1, and -1 + 1 chooses row 0.
    focusRow(nullptr, 1);
    return true;
}

void ResearchResultsList::focusRow(ResultRowView* from, int by) {
    // Rows in the order they stand, whatever order the children were made in.
    QList<ResultRowView*> all;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto* row = qobject_cast<ResultRowView*>(m_rowsLayout->itemAt(i)->widget()))
            all.append(row);
    if (all.isEmpty())
        return;
    const qsizetype at = from ? all.indexOf(from) : -1;
    // The step is clamped at both ends. Down on the last of 5 rows gives index 5, clamped to 4, so
    // the focus stays where it is; Up on the first row stays at 0. A row not found in the layout
    // counts as -1.
    ResultRowView* next = all.at(std::clamp<qsizetype>(at + by, 0, all.size() - 1));
    next->setFocus(Qt::TabFocusReason);
    // With zero margins, the area scrolls only as far as needed to bring the row into view.
    m_scroll->ensureWidgetVisible(next, 0, 0);
}

void ResearchResultsList::markSelection() {
    const std::optional<CaseCard>& selected = m_controller->selected();
    for (ResultRowView* row : rows())
        row->setSelected(selected && selected->id() == row->card().id());
}

void ResearchResultsList::refresh() {
    // A running search takes precedence over everything, then any results. Only an empty result
    // list reaches the panel.
    if (m_controller->searching()) {
        m_stack->setCurrentWidget(m_searching);
        return;
    }
    if (!m_controller->results().isEmpty()) {
        m_stack->setCurrentWidget(m_scroll);
        return;
    }
    const std::optional<QString>& note = m_controller->searchNote();
    // A failed search never reads as "No results": nothing was searched.
    const bool failed = note && m_controller->searchFailed();
    // The title is chosen in order. No note means nothing has been searched yet. An unreachable
    // server takes precedence over a general failure. A note without a failure means the search
    // ran and found nothing.
    const QString title = !note                               ? QStringLiteral("Search case law")
                          : m_controller->searchUnreachable() ? ServerReach::title()
                          : failed                            ? QStringLiteral("Search failed")
                                                              : QStringLiteral("No results");
    showPanel(m_empty, title,
              failed ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("books.vertical"),
              note.value_or(QStringLiteral(
                  "Supreme Court and High Court judgments — search by proposition, facts, or parties.")));
    m_empty->setAction(failed ? ServerReach::retryLabel() : QString());
    m_stack->setCurrentWidget(m_empty);
}
