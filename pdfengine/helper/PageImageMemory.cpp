#include "pdfengine/helper/PageImageMemory.h"

#include <QMutex>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Block {
    uchar* data = nullptr;
    qint64 capacity = 0;
    std::weak_ptr<PageImageMemory::Kept> owner;
};

void freeBlock(Block* block) {
    std::free(block->data);
    delete block;
}

} // namespace

struct PageImageMemory::Kept {
    explicit Kept(qint64 limit) : limit(limit) {}
    ~Kept() {
        for (Block* block : blocks)
            freeBlock(block);
    }

    // Keeps a block let go, the oldest kept dropped to make room.
    void keep(Block* block) {
        QMutexLocker locker(&lock);
        if (block->capacity > limit) {
            locker.unlock();
            freeBlock(block);
            return;
        }
        std::vector<Block*> dropped;
        while (bytes + block->capacity > limit) {
            dropped.push_back(blocks.front());
            bytes -= blocks.front()->capacity;
            blocks.erase(blocks.begin());
        }
        blocks.push_back(block);
        bytes += block->capacity;
        locker.unlock();
        for (Block* old : dropped)
            freeBlock(old);
    }

    // The smallest kept block of at least `length` bytes and at most twice as many (and a MiB): a page's
    // part, asked for first, may take a whole page's block, so that the whole page after it gets another.
    Block* fitting(qint64 length) {
        QMutexLocker locker(&lock);
        auto best = blocks.end();
        for (auto at = blocks.begin(); at != blocks.end(); ++at) {
            const qint64 capacity = (*at)->capacity;
            if (capacity >= length && capacity <= 2 * length + (1 << 20) &&
                (best == blocks.end() || capacity < (*best)->capacity))
                best = at;
        }
        if (best == blocks.end())
            return nullptr;
        Block* block = *best;
        blocks.erase(best);
        bytes -= block->capacity;
        return block;
    }

    mutable QMutex lock;
    const qint64 limit;
    qint64 bytes = 0;
    std::vector<Block*> blocks; // oldest first
};

namespace {

void letGo(void* info) {
    auto* block = static_cast<Block*>(info);
    if (const auto kept = block->owner.lock())
        kept->keep(block);
    else
        freeBlock(block);
}

} // namespace

PageImageMemory::PageImageMemory(qint64 keptBytes) : m_kept(std::make_shared<Kept>(keptBytes)) {}

PageImageMemory::~PageImageMemory() = default;

QImage PageImageMemory::take(QSize size) {
    if (size.isEmpty())
        return {};
    const qint64 bytesPerLine = qint64(size.width()) * 4;
    const qint64 length = bytesPerLine * size.height();
    Block* block = m_kept->fitting(length);
    if (!block) {
        // A MiB at a time, so that the next page of a slightly other size fits it.
        const qint64 capacity = (length + (1 << 20) - 1) / (1 << 20) * (1 << 20);
        auto* data = static_cast<uchar*>(std::malloc(size_t(capacity)));
        if (!data)
            return {};
        // Touched here, so that the copy into it lands in pages this process has touched: a page first
        // filled by the kernel was faulted in again by the paint's first read of it on the development
        // machine, which doubled the GUI thread's time per scroll frame.
        for (qint64 at = 0; at < capacity; at += 4096)
            static_cast<volatile uchar*>(data)[at] = 0;
        block = new Block{data, capacity, m_kept};
    }
    QImage image(block->data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, letGo, block);
    if (image.isNull())
        letGo(block);
    return image;
}

qint64 PageImageMemory::keptBytes() const {
    QMutexLocker locker(&m_kept->lock);
    return m_kept->bytes;
}
