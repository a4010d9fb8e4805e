/*
 * Drives the reader upload flow over HTTP: presign returns a URL carrying a key, a PUT to that URL
 * stores the bytes, and complete files them into a space, whose document listing then shows the
 * upload and its processing status. The fixture caps uploads at 64 KiB, sets processingFetches to
 * 1 and creates a space for userA before each test. Its helpers default to userA and the reader
 * client header. The tests check each step's refusals, that a key works once and expires, and that
 * uploading the same document again replaces it.
 */
#include "StandinRouteTest.h"

#include <QUuid>

namespace {

using namespace standin;

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The client header the upload routes require; presign and complete answer 400 when it is missing
// or has another value.
const httplib::Headers kReader{{"x-tv-client", "reader"}};

class UploadRouteTest : public StandinRouteTest {
protected:
    void configure(StandinOptions& options) override {
        // A small cap lets the tests reach the 413 boundary at 65536 bytes.
        options.maxUploadBytes = 64 * 1024;
        options.processingFetches = 1;
    }

    void SetUp() override {
        StandinRouteTest::SetUp();
        space = server().library().createSpace(userA, SpaceSeed{});
    }

    httplib::Result presign(const QString& doc, qint64 size, const QString& user = userA,
                            const httplib::Headers& headers = kReader) {
        return post("/api/reader/uploads/presign",
                    QJsonObject{{QStringLiteral("spaceId"), space},
                                {QStringLiteral("docId"), doc},
                                {QStringLiteral("size"), size}},
                    user, headers);
    }

    // By default the PUT carries no bearer token, since the key in the upload path authorizes it,
    // and its content type is application/pdf, which the route requires.
    httplib::Result put(const std::string& path, const QByteArray& bytes, httplib::Headers headers = {},
                        const char* type = "application/pdf") {
        return client().Put(path.c_str(), headers, bytes.toStdString(), type);
    }

    httplib::Result complete(const QString& doc, const QString& title, const QString& user = userA) {
        return post("/api/reader/uploads/complete",
                    QJsonObject{{QStringLiteral("spaceId"), space},
                                {QStringLiteral("docId"), doc},
                                {QStringLiteral("title"), title}},
                    user, kReader);
    }

    // uploadUrl is absolute, on the server's origin; pathOf turns it into the path that
    // client().Put takes.
    std::string uploadPath(const httplib::Result& presigned) {
        return pathOf(json(presigned).value(QStringLiteral("uploadUrl")).toString());
    }

    QString space;
    // A 3016-byte body: a 9-byte header, 3000 filler bytes and a 7-byte trailer, well under the 64
    // KiB cap.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(3000, 'p') + "\n%%EOF\n";
};

TEST_F(UploadRouteTest, ThreeStepsFileAnUploadThatTheSpaceThenLists) {
    const QString doc = newId();
    // Presign gets the id in lower case while complete and the record lookup use upper case, so
    // the id must match whatever its case; the listing reports it in upper case.
    const auto presigned = presign(doc.toLower(), pdf.size());
    ASSERT_TRUE(presigned);
    ASSERT_EQ(presigned->status, 200) << presigned->body;
    const QString url = json(presigned).value(QStringLiteral("uploadUrl")).toString();
    EXPECT_TRUE(url.startsWith(server().origin() + QStringLiteral("/upload/")));

    const auto stored = put(uploadPath(presigned), pdf);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200) << stored->body;

