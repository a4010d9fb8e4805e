/*
 * Builds small PDF files byte by byte and checks how they are read. The forms are a classic
 * cross-reference table, a compressed cross-reference stream with some objects packed into an
 * object stream, and incremental updates over either. readPdfPageTree is run through the table, by
 * scanning the file and by its default, and each status and page list is held to the case's
 * expectation. readPdfCrossReference must return nothing for broken or looping sections. A long
 * chain of sections declaring huge predictor rows must still read within fixed budgets.
 */
#include "pdfengine/PdfCrossReference.h"

#include "pdfengine/PdfPageBox.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using Status = PdfPageTree::Status;

// One definition: the object's number and its body; written always gives generation 0.
struct Definition {
    int number = 0;
    QByteArray body;
};

// A three-page tree with inherited, cropped and turned pages, and a content stream whose /Length is
// an object of its own (so that stepping over it needs the table).
QList<Definition> threePages() {
    // Object 1 is the catalog, 2 the node with the shared MediaBox, 3 to 5 the pages, 6 a content
    // stream and 7 its length. The string inside 6 looks like object headers, which a scan must
    // not take for definitions.
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /CropBox [10 10 400 500] >>"},
        {5, "<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 300 400] >>"},
        {6, "<< /Length 7 0 R >>\nstream\nBT /F1 12 Tf (7 0 obj endobj 2 0 obj) Tj ET\nendstream"},
        {7, "44"},
    };
}

// Page 1 inherits 612 by 792, and page 2's CropBox [10 10 400 500] becomes a 390 by 490 rectangle
// at 10,10. Page 3's own MediaBox with /Rotate 90 gives a turn of 1, as /Rotate 180 gives 2 below.
const QList<PdfPageBox> threePageBoxes = {
    {QRectF(0, 0, 612, 792), 0}, {QRectF(10, 10, 390, 490), 0}, {QRectF(0, 0, 300, 400), 1}};

QByteArray written(int number, const QByteArray& body) {
    return QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
}

// The keyword, the byte offset of the section to start from, and the end marker.
QByteArray startXref(qsizetype offset) {
    return "startxref\n" + QByteArray::number(offset) + "\n%%EOF\n";
}

// A classic table after the objects, listing each number's last definition (or its first).
QByteArray classicFile(const QList<Definition>& definitions, bool tableToFirst = false) {
    QByteArray out = "%PDF-1.4\n";
    // Maps each number to where its header begins; with tableToFirst a number defined twice keeps
    // its first offset.
    QMap<int, qsizetype> offsets;
    for (const Definition& definition : definitions) {
        if (!tableToFirst || !offsets.contains(definition.number))
            offsets[definition.number] = out.size();
        out += written(definition.number, definition.body);
    }
    // Numbers run from 0 to the highest: for threePages the last key is 7, so the subsection reads
    // "0 8".
    const int size = offsets.lastKey() + 1;
    const qsizetype table = out.size();
    // Every entry is exactly 20 bytes: ten digits, space, five digits, space, kind, space and
    // newline. The cases below rely on this to patch entries by offset. Entry 0 is free with
    // generation 65535.
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int number = 1; number < size; ++number) {
        // A number below the highest with no definition gets a free entry.
        out += offsets.contains(number)
                   ? QByteArray::number(offsets[number]).rightJustified(10, '0') + " 00000 n \n"
                   : QByteArray("0000000000 00000 f \n");
    }
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R >>\n";
    // startxref points at the xref keyword.
    return out + startXref(table);
}

