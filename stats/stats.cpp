// Medians and intervals, the rank tests, Holm's correction and least squares.
#include "stats/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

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
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) {
        return fit;
    }
    auto weight = [&](std::size_t i) { return i < weights.size() ? weights[i] : 1.0; };
    double total = 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        total += weight(i);
        meanX += weight(i) * x[i];
        meanY += weight(i) * y[i];
    }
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
    if (sxx <= 0.0) {
        return fit;
    }
    fit.valid = true;
    fit.slope = sxy / sxx;
    fit.fixed = meanY - fit.slope * meanX;
    return fit;
}

double medianOf(std::vector<double> values) {
    return spreadOf(std::move(values)).median;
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

// The exact distribution of the rank sum of m values drawn from `total` ranks 1 .. total
// without ties, under the null hypothesis that every choice of m ranks is equally likely: for
// every sum s, the probability of a sum of s or more. Kept for the program's life, by sizes, so
// that many comparisons of sets of the same sizes (a hundred records side by side) count the
// choices once; the program runs on one thread.
const std::vector<double>& rankSumTails(std::size_t m, std::size_t total) {
    static std::map<std::pair<std::size_t, std::size_t>, std::vector<double>> kept;
    const auto found = kept.find({m, total});
    if (found != kept.end()) {
        return found->second;
    }
    // Bounded: sizes up to 50 a side make a few thousand pairs at most.
    const std::size_t mostKept = 256;
    if (kept.size() >= mostKept) {
        kept.clear();
    }
    // Count the choices for every rank sum. The counts reach C(100, 50) ~ 1e29, past 64 bits,
    // so they go in doubles; only their ratio matters.
    const std::size_t top = m * total; // above the largest rank sum of m ranks
    std::vector<std::vector<double>> ways(m + 1, std::vector<double>(top + 1, 0.0));
    ways[0][0] = 1.0;
    for (std::size_t rank = 1; rank <= total; ++rank) {
        for (std::size_t k = std::min(rank, m); k >= 1; --k) {
            // The largest sum k of the first `rank` ranks can make.
            const std::size_t reach = k * rank - k * (k - 1) / 2;
            for (std::size_t s = reach; s >= rank; --s) {
                ways[k][s] += ways[k - 1][s - rank];
            }
        }
    }
    std::vector<double> tails(top + 2, 0.0);
    double all = 0.0;
    for (std::size_t s = 0; s <= top; ++s) {
        all += ways[m][s];
    }
    for (std::size_t s = top + 1; s-- > 0;) {
        tails[s] = tails[s + 1] + ways[m][s] / all;
    }
    return kept.emplace(std::make_pair(m, total), std::move(tails)).first->second;
}

} // namespace

Interval medianInterval(std::vector<double> values, double confidence) {
    Interval interval;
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
    if (a.empty() || b.empty()) {
        return 1.0;
    }
    std::vector<double> pooled(a);
    pooled.insert(pooled.end(), b.begin(), b.end());
    std::sort(pooled.begin(), pooled.end());
    const Ranks ranks = ranksOfSorted(pooled);
    long long rankSumA = 0; // doubled
    for (const double x : a) {
        const auto at = std::lower_bound(pooled.begin(), pooled.end(), x);
        rankSumA += ranks.doubled[static_cast<std::size_t>(at - pooled.begin())];
    }
    const auto sizeA = static_cast<double>(a.size());
    const auto sizeB = static_cast<double>(b.size());
    const double uA = static_cast<double>(rankSumA) / 2.0 - sizeA * (sizeA + 1.0) / 2.0;
    // U's distribution is symmetric, so the smaller tail is the one beyond the larger U.
    const double uFar = std::max(uA, sizeA * sizeB - uA);
    if (a.size() <= 50 && b.size() <= 50 && ranks.tieSum == 0.0) {
        const std::size_t m = std::min(a.size(), b.size());
        const std::vector<double>& tails = rankSumTails(m, a.size() + b.size());
        const auto least = static_cast<std::size_t>(uFar) + m * (m + 1) / 2;
        return std::min(1.0, 2.0 * (least < tails.size() ? tails[least] : 0.0));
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

std::vector<double> holmAdjusted(const std::vector<double>& p) {
    const std::size_t m = p.size();
    std::vector<std::size_t> order(m);
    for (std::size_t i = 0; i < m; ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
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
