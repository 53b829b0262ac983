// The statistics of repeated figures against known values: the median's interval, the two rank
// tests in their exact and approximate forms, and Holm's correction.
#include "stats/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// 1 .. n in a shuffled order (7 is prime to every n used), so that the k-th smallest is k.
std::vector<double> shuffledRanks(int n) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(static_cast<double>((i * 7) % n + 1));
    }
    return values;
}

// 50 distinct magnitudes 1 .. 50, every third negative; `zeros` zeros appended.
std::vector<double> fiftyDistinct(int zeros) {
    std::vector<double> values;
    for (int i = 0; i < 50; ++i) {
        values.push_back((i + 1) * (i % 3 != 0 ? 1.0 : -1.0));
    }
    values.insert(values.end(), static_cast<std::size_t>(zeros), 0.0);
    return values;
}

// 70 quarters from -1 to 2, many equal in magnitude, 5 of them zero: 65 left to rank.
std::vector<double> seventyQuarters() {
    std::vector<double> values;
    for (int i = 0; i < 70; ++i) {
        values.push_back(((i * 7) % 13 - 4) * 0.25);
    }
    return values;
}

std::vector<double> steps(int count, double step, double start) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(start + i * step);
    }
    return values;
}

// (i * 37) mod 101 for i < 50, each plus `shift`: 50 distinct values in a scrambled order.
std::vector<double> scrambled(double shift) {
    std::vector<double> values;
    for (int i = 0; i < 50; ++i) {
        values.push_back((i * 37) % 101 + shift);
    }
    return values;
}

// Reference p values agree to far more digits than any decision needs; this only absorbs
// rounding.
void expectP(double expected, double actual, const std::string& what) {
    EXPECT_NEAR(expected, actual, 1e-9 * expected + 1e-15) << what;
}

} // namespace

TEST(Stats, MedianIntervalTakesTheOrderStatisticsTheConfidenceNeeds) {
    // k: the interval is (x(k), x(n+1-k)); 0 for none. From scipy.stats.binom (SciPy 1.10.1):
    // the largest k with binom.cdf(n-k, n, .5) - binom.cdf(k-1, n, .5) >= confidence.
    struct Case {
        int n;
        double confidence;
        int k;
    };
    const Case cases[] = {
        {1, 0.50, 0},  {2, 0.50, 1},  {5, 0.95, 0},  {6, 0.95, 1},      {6, 0.99, 0},
        {10, 0.95, 2}, {10, 0.80, 3}, {20, 0.95, 6}, {1000, 0.95, 469},
    };
    for (const Case& c : cases) {
        const std::string what = "n " + std::to_string(c.n) + " at " + std::to_string(c.confidence);
        const Interval interval = medianInterval(shuffledRanks(c.n), c.confidence);
        EXPECT_EQ(c.k != 0, interval.finite) << what;
        if (c.k != 0) {
            EXPECT_EQ(c.k, interval.low) << what;
            EXPECT_EQ(c.n + 1 - c.k, interval.high) << what;
        }
    }
    EXPECT_FALSE(medianInterval({}).finite);
}

TEST(Stats, SignedRankAboveMatchesReferenceValues) {
    // Without ties or zeros, from SciPy 1.10.1's wilcoxon(d, alternative='greater',
    // method='exact'); with them and few values, by enumerating every sign pattern of the
    // ranks in Python; past 50, from wilcoxon(d, alternative='greater', method='approx',
    // correction=True), which drops zeros and corrects for ties as here.
    struct Case {
        const char* what;
        std::vector<double> differences;
        double p;
    };
    const Case cases[] = {
        {"five, all positive: 1/2^5", {1, 2, 3, 4, 5}, 0.03125},
        {"three, all negative", {-1, -2, -3}, 1.0},
        {"mixed signs", {1.5, -0.3, 2.1, 0.8, -1.1, 3.0, 0.4, -2.5, 1.9, 0.6}, 0.1162109375},
        {"equal magnitudes and zeros", {0, 1, -1, 2, 2, -3, 0, 4, 5, -2}, 0.203125},
        {"half ranks", {0.5, 0.5, -0.5, 1.5, 1.5, 1.5, -2.5, 3.5, 0, 3.5, -4.5, 6}, 0.11669921875},
        {"fifty, exact", fiftyDistinct(0), 0.01998417326421187},
        {"fifty and zeros, still exact", fiftyDistinct(5), 0.01998417326421187},
        {"65 with ties, normal approximation", seventyQuarters(), 0.00017096496942181554},
        {"only zeros", {0, 0, 0}, 1.0},
        {"none", {}, 1.0},
    };
    for (const Case& c : cases) {
        expectP(c.p, signedRankAbove(c.differences), c.what);
    }
}

