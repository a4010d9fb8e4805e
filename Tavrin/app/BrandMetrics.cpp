/*
 * Derives the brand column's sizes by clamping products of its width.
 */
#include "BrandMetrics.h"

#include <algorithm>

namespace {
double bounded(double value, double lower, double upper) {
    return std::min(std::max(value, lower), upper);
}
} // namespace

BrandMetrics BrandMetrics::forWidth(double width) {
    BrandMetrics metrics;
    metrics.width = width;
    // At width 500 the padding is 31; at width 300, 18.6 is raised to 22.
    metrics.edgePadding = bounded(width * 0.062, 22, 44);
    metrics.headlineSize = bounded(width * 0.052, 23, 37);
    metrics.bodySize = bounded(width * 0.021, 11.5, 14.5);
    return metrics;
}
