/*
 * Builds a four-page stack (a searching spinner, the major Acts with suggested searches, a "No
 * Acts found" notice, and the hit list) whose pages are added in the same order as the Page enum,
 * so page() and refresh() convert between index and enum by a plain cast. Controller signals drive
 * everything: refresh() picks the page and updates texts, while rebuildResults() and
 * rebuildMajorActs() recreate the row widgets from the controller's lists. markSelection() runs
 * after each rebuild and on every selection change to keep row highlights in step. Row clicks,
 * suggestions and retry actions go back through ActsScreenState.
 */
#include "ActsResultsPane.h"

#include "ActsRows.h"
#include "ActsStyle.h"
#include "FlowSuggestions.h"
#include "acts/ActsScreenState.h"
#include "acts/ActsTexts.h"
#include "common/ServerReach.h"
#include "design/DesignFont.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A vertical scroll area whose content stacks rows from the top.
QScrollArea* rowsArea(QVBoxLayout*& rows, QWidget* parent) {
    // Each list keeps a single trailing stretch as its last item: the rebuild methods insert rows
    // before it by index so they pack at the top, and clearRows() stops once only that stretch
    // remains.
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // With the content resizable and no horizontal bar, the content's width follows the viewport
    // instead of scrolling sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new ActsStyle::Backdrop(ActsStyle::Backdrop::Fill::SystemBackground);
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    area->setWidget(content);
    return area;
}

ToneLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(text, ToneLabel::Tone::Tertiary, parent);
    QFont font = designFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    label->setFont(font);
    return label;
}

void clearRows(QVBoxLayout* rows) {
    // Stops at one item so the trailing stretch added by rowsArea() survives. Rows are hidden at
    // once so they vanish immediately, while deleteLater defers destruction to the event loop, so
    // this can run while a row's own signal is still being handled.
    while (rows->count() > 1) {
        QLayoutItem* item = rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the layout item frees only the item; the widget is handled above.
        delete item;
    }
}

} // namespace

