#include "LibraryBackendFixture.h"
#include "library/PdfConversion.h"

#include <QPdfDocument>
#include <gtest/gtest.h>

using standin::FaultRule;

namespace {

class LibraryImport : public LibraryBackendTest {
protected:
    // A file the user picked, outside Documents.
    QUrl picked(const QString& name, const QByteArray& bytes) {
        const QString path = env.root.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    QString importedName(const LibraryDocument& d) { return "imports/" + uuidText(d.id) + ".pdf"; }
    QStringList imports() { return QDir(env.documentsFile("imports")).entryList(QDir::Files); }
};

TEST_F(LibraryImport, PdfIsCopiedIntoImportedAndUploaded) {
    const QByteArray bytes = pdfBytes(QStringLiteral("paper"));
    const auto first = await(model->importDocument(picked("paper.pdf", bytes), std::nullopt));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("paper"));
    EXPECT_EQ(first->url, QUrl::fromLocalFile(env.documentsFile(importedName(*first))));
    EXPECT_EQ(env.readFile(importedName(*first)), bytes);
    EXPECT_FALSE(first->fileId);
    EXPECT_FALSE(first->uploaded);

    ASSERT_EQ(model->projects().size(), 1);
    const LibraryProject imported = model->projects()[0];
    EXPECT_EQ(imported.id, ReaderModel::importedProjectId);
    EXPECT_EQ(imported.title, QStringLiteral("Imported"));
    EXPECT_TRUE(imported.syncEnabled);

    // The upload pass started; the space is registered by the project list refresh, so register it.
    ASSERT_TRUE(waitUntil([&] { return countOf("POST", "/api/reader/uploads/presign") == 1; }));

    const auto second = await(model->importDocument(picked("readme.txt", "plain text"), std::nullopt));
    ASSERT_TRUE(second);
    EXPECT_EQ(env.readFile(importedName(*second)), "plain text") << "other files are copied unchanged";
    EXPECT_EQ(model->projects().size(), 1);
    EXPECT_EQ(model->projects()[0].documents.size(), 2) << "the next import goes into the same project";

    auto reloaded = env.makeModel();
    reloaded->setAccount(user());
    EXPECT_EQ(reloaded->document(ReaderModel::importedProjectId, first->id)->url, first->url)
        << "saved with its path";
}

TEST_F(LibraryImport, IntoAProject) {
    const LibraryProject chosen = model->createProject(QStringLiteral("Chosen"));
    const auto added = await(model->importDocument(picked("archive.tar.gz", "x"), chosen.id));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, QStringLiteral("archive.tar"));
    EXPECT_EQ(model->project(chosen.id)->documents.last(), *added);

    const QUuid unknown = QUuid::createUuid();
    ASSERT_TRUE(await(model->importDocument(picked("x.pdf", "x"), unknown)));
    EXPECT_EQ(model->projects().first().id, unknown);
    EXPECT_EQ(model->projects().first().title, QStringLiteral("Imported"));
}

TEST_F(LibraryImport, ImageBecomesAOnePagePdf) {
    QImage image(3200, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto added = await(model->importDocument(picked("Scan.PNG", png), std::nullopt));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, QStringLiteral("Scan"));
    QPdfDocument pdf;
    pdf.load(env.documentsFile(importedName(*added)));
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 1600, 1);
    EXPECT_NEAR(pdf.pagePointSize(0).height(), 400, 1);
}

