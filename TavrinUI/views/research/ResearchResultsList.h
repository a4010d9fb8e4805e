#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <memory>

class ContentUnavailableView;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ResultRowView;

// The results column: a progress indicator while a search runs, the result rows, or the panel that
// invites a search or says why there are no results.
class ResearchResultsList : public QWidget {
    Q_OBJECT

public:
    enum class Showing { Searching, Results, Empty };

    ResearchResultsList(std::shared_ptr<ResearchController> controller, QWidget* parent = nullptr);

    Showing showing() const;
    QList<ResultRowView*> rows() const;
    ContentUnavailableView* emptyPanel() const { return m_empty; }
    // Puts the focus on the first row; false when there is none.
    bool focusFirstRow();

Q_SIGNALS:
    void rowChosen(const CaseCard& card);

private:
    void refresh();
    void rebuildRows();
    void markSelection();
    void focusRow(ResultRowView* from, int by);

    std::shared_ptr<ResearchController> m_controller;
    QStackedLayout* m_stack;
    QWidget* m_searching;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rowsLayout;
    ContentUnavailableView* m_empty;
};
