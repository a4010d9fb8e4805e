#include "pdfengine/PdfEnginePageWalk.h"

#include "HostileFixtures.h"
#include "SourceTree.h" // the build hands this file the root
#include "pdfengine/PdfDocument.h"
#include "pdfengine/PdfPageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using Status = PdfPageTree::Status;

QByteArray xrefRow(qsizetype offset) {
    return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
}

// Objects 1..n written as given after their "n 0 obj" line (each carries its own "endobj", or runs
// on without one), with a cross-reference table and the trailer dictionary given.
QByteArray fileWith(const QList<QByteArray>& objects, const QByteArray& trailer) {
    QByteArray out = "%PDF-1.4\n";
    QByteArray table = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int i = 0; i < objects.size(); ++i) {
        table += xrefRow(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\n";
    }
    const qsizetype xref = out.size();
    return out + table + "trailer\n" + trailer + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

// The catalog (object 1) stored plainly, every other object packed into one object stream, found
// through a cross-reference stream, as most files written today are.
QByteArray packedFileWith(const QList<QByteArray>& members) {
    QByteArray out = "%PDF-1.5\n";
    const qsizetype catalogAt = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    QByteArray header, bodies;
    for (int i = 0; i < members.size(); ++i) {
        header += QByteArray::number(i + 2) + ' ' + QByteArray::number(bodies.size()) + ' ';
        bodies += members[i] + '\n';
    }
    const int objectStream = int(members.size()) + 2, xrefStream = objectStream + 1;
    const qsizetype streamAt = out.size();
    out += QByteArray::number(objectStream) + " 0 obj\n<< /Type /ObjStm /N " +
           QByteArray::number(members.size()) + " /First " + QByteArray::number(header.size()) + " /Length " +
           QByteArray::number(header.size() + bodies.size()) + " >>\nstream\n" + header + bodies +
           "\nendstream\nendobj\n";
    auto row = [](int type, quint32 second, quint16 third) {
        QByteArray entry(1, char(type));
        for (int shift = 24; shift >= 0; shift -= 8)
            entry += char((second >> shift) & 0xFF);
        return entry + char(third >> 8) + char(third & 0xFF);
    };
    const qsizetype xrefAt = out.size();
    QByteArray rows = row(0, 0, 65535) + row(1, quint32(catalogAt), 0);
    for (int i = 0; i < members.size(); ++i)
        rows += row(2, quint32(objectStream), quint16(i));
    rows += row(1, quint32(streamAt), 0) + row(1, quint32(xrefAt), 0);
    out += QByteArray::number(xrefStream) + " 0 obj\n<< /Type /XRef /Size " +
           QByteArray::number(xrefStream + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
           QByteArray::number(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    return out + "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
}

// A sound tree of one page under catalog 1, and beside it catalog 4 over a node listing itself, which
// an older trailer names; the update's trailer names catalog 1. Past the end of the file a stray
// "/Root 4 0 R >>" follows.
QByteArray updateWithStrayRoot(const QByteArray& updateTrailerEnd) {
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", "<< /Type /Catalog /Pages 5 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 1 >>"};
    QByteArray out = "%PDF-1.4\n";
    QByteArray rows;
    for (int i = 0; i < objects.size(); ++i) {
        rows += xrefRow(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype first = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n" + rows + "trailer\n<< /Size 6 /Root 4 0 R >>\nstartxref\n" +
           QByteArray::number(first) + "\n%%EOF\n";
    const qsizetype update = out.size();
    out += "xref\n1 1\n" + rows.left(20) + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
           QByteArray::number(first) + " " + updateTrailerEnd + "\nstartxref\n" + QByteArray::number(update) +
           "\n%%EOF\n";
    return out + "/Root 4 0 R >>\n";
}

const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>\nendobj";
const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj";
const QByteArray trailer = "<< /Size 4 /Root 1 0 R >>";

struct Case {
    const char* what;
    QByteArray file;
    bool refused;
};

// Page trees that loop only as QtPdf's engine reads them (each of the looping ones made QtPdf's load
// spin for ever), each beside a near miss that differs only in what would close the loop.
std::vector<Case> cases() {
    // The fuzzer's file, reduced: a stray "$" after the catalog's type and in the trailer hides both
    // from our reader (the engine steps over it); the catalog ends in a lone ">" without "endobj", so
    // the engine's parser runs its dictionary on into object 2's and the catalog becomes a /Pages
    // node whose /Kids list itself.
    const QByteArray dollarCatalog = "<< /Type /Catalog$/Pages 2 0 R  >";
    const QByteArray dollarTrailer = "<<$/Size 4 /Root 1 0 R >>";
    return {
        {"a catalog run on into the node that lists it",
         fileWith({dollarCatalog, "<< /Type /Pages /Kids [1 0 R 3 0 R] /Count 1 >>\nendobj", page},
                  dollarTrailer),
         true},
        {"a catalog run on into a node that does not list it",
         fileWith({dollarCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj", page}, dollarTrailer),
         false},
        // A word that is no name where a key belongs ends the dictionary for our parser; the engine
        // steps over it and reads the /Kids after it.
        {"a stray word before /Kids that list the node itself",
         fileWith({catalog, "<< /Type /Pages 7 /Kids [2 0 R 3 0 R] /Count 1 >>\nendobj", page}, trailer),
         true},
        {"a stray word before /Kids that list a page",
         fileWith({catalog, "<< /Type /Pages 7 /Kids [3 0 R] /Count 1 >>\nendobj", page}, trailer), false},
        // The engine ends an array at the first word that is no value, "endobj" too, and goes on
        // reading the dictionary from the next object's text: its later /Kids win.
        {"an array ended by endobj, the next object's /Kids listing the node",
         fileWith({catalog, "<< /Type /Pages /Count 1 /Kids [4 0 R endobj",
                   "<< /Kids [2 0 R 4 0 R] >>\nendobj", page},
                  "<< /Size 5 /Root 1 0 R >>"),
         true},
        {"an array ended by endobj, the next object's /Kids listing a page",
         fileWith(
             {catalog, "<< /Type /Pages /Count 1 /Kids [4 0 R endobj", "<< /Kids [4 0 R] >>\nendobj", page},
             "<< /Size 5 /Root 1 0 R >>"),
         false},
        // A lone ">" ends a dictionary for our parser; the engine reads on into the next object,
        // which no node of our tree names.
        {"a node's lone > before an object whose /Kids list the node",
         fileWith(
             {catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >", "<< /Kids [2 0 R 4 0 R] >>\nendobj", page},
             "<< /Size 5 /Root 1 0 R >>"),
         true},
        {"a node's lone > before an object whose /Kids list a page",
         fileWith({catalog, "<< /Type /Pages /Kids [4 0 R] /Count 1 >", "<< /Kids [4 0 R] >>\nendobj", page},
                  "<< /Size 5 /Root 1 0 R >>"),
         false},
        // The engine takes a reference's number up to its point.
        {"a reference by 2.5 to the node itself",
         fileWith({catalog, "<< /Type /Pages /Kids [2.5 0 R 3 0 R] /Count 1 >>\nendobj", page}, trailer),
         true},
        {"a reference by 3.5 to a page",
         fileWith({catalog, "<< /Type /Pages /Kids [3.5 0 R] /Count 1 >>\nendobj", page}, trailer), false},
        // The engine reads the update's trailer on past a lone ">", to the stray /Root.
        {"an update's trailer ended by a lone >", updateWithStrayRoot(">"), true},
        {"an update's trailer ended by >>", updateWithStrayRoot(">>"), false},
        // /Kids naming one node by reference: the engine walks into it, as into a list of one.
        {"/Kids naming one node that lists itself",
         fileWith({catalog, "<< /Type /Pages /Kids 3 0 R /Count 1 >>\nendobj",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Parent 2 0 R >>\nendobj", page},
                  "<< /Size 5 /Root 1 0 R >>"),
         true},
        {"/Kids naming one node that lists a page",
         fileWith({catalog, "<< /Type /Pages /Kids 3 0 R /Count 1 >>\nendobj",
                   "<< /Type /Pages /Kids [4 0 R] /Parent 2 0 R >>\nendobj", page},
                  "<< /Size 5 /Root 1 0 R >>"),
         false},
        {"a stray word in a packed node listing itself",
         packedFileWith({"<< /Type /Pages 7 /Kids [2 0 R 3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}),
         true},
        {"a stray word in a packed node listing a page",
         packedFileWith({"<< /Type /Pages 7 /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}),
         false},
    };
}

TEST(PdfEnginePageWalk, RefusesTreesThatLoopAsTheEngineReadsThemAndOnlyThose) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const Status status = readPdfPageTree(c.file).status;
        if (c.refused)
            EXPECT_EQ(status, Status::Damaged);
        else
            EXPECT_NE(status, Status::Damaged);
    }
    // A file read through its table alone (one too large to look through) has its packed nodes read
    // the engine's way too.
    for (const Case& c : cases()) {
        if (QByteArrayView(c.what).contains("packed"))
            EXPECT_EQ(readPdfPageTree(c.file, PdfObjectLookup::Table).status,
                      c.refused ? Status::Damaged : Status::Read)
                << c.what;
    }
    // The fuzzer's own file, as it found it.
    EXPECT_EQ(readPdfPageTree(readHostileFixture(QStringLiteral("runon-catalog-loop.pdf"))).status,
              Status::Damaged);
}

// Object definitions of one buffer, at each "n 0 obj".
std::vector<PdfObjectDefinition> definitionsIn(const QByteArray& bytes) {
    std::vector<PdfObjectDefinition> out;
    for (qsizetype at = bytes.indexOf(" 0 obj"); at >= 0; at = bytes.indexOf(" 0 obj", at + 1)) {
        qsizetype start = at;
        while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
            --start;
        out.push_back({bytes.mid(start, at - start).toInt(), bytes, at + 6});
    }
    return out;
}

TEST(PdfEnginePageWalk, LoopsDepthSharingAndCost) {
    auto chain = [](int nodes, const QByteArray& kidsOfLast) {
        QByteArray out;
        for (int i = 1; i < nodes; ++i)
            out += QByteArray::number(i) + " 0 obj << /Type /Pages /Kids [" + QByteArray::number(i + 1) +
                   " 0 R] >> endobj\n";
        return out + QByteArray::number(nodes) + " 0 obj << /Type /Pages /Kids " + kidsOfLast +
               " >> endobj\n";
    };
    // Shared nodes: each level lists the next twice, so the walk takes 2^levels steps.
    QByteArray shared;
    for (int i = 1; i <= 40; ++i)
        shared += QByteArray::number(i) + " 0 obj << /Type /Pages /Kids [" + QByteArray::number(i + 1) +
                  " 0 R " + QByteArray::number(i + 1) + " 0 R] >> endobj\n";
    // Many definitions, read on several threads: one loop among them is found wherever it lies.
    QByteArray many;
    for (int i = 1; i <= 5000; ++i)
        many += QByteArray::number(i) + " 0 obj << /Type /Pages /Kids [9999 0 R] >> endobj\n";
    struct Row {
        const char* what;
        QByteArray bytes;
        PdfEngineWalk walk;
    };
    const Row rows[] = {
        {"a chain ending in a page", chain(60, "[99 0 R]"), PdfEngineWalk::Ends},
        {"a chain too deep", chain(70, "[99 0 R]"), PdfEngineWalk::MayLoop},
        {"a chain back to its start", chain(30, "[1 0 R]"), PdfEngineWalk::MayLoop},
        {"a chain back through an array object", chain(5, "6 0 R") + "6 0 obj [7 0 R 3 0 R] endobj\n",
         PdfEngineWalk::MayLoop},
        {"a /Type given by reference is followed", "1 0 obj << /Type 2 0 R /Kids [1 0 R] >> endobj\n",
         PdfEngineWalk::MayLoop},
        {"a /Type given as a hex string", "1 0 obj << /Type <5061676573> /Kids [1 0 R] >> endobj\n",
         PdfEngineWalk::MayLoop},
        {"a reference by a number the engine cuts at its point",
         "1 0 obj << /Type /Pages /Kids [1.5 0 R] >> endobj\n", PdfEngineWalk::MayLoop},
        {"a page's /Kids are no node's", "1 0 obj << /Type /Page /Kids [1 0 R] >> endobj\n",
         PdfEngineWalk::Ends},
        {"a field's /Kids are no node's", "1 0 obj << /FT /Tx /Kids [1 0 R] >> endobj\n",
         PdfEngineWalk::Ends},
        {"a loop inside a string is no loop", "1 0 obj << /Type /Pages /T (/Kids [1 0 R]) >> endobj\n",
         PdfEngineWalk::Ends},
        {"a comment ends at the line's end",
         "1 0 obj << /Type /Pages % /Kids [2 0 R]\n /Kids [1 0 R] >> endobj\n", PdfEngineWalk::MayLoop},
        // Two definitions of one object (an update): a loop through either one counts.
        {"an update that closes a loop",
         "1 0 obj << /Type /Pages /Kids [2 0 R] >> endobj\n2 0 obj << /Type /Page >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [1 0 R] >> endobj\n",
         PdfEngineWalk::MayLoop},
        {"an update that adds a page", chain(3, "[9 0 R]") + chain(3, "[9 0 R 10 0 R]"), PdfEngineWalk::Ends},
        {"nodes shared 2^40 ways", shared, PdfEngineWalk::MayLoop},
        {"thousands of nodes", many, PdfEngineWalk::Ends},
        {"thousands of nodes, one listing itself",
         many + "3000 0 obj << /Type /Pages /Kids [3000 0 R] >> endobj\n", PdfEngineWalk::MayLoop},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pdfEnginePageWalk(definitionsIn(row.bytes), 64, 1000000, 1 << 20), row.walk);
    }
    // Objects that each run on to the end of the file make reading them the engine's way cost the
    // square of the file's size: cut off by the budget.
    QByteArray runOn;
    for (int i = 1; i <= 5000; ++i)
        runOn += QByteArray::number(i) + " 0 obj << /Type /Pages /Kids [\n";
    EXPECT_EQ(pdfEnginePageWalk(definitionsIn(runOn), 64, 1000000, 2 * runOn.size()),
              PdfEngineWalk::TooCostly);
}

// The child's side of the test below: opens each file the environment names and prints what came of
// it, one line each, as soon as it is known.
constexpr const char* childVariable = "TAVRIN_PDF_OPEN_EACH";

void openEachNamedFile() {
    const QStringList paths = qEnvironmentVariable(childVariable).split(QLatin1Char('\n'));
    for (int i = 0; i < paths.size(); ++i) {
        const auto loaded = PdfDocument::load(paths[i]);
        std::printf("outcome %d %s\n", i, loaded ? "opened" : "refused");
        std::fflush(stdout);
    }
}

// Through the program's opening path, in a child process this test ends when it overruns: QtPdf's
// load of a looping file never returns and holds QtPdf's lock, so it would hang this process for ever.
// The looping files are refused before QtPdf sees them; the near misses open.
TEST(PdfEnginePageWalk, TheOpeningPathRefusesTheLoopsAndOpensTheNearMisses) {
    if (qEnvironmentVariableIsSet(childVariable)) {
        openEachNamedFile();
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Case> all = cases();
    all.push_back({"the fuzzer's file", readHostileFixture(QStringLiteral("runon-catalog-loop.pdf")), true});
    QStringList paths;
    for (size_t i = 0; i < all.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("case-%1.pdf").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(all[i].file);
        paths.append(file.fileName());
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), paths.join(QLatin1Char('\n')));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral(
                    "--gtest_filter=PdfEnginePageWalk.TheOpeningPathRefusesTheLoopsAndOpensTheNearMisses")});
    const bool finished = child.waitForFinished(60'000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    std::map<int, std::string> outcomes;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "outcome")
            outcomes[words[1].toInt()] = words[2].toStdString();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].what);
        const auto outcome = outcomes.find(int(i));
        EXPECT_EQ(outcome == outcomes.end() ? "never returned" : outcome->second,
                  all[i].refused ? "refused" : "opened");
    }
    EXPECT_TRUE(finished);
}

} // namespace
