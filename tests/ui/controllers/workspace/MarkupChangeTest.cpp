/*
 * Checks that documentMarkupChanged names the one document whose highlights or page ink an edit
 * changed. A canvas comment and a refresh emit nothing.
 */
#include "WorkspaceTestSupport.h"
#include "pdf/InkDrawing.h"

namespace {

class MarkupChange : public WorkspaceTest {};

TEST_F(MarkupChange, NamesTheDocumentsWhoseHighlightsOrInkChanged) {
    auto c = loaded();
    QList<QSet<QUuid>> seen;
    QObject::connect(c.get(), &WorkspaceController::documentMarkupChanged,
                     [&](const QSet<QUuid>& documents) { seen.append(documents); });
    const ReaderAnnotation highlight{.id = QUuid::createUuid(), .pageIndex = 0, .quads = {Quad{1, 2, 3, 4}}};

    await(c->addDocumentHighlight(highlight, docA));
    await(c->savePageInk(docB, 2, InkDrawing{}.toJson()));
    // A canvas comment changes no document markup, and neither does the refresh after it, so
    // neither adds an entry to seen.
    await(c->addComment(QStringLiteral("a card"), {}, CanvasRect{0, 0, 10, 10}));
    await(c->refresh());
    tick();
    await(c->deleteCard(highlight.id));
    EXPECT_EQ(seen, (QList<QSet<QUuid>>{{docA}, {docB}, {docA}}));
}

} // namespace
