// Figures from repeated measurements, without GL: medians and intervals, the tests that tell two
// sets of figures apart, the correction for many comparisons, and least squares.
#pragma once

#include <cstddef>
#include <vector>

// Values that are not finite (NaN, infinities) have no place in an order: the medians and the
// rank tests below leave them out, as if they had not been given. How many they keep:
std::size_t finiteCount(const std::vector<double>& values);

// The median of some values with the lowest and the highest, of the finite values only; all
// three 0 when none is finite (or none is given).
struct Spread {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
};
Spread spreadOf(std::vector<double> values);
double medianOf(std::vector<double> values);
// The finite value a quarter of the way up, by nearest rank below (of eight, the second lowest),
// and three quarters of the way up, by nearest rank above (of eight, the second highest); 0 when
// none is finite.
double lowerQuartileOf(std::vector<double> values);
double upperQuartileOf(std::vector<double> values);

// The mean of the finite values; 0 when none is.
double meanOf(const std::vector<double>& values);
// The mean of the finite values without the lowest and the highest `share` of them each (the
// floor of share times their count, each end): a burst that throws a few figures far out moves it
// little, and it is still about the mean a program pays. 0 when none is left. How many it leaves
// out at each end, of `count`:
double trimmedMeanOf(const std::vector<double>& values, double share);
std::size_t trimmedCount(std::size_t count, double share);
// The variance of the finite values with the `share` at each end set to the nearest value kept
// (winsorized): with the trimmed mean, Yuen's test. 0 for fewer than two.
double winsorizedVarianceOf(const std::vector<double>& values, double share);

// Student's t distribution of `degrees` degrees of freedom (any positive number): the chance of
// a value above t, and the t below which a share p lies.
double studentTAbove(double t, double degrees);
double studentTQuantile(double p, double degrees);

// A distribution-free confidence interval for the median, from order statistics of the sample
// (the binomial distribution of how many values fall below the median), as benchstat's: the
// narrowest pair x(k), x(n+1-k) whose coverage is still at least `confidence`. Not finite when
// the sample is too small for the confidence asked (fewer than 6 values for 95 %). Of the finite
// values only: those not finite are left out and the sample is the smaller for it.
struct Interval {
    bool finite = false;
    double low = 0.0;
    double high = 0.0;
};
Interval medianInterval(std::vector<double> values, double confidence = 0.95);

// Wilcoxon's signed-rank test of paired differences, one-sided: the probability of a rank sum
// at least this large if the differences were spread symmetrically around zero (the
// alternative: they lie above zero). Differences of zero are left out, equal magnitudes share
// their mean rank; exact distribution up to 50 non-zero differences, the normal approximation
// with the tie and continuity corrections past that. Differences that are not finite are left
// out too, as if not given. 1 without any finite non-zero difference.
double signedRankAbove(const std::vector<double>& differences);

// Mann–Whitney's U test of two independent samples, two-sided: the probability of a U this far
// from its mean or farther if both came from one distribution (twice the smaller tail, at most
// 1). Values that are not finite are left out of either sample, as if not given. Exact when no
// two values of the pooled samples are equal, the smaller sample has at most 50 values and the
// sizes multiply to at most 1 000 000 (one value against up to a million, 50 against 20 000);
// otherwise, and always with ties, the normal approximation with the tie and continuity
// corrections. 1 when either sample has no finite value.
double mannWhitneyTwoSided(const std::vector<double>& a, const std::vector<double>& b);

// Holm's step-down correction of p values for comparing many at once, in the order given: each
// adjusted p is compared with the level itself (at most 1, never below the one before it in
// rising order). A p that is not finite is read as 1, no evidence: it still counts among the
// comparisons, so the others are corrected for it, and its adjusted p is 1.
std::vector<double> holmAdjusted(const std::vector<double>& given);

// Benjamini and Hochberg's step-up correction, in the order given: each adjusted p compared with
// the level keeps the expected share of false findings among those found within it, where the
// tests are independent or positively dependent. A p that is not finite is read as 1.
std::vector<double> benjaminiHochbergAdjusted(const std::vector<double>& given);

// The paired tests of differences that can be looked at again after each new one.
enum PairedTest {
    pairedSignedRank, // Wilcoxon's: the differences spread symmetrically around zero
    pairedSign,       // the sign test: each difference above zero with chance 1/2, whatever
                      // their spread (two modes, heavy tails)
};
// The sign test, one-sided: the chance of at least this many positive differences among the
// finite non-zero ones if each were positive with chance 1/2; 1 without any.
double signTestAbove(const std::vector<double>& differences);
// The test's one-sided p that the differences lie above zero.
double pairedTestAbove(int test, const std::vector<double>& differences);
// What a p of the test is worth when it could have been seen at any of `looks` looks, one more
// difference each: the chance, with no difference to find, that some look gives a p this low or
// lower. At least p, at most 1. Calibrated once per test and number of looks: the sign test
// exactly; the signed-rank test by a seeded simulation of random signs, and below what that
// resolves, the largest multiple of p it showed.
double anyLookP(int test, int looks, double p);
// The largest p at one look whose worth over `looks` looks is still within `level`.
double oneLookLevel(int test, int looks, double level);

// A line y = fixed + slope * x through points, by least squares, each square weighted (1 for
// every point when `weights` is empty or shorter). Points whose x, y or weight is not finite,
// or whose weight is not positive, are left out. Valid only with two distinct x among the
// points kept: distinct beyond rounding, the weighted spread of x above 1e-10 of the largest
// |x|; otherwise, or when the line would not be finite, not valid with fixed and slope 0.
struct LineFit {
    bool valid = false; // two distinct x with positive weight
    double fixed = 0.0;
    double slope = 0.0;
};
LineFit leastSquares(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<double>& weights = {});
