// The answer's test on its own, where the truth is known: paired log ratios drawn at this
// machine's noise (duels scattered by 7 %, each process reading each path at its own pace),
// looked at after every number of duels the test looks at, as a sweep looks.
#include "sweep/core/deciding/answertest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const double duelScatter = 0.07;
// Each path's pace in a process scatters by 3 %: a ratio of two, by as much again.
const double processScatter = 0.03 * std::sqrt(2.0);
const int duelsPerProcess = 4;
const int candidates = 6;

// Each candidate's paired ratios at `truth`, and the A/A pairs at none, up to the last look.
struct Drawn {
    std::vector<PairedRatios> paired;
    PairedRatios noise;
};

void drawInto(PairedRatios& p, double truth, int duels, std::mt19937_64& draws) {
    std::normal_distribution<> scatter(0.0, duelScatter);
    std::normal_distribution<> process(0.0, processScatter);
    double pace = 0.0;
    for (int i = 0; i < duels; ++i) {
        if (i % duelsPerProcess == 0) {
            pace = truth == 0.0 ? 0.0 : process(draws);
        }
        p.logs.push_back(truth + pace + scatter(draws));
        p.processes.push_back(i / duelsPerProcess);
    }
}

Drawn drawn(double truth, std::mt19937_64& draws) {
    const int duels = testLooks[testLookCount - 1];
    Drawn d;
    d.paired.resize(candidates);
    for (PairedRatios& p : d.paired) {
        drawInto(p, truth, duels, draws);
    }
    drawInto(d.noise, 0.0, duels, draws);
    return d;
}

PairedRatios firstOf(const PairedRatios& p, int n) {
    PairedRatios first;
    first.logs.assign(p.logs.begin(), p.logs.begin() + n);
    first.processes.assign(p.processes.begin(), p.processes.begin() + n);
    return first;
}

} // namespace

// A path exactly on the margin, looked at after every number of duels the test looks at: the
// chance that any look calls it slower, or within the margin, stays within the level, the
// simulation's own error allowed for. The same p taken at face value at every look, as a test
// that did not split its level would, errs far more often: these seeds are enough to see it.
TEST(SweepTest, theLevelHoldsOverEveryLookAndANaiveOneDoesNot) {
    const int sweeps = 2000;
    int slower = 0;
    int within = 0;
    int naive = 0;
    std::mt19937_64 draws(4711);
    for (int s = 0; s < sweeps; ++s) {
        const Drawn d = drawn(std::log1p(tieMargin), draws);
        bool saidSlower = false;
        bool saidWithin = false;
        bool naiveSaid = false;
        for (int look = 0; look < testLookCount; ++look) {
            const int n = testLooks[look];
            std::vector<PairedRatios> seen;
            for (const PairedRatios& p : d.paired) {
                seen.push_back(firstOf(p, n));
            }
            const QuestionTest q = questionTestOf(seen, firstOf(d.noise, n), 1);
            const CandidateTest t = testCandidate(seen[0], q);
            saidSlower = saidSlower || t.pSlower < significanceLevel;
            saidWithin = saidWithin || t.pWithin < significanceLevel;
            naiveSaid = naiveSaid || t.pSlower / testLookCount < significanceLevel ||
                        t.pWithin / testLookCount < significanceLevel;
        }
        slower += saidSlower ? 1 : 0;
        within += saidWithin ? 1 : 0;
        naive += naiveSaid ? 1 : 0;
    }
    const double room = 3.0 * std::sqrt(significanceLevel * (1.0 - significanceLevel) / sweeps);
    std::printf("on the margin over %d looks: slower %.4f, within %.4f, naive %.4f\n",
                testLookCount, static_cast<double>(slower) / sweeps,
                static_cast<double>(within) / sweeps, static_cast<double>(naive) / sweeps);
    EXPECT_LE(static_cast<double>(slower) / sweeps, significanceLevel + room);
    EXPECT_LE(static_cast<double>(within) / sweeps, significanceLevel + room);
    EXPECT_GT(static_cast<double>(naive) / sweeps, 2.0 * significanceLevel + room);
}

// Far from the margin the looks decide early: a path at 3 times is out at the first look, one at
// 1.30 slower within a few, one as fast as the fastest within the margin before the last.
TEST(SweepTest, pathsFarFromTheMarginAreDecidedAtEarlyLooks) {
    struct Row {
        double truth;
        const char* what;
    };
    const Row rows[] = {{3.0, "out"}, {1.30, "slower"}, {1.0, "within"}};
    std::mt19937_64 draws(99);
    for (const Row& row : rows) {
        const Drawn d = drawn(std::log(row.truth), draws);
        int decidedAt = 0;
        for (int look = 0; look < testLookCount && decidedAt == 0; ++look) {
            const int n = testLooks[look];
            std::vector<PairedRatios> seen;
            for (const PairedRatios& p : d.paired) {
                seen.push_back(firstOf(p, n));
            }
            const CandidateTest t =
                testCandidate(seen[0], questionTestOf(seen, firstOf(d.noise, n), 1));
            const double p =
                row.truth >= outFactor ? (row.truth > 2.0 ? t.pOut : t.pSlower) : t.pWithin;
            decidedAt = p < significanceLevel ? n : 0;
        }
        EXPECT_GT(decidedAt, 0) << row.what;
        EXPECT_LE(decidedAt, row.truth > 2.0 ? 3 : (row.truth > 1.2 ? 8 : 45)) << row.what;
    }
}
