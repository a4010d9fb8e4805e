/*
 * Builds the flat row list of the documents column from a project's documents, in project order.
 * Documents with no folder become Document rows right away. Court orders are held back and, if
 * there are any, come after one OrdersHeader row, and only while ordersExpanded is set.
 * appendDocument adds one row for a document and, while that document is expanded, one Bookmark
 * row after it for each of its bookmarks that has anchors.
 */
#include "DocumentsRow.h"

namespace {

void appendDocument(QList<DocumentsRow>& rows, const LibraryDocument& document, DocumentsRow::Kind kind,
                    const DocumentsRowsInput& input) {
    QList<WorkspaceObject> bookmarks =
        input.bookmarksOf ? input.bookmarksOf(document.id) : QList<WorkspaceObject>{};
    // Bookmarks without anchors are dropped first, so a document whose bookmarks all lack anchors
    // gets hasBookmarks false and no bookmark rows, even when expanded.
    bookmarks.removeIf([](const WorkspaceObject& bookmark) { return bookmark.anchors.isEmpty(); });
    // A missing availableOffline callback counts as not available, just as a missing bookmarksOf
    // gives no bookmarks.
    const bool available = input.availableOffline && input.availableOffline(document);
    DocumentsRow row;
    row.kind = kind;
    row.document = document;
    row.hasBookmarks = !bookmarks.isEmpty();
    row.expanded = input.expandedDocuments.contains(document.id);
    row.aiMark = DocumentMarks::aiMark(document.aiStatus);
    row.uploadMark = DocumentMarks::uploadMark(document.uploadError);
    row.offlineMark = DocumentMarks::offlineMark(available, input.projectSavingOffline);
    rows.append(row);
    // An expanded document with no kept bookmarks still has expanded set but gets no rows after
    // it.
    if (!row.expanded)
        return;
    for (const WorkspaceObject& bookmark : bookmarks) {
        DocumentsRow bookmarkRow;
        bookmarkRow.kind = DocumentsRow::Kind::Bookmark;
        bookmarkRow.document = document;
        bookmarkRow.bookmark = bookmark;
        rows.append(bookmarkRow);
    }
}

} // namespace

QList<DocumentsRow> documentsRows(const LibraryProject& project, const DocumentsRowsInput& input) {
    QList<DocumentsRow> rows;
    QList<LibraryDocument> orders;
    for (const LibraryDocument& document : project.documents) {
        // A foldered document that isCourtOrder() rejects is skipped.
        if (!document.folder)
            appendDocument(rows, document, DocumentsRow::Kind::Document, input);
        else if (document.isCourtOrder())
            orders.append(document);
    }
    if (orders.isEmpty())
        return rows;
    DocumentsRow header;
    header.kind = DocumentsRow::Kind::OrdersHeader;
    header.expanded = input.ordersExpanded;
    // orderCount counts the orders even while the folder is closed: three orders, collapsed, give
    // the header alone with orderCount 3.
    header.orderCount = orders.size();
    rows.append(header);
    if (input.ordersExpanded) {
        for (const LibraryDocument& order : orders)
            appendDocument(rows, order, DocumentsRow::Kind::Order, input);
    }
    return rows;
}
