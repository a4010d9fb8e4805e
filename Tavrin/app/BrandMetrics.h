#pragma once

// The sizes of the sign-in brand column, derived from its width W. Each product is first raised to
// its lower bound, then lowered to its upper bound.
struct BrandMetrics {
    double width = 0;
    double edgePadding = 0;  // P = W × 0.062, 22…44
    double headlineSize = 0; // H = W × 0.052, 23…37
    double bodySize = 0;     // B = W × 0.021, 11.5…14.5

    static BrandMetrics forWidth(double width);

    double pitchSpacing() const { return headlineSize * 0.43; }
    double taglineLineSpacing() const { return headlineSize * 0.11; }
    double featureDotTopPadding() const { return bodySize * 0.55; }
    double pitchTrailingPadding() const { return edgePadding + 8; }

    bool operator==(const BrandMetrics&) const = default;
};
