#pragma once

#include "core/FileDescriptor.h"

#include <QImage>
#include <QSize>
#include <list>

// The page helper's memory files for page images: one sealed memory file per image size, mapped and kept
// from one page to the next, each page laid on paper straight into it. Memory touched for the first time
// costs more than drawing a page of text (on the development machine, a virtual one, 30-100 ms for 10 MB
// under load), and so does writing a page into a file (about 20 ms for 10 MB there): a kept file's pages
// are in place and mapped. A helper started ahead readies a few files while it waits for its document, from
// which its first pages' files are cut. Reusing a file is safe because a helper answers one call at a time
// and the program has copied the last image out before it calls again. Readying is done a step at a time,
// so that a helper started ahead can take its document's first call as soon as it comes. Only the most
// recently used files are kept, up to a bound in bytes; a larger image has a file of its own, dropped with
// the next page.
class PageImageFiles {
public:
    PageImageFiles() = default;
    ~PageImageFiles();
    PageImageFiles(const PageImageFiles&) = delete;
    PageImageFiles& operator=(const PageImageFiles&) = delete;

    // Readies `files` memory files of `bytesEach` bytes, mapped, to be cut to the size of the first pages'
    // images; readyStep touches their pages a step (a MiB) at a time, false once all are. Pages not
    // reached before the first page comes are touched by its laying.
    void ready(int files, qsizetype bytesEach);
    bool readyStep();

    // The drawn page (the engine's, on a transparent background) laid on white paper in the sealed memory
    // file of its size: that file's descriptor, owned here and valid until the next page; -1 when there is
    // no memory for it.
    int lay(const QImage& drawn);

    static constexpr qsizetype kKeptBytes = 48 << 20;

private:
    struct File {
        QSize size;
        FileDescriptor descriptor;
        uchar* pixels = nullptr;
        qsizetype mapped = 0; // the mapping's length, which a file cut from a readied one outlasts
    };
    static void unmap(File& file);
    File* fileOf(QSize size);

    std::list<File> m_files; // most recently used first
    std::list<File> m_ready; // not yet cut to a size
    qsizetype m_touched = 0; // of the readied files, one after the other
};
