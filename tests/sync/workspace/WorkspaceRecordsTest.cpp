/*
 * Tests for the workspace record types: equality and hashing of objects, links and changes, field
 * by field; the handling of signed zero; parsing of enumeration texts; the quad layout of anchors;
 * and the note factory. fullObject builds one object with every optional field set, so each edit
 * in the first test changes exactly one thing against a known base. The fx helpers supply ids and
 * times for all records.
 */
#include "WorkspaceFixtures.h"
#include "sync/workspace/ChangeOp.h"
#include "sync/workspace/CoordSpace.h"
#include "sync/workspace/SyncEntityType.h"
#include "sync/workspace/WorkspaceLinkKind.h"
#include "sync/workspace/WorkspaceObjectKind.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Every optional field, including canvas, color, richText, deletedAt and an anchor's pageId and
// label, is filled here, so resetting any of them is a visible change.
WorkspaceObject fullObject() {
    return WorkspaceObject{
        .id = fx::id(1),
        .projectId = fx::id(2),
        .spaceId = fx::id(3),
        .kind = WorkspaceObjectKind::excerpt,
        .coordSpace = CoordSpace::canvas,
        .canvas = CanvasRect{1, 2, 3, 4},
        .color = QStringLiteral("#FFD60A"),
        .text = QStringLiteral("text"),
        .inkData = QByteArray("ink"),
        .richText = QByteArray("{\\rtf1}"),
        .anchors = {WorkspaceAnchor{.documentId = fx::id(4),
                                    .pageId = fx::id(5),
                                    .pageIndex = 3,
                                    .quads = {WorkspaceAnchor::quad(QRectF(10, 20, 30, 5))},
                                    .quoteExact = QStringLiteral("quote"),
                                    .label = QStringLiteral("relies on")}},
        .updatedAt = fx::t(10, 250),
        .deletedAt = fx::t(11),
        .version = 7};
}

// Each edit changes one field of a fresh copy, and both operator== and qHash must notice it. A
// field left out of either check fails with that edit's name in the message.
TEST(WorkspaceRecords, ObjectsDifferingInAnyOneFieldAreUnequal) {
    const std::vector<std::pair<const char*, std::function<void(WorkspaceObject&)>>> edits = {
        {"id",
         [](auto& o) {
             o.id = fx::id(9);
         }},
        {"projectId",
         [](auto& o) {
             o.projectId = fx::id(9);
         }},
        {"spaceId",
         [](auto& o) {
             o.spaceId = fx::id(9);
         }},
        {"kind",
         [](auto& o) {
             o.kind = WorkspaceObjectKind::comment;
         }},
        {"coordSpace",
         [](auto& o) {
             o.coordSpace = CoordSpace::document;
         }},
        {"canvas",
         [](auto& o) {
             // canvas is set in fullObject, so dereferencing it here is valid; the height goes
             // from 4 to 4.5.
             o.canvas->height = 4.5;
         }},
        {"canvas absent",
         [](auto& o) {
             o.canvas.reset();
         }},
        {"color",
         [](auto& o) {
             // Only the letter case of the hex text differs, so colors must compare as exact text.
             o.color = QStringLiteral("#ffd60a");
         }},
        {"text absent vs empty",
         [](auto& o) {
             o.text = QString();
         }},
        {"inkData",
         [](auto& o) {
             o.inkData = QByteArray("inl");
         }},
        {"richText",
         [](auto& o) {
             o.richText.reset();
         }},
        {"anchor quads",
         [](auto& o) {
             // Index 7 is the last coordinate of the quad that quad() builds from QRectF(10, 20,
             // 30, 5), which is {10,25,40,25,10,20,40,20}; the 20 there becomes 21.
             o.anchors[0].quads[0][7] = 21;
         }},
        {"anchor label",
         [](auto& o) {
             o.anchors[0].label.reset();
         }},
        {"anchor pageId",
         [](auto& o) {
             o.anchors[0].pageId.reset();
         }},
        {"anchor order",
         [](auto& o) {
             // The original anchor stays but moves to second place, so anchor order counts in
             // comparison.
             o.anchors.prepend(WorkspaceAnchor{.documentId = fx::id(6)});
         }},
        {"updatedAt by a millisecond",
         [](auto& o) {
             // fx::t(10, 250) carries milliseconds, so a one-millisecond step must survive both
             // comparison and hashing.
             o.updatedAt = o.updatedAt.addMSecs(1);
         }},
        {"deletedAt",
         [](auto& o) {
             o.deletedAt.reset();
         }},
        {"version",
         [](auto& o) {
             o.version = 8;
         }},
    };
    const WorkspaceObject base = fullObject();
    // Two separately built objects must be equal and hash alike before any single edit can prove
    // anything.
    EXPECT_EQ(base, fullObject());
    EXPECT_EQ(qHash(base), qHash(fullObject()));
    for (const auto& [name, edit] : edits) {
        WorkspaceObject changed = fullObject();
        edit(changed);
        EXPECT_NE(changed, base) << name;
        EXPECT_NE(qHash(changed), qHash(base)) << name;
    }
}

