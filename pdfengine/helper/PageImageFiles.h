#pragma once

#include "core/FileDescriptor.h"

#include <QImage>

// The page helper's memory file for page images: one sealed memory file, mapped and kept from one page
// to the next, each page laid on paper straight into its start, whatever the page's size, so long as it
// fits. Memory touched for the first time costs more than drawing a page of text (on the development
// machine, a virtual one, 30-100 ms for 10 MB under load), and so does cutting a file down (a readied
// 16 MB file cut to a 5 MB image took 4-8 ms there): a kept file's pages are in place and mapped, and it
// is never resized. A helper started ahead readies the file while it waits for its document. Reusing
// the file is safe because a helper answers one call at a time and the program has copied the last image
// out before it calls again. Readying is done a step at a time, so that a helper started ahead can take
// its document's first call as soon as it comes. A page larger than the file gets a new file of its size
// (rounded up to a MiB), which is kept in its place up to kKeptBytes; a larger one is dropped with the
// next page.
class PageImageFiles {
public:
    PageImageFiles() = default;
    ~PageImageFiles();
    PageImageFiles(const PageImageFiles&) = delete;
    PageImageFiles& operator=(const PageImageFiles&) = delete;

    // Readies a file of `bytes` bytes, mapped; readyStep touches its pages a step (a MiB) at a time, false
    // once all are. Pages not reached before the first page comes are touched by its laying.
    void ready(qsizetype bytes);
    bool readyStep();

    // The drawn page (the engine's, on a transparent background) laid on white paper at the start of the
    // sealed memory file (lines without padding): that file's descriptor, owned here and valid until the
    // next page; -1 when there is no memory for it. The file may be longer than the image.
    int lay(const QImage& drawn);

    static constexpr qsizetype kKeptBytes = 48 << 20;

private:
    struct File {
        FileDescriptor descriptor;
        uchar* pixels = nullptr;
        qsizetype length = 0; // the file's, sealed, and its mapping's
    };
    static File made(qsizetype length);
    static void unmap(File& file);

    File m_file;
    qsizetype m_touched = 0; // of a readied file
};
