// Medians and intervals, the rank tests, Holm's correction and least squares.
#include "stats/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Only finite values have a place in an order: a NaN compares false with everything, which
// breaks sorting and every search in the sorted values.
std::vector<double> finiteOnly(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
        values.end());
    return values;
}

} // namespace

std::size_t finiteCount(const std::vector<double>& values) {
    return static_cast<std::size_t>(
        std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
}

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    values = finiteOnly(std::move(values));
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
    // Two x values count as one when the weighted spread of x is below this share of their
    // magnitude: a difference that small may be rounding alone, and the slope would be noise.
    const double leastSpread = 1e-10;
    LineFit fit;
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<std::size_t> kept;
    std::vector<double> weight;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = i < weights.size() ? weights[i] : 1.0;
        // A point of weight 0 adds nothing to the fit, so it cannot make a second x either.
        if (std::isfinite(x[i]) && std::isfinite(y[i]) && std::isfinite(w) && w > 0.0) {
            kept.push_back(i);
            weight.push_back(w);
        }
    }
    if (kept.size() < 2) {
        return fit;
    }
    // Measured from the first point kept, so that x values far from zero but close together
    // keep their differences.
    const double originX = x[kept[0]];
    const double originY = y[kept[0]];
    double total = 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    double magnitude = 0.0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        total += weight[k];
        meanX += weight[k] * (x[kept[k]] - originX);
        meanY += weight[k] * (y[kept[k]] - originY);
        magnitude = std::max(magnitude, std::fabs(x[kept[k]]));
    }
    meanX /= total;
    meanY /= total;
    double sxx = 0.0;
    double sxy = 0.0;
    double offX = 0.0;
    double offY = 0.0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const double dx = x[kept[k]] - originX - meanX;
        const double dy = y[kept[k]] - originY - meanY;
        sxx += weight[k] * dx * dx;
        sxy += weight[k] * dx * dy;
        offX += weight[k] * dx;
        offY += weight[k] * dy;
    }
    // The deviations sum to zero but for the rounding of the means; taking out what they sum
    // to removes that rounding from the squares.
    sxx -= offX * offX / total;
    sxy -= offX * offY / total;
    if (!(std::isfinite(sxx) && std::sqrt(sxx / total) > leastSpread * magnitude)) {
        return fit;
    }
    const double slope = sxy / sxx;
    const double fixed = originY + meanY - slope * (originX + meanX);
    if (!std::isfinite(slope) || !std::isfinite(fixed)) {
        return fit;
    }
    fit.valid = true;
    fit.slope = slope;
    fit.fixed = fixed;
    return fit;
}

double medianOf(std::vector<double> values) {
    return spreadOf(std::move(values)).median;
}

double lowerQuartileOf(std::vector<double> values) {
    values = finiteOnly(std::move(values));
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 4];
}

double upperQuartileOf(std::vector<double> values) {
    values = finiteOnly(std::move(values));
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[(3 * (values.size() - 1) + 3) / 4];
}

