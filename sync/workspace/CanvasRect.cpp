/*
 * Hashes a canvas frame from its four coordinates, the same members its equality compares.
 */
#include "sync/workspace/CanvasRect.h"

#include "sync/workspace/RecordHash.h"

size_t qHash(const CanvasRect& rect, size_t seed) noexcept {
    return RecordHash::combine(seed, rect.x, rect.y, rect.width, rect.height);
}
