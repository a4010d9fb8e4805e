#include "comments/CommentEditorModel.h"

#include "CommentsTestSupport.h"
#include "comments/ReaderComments.h"
#include "common/ReaderBindings.h"
#include "pdf/InkDrawing.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// The editor over a real workspace: its actions are the reading pane's, and every text that reaches
// them is recorded too.
struct EditorOverWorkspace : CommentWorkspace {
    ReaderBindings bindings;
    std::unique_ptr<ReaderComments> comments;
    QStringList savedTexts;
    QList<QByteArray> savedInk;

    EditorOverWorkspace() {
        comments = std::make_unique<ReaderComments>(
            ReaderComments::Context{workspace, &bindings, documentId, clock, {}});
    }

    std::unique_ptr<CommentEditorModel> open(const WorkspaceObject& card) {
        auto editor = std::make_unique<CommentEditorModel>(CommentEditTarget::forCard(card), clock);
        comments->connectEditor(*editor);
        QObject::connect(editor.get(), &CommentEditorModel::saveTextRequested,
                         [this](const QString& text) { savedTexts.append(text); });
        QObject::connect(editor.get(), &CommentEditorModel::saveInkRequested,
                         [this](const QByteArray& ink) { savedInk.append(ink); });
        return editor;
    }

    static QByteArray drawing(double x) {
        return InkDrawing{{InkStroke{{{x, 10}, {x + 20, 30}}, 3, QStringLiteral("#1C1C1E"), false}}}.toJson();
    }
};

TEST(CommentEditorSave, ABurstOfTypingIsSavedOnce600msAfterTheLastKeystroke) {
    EditorOverWorkspace f;
    const WorkspaceObject card = f.addComment();
    auto editor = f.open(card);

    editor->setText(QStringLiteral("N"));
    f.clock->advance(300ms);
    editor->setText(QStringLiteral("No"));
    f.clock->advance(300ms);
    editor->setText(QStringLiteral("Not"));
    f.clock->advance(599ms);
    EXPECT_TRUE(f.savedTexts.isEmpty());
    f.clock->advance(1ms);
    EXPECT_EQ(f.savedTexts, QStringList{QStringLiteral("Not")});
    f.settle();
    EXPECT_EQ(f.stored(card.id)->text, QStringLiteral("Not"));

    // Closing with the text already saved saves nothing more.
    editor->close();
    f.clock->advance(5s);
    EXPECT_EQ(f.savedTexts.size(), 1);
}

TEST(CommentEditorSave, ClosingEarlySavesAtOnceAndThePendingSaveNeverFires) {
    struct Case {
        const char* name;
        bool viaDone;
    } cases[] = {{"closed from outside", false}, {"Done", true}};
    for (const Case& c : cases) {
        EditorOverWorkspace f;
        const WorkspaceObject card = f.addComment(QStringLiteral("Served late"));
        auto editor = f.open(card);
        editor->setText(QStringLiteral("Served late, see P-4"));
        f.clock->advance(200ms);
        if (c.viaDone)
            editor->done();
        editor->close();
        EXPECT_EQ(f.savedTexts, QStringList{QStringLiteral("Served late, see P-4")}) << c.name;
        f.clock->advance(1s);
        EXPECT_EQ(f.savedTexts.size(), 1) << c.name;
        EXPECT_EQ(f.clock->sleeperCount(), 0) << c.name;
        f.settle();
        EXPECT_EQ(f.stored(card.id)->text, QStringLiteral("Served late, see P-4")) << c.name;
    }
}

TEST(CommentEditorSave, OpeningAndClosingAnUnchangedCommentLeavesItAsItWas) {
    struct Case {
        const char* name;
        std::function<void(CommentEditorModel&, ManualClock&)> use;
    } cases[] = {
        {"open and close",
         [](CommentEditorModel&, ManualClock&) {
         }},
        {"Done",
         [](CommentEditorModel& e, ManualClock&) {
             e.done();
         }},
        {"switch to Draw and back",
         [](CommentEditorModel& e, ManualClock&) {
             e.setMode(CommentEditorModel::Mode::Draw);
             e.setMode(CommentEditorModel::Mode::Type);
         }},
        {"typed and typed back",
         [](CommentEditorModel& e, ManualClock& clock) {
             e.setText(QStringLiteral("Relied upon x"));
             e.setText(QStringLiteral("Relied upon"));
             clock.advance(1s);
         }},
    };
    for (const Case& c : cases) {
        EditorOverWorkspace f;
        const WorkspaceObject card = f.addComment(QStringLiteral("Relied upon"));
        f.clock->advance(1h); // an edit now would carry a newer time
        auto editor = f.open(card);
        c.use(*editor, *f.clock);
        editor->close();
        f.settle();
        EXPECT_TRUE(f.savedTexts.isEmpty()) << c.name;
        EXPECT_EQ(f.stored(card.id)->updatedAt, card.updatedAt) << c.name;
        EXPECT_EQ(f.stored(card.id)->version, card.version) << c.name;
    }
}

TEST(CommentEditorSave, AnEmptiedTextIsSavedAsEmpty) {
    EditorOverWorkspace f;
    const WorkspaceObject card = f.addComment(QStringLiteral("draft"));
    auto editor = f.open(card);
    editor->setText(QString());
    editor->close();
    f.settle();
    EXPECT_EQ(f.stored(card.id)->text, QString(""));
}

