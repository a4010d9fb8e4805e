#pragma once

#include <QImage>
#include <QSize>
#include <memory>

// Memory for the page images the program copies out of its page helpers, kept for the next image once an
// image is let go. A process's first touch of a page of memory costs on the development machine (a
// virtual one) whether or not the kernel has it at hand, and the first image of a new view often got
// memory fresh from the system: its copy took 1,199 page faults and 15-30 ms for 5 MB, on the first
// screen's path, where the engine in the program lays the page into memory it has used before. Kept
// memory is bounded (keptBytes), apart from the views' own bounds on the images they hold; an image too
// large for it is freed when let go, as before. Thread-safe: images are let go on any thread.
class PageImageMemory {
public:
    static constexpr qint64 kKeptBytes = 24 << 20;

    explicit PageImageMemory(qint64 keptBytes = kKeptBytes);
    ~PageImageMemory();
    PageImageMemory(const PageImageMemory&) = delete;
    PageImageMemory& operator=(const PageImageMemory&) = delete;

    // An RGB32 image of `size` (lines without padding) over memory this process has touched: the smallest
    // kept block that holds it and is at most twice its size, else new memory touched here; its pixels are
    // undefined. A null image when there is no memory for it. The image may outlive this.
    QImage take(QSize size);

    // What is kept now, ready for the next images.
    qint64 keptBytes() const;

    struct Kept;

private:
    std::shared_ptr<Kept> m_kept;
};
