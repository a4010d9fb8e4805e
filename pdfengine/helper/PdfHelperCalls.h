#pragma once

#include "core/Result.h"
#include "pdfengine/CheckedFrames.h"
#include "pdfengine/PdfEngineDocument.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

// What the program and a page helper (tavrin-pdf-helper) say to each other: the program makes one call
// at a time on a document's helper, which answers it before the next. Each call and answer is a
// CheckedFrames frame marked "PHLP" whose number is the call's; an answer is taken only as the answer to
// the call that waits for it (a kind that call may be answered with, its number, a payload that reads
// whole, numbers in range). An image's pixels travel beside its answer, as a sealed memory file
// (PdfHelperChannel), never in a frame.
//
// Payloads, little-endian: i32 and u32 numbers, f64 coordinates (finite), text as a u32 count of UTF-16
// units and the units; a list as a u32 count and its items; a rectangle as x, y, width, height.
namespace PdfHelperCalls {

inline constexpr char kMark[] = "PHLP";
// Far above any page's text or hits (a page of tiny type holds a few hundred kilobytes), far below what
// would hurt the program to hold.
inline constexpr quint32 kMaxPayload = 16u << 20;
// The most pages a document may have as the helper's engine counts them (as many as the page-tree
// reader reads): each costs the program its page's geometry.
inline constexpr int kMaxPages = 200000;
// The longest needle a search sends (UTF-16 units): far more than anyone types.
inline constexpr int kMaxNeedle = 4096;

enum class Kind : quint8 {
    // Calls
    Open = 'o',             // the document travels beside it, as a descriptor
    Sizes = 's',            // every page's size
    Render = 'r',           // page, image size, scaled size, clip
    AllText = 't',          // page
    SelectionAt = 'i',      // page, start, count
    SelectionBetween = 'b', // page, two points
    Find = 'f',             // page, needle
    // Answers
    Opened = 'O',    // page count, the first page's size (0 x 0 without pages)
    NotOpened = 'N', // why: PdfEngineLoad (NeedsPassword or NotOpened)
    PageSizes = 'S', // every page's size, as many as the document has pages
    Image = 'I',     // width, height, bytes per line of an opaque 32-bit image; its memory file beside it
    NoImage = 'X',   // the engine drew nothing
    Selection = 'T', // valid, start, end, bounding rectangle, bounds, text
    Hits = 'H',      // each hit's rectangles
    TooLarge = 'L',  // the engine's answer is larger than a frame may be
};

struct Call {
    Kind kind = Kind::Open;
    int page = 0;
    // Render (PdfEngineDocument::render's arguments)
    QSize imageSize;
    QSize scaledSize;
    QRect clip;
    // SelectionAt
    int start = 0;
    int count = 0;
    // SelectionBetween
    QPointF from;
    QPointF to;
    // Find
    QString needle;
};

struct Answer {
    Kind kind = Kind::NoImage;
    // Opened
    int pageCount = 0;
    QSizeF firstPageSize;
    // NotOpened
    PdfEngineLoad refusal = PdfEngineLoad::NotOpened;
    // PageSizes
    QList<QSizeF> sizes;
    // Image
    QSize imageSize;
    int bytesPerLine = 0;
    // Selection
    PdfEngineSelection selection;
    // Hits
    QList<QList<QRectF>> hits;
};

QByteArray encode(const Call& call, quint32 number);
QByteArray encode(const Answer& answer, quint32 number);

// The call a frame holds, or nothing when it holds none (the helper's reading of the program's calls).
std::optional<Call> decodeCall(const CheckedFrames::Frame& frame);
// The answer a frame gives to `call` on a document of `pageCount` pages (-1 before it is opened), or why
// it gives none.
Result<Answer, QString> decodeAnswer(const CheckedFrames::Frame& frame, const Call& call, int pageCount);

} // namespace PdfHelperCalls
