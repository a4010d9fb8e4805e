#pragma once

#include "pdfengine/PageGeometry.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class PdfFileObjects;

// Quick images of scanned pages, drawn from each page's one JPEG image without the PDF engine (whose
// render of a scan takes a third of a second or more, and longer at lower resolutions) and off its
// process-wide lock. Safe to use from several threads at once: finding a page's image is brief and one
// at a time, the decoding runs in parallel. The file's objects are read from a mapping of it, but an
// image's data is read from the file rather than the mapping, so that decoding every page of a large
// scan does not leave the whole file in the process's memory.
class QuickPageImages {
public:
    // The document's source as read again here: a file by its path, or bytes in memory. pageCount is
    // the engine's: a file whose page tree reads otherwise gets no quick images. `objects`, when given,
    // are the file's objects as the document's page tree was read through them, from bytes starting at
    // `base` that outlive this (the document's own mapping of its file): kept, so that the file is not
    // read a second time; otherwise they are read on first use.
    QuickPageImages(QString path, QByteArray bytes, int pageCount,
                    std::shared_ptr<PdfFileObjects> objects = nullptr, const char* base = nullptr);
    ~QuickPageImages();

    // The page at a fraction of fullSize (display orientation), or a null image when the page is not
    // a single JPEG image or its data does not decode.
    QImage image(int page, const PageGeometry& geometry, QSize fullSize);

private:
    void openLocked();
    void keepIfThePagesAgree();

    QMutex m_mutex;
    QString m_path;
    QByteArray m_bytes;
    std::unique_ptr<QFile> m_file;
    const char* m_base = nullptr; // of the bytes the objects are read from
    bool m_opened = false;
    std::shared_ptr<PdfFileObjects> m_objects;
    int m_pageCount = 0;
    std::vector<bool> m_noImage; // pages known to be no single JPEG
};