ActsResultsPane::ActsResultsPane(ActsScreenState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    // Pages must be added in Page enum order (Searching, MajorActs, NoResults, Results), because
    // page() and refresh() treat the stack index as the enum value.
    m_pages = new QStackedLayout(this);

    // Searching.
    auto* searching = new QWidget(this);
    auto* searchingLayout = new QVBoxLayout(searching);
    searchingLayout->addStretch(1);
    auto* spinner = new ActivitySpinner(20, searching);
    searchingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* searchingLabel =
        new ToneLabel(QStringLiteral("Searching Acts…"), ToneLabel::Tone::Secondary, searching);
    searchingLabel->setFont(textStyleFont(TextStyle::Callout));
    searchingLayout->addWidget(searchingLabel, 0, Qt::AlignHCenter);
    searchingLayout->addStretch(1);
    m_pages->addWidget(searching);

    // Major Acts and suggestions.
    m_majorPage = new QWidget(this);
    auto* major = new QVBoxLayout(m_majorPage);
    major->setContentsMargins(0, 0, 0, 0);
    major->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 8);
    header->addWidget(sectionTitle(QStringLiteral("MAJOR ACTS"), m_majorPage));
    header->addStretch(1);
    m_majorSpinner = new ActivitySpinner(12, m_majorPage);
    header->addWidget(m_majorSpinner);
    major->addLayout(header);
    // Said in place of an empty list when the major Acts could not be loaded.
    m_majorFailed = new ContentUnavailableView(QStringLiteral("exclamationmark.triangle"), QString(),
                                               QString(), m_majorPage);
    m_majorFailed->setAction(ServerReach::retryLabel());
    m_majorFailed->hide();
    connect(m_majorFailed, &ContentUnavailableView::actionTriggered, this,
            [this] { m_state.loadMajorActs(); });
    major->addWidget(m_majorFailed, 1);
    // The failure notice and the rows area take the same stretch and refresh() shows exactly one
    // of them, so whichever is visible fills the space.
    m_majorArea = rowsArea(m_majorList, m_majorPage);
    major->addWidget(m_majorArea, 1);
    major->addWidget(new ActsStyle::Divider(Qt::Horizontal, m_majorPage));
    auto* tries = new QVBoxLayout;
    tries->setContentsMargins(16, 12, 16, 12);
    tries->setSpacing(8);
    tries->addWidget(sectionTitle(QStringLiteral("TRY SEARCHING"), m_majorPage));
    tries->addWidget(new FlowSuggestions(
        ActsTexts::suggestions(), [this](const QString& text) { m_state.runSuggestion(text); }, m_majorPage));
    major->addLayout(tries);
    m_pages->addWidget(m_majorPage);

    // No results.
    m_noResults = new ContentUnavailableView(QStringLiteral("books.vertical"),
                                             QStringLiteral("No Acts found"), QString(), this);
    m_pages->addWidget(m_noResults);

    // Results.
    auto* results = new QWidget(this);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    auto* strip = new ActsStyle::Backdrop(ActsStyle::Backdrop::Fill::SecondaryBackground, results);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(16, 9, 16, 9);
    m_count = new ToneLabel({}, ToneLabel::Tone::Secondary, strip);
    m_count->setFont(textStyleFont(TextStyle::Caption));
    m_scope = new ToneLabel({}, ToneLabel::Tone::Tertiary, strip);
    m_scope->setFont(textStyleFont(TextStyle::Caption));
    stripLayout->addWidget(m_count);
    stripLayout->addStretch(1);
    stripLayout->addWidget(m_scope);
    resultsLayout->addWidget(strip);
    resultsLayout->addWidget(new ActsStyle::Divider(Qt::Horizontal, results));
    resultsLayout->addWidget(rowsArea(m_resultsList, results), 1);
    m_pages->addWidget(results);

    ActsController& controller = m_state.controller();
    // resultsChanged reaches both refresh() and rebuildResults(); Qt runs slots in connection
    // order, so the page switches before the rows are rebuilt.
    for (auto signal :
         {&ActsController::searchingChanged, &ActsController::submittedChanged,
          &ActsController::resultsChanged, &ActsController::noteChanged, &ActsController::scopeChanged})
        connect(&controller, signal, this, &ActsResultsPane::refresh);
    connect(&controller, &ActsController::resultsChanged, this, &ActsResultsPane::rebuildResults);
    connect(&controller, &ActsController::majorActsChanged, this, &ActsResultsPane::rebuildMajorActs);
    connect(&controller, &ActsController::loadingMajorChanged, this,
            [this] { m_majorSpinner->setVisible(m_state.controller().loadingMajor()); });
    connect(&controller, &ActsController::majorFailureChanged, this, &ActsResultsPane::refresh);
    // The action only does something useful when refresh() has given it the retry label, which
    // happens only while the note is the server-unreachable message.
    connect(m_noResults, &ContentUnavailableView::actionTriggered, this, [this] { m_state.runSearch(); });
    connect(&controller, &ActsController::selectedChanged, this, &ActsResultsPane::markSelection);
    // Signals report only later changes, so the rows, spinner and page are first built from the
    // controller's current state.
    rebuildMajorActs();
    rebuildResults();
    m_majorSpinner->setVisible(controller.loadingMajor());
    refresh();
}

ActsResultsPane::Page ActsResultsPane::page() const {
    return Page(m_pages->currentIndex());
}

