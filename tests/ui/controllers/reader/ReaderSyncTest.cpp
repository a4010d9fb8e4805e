#include "../workspace/SyncedDevicesFixture.h"
#include "markup/DocumentMarkup.h"
#include "pdf/InkDrawing.h"
#include "pdf/PageOverlay.h"
#include "reader/InkStrokeStyle.h"

#include <gtest/gtest.h>

namespace {

// Two devices of one account with one document open on device A; device B works on the same project.
// Both sync through the stand-in over loopback, as the library model wires them.
class ReaderAcrossDevices : public SyncedDevicesFixture {
protected:
    LibraryDocument document{.id = QUuid::createUuid(), .title = QStringLiteral("Counter affidavit")};

    static InkStroke stroke(double x) {
        return InkStrokeStyle::stroke(InkTool::Pen, {QPointF(x, 300), QPointF(x + 40, 320)});
    }
    static QByteArray page(QList<InkStroke> strokes) { return InkDrawing{std::move(strokes)}.toJson(); }
    static QList<double> xs(const QByteArray& json) {
        QList<double> result;
        if (const auto drawing = InkDrawing::fromJson(json))
            for (const InkStroke& s : drawing->strokes)
                result.append(s.points.value(0).x());
        return result;
    }
};

// One page's overlay that keeps every list of highlights the store hands it.
class PageRecorder : public QObject, public PageOverlay {
public:
    explicit PageRecorder(qint64 page) : m_page(page) {}
    qint64 pageIndex() const override { return m_page; }
    void setAnnotations(const QList<ReaderAnnotation>& annotations) override { shown.append(annotations); }
    void setDrawing(const std::optional<QByteArray>&) override {}
    QObject* overlayObject() override { return this; }

    QList<QList<ReaderAnnotation>> shown;

private:
    qint64 m_page;
};

QList<QUuid> idsOf(const QList<ReaderAnnotation>& annotations) {
    QList<QUuid> ids;
    for (const ReaderAnnotation& annotation : annotations)
        ids.append(annotation.id);
    return ids;
}

TEST_F(ReaderAcrossDevices, AHighlightAddedRemovedOrFromAnotherDeviceReachesThePageOnce) {
    auto a = device(QStringLiteral("a.json"));
    auto b = device(QStringLiteral("b.json"));
    DocumentMarkup markup(a, document);
    await(markup.load(std::nullopt));
    syncNow(*a);
    PageRecorder page(0);
    markup.store().overlayView(page);
    page.shown.clear();

    // Added here: on the page at the call (the workspace is still saving it), once, as the workspace holds
    // it.
    const SelectionInfo selection{.quadsByPage = {{0, {Quad{72, 600, 240, 14}}}},
                                  .quote = QStringLiteral("the power under Section 482")};
    markup.addHighlight(QStringLiteral("#FFD60A"), selection);
    ASSERT_EQ(page.shown.size(), 1);
    ASSERT_EQ(page.shown[0].size(), 1);
    EXPECT_EQ(page.shown[0][0].quads, selection.quadsByPage[0]);
    EXPECT_EQ(page.shown[0], a->documentAnnotationsNow(document.id));
    syncNow(*a);
    syncNow(*b);
    EXPECT_EQ(page.shown.size(), 1) << "the save and the sync show nothing new";
    EXPECT_EQ(idsOf(b->documentAnnotationsNow(document.id)), idsOf(page.shown[0]));

    // Removed here: off the page at the call, once, and out of the workspace.
    ASSERT_TRUE(markup.removeHighlight(selection));
    ASSERT_EQ(page.shown.size(), 2);
    EXPECT_TRUE(page.shown[1].isEmpty());
    EXPECT_TRUE(a->documentAnnotationsNow(document.id).isEmpty());
    EXPECT_FALSE(markup.removeHighlight(selection)) << "nothing left under the selection";
    syncNow(*a);
    EXPECT_EQ(page.shown.size(), 2);

    // Added on the other device: the sync that brings it shows it, once.
    const ReaderAnnotation theirs{.id = QUuid::createUuid(),
                                  .pageIndex = 0,
                                  .quads = {Quad{72, 400, 200, 14}},
                                  .colorHex = QStringLiteral("#34C759"),
                                  .quote = QStringLiteral("inherent powers")};
    syncNow(*b);
    await(b->addDocumentHighlight(theirs, document.id));
    syncNow(*b);
    syncNow(*a);
    ASSERT_EQ(page.shown.size(), 3);
    EXPECT_EQ(idsOf(page.shown[2]), QList<QUuid>{theirs.id});
    syncNow(*a);
    EXPECT_EQ(page.shown.size(), 3);
    markup.store().overlayDidEnd(page);
}

TEST_F(ReaderAcrossDevices, AStrokeOnAPageAnotherDeviceJustChangedKeepsBothDevicesStrokes) {
    auto a = device(QStringLiteral("a.json"));
    auto b = device(QStringLiteral("b.json"));
    DocumentMarkup markup(a, document);
    await(markup.load(std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return a->didProvision(); })) << "the load's sync has begun";
    syncNow(*a);
    ASSERT_TRUE(markup.addStroke(stroke(10), 1)); // page 2 has A's stroke, synced to B
    syncNow(*a);
    syncNow(*b);

    // B adds a stroke to page 2 while A has the document open.
    await(b->savePageInk(document.id, 1, page({stroke(10), stroke(200)})));
    syncNow(*b);

    syncNow(*a); // any later sync of A's project
    EXPECT_EQ(xs(markup.store().inkByPage().value(1)), (QList<double>{10, 200}))
        << "B's stroke is on A's page";
    EXPECT_FALSE(markup.canUndoInk()) << "undo would now take B's stroke off the page";
    ASSERT_TRUE(markup.addStroke(stroke(400), 1));
    EXPECT_EQ(xs(a->documentInkNow(document.id).value(1)), (QList<double>{10, 200, 400}));

    syncNow(*a);
    syncNow(*b);
    EXPECT_EQ(xs(b->documentInkNow(document.id).value(1)), (QList<double>{10, 200, 400}));
}

TEST_F(ReaderAcrossDevices, WhatTheLoadsOwnSyncBringsReachesThePageBeforeTheNextStroke) {
    auto b = device(QStringLiteral("b.json"));
    syncNow(*b);
    await(b->savePageInk(document.id, 1, page({stroke(200)})));
    const ReaderAnnotation highlight{.id = QUuid::createUuid(),
                                     .pageIndex = 0,
                                     .quads = {Quad{72, 600, 240, 14}},
                                     .colorHex = QStringLiteral("#FFD60A"),
                                     .quote = QStringLiteral("the power under Section 482")};
    await(b->addDocumentHighlight(highlight, document.id));
    syncNow(*b);

    // A opens the document with an empty snapshot: the store is filled before the load's sync lands.
    auto a = device(QStringLiteral("a.json"));
    DocumentMarkup markup(a, document);
    await(markup.load(std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return markup.store().inkByPage().contains(1); }));
    ASSERT_TRUE(waitUntil([&] { return !markup.store().byPage().value(0).isEmpty(); }));
    EXPECT_EQ(markup.store().byPage().value(0)[0].id, highlight.id);

    ASSERT_TRUE(markup.addStroke(stroke(400), 1));
    EXPECT_EQ(xs(a->documentInkNow(document.id).value(1)), (QList<double>{200, 400}));
}

} // namespace
