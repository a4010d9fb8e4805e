#pragma once

#include <QByteArrayView>
#include <QList>
#include <QRectF>
#include <memory>
#include <optional>
#include <utility>

struct PdfValue;

// Where a page's visible area lies in its own user space and how it is turned for display: what
// QtPdf does not tell but page-space geometry needs. QRectF here holds PDF coordinates: x, y is the
// lower-left corner and y grows upwards.
struct PdfPageBox {
    QRectF cropBox;       // the crop box clipped to the media box, or the media box
    int quarterTurns = 0; // /Rotate in clockwise quarter turns, 0..3

    bool operator==(const PdfPageBox&) const = default;
};

// What reading a file's page tree found.
struct PdfPageTree {
    enum class Status {
        Read,       // pages holds every page
        Unreadable, // no page tree was found, or reading it reached a limit
        Damaged,    // the tree is no tree: a node is reached twice (a cycle or a shared node), or it
                    // is deeper than any real file's; PDF engines may loop on such a file for ever.
                    // Also where the objects, read the engine's way, make such a tree (see
                    // pdfEnginePageWalk), though this reader finds none
        TooCostly,  // a PDF engine would look through far too much of it: a file over 64 MB whose
                    // table does not lead to its pages (it would be looked through whole), one
                    // with over a megabyte of blanks before its first object, or one whose objects
                    // run on into each other far beyond its size
    };
    Status status = Status::Unreadable;
    QList<PdfPageBox> pages; // in page order; empty unless Read
};

// How objects are found.
enum class PdfObjectLookup {
    Both,  // through the cross-reference table, and by looking through the file as well
    Table, // only through the cross-reference table: Unreadable when it is missing or misleads
    Scan,  // only by looking through the file for object headers
};

// Reads every page's box and rotation from the file's page tree, in page order, following
// inheritance from parent nodes; objects inside compressed object streams are read too. Bounded in
// depth, values per object and per file, objects per stream and decompressed bytes per file, and
// linear in the number of objects. Reading both ways (the default), the tree is Damaged when either
// finds damage, and the pages are those the table leads to when it is sound. Stream data is stepped
// over, so a file in memory that is mapped from disk has little of it read. A file over 64 MB is
// read through its table alone, never looked through.
PdfPageTree readPdfPageTree(QByteArrayView bytes, PdfObjectLookup lookup = PdfObjectLookup::Both);
// The pages of a tree that reads, or nothing.
std::optional<QList<PdfPageBox>> readPdfPageBoxes(QByteArrayView bytes);

// A file's objects as its page tree was read through them (the same way readPdfPageTree reads),
// kept so that the pages' content can be read afterwards. The bytes must outlive it. Safe to use from
// several threads at once (readers of different pages share one): objects are read as they are first
// asked for, under a lock, and a value handed out is never changed or moved afterwards.
class PdfFileObjects {
public:
    explicit PdfFileObjects(QByteArrayView bytes, PdfObjectLookup lookup = PdfObjectLookup::Both);
    ~PdfFileObjects();

    const PdfPageTree& tree() const;
    // A page's dictionary and the resources it has or inherits; nullptr beyond the pages of a tree
    // that reads.
    const PdfValue* page(int index) const;
    const PdfValue* resources(int index) const;
    // Follows references to the value they name; nullptr for a missing object.
    const PdfValue* resolve(const PdfValue* value);
    // A stream object's data, decoded, given a reference to it; nothing for anything decodePdfStream
    // cannot decode, and past maxOutput bytes.
    std::optional<QByteArray> streamData(const PdfValue* reference, qsizetype maxOutput);
    // A stream object's dictionary and its data as stored (not decoded), given a reference to it; the
    // data lies within the file's bytes.
    std::optional<std::pair<const PdfValue*, QByteArrayView>> rawStream(const PdfValue* reference);
    // Whether reading has hit one of the file's limits: what it gives since may be incomplete.
    bool limitReached() const;

private:
    struct Reading;
    void readTree(QByteArrayView bytes, PdfObjectLookup lookup);
    void refuseWhereTheEngineMayLoop();
    std::unique_ptr<Reading> m_reading;
};
