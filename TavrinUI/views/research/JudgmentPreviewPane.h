#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <functional>
#include <memory>

class ContentUnavailableView;
class JudgmentPdfTab;
class JudgmentSaveFooter;
class JudgmentSummaryTab;
class QLabel;
class QStackedLayout;
class QStackedWidget;
class SegmentedPicker;
class ToneLabel;

// The right-hand side of the research screen: a placeholder before any pick, a progress indicator
// while the picked judgment loads, why it could not be loaded, or the judgment column: header with
// title, particulars and the Summary/Judgment switch, the tab, and the save footer.
class JudgmentPreviewPane : public QWidget {
    Q_OBJECT

public:
    enum class Tab { Summary, Judgment };
    enum class Showing { Loading, Error, Judgment, Placeholder };

    explicit JudgmentPreviewPane(std::shared_ptr<ResearchController> controller, QWidget* parent = nullptr);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    Showing showing() const { return m_showing; }

    ContentUnavailableView* panel() const { return m_panel; }
    QString titleText() const;
    QString particularsText() const; // empty when the line is hidden
    SegmentedPicker* tabPicker() const { return m_tabs; }
    JudgmentSummaryTab* summaryTab() const { return m_summary; }
    JudgmentPdfTab* pdfTab() const { return m_pdf; }
    JudgmentSaveFooter* footer() const { return m_footer; }

private:
    void refresh();
    void showDetail();

    std::shared_ptr<ResearchController> m_controller;
    Tab m_tab = Tab::Summary;
    Showing m_showing = Showing::Placeholder;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    ContentUnavailableView* m_panel;
    QWidget* m_column;
    QLabel* m_title;
    ToneLabel* m_particulars;
    SegmentedPicker* m_tabs;
    QStackedWidget* m_tabStack;
    JudgmentSummaryTab* m_summary;
    JudgmentPdfTab* m_pdf;
    JudgmentSaveFooter* m_footer;
};