TEST(Stats, MannWhitneyTwoSidedMatchesReferenceValues) {
    // From SciPy 1.10.1's mannwhitneyu(a, b, alternative='two-sided'), method='exact' without
    // ties and 'asymptotic' (use_continuity=True) with ties or past 50 values.
    struct Case {
        const char* what;
        std::vector<double> a;
        std::vector<double> b;
        double p;
    };
    const Case cases[] = {
        {"four against four, apart: 2/70", {1, 2, 3, 4}, {5, 6, 7, 8}, 0.02857142857142857},
        {"one against one", {1}, {2}, 1.0},
        {"five against six, mixed",
         {1.1, 3.4, 2.2, 5.0, 4.1},
         {2.9, 6.1, 7.3, 5.5, 8.0, 3.9},
         0.08225108225108226},
        {"thirty against 25, exact", steps(30, 1.5, 0.0), steps(25, 1.7, 9.35),
         0.036100732916565466},
        {"fifty against fifty, exact", scrambled(0.0), scrambled(10.5), 0.08051141060173163},
        {"ties, normal approximation",
         {1, 2, 2, 3, 4, 4, 5},
         {3, 4, 5, 5, 6, 7, 7, 8},
         0.014107907274540636},
        {"55 against ten, normal approximation", steps(55, 0.5, 0.0), steps(10, 2.0, 0.25),
         0.12444922005861596},
        {"all equal", {3, 3, 3}, {3, 3}, 1.0},
        {"one empty", {}, {1, 2, 3}, 1.0},
    };
    for (const Case& c : cases) {
        expectP(c.p, mannWhitneyTwoSided(c.a, c.b), c.what);
        // Two-sided: which sample comes first does not matter.
        expectP(c.p, mannWhitneyTwoSided(c.b, c.a), std::string(c.what) + ", swapped");
    }
}

TEST(Stats, HolmAdjustsInTheGivenOrder) {
    // By hand: sorted rising, the i-th of m (from 0) times m - i, then the running maximum,
    // capped at 1.
    struct Case {
        std::vector<double> p;
        std::vector<double> adjusted;
    };
    const Case cases[] = {
        // 0.005 * 4, 0.01 * 3, 0.03 * 2, 0.04 * 1 raised to 0.06.
        {{0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
        // 0.02 * 3, 0.3 * 2, 0.5 * 1 raised to 0.6.
        {{0.5, 0.3, 0.02}, {0.6, 0.6, 0.06}},
        // 0.7 * 2 capped, 0.9 raised to 1.
        {{0.9, 0.7}, {1.0, 1.0}},
        // Equal p values: 0.01 * 3, 0.01 * 2 raised to 0.03, 0.2.
        {{0.2, 0.01, 0.01}, {0.2, 0.03, 0.03}},
        {{0.04}, {0.04}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> adjusted = holmAdjusted(c.p);
        ASSERT_EQ(c.adjusted.size(), adjusted.size());
        for (std::size_t i = 0; i < adjusted.size(); ++i) {
            EXPECT_NEAR(c.adjusted[i], adjusted[i], 1e-12) << "case of " << c.p.size() << ", " << i;
        }
    }
}
