#pragma once

#include <QWidget>

class ActsScreenState;
class ActHitRow;
class MajorActRow;
class ContentUnavailableView;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class ActivitySpinner;
class ToneLabel;

// The search side of the statute screen: "Searching Acts…" while a search runs; the major Acts
// and suggested searches until a search is submitted; "No Acts found"; or the list of hits.
class ActsResultsPane : public QWidget {
    Q_OBJECT

public:
    explicit ActsResultsPane(ActsScreenState& state, QWidget* parent = nullptr);

    enum class Page { Searching, MajorActs, NoResults, Results };
    Page page() const;
    QList<ActHitRow*> hitRows() const;
    QList<MajorActRow*> majorRows() const;
    // The first row of the list shown (hits or major Acts) takes the focus; false without one.
    bool focusFirstRow();
    // The notice shown instead of the major Acts when they could not be loaded.
    ContentUnavailableView* majorFailedView() const { return m_majorFailed; }
    const ContentUnavailableView& noResults() const { return *m_noResults; }
    QString summaryText() const; // "<count> · <scope>"

private:
    void refresh();
    void rebuildMajorActs();
    void rebuildResults();
    void markSelection();

    ActsScreenState& m_state;
    QStackedLayout* m_pages;
    QWidget* m_majorPage;
    ActivitySpinner* m_majorSpinner;
    ContentUnavailableView* m_majorFailed;
    QWidget* m_majorArea;
    QVBoxLayout* m_majorList;
    ContentUnavailableView* m_noResults;
    QVBoxLayout* m_resultsList;
    ToneLabel* m_count;
    ToneLabel* m_scope;
    bool m_majorShown = false;
};