void ActsResultsPane::refresh() {
    const ActsController& controller = m_state.controller();
    // Precedence runs searching, then no submitted query, then empty results. For example, while
    // searching is true with old results still held, the Searching page is shown; once it ends
    // with an empty submitted query, MajorActs is shown.
    Page page = Page::Results;
    if (controller.searching())
        page = Page::Searching;
    else if (controller.submitted().isEmpty())
        page = Page::MajorActs;
    else if (controller.results().isEmpty())
        page = Page::NoResults;
    m_pages->setCurrentIndex(int(page));

    // The major Acts load each time their panel comes into view (once loaded, they stay).
    const bool majorShown = page == Page::MajorActs;
    // The load is requested only on the transition into the major page. Repeated refresh() calls
    // while it stays current (say from noteChanged) leave m_majorShown true and send no new
    // request.
    if (majorShown && !m_majorShown)
        m_state.loadMajorActs();
    m_majorShown = majorShown;

    // Unreachability is detected by exact string equality between the note and
    // ServerReach::message(); any other note counts as an ordinary empty result.
    const bool unreachable = controller.note() == ServerReach::message();
    m_noResults->setTexts(unreachable ? ServerReach::title() : QStringLiteral("No Acts found"),
                          unreachable
                              ? ServerReach::advice()
                              : ActsTexts::noResultsDescription(controller.note(), controller.submitted()));
    m_noResults->setAction(unreachable ? ServerReach::retryLabel() : QString());
    const std::optional<QString>& majorFailure = controller.majorFailure();
    // The failure notice appears only when no major Acts are held, so rows from an earlier
    // successful load stay visible despite a later failure.
    const bool majorFailed = majorFailure && controller.majorActs().isEmpty();
    if (majorFailed) {
        const bool away = *majorFailure == ServerReach::message();
        m_majorFailed->setTexts(away ? ServerReach::title() : QStringLiteral("Couldn't load the major Acts"),
                                away ? ServerReach::advice() : *majorFailure);
    }
    m_majorFailed->setVisible(majorFailed);
    m_majorArea->setVisible(!majorFailed);
    // Count and scope are updated whatever page is current, so summaryText() reflects the latest
    // results even while they are not shown.
    m_count->setText(ActsTexts::resultCountText(controller.results().size()));
    m_scope->setText(ActsTexts::scopeLabel(controller.scope()));
}

void ActsResultsPane::rebuildMajorActs() {
    clearRows(m_majorList);
    // Inserting at 0, 1, 2… keeps the rows in controller order and the trailing stretch last.
    int at = 0;
    for (const ActRow& row : m_state.controller().majorActs()) {
        auto* widget = new MajorActRow(row);
        // The row is captured by value, so the click handler keeps its own copy of the data.
        connect(widget, &ActsSelectableRow::clicked, this, [this, row] { m_state.openMajor(row); });
        m_majorList->insertWidget(at++, widget);
    }
    // New rows start unselected, so the current selection has to be applied again.
    markSelection();
}

void ActsResultsPane::rebuildResults() {
    clearRows(m_resultsList);
    int at = 0;
    for (const ActHit& hit : m_state.controller().results()) {
        auto* widget = new ActHitRow(hit);
        connect(widget, &ActsSelectableRow::clicked, this, [this, hit] { m_state.openHit(hit); });
        m_resultsList->insertWidget(at++, widget);
    }
    markSelection();
}

// Hit rows match the selection by id and major rows by actid; with no selection every row is
// cleared.
void ActsResultsPane::markSelection() {
    const auto& selected = m_state.controller().selected();
    for (ActHitRow* row : hitRows())
        row->setSelected(selected && selected->id == row->hit().id);
    for (MajorActRow* row : majorRows())
        row->setSelected(selected && selected->actid == row->row().actid);
}

// The list layout's parent widget is the scroll content that the rows are direct children of,
// which is where focusFirstRow() looks.
bool ActsResultsPane::focusFirstRow() {
    if (page() == Page::Results)
        return ActsSelectableRow::focusFirstRow(m_resultsList->parentWidget());
    if (page() == Page::MajorActs)
        return ActsSelectableRow::focusFirstRow(m_majorList->parentWidget());
    return false;
}

// The trailing stretch has no widget, so qobject_cast receives null and the stretch is skipped.
QList<ActHitRow*> ActsResultsPane::hitRows() const {
    QList<ActHitRow*> rows;
    for (int i = 0; i < m_resultsList->count(); ++i)
        if (auto* row = qobject_cast<ActHitRow*>(m_resultsList->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

QList<MajorActRow*> ActsResultsPane::majorRows() const {
    QList<MajorActRow*> rows;
    for (int i = 0; i < m_majorList->count(); ++i)
        if (auto* row = qobject_cast<MajorActRow*>(m_majorList->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

// Reads the labels' current texts, so it shows whatever refresh() last set.
QString ActsResultsPane::summaryText() const {
    return m_count->text() + QStringLiteral(" · ") + m_scope->text();
}
