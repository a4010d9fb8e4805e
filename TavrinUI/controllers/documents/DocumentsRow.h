#pragma once

#include "DocumentMarks.h"
#include "library/LibraryProject.h"
#include "sync/workspace/WorkspaceObject.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

// One row of the documents column. Main documents come first, each followed by its bookmarks while
// expanded; then, when the project has court orders, the "Orders" header and, while that folder is
// open, the orders (each followed by its bookmarks while expanded, as main documents are). A
// document whose folder is any other text is listed nowhere.
struct DocumentsRow {
    enum class Kind { Document, Bookmark, OrdersHeader, Order };

    Kind kind = Kind::Document;
    // Document, Order: the document; Bookmark: the document the bookmark belongs to.
    LibraryDocument document;
    std::optional<WorkspaceObject> bookmark; // Bookmark
    bool hasBookmarks = false;               // Document, Order: shows the disclosure
    // Document, Order: its bookmarks are listed; OrdersHeader: the orders are listed.
    bool expanded = false;
    qsizetype orderCount = 0;                    // OrdersHeader
    std::optional<StatusMark> aiMark;            // Document, Order
    std::optional<StatusMark> uploadMark;        // Document, Order
    OfflineMark offlineMark = OfflineMark::None; // Document, Order

    bool operator==(const DocumentsRow&) const = default;

    bool isDocument() const { return kind == Kind::Document || kind == Kind::Order; }
    // Only documents are tagged with their id, so only they can be the list's selection.
    std::optional<QUuid> selectionTag() const {
        return isDocument() ? std::optional<QUuid>(document.id) : std::nullopt;
    }
};

Q_DECLARE_METATYPE(DocumentsRow)

// What the rows are made from.
struct DocumentsRowsInput {
    // The bookmarks of one document, in the workspace's order.
    std::function<QList<WorkspaceObject>(const QUuid& documentId)> bookmarksOf;
    QSet<QUuid> expandedDocuments;
    bool ordersExpanded = true;
    std::function<bool(const LibraryDocument&)> availableOffline;
    bool projectSavingOffline = false;
};

QList<DocumentsRow> documentsRows(const LibraryProject& project, const DocumentsRowsInput& input);