    const auto completed = complete(doc, QStringLiteral("Vakalatnama"));
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->status, 200) << completed->body;

    const auto record = server().library().upload(userA, doc);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bytes, pdf);
    const QJsonArray uploads = json(get("/api/reader/spaces/" + space.toStdString() + "/documents", userA))
                                   .value(QStringLiteral("uploads"))
                                   .toArray();
    ASSERT_EQ(uploads.size(), 1);
    const QJsonObject upload = uploads[0].toObject();
    EXPECT_EQ(upload.value(QStringLiteral("client_doc_id")).toString(), doc);
    EXPECT_EQ(upload.value(QStringLiteral("title")).toString(), QStringLiteral("Vakalatnama"));
    // Right after complete, the first listing still shows the upload as processing.
    EXPECT_EQ(upload.value(QStringLiteral("processing_status")).toString(), QStringLiteral("processing"));
    // The stored file is fetched through s3_url on the same server and must equal the bytes that
    // were put.
    const auto file = client().Get(pathOf(upload.value(QStringLiteral("s3_url")).toString()));
    ASSERT_TRUE(file);
    EXPECT_EQ(QByteArray::fromStdString(file->body), pdf);
}

TEST_F(UploadRouteTest, PresignChecksClientSpaceAndSize) {
    const QString doc = newId();
    const QString otherSpace = server().library().createSpace(userB, SpaceSeed{});
    // Each request is sent in order while the array is built, and the same doc id may be presigned
    // again. Both 0 and exactly 65536 bytes pass, one byte more gives 413, and a size sent as a
    // string or a docId that is not a UUID gives 400.
    const struct {
        const char* name;
        httplib::Result result;
        int status;
    } cases[] = {
        {"no client header", presign(doc, 10, userA, {}), 400},
        {"another client", presign(doc, 10, userA, {{"x-tv-client", "web"}}), 400},
        {"another user's space", presign(doc, 10, userB), 404},
        {"over the limit", presign(doc, 64 * 1024 + 1, userA), 413},
        {"negative size", presign(doc, -1, userA), 400},
        {"size as text",
         post("/api/reader/uploads/presign",
              QJsonObject{{QStringLiteral("spaceId"), space},
                          {QStringLiteral("docId"), doc},
                          {QStringLiteral("size"), QStringLiteral("10")}},
              userA, kReader),
         400},
        {"docId not a UUID",
         post("/api/reader/uploads/presign",
              QJsonObject{{QStringLiteral("spaceId"), space},
                          {QStringLiteral("docId"), QStringLiteral("doc")},
                          {QStringLiteral("size"), 10}},
              userA, kReader),
         400},
        {"at the limit", presign(doc, 64 * 1024, userA), 200},
        {"empty file", presign(doc, 0, userA), 200},
    };
    Q_UNUSED(otherSpace);
    for (const auto& c : cases) {
        ASSERT_TRUE(c.result) << c.name;
        EXPECT_EQ(c.result->status, c.status) << c.name << ": " << c.result->body;
        if (c.status != 200) {
            EXPECT_FALSE(errorText(c.result).isEmpty()) << c.name;
        }
    }
    // The message names the configured limit in bytes, not the requested size.
    EXPECT_EQ(errorText(presign(doc, 10'000'000)),
              QStringLiteral("This file is larger than the 65536 bytes upload limit."));
}

TEST_F(UploadRouteTest, ThePutTakesOnlyItsOwnKeyOnce) {
    const QString doc = newId();
    const std::string path = uploadPath(presign(doc, pdf.size()));
    std::string wrongKey = path;
    // Flipping the last character between '0' and '1' gives a key that differs in one place, which
    // still gets 403.
    wrongKey.back() = wrongKey.back() == '0' ? '1' : '0';

    // The steps run in order against one key. The refused attempts before the right one do not use
    // it up, including pdf plus one byte (3017 against the 3016 presigned). Once the key has
    // stored the bytes, it is refused.
    const struct {
        const char* name;
        std::function<httplib::Result()> send;
        int status;
    } steps[] = {
        {"a bearer token besides the key",
         [&] {
             return put(path, pdf, {{"Authorization", "Bearer " + token(userA).toStdString()}});
         },
         400},
        {"a wrong key", [&] { return put(wrongKey, pdf); }, 403},
        {"not sent as a PDF", [&] { return put(path, pdf, {}, "application/octet-stream"); }, 400},
        {"a size other than presigned", [&] { return put(path, pdf + "x"); }, 400},
        {"the right key", [&] { return put(path, pdf); }, 200},
        {"the same key again", [&] { return put(path, pdf); }, 403},
    };
    for (const auto& step : steps) {
        const auto result = step.send();
        ASSERT_TRUE(result) << step.name;
        EXPECT_EQ(result->status, step.status) << step.name << ": " << result->body;
    }
    EXPECT_EQ(complete(doc, QStringLiteral("Once"))->status, 200);
    EXPECT_EQ(server().library().upload(userA, doc)->bytes, pdf);
}

