// The statistics of repeated figures against known values: the median's interval, the two rank
// tests in their exact and approximate forms, and Holm's correction.
#include "stats/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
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
    // ties and 'asymptotic' (use_continuity=True) with ties; exact while the smaller sample is
    // small, as the test of unbalanced sizes below sets out.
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
        {"55 against ten, exact", steps(55, 0.5, 0.0), steps(10, 2.0, 0.25), 0.12577434570139484},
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

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();
const double nonFinite[] = {notANumber, infinity, -infinity};

// `values` with `extra` put first, in the middle or last (place 0, 1 or 2).
std::vector<double> withExtra(std::vector<double> values, double extra, int place) {
    const std::size_t at = place == 0 ? 0 : place == 1 ? values.size() / 2 : values.size();
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), extra);
    return values;
}

std::string extraText(double extra, int place) {
    const char* const places[] = {"first", "in the middle", "last"};
    return std::to_string(extra) + " " + places[place];
}

} // namespace

TEST(Stats, MediansAndIntervalsLeaveOutWhatIsNotFinite) {
    const std::vector<double> values = shuffledRanks(10);
    const Spread spread = spreadOf(values);
    const Interval interval = medianInterval(values);
    // The order statistics 2 and 9 of ten: the k of 2 in the table of the first test.
    ASSERT_TRUE(interval.finite);
    ASSERT_EQ(2.0, interval.low);
    ASSERT_EQ(9.0, interval.high);
    for (const double extra : nonFinite) {
        for (int place = 0; place < 3; ++place) {
            const std::vector<double> given = withExtra(values, extra, place);
            const std::string what = extraText(extra, place);
            EXPECT_EQ(10u, finiteCount(given)) << what;
            EXPECT_EQ(5.5, medianOf(given)) << what;
            const Spread s = spreadOf(given);
            EXPECT_EQ(spread.median, s.median) << what;
            EXPECT_EQ(spread.low, s.low) << what;
            EXPECT_EQ(spread.high, s.high) << what;
            const Interval i = medianInterval(given);
            EXPECT_TRUE(i.finite) << what;
            EXPECT_EQ(interval.low, i.low) << what;
            EXPECT_EQ(interval.high, i.high) << what;
            // Six values make an interval at 95 %; five and a seventh that is not finite do not.
            EXPECT_FALSE(medianInterval(withExtra(shuffledRanks(5), extra, place)).finite) << what;
        }
    }
    // Nothing finite: as nothing given.
    const std::vector<double> none = {notANumber, infinity, -infinity};
    EXPECT_EQ(0u, finiteCount(none));
    EXPECT_EQ(0.0, medianOf(none));
    EXPECT_EQ(0.0, spreadOf(none).low);
    EXPECT_EQ(0.0, spreadOf(none).high);
    EXPECT_FALSE(medianInterval(none).finite);
}

TEST(Stats, RankTestsLeaveOutWhatIsNotFinite) {
    // Every p with the extra value left out, as in the tables above; {1, 3} against {2, 4, 5}
    // from SciPy 1.10.1's mannwhitneyu(method='exact').
    const std::vector<double> differences = {1.5, -0.3, 2.1, 0.8, -1.1, 3.0, 0.4, -2.5, 1.9, 0.6};
    const double signedP = 0.1162109375;
    const std::vector<double> a = {1, 3};
    const std::vector<double> b = {2, 4, 5};
    const double mannWhitneyP = 0.4;
    for (const double extra : nonFinite) {
        for (int place = 0; place < 3; ++place) {
            const std::string what = extraText(extra, place);
            expectP(signedP, signedRankAbove(withExtra(differences, extra, place)), what);
            expectP(mannWhitneyP, mannWhitneyTwoSided(withExtra(a, extra, place), b), what);
            expectP(mannWhitneyP, mannWhitneyTwoSided(a, withExtra(b, extra, place)), what);
            expectP(mannWhitneyP,
                    mannWhitneyTwoSided(withExtra(a, extra, place), withExtra(b, extra, place)),
                    what + " in both");
            // Nothing finite left on one side: no evidence, never a certain difference.
            EXPECT_EQ(1.0, signedRankAbove({extra})) << what;
            EXPECT_EQ(1.0, signedRankAbove(withExtra({0, 0}, extra, place))) << what;
            EXPECT_EQ(1.0, mannWhitneyTwoSided({extra}, b)) << what;
            EXPECT_EQ(1.0, mannWhitneyTwoSided(a, {extra, extra})) << what;
        }
    }
    // The case that once read as a certain difference: {1, 3} against {2, 4, 5} again.
    expectP(mannWhitneyP, mannWhitneyTwoSided({1, notANumber, 3}, {2, 4, 5}), "NaN in the middle");
}