TEST_F(LibraryImport, FailuresAddNothingAndSayWhy) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<FaultRule> fault;
        const char* reason;
    };
    const Case cases[] = {
        {"photo.jpg", "not an image at all", std::nullopt, "not a picture"},
        {"brief.docx", "PK docx bytes",
         FaultRule::reply("POST", "/api/reader/convert", 500, "%PDF-1.4 but refused"), "turn it into a PDF"},
        {"brief.rtf", "{\\rtf1 hi}",
         FaultRule::reply("POST", "/api/reader/convert", 200, R"({"error":"no"})"), "turn it into a PDF"},
        {"brief.odt", "odt", FaultRule::reply("POST", "/api/reader/convert", 204, ""), "turn it into a PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            faults().add(*c.fault);
        EXPECT_FALSE(
            await(model->importDocument(picked(QString::fromLatin1(c.name), c.bytes), std::nullopt)));
        EXPECT_TRUE(model->projects().isEmpty());
        EXPECT_TRUE(imports().isEmpty());
        ASSERT_TRUE(model->lastActionMessage());
        EXPECT_TRUE(model->lastActionMessage()->startsWith(
            QStringLiteral("Couldn't import \u201C%1\u201D: ").arg(QString::fromLatin1(c.name))));
        EXPECT_TRUE(model->lastActionMessage()->contains(QString::fromLatin1(c.reason)))
            << model->lastActionMessage()->toStdString();
    }
    EXPECT_FALSE(env.exists("tavrin-library-advocate-1.json"));

    EXPECT_FALSE(await(
        model->importDocument(QUrl::fromLocalFile(env.root.filePath("picked/gone.pdf")), std::nullopt)));
    ASSERT_TRUE(model->lastActionMessage());
    EXPECT_TRUE(model->lastActionMessage()->contains(QStringLiteral("could not be copied")))
        << model->lastActionMessage()->toStdString();

    auto offline = env.makeModel();
    offline->setAccount(user());
    EXPECT_FALSE(await(offline->importDocument(picked("Notes.docx", "bytes"), std::nullopt)));
    ASSERT_TRUE(offline->lastActionMessage());
    EXPECT_TRUE(offline->lastActionMessage()->contains(QStringLiteral("needs the server")));
    EXPECT_EQ(countOf("POST", "/api/reader/convert"), 3) << "no backend: nothing sent";

    // A later import that works clears the old sentence.
    EXPECT_TRUE(
        await(model->importDocument(picked("fine.pdf", pdfBytes(QStringLiteral("fine"))), std::nullopt)));
    EXPECT_EQ(model->lastActionMessage(), std::nullopt);
}

// A conversion goes through the same URL rule as every backend request: a plain-http backend
// elsewhere never gets the file or the token.
TEST_F(LibraryImport, ConversionIsRefusedForABackendThatIsNotSecure) {
    bool tokenAsked = false;
    model->configureBackend(QUrl(QStringLiteral("http://api.example.in")),
                            [&tokenAsked]() -> QCoro::Task<std::optional<QString>> {
                                tokenAsked = true;
                                co_return QStringLiteral("secret");
                            });
    EXPECT_FALSE(await(model->importDocument(picked("a.docx", "bytes"), std::nullopt)));
    EXPECT_FALSE(tokenAsked);
    EXPECT_EQ(countOf("POST", "/api/reader/convert"), 0);
}

TEST_F(LibraryImport, WordFileIsConvertedWithTheExactRequest) {
    const QByteArray docx = "PK\x03\x04 not really a zip, still converted";
    const auto added = await(model->importDocument(picked("Notes \"final\".docx", docx), std::nullopt));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, QStringLiteral("Notes \"final\""));
    EXPECT_TRUE(env.readFile(importedName(*added)).startsWith("%PDF"));

    const auto sent = requestsTo("POST", "/api/reader/convert");
    ASSERT_EQ(sent.size(), 1u);
    const QString contentType = sent[0].header("Content-Type");
    ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=tvconv-"));
    const QByteArray boundary =
        contentType.mid(QStringLiteral("multipart/form-data; boundary=").size()).toLatin1();
    EXPECT_EQ(boundary.size(), 43);
    EXPECT_EQ(sent[0].body,
              PdfConversion::multipartBody(boundary, QStringLiteral("Notes \"final\".docx"), docx));
    EXPECT_TRUE(sent[0].body.contains("filename=\"Notes %22final%22.docx\"\r\n"));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + bearer);
}

TEST_F(LibraryImport, ConversionWithoutTokenSendsNoAuthorization) {
    model->configureBackend(baseUrl(),
                            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_FALSE(await(model->importDocument(picked("a.docx", "bytes"), std::nullopt)))
        << "the stand-in refuses";
    const auto sent = requestsTo("POST", "/api/reader/convert");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
}

} // namespace
