#include "ReaderPaneFixture.h"
#include "StandinFixture.h"
#include "sync/api/APISyncTransport.h"

#include <QMenu>

using namespace std::chrono_literals;
using namespace pdfviewtest;

namespace {

// The pane of a project that syncs with the stand-in backend over loopback.
class ReaderDetailSync : public StandinFixture, public ReaderPaneFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        TokenProvider provider =
            [issued = token(QStringLiteral("advocate-1"))]() -> QCoro::Task<std::optional<QString>> {
            co_return issued;
        };
        auto transport = std::make_shared<APISyncTransport>(baseUrl(), provider);
        WorkspaceController::ProvisionSpace provision = [transport, id = projectId]() {
            return transport->ensureSpace(id, QStringLiteral("Rao"));
        };
        workspace = std::make_shared<WorkspaceController>(
            projectId, projectId, root.filePath(QStringLiteral("ws.json")), transport, provision, clock);
    }

    // The character index of a text on page 1, counting the line ends that text runs drop.
    static int index(ReaderPDFView& view, const char* text) {
        const QString shown = view.document()->textRun(0, 0, 2000).text;
        const qsizetype at = shown.indexOf(QLatin1String(text));
        return int(at + shown.left(at).count(QLatin1Char('\n')));
    }
};

TEST_F(ReaderDetailSync, HighlightChosenInTheSelectionMenuIsStoredAndSentToTheBackend) {
    auto pane = shownPane();
    // The load's own sync ends first: a sync asked for while one runs does nothing.
    ASSERT_TRUE(waitUntil([&] { return workspace->didProvision() && !workspace->engine()->isSyncing(); }));
    ReaderPDFView& view = *pane->pdfKitView()->pdfView();
    const int from = index(view, "notice under"), to = index(view, "Section 41A") + 11;
    drag(view.viewport(), characterInView(view, 0, from) - QPointF(2, 0),
         characterInView(view, 0, to) + QPointF(2, 0));
    clock->advance(120ms);
    ASSERT_TRUE(view.selectionMenu());
    QAction* highlight = nullptr;
    for (QAction* action : view.selectionMenu()->actions())
        if (action->text() == QStringLiteral("Highlight"))
            highlight = action;
    ASSERT_TRUE(highlight);
    highlight->trigger();

    // On the page at once.
    const QList<ReaderAnnotation> shown = pane->model().markup().store().byPage().value(0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].colorHex, QStringLiteral("#FFD60A"));
    EXPECT_EQ(shown[0].quote.value_or(QString()).trimmed(), QStringLiteral("notice under Section 41A"));

    // In the workspace, as a highlight of this document with the passage's quads.
    const auto stored = workspace->store()->object(shown[0].id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, WorkspaceObjectKind::highlight);
    EXPECT_EQ(stored->anchors.value(0).documentId, document.id);
    EXPECT_EQ(stored->anchors.value(0).quoteExact, shown[0].quote);
    EXPECT_EQ(stored->version, 1);

    // And on the sync wire at the next sync.
    await(workspace->sync());
    EXPECT_TRUE(workspace->store()->outbox().isEmpty());
    bool sent = false;
    const QString id = shown[0].id.toString(QUuid::WithoutBraces);
    for (const auto& request : requests())
        if (request.method == QStringLiteral("POST") && request.path == QStringLiteral("/api/reader/sync"))
            sent = sent || QString::fromUtf8(request.body).contains(id, Qt::CaseInsensitive);
    EXPECT_TRUE(sent);
}

} // namespace
