#pragma once

#include <algorithm>
#include <vector>

// The value at fraction `p` of the sorted values (nearest rank, rounded): 0.5 the median, 1.0 the
// largest; 0 for no values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}