TEST_F(UploadRouteTest, KeysExpireWithTheClock) {
    const std::string path = uploadPath(presign(newId(), pdf.size()));
    // Two hours on the test clock is past the key's lifetime, so the unused key gets 403.
    server().context().advanceClock(2 * 3600);
    EXPECT_EQ(put(path, pdf)->status, 403);
}

TEST_F(UploadRouteTest, CompleteFilesOnlyWhatTheCallerPut) {
    const QString doc = newId();
    // Completing before any PUT has nothing to file and gives 409.
    EXPECT_EQ(complete(doc, QStringLiteral("Nothing"))->status, 409);

    ASSERT_EQ(put(uploadPath(presign(doc, pdf.size())), pdf)->status, 200);
    // Another user with a space of the same id cannot file A's bytes.
    server().library().createSpace(userB, SpaceSeed{space, {}, {}, {}, {}});
    EXPECT_EQ(complete(doc, QStringLiteral("Stolen"), userB)->status, 409);
    const auto noHeader = post("/api/reader/uploads/complete",
                               QJsonObject{{QStringLiteral("spaceId"), space},
                                           {QStringLiteral("docId"), doc},
                                           {QStringLiteral("title"), QStringLiteral("x")}},
                               userA);
    // Complete needs the reader header and a title. Each missing one gives 400 without consuming
    // A's stored bytes, as the later 200 shows.
    EXPECT_EQ(noHeader->status, 400);
    const auto noTitle =
        post("/api/reader/uploads/complete",
             QJsonObject{{QStringLiteral("spaceId"), space}, {QStringLiteral("docId"), doc}}, userA, kReader);
    EXPECT_EQ(noTitle->status, 400);

    EXPECT_EQ(complete(doc, QStringLiteral("Mine"))->status, 200);
    EXPECT_EQ(complete(doc, QStringLiteral("Again"))->status, 409); // the bytes were filed once
    EXPECT_FALSE(server().library().upload(userB, doc));
}

TEST_F(UploadRouteTest, UploadingTheSameDocumentAgainReplacesItsFileAndRestartsProcessing) {
    const QString doc = newId();
    // Bytes that are not a PDF, put under the PDF content type, so that processing ends in
    // failure.
    const QByteArray notPdf("GIF89a-image");
    put(uploadPath(presign(doc, notPdf.size())), notPdf);
    complete(doc, QStringLiteral("First"));
    const std::string documents = "/api/reader/spaces/" + space.toStdString() + "/documents";
    // Each call fetches the listing anew; the test expects the first fetch after a complete to
    // report processing and the next one to report the outcome.
    auto status = [&] {
        return json(get(documents, userA))
            .value(QStringLiteral("uploads"))
            .toArray()[0]
            .toObject()
            .value(QStringLiteral("processing_status"))
            .toString();
    };
    EXPECT_EQ(status(), QStringLiteral("processing"));
    EXPECT_EQ(status(), QStringLiteral("failed"));

    // A new presign, PUT and complete for the same doc id replace the file and restart processing,
    // leaving one entry whose title is the latest.
    put(uploadPath(presign(doc, pdf.size())), pdf);
    complete(doc, QStringLiteral("Second"));
    EXPECT_EQ(status(), QStringLiteral("processing"));
    EXPECT_EQ(status(), QStringLiteral("completed"));
    const QJsonArray uploads = json(get(documents, userA)).value(QStringLiteral("uploads")).toArray();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Second"));
}

} // namespace
