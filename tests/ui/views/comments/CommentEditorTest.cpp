/*
 * Tests a CommentEditor over a comment card held in a real WorkspaceController, checking that
 * typing, drawing, linking and deleting reach the workspace store. EditorFixture creates the card
 * and wires its CommentEditorModel to ReaderComments, so the editor's actions take the reading
 * pane's path to the workspace. It then shows the editor. A single ManualClock drives every pause,
 * so tests advance it to let a typed save fall due, then call settle() before reading the store.
 * Draw mode swaps in a canvas whose strokes are saved as ink JSON, and storedStrokes decodes that
 * JSON to count them.
 */
#include "comments/CommentEditor.h"

#include "AsyncTest.h"
#include "LeftWork.h"
#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "comments/ReaderComments.h"
#include "common/ReaderBindings.h"
#include "pdf/InkDrawing.h"
#include "workspace/WorkspaceController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A comment of a real workspace open in the editor, its actions the reading pane's.
struct EditorFixture {
    // Shared by the workspace, ReaderComments and the editor model, so one advance moves every
    // pause at once.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const QUuid projectId = QUuid::createUuid();
    const QUuid documentId = QUuid::createUuid();
    // A second library document, offered in the link menu; the sources test expects linking it
    // whole to store an anchor carrying only this id.
    const QUuid otherId = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace = std::make_shared<WorkspaceController>(
        projectId, projectId, QString(), nullptr, WorkspaceController::ProvisionSpace{}, clock);
    ReaderBindings bindings;
    ReaderComments comments{ReaderComments::Context{workspace, &bindings, documentId, clock, {}}};
    QList<LibraryDocument> documents{
        LibraryDocument{.id = documentId, .title = QStringLiteral("Rao v. State of Maharashtra")},
        LibraryDocument{.id = otherId, .title = QStringLiteral("Arnesh Kumar v. State of Bihar")}};
    WorkspaceObject card;
    std::unique_ptr<CommentEditor> editor;

    // Every card gets a first quoted anchor of documentId; the anchors passed in `sources` follow
    // it, so they take indexes from 1 on.
    explicit EditorFixture(std::optional<QString> text = {}, std::optional<QByteArray> ink = {},
                           QList<WorkspaceAnchor> sources = {}) {
        await(workspace->load());
        QList<WorkspaceAnchor> anchors{WorkspaceAnchor{
            .documentId = documentId,
            .quads = {WorkspaceAnchor::quad({72, 600, 200, 14})},
            .quoteExact =
                QStringLiteral("2. The question is whether the notice under Section 41A was served.")}};
        anchors += sources;
        card = await(workspace->addComment(text.value_or(QString()), anchors, CanvasRect{28, 96, 240, 130}));
        // With no text given, the card's text is also set through updateNoteText after it is
        // added.
        if (!text)
            await(workspace->updateNoteText(card.id, QString()));
        if (ink)
            await(workspace->setCommentInk(card.id, *ink));
        // Read back from the store so the edit target carries the text and ink set above, not the
        // object addComment returned.
        card = *workspace->store()->object(card.id);
        auto model = std::make_unique<CommentEditorModel>(CommentEditTarget::forCard(card), clock);
        // The model is connected before the editor takes ownership of it, so every edit made
        // through the editor reaches ReaderComments.
        comments.connectEditor(*model);
        editor = std::make_unique<CommentEditor>(std::move(model), documents, workspace);
        editor->resize(460, 560);
        editor->show();
    }

    // A text's save works on the pool before it lands.
    void settle() {
        // The pool is drained first; awaiting a workspace call afterwards gives the save that pool
        // work started a turn to land. The random id names no stored card.
        leftwork::runOutPool();
        await(workspace->moveNote(QUuid::createUuid(), CanvasRect{}));
    }
    WorkspaceObject stored() const { return *workspace->store()->object(card.id); }
};

// Six evenly spaced moves between press and release. For example, from (30,30) to (200,60), step 3
// lands on (115,45).
void drawStroke(QWidget& canvas, QPoint from, QPoint to) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(&canvas, from + (to - from) * step / 6);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
}

int storedStrokes(const WorkspaceObject& card) {
    // Dereferences the decoded drawing, so the stored ink must decode whenever it is present.
    return card.inkData ? int(InkDrawing::fromJson(*card.inkData)->strokes.size()) : 0;
}