TEST(CommentEditorSave, TextAndInkOfOneCommentLandInTheOrderTheyWereMade) {
    EditorOverWorkspace f;
    const WorkspaceObject card = f.addComment();
    auto editor = f.open(card);
    editor->setText(QStringLiteral("See the stroke"));
    f.clock->advance(600ms);
    editor->inkSaved(EditorOverWorkspace::drawing(10));
    editor->setText(QStringLiteral("See the strokes"));
    editor->inkSaved(EditorOverWorkspace::drawing(40));
    editor->close();
    f.settle();
    const auto stored = f.stored(card.id);
    EXPECT_EQ(stored->text, QStringLiteral("See the strokes"));
    EXPECT_EQ(stored->inkData, EditorOverWorkspace::drawing(40));
    EXPECT_EQ(f.savedInk.size(), 2);
}

TEST(CommentEditorSave, ADeletedCommentIsNeverBroughtBackByALateTextSave) {
    EditorOverWorkspace f;
    const WorkspaceObject card = f.addComment(QStringLiteral("old"));
    auto editor = f.open(card);
    QSignalSpy closeRequests(editor.get(), &CommentEditorModel::closeRequested);
    editor->setText(QStringLiteral("typed just before deleting"));
    editor->deleteComment();
    editor->close();
    f.clock->advance(1s);
    f.settle();
    EXPECT_TRUE(f.savedTexts.isEmpty());
    EXPECT_FALSE(f.stored(card.id).has_value());
    EXPECT_TRUE(f.workspace->cards().isEmpty());
    EXPECT_EQ(closeRequests.count(), 1);
}

TEST(CommentEditorSave, APendingSaveStopsQuietlyWhenTheEditorIsGone) {
    EditorOverWorkspace f;
    const WorkspaceObject card = f.addComment();
    auto editor = f.open(card);
    editor->setText(QStringLiteral("abandoned"));
    editor.reset(); // destroyed without close(): nothing may touch it later
    f.clock->advance(1s);
    EXPECT_TRUE(f.savedTexts.isEmpty());
}

TEST(CommentEditorDrawing, AnUndecodableDrawingIsKeptUntilANewOneIsConfirmed) {
    const QByteArray foreign = QByteArrayLiteral("\x00\x01PKDrawing-bytes-from-another-program");
    struct Case {
        const char* name;
        QByteArray ink;
    } cases[] = {
        {"another program's bytes", foreign},
        {"damaged JSON", QByteArrayLiteral("{\"strokes\":[{\"points\":[[1,2],")},
        {"a non-finite number",
         QByteArrayLiteral(
             "{\"strokes\":[{\"points\":[[1,2],[1e999,3]],\"width\":2,\"colorHex\":\"#000\"}]}")},
    };
    for (const Case& c : cases) {
        EditorOverWorkspace f;
        const WorkspaceObject card = f.addComment();
        await(f.workspace->setCommentInk(card.id, c.ink));
        const WorkspaceObject withInk = *f.stored(card.id);
        auto editor = f.open(withInk);
        EXPECT_EQ(editor->mode(), CommentEditorModel::Mode::Draw) << c.name;
        EXPECT_TRUE(editor->drawingUndecodable()) << c.name;
        EXPECT_FALSE(editor->canvasDrawing().has_value()) << c.name;

        // Whatever a canvas would hand over, nothing replaces the drawing before the user confirms.
        editor->inkSaved(EditorOverWorkspace::drawing(5));
        editor->close();
        f.settle();
        EXPECT_TRUE(f.savedInk.isEmpty()) << c.name;
        EXPECT_EQ(f.stored(card.id)->inkData, c.ink) << c.name;
        EXPECT_EQ(f.stored(card.id)->updatedAt, withInk.updatedAt) << c.name;

        // Reopened, confirmed: the first stroke of the new drawing replaces it.
        auto again = f.open(*f.stored(card.id));
        again->startNewDrawing();
        EXPECT_FALSE(again->drawingUndecodable()) << c.name;
        EXPECT_FALSE(again->canvasDrawing().has_value()) << c.name;
        again->inkSaved(EditorOverWorkspace::drawing(5));
        f.settle();
        EXPECT_EQ(f.stored(card.id)->inkData, EditorOverWorkspace::drawing(5)) << c.name;
    }
}

TEST(CommentEditorDrawing, ALaterCanvasStartsFromTheDrawingLastHandedOn) {
    EditorOverWorkspace f;
    const WorkspaceObject card = f.addComment();
    await(f.workspace->setCommentInk(card.id, EditorOverWorkspace::drawing(1)));
    auto editor = f.open(*f.stored(card.id));
    EXPECT_EQ(editor->canvasDrawing(), EditorOverWorkspace::drawing(1));
    editor->inkSaved(EditorOverWorkspace::drawing(2));
    EXPECT_EQ(editor->canvasDrawing(), EditorOverWorkspace::drawing(2));
}

TEST(CommentEditorTarget, OpensInDrawOnlyForADrawingWithoutText) {
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<QByteArray> ink;
        CommentEditorModel::Mode mode;
    } cases[] = {
        {"drawing, no text", std::nullopt, QByteArray("{}"), CommentEditorModel::Mode::Draw},
        {"drawing, empty text", QString(), QByteArray("{}"), CommentEditorModel::Mode::Draw},
        {"drawing and text", QStringLiteral("t"), QByteArray("{}"), CommentEditorModel::Mode::Type},
        {"neither", std::nullopt, std::nullopt, CommentEditorModel::Mode::Type},
    };
    for (const Case& c : cases) {
        WorkspaceObject card{.id = QUuid::createUuid(),
                             .kind = WorkspaceObjectKind::comment,
                             .text = c.text,
                             .inkData = c.ink};
        CommentEditorModel editor(CommentEditTarget::forCard(card), std::make_shared<ManualClock>());
        EXPECT_EQ(editor.mode(), c.mode) << c.name;
        EXPECT_EQ(editor.target().quote, QString()) << c.name; // no anchors: an empty quote
    }
}

} // namespace
