#pragma once

#include <cstddef>

// A card's frame on the notes canvas, in canvas points.
struct CanvasRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const CanvasRect&) const = default;
};

size_t qHash(const CanvasRect& rect, size_t seed = 0) noexcept;
