#include "../workspace/SyncedDevicesFixture.h"
#include "comments/CommentEditorModel.h"
#include "comments/ReaderComments.h"
#include "common/ReaderBindings.h"
#include "pdf/InkDrawing.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A comment typed and drawn in the editor on one device reaches the stand-in's sync log and the
// other device's workspace, with its drawing and its labelled second passage.
class CommentThroughStandin : public SyncedDevicesFixture {
protected:
    const QUuid documentId = QUuid::createUuid();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    std::shared_ptr<WorkspaceController> device(const QString& file) {
        return SyncedDevicesFixture::device(file, clock);
    }
};

TEST_F(CommentThroughStandin, TheTypedAndDrawnCommentReachesTheOtherDevice) {
    auto laptop = device(QStringLiteral("laptop.json"));
    auto desktop = device(QStringLiteral("desktop.json"));
    await(laptop->sync());
    await(desktop->sync());

    const WorkspaceAnchor passage{.documentId = documentId,
                                  .pageIndex = 1,
                                  .quads = {WorkspaceAnchor::quad({72, 600, 300, 14})},
                                  .quoteExact = QStringLiteral("the notice under Section 41A")};
    const WorkspaceObject card =
        await(laptop->addComment(QString(), {passage}, CanvasRect{28, 96, 240, 130}));

    ReaderBindings bindings;
    ReaderComments comments(ReaderComments::Context{laptop, &bindings, documentId, clock, {}});
    CommentEditorModel editor(CommentEditTarget::forCard(card), clock);
    comments.connectEditor(editor);
    editor.setText(QStringLiteral("Served a day late"));
    clock->advance(600ms);
    editor.setMode(CommentEditorModel::Mode::Draw);
    const QByteArray drawing =
        InkDrawing{{InkStroke{{{12, 20}, {80, 44}, {140, 30}}, 3, QStringLiteral("#1C1C1E"), false}}}
            .toJson();
    editor.inkSaved(drawing);
    editor.close();

    // A second passage with a label, as the link-here flow and the label sheet add it.
    WorkspaceAnchor second = passage;
    second.pageIndex = 3;
    second.quoteExact = QStringLiteral("the arrest must be necessary");
    await(laptop->addSource(card.id, second));
    await(laptop->setSourceLabel(card.id, 1, QStringLiteral("Relied on")));

    // The typed text is saved on the pool; a sync sends what has reached the outbox.
    ASSERT_TRUE(waitUntil([&] { return !laptop->isSavingText(); }));
    await(laptop->sync());
    bool logged = false;
    for (const auto& request : requests())
        logged |= request.method == QStringLiteral("POST") &&
                  request.path == QStringLiteral("/api/reader/sync") &&
                  request.body.contains(card.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()) &&
                  request.body.contains("Served a day late");
    EXPECT_TRUE(logged);

    await(desktop->sync());
    const auto seen = desktop->store()->object(card.id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, QStringLiteral("Served a day late"));
    ASSERT_TRUE(seen->inkData);
    EXPECT_EQ(InkDrawing::fromJson(*seen->inkData)->strokes.size(), 1);
    ASSERT_EQ(seen->anchors.size(), 2);
    EXPECT_EQ(seen->anchors.at(1).label, QStringLiteral("Relied on"));
    EXPECT_EQ(desktop->cards().size(), 1);
}

} // namespace
