#include "pdfengine/PdfPageBox.h"

#include "PdfFixture.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A file of numbered objects (1..n) and a trailer naming object 1 as the catalog; no cross-reference
// table, which the reader does not need.
QByteArray fileOf(const QList<QByteArray>& objects, const QByteArray& trailer = "<< /Root 1 0 R >>") {
    QByteArray out = "%PDF-1.7\n";
    for (int i = 0; i < objects.size(); ++i) {
        if (!objects[i].isEmpty())
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    return out + "trailer\n" + trailer + "\n%%EOF\n";
}

QByteArray flate(const QByteArray& data) {
    return qCompress(data).mid(4);
}

TEST(PdfPageBox, ReadsBoxesAndTurnsOfHandWrittenPages) {
    using namespace pdffixture;
    Page upright;
    Page cropped;
    cropped.cropBox = QRectF(50, 100, 400, 500);
    Page turned;
    turned.rotate = 90;
    Page clipped; // a crop box reaching past the media box is clipped to it
    clipped.mediaBox = QRectF(0, 0, 300, 300);
    clipped.cropBox = QRectF(100, 100, 500, 500);
    auto boxes = readPdfPageBoxes(makePdf({upright, cropped, turned, clipped}));
    ASSERT_TRUE(boxes);
    EXPECT_EQ(*boxes, (QList<PdfPageBox>{{QRectF(0, 0, 612, 792), 0},
                                         {QRectF(50, 100, 400, 500), 0},
                                         {QRectF(0, 0, 612, 792), 1},
                                         {QRectF(100, 100, 200, 200), 0}}));
}

TEST(PdfPageBox, InheritsFromParentsAndNormalisesTurns) {
    QByteArray file = fileOf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 500 700] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Parent 2 0 R /CropBox [10 20 410 620] >>",
        "<< /Type /Page /Rotate -90 >>",
        "<< /Type /Page /Rotate 450 /MediaBox [700 500 0 0] >>",
        "<< /Type /Page /MediaBox [0 0 0 0] /CropBox [0 0 0 0] /Rotate 45 >>",
    });
    auto boxes = readPdfPageBoxes(file);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(*boxes, (QList<PdfPageBox>{{QRectF(0, 0, 500, 700), 1},
                                         {QRectF(10, 20, 400, 600), 3},
                                         {QRectF(10, 20, 400, 480), 1},
                                         // an empty media box falls back to letter size
                                         {QRectF(0, 0, 612, 792), 0}}));
}

TEST(PdfPageBox, ReadsPagesInsideCompressedObjectStreams) {
    QByteArray page3 = "<< /Type /Page /Parent 2 0 R /Rotate 180 >>";
    QByteArray page4 = "<< /Type /Page /Parent 2 0 R /CropBox [5 5 105 205] >>";
    QByteArray inner = "3 0 4 " + QByteArray::number(page3.size() + 1) + " ";
    qsizetype first = inner.size();
    inner += page3 + " " + page4;
    QByteArray packed = flate(inner);
    QByteArray stream = "<< /Type /ObjStm /N 2 /First " + QByteArray::number(first) +
                        " /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) +
                        " >>\nstream\n" + packed + "\nendstream";
    QByteArray file =
        fileOf({"<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] >>", "", "", stream},
               "<< /Root 1 0 R /Size 6 >>");
    auto boxes = readPdfPageBoxes(file);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(*boxes, (QList<PdfPageBox>{{QRectF(0, 0, 200, 300), 2}, {QRectF(5, 5, 100, 200), 0}}));
}

// A member of an object stream that the page tree does not name is never read: a large file's links,
// outlines and annotations cost its opening nothing. Here such a member holds more values than one
// file's reading may make, which reading every member up front ran out on.
TEST(PdfPageBox, ReadsOnlyTheObjectStreamMembersThePageTreeNeeds) {
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /Rotate 90 >>";
    QByteArray unused = "[";
    for (int i = 0; i < 2100000; ++i)
        unused += "0 ";
    unused += "]";
    QByteArray inner = "3 0 6 " + QByteArray::number(page.size() + 1) + " ";
    const qsizetype first = inner.size();
    inner += page + " " + unused;
    const QByteArray packed = flate(inner);
    const QByteArray stream = "<< /Type /ObjStm /N 2 /First " + QByteArray::number(first) +
                              " /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) +
                              " >>\nstream\n" + packed + "\nendstream";
    const QByteArray file =
        fileOf({"<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 300] >>", "", stream},
               "<< /Root 1 0 R /Size 5 >>");
    for (PdfObjectLookup lookup : {PdfObjectLookup::Both, PdfObjectLookup::Scan}) {
        const PdfPageTree tree = readPdfPageTree(file, lookup);
        ASSERT_EQ(tree.status, PdfPageTree::Status::Read) << int(lookup);
        EXPECT_EQ(tree.pages, (QList<PdfPageBox>{{QRectF(0, 0, 200, 300), 1}}));
    }
}

// An object stream holding the given members, compressed.
QByteArray objectStream(const QList<std::pair<int, QByteArray>>& members) {
    QByteArray header, bodies;
    for (const auto& [number, body] : members) {
        header += QByteArray::number(number) + ' ' + QByteArray::number(bodies.size()) + ' ';
        bodies += body + '\n';
    }
    const QByteArray packed = flate(header + bodies);
    return "<< /Type /ObjStm /N " + QByteArray::number(members.size()) + " /First " +
           QByteArray::number(header.size()) + " /Filter /FlateDecode /Length " +
           QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream";
}

