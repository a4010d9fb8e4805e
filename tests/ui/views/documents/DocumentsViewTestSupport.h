/*
 * Helpers for the documents column tests: they read menus as lists of text, find menu actions by
 * text, show the column inside a shell window, and click list rows at their drawn positions.
 */
#pragma once

#include "../shell/ShellViewTestSupport.h"
#include "documents/DocumentRowDelegate.h"
#include "documents/DocumentsColumn.h"
#include "documents/OfflineProgressPill.h"

#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QTest>

// The texts of a menu, "—" for a divider and "[section]" for a section title.
inline QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    // Disabled actions get a " (disabled)" suffix, so one list comparison checks both wording and
    // enabled state.
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            texts << (action->text().isEmpty() ? QStringLiteral("\u2014") : "[" + action->text() + "]");
        else
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    return texts;
}

// Returns the first action whose text matches exactly, mnemonic ampersands included, or nullptr
// when none does.
inline QAction* menuAction(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The window with the documents column in its middle.
inline DocumentsColumn&
showColumn(ShellWindowHarness& harness,
           std::optional<LibraryRefreshTasks::Operations> operations = ShellWindowHarness::idle()) {
    ReaderShell& shell = harness.show(ShellWindowHarness::defaultAccount(), std::move(operations));
    auto* column = new DocumentsColumn(harness.state.get());
    shell.setDocumentsColumn(column);
    // The documents column takes the middle 330 pixels; processEvents lets the layout settle
    // before tests read row rects.
    shell.columns()->setSizes({280, 330, 490});
    QCoreApplication::processEvents();
    return *column;
}

inline QRect rowRect(DocumentsColumn& column, int row) {
    return column.list()->visualRect(column.model()->index(row));
}

inline void clickRow(DocumentsColumn& column, int row, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseClick(column.list()->viewport(), Qt::LeftButton, {},
                      at.value_or(rowRect(column, row).center()));
}
