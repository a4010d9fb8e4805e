#include "documents/DocumentsRow.h"

#include "../library/LibraryTestSupport.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

LibraryDocument inFolder(const QString& title, std::optional<QString> folder) {
    LibraryDocument d = makeDocument(title, QUrl(QStringLiteral("https://f.example/") + title + ".pdf"));
    d.folder = std::move(folder);
    return d;
}

WorkspaceObject bookmark(const QUuid& documentId, qint64 page, std::optional<QString> title) {
    WorkspaceObject b;
    b.id = QUuid::createUuid();
    b.kind = WorkspaceObjectKind::bookmark;
    b.text = std::move(title);
    WorkspaceAnchor anchor;
    anchor.documentId = documentId;
    anchor.pageIndex = page;
    b.anchors = {anchor};
    return b;
}

// "D:title" for a document, "O:title" for an order, "H:count" for the Orders header and "B:title"
// for a bookmark, so a table can spell out the whole column.
QStringList shape(const QList<DocumentsRow>& rows) {
    QStringList out;
    for (const DocumentsRow& row : rows) {
        switch (row.kind) {
        case DocumentsRow::Kind::Document:
            out << "D:" + row.document.title;
            break;
        case DocumentsRow::Kind::Order:
            out << "O:" + row.document.title;
            break;
        case DocumentsRow::Kind::OrdersHeader:
            out << "H:" + QString::number(row.orderCount);
            break;
        case DocumentsRow::Kind::Bookmark:
            out << "B:" + row.bookmark->text.value_or("-");
            break;
        }
    }
    return out;
}

TEST(DocumentsRows, OnlyDocumentsWithoutAFolderAndExactlyOrdersAreListed) {
    const LibraryDocument a = inFolder("A", std::nullopt);
    const LibraryDocument b = inFolder("B", std::nullopt);
    const LibraryDocument x = inFolder("X", QStringLiteral("Orders"));
    const LibraryDocument y = inFolder("Y", QStringLiteral("Orders"));
    struct Case {
        const char* name;
        QList<LibraryDocument> documents;
        bool ordersOpen;
        QStringList rows;
    };
    const Case cases[] = {
        {"documents, then the folder", {x, a, y, b}, true, {"D:A", "D:B", "H:2", "O:X", "O:Y"}},
        {"a closed folder keeps its header and count", {x, a, y, b}, false, {"D:A", "D:B", "H:2"}},
        {"only orders", {x, y}, true, {"H:2", "O:X", "O:Y"}},
        {"no orders: no header", {a, b}, true, {"D:A", "D:B"}},
        {"other folders are listed nowhere",
         {a, inFolder("lower", "orders"), inFolder("spaced", "Orders "), inFolder("misc", "Misc"),
          inFolder("empty", "")},
         true,
         {"D:A"}},
        {"only other folders: an empty list", {inFolder("misc", "Misc")}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentsRowsInput input;
        input.ordersExpanded = c.ordersOpen;
        const QList<DocumentsRow> rows =
            documentsRows(LibraryProject{QUuid::createUuid(), "P", c.documents}, input);
        EXPECT_EQ(shape(rows), c.rows);
        for (const DocumentsRow& row : rows)
            EXPECT_EQ(row.selectionTag().has_value(), row.isDocument()) << "only documents carry a tag";
    }
}

TEST(DocumentsRows, AnExpandedDocumentIsFollowedByItsBookmarks) {
    const LibraryDocument a = inFolder("A", std::nullopt);
    const LibraryDocument b = inFolder("B", std::nullopt);
    const LibraryDocument x = inFolder("X", QStringLiteral("Orders"));
    QHash<QUuid, QList<WorkspaceObject>> bookmarks;
    bookmarks[a.id] = {bookmark(a.id, 0, "a1"), bookmark(a.id, 4, std::nullopt)};
    bookmarks[x.id] = {bookmark(x.id, 1, "x1")};
    WorkspaceObject anchorless = bookmark(b.id, 0, "none");
    anchorless.anchors.clear();
    bookmarks[b.id] = {anchorless};

    DocumentsRowsInput input;
    input.bookmarksOf = [&](const QUuid& id) {
        return bookmarks.value(id);
    };
    const LibraryProject project{QUuid::createUuid(), "P", {a, b, x}};
    const QList<DocumentsRow> collapsed = documentsRows(project, input);
    EXPECT_EQ(shape(collapsed), (QStringList{"D:A", "D:B", "H:1", "O:X"}));
    EXPECT_TRUE(collapsed[0].hasBookmarks);
    EXPECT_FALSE(collapsed[0].expanded);

    input.expandedDocuments = {a.id, b.id, x.id};
    const QList<DocumentsRow> open = documentsRows(project, input);
    EXPECT_EQ(shape(open), (QStringList{"D:A", "B:a1", "B:-", "D:B", "H:1", "O:X", "B:x1"}))
        << "the rows keep the workspace's order; a bookmark without a place belongs nowhere";
    EXPECT_TRUE(open[0].expanded);
    EXPECT_FALSE(open[3].hasBookmarks);
    EXPECT_EQ(open[1].document.id, a.id) << "a bookmark row knows its document";
    EXPECT_EQ(open[6].document.id, x.id);
}

TEST(DocumentsRows, DocumentRowsCarryTheirMarks) {
    LibraryDocument saved = inFolder("saved", std::nullopt);
    saved.fileId = 7;
    LibraryDocument remote = inFolder("remote", std::nullopt);
    remote.fileId = 8;
    remote.aiStatus = QStringLiteral("failed");
    remote.uploadError = QStringLiteral("Too large");
    DocumentsRowsInput input;
    input.availableOffline = [](const LibraryDocument& d) {
        return d.fileId == 7;
    };
    const LibraryProject project{QUuid::createUuid(), "P", {saved, remote}};

    QList<DocumentsRow> rows = documentsRows(project, input);
    EXPECT_EQ(rows[0].offlineMark, OfflineMark::None);
    EXPECT_EQ(rows[0].aiMark, std::nullopt);
    EXPECT_EQ(rows[1].offlineMark, OfflineMark::NotSaved);
    EXPECT_EQ(rows[1].aiMark, DocumentMarks::aiMark(QStringLiteral("failed")));
    EXPECT_EQ(rows[1].uploadMark, DocumentMarks::uploadMark(QStringLiteral("Too large")));

    input.projectSavingOffline = true;
    rows = documentsRows(project, input);
    EXPECT_EQ(rows[0].offlineMark, OfflineMark::None);
    EXPECT_EQ(rows[1].offlineMark, OfflineMark::Saving);
}

} // namespace
