#pragma once

#include "ReaderPDFView.h"

#include <QPointer>

// A weak holder of the live PDF view: the view puts itself in, the reading pane reads it to convert
// points or read the selection. It never keeps the view alive and reads as empty once it is gone.
class PDFViewBox {
public:
    QPointer<ReaderPDFView> pdfView;
};
