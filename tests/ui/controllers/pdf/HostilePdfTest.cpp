#include "AsyncTest.h"
#include "HostileFixtures.h"
#include "SourceTree.h" // the build hands this file the root
#include "pdf/PdfSourceLoader.h"
#include "pdfengine/PdfObjectParser.h"
#include "pdfengine/PdfPageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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

    // "#" and two hex digits in a name is one byte; anything short of that stays as written.
    const std::pair<QByteArray, QByteArray> names[] = {{"/A#20B", "A B"}, {"/caf#E9", "caf\xE9"},
                                                       {"/x#4", "x#4"},   {"/x#", "x#"},
                                                       {"/#zz1", "#zz1"}, {"/a#4g", "a#4g"}};
    for (const auto& [bytes, name] : names) {
        const PdfValue value = PdfObjectParser(bytes).parse();
        EXPECT_EQ(value.type, PdfValue::Type::Name) << bytes.constData();
        EXPECT_EQ(value.text, name) << bytes.constData();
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

// One page's objects as they lie from `at` on, and a table for them: "xref" at `tableAt` (after
// the objects when nothing is given), or none.
struct LaidOut {
    QByteArray objects;
    QByteArray table;
};
LaidOut onePageAt(qsizetype at, std::optional<qsizetype> tableAt, bool withTable = true) {
    const QByteArray bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
    LaidOut out;
    QByteArray entries;
    for (int i = 0; i < 3; ++i) {
        entries += QByteArray::number(at + out.objects.size()).rightJustified(10, '0') + " 00000 n \n";
        out.objects += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    if (!withTable) {
        out.objects += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
        return out;
    }
    out.table = "xref\n0 4\n0000000000 65535 f \n" + entries +
                "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
                QByteArray::number(tableAt.value_or(at + out.objects.size())) + "\n%%EOF\n";
    return out;
}

// Files of 2 GB that cost no disk (a hole makes up nearly all of each). The PDF engine steps through
// blanks before the first object in small reads and looks through the whole of a file whose table
// does not lead to its pages, and so did the page-tree reader: minutes, and as much memory as the
// file. Each is now refused or opened without anything looking through the hole.
TEST(HostilePdf, LargeSparseFilesAreRefusedOrOpenedWithoutLookingThroughThem) {
    constexpr qsizetype hole = qsizetype(2) << 30;
    const QByteArray header = "%PDF-1.4\n";
    enum class Layout { ObjectsAtTheEnd, NoTable, ObjectsFirst, TableAtTheEnd };
    const struct {
        const char* name;
        Layout layout;
        bool opens;
    } cases[] = {
        {"objects at the end", Layout::ObjectsAtTheEnd, false},
        {"no table at all", Layout::NoTable, false},
        {"objects first, nothing after the hole", Layout::ObjectsFirst, false},
        {"objects first, their table after the hole", Layout::TableAtTheEnd, true},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        const QString path = folder.filePath(QStringLiteral("large.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.name;
        file.write(header);
        switch (c.layout) {
        case Layout::ObjectsAtTheEnd:
        case Layout::NoTable: {
            const LaidOut laid = onePageAt(hole, std::nullopt, c.layout == Layout::ObjectsAtTheEnd);
            file.seek(hole);
            file.write(laid.objects + laid.table);
            break;
        }
        case Layout::ObjectsFirst: {
            const LaidOut laid = onePageAt(header.size(), std::nullopt);
            file.write(laid.objects + laid.table);
            file.resize(hole);
            break;
        }
        case Layout::TableAtTheEnd: {
            const LaidOut laid = onePageAt(header.size(), hole);
            file.write(laid.objects);
            file.seek(hole);
            file.write(laid.table);
            break;
        }
        }
        file.close();
        ASSERT_GE(QFileInfo(path).size(), hole) << c.name;

        auto opened = await(PdfSourceLoader::open(DocumentSource::local(QUrl::fromLocalFile(path))));
        if (c.opens) {
            ASSERT_TRUE(opened) << c.name;
            EXPECT_EQ((*opened)->pageCount(), 1) << c.name;
        } else {
            ASSERT_FALSE(opened) << c.name;
            EXPECT_EQ(opened.error(), PdfOpenFailure::DamagedPageTree) << c.name;
        }
    }

    // Blanks before the first object cost the engine as much in a small file: a megabyte is allowed.
    const LaidOut near = onePageAt(header.size() + 1000, std::nullopt);
    EXPECT_EQ(readPdfPageTree(header + QByteArray(1000, '\0') + near.objects + near.table).status,
              Status::Read);
    const qsizetype blanks = 1024 * 1024;
    const LaidOut far = onePageAt(header.size() + blanks, std::nullopt);
    EXPECT_EQ(readPdfPageTree(header + QByteArray(blanks, ' ') + far.objects + far.table).status,
              Status::TooCostly);
}

} // namespace
