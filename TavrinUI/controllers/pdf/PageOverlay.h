#pragma once

#include "ReaderAnnotation.h"

#include <QByteArray>
#include <QObject>
#include <optional>

// One page's overlay on screen, as its annotation source sees it: the PDF view builds it (a widget)
// and the source keeps its two layers current until the view reports its end.
class PageOverlay {
public:
    virtual qint64 pageIndex() const = 0;
    // The page's text annotations, drawn in the lower layer.
    virtual void setAnnotations(const QList<ReaderAnnotation>& annotations) = 0;
    // The page's ink as page ink JSON, drawn in the upper layer; absent or unreadable bytes draw none.
    virtual void setDrawing(const std::optional<QByteArray>& ink) = 0;
    // The QObject behind the overlay, so that a source never touches one that was destroyed.
    virtual QObject* overlayObject() = 0;

protected:
    ~PageOverlay() = default;
};