TEST(Stats, HolmReadsWhatIsNotFiniteAsNoEvidence) {
    // A p that is not finite counts as 1: still one of the comparisons made.
    const std::vector<double> p = {0.01, 0.04, 0.03, 0.005};
    for (const double extra : nonFinite) {
        for (int place = 0; place < 3; ++place) {
            const std::vector<double> given = withExtra(p, extra, place);
            std::vector<double> asOne = withExtra(p, 1.0, place);
            const std::vector<double> expected = holmAdjusted(asOne);
            const std::vector<double> adjusted = holmAdjusted(given);
            ASSERT_EQ(expected.size(), adjusted.size());
            for (std::size_t i = 0; i < adjusted.size(); ++i) {
                EXPECT_EQ(expected[i], adjusted[i]) << extraText(extra, place) << ", " << i;
            }
        }
    }
    // By hand: 0.005 * 5, 0.01 * 4, 0.03 * 3, 0.04 * 2 raised to 0.09, and the 1.
    const std::vector<double> adjusted = holmAdjusted({0.01, notANumber, 0.04, 0.03, 0.005});
    const std::vector<double> expected = {0.04, 1.0, 0.09, 0.09, 0.025};
    ASSERT_EQ(expected.size(), adjusted.size());
    for (std::size_t i = 0; i < adjusted.size(); ++i) {
        EXPECT_NEAR(expected[i], adjusted[i], 1e-12) << i;
    }
}

TEST(Stats, LeastSquaresLeavesOutPointsThatAreNotFinite) {
    // From SciPy 1.10.1's stack: numpy.polyfit(x, y, 1, w=sqrt(weights)) (NumPy 1.24.2).
    const std::vector<double> x = {1, 2, 4, 8};
    const std::vector<double> y = {12.5, 13.9, 18.2, 25.8};
    const std::vector<double> weights = {1, 2, 1, 0.5};
    const double slope = 1.9457142857142866;
    const double fixed = 10.245714285714277;
    const LineFit fit = leastSquares(x, y, weights);
    ASSERT_TRUE(fit.valid);
    EXPECT_NEAR(slope, fit.slope, 1e-12);
    EXPECT_NEAR(fixed, fit.fixed, 1e-12);
    // A finite point in the extra's company: the extra value in x, y or the weight.
    const double usual = 5.0;
    for (const double extra : nonFinite) {
        for (int place = 0; place < 3; ++place) {
            const std::string what = extraText(extra, place);
            const LineFit fits[] = {
                leastSquares(withExtra(x, extra, place), withExtra(y, usual, place),
                             withExtra(weights, 1.0, place)),
                leastSquares(withExtra(x, usual, place), withExtra(y, extra, place),
                             withExtra(weights, 1.0, place)),
                leastSquares(withExtra(x, usual, place), withExtra(y, usual, place),
                             withExtra(weights, extra, place)),
            };
            for (const LineFit& f : fits) {
                EXPECT_TRUE(f.valid) << what;
                EXPECT_DOUBLE_EQ(fit.slope, f.slope) << what;
                EXPECT_DOUBLE_EQ(fit.fixed, f.fixed) << what;
            }
        }
    }
    // Negative weights are left out as well; a weight of 0 adds nothing.
    for (const double weight : {-1.0, -1e300, 0.0}) {
        const LineFit f = leastSquares(withExtra(x, usual, 1), withExtra(y, 100.0, 1),
                                       withExtra(weights, weight, 1));
        EXPECT_TRUE(f.valid) << weight;
        EXPECT_DOUBLE_EQ(fit.slope, f.slope) << weight;
        EXPECT_DOUBLE_EQ(fit.fixed, f.fixed) << weight;
    }
}

