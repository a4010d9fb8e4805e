/*
 * Checks that extractText turns the raw bytes of each supported kind of file into plain text,
 * choosing the format from the filename and reading a .docx that is not an archive as plain text.
 * It also checks that the output is cut to a given limit. The zip fixture builds the archive
 * inputs, and one test checks the zip reader's refusals directly.
 */
#include "TextExtraction.h"

#include "ZipFixture.h"
#include "ZipReader.h"

#include <gtest/gtest.h>

namespace {

using standin::extractText;

// Word body covering the cases the expected text depends on: a preserved trailing space inside a
// run, runs joined with no separator, a tab element, an escaped ampersand and a break element,
// with each paragraph ending in a newline.
const QByteArray kDocumentXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
    R"(<w:p><w:r><w:t>IN THE HIGH COURT</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t xml:space="preserve">Bail </w:t></w:r><w:r><w:t>Application</w:t></w:r><w:r><w:tab/><w:t>No. 4</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>1. Facts &amp; grounds</w:t><w:br/><w:t>continued</w:t></w:r></w:p>)"
    R"(</w:body></w:document>)";

// The heading and the paragraph each end in a newline, the span's text joins inline, the blank-run
// element with a count of 2 becomes two spaces and the line break becomes a newline.
const QByteArray kContentXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>)"
    R"(<text:h text:outline-level="1">Affidavit</text:h>)"
    R"(<text:p>I, <text:span>Rajesh</text:span> Sharma,<text:s text:c="2"/>state<text:line-break/>as follows:</text:p>)"
    R"(</office:text></office:body></office:document-content>)";

TEST(TextExtractionTest, ReadsTheTextOfEachKindOfFile) {
    const struct {
        const char* name;
        QString filename;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"docx, deflated", QStringLiteral("Brief.DOCX"),
         zipOf({{QStringLiteral("[Content_Types].xml"), "<x/>"},
                {QStringLiteral("word/document.xml"), kDocumentXml}}),
         QStringLiteral("IN THE HIGH COURT\nBail Application\tNo. 4\n1. Facts & grounds\ncontinued\n")},
        {"docx, stored", QStringLiteral("b.docx"),
         zipOf({{QStringLiteral("word/document.xml"), kDocumentXml}}, false),
         QStringLiteral("IN THE HIGH COURT\nBail Application\tNo. 4\n1. Facts & grounds\ncontinued\n")},
        {"odt", QStringLiteral("affidavit.odt"), zipOf({{QStringLiteral("content.xml"), kContentXml}}),
         QStringLiteral("Affidavit\nI, Rajesh Sharma,  state\nas follows:\n")},
        {"rtf", QStringLiteral("note.rtf"),
         R"({\rtf1\ansi{\fonttbl{\f0 Times;}}{\colortbl;\red0\green0\blue0;}{\*\generator Writer;}\f0 Bail \b granted\b0\par Caf\'e9 \u8212? end\par})",
         QStringLiteral("Bail granted\nCaf\u00e9 \u2014 end\n")},
        {"txt", QStringLiteral("plain.txt"), QStringLiteral("Line one\nशपथ").toUtf8(),
         QStringLiteral("Line one\nशपथ")},
        {"doc, 8-bit runs", QStringLiteral("old.doc"),
         QByteArray("\xd0\xcf\x11\xe0\x01\x02"
                    "Hearing on Monday"
                    "\x00\x00\x07"
                    "ok"
                    "\x01"
                    "Adjourned",
                    38),
         QStringLiteral("Hearing on Monday\nAdjourned")},
        {"doc, UTF-16 runs", QStringLiteral("old.doc"),
         QByteArray("\x01\x00", 2) + QByteArray(reinterpret_cast<const char*>(u"Orders"), 12) +
             QByteArray(2, '\0'),
         QStringLiteral("Orders")},
        {"docx that is not an archive", QStringLiteral("fake.docx"), QByteArray("just some words here"),
         QStringLiteral("just some words here")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractText(c.filename, c.bytes), c.text) << c.name;
}

// A 2 MiB entry is found with its full uncompressed size. Asking for it with a 1 MiB cap, reading
// half the archive, or naming an entry that is not there each yields no entry.
TEST(TextExtractionTest, ArchivesThatLieAboutTheirSizesAreNotRead) {
    const QByteArray big(2 * 1024 * 1024, 'a');
    const QByteArray archive = zipOf({{QStringLiteral("word/document.xml"), big}});
    EXPECT_EQ(standin::ZipReader(archive).entry(QStringLiteral("word/document.xml"))->size(), big.size());
    EXPECT_FALSE(standin::ZipReader(archive).entry(QStringLiteral("word/document.xml"), 1024 * 1024));
    EXPECT_FALSE(
        standin::ZipReader(archive.left(archive.size() / 2)).entry(QStringLiteral("word/document.xml")));
    EXPECT_FALSE(standin::ZipReader(archive).entry(QStringLiteral("content.xml")));
}

// A run of blanks is one attribute's number: a few hundred bytes asked for 2^31 blanks, built in full
// before the text was cut. Every kind of file now gives at most the limit.
TEST(TextExtractionTest, TextIsBoundedWhileItIsBuilt) {
    QByteArray blanks = kContentXml;
    // The blank count becomes the largest 32-bit signed int, yet with a limit of 1000 the result
    // must be exactly 1000 characters, starting with the paragraph's text and the blanks after it.
    blanks.replace(R"(<text:s text:c="2"/>)", R"(<text:s text:c="2147483647"/>)");
    const QString text =
        extractText(QStringLiteral("bomb.odt"), zipOf({{QStringLiteral("content.xml"), blanks}}), 1000);
    EXPECT_EQ(text.size(), 1000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Affidavit\nI, Rajesh Sharma,   ")));
    EXPECT_EQ(extractText(QStringLiteral("long.txt"), QByteArray(5000, 'x'), 1000).size(), 1000);
    EXPECT_EQ(extractText(QStringLiteral("long.rtf"), "{\\rtf1 " + QByteArray(5000, 'x') + "}", 1000).size(),
              1000);
}

} // namespace
