#include "ResearchView.h"

#include "Hairline.h"
#include "JudgmentPreviewPane.h"
#include "ResearchResultsList.h"
#include "ResearchSearchBar.h"
#include "appearance/WindowAppearance.h"
#include "research/ResearchText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

ResearchView::ResearchView(std::shared_ptr<ResearchController> controller, std::function<void()> onDone,
                           QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_onDone(std::move(onDone)) {
    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    m_searchBar = new ResearchSearchBar(m_controller, this);
    screen->addWidget(m_searchBar);
    screen->addWidget(new Hairline(Qt::Horizontal, this));

    auto* work = new QHBoxLayout;
    work->setSpacing(0);
    m_results = new ResearchResultsList(m_controller, this);
    work->addWidget(m_results);
    work->addWidget(new Hairline(Qt::Vertical, this));
    m_preview = new JudgmentPreviewPane(m_controller, this);
    work->addWidget(m_preview, 1);
    screen->addLayout(work, 1);

    // Operations are started, not awaited: the view never waits for the network.
    connect(m_searchBar, &ResearchSearchBar::searchRequested, this,
            [this](const QString& query) { m_controller->search(query); });
    connect(m_searchBar, &ResearchSearchBar::backRequested, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    connect(m_searchBar, &ResearchSearchBar::downFromField, m_results, &ResearchResultsList::focusFirstRow);
    setFocusProxy(m_searchBar);
    connect(m_results, &ResearchResultsList::rowChosen, this,
            [this](const CaseCard& card) { m_controller->select(card); });
    connect(m_controller.get(), &ResearchController::selectedChanged, this, &ResearchView::selectionChanged);
    m_results->setFixedWidth(ResearchText::resultsColumnWidth(width()));
}

void ResearchView::selectionChanged() {
    const std::optional<QString> id =
        m_controller->selected() ? std::optional<QString>(m_controller->selected()->id()) : std::nullopt;
    // Another judgment opens on its Summary; the same one again keeps the tab the user left.
    if (id != m_selectedId)
        m_preview->setTab(JudgmentPreviewPane::Tab::Summary);
    m_selectedId = id;
}

void ResearchView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
}

void ResearchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_results->setFixedWidth(ResearchText::resultsColumnWidth(width()));
}
