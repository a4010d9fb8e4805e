#include "FreshMemory.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace FreshMemory {

void preferLargePages(const void* data, qsizetype bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (!data || bytes < kLargeBytes)
        return;
    constexpr std::uintptr_t kPage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(bytes)) & ~(kPage - 1);
    // Only whole 2 MB pages inside the buffer: the hint never reaches memory it does not own. A
    // refusal (no such pages here) leaves ordinary pages, so its result is of no use.
    if (end > first)
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

namespace {

// Whether the system gives large pages to memory that asks for them.
bool largePagesOnRequest() {
#if defined(Q_OS_LINUX)
    QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return file.open(QIODevice::ReadOnly) && !file.readAll().contains("[never]");
#else
    return false;
#endif
}

} // namespace

void preferLargePagesForNext(qsizetype bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE) && defined(__GLIBC__)
    static const bool available = largePagesOnRequest();
    if (!available || bytes < kLargeBytes)
        return;
    // glibc serves a block above its moving threshold from a mapping of its own, and raises the
    // threshold to the size of such a block once it is given back (up to 32 MB). After that, a
    // block this large comes from the top of the heap the thread's small blocks come from: hinted
    // and given back, it leaves the hint on the addresses those take next, untouched yet. Its
    // heap's room is also made in one step instead of a page at a time.
    constexpr qsizetype kBlock = qsizetype(30) << 20;
    constexpr int kMostBlocks = 2;
    const qsizetype block = std::min(bytes, kBlock);
    // Volatile: a compiler may leave out a block that is freed unused.
    void* volatile first = std::malloc(size_t(block));
    std::free(first);
    std::array<void*, kMostBlocks> blocks{};
    qsizetype left = bytes;
    for (void*& taken : blocks) {
        if (left < kLargeBytes)
            break;
        const qsizetype size = std::min(left, kBlock);
        taken = std::malloc(size_t(size));
        preferLargePages(taken, size);
        left -= size;
    }
    for (void* taken : blocks)
        std::free(taken);
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace FreshMemory
