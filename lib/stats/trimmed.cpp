// Trimmed means and the winsorized spread that goes with them: the mean a program pays, robust
// to the few figures a burst throws far out.
#include "stats/stats.h"

#include <algorithm>
#include <cmath>

namespace {

// The finite values in rising order: NaN and infinities drop out before anything is counted, so
// the trim counts, sums and divisors below see only values that have a place in an order.
std::vector<double> finiteSorted(const std::vector<double>& values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double v : values) {
        if (std::isfinite(v)) {
            kept.push_back(v);
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace

double meanOf(const std::vector<double>& values) {
    return trimmedMeanOf(values, 0.0);
}

std::size_t trimmedCount(std::size_t count, double share) {
    // The 1e-9 lets a product that rounding leaves just below a whole number still count as that
    // number. Share 0.1 of 10 values gives 1 at each end.
    return static_cast<std::size_t>(std::floor(share * static_cast<double>(count) + 1e-9));
}

double trimmedMeanOf(const std::vector<double>& values, double share) {
    const std::vector<double> kept = finiteSorted(values);
    const std::size_t g = trimmedCount(kept.size(), share);
    // This covers both no finite value at all (size 0, g 0) and a trim that leaves nothing. Either
    // way the result is 0 and there is no division by zero.
    if (kept.size() <= 2 * g) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = g; i < kept.size() - g; ++i) {
        sum += kept[i];
    }
    return sum / static_cast<double>(kept.size() - 2 * g);
}

double winsorizedVarianceOf(const std::vector<double>& values, double share) {
    std::vector<double> kept = finiteSorted(values);
    const std::size_t n = kept.size();
    const std::size_t g = trimmedCount(n, share);
    if (n < 2 || n <= 2 * g) {
        return 0.0;
    }
    // Each of the g lowest takes the lowest value kept and each of the g highest the highest kept.
    // For n 10 and g 1, kept[0] becomes kept[1] and kept[9] becomes kept[8].
    for (std::size_t i = 0; i < g; ++i) {
        kept[i] = kept[g];
        kept[n - 1 - i] = kept[n - 1 - g];
    }
    double mean = 0.0;
    for (const double v : kept) {
        mean += v;
    }
    mean /= static_cast<double>(n);
    double squares = 0.0;
    for (const double v : kept) {
        squares += (v - mean) * (v - mean);
    }
    // The divisor is n - 1 over all n values, the winsorized ones included.
    return squares / static_cast<double>(n - 1);
}
