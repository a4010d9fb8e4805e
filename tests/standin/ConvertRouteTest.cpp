/*
 * Tests the conversion endpoint, which takes a multipart upload and returns a PDF. convert builds
 * the request by hand. pdfText reads the PDF back through pdftotext when that tool is installed;
 * without it the text checks are skipped, but status and PDF header are still checked. Cases cover
 * a Word file, odd file names, refused inputs and a file with no readable text.
 */
#include "StandinRouteTest.h"
#include "ZipFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

namespace {

class ConvertRouteTest : public StandinRouteTest {
protected:
    // The request exactly as the reader client builds it; the file name goes in verbatim.
    httplib::Result convert(const QByteArray& filename, const QByteArray& content,
                            const QString& user = userA) {
        // Uses a fresh boundary for each request. The file name goes between the quotes unescaped,
        // so quotes, CR and LF reach the server exactly as written. An empty user sends no token.
        const QByteArray boundary =
            "tvconv-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        const QByteArray body = "--" + boundary + "\r\n" +
                                "Content-Disposition: form-data; name=\"file\"; filename=\"" + filename +
                                "\"\r\n" + "Content-Type: application/octet-stream\r\n\r\n" + content +
                                "\r\n--" + boundary + "--\r\n";
        return client().Post("/api/reader/convert", auth(user), body.toStdString(),
                             ("multipart/form-data; boundary=" + boundary).toStdString());
    }

    // The text of a PDF, through poppler's pdftotext when it is installed.
    static std::optional<QString> pdfText(const std::string& pdf) {
        // Returning nullopt when pdftotext is absent tells callers to skip their text checks. Both
        // "-" arguments make the tool read the PDF from stdin and write text to stdout, and the
        // wait is capped at ten seconds.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty())
            return std::nullopt;
        QProcess process;
        process.start(tool, {QStringLiteral("-"), QStringLiteral("-")});
        process.write(QByteArray::fromStdString(pdf));
        process.closeWriteChannel();
        process.waitForFinished(10'000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

TEST_F(ConvertRouteTest, TurnsAWordDocumentIntoAPdfOfItsText) {
    const QByteArray xml =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:body><w:p><w:r><w:t>Written submissions of the petitioner</w:t></w:r></w:p>)"
        R"(</w:body></w:document>)";
    // A docx is a zip; word/document.xml holding one paragraph is all the converter is given.
    const auto result = convert("Submissions.docx", zipOf({{QStringLiteral("word/document.xml"), xml}}));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/pdf");
    // rfind from position 0 looks only at the start, so this checks that the body begins with
    // %PDF.
    EXPECT_EQ(result->body.rfind("%PDF", 0), 0u);
    if (const auto text = pdfText(result->body)) {
        // The PDF text must carry the file name as well as the paragraph.
        EXPECT_TRUE(text->contains(QStringLiteral("Submissions.docx")));
        EXPECT_TRUE(text->contains(QStringLiteral("Written submissions of the petitioner")));
    }
}

TEST_F(ConvertRouteTest, FileNamesWithQuotesOrLineBreaksDoNotBreakTheForm) {
    const struct {
        const char* name;
        QByteArray filename;
        QString title;
    } cases[] = {
        {"percent-encoded quote, CR and LF", "Reply %22final%22%0D%0Av2.rtf",
         QStringLiteral("Reply %22final%22%0D%0Av2.rtf")},
        {"a bare quote", "Reply \"final\".rtf", QStringLiteral("Reply \"final\".rtf")},
        {"accented", "Réponse à l'appel.rtf", QStringLiteral("Réponse à l'appel.rtf")},
    };
    for (const auto& c : cases) {
        const auto result = convert(c.filename, R"({\rtf1\ansi Counter affidavit\par})");
        ASSERT_TRUE(result) << c.name;
        ASSERT_EQ(result->status, 200) << c.name << ": " << result->body;
        if (const auto text = pdfText(result->body)) {
            EXPECT_TRUE(text->contains(QStringLiteral("Counter affidavit"))) << c.name;
            // The title must appear literally, with percent-escapes left undecoded. simplified()
            // collapses whitespace on both sides, so line wrapping in the extracted text does not
            // matter.
            EXPECT_TRUE(text->simplified().contains(c.title.simplified()))
                << c.name << ": " << text->toStdString();
        }
    }
}

TEST_F(ConvertRouteTest, RefusesWhatItCannotConvert) {
    // A PDF and a name without an extension get 415, and an empty file gets 422. A body that is
    // not multipart, or that lacks a part named file, gets 400, and no token gets 401. Every
    // refusal must carry an error text.
    const struct {
        const char* name;
        std::function<httplib::Result()> send;
        int status;
    } cases[] = {
        {"a PDF", [&] { return convert("scan.pdf", "%PDF-1.4"); }, 415},
        {"no extension", [&] { return convert("README", "text"); }, 415},
        {"an empty file", [&] { return convert("empty.docx", ""); }, 422},
        {"not multipart", [&] { return post("/api/reader/convert", QByteArray("{}"), userA); }, 400},
        {"no part named file",
         [&] {
             return client().Post("/api/reader/convert", auth(userA),
                                  "--b\r\nContent-Disposition: form-data; name=\"doc\"; "
                                  "filename=\"a.txt\"\r\n\r\nx\r\n--b--\r\n",
                                  "multipart/form-data; boundary=b");
         },
         400},
        {"no token", [&] { return convert("a.txt", "text", QString()); }, 401},
    };
    for (const auto& c : cases) {
        const auto result = c.send();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_FALSE(errorText(result).isEmpty()) << c.name;
    }
}

TEST_F(ConvertRouteTest, AFileWithoutReadableTextStillBecomesAPdf) {
    // 64 bytes of 0x01 hold no text, yet the reply must still be a 200 PDF.
    const auto result = convert("blank.doc", QByteArray(64, '\x01'));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body.rfind("%PDF", 0), 0u);
}

} // namespace