TEST(Stats, LeastSquaresNeedsTwoDistinctXWithWeight) {
    struct Case {
        const char* what;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> weights;
    };
    const Case invalid[] = {
        // Their mean rounds away from 0.1, so the x values differ from it by rounding alone.
        {"equal x that are not whole", {0.1, 0.1, 0.1}, {1, 2, 4}, {}},
        {"equal x, weighted", {0.1, 0.1, 0.1}, {1, 2, 4}, {1, 3, 7}},
        {"equal large x", {1e15 / 3, 1e15 / 3, 1e15 / 3, 1e15 / 3}, {1, 2, 4, 8}, {}},
        {"the other x with weight 0", {0.1, 0.1, 0.1, 7}, {1, 2, 4, 8}, {1, 1, 1, 0}},
        {"the other x with negative weight", {3, 3, 7}, {1, 2, 4}, {1, 1, -2}},
        {"the other x with no weight given", {3, 3, 7}, {1, 2, 4}, {1, 1, notANumber}},
        {"the other x not finite", {3, 3, infinity}, {1, 2, 4}, {}},
        {"the other x's y not finite", {3, 3, 7}, {1, 2, notANumber}, {}},
        {"x within rounding of each other", {1.0, 1.0 + 1e-15, 1.0 - 1e-15}, {1, 2, 4}, {}},
        {"a single point", {2}, {1}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : invalid) {
        const LineFit fit = leastSquares(c.x, c.y, c.weights);
        EXPECT_FALSE(fit.valid) << c.what;
        EXPECT_EQ(0.0, fit.slope) << c.what;
        EXPECT_EQ(0.0, fit.fixed) << c.what;
    }
    // Close together but far from zero, and distinct: from SciPy 1.10.1's linregress.
    const LineFit far = leastSquares({1e9, 1e9 + 1, 1e9 + 2, 1e9 + 3}, {1, 3, 4, 6});
    ASSERT_TRUE(far.valid);
    EXPECT_NEAR(1.6, far.slope, 1e-9);
    EXPECT_NEAR(-1599999998.9, far.fixed, 1e-9 * 1599999998.9);
    // Two x with weight are enough, however many points share one of them.
    const LineFit two = leastSquares({3, 3, 3, 7}, {1, 2, 3, 10}, {1, 1, 1, 0.5});
    ASSERT_TRUE(two.valid);
    EXPECT_NEAR(2.0, two.slope, 1e-12);
    EXPECT_NEAR(-4.0, two.fixed, 1e-12);
}

TEST(Stats, MannWhitneyStaysExactWhileTheSmallerSampleIsSmall) {
    // From SciPy 1.10.1's mannwhitneyu(a, b, alternative='two-sided'): method='exact' where the
    // smaller sample has at most 50 values, the sizes multiply to at most 1e6 and nothing is
    // tied; method='asymptotic' past that and with ties. At the edge, 50 values below 20 000, an
    // exact p of 2 / C(20 050, 50), the count from SciPy's comb(20050, 50, exact=True).
    struct Case {
        const char* what;
        std::vector<double> a;
        std::vector<double> b;
        double p;
    };
    const Case cases[] = {
        {"one against 1000", {1.5}, steps(1000, 1.0, 1.0), 0.003996003996003996},
        {"two against 500", {480.5, 499.25}, steps(500, 1.0, 0.0), 0.0017494890696694262},
        {"three against 200", {2.5, 10.5, 7.25}, steps(200, 1.0, 0.0), 0.000666811773449972},
        {"five against 60", {0.3, 4.7, 9.1, 2.2, 15.6}, steps(60, 0.5, 3.0), 0.005697655948845796},
        {"twenty against 150", steps(20, 7.0, 0.5), steps(150, 1.0, 0.0), 0.4724697182401218},
        {"50 below 20 000, exact", steps(50, 1.0, -50.0), steps(20000, 1.0, 0.0),
         5.0692310338375525e-151},
        {"50 below 20 001, normal approximation", steps(50, 1.0, -50.0), steps(20001, 1.0, 0.0),
         2.1009436677275116e-34},
        {"51 against 51, normal approximation", steps(51, 1.0, 0.25), steps(51, 1.0, 10.0),
         0.0033023206159264844},
        {"one against 1000 with a tie, normal approximation",
         {3},
         steps(1000, 1.0, 1.0),
         0.08544345264908255},
        {"three against 200 with a tie, normal approximation",
         {2.0, 10.5, 7.25},
         steps(200, 1.0, 0.0),
         0.005912207187460944},
    };
    for (const Case& c : cases) {
        expectP(c.p, mannWhitneyTwoSided(c.a, c.b), c.what);
        expectP(c.p, mannWhitneyTwoSided(c.b, c.a), std::string(c.what) + ", swapped");
    }
}

TEST(Stats, quartilesTakeTheNearestRankOfTheFiniteValues) {
    const double nan = std::nan("");
    struct Row {
        std::vector<double> values;
        double lower, upper;
    };
    const Row rows[] = {
        {{8, 1, 7, 2, 6, 3, 5, 4}, 2, 7}, // of eight: the second lowest and the second highest
        {{3}, 3, 3},
        {{4, nan, 1, 3, 2, INFINITY}, 1, 4}, // four finite values: the lowest and the highest
        {{nan}, 0, 0},
        {{}, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(lowerQuartileOf(row.values), row.lower) << row.values.size() << " values";
        EXPECT_EQ(upperQuartileOf(row.values), row.upper) << row.values.size() << " values";
    }
}

// Benjamini and Hochberg's step-up correction by hand: the i-th smallest of m times m / i, the
// least of those from it upwards; a p without a number counts among the m as 1.
TEST(Stats, benjaminiHochbergStepsUpFromTheLargest) {
    const std::vector<double> adjusted = benjaminiHochbergAdjusted({0.01, 0.04, 0.03, 0.005});
    const std::vector<double> expected = {0.02, 0.04, 0.04, 0.02};
    ASSERT_EQ(adjusted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(adjusted[i], expected[i], 1e-12) << i;
    }
    const std::vector<double> withNan =
        benjaminiHochbergAdjusted({0.01, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_NEAR(withNan[0], 0.02, 1e-12);
    EXPECT_EQ(withNan[1], 1.0);
}

// Reference tails and quantiles of Student's t, from standard tables (scipy.stats.t): whole
// and fractional degrees, both tails, and the Cauchy case of one degree.
TEST(Stats, studentTMatchesReferenceValues) {
    struct Row {
        double t;
        double degrees;
        double above;
    };
    const Row rows[] = {
        {1.0, 1.0, 0.25},
        {2.0, 5.0, 0.050969739414929},
        {3.182446305284263, 3.0, 0.025},
        {2.042272456301238, 30.0, 0.025},
        {-2.228138851986274, 10.0, 0.975},
        {0.0, 7.5, 0.5},
        {6.0, 12.0, 3.10837e-05},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(studentTAbove(row.t, row.degrees), row.above, 1e-9 + 1e-5 * row.above)
            << row.t << " on " << row.degrees;
        if (row.above > 1e-3 && row.above < 1.0 - 1e-3) {
            EXPECT_NEAR(studentTQuantile(1.0 - row.above, row.degrees), row.t, 1e-7)
                << row.above << " on " << row.degrees;
        }
    }
    // The quantile gives back the tail it was asked for, far out too, at any degrees.
    for (const double tail : {1e-6, 1e-4, 0.0025, 0.3}) {
        for (const double degrees : {1.5, 3.0, 12.0, 200.0}) {
            const double t = studentTQuantile(1.0 - tail, degrees);
            EXPECT_NEAR(studentTAbove(t, degrees), tail, 1e-6 * tail) << tail << " on " << degrees;
        }
    }
    EXPECT_EQ(studentTAbove(std::nan(""), 4.0), 1.0);
    EXPECT_TRUE(std::isnan(studentTQuantile(0.5, 0.0)));
}

// The trimmed mean leaves out the floor of the share at each end, and the winsorized variance
// pulls those ends in to the nearest kept value; values that are not finite are left out.
TEST(Stats, trimmedMeanAndWinsorizedVarianceTrimEachEnd) {
    const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 100};
    EXPECT_DOUBLE_EQ(trimmedMeanOf(ten, 0.1), (2 + 3 + 4 + 5 + 6 + 7 + 8 + 9) / 8.0);
    // Winsorized: 2, 2, 3, ..., 9, 9; its mean 5.5.
    double squares = 0.0;
    for (const double v : {2, 2, 3, 4, 5, 6, 7, 8, 9, 9}) {
        squares += (v - 5.5) * (v - 5.5);
    }
    EXPECT_DOUBLE_EQ(winsorizedVarianceOf(ten, 0.1), squares / 9.0);
    EXPECT_DOUBLE_EQ(trimmedMeanOf({1, 2, 3, std::nan("")}, 0.1), 2.0);
    EXPECT_DOUBLE_EQ(trimmedMeanOf({4.0}, 0.2), 4.0);
    EXPECT_EQ(winsorizedVarianceOf({4.0}, 0.2), 0.0);
    EXPECT_EQ(trimmedCount(8, 0.125), 1u);
    EXPECT_EQ(trimmedCount(7, 0.125), 0u);
}
