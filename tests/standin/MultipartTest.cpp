#include "Multipart.h"

#include <gtest/gtest.h>

namespace {

using standin::parseMultipart;

const QString kType =
    QStringLiteral("multipart/form-data; boundary=tvconv-8C1D2E4B-6A8C-0D13-5A7D-2C419B3E4F6A");
const QByteArray kDelimiter = "--tvconv-8C1D2E4B-6A8C-0D13-5A7D-2C419B3E4F6A";

// The form exactly as the reader client lays it out, with the file name inserted verbatim.
QByteArray form(const QByteArray& filename, const QByteArray& content) {
    return kDelimiter + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" + filename +
           "\"\r\n" + "Content-Type: application/octet-stream\r\n" + "\r\n" + content + "\r\n" + kDelimiter +
           "--\r\n";
}

TEST(MultipartTest, ReadsTheFilePartAndItsNameWhateverTheNameHolds) {
    const struct {
        const char* name;
        QByteArray filename;
        QByteArray content;
    } cases[] = {
        {"plain", "Brief.docx", "PK\x03\x04 bytes"},
        {"quote, CR and LF percent-encoded", "a%22b%0D%0Ac.docx", "x"},
        {"a bare quote", "He said \"no\".docx", "x"},
        {"a bare quote before the end", "ends with quote\".rtf", "x"},
        {"a semicolon and equals", "a; name=evil.docx", "x"},
        {"non-ASCII bytes", "शपथपत्र.odt", "x"},
        {"content holding the boundary text without CRLF", "b.txt", "--tvconv-8C1D2E4B-not-it " + kDelimiter},
        {"empty content", "empty.doc", ""},
        {"binary content with CRLFs", "bin.doc", QByteArray("\r\n\r\n\0\x01\r\n-", 8)},
    };
    for (const auto& c : cases) {
        const auto parts = parseMultipart(kType, form(c.filename, c.content));
        ASSERT_TRUE(parts) << c.name;
        ASSERT_EQ(parts->size(), 1u) << c.name;
        const auto& part = parts->front();
        EXPECT_EQ(part.name, "file") << c.name;
        EXPECT_EQ(part.filename, c.filename) << c.name;
        EXPECT_EQ(part.contentType, "application/octet-stream") << c.name;
        EXPECT_EQ(part.body, c.content) << c.name;
    }
}

TEST(MultipartTest, RefusesBodiesThatDoNotFollowTheBoundary) {
    const struct {
        const char* name;
        QString type;
        QByteArray body;
    } cases[] = {
        {"no boundary in the type", QStringLiteral("multipart/form-data"), form("a.doc", "x")},
        {"not multipart", QStringLiteral("application/json; boundary=x"), form("a.doc", "x")},
        {"another boundary", QStringLiteral("multipart/form-data; boundary=other"), form("a.doc", "x")},
        {"no closing delimiter", kType, form("a.doc", "x").chopped(kDelimiter.size() + 4)},
        {"headers never end", kType, kDelimiter + "\r\nContent-Disposition: form-data; name=\"file\""},
        {"empty body", kType, QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parseMultipart(c.type, c.body)) << c.name;
}

TEST(MultipartTest, ReadsSeveralPartsAQuotedBoundaryAndAPreamble) {
    const QByteArray body =
        "preamble\r\n--b1\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nBrief\r\n"
        "--b1\r\ncontent-disposition: form-data; name=\"file\"; filename=\"x.txt\"\r\n\r\nhello\r\n"
        "--b1--";
    const auto parts = parseMultipart(QStringLiteral("multipart/form-data; boundary=\"b1\""), body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "title");
    EXPECT_FALSE((*parts)[0].filename);
    EXPECT_EQ((*parts)[0].body, "Brief");
    EXPECT_EQ((*parts)[1].filename, QByteArray("x.txt"));
    EXPECT_EQ((*parts)[1].body, "hello");
}

// Millions of empty parts took seconds and hundreds of megabytes before the route refused them.
TEST(MultipartTest, RefusesMoreThanItsPartsBound) {
    auto emptyParts = [](int count) {
        QByteArray body;
        for (int i = 0; i < count; ++i)
            body += kDelimiter + "\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\n\r\n";
        return body + kDelimiter + "--\r\n";
    };
    const auto most = parseMultipart(kType, emptyParts(standin::kMaxMultipartParts));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->size(), size_t(standin::kMaxMultipartParts));
    EXPECT_FALSE(parseMultipart(kType, emptyParts(standin::kMaxMultipartParts + 1)));
    EXPECT_FALSE(parseMultipart(kType, emptyParts(100000)));
}

} // namespace