// A cross-reference stream (/W [1 4 2], optionally with the PNG Up predictor); the numbers in `packed`
// go into one compressed object stream.
QByteArray streamFile(const QList<Definition>& definitions, const QSet<int>& packed, bool predictor) {
    QByteArray out = "%PDF-1.5\n";
    int last = 0;
    for (const Definition& definition : definitions)
        last = std::max(last, definition.number);
    // The object stream and the cross-reference stream take the two numbers after the highest
    // defined one.
    const int objectStream = last + 1;
    const int xrefStream = last + 2;
    // One row of /W [1 4 2]: type (0 free, 1 at an offset, 2 inside an object stream), then offset
    // or object stream number, then generation or index.
    struct Row {
        int type;
        quint32 second;
        quint16 third;
    };
    QMap<int, Row> rows;
    QByteArray header, bodies;
    int index = 0;
    for (const Definition& definition : definitions) {
        if (packed.contains(definition.number)) {
            // The header lists number and offset pairs, offsets counted from the start of the
            // bodies, which /First places right after the header.
            header += QByteArray::number(definition.number) + ' ' + QByteArray::number(bodies.size()) + ' ';
            bodies += definition.body + '\n';
            rows[definition.number] = {2, quint32(objectStream), quint16(index++)};
        } else {
            rows[definition.number] = {1, quint32(out.size()), 0};
            out += written(definition.number, definition.body);
        }
    }
    // qCompress puts a four-byte length before its zlib data; mid(4) drops it, leaving what
    // FlateDecode reads.
    const QByteArray packedData = qCompress(header + bodies).mid(4);
    // The object stream is written after the unpacked objects, and its row records where.
    rows[objectStream] = {1, quint32(out.size()), 0};
    out += written(objectStream, "<< /Type /ObjStm /N " + QByteArray::number(index) + " /First " +
                                     QByteArray::number(header.size()) + " /Filter /FlateDecode /Length " +
                                     QByteArray::number(packedData.size()) + " >>\nstream\n" + packedData +
                                     "\nendstream");
    const qsizetype table = out.size();
    // The cross-reference stream lists its own offset among its rows.
    rows[xrefStream] = {1, quint32(table), 0};
    QByteArray data;
    QByteArray previous(7, '\0');
    for (int number = 0; number <= xrefStream; ++number) {
        // Numbers with no row become free entries; only number 0 takes generation 65535.
        Row row = rows.value(number, Row{0, 0, number == 0 ? quint16(65535) : quint16(0)});
        QByteArray entry;
        entry += char(row.type);
        // Field two is four bytes big-endian and field three two bytes, seven in all, as /Columns
        // 7 declares.
        for (int shift = 24; shift >= 0; shift -= 8)
            entry += char((row.second >> shift) & 0xFF);
        entry += char(row.third >> 8);
        entry += char(row.third & 0xFF);
        // With PNG Up, each row starts with filter byte 2 and stores each byte as its difference,
        // modulo 256, from the byte above. The first row is taken against zeros.
        if (predictor) {
            data += char(2); // Up
            for (int i = 0; i < 7; ++i)
                data += char(quint8(entry[i]) - quint8(previous[i]));
            previous = entry;
        } else {
            data += entry;
        }
    }
    // The same four-byte prefix is dropped as for the object stream.
    const QByteArray compressed = qCompress(data).mid(4);
    out += written(xrefStream, "<< /Type /XRef /Size " + QByteArray::number(xrefStream + 1) +
                                   " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode" +
                                   (predictor ? " /DecodeParms << /Columns 7 /Predictor 12 >>" : "") +
                                   " /Length " + QByteArray::number(compressed.size()) + " >>\nstream\n" +
                                   compressed + "\nendstream");
    return out + startXref(table);
}

// An incremental update: the definitions appended with a classic section pointing back at the
// file's previous one.
QByteArray updated(const QByteArray& file, const QList<Definition>& definitions) {
    // 9 is the length of "startxref"; the first line after it is the newest section's offset,
    // which becomes /Prev.
    const qsizetype keyword = file.lastIndexOf("startxref");
    const QByteArray previous = file.mid(keyword + 9).trimmed().split('\n').first();
    QByteArray out = file;
    QByteArray table = "xref\n";
    for (const Definition& definition : definitions) {
        // Each definition gets its own one-entry subsection, pointing where its body is appended.
        table += QByteArray::number(definition.number) + " 1\n" +
                 QByteArray::number(out.size()).rightJustified(10, '0') + " 00000 n \n";
        out += written(definition.number, definition.body);
    }
    const qsizetype at = out.size();
    // The new section begins after the appended bodies, and its trailer still names object 1 as
    // /Root.
    out += table + "trailer\n<< /Size 8 /Root 1 0 R /Prev " + previous + " >>\n";
    return out + startXref(at);
}

struct LookupCase {
    const char* name;
    QByteArray file;
    Status table;
    Status scan;
    Status both;
    QList<PdfPageBox> pages; // what reading both ways gives when it reads
};