// A link must differ when any one of these six fields changes. For Change, both the sequence
// number and the carried object count.
TEST(WorkspaceRecords, LinksAndChangesCompareEveryField) {
    const WorkspaceLink link = fx::link(1, fx::t(5));
    for (const auto& edit : std::vector<std::function<void(WorkspaceLink&)>>{
             [](auto& l) { l.srcObjectId = fx::id(8); }, [](auto& l) { l.dstObjectId = fx::id(8); },
             [](auto& l) { l.kind = WorkspaceLinkKind::reply; }, [](auto& l) { l.deletedAt = fx::t(6); },
             [](auto& l) { l.version = 2; },
             [](auto& l) {
                 l.updatedAt = fx::t(6);
             }}) {
        WorkspaceLink changed = link;
        edit(changed);
        EXPECT_NE(changed, link);
    }
    const Change change = Change::upsertOf(fx::object(1, fx::t(5)));
    Change withSeq = change;
    withSeq.seq = 4;
    EXPECT_NE(withSeq, change);
    Change otherPayload = change;
    // This inequality holds only if the copy's object payload is independent of change's payload.
    otherPayload.object->text = QStringLiteral("other");
    EXPECT_NE(otherPayload, change);
    EXPECT_EQ(qHash(Change(change)), qHash(change));
}

// 0.0 and -0.0 compare equal as doubles but have different bits. A hash over raw bits would give
// equal values different hashes, so hashing is checked both unseeded and with seed 17.
TEST(WorkspaceRecords, ZeroAndNegativeZeroAreEqualAndHashAlike) {
    WorkspaceObject a = fullObject(), b = fullObject();
    a.canvas = CanvasRect{0.0, 0.0, 1, 1};
    b.canvas = CanvasRect{-0.0, 0.0, 1, 1};
    a.anchors[0].quads = {{0.0, 1, 2, 3, 4, 5, 6, 7}};
    b.anchors[0].quads = {{-0.0, 1, 2, 3, 4, 5, 6, 7}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(qHash(a, 17), qHash(b, 17));
}

// Parsing accepts only the exact snake-case texts. Other case, camelCase, a synonym or a trailing
// space each gives nullopt.
TEST(WorkspaceRecords, EnumerationsReadOnlyTheirExactTexts) {
    EXPECT_EQ(rawValue(WorkspaceLinkKind::inkLink), QStringLiteral("ink_link"));
    EXPECT_EQ(parseWorkspaceLinkKind(u"ink_link"), WorkspaceLinkKind::inkLink);
    EXPECT_EQ(parseWorkspaceLinkKind(u"inkLink"), std::nullopt);
    EXPECT_EQ(parseWorkspaceObjectKind(u"Highlight"), std::nullopt);
    EXPECT_EQ(parseChangeOp(u"delete"), ChangeOp::delete_);
    EXPECT_EQ(parseChangeOp(u"remove"), std::nullopt);
    EXPECT_EQ(parseSyncEntityType(u"Object"), std::nullopt);
    EXPECT_EQ(parseCoordSpace(u"canvas "), std::nullopt);
    // The ten object kind texts. Each must parse, write back as the same text, and hash like that
    // text under the same seed.
    const QStringList kinds = {"highlight", "underline", "strikeout", "excerpt", "comment",
                               "ink",       "group",     "callout",   "brief",   "bookmark"};
    for (const QString& text : kinds) {
        auto kind = parseWorkspaceObjectKind(text);
        ASSERT_TRUE(kind) << text.toStdString();
        EXPECT_EQ(rawValue(*kind), text);
        EXPECT_EQ(qHash(*kind, 3), qHash(text, 3));
    }
}

TEST(WorkspaceRecords, QuadLayoutRoundTripsARectangle) {
    // quad() lists corners as x,y pairs: bottom edge y+h=25 first (10,25),(40,25), then top edge
    // y=20 (10,20),(40,20).
    const QList<double> quad = WorkspaceAnchor::quad(QRectF(10, 20, 30, 5));
    EXPECT_EQ(quad, (QList<double>{10, 25, 40, 25, 10, 20, 40, 20}));
    EXPECT_EQ(WorkspaceAnchor::rect(quad), QRectF(10, 20, 30, 5));
    // Readers use only the extremes: a longer list gives its bounding box.
    EXPECT_EQ(WorkspaceAnchor::rect({5, 1, 7, 9, 6, 3, 2, 4, 8, 0}), QRectF(2, 0, 6, 9));
    // Six values, three points, are too few for a rectangle.
    EXPECT_EQ(WorkspaceAnchor::rect({10, 25, 40, 25, 10, 20}), std::nullopt);
    const WorkspaceAnchor anchor{.documentId = fx::id(1),
                                 .quads = {{1, 2, 3}, WorkspaceAnchor::quad(QRectF(1, 2, 3, 4)), {}}};
    // rects() drops the quads that rect() rejects, here the three-value list and the empty one,
    // and keeps the valid rectangle.
    EXPECT_EQ(anchor.rects(), QList<QRectF>{QRectF(1, 2, 3, 4)});
}

TEST(WorkspaceRecords, NoteIsACanvasCommentWithoutAnchors) {
    // The expected object shows the argument order: project, space, text, canvas rect, time, then
    // the new object's id. Version starts at 1, and color, ink, rich text, anchors and deletedAt
    // stay empty.
    const WorkspaceObject note = WorkspaceObject::note(fx::id(1), fx::id(2), QStringLiteral("Note"),
                                                       CanvasRect{5, 6, 7, 8}, fx::t(3), fx::id(4));
    EXPECT_EQ(note, (WorkspaceObject{.id = fx::id(4),
                                     .projectId = fx::id(1),
                                     .spaceId = fx::id(2),
                                     .kind = WorkspaceObjectKind::comment,
                                     .coordSpace = CoordSpace::canvas,
                                     .canvas = CanvasRect{5, 6, 7, 8},
                                     .color = std::nullopt,
                                     .text = QStringLiteral("Note"),
                                     .inkData = std::nullopt,
                                     .richText = std::nullopt,
                                     .anchors = {},
                                     .updatedAt = fx::t(3),
                                     .deletedAt = std::nullopt,
                                     .version = 1}));
}

} // namespace
