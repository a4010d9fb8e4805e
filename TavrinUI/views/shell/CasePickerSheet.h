#pragma once

#include "sync/api/RemoteCase.h"

#include <QDialog>
#include <QList>
#include <functional>

class ContentUnavailableView;
class QListWidget;
class QPushButton;
class QStackedWidget;

// "Link a case": the account's cases while they arrive. It shows "Loading your cases…" while the list
// is loading and empty, "No cases found" once loading ended with none (also when the fetch failed),
// and otherwise one row per case: its title on at most two lines, then its case number (when it has
// a non-empty one) and its file count. Choosing a row calls onSelect and nothing else; "Cancel"
// closes the sheet. It holds no state of its own: the owner gives it the list and the flag.
class CasePickerSheet : public QDialog {
    Q_OBJECT

public:
    enum class Content { Loading, Empty, List };

    CasePickerSheet(std::function<void(const RemoteCase&)> onSelect, QWidget* parent = nullptr);

    void setCases(const QList<RemoteCase>& cases, bool loading);
    static Content contentFor(const QList<RemoteCase>& cases, bool loading);

    Content content() const { return m_content; }
    QListWidget* list() const { return m_list; }
    QPushButton* cancelButton() const { return m_cancel; }
    ContentUnavailableView* emptyView() const { return m_emptyView; }
    // A row as shown: title, case number (empty when not shown) and file count.
    QStringList rowTexts(int row) const;

private:
    std::function<void(const RemoteCase&)> m_onSelect;
    QList<RemoteCase> m_cases;
    Content m_content = Content::Loading;
    QStackedWidget* m_pages;
    QListWidget* m_list;
    QPushButton* m_cancel;
    ContentUnavailableView* m_emptyView;
};
