#pragma once

#include "pdfengine/Quad.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

// The selected passage as the PDF view reports it with a menu action.
struct SelectionInfo {
    QMap<qint64, QList<Quad>> quadsByPage; // page index -> one quad per selected line, page space
    QString quote;                         // the selected text, not trimmed
    QRectF anchorRectInView;               // union of the lines' rectangles in the PDF view's coordinates

    bool operator==(const SelectionInfo&) const = default;
};