QList<LookupCase> lookupCases() {
    const QList<Definition> sound = threePages();
    const QByteArray turnedSecond = "<< /Type /Page /Parent 2 0 R /Rotate 180 >>";
    QList<PdfPageBox> afterUpdate = threePageBoxes;
    // The update redefines page 2 with /Rotate 180 and no CropBox, so it gets the inherited 612 by
    // 792 box and a turn of 2.
    afterUpdate[1] = {QRectF(0, 0, 612, 792), 2};
    // A page node whose kids include itself.
    const QByteArray cycle = "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 3 >>";

    QByteArray classic = classicFile(sound);
    // startxref 12 points inside the first object rather than at a section.
    QByteArray wrongStart = classic.left(classic.lastIndexOf("startxref")) + startXref(12);
    // The file is cut before its table and given a trailer with no startxref.
    QByteArray noTable = classic.left(classic.indexOf("xref\n0 ")) + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    // Entries for objects 3 and 4 swapped: each leads to the other's header.
    QByteArray swapped = classic;
    // The first byte after object 0's 20-byte entry, so entries + 2 * 20 starts object 3's entry
    // and entries + 3 * 20 object 4's.
    const qsizetype entries = swapped.indexOf("0000000000 65535 f \n") + 20;
    const QByteArray third = swapped.mid(entries + 2 * 20, 20), fourth = swapped.mid(entries + 3 * 20, 20);
    swapped.replace(entries + 2 * 20, 20, fourth).replace(entries + 3 * 20, 20, third);

    QList<Definition> cycleFirst = sound;
    // Inserted after the catalog, the cyclic node precedes the sound one; with tableToFirst the
    // table leads to it, while the file's last definition of 2 is sound.
    cycleFirst.insert(1, {2, cycle});
    QList<Definition> cycleLast = sound;
    // Appended, the cyclic node is the file's last definition of 2, while tableToFirst keeps the
    // table on the sound one.
    cycleLast.append({2, cycle});

    return {
        {"classic table", classic, Status::Read, Status::Read, Status::Read, threePageBoxes},
        {"stream with predictor, objects packed", streamFile(sound, {1, 2, 3, 4, 5, 7}, true), Status::Read,
         Status::Read, Status::Read, threePageBoxes},
        {"stream without predictor, some packed", streamFile(sound, {2, 4}, false), Status::Read,
         Status::Read, Status::Read, threePageBoxes},
        {"update over a classic table", updated(classic, {{4, turnedSecond}}), Status::Read, Status::Read,
         Status::Read, afterUpdate},
        {"update over a stream", updated(streamFile(sound, {2, 3, 4, 5}, true), {{4, turnedSecond}}),
         Status::Read, Status::Read, Status::Read, afterUpdate},
        {"startxref pointing nowhere", wrongStart, Status::Unreadable, Status::Read, Status::Read,
         threePageBoxes},
        {"no table at all", noTable, Status::Unreadable, Status::Read, Status::Read, threePageBoxes},
        {"entries leading to other objects", swapped, Status::Unreadable, Status::Read, Status::Read,
         threePageBoxes},
        // The table leads to an earlier definition than the one a look through the file finds last;
        // the look through the file sees the loop too, as the engine may read either definition.
        {"cycle only the table leads to",
         classicFile(cycleFirst, true),
         Status::Damaged,
         Status::Damaged,
         Status::Damaged,
         {}},
        {"cycle the table hides",
         classicFile(cycleLast, true),
         Status::Read,
         Status::Damaged,
         Status::Damaged,
         {}},
        {"cycle in an updated node",
         updated(classic, {{2, cycle}}),
         Status::Damaged,
         Status::Damaged,
         Status::Damaged,
         {}},
    };
}

// Reading through the table agrees with looking through the file wherever the table is sound, and
// wherever they differ the file is refused if either finds damage.
TEST(PdfCrossReference, TableAndScanAgreeOrTheFileIsRefused) {
    for (const LookupCase& c : lookupCases()) {
        SCOPED_TRACE(c.name);
        // Table reads only through the sections and Scan only by looking through the file. The
        // default call's pages are the ones held to the case.
        PdfPageTree table = readPdfPageTree(c.file, PdfObjectLookup::Table);
        PdfPageTree scan = readPdfPageTree(c.file, PdfObjectLookup::Scan);
        PdfPageTree both = readPdfPageTree(c.file);
        EXPECT_EQ(table.status, c.table);
        EXPECT_EQ(scan.status, c.scan);
        EXPECT_EQ(both.status, c.both);
        EXPECT_EQ(both.pages, c.pages);
        // The two page lists are compared only when both read, since a refused file gives none.
        if (table.status == Status::Read && scan.status == Status::Read)
            EXPECT_EQ(table.pages, scan.pages);
    }
}

