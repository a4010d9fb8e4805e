#pragma once

#include "pdfengine/Quad.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <compare>
#include <utility>

class PdfDocument;

// A caret position in the document's text: a page and a character index on it (0..count).
struct TextPosition {
    int page = 0;
    int index = 0;
    auto operator<=>(const TextPosition&) const = default;
};

// What a selection covers, measured: its text exactly as selected (line ends as "\n", pages joined
// by a line end) and one quad per selected line in page space. Lines of 1 x 1 point or less are left
// out.
struct SelectedLines {
    QString text;
    QMap<int, QList<Quad>> quadsByPage;
    bool isEmpty() const { return quadsByPage.isEmpty(); }
    bool operator==(const SelectedLines&) const = default;
};

// A text selection made by dragging from `anchor` to `focus`, in either direction, possibly across
// pages.
struct TextSelection {
    TextPosition anchor;
    TextPosition focus;

    bool isEmpty() const { return anchor == focus; }
    TextPosition start() const { return std::min(anchor, focus); }
    TextPosition end() const { return std::max(anchor, focus); }

    // The character range [first, last) the selection covers on a page of `count` characters; empty
    // (first == last) for a page outside it.
    std::pair<int, int> rangeOnPage(int page, int count) const;

    SelectedLines measure(PdfDocument& document) const;

    // Joins the text rectangles of a run (in reading order) into one rectangle per line: a rectangle
    // joins the line before it when their vertical extents overlap by at least half of the lower one.
    static QList<QRectF> groupIntoLines(const QList<QRectF>& rects);

    bool operator==(const TextSelection&) const = default;
};
