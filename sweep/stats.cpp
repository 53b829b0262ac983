// Median and range, least squares and the tie rule of the answer.
#include "sweep/stats.h"

#include <algorithm>

// Values arrive by copy, so the sort leaves the caller's vector alone; without values every figure
// stays 0. For {3, 1, 2} the sorted middle gives a median of 2, and for {4, 1, 3, 2} the two
// middle values give (2 + 3) / 2 = 2.5.
Spread spreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    spread.low = values.front();
    spread.high = values.back();
    return spread;
}

LineFit leastSquares(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<double>& weights) {
    LineFit fit;
    // Only the first n pairs count, so any extra x or y values are ignored.
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) {
        return fit;
    }
    // Points beyond the end of `weights` weigh 1.
    auto weight = [&](std::size_t i) { return i < weights.size() ? weights[i] : 1.0; };
    double total = 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        total += weight(i);
        meanX += weight(i) * x[i];
        meanY += weight(i) * y[i];
    }
    // A zero or negative sum of weights leaves no mean, so the fit stays invalid.
    if (total <= 0.0) {
        return fit;
    }
    meanX /= total;
    meanY /= total;
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += weight(i) * (x[i] - meanX) * (x[i] - meanX);
        sxy += weight(i) * (x[i] - meanX) * (y[i] - meanY);
    }
    // sxx is zero when every weighted x is the same, which would make the slope a division by
    // zero.
    if (sxx <= 0.0) {
        return fit;
    }
    fit.valid = true;
    fit.slope = sxy / sxx;
    // The line passes through the weighted mean point.
    fit.fixed = meanY - fit.slope * meanX;
    return fit;
}

bool tied(const Spread& a, const Spread& b) {
    // Touching ends count as a tie: [1, 2] and [2, 3] are tied.
    return a.low <= b.high && b.low <= a.high;
}

Ranking bestOf(const std::vector<Spread>& candidates, bool lowerIsBetter) {
    Ranking ranking;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double m = candidates[i].median;
        // The comparison is strict, so among equal medians the earliest index stays best.
        if (ranking.best < 0 || (lowerIsBetter ? m < candidates[ranking.best].median
                                               : m > candidates[ranking.best].median)) {
            ranking.best = static_cast<int>(i);
        }
    }
    if (ranking.best < 0) {
        return ranking;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (static_cast<int>(i) != ranking.best && tied(candidates[i], candidates[ranking.best])) {
            ranking.ties.push_back(static_cast<int>(i));
        }
    }
    // The order among candidates with equal medians is not fixed, because std::sort is not stable.
    std::sort(ranking.ties.begin(), ranking.ties.end(), [&](int a, int b) {
        return lowerIsBetter ? candidates[a].median < candidates[b].median
                             : candidates[a].median > candidates[b].median;
    });
    return ranking;
}
