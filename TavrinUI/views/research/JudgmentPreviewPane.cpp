#include "JudgmentPreviewPane.h"

#include "Hairline.h"
#include "JudgmentPdfTab.h"
#include "JudgmentSaveFooter.h"
#include "JudgmentSummaryTab.h"
#include "ResearchPanel.h"
#include "common/ServerReach.h"
#include "design/DesignFont.h"
#include "research/ResearchText.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/ToneLabel.h"

#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QWidget* divider(QWidget* parent) {
    return new Hairline(Qt::Horizontal, parent);
}
} // namespace

JudgmentPreviewPane::JudgmentPreviewPane(std::shared_ptr<ResearchController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_stack(new QStackedLayout(this)) {
    m_loading = new QWidget(this);
    auto* progress = new QVBoxLayout(m_loading);
    progress->addWidget(new ActivitySpinner(22, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_panel = new ContentUnavailableView(QString(), QString(), QString(), this);
    m_stack->addWidget(m_panel);
    connect(m_panel, &ContentUnavailableView::actionTriggered, this, [this] {
        if (const auto& picked = m_controller->selected())
            m_controller->select(*picked);
    });

    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(m_column);
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(16, 14, 16, 8);
    lines->setSpacing(6);
    m_title = new ToneLabel({}, ToneLabel::Tone::Primary, header);
    m_title->setFont(designFont(20, QFont::DemiBold));
    m_title->setWordWrap(true);
    lines->addWidget(m_title);
    m_particulars = new ToneLabel({}, ToneLabel::Tone::Secondary, header);
    m_particulars->setFont(textStyleFont(TextStyle::Caption));
    m_particulars->setWordWrap(true);
    lines->addWidget(m_particulars);
    m_tabs = new SegmentedPicker({QStringLiteral("Summary"), QStringLiteral("Judgment")}, header);
    m_tabs->setFixedWidth(240);
    lines->addWidget(m_tabs, 0, Qt::AlignLeft);
    column->addWidget(header);
    column->addWidget(divider(m_column));
    m_tabStack = new QStackedWidget(m_column);
    m_summary = new JudgmentSummaryTab(m_tabStack);
    m_pdf = new JudgmentPdfTab(m_controller, m_tabStack);
    m_tabStack->addWidget(m_summary);
    m_tabStack->addWidget(m_pdf);
    column->addWidget(m_tabStack, 1);
    column->addWidget(divider(m_column));
    m_footer = new JudgmentSaveFooter(m_controller, m_column);
    column->addWidget(m_footer);
    m_stack->addWidget(m_column);

    connect(m_tabs, &SegmentedPicker::currentChanged, this, [this](int index) { setTab(Tab(index)); });
    connect(m_controller.get(), &ResearchController::loadingDetailChanged, this,
            &JudgmentPreviewPane::refresh);
    connect(m_controller.get(), &ResearchController::detailErrorChanged, this, &JudgmentPreviewPane::refresh);
    connect(m_controller.get(), &ResearchController::detailChanged, this, &JudgmentPreviewPane::showDetail);
    refresh();
}

void JudgmentPreviewPane::setTab(Tab tab) {
    m_tab = tab;
    m_tabs->setCurrentIndex(int(tab));
    m_tabStack->setCurrentWidget(tab == Tab::Summary ? static_cast<QWidget*>(m_summary) : m_pdf);
}

QString JudgmentPreviewPane::titleText() const {
    return m_title->text();
}
QString JudgmentPreviewPane::particularsText() const {
    return m_particulars->isHidden() ? QString() : m_particulars->text();
}

void JudgmentPreviewPane::showDetail() {
    if (const auto& detail = m_controller->detail()) {
        m_title->setText(detail->title.value_or(QStringLiteral("Judgment")));
        const QString particulars = ResearchText::particulars(*detail);
        m_particulars->setText(particulars);
        m_particulars->setHidden(particulars.isEmpty());
        m_summary->setDetail(*detail);
    }
    refresh();
}

void JudgmentPreviewPane::refresh() {
    if (m_controller->loadingDetail()) {
        m_showing = Showing::Loading;
        m_stack->setCurrentWidget(m_loading);
    } else if (const auto& error = m_controller->detailError()) {
        m_showing = Showing::Error;
        showPanel(m_panel,
                  m_controller->detailUnreachable() ? ServerReach::title() : QStringLiteral("Couldn't load"),
                  QStringLiteral("exclamationmark.triangle"), *error);
        m_panel->setAction(ServerReach::retryLabel());
        m_stack->setCurrentWidget(m_panel);
    } else if (m_controller->detail()) {
        m_showing = Showing::Judgment;
        setTab(m_tab);
        m_stack->setCurrentWidget(m_column);
    } else {
        m_showing = Showing::Placeholder;
        showPanel(m_panel, QStringLiteral("Select a judgment"), QStringLiteral("text.book.closed"),
                  QStringLiteral("Pick a result to preview it here."));
        m_panel->setAction(QString());
        m_stack->setCurrentWidget(m_panel);
    }
}
