// The test of a candidate against the fastest: the sign test on its paired log ratios, each side
// of the margin, worth what it is over every look the budget allows for and every leader, the
// interval it allows for, and the fewest ratios in which it can show anything.
#include "sweep/core/deciding/answersigntest.h"

#include "sweep/core/deciding/answerfigures.h"

#include <algorithm>
#include <cmath>

namespace {

// Every question takes the sign test, which asks only which side of the margin each block's
// ratio falls on. It holds whatever the ratios' spread: the CPU time blocked with a draw has two
// modes on a software renderer (a frame that waits for the rasterizer and one that does not), and
// a burst on a busy machine gives a heavy tail, which no symmetric spread fits. Wilcoxon's
// signed-rank test was no quicker on the simulated paths, steady or bursty, and left five times as
// many undecided when the times had two modes.
const int answerTest = pairedSign;

// Log ratios closer to the margin than this are on it: far below any clock's resolution.
const double onTheMargin = 1e-9;

// Each leader a candidate was measured against is another series of looks, and the answer's
// leader is the one that has led last: the p is worth as many times less. The question's leaders
// are those marked as its fastest when a round was planned, and the fastest now. Only this
// question's: the cases that led the load's other questions rode in the same blocks, but no
// verdict of this question was taken against them.
int leadersOf(const std::vector<CaseResult>& results, const std::vector<int>& members, int question,
              int fastest) {
    int leaders = 0;
    for (const int m : members) {
        leaders += m == fastest || markedFor(results[m].led, question) ? 1 : 0;
    }
    return std::max(1, leaders);
}

// The one-sided p that the log ratios lie above `margin`: a ratio on it to within rounding is on
// it, neither side.
double pAbove(int test, const std::vector<double>& logRatios, double margin) {
    std::vector<double> past;
    past.reserve(logRatios.size());
    for (const double d : logRatios) {
        past.push_back(std::fabs(d - margin) < onTheMargin ? 0.0 : d - margin);
    }
    return pairedTestAbove(test, past);
}
double pBelow(int test, const std::vector<double>& logRatios, double margin) {
    std::vector<double> negated;
    negated.reserve(logRatios.size());
    for (const double d : logRatios) {
        negated.push_back(-d);
    }
    return pAbove(test, negated, -margin);
}

} // namespace

int looksAllowed(double budget) {
    return std::max(fewestLooks, static_cast<int>(std::ceil(budget * looksASecond)));
}

int roundsToDecide(int tested, int looks) {
    // n ratios all one way give the test p = 2^-n at best; with every candidate as clear,
    // Benjamini and Hochberg hold each to the level itself.
    int rounds = 0;
    while (tested > 0 &&
           anyLookP(answerTest, looks, std::ldexp(1.0, -rounds)) >= significanceLevel) {
        ++rounds;
    }
    return rounds;
}

QuestionTest questionTestOf(const std::vector<CaseResult>& results, const std::vector<int>& members,
                            int question, int fastest, int looks) {
    QuestionTest q;
    q.test = answerTest;
    q.leaders = leadersOf(results, members, question, fastest);
    q.looks = looks;
    // Each side of the interval at half the level, over every look and every leader.
    q.intervalLevel = oneLookLevel(q.test, looks, significanceLevel / 2.0 / q.leaders);
    return q;
}

void testCandidate(const std::vector<double>& logRatios, const QuestionTest& q, Tests& tests) {
    const double margin = std::log1p(tieMargin);
    auto worth = [&](double p) { return std::min(1.0, q.leaders * anyLookP(q.test, q.looks, p)); };
    tests.pSlower.push_back(worth(pAbove(q.test, logRatios, margin)));
    tests.pWithin.push_back(worth(pBelow(q.test, logRatios, margin)));
}

// A side the test cannot bound yet (too few ratios) is the ratios' own extreme there.
void intervalOf(const std::vector<double>& logRatios, const QuestionTest& q, Candidate& c) {
    if (logRatios.empty()) {
        return;
    }
    const double least = *std::min_element(logRatios.begin(), logRatios.end());
    const double most = *std::max_element(logRatios.begin(), logRatios.end());
    // The p above a margin rises as the margin does; below it, falls.
    auto bound = [&](bool lower) {
        double inside = lower ? most : least;
        double outside = lower ? least - 1.0 : most + 1.0;
        const auto rejected = [&](double margin) {
            return (lower ? pAbove(q.test, logRatios, margin)
                          : pBelow(q.test, logRatios, margin)) <= q.intervalLevel;
        };
        if (!rejected(outside)) {
            return lower ? least : most;
        }
        for (int i = 0; i < 30; ++i) {
            const double middle = (inside + outside) / 2.0;
            (rejected(middle) ? outside : inside) = middle;
        }
        return outside;
    };
    c.low = std::exp(bound(true));
    c.high = std::exp(bound(false));
}