// A file with as much compressed object-stream data as a large real one (whose streams are inflated on
// several threads) reads as when its streams are read one by one in file order: a later definition
// wins, a damaged stream gives none of its members, and streams that inflate to more than one file's
// allowance leave its reading incomplete, whichever streams come first.
TEST(PdfPageBox, ManyObjectStreamsReadAsInFileOrder) {
    QByteArray noise(600 * 1024, 0);
    QRandomGenerator generator(11);
    for (char& c : noise)
        c = char(generator.bounded(256));
    // Hard to compress: the streams together hold over a quarter of a megabyte.
    const QByteArray filler = objectStream({{40, "<" + noise.toHex() + ">"}});
    const QByteArray page = "<< /Type /Page /Parent 2 0 R >>";
    const QByteArray turned = "<< /Type /Page /Parent 2 0 R /Rotate 90 >>";
    const QByteArray pages = objectStream({{3, page}, {4, page}});
    const QByteArray later = objectStream({{4, turned}});
    QByteArray damaged = objectStream({{4, turned}, {42, "<" + noise.first(2000).toHex() + ">"}});
    damaged.replace(damaged.indexOf("stream\n") + 20, 40, QByteArray(40, 'x'));
    const QByteArray large = objectStream({{41, "(" + QByteArray(7900 * 1024, 'a') + ")"}});
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray tree = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] >>";
    const QList<PdfPageBox> upright{{QRectF(0, 0, 200, 300), 0}, {QRectF(0, 0, 200, 300), 0}};
    const QList<PdfPageBox> secondTurned{{QRectF(0, 0, 200, 300), 0}, {QRectF(0, 0, 200, 300), 1}};

    QList<QByteArray> manyLarge;
    for (int i = 0; i < 9; ++i)
        manyLarge.append(large);
    struct Case {
        const char* name;
        QList<QByteArray> objects;
        PdfPageTree::Status status;
        QList<PdfPageBox> pages;
    };
    const QList<Case> cases = {
        {"a later stream redefines a page",
         {catalog, tree, "", "", filler, pages, later},
         PdfPageTree::Status::Read,
         secondTurned},
        {"an earlier stream's definition is replaced",
         {catalog, tree, "", "", filler, later, pages},
         PdfPageTree::Status::Read,
         upright},
        {"a damaged stream gives nothing",
         {catalog, tree, "", "", filler, pages, damaged},
         PdfPageTree::Status::Read,
         upright},
        {"pages after the allowance",
         QList<QByteArray>{catalog, tree, "", "", filler} + manyLarge + QList{pages},
         PdfPageTree::Status::Unreadable,
         {}},
        {"pages before the allowance",
         QList<QByteArray>{catalog, tree, "", "", filler, pages} + manyLarge,
         PdfPageTree::Status::Unreadable,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = fileOf(c.objects);
        for (PdfObjectLookup lookup : {PdfObjectLookup::Both, PdfObjectLookup::Scan}) {
            const PdfPageTree read = readPdfPageTree(file, lookup);
            EXPECT_EQ(read.status, c.status) << int(lookup);
            EXPECT_EQ(read.pages, c.pages) << int(lookup);
        }
    }
}

TEST(PdfPageBox, LaterDefinitionsReplaceEarlierOnes) {
    QByteArray file = fileOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                              "<< /Type /Page /MediaBox [0 0 100 100] >>"});
    file += "3 0 obj\n<< /Type /Page /MediaBox [0 0 100 100] /Rotate 270 >>\nendobj\n";
    auto boxes = readPdfPageBoxes(file);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(*boxes, (QList<PdfPageBox>{{QRectF(0, 0, 100, 100), 3}}));
}

TEST(PdfPageBox, GivesNothingForFilesWithoutAReadablePageTree) {
    const QByteArray cases[] = {
        "",
        "not a pdf at all",
        fileOf({"<< /Type /Catalog >>"}),
        // a tree that contains itself
        fileOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] >>"}),
        fileOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>"}).left(60),
        QByteArray(5000, '['),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(readPdfPageBoxes(bytes)) << bytes.left(80).constData();
}

// A tree that lists the catalog among its pages (as a fuzzer found, with the catalog's dictionary cut
// short: QtPdf's loader then never returns) is refused, through the table and through the scan alike.
TEST(PdfPageBox, RefusesATreeThatListsTheCatalogAsAPage) {
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    for (const QByteArray& catalog :
         {QByteArray("<< /Type /Catalog /Pages 2 0 R >>"), QByteArray("<< /Type /Catalog /Pages 2 0 R  >")}) {
        SCOPED_TRACE(catalog.constData());
        const QByteArray file =
            pdffixture::pdfOf({catalog, "<< /Type /Pages /Kids [1 0 R 3 0 R] /Count 2 >>", page});
        for (PdfObjectLookup lookup : {PdfObjectLookup::Both, PdfObjectLookup::Table, PdfObjectLookup::Scan})
            EXPECT_EQ(readPdfPageTree(file, lookup).status, PdfPageTree::Status::Damaged) << int(lookup);
    }
}

} // namespace