TEST(CommentEditorView, TypingIsSavedAfterThePauseAndClosingUnchangedSavesNothing) {
    EditorFixture f(QStringLiteral("Served late"));
    EXPECT_TRUE(f.editor->quoteBand()->isVisible());
    EXPECT_FALSE(f.editor->sourceStrip()->isVisible());
    EXPECT_FALSE(f.editor->undoButton()->isVisible()); // only in draw mode

    QTest::keyClicks(f.editor->textEdit(), QStringLiteral(" (P-4)"));
    // 600 ms passes the typing pause, so settling afterwards finds the appended text stored.
    f.clock->advance(600ms);
    f.settle();
    EXPECT_EQ(f.stored().text, QStringLiteral("Served late (P-4)"));
    // The whole stored object is compared, so any write on close that changed a compared field
    // would fail the check after the clock jumps an hour.
    const WorkspaceObject saved = f.stored();
    f.clock->advance(1h);
    f.editor.reset(); // the editor goes: its text is already saved
    f.settle();
    EXPECT_EQ(f.stored(), saved);
}

TEST(CommentEditorView, DrawTypeDrawKeepsEveryStroke) {
    EditorFixture f;
    f.editor->drawButton()->click();
    ASSERT_TRUE(f.editor->canvas());
    EXPECT_TRUE(f.editor->undoButton()->isVisible());
    drawStroke(*f.editor->canvas(), {30, 30}, {200, 60});
    drawStroke(*f.editor->canvas(), {30, 100}, {200, 140});
    f.editor->undoButton()->click(); // "Undo stroke": one stroke goes
    // The canvas hands on the drawing after an undo only on the next turn of the event loop.
    QCoreApplication::processEvents();
    f.settle();
    // Two strokes drawn, one undone: one is left stored.
    EXPECT_EQ(storedStrokes(f.stored()), 1);
    drawStroke(*f.editor->canvas(), {30, 160}, {200, 180});
    f.settle();
    // The one left plus the new stroke: two.
    EXPECT_EQ(storedStrokes(f.stored()), 2);

    f.editor->typeButton()->click();
    // Type mode drops the canvas; Draw builds a fresh one from the stored ink.
    EXPECT_FALSE(f.editor->canvas());
    f.editor->drawButton()->click();
    ASSERT_TRUE(f.editor->canvas());
    QCoreApplication::processEvents();
    f.settle();
    // The new canvas starts from the last drawing and the raised signal undoes nothing.
    EXPECT_EQ(f.editor->canvas()->strokes().size(), 2);
    EXPECT_EQ(storedStrokes(f.stored()), 2);
    saveScreenshot(*f.editor, QStringLiteral("comment-editor-draw"));
    f.editor->setPalette(WindowAppearance::palette(Appearance::Dark));
    saveScreenshot(*f.editor, QStringLiteral("comment-editor-draw-dark"));
}

TEST(CommentEditorView, AnUndecodableDrawingIsShownAsSuchAndKept) {
    // Ink bytes that do not decode as a drawing.
    const QByteArray foreign = QByteArrayLiteral("bplist00\x01\x02 drawing of another program");
    EditorFixture f(std::nullopt, foreign);
    // Ink on the card opens the editor in draw mode. Because it cannot be decoded, a notice takes
    // the canvas's place and there is nothing to undo.
    EXPECT_TRUE(f.editor->drawButton()->isChecked());
    EXPECT_TRUE(f.editor->undecodableNotice()->isVisible());
    EXPECT_FALSE(f.editor->canvas());
    EXPECT_FALSE(f.editor->undoButton()->isEnabled());
    saveScreenshot(*f.editor, QStringLiteral("comment-editor-undecodable"));

    // Asked to start a new drawing, the user cancels: nothing changes.
    f.editor->newDrawingButton()->click();
    ASSERT_TRUE(f.editor->newDrawingConfirmation());
    f.editor->newDrawingConfirmation()->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.editor->undecodableNotice()->isVisible());

    // Confirmed: an empty canvas, and the old drawing stays until the first stroke.
    f.editor->newDrawingButton()->click();
    QMessageBox* confirm = f.editor->newDrawingConfirmation();
    ASSERT_TRUE(confirm);
    // The confirming button is found by its destructive role, not by its text.
    for (QAbstractButton* button : confirm->buttons())
        if (confirm->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.editor->canvas());
    EXPECT_TRUE(f.editor->canvas()->strokes().isEmpty());
    f.settle();
    // An empty canvas writes nothing, so the undecodable bytes are still stored after settling.
    EXPECT_EQ(f.stored().inkData, foreign);
    drawStroke(*f.editor->canvas(), {30, 30}, {200, 60});
    f.settle();
    // The first stroke replaces the old bytes with a decodable one-stroke drawing.
    EXPECT_EQ(storedStrokes(f.stored()), 1);
}