// Tables that are malformed or loop give nothing rather than a wrong map, and never run away.
TEST(PdfCrossReference, MalformedSectionsGiveNothing) {
    const QByteArray classic = classicFile(threePages());
    const qsizetype table = classic.indexOf("xref\n0 ");
    QByteArray loop = classic;
    // A /Prev naming the section's own offset, so following /Prev would come back to it.
    loop.replace("/Root 1 0 R >>", "/Root 1 0 R /Prev " + QByteArray::number(table) + " >>");
    QByteArray hugeCount = classic;
    // 99999999 entries declared where the file holds 8.
    hugeCount.replace("xref\n0 8", "xref\n0 99999999");
    QByteArray badKind = classic;
    // Kind x instead of n in every in-use entry.
    badKind.replace("00000 n \n", "00000 x \n");
    QByteArray pastEnd = classic;
    // table + 29 skips "xref\n0 8\n" (9 bytes) and entry 0 (20 bytes), landing on object 1's
    // ten-digit offset.
    pastEnd.replace(table + 29, 10, "9999999999");
    QByteArray noRoot = classic;
    // Renaming the key leaves the trailer without /Root.
    noRoot.replace("/Root 1 0 R", "/Info 1 0 R");
    for (const auto& [name, file] : {std::pair{"a /Prev loop", loop},
                                     {"a count past the file", hugeCount},
                                     {"an unknown kind", badKind},
                                     {"an offset past the end", pastEnd},
                                     {"no /Root", noRoot},
                                     {"nothing", QByteArray()},
                                     {"shorter than the keyword", QByteArray("%PDF")}}) {
        // Fresh budgets of values and inflated bytes for each call, as both are passed by pointer.
        qsizetype values = 1000000, inflate = 1 << 20;
        EXPECT_FALSE(readPdfCrossReference(file, &values, &inflate)) << name;
    }
    qsizetype values = 1000000, inflate = 1 << 20;
    auto sound = readPdfCrossReference(classic, &values, &inflate);
    ASSERT_TRUE(sound);
    // Seven in-use objects; the free entry 0 is not counted.
    EXPECT_EQ(sound->objects.size(), 7);
    EXPECT_EQ(sound->objects[3].offset, classic.indexOf("3 0 obj"));
}

// Sections that each declare predictor rows far longer than their data, chained back over as many
// sections as are allowed: reading them costs their bytes, not the rows they declare.
TEST(PdfCrossReference, DeclaredRowsCostNothingBeyondTheirData) {
    // A catalog whose page node has no kids, so the file is whole with sections that list nothing.
    QByteArray file = "%PDF-1.5\n" + written(1, "<< /Type /Catalog /Pages 2 0 R >>") +
                      written(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // A predictor byte and one seven-byte row of /W [1 4 2] data, unfiltered, matching /Length 8.
    const QByteArray row("\x02\x01\x00\x00\x00\x09\x00\x00", 8); // one short row of data
    qsizetype previous = -1;
    for (int section = 0; section < 1000; ++section) {
        const qsizetype at = file.size();
        // Each declared row is 32 colors × 16 bits × 1048576 columns, 64 MiB, while /Index [0 0]
        // lists no entries.
        file += written(
            3 + section,
            "<< /Type /XRef /Size 3 /Index [0 0] /W [1 4 2] /Root 1 0 R /DecodeParms << /Predictor 12 "
            "/Colors 32 /BitsPerComponent 16 /Columns 1048576 >>" +
                (previous < 0 ? QByteArray() : " /Prev " + QByteArray::number(previous)) +
                " /Length 8 >>\nstream\n" + row + "\nendstream");
        // Each section's /Prev points at the one before, so starting from the last walks back
        // through all 1000.
        previous = at;
    }
    file += startXref(previous);
    // inflate allows 64 MiB, a single declared row, far below the 1000 rows declared in all.
    qsizetype values = 1000000, inflate = 64 << 20;
    const auto table = readPdfCrossReference(file, &values, &inflate);
    ASSERT_TRUE(table); // sections that list nothing, each sound
    // /Index [0 0] in every section lists no object.
    EXPECT_TRUE(table->objects.isEmpty());
}

} // namespace
