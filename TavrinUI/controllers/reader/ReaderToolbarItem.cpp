/*
 * Builds the reading pane's toolbar buttons from the ink state and whether the notes are shown, in
 * a fixed order. Each button carries a system image name, an accessible name and an enabled flag,
 * and the highlighter also carries an orange tint while it is chosen.
 */
#include "ReaderToolbarItem.h"

QList<ReaderToolbarItem> ReaderToolbarItem::items(std::optional<InkTool> tool, bool canUndo, bool canRedo,
                                                  bool inkReady, bool showNotes) {
    using Id = ReaderToolbarItem::Id;
    QList<ReaderToolbarItem> items;
    // Undo and redo stay listed while any stroke history remains, even with no tool chosen; each
    // is enabled only when its step exists.
    if (tool || canUndo || canRedo) {
        items.append(
            {Id::Undo, QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo stroke"), canUndo});
        items.append(
            {Id::Redo, QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo stroke"), canRedo});
    }
    const bool pen = tool == InkTool::Pen;
    const bool highlighter = tool == InkTool::Highlighter;
    // The tools wait until the page's ink has been read, so that no stroke lands on stale ink.
    items.append(
        {Id::Pen,
         pen ? QStringLiteral("pencil.tip.crop.circle.fill") : QStringLiteral("pencil.tip.crop.circle"),
         pen ? QStringLiteral("Stop drawing") : QStringLiteral("Draw on document"), inkReady});
    // The pen shows that it is chosen through a filled icon, while the highlighter shows it
    // through the fifth field, tintedOrange.
    items.append({Id::Highlighter, QStringLiteral("highlighter"),
                  highlighter ? QStringLiteral("Stop highlighting") : QStringLiteral("Freehand highlighter"),
                  inkReady, highlighter});
    items.append({Id::Bookmark, QStringLiteral("bookmark"), QStringLiteral("Bookmark this page")});
    items.append({Id::Research, QStringLiteral("books.vertical"), QStringLiteral("Case law research")});
    items.append({Id::Acts, QStringLiteral("text.book.closed"), QStringLiteral("Search Acts")});
    items.append({Id::Brief, QStringLiteral("doc.text"), QStringLiteral("Brief")});
    items.append({Id::Notepad,
                  showNotes ? QStringLiteral("note.text") : QStringLiteral("note.text.badge.plus"),
                  QStringLiteral("Notepad")});
    return items;
}
