// The sweep's answer where a busy machine's load drifts between the screening rounds: duels side
// by side, ABBA, decide what the rounds cannot, measured as worker processes measure them.
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answertest.h"
#include "sweeprecord/sweeprecord.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The machine's load in the duels below: how much slower than its own speed a run is at each
// moment, by up to 3 times from one moment to another.
const double busyDrift[] = {1.0, 2.1, 0.7, 1.4, 3.0, 0.9, 1.7, 1.1, 2.6, 0.8, 1.3, 1.9};

// A case's three screening rounds, each at its moment of the drift from `phase` on.
std::vector<double> screenedInDrift(double factor, int phase) {
    std::vector<double> seconds;
    for (int r = 0; r < 3; ++r) {
        seconds.push_back(0.001 * factor * busyDrift[(r + phase) % 12]);
    }
    return seconds;
}

// The cases that duel the leader, case 0, in the drift.
struct DriftRow {
    double factor;
    Verdict verdict; // against the leader, case 0
};
const DriftRow driftRows[] = {
    {1.02, verdictWithin},    // 2 % slower: as fast
    {1.12, verdictSlower},    // 12 % slower in every duel, short of the out factor
    {1.08, verdictSlower},    // past the margin by 3 %, in every duel
    {1.00, verdictWithin},    // the leader's equal
    {1.60, verdictOut},       // past the out factor in every duel
    {1.04, verdictUndecided}, // a per cent short of the margin: ten duels cannot tell, more may
};
// The leader and the cases of driftRows, each screened at another moment of the drift, then ten
// rounds of duels: a block for each case beside the leader, ABBA, and one of the leader against
// itself, a few blocks to each worker process.
std::vector<CaseResult> duelledInDrift() {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, screenedInDrift(1.0, 0))};
    for (std::size_t i = 0; i < std::size(driftRows); ++i) {
        results.push_back(
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood,
                   screenedInDrift(driftRows[i].factor, static_cast<int>(i) * 3 + 2)));
        results.back().c.alignment = static_cast<int>(i) + 1; // each case its own
    }
    int block = 0;
    std::mt19937_64 draws(5);
    for (int round = 4; round <= 13; ++round) {
        // A wobble of half a per cent either way, run to run, and the cases' lives scattered
        // by as much again.
        auto at = [&](double factor, int k) {
            return 0.001 * factor * busyDrift[(round + block) % 12] * (k % 2 == 0 ? 1.005 : 0.995);
        };
        for (std::size_t i = 0; i < std::size(driftRows); ++i) {
            ++block;
            addRun(results[0], round, block, at(1.0, 0));
            addRun(results[i + 1], round, block,
                   scattered(at(driftRows[i].factor, 1), 0.005, draws));
            addRun(results[i + 1], round, block,
                   scattered(at(driftRows[i].factor, 0), 0.005, draws));
            addRun(results[0], round, block, at(1.0, 1));
        }
        ++block; // the leader against itself, which strays by a few per cent
        const double stray = round % 2 == 0 ? 1.035 : 0.97;
        addRun(results[0], round, block, at(1.0, 0));
        addRun(results[0], round, block, at(1.0, 1) * stray, true);
        addRun(results[0], round, block, at(1.0, 0) * stray, true);
        addRun(results[0], round, block, at(1.0, 1));
    }
    return results;
}

// The same cases with their three screening rounds alone.
std::vector<CaseResult> screeningOf(std::vector<CaseResult> results) {
    for (CaseResult& r : results) {
        r.rounds.resize(3);
        r.blocks.clear();
        r.secondsPerRead.resize(3);
        r.blockedPerRead.resize(3);
        r.reads.resize(3);
        r.twinRounds.clear();
        r.twinBlocks.clear();
        r.twinSecondsPerRead.clear();
        r.twinBlockedPerRead.clear();
    }
    return results;
}

// After three screening rounds in which the machine's load moved the cases apart (each case's
// round at another moment of the drift), ten rounds of duels: in each block the leader and the
// other run back to back, ABBA, under the same moment of the drift, which moves by up to 3 times
// from block to block. The duels decide what the rounds could not.
TEST(SweepAnswer, duelsSideBySideDecideWhereTheRoundsDriftApart) {
    std::vector<CaseResult> results = duelledInDrift();
    // The screening rounds alone: the drift between the cases' runs hides every difference.
    std::vector<CaseResult> screening = screeningOf(results);
    const std::vector<QuestionAnswer> screeningAnswers = answerInWorkers(screening);
    for (const Candidate& c : latencyOf(screeningAnswers).others) {
        EXPECT_EQ(c.verdict, verdictUndecided) << "case " << c.result;
    }

    const std::vector<QuestionAnswer> answers = answerInWorkers(results);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 0);
    for (std::size_t i = 0; i < std::size(driftRows); ++i) {
        EXPECT_EQ(verdictOf(a, static_cast<int>(i) + 1), driftRows[i].verdict)
            << driftRows[i].factor;
    }
    EXPECT_FALSE(a.settled); // the path a per cent short of the margin is still open
    EXPECT_EQ(a.rounds, 13);
    EXPECT_EQ(a.test, testTrimmedT);
    // The A/A band, a ratio a block: the stray only, not the drift.
    ASSERT_EQ(a.noiseRatios.size(), 10u);
    EXPECT_NEAR(a.noise.low, 0.97, 1e-9);
    EXPECT_NEAR(a.noise.high, 1.035, 1e-9);
    EXPECT_FALSE(a.tooNoisy);

    // A case faster by more than the margin in its duels leads, though the leader's median was
    // better: the leader it beat is then slower than it.
    for (std::size_t i = 0; i < results[4].secondsPerRead.size(); ++i) {
        if (results[4].blocks[i] != 0) {
            results[4].secondsPerRead[i] *= 0.85;
            results[4].blockedPerRead[i] *= 0.85;
        }
    }
    const std::vector<QuestionAnswer> led = answerInWorkers(results);
    const QuestionAnswer& b = latencyOf(led);
    EXPECT_EQ(b.fastest, 4);
    EXPECT_FALSE(isTied(b.others[0])) << recordVerdictNames[verdictOf(b, 0)];
}

} // namespace
