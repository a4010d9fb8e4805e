#include "pdfengine/helper/PageImageFiles.h"

#include "pdfengine/PageOnPaper.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

uchar* mapped(int file, qsizetype length) {
    void* start = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    return start == MAP_FAILED ? nullptr : static_cast<uchar*>(start);
}

} // namespace

PageImageFiles::~PageImageFiles() {
    for (File& file : m_files)
        unmap(file);
    for (File& file : m_ready)
        unmap(file);
}

void PageImageFiles::unmap(File& file) {
    if (file.pixels)
        munmap(file.pixels, size_t(file.mapped));
    file.pixels = nullptr;
}

void PageImageFiles::ready(int files, qsizetype bytesEach) {
    for (int made = 0; made < files; ++made) {
        FileDescriptor file(memfd_create("tavrin-page", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        uchar* pixels = file.isOpen() && ftruncate(file.get(), off_t(bytesEach)) == 0
                            ? mapped(file.get(), bytesEach)
                            : nullptr;
        if (!pixels)
            return;
        m_ready.push_back(File{{}, std::move(file), pixels, bytesEach});
    }
}

bool PageImageFiles::readyStep() {
    constexpr qsizetype kStep = 1 << 20;
    qsizetype at = m_touched;
    for (File& file : m_ready) {
        if (at < file.mapped) {
            const qsizetype to = std::min(at + kStep, file.mapped);
            for (qsizetype page = at; page < to; page += 4096)
                static_cast<volatile uchar*>(file.pixels)[page] = 0;
            m_touched += to - at;
            return true;
        }
        at -= file.mapped;
    }
    return false;
}

PageImageFiles::File* PageImageFiles::fileOf(QSize size) {
    for (auto at = m_files.begin(); at != m_files.end(); ++at) {
        if (at->size == size) {
            m_files.splice(m_files.begin(), m_files, at);
            return &m_files.front();
        }
    }
    const qsizetype length = qsizetype(size.width()) * 4 * size.height();
    File file;
    const auto readied = std::find_if(m_ready.begin(), m_ready.end(),
                                      [&](const File& ready) { return ready.mapped >= length; });
    if (readied != m_ready.end()) {
        file = std::move(*readied);
        m_ready.erase(readied);
    } else {
        file.descriptor = FileDescriptor(memfd_create("tavrin-page", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    }
    file.size = size;
    // Cut to its size (the pages past it go, from the mapping too) and sealed, then mapped if it is new.
    if (!file.descriptor.isOpen() || ftruncate(file.descriptor.get(), off_t(length)) != 0 ||
        fcntl(file.descriptor.get(), F_ADD_SEALS, kSeals) != 0) {
        unmap(file);
        return nullptr;
    }
    if (!file.pixels) {
        file.pixels = mapped(file.descriptor.get(), length);
        file.mapped = length;
        if (!file.pixels)
            return nullptr;
    }
    m_files.push_front(std::move(file));
    // The newest stays, whatever its size, until the next page is laid.
    qsizetype kept = length;
    for (auto at = std::next(m_files.begin()); at != m_files.end();) {
        const qsizetype its = qsizetype(at->size.width()) * 4 * at->size.height();
        if (kept + its > kKeptBytes) {
            unmap(*at);
            at = m_files.erase(at);
        } else {
            kept += its;
            ++at;
        }
    }
    return &m_files.front();
}

int PageImageFiles::lay(const QImage& drawn) {
    File* file = fileOf(drawn.size());
    if (!file)
        return -1;
    layPageOnPaper(drawn, file->pixels, qsizetype(drawn.width()) * 4);
    return file->descriptor.get();
}
