#include "library/DocumentImport.h"

#include "library/PdfConversion.h"

#include <QBuffer>
#include <QPdfDocument>
#include <gtest/gtest.h>

namespace {

TEST(DocumentImport, KindByExtension) {
    struct Case {
        const char* extension;
        DocumentImport::Kind kind;
    };
    const Case cases[] = {
        {"png", DocumentImport::Kind::Image},     {"JPG", DocumentImport::Kind::Image},
        {"jpeg", DocumentImport::Kind::Image},    {"HEIC", DocumentImport::Kind::Image},
        {"tiff", DocumentImport::Kind::Image},    {"webp", DocumentImport::Kind::Image},
        {"bmp", DocumentImport::Kind::Image},     {"docx", DocumentImport::Kind::Converted},
        {"DOC", DocumentImport::Kind::Converted}, {"rtf", DocumentImport::Kind::Converted},
        {"odt", DocumentImport::Kind::Converted}, {"pdf", DocumentImport::Kind::Copied},
        {"txt", DocumentImport::Kind::Copied},    {"", DocumentImport::Kind::Copied},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentImport::kindOf(QString::fromLatin1(c.extension)), c.kind) << c.extension;
}

TEST(DocumentImport, Titles) {
    EXPECT_EQ(DocumentImport::titleFor("Scan.JPG"), "Scan");
    EXPECT_EQ(DocumentImport::titleFor("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(DocumentImport::titleFor("readme"), "readme");
    EXPECT_EQ(DocumentImport::titleFor("Notes.docx"), "Notes");
}

TEST(DocumentImport, ImagePageSize) {
    struct Case {
        QSizeF image;
        QSizeF page;
    };
    const Case cases[] = {
        {{3200, 800}, {1600, 400}},
        {{800, 3200}, {400, 1600}},
        {{1000, 1000}, {1000, 1000}},
        {{1600, 1600}, {1600, 1600}},
        {{1601, 10}, {1600, 10 * 1600.0 / 1601}},
        {{20, 30}, {20, 30}},
    };
    for (const Case& c : cases) {
        const QSizeF page = DocumentImport::pageSize(c.image);
        EXPECT_NEAR(page.width(), c.page.width(), 1e-9);
        EXPECT_NEAR(page.height(), c.page.height(), 1e-9);
    }
}

TEST(DocumentImport, ImageBecomesOnePageOfItsScaledSize) {
    QImage image(3200, 800, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray pdf = DocumentImport::pdfFromImage(image);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(document.pageCount(), 1);
    const QSizeF size = document.pagePointSize(0);
    EXPECT_NEAR(size.width(), 1600, 1);
    EXPECT_NEAR(size.height(), 400, 1);
    // The image fills the page.
    const QImage rendered = document.render(0, QSize(160, 40));
    const QRgb centre = rendered.pixel(80, 20);
    EXPECT_NE(centre, QColor(Qt::white).rgb());
    for (const QPoint corner : {QPoint(1, 1), QPoint(158, 1), QPoint(1, 38), QPoint(158, 38)})
        EXPECT_EQ(rendered.pixel(corner), centre);
}

TEST(PdfConversionBody, ExactBytes) {
    const QByteArray body = PdfConversion::multipartBody("tvconv-B", QStringLiteral("Notes.docx"), "abc\r\n");
    EXPECT_EQ(body, QByteArray("--tvconv-B\r\n"
                               "Content-Disposition: form-data; name=\"file\"; filename=\"Notes.docx\"\r\n"
                               "Content-Type: application/octet-stream\r\n"
                               "\r\n"
                               "abc\r\n"
                               "\r\n--tvconv-B--\r\n"));
    EXPECT_EQ(PdfConversion::multipartBody("b", QStringLiteral("e.rtf"), QByteArray()),
              QByteArray("--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"e.rtf\"\r\n"
                         "Content-Type: application/octet-stream\r\n\r\n\r\n--b--\r\n"))
        << "an empty file: the blank line is followed at once by the closing boundary";
}

TEST(PdfConversionBody, FileNameCannotBreakOutOfItsParameter) {
    struct Case {
        QString name;
        QByteArray sent;
    };
    const Case cases[] = {
        {QStringLiteral("plain.docx"), "plain.docx"},
        {QStringLiteral("a\"b.docx"), "a%22b.docx"},
        {QStringLiteral("x\r\nContent-Type: text/html\r\n\r\n.docx"),
         "x%0D%0AContent-Type: text/html%0D%0A%0D%0A.docx"},
        {QStringLiteral("back\\slash 100%.docx"), "back\\slash 100%.docx"},
        {QStringLiteral("निर्णय.docx"), QStringLiteral("निर्णय.docx").toUtf8()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfConversion::encodeFileName(c.name), c.sent);
}

TEST(PdfConversionBody, FreshBoundaryEachTime) {
    const QByteArray a = PdfConversion::newBoundary();
    const QByteArray b = PdfConversion::newBoundary();
    EXPECT_EQ(a.size(), 43);
    EXPECT_TRUE(a.startsWith("tvconv-"));
    EXPECT_EQ(a.mid(7), a.mid(7).toUpper());
    EXPECT_NE(a, b);
}

} // namespace
