#pragma once

#include <QtGlobal>
#include <cstddef>
#include <memory>

// Large buffers filled right after they are allocated (a save's delta, a file's JSON). On a virtual
// machine the first touch of each 4 KB page costs tens of microseconds, which for tens of megabytes
// costs more than filling them; backed by 2 MB pages, the same memory takes a few dozen faults. A
// hint only: where the system has no such pages the buffer behaves as before.
namespace FreshMemory {

// Below this a buffer holds too few whole 2 MB pages to matter.
inline constexpr qsizetype kLargeBytes = qsizetype(4) << 20;

// Asks for 2 MB pages under the whole 2 MB pages inside [data, data + bytes), memory allocated and
// not yet touched; does nothing for a buffer under kLargeBytes.
void preferLargePages(const void* data, qsizetype bytes);

// Reserves room for `count` elements in `list` (a QList), on large pages when that is large.
template <typename List> void reserve(List& list, qsizetype count) {
    list.reserve(count);
    preferLargePages(list.constData(), list.capacity() * qsizetype(sizeof(*list.constData())));
}

// An allocator for a std::vector that grows large: each new buffer is hinted before the vector moves
// its elements in, so the whole of it lands on large pages.
template <typename T> struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U> LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        T* data = std::allocator<T>().allocate(n);
        preferLargePages(data, qsizetype(n * sizeof(T)));
        return data;
    }
    void deallocate(T* data, std::size_t n) noexcept { std::allocator<T>().deallocate(data, n); }
    template <typename U> bool operator==(const LargePageAllocator<U>&) const noexcept { return true; }
};

} // namespace FreshMemory
