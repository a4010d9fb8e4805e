#include "library/DocumentMerge.h"

#include "LibraryTestSupport.h"
#include "sync/api/BackendDocID.h"

#include <gtest/gtest.h>

namespace {

RemoteDocument remoteDocument(qint64 id, std::optional<QString> fileType = std::nullopt,
                              std::optional<QString> displayName = QStringLiteral("Doc"),
                              std::optional<QString> s3Url = QStringLiteral("https://files.example/d.pdf")) {
    RemoteDocument d;
    d.id = id;
    d.fileType = std::move(fileType);
    d.displayName = std::move(displayName);
    d.s3Url = std::move(s3Url);
    return d;
}

RemoteUpload remoteUpload(qint64 id, QUuid clientDocId, std::optional<QString> status = std::nullopt,
                          std::optional<QString> s3Url = QStringLiteral("https://files.example/u.pdf")) {
    RemoteUpload u;
    u.id = id;
    u.clientDocId = clientDocId;
    u.title = QStringLiteral("Uploaded");
    u.s3Url = std::move(s3Url);
    u.processingStatus = std::move(status);
    return u;
}

RemoteOrder remoteOrder(qint64 id, std::optional<QString> number, std::optional<QString> date,
                        std::optional<QString> judge,
                        std::optional<QString> url = QStringLiteral("https://f.example/o.pdf")) {
    return RemoteOrder{
        id, QStringLiteral("ecourts"), std::move(number), std::move(date), std::move(judge), std::move(url)};
}

const LibraryDocument* byId(const QList<LibraryDocument>& documents, const QUuid& id) {
    for (const LibraryDocument& d : documents) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

TEST(DocumentMerge, CaseFiles) {
    const QUuid existingId = BackendDocID::uuid(7);
    LibraryDocument existing =
        makeDocument(QStringLiteral("Old title"), QUrl("https://files.example/old.pdf"), 7);
    existing.id = existingId;
    existing.uploadError = QStringLiteral("kept");

    DocumentsResponse reply;
    reply.documents = {
        remoteDocument(7, QStringLiteral("application/pdf"), QStringLiteral("New title"),
                       QStringLiteral("not a url")),
        remoteDocument(8, QStringLiteral("PDF"), QStringLiteral("")),
        remoteDocument(9, std::nullopt, std::nullopt),
        remoteDocument(10, QStringLiteral("docx")),
        remoteDocument(11, std::nullopt, QStringLiteral("Plain link"),
                       QStringLiteral("http://files.example/x.pdf")),
    };
    reply.documents[2].originalFilename = QStringLiteral("scan.pdf");
    RemoteDocument untitled = remoteDocument(12, std::nullopt, std::nullopt);
    reply.documents.append(untitled);

    const auto outcome = DocumentMerge::merge({existing}, reply, false, {});
    const auto& docs = outcome.documents;
    ASSERT_EQ(docs.size(), 5) << "the docx file is skipped";
    EXPECT_EQ(docs[0].id, existingId);
    EXPECT_EQ(docs[0].title, QStringLiteral("New title"));
    EXPECT_EQ(docs[0].url, QUrl("https://files.example/old.pdf")) << "an unparsable link keeps the old one";
    EXPECT_EQ(docs[0].uploadError, QStringLiteral("kept"));

    struct Row {
        qint64 fileId;
        QString title;
        std::optional<QUrl> url;
    };
    const Row rows[] = {
        {8, QStringLiteral(""), QUrl("https://files.example/d.pdf")},
        {9, QStringLiteral("scan.pdf"), QUrl("https://files.example/d.pdf")},
        {11, QStringLiteral("Plain link"), std::nullopt},
        {12, QStringLiteral("Document"), QUrl("https://files.example/d.pdf")},
    };
    for (int i = 0; i < 4; ++i) {
        const LibraryDocument& d = docs[i + 1];
        EXPECT_EQ(d.id, BackendDocID::uuid(rows[i].fileId));
        EXPECT_EQ(d.fileId, rows[i].fileId);
        EXPECT_EQ(d.title, rows[i].title);
        EXPECT_EQ(d.url, rows[i].url);
        EXPECT_FALSE(d.uploaded);
        EXPECT_FALSE(d.folder);
    }
}

TEST(DocumentMerge, CaseFilePurge) {
    LibraryDocument kept =
        makeDocument(QStringLiteral("Listed only as docx"), QUrl("https://f.example/5.pdf"), 5);
    LibraryDocument gone = makeDocument(QStringLiteral("Gone"), QUrl("https://f.example/6.pdf"), 6);
    LibraryDocument local = makeDocument(QStringLiteral("Local"), QUrl::fromLocalFile("/docs/imports/a.pdf"));
    const QList<LibraryDocument> current{kept, gone, local};

    struct Case {
        const char* name;
        QList<RemoteDocument> documents;
        bool linked;
        QList<qint64> remainingFileIds; // of the documents that were there before
    };
    const Case cases[] = {
        {"no case, nothing listed: case files stay", {}, false, {5, 6}},
        {"linked, nothing listed: case files go", {}, true, {}},
        {"listed docx protects its id", {remoteDocument(5, QStringLiteral("docx"))}, false, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentsResponse reply;
        reply.documents = c.documents;
        const auto outcome = DocumentMerge::merge(current, reply, c.linked, {});
        QList<qint64> remaining;
        for (const LibraryDocument& d : outcome.documents) {
            if (d.fileId)
                remaining.append(*d.fileId);
        }
        EXPECT_EQ(remaining, c.remainingFileIds);
        EXPECT_TRUE(byId(outcome.documents, local.id)) << "a local document survives every purge";
    }
}

TEST(DocumentMerge, Uploads) {
    LibraryDocument localUploaded =
        makeDocument(QStringLiteral("Local"), QUrl::fromLocalFile("/d/imports/L.pdf"));
    LibraryDocument remoteOnly = makeDocument(QStringLiteral("Elsewhere"));
    LibraryDocument noLink = makeDocument(QStringLiteral("No link"));
    LibraryDocument vanished =
        makeDocument(QStringLiteral("Vanished"), QUrl("https://f.example/v.pdf"), -3, true);
    LibraryDocument justUploaded =
        makeDocument(QStringLiteral("Just uploaded"), QUrl::fromLocalFile("/d/imports/J.pdf"));
    justUploaded.uploaded = true; // its upload finished after the request went out
    const QUuid newUpload = QUuid::createUuid();

    DocumentsResponse reply;
    reply.uploads = {
        remoteUpload(41, localUploaded.id, QStringLiteral("processing")),
        remoteUpload(42, remoteOnly.id, QStringLiteral("completed")),
        remoteUpload(43, noLink.id, std::nullopt, std::nullopt),
        remoteUpload(44, newUpload, QStringLiteral("failed")),
        remoteUpload(45, QUuid::createUuid(), QStringLiteral("completed"), std::nullopt), // no doc, no link
    };
    const auto outcome = DocumentMerge::merge({localUploaded, remoteOnly, noLink, vanished, justUploaded},
                                              reply, false, {vanished.id});
    const auto& docs = outcome.documents;
    ASSERT_EQ(docs.size(), 5);

    EXPECT_TRUE(docs[0].uploaded);
    EXPECT_EQ(docs[0].aiStatus, QStringLiteral("processing"));
    EXPECT_EQ(docs[0].url, localUploaded.url) << "a local file stays the source";
    EXPECT_FALSE(docs[0].fileId);

    EXPECT_EQ(docs[1].url, QUrl("https://files.example/u.pdf"));
    EXPECT_EQ(docs[1].fileId, -42);

    EXPECT_TRUE(docs[2].uploaded);
    EXPECT_FALSE(docs[2].url);
    EXPECT_FALSE(docs[2].fileId);

    EXPECT_EQ(docs[3].id, justUploaded.id) << "uploaded after the request: not dropped";
    EXPECT_FALSE(byId(docs, vanished.id)) << "uploaded before the request and not listed: dropped";

    EXPECT_EQ(docs[4].id, newUpload);
    EXPECT_EQ(docs[4].title, QStringLiteral("Uploaded"));
    EXPECT_EQ(docs[4].fileId, -44);
    EXPECT_TRUE(docs[4].uploaded);
    EXPECT_EQ(docs[4].aiStatus, QStringLiteral("failed"));
    EXPECT_TRUE(outcome.stillProcessing);
}

TEST(DocumentMerge, CourtOrders) {
    LibraryDocument oldOrder =
        makeDocument(QStringLiteral("Order 1"), QUrl("https://f.example/1.pdf"), -1'000'000'001);
    oldOrder.id = BackendDocID::uuid(-1'000'000'001);
    oldOrder.folder = LibraryDocument::ordersFolder();
    LibraryDocument local = makeDocument(QStringLiteral("Local"), QUrl::fromLocalFile("/d/imports/a.pdf"));

    DocumentsResponse reply;
    reply.orders = {
        remoteOrder(1, QStringLiteral("1"), std::nullopt, std::nullopt),
        remoteOrder(7, QStringLiteral("7"), QStringLiteral("05-02-2024"), QStringLiteral("Judge")),
        remoteOrder(5, std::nullopt, std::nullopt, QStringLiteral("X")),
        remoteOrder(6, QStringLiteral(""), QStringLiteral(""), QStringLiteral("")),
        remoteOrder(8, QStringLiteral("8"), std::nullopt, std::nullopt, std::nullopt),
        remoteOrder(0, std::nullopt, QStringLiteral("01-01-2020"), std::nullopt),
        remoteOrder(std::numeric_limits<qint64>::max(), std::nullopt, std::nullopt, std::nullopt),
    };
    const auto outcome = DocumentMerge::merge({oldOrder, local}, reply, false, {});
    const auto& docs = outcome.documents;

    struct Row {
        qint64 fileId;
        QString title;
    };
    const Row rows[] = {
        {-1'000'000'001, QStringLiteral("Order 1")},
        {-1'000'000'007, QStringLiteral("Order 7 \u2014 05-02-2024 \u00B7 Judge")},
        {-1'000'000'005, QStringLiteral("Order \u00B7 X")},
        {-1'000'000'006, QStringLiteral("Order")},
        {-1'000'000'000, QStringLiteral("Order \u2014 01-01-2020")},
    };
    ASSERT_EQ(docs.size(), 6) << "one per order with a link; an id that cannot be shifted is skipped";
    EXPECT_EQ(docs[0].id, local.id);
    for (int i = 0; i < 5; ++i) {
        const LibraryDocument& d = docs[i + 1];
        EXPECT_EQ(d.fileId, rows[i].fileId);
        EXPECT_EQ(d.id, BackendDocID::uuid(rows[i].fileId));
        EXPECT_EQ(d.title, rows[i].title);
        EXPECT_EQ(d.folder, QStringLiteral("Orders"));
        EXPECT_FALSE(d.uploaded);
    }

    const auto withoutOrders = DocumentMerge::merge(docs, DocumentsResponse{}, false, {});
    ASSERT_EQ(withoutOrders.documents.size(), 1) << "a reply without orders removes every order";
}

TEST(DocumentMerge, ProcessingStatuses) {
    struct Case {
        std::optional<QString> status;
        bool processing;
    };
    const Case cases[] = {
        {QStringLiteral("processing"), true},
        {QStringLiteral("Completed"), true},
        {QStringLiteral("queued"), true},
        {QStringLiteral(""), true},
        {QStringLiteral("completed"), false},
        {QStringLiteral("failed"), false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        DocumentsResponse reply;
        reply.uploads = {remoteUpload(1, QUuid::createUuid(), c.status)};
        EXPECT_EQ(DocumentMerge::merge({}, reply, false, {}).stillProcessing, c.processing)
            << c.status.value_or("<none>").toStdString();
    }
}

} // namespace
