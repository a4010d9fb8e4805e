#pragma once

#include <QWidget>

class ActsScreenState;
class ActsIndexModel;
class ActsIndexView;
class ActsSectionText;
class ContentUnavailableView;
class FlatButton;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class ToneLabel;
namespace ActsStyle {
class Badge;
}

// The reader side of the statute screen: "Loading the Act…", "Select an Act", or the open Act:
// its header (badge, "Copy citation", title, facts), the index column with the in-Act filter, and
// the section shown with its toolbar.
class ActsReaderPane : public QWidget {
    Q_OBJECT

public:
    explicit ActsReaderPane(ActsScreenState& state, QWidget* parent = nullptr);

    enum class Page { Loading, NoAct, Act };
    Page page() const;
    enum class SectionPage { Unavailable, Section };
    SectionPage sectionPage() const;

    // For tests and screenshots.
    const ContentUnavailableView& sectionUnavailable() const { return *m_unavailable; }
    QString headerTitle() const;
    QString headerFacts() const;
    QString badgeText() const;
    QString positionText() const;
    QString shownSectionText() const;
    bool sectionTextComplete() const; // every slice of a long section is in
    QString matchCountText() const;   // empty while the row is hidden
    bool indexShown() const;
    ActsIndexView& indexView() const { return *m_index; }
    QLineEdit& filterField() const { return *m_filter; }
    QToolButton& clearFilterButton() const { return *m_clearFilter; }
    QToolButton& indexButton() const { return *m_indexButton; }
    QToolButton& previousButton() const { return *m_previous; }
    QToolButton& nextButton() const { return *m_next; }
    FlatButton& copyTextButton() const { return *m_copyText; }
    QToolButton& copyCitationButton() const { return *m_copyCitation; }
    FlatButton* saveButton() const { return m_save; }
    FlatButton& copyActCitationButton() const { return *m_copyActCitation; }

private:
    void refresh();
    void refreshHeader();
    void refreshFilter();
    void refreshSection();
    void refreshToolbar();
    QWidget* buildAct();
    QWidget* buildToolbar(QWidget* parent);
    void fitToolbarLabels();
    QToolButton* iconButton(const QString& tooltip, QWidget* parent);

    ActsScreenState& m_state;
    QStackedLayout* m_pages;
    QStackedLayout* m_sectionPages;
    ActsStyle::Badge* m_badge;
    FlatButton* m_copyActCitation;
    ToneLabel* m_title;
    ToneLabel* m_facts;
    QWidget* m_indexColumn;
    QWidget* m_indexDivider;
    QLineEdit* m_filter;
    QToolButton* m_clearFilter;
    QWidget* m_matchRow;
    ToneLabel* m_matchCount;
    ActsIndexModel* m_indexModel;
    ActsIndexView* m_index;
    ContentUnavailableView* m_unavailable;
    QToolButton* m_indexButton;
    ToneLabel* m_position;
    QToolButton* m_previous;
    QToolButton* m_next;
    FlatButton* m_copyText = nullptr;
    QToolButton* m_copyCitation;
    FlatButton* m_save = nullptr;
    QWidget* m_saveSpinner = nullptr;
    ActsSectionText* m_text;
    QWidget* m_toolbar = nullptr;
};
