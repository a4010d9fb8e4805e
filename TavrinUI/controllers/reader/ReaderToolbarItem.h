#pragma once

#include "pdf/InkTool.h"

#include <QList>
#include <QString>
#include <optional>

// One icon button of the reading pane's toolbar, as the pane's state shows it now.
struct ReaderToolbarItem {
    enum class Id { Undo, Redo, Pen, Highlighter, Bookmark, Research, Acts, Brief, Notepad };

    Id id = Id::Bookmark;
    QString systemImage;
    QString accessibleName;
    bool enabled = true;
    bool tintedOrange = false; // the freehand highlighter while it is chosen

    bool operator==(const ReaderToolbarItem&) const = default;

    // The buttons after find and share, in order. Undo and redo are there only while a tool is
    // chosen or a stroke can be undone or redone; nothing depends on the width.
    static QList<ReaderToolbarItem> items(std::optional<InkTool> tool, bool canUndo, bool canRedo,
                                          bool inkReady, bool showNotes);
};