namespace {

// The upper tail of the standard normal distribution.
double normalAbove(double z) {
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// Mean ranks of values already in rising order, doubled so that a rank shared by an even
// number of equal values (a half) stays a whole number; and the sum of t^3 - t over the groups
// of t equal values, which the normal approximation's variance needs.
struct Ranks {
    std::vector<long long> doubled;
    double tieSum = 0.0;
};

Ranks ranksOfSorted(const std::vector<double>& sorted) {
    Ranks ranks;
    const std::size_t n = sorted.size();
    ranks.doubled.resize(n);
    std::size_t first = 0;
    while (first < n) {
        std::size_t last = first;
        while (last + 1 < n && sorted[last + 1] == sorted[first]) {
            ++last;
        }
        // Ranks first + 1 .. last + 1 averaged, then doubled.
        const long long shared = static_cast<long long>(first) + static_cast<long long>(last) + 2;
        for (std::size_t i = first; i <= last; ++i) {
            ranks.doubled[i] = shared;
        }
        const auto t = static_cast<double>(last - first + 1);
        ranks.tieSum += t * t * t - t;
        first = last + 1;
    }
    return ranks;
}

// The sign patterns of ranks 1 to n with a sum of positive ranks at least s, for every s: what
// Wilcoxon's exact p counts when no two magnitudes are equal. Counted once for each n; the tests
// run again after every new ratio, and their intervals many times over.
const std::vector<std::uint64_t>& untiedTails(std::size_t n) {
    static std::mutex guard;
    static std::map<std::size_t, std::vector<std::uint64_t>> counted;
    const std::lock_guard<std::mutex> lock(guard);
    auto found = counted.find(n);
    if (found == counted.end()) {
        const std::size_t top = n * (n + 1) / 2;
        std::vector<std::uint64_t> ways(top + 1, 0);
        ways[0] = 1;
        std::size_t reach = 0;
        for (std::size_t r = 1; r <= n; ++r) {
            reach += r;
            for (std::size_t s = reach; s >= r; --s) {
                ways[s] += ways[s - r];
            }
        }
        std::vector<std::uint64_t> above(top + 2, 0);
        for (std::size_t s = top + 1; s-- > 0;) {
            above[s] = above[s + 1] + ways[s];
        }
        found = counted.emplace(n, std::move(above)).first;
    }
    return found->second;
}

// Mann-Whitney is exact when the smaller sample has at most this many values and the two sizes
// multiply to at most mostExactProduct: the count below takes about m * m * n steps and m * n
// numbers, tens of milliseconds at 50 against 20 000. It is the smaller sample that makes the
// normal approximation poor: one value against a thousand is off twentyfold.
const std::size_t mostExactSmaller = 50;
const std::size_t mostExactProduct = 1000000;

// The exact distribution of U, the count of pairs (one value from each sample) in which the
// first sample's value is the larger, for samples of m and n values without ties, under the
// null hypothesis that every order of the pooled values is equally likely: for every u up to
// half of m * n, the probability of a U of u or less (the upper tail follows by symmetry). Kept
// for the program's life, by sizes, so that many comparisons of sets of the same sizes (a
// hundred records side by side) count once; the program runs on one thread.
const std::vector<double>& uTails(std::size_t m, std::size_t n) {
    static std::map<std::pair<std::size_t, std::size_t>, std::vector<double>> kept;
    static std::size_t keptNumbers = 0;
    const auto found = kept.find({m, n});
    if (found != kept.end()) {
        return found->second;
    }
    const std::size_t half = m * n / 2;
    // Bounded: a few hundred sizes, or a few million numbers, whichever comes first.
    const std::size_t mostKept = 256;
    const std::size_t mostKeptNumbers = 4000000;
    if (kept.size() >= mostKept || keptNumbers + half + 1 > mostKeptNumbers) {
        kept.clear();
        keptNumbers = 0;
    }
    // The counts of U for sizes k and n are the coefficients of the Gaussian binomial
    // [n + k, k](q), which is [n + k - 1, k - 1](q) (1 - q^(n + k)) / (1 - q^k): one pass over
    // the U range per value of the smaller sample, where the recurrence over both sizes would
    // take n times as long. Divided by C(n + k, k) as they go, so they stay probabilities and
    // never overflow. Only the lower half of each is counted (each u needs only smaller ones)
    // and the upper half mirrored from it. Checked against whole-number counts for sizes up to
    // 50 against 1000: the subtraction costs no more than a few roundings.
    std::vector<double> chance(m * n + 1, 0.0);
    chance[0] = 1.0;
    for (std::size_t k = 1; k <= m; ++k) {
        const std::size_t top = k * n;
        const std::size_t middle = top / 2;
        for (std::size_t u = k; u <= middle; ++u) {
            chance[u] += chance[u - k];
        }
        for (std::size_t u = middle; u >= n + k; --u) {
            chance[u] -= chance[u - n - k];
        }
        const double scale = static_cast<double>(k) / static_cast<double>(n + k);
        for (std::size_t u = 0; u <= middle; ++u) {
            chance[u] *= scale;
        }
        for (std::size_t u = middle + 1; u <= top; ++u) {
            chance[u] = chance[top - u];
        }
    }
    std::vector<double> tails(half + 1, 0.0);
    double below = 0.0;
    for (std::size_t u = 0; u <= half; ++u) {
        below += chance[u];
        tails[u] = below;
    }
    keptNumbers += tails.size();
    return kept.emplace(std::make_pair(m, n), std::move(tails)).first->second;
}

} // namespace

Interval medianInterval(std::vector<double> values, double confidence) {
    Interval interval;
    values = finiteOnly(std::move(values));
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // The median lies in [x(k), x(n+1-k)] when between k and n-k values fall below it: for a
    // continuous distribution that count is binomial(n, 1/2), so the coverage is
    // 1 - 2 P(count < k). Take the largest k whose coverage still reaches the confidence. The
    // probabilities go in logarithms, since 2^-n underflows for long samples.
    const double logHalf = std::log(0.5);
    double logTerm = static_cast<double>(n) * logHalf; // log P(count = 0)
    double below = 0.0;                                // P(count < k)
    std::size_t best = 0;
    for (std::size_t k = 1; k <= n / 2; ++k) {
        below += std::exp(logTerm);
        if (!(1.0 - 2.0 * below >= confidence)) {
            break;
        }
        best = k;
        logTerm += std::log(static_cast<double>(n - (k - 1)) / static_cast<double>(k));
    }
    if (best == 0) {
        return interval;
    }
    interval.finite = true;
    interval.low = values[best - 1];
    interval.high = values[n - best];
    return interval;
}

double signedRankAbove(const std::vector<double>& differences) {
    std::vector<double> magnitudes;
    std::vector<double> positives;
    for (const double d : differences) {
        if (!std::isfinite(d)) {
            continue;
        }
        if (d != 0.0) {
            magnitudes.push_back(std::fabs(d));
        }
        if (d > 0.0) {
            positives.push_back(d);
        }
    }
    const std::size_t n = magnitudes.size();
    if (n == 0) {
        return 1.0;
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    const Ranks ranks = ranksOfSorted(magnitudes);
    // The statistic: the doubled ranks of the positive differences, each found by its magnitude.
    long long observed = 0;
    for (const double d : positives) {
        const auto at = std::lower_bound(magnitudes.begin(), magnitudes.end(), d);
        observed += ranks.doubled[static_cast<std::size_t>(at - magnitudes.begin())];
    }
    if (n <= 50 && ranks.tieSum == 0.0) {
        // Without ties the counts depend on n alone: counted once for each n.
        const std::vector<std::uint64_t>& above = untiedTails(n);
        const auto at = static_cast<std::size_t>(observed / 2);
        return at < above.size() ? std::ldexp(static_cast<double>(above[at]), -static_cast<int>(n))
                                 : 0.0;
    }
    if (n <= 50) {
        // Under the null hypothesis each rank carries either sign with probability 1/2: count
        // the sign patterns for every sum of doubled ranks. At most 2^50 patterns, so the counts
        // stay exact in 64 bits and in a double.
        const auto top = static_cast<std::size_t>(n * (n + 1));
        std::vector<std::uint64_t> ways(top + 1, 0);
        ways[0] = 1;
        std::size_t reach = 0;
        for (const long long r : ranks.doubled) {
            const auto step = static_cast<std::size_t>(r);
            reach += step;
            for (std::size_t s = reach; s >= step; --s) {
                ways[s] += ways[s - step];
            }
        }
        std::uint64_t above = 0;
        for (auto s = static_cast<std::size_t>(observed); s <= top; ++s) {
            above += ways[s];
        }
        return std::ldexp(static_cast<double>(above), -static_cast<int>(n));
    }
    const auto count = static_cast<double>(n);
    const double mean = count * (count + 1.0) / 4.0;
    const double variance =
        count * (count + 1.0) * (2.0 * count + 1.0) / 24.0 - ranks.tieSum / 48.0;
    const double z = (static_cast<double>(observed) / 2.0 - mean - 0.5) / std::sqrt(variance);
    return normalAbove(z);
}

double mannWhitneyTwoSided(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> first = finiteOnly(a);
    const std::vector<double> second = finiteOnly(b);
    if (first.empty() || second.empty()) {
        return 1.0;
    }
    std::vector<double> pooled(first);
    pooled.insert(pooled.end(), second.begin(), second.end());
    std::sort(pooled.begin(), pooled.end());
    const Ranks ranks = ranksOfSorted(pooled);
    long long rankSumA = 0; // doubled
    for (const double x : first) {
        const auto at = std::lower_bound(pooled.begin(), pooled.end(), x);
        rankSumA += ranks.doubled[static_cast<std::size_t>(at - pooled.begin())];
    }
    const auto sizeA = static_cast<double>(first.size());
    const auto sizeB = static_cast<double>(second.size());
    const double uA = static_cast<double>(rankSumA) / 2.0 - sizeA * (sizeA + 1.0) / 2.0;
    // U's distribution is symmetric, so the smaller tail is the one beyond the larger U.
    const double uFar = std::max(uA, sizeA * sizeB - uA);
    const std::size_t smaller = std::min(first.size(), second.size());
    const std::size_t larger = std::max(first.size(), second.size());
    if (ranks.tieSum == 0.0 && smaller <= mostExactSmaller &&
        larger <= mostExactProduct / smaller) {
        // Without ties U is a whole number; its tail beyond uFar mirrors the one up to
        // smaller * larger - uFar, which is at most half the range.
        const std::size_t nearU = smaller * larger - static_cast<std::size_t>(uFar);
        return std::min(1.0, 2.0 * uTails(smaller, larger)[nearU]);
    }
    const double count = sizeA + sizeB;
    const double variance =
        sizeA * sizeB / 12.0 * ((count + 1.0) - ranks.tieSum / (count * (count - 1.0)));
    if (variance <= 0.0) {
        return 1.0; // every value equal: nothing tells the samples apart
    }
    const double z = (uFar - sizeA * sizeB / 2.0 - 0.5) / std::sqrt(variance);
    return std::min(1.0, 2.0 * normalAbove(z));
}

namespace {

// The p values to correct, one without a number read as 1 (no evidence; it still counts among
// the comparisons made), and their places from the smallest up.
std::vector<double> pValuesRising(const std::vector<double>& given,
                                  std::vector<std::size_t>& order) {
    std::vector<double> p(given);
    for (double& one : p) {
        if (!std::isfinite(one)) {
            one = 1.0;
        }
    }
    order.resize(p.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
    return p;
}

} // namespace

std::vector<double> holmAdjusted(const std::vector<double>& given) {
    std::vector<std::size_t> order;
    const std::vector<double> p = pValuesRising(given, order);
    const std::size_t m = p.size();
    std::vector<double> adjusted(m, 0.0);
    double highest = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        // The i-th smallest of m is held to the level divided by the m - i left to test; the
        // running maximum keeps a larger p from being adjusted below a smaller one.
        const double scaled = std::min(1.0, static_cast<double>(m - i) * p[order[i]]);
        highest = std::max(highest, scaled);
        adjusted[order[i]] = highest;
    }
    return adjusted;
}

std::vector<double> benjaminiHochbergAdjusted(const std::vector<double>& given) {
    std::vector<std::size_t> order;
    const std::vector<double> p = pValuesRising(given, order);
    const std::size_t m = p.size();
    std::vector<double> adjusted(m, 1.0);
    double lowest = 1.0;
    for (std::size_t i = m; i-- > 0;) {
        // The i-th smallest of m is held to the level times i / m; the running minimum from the
        // top keeps a smaller p from being adjusted above a larger one.
        lowest =
            std::min(lowest, static_cast<double>(m) * p[order[i]] / static_cast<double>(i + 1));
        adjusted[order[i]] = std::min(1.0, lowest);
    }
    return adjusted;
}
