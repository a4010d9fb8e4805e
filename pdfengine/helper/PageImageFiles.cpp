#include "pdfengine/helper/PageImageFiles.h"

#include "pdfengine/PageOnPaper.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
constexpr qsizetype kMiB = 1 << 20;
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // Linux 5.14; older kernels refuse it, and touching alone fills
#endif

} // namespace

PageImageFiles::~PageImageFiles() {
    unmap(m_file);
}

void PageImageFiles::unmap(File& file) {
    if (file.pixels)
        munmap(file.pixels, size_t(file.length));
    file.pixels = nullptr;
}

// A memory file of `length` bytes, sealed at that length and mapped; none when there is no memory.
PageImageFiles::File PageImageFiles::made(qsizetype length) {
    File file;
    file.descriptor = FileDescriptor(memfd_create("tavrin-page", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.descriptor.isOpen() || ftruncate(file.descriptor.get(), off_t(length)) != 0 ||
        fcntl(file.descriptor.get(), F_ADD_SEALS, kSeals) != 0)
        return {};
    void* start = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, file.descriptor.get(), 0);
    if (start == MAP_FAILED)
        return {};
    file.pixels = static_cast<uchar*>(start);
    file.length = length;
    return file;
}

void PageImageFiles::ready(qsizetype bytes) {
    unmap(m_file);
    m_file = made(bytes);
    m_touched = 0;
}

bool PageImageFiles::readyStep() {
    if (!m_file.pixels || m_touched >= m_file.length)
        return false;
    const qsizetype to = std::min(m_touched + kMiB, m_file.length);
    // The kernel fills the step's pages in one call (where it can), which halves what touching them one
    // by one costs on a virtual machine; the first touch that follows still costs a little.
    madvise(m_file.pixels + m_touched, size_t(to - m_touched), kPopulateWrite);
    for (qsizetype page = m_touched; page < to; page += 4096)
        static_cast<volatile uchar*>(m_file.pixels)[page] = 0;
    m_touched = to;
    return true;
}

int PageImageFiles::lay(const QImage& drawn) {
    const qsizetype length = qsizetype(drawn.width()) * 4 * drawn.height();
    const bool fits = m_file.pixels && m_file.length >= length;
    // A file past the bound is kept only while pages as large as it come.
    if (!fits || (m_file.length > kKeptBytes && length <= kKeptBytes)) {
        unmap(m_file);
        m_file = made((length + kMiB - 1) / kMiB * kMiB);
        m_touched = m_file.length;
        if (!m_file.pixels)
            return -1;
    }
    layPageOnPaper(drawn, m_file.pixels, qsizetype(drawn.width()) * 4);
    return m_file.descriptor.get();
}
