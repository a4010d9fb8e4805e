/*
 * Checks the reader toolbar in two layers. ReaderToolbarItem::items builds the item list from the
 * chosen ink tool, the undo and redo flags and two further flags. ReaderDetailModel tests then
 * press items through trigger and watch the ink tool, the stroke history, prompts, bindings and
 * signals. The ids and item helpers reduce a list to its ids, keeping their order, or pick out one
 * item, so list comparisons check position as well as membership. Action tests start from
 * loadedModel() and read page ink back through workspaceInk.
 */
#include "ReaderTestSupport.h"

#include <QSignalSpy>

namespace {

using Id = ReaderToolbarItem::Id;

// Keeps the toolbar's order, so an EXPECT_EQ against a list of ids also checks where each item
// sits.
QList<Id> ids(const QList<ReaderToolbarItem>& items) {
    QList<Id> result;
    for (const auto& item : items)
        result.append(item.id);
    return result;
}

// Returns the first item with the id, or nullopt. Callers dereference the result directly, so they
// rely on the item being in the list.
std::optional<ReaderToolbarItem> item(const QList<ReaderToolbarItem>& items, Id id) {
    for (const auto& i : items)
        if (i.id == id)
            return i;
    return std::nullopt;
}

// Undo and Redo go together: both appear, or neither does. They appear when a tool is chosen or
// either history flag is set, and each one's enabled state follows only its own flag.
TEST(ReaderToolbarItems, UndoAndRedoShowWhileAToolIsChosenOrHistoryRemains) {
    const QList<Id> withoutHistory{Id::Pen,  Id::Highlighter, Id::Bookmark, Id::Research,
                                   Id::Acts, Id::Brief,       Id::Notepad};
    // Undo ends up first and Redo second because each prepend pushes in front of the one before
    // it.
    QList<Id> withHistory = withoutHistory;
    withHistory.prepend(Id::Redo);
    withHistory.prepend(Id::Undo);
    struct Case {
        std::optional<InkTool> tool;
        bool canUndo, canRedo;
        bool shown;
    };
    // The first case is the only one with no tool and no history, and it is the only one where the
    // pair is hidden.
    const Case cases[] = {{std::nullopt, false, false, false},
                          {InkTool::Pen, false, false, true},
                          {InkTool::Highlighter, false, false, true},
                          {std::nullopt, true, false, true},
                          {std::nullopt, false, true, true}};
    for (const auto& c : cases) {
        const auto items = ReaderToolbarItem::items(c.tool, c.canUndo, c.canRedo, true, false);
        EXPECT_EQ(ids(items), c.shown ? withHistory : withoutHistory);
        if (c.shown) {
            EXPECT_EQ(item(items, Id::Undo)->enabled, c.canUndo);
            EXPECT_EQ(item(items, Id::Redo)->enabled, c.canRedo);
        }
    }
}

// Only the chosen tool changes its own item: the pen gets the filled image and a "stop" label, and
// the highlighter gets the orange tint and its own "stop" label.
TEST(ReaderToolbarItems, ToolItemsTellWhichToolIsChosen) {
    struct Case {
        std::optional<InkTool> tool;
        const char* penImage;
        const char* penLabel;
        const char* highlighterLabel;
        bool tinted;
    };
    // With the highlighter chosen, the pen item keeps its idle image and label.
    const Case cases[] = {
        {std::nullopt, "pencil.tip.crop.circle", "Draw on document", "Freehand highlighter", false},
        {InkTool::Pen, "pencil.tip.crop.circle.fill", "Stop drawing", "Freehand highlighter", false},
        {InkTool::Highlighter, "pencil.tip.crop.circle", "Draw on document", "Stop highlighting", true},
    };
    for (const auto& c : cases) {
        const auto items = ReaderToolbarItem::items(c.tool, false, false, true, false);
        EXPECT_EQ(item(items, Id::Pen)->systemImage, QLatin1String(c.penImage));
        EXPECT_EQ(item(items, Id::Pen)->accessibleName, QLatin1String(c.penLabel));
        EXPECT_EQ(item(items, Id::Highlighter)->accessibleName, QLatin1String(c.highlighterLabel));
        EXPECT_EQ(item(items, Id::Highlighter)->tintedOrange, c.tinted);
    }
    // Only the fifth argument changes between this call and the next, and it alone switches the
    // Notepad image.
    EXPECT_EQ(item(ReaderToolbarItem::items({}, false, false, true, true), Id::Notepad)->systemImage,
              QStringLiteral("note.text"));
    EXPECT_EQ(item(ReaderToolbarItem::items({}, false, false, true, false), Id::Notepad)->systemImage,
              QStringLiteral("note.text.badge.plus"));
    // With the fourth argument false, both drawing tools are disabled.
    const auto loading = ReaderToolbarItem::items({}, false, false, false, false);
    EXPECT_FALSE(item(loading, Id::Pen)->enabled);
    EXPECT_FALSE(item(loading, Id::Highlighter)->enabled);
}

class ReaderToolbarActions : public ReaderTest {};

// Pressing the chosen tool clears it, and pressing the other tool switches straight to that tool.
// The steps go Pen, Highlighter, Pen, then Pen again to none, then Highlighter, then Highlighter
// again to none.
TEST_F(ReaderToolbarActions, ToolItemsSwitchBetweenPenHighlighterAndNone) {
    auto model = loadedModel();
    struct Step {
        Id press;
        std::optional<InkTool> after;
    };
    const Step steps[] = {
        {Id::Pen, InkTool::Pen}, {Id::Highlighter, InkTool::Highlighter}, {Id::Pen, InkTool::Pen},
        {Id::Pen, std::nullopt}, {Id::Highlighter, InkTool::Highlighter}, {Id::Highlighter, std::nullopt}};
    for (const auto& step : steps) {
        model->trigger(step.press);
        EXPECT_EQ(model->inkTool(), step.after);
    }
}

// Each stroke goes onto the undo history. Undo and Redo move through that history, and the page in
// the workspace follows each move.
TEST_F(ReaderToolbarActions, UndoAndRedoStepThroughStrokesAndSaveThePage) {
    auto model = loadedModel();
    model->trigger(Id::Pen);
    // Page 0 in the pen tool; the ASSERT stops the test if the stroke is not accepted.
    ASSERT_TRUE(model->captureStroke({QPointF(10, 10), QPointF(20, 20)}, 0, InkTool::Pen));
    EXPECT_TRUE(model->canUndoInk());
    EXPECT_FALSE(model->canRedoInk());
    ASSERT_TRUE(model->captureStroke({QPointF(30, 10), QPointF(40, 20)}, 0, InkTool::Pen));

    // Removes the later stroke, whose first point is at x 30. The page keeps only the entry that
    // matches the first stroke's x of 10.
    model->trigger(Id::Undo);
    EXPECT_EQ(workspaceInk(0), QList<double>{10});
    EXPECT_TRUE(model->canUndoInk());
    EXPECT_TRUE(model->canRedoInk());
    model->trigger(Id::Undo);
    EXPECT_EQ(workspaceInk(0), QList<double>{});
    // Undoing every stroke empties the page's list but leaves page 0 present in the document's
    // ink.
    EXPECT_TRUE(workspace->documentInkNow(document.id).contains(0)) << "the ink object stays";
    EXPECT_FALSE(model->canUndoInk());

    model->trigger(Id::Pen); // no tool: the redo left keeps both items
    // Toolbar visibility comes from the model's current history, not from the tool alone.
    EXPECT_TRUE(ids(model->toolbarItems()).contains(Id::Redo));
    model->trigger(Id::Redo);
    model->trigger(Id::Redo);
    EXPECT_EQ(workspaceInk(0), (QList<double>{10, 30}));
    EXPECT_TRUE(model->canUndoInk());
    EXPECT_FALSE(model->canRedoInk());
}

// Bookmark shows the bookmark prompt with a title built from the 0-based current page plus one, so
// page 9 gives "Page 10". Brief stays on when pressed twice, while Notepad flips on and off.
TEST_F(ReaderToolbarActions, BookmarkBriefNotepadAndModeSwitches) {
    int research = 0, acts = 0;
    auto model = loadedModel();
    QObject::connect(model.get(), &ReaderDetailModel::researchRequested, [&] { ++research; });
    QObject::connect(model.get(), &ReaderDetailModel::actsRequested, [&] { ++acts; });
    model->trigger(Id::Bookmark);
    EXPECT_EQ(model->bookmarkTitle(), QStringLiteral("Page 1"));
    EXPECT_TRUE(model->showBookmarkPrompt());
    // The second Bookmark press rebuilds the title from the new page.
    model->setCurrentPage(9);
    model->trigger(Id::Bookmark);
    EXPECT_EQ(model->bookmarkTitle(), QStringLiteral("Page 10"));

    model->trigger(Id::Brief);
    model->trigger(Id::Brief);
    // Pressed twice and still on, so Brief does not toggle the way Notepad does.
    EXPECT_TRUE(bindings.showBrief());
    model->trigger(Id::Notepad);
    EXPECT_TRUE(bindings.showNotes());
    model->trigger(Id::Notepad);
    EXPECT_FALSE(bindings.showNotes());

    // Research and Acts only emit their signals; each press gives exactly one emission.
    model->trigger(Id::Research);
    model->trigger(Id::Acts);
    EXPECT_EQ(research, 1);
    EXPECT_EQ(acts, 1);

    QSignalSpy finds(model.get(), &ReaderDetailModel::findRequested);
    model->find();
    model->find();
    // find() emits findRequested on every call, with no check against an earlier request.
    EXPECT_EQ(finds.count(), 2) << "every Find asks again";
}

TEST_F(ReaderToolbarActions, OnlyAFileOnThisMachineIsOfferedForSharing) {
    auto model = loadedModel();
    // The default loaded document offers no shareable file either.
    EXPECT_FALSE(model->shareableFile());
    document.url = QUrl(QStringLiteral("https://files.example.in/secret?key=abc"));
    // A new model is built after document.url changes, so it reads the network address when the
    // source is resolved.
    auto remote = makeModel();
    await(remote->resolveSource(false));
    // The source resolves fine; only sharing is refused.
    ASSERT_TRUE(remote->pdfSource());
    EXPECT_FALSE(remote->shareableFile()) << "a network address may carry access";
}

} // namespace
