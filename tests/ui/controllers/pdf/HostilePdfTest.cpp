#include "AsyncTest.h"
#include "HostileFixtures.h"
#include "SourceTree.h" // the build hands this file the root
#include "pdf/PdfObjectParser.h"
#include "pdf/PdfPageBox.h"
#include "pdf/PdfSourceLoader.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QString hostile(const char* name) {
    return hostileFixture(QLatin1String(name));
}

QByteArray readHostile(const char* name) {
    QByteArray bytes = readHostileFixture(QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

using Status = PdfPageTree::Status;

struct HostileFile {
    const char* file;
    Status status;
};

class HostilePdfFile : public ::testing::TestWithParam<HostileFile> {};

// Files that crashed the page-tree reader, ran it out of memory or made it (or the PDF engine) loop:
// each now reads, or is refused as damaged before the PDF engine sees it (whose loader would never
// return, holding its process-wide lock meanwhile), through the open path every screen uses.
TEST_P(HostilePdfFile, ReadsOrIsRefusedAsDamaged) {
    const HostileFile& c = GetParam();
    PdfPageTree tree = readPdfPageTree(readHostile(c.file));
    EXPECT_EQ(tree.status, c.status);
    if (c.status == Status::Read)
        EXPECT_EQ(tree.pages, (QList<PdfPageBox>{{QRectF(0, 0, 612, 792), 0}}));

    auto opened = await(PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(hostile(c.file)))));
    if (c.status == Status::Damaged) {
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), PdfOpenFailure::DamagedPageTree);
    } else {
        ASSERT_TRUE(opened);
        EXPECT_EQ((*opened)->pageCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HostilePdfFile,
    ::testing::Values(
        HostileFile{"huge-length.pdf", Status::Read}, // a /Length beyond any integer
        HostileFile{"huge-first.pdf", Status::Read},  // an object stream's /First beyond any integer
        HostileFile{"pdf-position-past-end.pdf", Status::Read}, // an unterminated '<' at the end
        HostileFile{"zip-bomb-one.pdf", Status::Read},          // millions of stray delimiters
        HostileFile{"dag-shadow.pdf", Status::Damaged},         // 2^60 paths through shared nodes
        HostileFile{"dag-kids.pdf", Status::Damaged}, HostileFile{"cycle-kids.pdf", Status::Damaged}),
    [](const ::testing::TestParamInfo<HostileFile>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

QByteArray fileOf(const QList<QByteArray>& objects) {
    QByteArray out = "%PDF-1.7\n";
    for (int i = 0; i < objects.size(); ++i)
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    return out + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

TEST(HostilePdf, PageTreesThatAreNoTreesAreDamaged) {
    QByteArray deep = fileOf({"<< /Type /Catalog /Pages 2 0 R >>"});
    for (int i = 2; i < 200; ++i)
        deep += QByteArray::number(i) + " 0 obj << /Type /Pages /Kids [" + QByteArray::number(i + 1) +
                " 0 R] >> endobj\n";
    deep += "200 0 obj << /Type /Page >> endobj\n";
    // Shared nodes hidden behind objects that only refer on, and shared lists of kids holding direct
    // nodes: 2^40 paths each unless every object on the way counts as visited.
    QByteArray viaReferences = fileOf({"<< /Type /Catalog /Pages 2 0 R >>"});
    QByteArray sharedKids = viaReferences;
    for (int i = 0; i < 40; ++i) {
        const QByteArray node = QByteArray::number(2 + 3 * i), a = QByteArray::number(3 + 3 * i),
                         b = QByteArray::number(4 + 3 * i), next = QByteArray::number(5 + 3 * i);
        viaReferences += node + " 0 obj << /Type /Pages /Kids [" + a + " 0 R " + b + " 0 R] >> endobj\n" + a +
                         " 0 obj " + next + " 0 R endobj\n" + b + " 0 obj " + next + " 0 R endobj\n";
        sharedKids += node + " 0 obj [<< /Type /Pages /Kids " + next + " 0 R >> << /Type /Pages /Kids " +
                      next + " 0 R >>] endobj\n";
    }
    viaReferences += QByteArray::number(2 + 3 * 40) + " 0 obj << /Type /Pages /Kids [] >> endobj\n";
    sharedKids.replace("/Pages 2 0 R", "/Pages 1000 0 R");
    sharedKids += "1000 0 obj << /Type /Pages /Kids 2 0 R >> endobj\n" + QByteArray::number(2 + 3 * 40) +
                  " 0 obj [] endobj\n";
    const QByteArray cases[] = {
        deep,
        viaReferences,
        sharedKids,
        // one page reached through two parents
        fileOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
                "<< /Type /Pages /Kids [5 0 R] >>", "<< /Type /Pages /Kids [5 0 R] >>", "<< /Type /Page >>"}),
        // a page listed twice
        fileOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] >>",
                "<< /Type /Page >>"}),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(readPdfPageTree(bytes).status, Status::Damaged) << bytes.left(200).constData();
}

TEST(HostilePdf, ParserStaysInsideItsBytesAndWithinItsLimits) {
    // Syntax that ends in the middle of a token never moves the position past the end.
    for (const QByteArray bytes : {QByteArray("<"), QByteArray("<abc"), QByteArray("(abc\\"),
                                   QByteArray("(\\"), QByteArray("[<"), QByteArray("<< /A (x\\")}) {
        PdfObjectParser parser(bytes);
        parser.parse();
        EXPECT_LE(parser.position(), bytes.size()) << bytes.constData();
    }

    // An object number beyond int is a number, not a reference.
    PdfValue huge = PdfObjectParser("99999999999999999999 0 R").parse();
    EXPECT_EQ(huge.type, PdfValue::Type::Number);

    // Stray delimiters inside an array make no values.
    PdfValue array = PdfObjectParser("[ ) ) } { >> 1 ) ]").parse();
    EXPECT_EQ(array.items.size(), 1u);

    // An object of more values than one object may hold is cut short.
    QByteArray many = "[";
    for (int i = 0; i < PdfObjectParser::maxValuesPerObject + 10; ++i)
        many += "1 ";
    many += "]";
    PdfObjectParser manyParser(many);
    PdfValue cut = manyParser.parse();
    EXPECT_TRUE(manyParser.cutShort());
    EXPECT_LT(qsizetype(cut.items.size()), PdfObjectParser::maxValuesPerObject);

    // A budget shared by several parsers stops all of them once spent.
    qsizetype budget = 5;
    PdfObjectParser first("[1 2 3]", 0, &budget);
    first.parse();
    PdfObjectParser second("[1 2 3]", 0, &budget);
    EXPECT_EQ(second.parse().items.size(), 0u);
    EXPECT_TRUE(second.cutShort());
}

// Object streams are capped one by one and all of a file's together: ten that each inflate to 7 MB
// cannot all be read.
TEST(HostilePdf, InflatedBytesAreCappedPerFile) {
    QByteArray body(7 * 1024 * 1024, ' ');
    QByteArray inner = "3 0 " + body + "<< /Type /Page >>";
    QByteArray packed = qCompress(inner, 9).mid(4);
    QByteArray stream = "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                        QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream";
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>"};
    objects.append(stream);
    EXPECT_EQ(readPdfPageTree(fileOf(objects)).status, Status::Read);
    for (int i = 0; i < 9; ++i)
        objects.append(stream);
    EXPECT_EQ(readPdfPageTree(fileOf(objects)).status, Status::Unreadable);
}

} // namespace