TEST(CommentEditorView, SourcesOpenAndRemoveThroughTheWorkspace) {
    EditorFixture f(
        QStringLiteral("Compare the service of notice"), std::nullopt,
        {WorkspaceAnchor{.documentId = QUuid::createUuid() /* not among the documents */,
                         .pageIndex = 4,
                         .quads = {WorkspaceAnchor::quad({72, 500, 120, 14})},
                         .quoteExact = QStringLiteral("the arrest must be necessary and justified")}});
    // Linking the other judgment as a whole adds a source at the strip's end; the editor stays open.
    QSignalSpy closeRequests(&f.editor->model(), &CommentEditorModel::closeRequested);
    // The menu's last action is the one for the other document, as the dialog text checked next
    // shows.
    f.editor->linkButton()->menu()->actions().last()->trigger();
    ASSERT_TRUE(f.editor->linkDialog());
    EXPECT_EQ(f.editor->linkDialog()->text(), QStringLiteral("Link “Arnesh Kumar v. State of Bihar”"));
    for (QAbstractButton* button : f.editor->linkDialog()->buttons())
        if (button->text() == QStringLiteral("Whole document"))
            button->click();
    // Linking is saved asynchronously. The strip lists the extra sources only: the anchor given to
    // the fixture, and now the whole other document.
    ASSERT_TRUE(waitUntil([&] { return f.editor->sourceButtons().size() == 2; }));
    EXPECT_EQ(closeRequests.count(), 0);
    const QStringList labels{f.editor->sourceButtons()[0]->text(), f.editor->sourceButtons()[1]->text()};
    // The anchor's document is not in the list, so its label falls back to a generic name with the
    // quote cut short.
    EXPECT_TRUE(labels[0].contains(QStringLiteral("Document: “the arrest must be necessary and…”")))
        << labels[0].toStdString();
    EXPECT_TRUE(labels[1].contains(QStringLiteral("Arnesh Kumar v. State of Bihar · whole document")))
        << labels[1].toStdString();
    saveScreenshot(*f.editor, QStringLiteral("comment-editor-type"));

    // Removing the first source removes anchor 1.
    f.editor->removeButtons()[0]->click();
    ASSERT_TRUE(waitUntil([&] { return f.editor->sourceButtons().size() == 1; }));
    // Three anchors become two. The quoted first anchor stays, and the whole-document link moves
    // up to index 1.
    EXPECT_EQ(f.stored().anchors.size(), 2);
    EXPECT_EQ(f.stored().anchors.at(1), WorkspaceAnchor{.documentId = f.otherId});
}

TEST(CommentEditorView, DeletingAfterConfirmationClosesAndStaysDeleted) {
    EditorFixture f(QStringLiteral("to go"));
    QSignalSpy closeRequests(&f.editor->model(), &CommentEditorModel::closeRequested);
    // Text typed but not yet saved when the comment is deleted.
    QTest::keyClicks(f.editor->textEdit(), QStringLiteral(" soon"));
    f.editor->deleteButton()->click();
    ASSERT_TRUE(f.editor->deleteConfirmation());
    EXPECT_EQ(f.editor->deleteConfirmation()->text(), QStringLiteral("Delete this comment?"));
    for (QAbstractButton* button : f.editor->deleteConfirmation()->buttons())
        if (button->text() == QStringLiteral("Delete Comment"))
            button->click();
    // Confirming the deletion asks the editor to close exactly once.
    EXPECT_EQ(closeRequests.count(), 1);
    f.editor.reset();
    f.clock->advance(1s);
    f.settle();
    // After the editor is gone and the clock passes the pause, the typed text has not brought the
    // card back.
    EXPECT_FALSE(f.workspace->store()->object(f.card.id));
    EXPECT_TRUE(f.workspace->cards().isEmpty());
}

TEST(CommentEditorView, WithoutOtherDocumentsTheLinkMenuSaysSo) {
    EditorFixture f;
    // Built from a target holding only the card id, with an empty document list.
    CommentEditor bare(std::make_unique<CommentEditorModel>(CommentEditTarget{f.card.id}, f.clock), {},
                       f.workspace);
    const QList<QAction*> actions = bare.linkButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("No other documents"));
    EXPECT_FALSE(actions[0]->isEnabled());
    // With a target made only from the id, the quote band's container is hidden.
    EXPECT_FALSE(bare.quoteBand()->parentWidget()->isVisible());
}

} // namespace
