#pragma once

// The q-quantile of the samples by the nearest-rank rule (0 for none): what
// the benchmarks that time single events report beside their median.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qelt::bench
{

inline double percentile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::ceil(q * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

} // namespace qelt::bench
