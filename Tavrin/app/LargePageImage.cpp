/*
 * On Linux, maps a fresh anonymous region aligned to a 2 MB boundary and asks for huge pages with
 * madvise. It wraps that region in a QImage whose cleanup callback unmaps it. Other systems, empty
 * sizes, failed mappings and images under a quarter of a large page get a plain QImage.
 */
#include "LargePageImage.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
#ifdef Q_OS_LINUX
constexpr size_t kLargePage = size_t(2) << 20;
// Below this, the large page's clearing would cost more than the faults it saves.
constexpr size_t kWorthwhile = kLargePage / 4;

struct Mapping {
    void* at;
    size_t length;
};

// The QImage cleanup callback: it unmaps the aligned range recorded at creation and frees that
// record.
void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->at, mapping->length);
    delete mapping;
}
#endif
} // namespace

QImage largePageImage(QSize size, QImage::Format format) {
#ifdef Q_OS_LINUX
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 32 bits: width 3 at 24 bits is 72 bits, rounded up to 96 bits, which is
    // 12 bytes.
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(qMax(0, size.height()));
    if (!size.isEmpty() && depth > 0 && bytes >= kWorthwhile) {
        // Rounded up to whole large pages, so 600 KB becomes 2 MB.
        const size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        // Mapped with room to start on a large page's boundary; the rest is given back.
        void* mapped =
            mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            auto* base = static_cast<uchar*>(mapped);
            // Rounds base up to the next 2 MB boundary; the extra kLargePage that was mapped
            // ensures length bytes still fit after start.
            auto* start = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(base) + kLargePage - 1) &
                                                   ~uintptr_t(kLargePage - 1));
            // Gives back the slack before start and after start + length, leaving exactly the
            // range that Mapping records.
            if (start > base)
                munmap(base, size_t(start - base));
            if (uchar* end = base + length + kLargePage; end > start + length)
                munmap(start + length, size_t(end - (start + length)));
            madvise(start, length, MADV_HUGEPAGE);
            return QImage(start, size.width(), size.height(), bytesPerLine, format, unmap,
                          new Mapping{start, length});
        }
    }
#endif
    return QImage(size, format);
}
