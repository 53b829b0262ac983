// Tests of paired differences that may be looked at again after every new difference: the sign
// test, and what a p seen at any of many looks is worth.
#include "stats/stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <utility>

namespace {

// Runs of the signed-rank test under its null hypothesis that calibrate its looks: their
// smallest p, sorted. Enough to resolve a chance of 1 in 200 to within a few per cent.
const int calibrationRuns = 40000;
// The calibration's own seed: the same worth for the same p on every machine and every run.
const std::uint64_t calibrationSeed = 0x6b657374726f31ULL;
// Below the chance of this many runs the simulation no longer resolves it; smaller p are worth
// the largest multiple of p seen above it.
const int resolvedRuns = 400;

// The chance of at least k heads in s fair tosses, for every s up to `looks` and k up to s.
std::vector<std::vector<double>> binomialTails(int looks) {
    std::vector<std::vector<double>> tails(static_cast<std::size_t>(looks) + 1);
    std::vector<double> ways = {1.0}; // the chances of each count of heads in s tosses
    for (int s = 0; s <= looks; ++s) {
        if (s > 0) {
            std::vector<double> next(static_cast<std::size_t>(s) + 1, 0.0);
            for (int k = 0; k < s; ++k) {
                next[static_cast<std::size_t>(k)] += ways[static_cast<std::size_t>(k)] / 2.0;
                next[static_cast<std::size_t>(k) + 1] += ways[static_cast<std::size_t>(k)] / 2.0;
            }
            ways = next;
        }
        std::vector<double>& tail = tails[static_cast<std::size_t>(s)];
        tail.assign(static_cast<std::size_t>(s) + 2, 0.0);
        for (int k = s; k >= 0; --k) {
            tail[static_cast<std::size_t>(k)] =
                tail[static_cast<std::size_t>(k) + 1] + ways[static_cast<std::size_t>(k)];
        }
    }
    return tails;
}

// The sign test's worth of p over `looks` looks, exactly: the chance that a fair walk of heads
// and tails reaches, at some look, a count of heads whose tail is at most p.
double signAnyLook(int looks, double p) {
    static std::mutex guard;
    static std::map<int, std::vector<std::vector<double>>> tables;
    // The walk costs looks squared over two steps, and a sweep of a long budget asks it for the
    // same few p (the sign test's own tails) thousands of times a round.
    static std::map<std::pair<int, double>, double> worths;
    const std::lock_guard<std::mutex> lock(guard);
    const auto known = worths.find({looks, p});
    if (known != worths.end()) {
        return known->second;
    }
    auto found = tables.find(looks);
    if (found == tables.end()) {
        found = tables.emplace(looks, binomialTails(looks)).first;
    }
    const std::vector<std::vector<double>>& tails = found->second;
    // The chance of each count of heads among the walks that have not yet reached the bound.
    std::vector<double> alive = {1.0};
    double reached = 0.0;
    for (int s = 1; s <= looks; ++s) {
        std::vector<double> next(static_cast<std::size_t>(s) + 1, 0.0);
        for (int k = 0; k < s; ++k) {
            next[static_cast<std::size_t>(k)] += alive[static_cast<std::size_t>(k)] / 2.0;
            next[static_cast<std::size_t>(k) + 1] += alive[static_cast<std::size_t>(k)] / 2.0;
        }
        const std::vector<double>& tail = tails[static_cast<std::size_t>(s)];
        for (int k = 0; k <= s; ++k) {
            // A relative tolerance: the same p computed two ways must reach the same bound.
            if (tail[static_cast<std::size_t>(k)] <= p * (1.0 + 1e-12)) {
                reached += next[static_cast<std::size_t>(k)];
                next[static_cast<std::size_t>(k)] = 0.0;
            }
        }
        alive = next;
    }
    worths.emplace(std::make_pair(looks, p), reached);
    return reached;
}

// The chance of a sum of positive ranks of at least w among n differences without ties, for
// every n up to `looks`: exact as signedRankAbove counts it up to 50, its normal approximation
// past that.
struct RankTails {
    std::vector<std::vector<double>> exact; // by n, by w
};

double rankTail(const RankTails& tails, int n, long long w) {
    if (n <= 50) {
        const std::vector<double>& tail = tails.exact[static_cast<std::size_t>(n)];
        return w < static_cast<long long>(tail.size()) ? tail[static_cast<std::size_t>(w)] : 0.0;
    }
    const auto count = static_cast<double>(n);
    const double mean = count * (count + 1.0) / 4.0;
    const double variance = count * (count + 1.0) * (2.0 * count + 1.0) / 24.0;
    const double z = (static_cast<double>(w) - mean - 0.5) / std::sqrt(variance);
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

RankTails rankTailsUpTo(int looks) {
    RankTails tails;
    const int exactUpTo = std::min(looks, 50);
    tails.exact.resize(static_cast<std::size_t>(exactUpTo) + 1);
    std::vector<double> ways = {1.0}; // chances of each sum of ranks
    for (int n = 0; n <= exactUpTo; ++n) {
        if (n > 0) {
            std::vector<double> next(ways.size() + static_cast<std::size_t>(n), 0.0);
            for (std::size_t w = 0; w < ways.size(); ++w) {
                next[w] += ways[w] / 2.0;
                next[w + static_cast<std::size_t>(n)] += ways[w] / 2.0;
            }
            ways = next;
        }
        std::vector<double>& tail = tails.exact[static_cast<std::size_t>(n)];
        tail.assign(ways.size() + 1, 0.0);
        for (std::size_t w = ways.size(); w-- > 0;) {
            tail[w] = tail[w + 1] + ways[w];
        }
    }
    return tails;
}

// The smallest p of each simulated run of `looks` looks, sorted: a difference added at each look,
// its magnitude at random and its sign a fair coin, the rank sum kept as the magnitudes come in.
std::vector<double> signedRankMinima(int looks) {
    const RankTails tails = rankTailsUpTo(looks);
    std::mt19937_64 random(calibrationSeed + static_cast<std::uint64_t>(looks));
    std::vector<double> minima;
    minima.reserve(calibrationRuns);
    std::vector<std::uint64_t> magnitudes;
    std::vector<char> positive;
    for (int run = 0; run < calibrationRuns; ++run) {
        magnitudes.clear();
        positive.clear();
        long long sum = 0;
        double smallest = 1.0;
        for (int s = 1; s <= looks; ++s) {
            const std::uint64_t bits = random();
            const std::uint64_t magnitude = bits >> 1;
            const bool up = (bits & 1U) != 0;
            const auto at = static_cast<std::size_t>(
                std::lower_bound(magnitudes.begin(), magnitudes.end(), magnitude) -
                magnitudes.begin());
            // Every larger magnitude moves a rank up: the positive ones add one each.
            for (std::size_t i = at; i < positive.size(); ++i) {
                sum += positive[i];
            }
            magnitudes.insert(magnitudes.begin() + static_cast<std::ptrdiff_t>(at), magnitude);
            positive.insert(positive.begin() + static_cast<std::ptrdiff_t>(at), up ? 1 : 0);
            sum += up ? static_cast<long long>(at) + 1 : 0;
            smallest = std::min(smallest, rankTail(tails, s, sum));
        }
        minima.push_back(smallest);
    }
    std::sort(minima.begin(), minima.end());
    return minima;
}

// The signed-rank test's worth of p over `looks` looks, from its calibration runs.
double signedRankAnyLook(int looks, double p) {
    static std::mutex guard;
    static std::map<int, std::pair<std::vector<double>, double>> calibrations;
    const std::lock_guard<std::mutex> lock(guard);
    auto found = calibrations.find(looks);
    if (found == calibrations.end()) {
        std::vector<double> minima = signedRankMinima(looks);
        // How many times p the chance is, at most, where the runs resolve it: what a smaller p
        // is taken to be worth. The fewer looks that can reach a smaller p, the smaller this
        // multiple truly is there, so taking the largest seen errs on the safe side.
        double multiple = 1.0;
        for (std::size_t j = resolvedRuns; j <= minima.size(); ++j) {
            const double chance = static_cast<double>(j + 1) / (calibrationRuns + 1.0);
            if (minima[j - 1] > 0.0) {
                multiple = std::max(multiple, chance / minima[j - 1]);
            }
        }
        found = calibrations.emplace(looks, std::make_pair(std::move(minima), multiple)).first;
    }
    const std::vector<double>& minima = found->second.first;
    const double multiple = found->second.second;
    if (p < minima[resolvedRuns - 1]) {
        return std::min(1.0, multiple * p);
    }
    const auto below = static_cast<double>(
        std::upper_bound(minima.begin(), minima.end(), p * (1.0 + 1e-12)) - minima.begin());
    // One run more than seen, as a p from simulation is counted: never below the truth by chance.
    return std::min(1.0, (below + 1.0) / (calibrationRuns + 1.0));
}

} // namespace

double signTestAbove(const std::vector<double>& differences) {
    int n = 0;
    int above = 0;
    for (const double d : differences) {
        if (std::isfinite(d) && d != 0.0) {
            ++n;
            above += d > 0.0 ? 1 : 0;
        }
    }
    if (n == 0) {
        return 1.0;
    }
    // The binomial tail, summed from the top in logs: exact enough for any count.
    double tail = 0.0;
    for (int k = above; k <= n; ++k) {
        tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) -
                         n * std::log(2.0));
    }
    return std::min(1.0, tail);
}

double pairedTestAbove(int test, const std::vector<double>& differences) {
    return test == pairedSign ? signTestAbove(differences) : signedRankAbove(differences);
}

double anyLookP(int test, int looks, double p) {
    if (!(p < 1.0)) {
        return 1.0;
    }
    looks = std::max(1, looks);
    const double worth = test == pairedSign ? signAnyLook(looks, p) : signedRankAnyLook(looks, p);
    return std::min(1.0, std::max(p, worth));
}

double oneLookLevel(int test, int looks, double level) {
    // Asked again for every question each time the sweep looks, with the same few levels.
    static std::mutex guard;
    static std::map<std::tuple<int, int, double>, double> levels;
    {
        const std::lock_guard<std::mutex> lock(guard);
        const auto known = levels.find({test, looks, level});
        if (known != levels.end()) {
            return known->second;
        }
    }
    double low = 0.0;
    double high = level;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2.0;
        (anyLookP(test, looks, middle) <= level ? low : high) = middle;
    }
    const std::lock_guard<std::mutex> lock(guard);
    levels.emplace(std::make_tuple(test, looks, level), low);
    return low;
}
