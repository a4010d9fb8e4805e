#pragma once

#include "pdfengine/PdfObjectParser.h"

#include <QByteArrayView>
#include <QHash>
#include <optional>

// Where a file's cross-reference sections say each object lies: what a PDF engine reads to find
// objects without looking through the whole file.
struct PdfCrossReference {
    struct Location {
        qsizetype offset = -1; // of the object's "n g obj" header, for an object stored plainly
        int stream = 0;        // otherwise the object stream holding it,
        int index = 0;         // and its place there
        bool inStream() const { return offset < 0; }
    };

    QHash<int, Location> objects; // the newest section's word counts for each object
    PdfValue root;                // the newest trailer's /Root
};

// Reads every section from the last "startxref" back along /Prev (and /XRefStm), in classic tables
// and compressed cross-reference streams alike. Gives nothing when a section is missing, malformed,
// loops or names no catalog: such a file is read by looking through it instead. Bounded in sections,
// entries (no more than the file could hold) and decompressed bytes; valueBudget and
// inflateAllowance count down and are shared with the rest of the file's reading.
std::optional<PdfCrossReference> readPdfCrossReference(QByteArrayView bytes, qsizetype* valueBudget,
                                                       qsizetype* inflateAllowance);

// Decodes a stream's data as its /Filter and /DecodeParms say, for the few encodings that file
// structure uses: none or FlateDecode, with or without a PNG predictor. Nothing for anything else,
// for corrupt data and past maxOutput bytes.
std::optional<QByteArray> decodePdfStream(const PdfValue& dict, QByteArrayView raw, qsizetype maxOutput);
// The same into `into`, whose allocation is kept and reused; false for what gives nothing above.
bool decodePdfStream(const PdfValue& dict, QByteArrayView raw, qsizetype maxOutput, QByteArray& into);
