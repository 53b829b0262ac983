// The answer when the lead moves: a case put out against any earlier leader stays out, and so
// does one out when a round was planned or stopped by the screening; and the duels' cut, which
// widens with the noise band.
#include "sweep/core/deciding/answer.h"
#include "sweep/gl/gl.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// When a case shows itself faster than the screening's fastest in its duels and takes the lead,
// the cases the duels had put out against the first stay out: they are further behind the new
// one. The others are judged against the new fastest.
// Four cases screened at 1.0, 1.1, 1.3 and 1.2 ms a read, the first the screening's fastest.
std::vector<CaseResult> fourScreened() {
    std::vector<CaseResult> results;
    const char* const formats[] = {"rgba", "bgra", "bgra-rev", "rgba-8888"};
    const double seconds[] = {0.0010, 0.0011, 0.0013, 0.0012};
    for (int k = 0; k < 4; ++k) {
        results.push_back(madeUp(sourceFbo, formats[k], methodSync, 256, statusGood,
                                 {seconds[k], seconds[k], seconds[k]}));
    }
    return results;
}

TEST(SweepAnswer, casesOutAgainstTheFirstFastestStayOutWhenTheLeadMoves) {
    // Case 1, 0.9 times the first's time in three duels, leads; case 2, twice the first's time in
    // three duels, is 1.18 times the new fastest's in the screening; case 3 never runs a duel and
    // is judged by the screening against the new fastest.
    std::vector<CaseResult> results = fourScreened();
    int block = 0;
    for (int round = 4; round < 7; ++round) {
        ++block;
        addRun(results[0], round, block, 0.0010);
        addRun(results[1], round, block, 0.0009);
        ++block;
        addRun(results[0], round, block, 0.0010);
        addRun(results[2], round, block, 0.0020);
    }
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 1);
    EXPECT_EQ(verdictOf(a, 2), verdictOut);
    EXPECT_EQ(verdictOf(a, 3), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 0), verdictUndecided);
}

// The candidate's latency verdict once the lead has moved from case 0 (which led) by way of case 1
// (marked as a leader when `secondLed`) to `leader`, which the answer must name.
Verdict verdictAfterTheLeadMoved(std::vector<CaseResult>& results, bool secondLed, int leader,
                                 int candidate) {
    results[0].led = 1U << questionLatency;
    results[1].led = secondLed ? 1U << questionLatency : 0U;
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, leader);
    return verdictOf(a, candidate);
}

// The lead moves twice: a case out against the second leader, which it met alone, stays out when a
// third takes the lead, as long as the second is known to have led the question.
TEST(SweepAnswer, aCaseOutAgainstAnyEarlierLeaderStaysOut) {
    for (const bool secondLed : {true, false}) {
        // Case 1, 0.9 times the first's time in its duels, is the second leader; case 2, twice
        // the second's time in three duels beside it alone, is 1.08 times the third's in the
        // screening; case 3, 0.8 times the first's time in its duels, is the third leader.
        std::vector<CaseResult> results = fourScreened();
        int block = 0;
        for (int round = 4; round < 10; ++round) {
            ++block;
            addRun(results[0], round, block, 0.0010);
            addRun(results[1], round, block, 0.0009);
            if (round >= 7) {
                addRun(results[3], round, block, 0.0008);
            } else {
                ++block;
                addRun(results[1], round, block, 0.0009);
                addRun(results[2], round, block, 0.0020);
            }
        }
        EXPECT_EQ(verdictAfterTheLeadMoved(results, secondLed, 3, 2),
                  secondLed ? verdictOut : verdictUndecided)
            << secondLed;
    }
}

// A leader with two modes, then another faster still: a path hundreds of times behind the first
// one's usual time, met beside it alone, stays out under the new leader, as long as the first is
// known to have led the question.
TEST(SweepAnswer, aPathBehindAnEarlierLeaderWithTwoModesStaysOut) {
    const double fast = 0.00002;
    const double slow = 0.0065;
    const double twoModes[12] = {fast, fast, slow, fast, fast, slow,
                                 fast, slow, fast, fast, fast, fast};
    for (const bool twoModesLed : {true, false}) {
        std::vector<CaseResult> results = {
            // The screening's fastest.
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
            // Two modes in its duels beside the first: the second leader.
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.0015, 0.0015, 0.0015}),
            // Faster than the first in every duel: the leader now.
            madeUp(sourceFbo, "bgra-rev", methodSync, 256, statusGood, {0.0020, 0.0020, 0.0020}),
            // 0.005 in three duels beside the second alone, which took its slow mode in one.
            madeUp(sourceFbo, "rgba-8888", methodSync, 256, statusGood, {0.0011, 0.0011, 0.0011}),
        };
        int block = 0;
        for (int d = 0; d < 12; ++d) {
            ++block;
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, twoModes[d]);
            addRun(results[2], 3 + block, block, 0.00001);
        }
        for (int d = 0; d < 3; ++d) {
            ++block;
            addRun(results[1], 3 + block, block, twoModes[d]);
            addRun(results[3], 3 + block, block, 0.005);
        }
        EXPECT_EQ(verdictAfterTheLeadMoved(results, twoModesLed, 2, 3),
                  twoModesLed ? verdictOut : verdictUndecided)
            << twoModesLed;
    }
}

// A case out of a question when a round was planned stays out of it, though its duels are no
// longer past the cut (the leader's median moved), and only of that question; a case marked only
// when it was far out, or out on three ratios.
TEST(SweepAnswer, aCaseOutWhenARoundWasPlannedStaysOut) {
    const struct {
        double ratio;
        int ratios;
        bool stays;
    } outs[] = {
        {1.46, 2, false}, // a burst's two duels, near the cut
        {1.46, 3, true},
        {300.0, 1, true},
    };
    std::vector<CaseResult> marked(1 + std::size(outs));
    std::vector<QuestionAnswer> planned(1);
    planned[0].question = questionBlocked;
    planned[0].fastest = 0;
    for (const auto& out : outs) {
        Candidate c;
        c.result = static_cast<int>(planned[0].others.size()) + 1;
        c.verdict = verdictOut;
        c.ratio = out.ratio;
        c.sharedRounds = out.ratios;
        planned[0].others.push_back(c);
    }
    markLeaders(planned, marked);
    EXPECT_EQ(marked[0].led, 1U << questionBlocked);
    for (std::size_t k = 0; k < std::size(outs); ++k) {
        EXPECT_EQ(marked[k + 1].outOf, outs[k].stays ? 1U << questionBlocked : 0U)
            << outs[k].ratio << " on " << outs[k].ratios;
    }

    for (const bool wasOut : {true, false}) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.0012, 0.0012, 0.0012}),
        };
        for (int block = 1; block <= 2; ++block) {
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, 0.0012);
        }
        results[0].led = 1U << questionLatency;
        results[1].outOf = wasOut ? 1U << questionLatency : 0U;
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        for (const QuestionAnswer& a : answers) {
            ASSERT_EQ(a.fastest, 0);
            const bool out = wasOut && a.question == questionLatency;
            EXPECT_EQ(verdictOf(a, 1), out ? verdictOut : verdictUndecided)
                << wasOut << " " << questionKeys[a.question];
        }
    }
}

// A case the first round put out, and never run again, stays out when a case that was slower then
// leads at the end: against the new leader its one round is no longer a gap that far.
TEST(SweepAnswer, aCaseTheScreeningStoppedStaysOutWhenTheLeadMoves) {
    std::vector<CaseResult> results = {
        // The first round's fastest, three times as slow after it.
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0010, 0.0030, 0.0030}),
        // The fastest of the screening.
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0015, 0.0015, 0.0015}),
        // 3.5 times the first round's fastest: out, and not measured again; 2.3 times the new one.
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, {0.0035}),
    };
    const std::vector<QuestionAnswer> afterOne =
        answerOf({madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0010}),
                  madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0015}), results[2]},
                 3);
    ASSERT_EQ(verdictOf(latencyOf(afterOne), 2), verdictOut);
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 1);
    EXPECT_EQ(verdictOf(a, 2), verdictOut);
    EXPECT_FALSE(stillInPlay(answers, 2));
    // The first round's fastest ran on, and is judged by its rounds against the new leader.
    EXPECT_EQ(verdictOf(a, 0), verdictUndecided);
}

// The cut knows the noise: a case whose duels put it 1.2 times the leader's time leaves the
// running when the leader against itself stays within a few per cent, and stays in (to be tested
// against the margin) on a machine where the same case strays by a quarter from itself. Out takes
// two duels at least, past the cut in three quarters of them.
TEST(SweepAnswer, theDuelsCutWidensWithTheNoiseBand) {
    struct Row {
        double stray; // the A/A ratio's swing either way
        int duels;
        Verdict verdict;
        double burst = 0.0; // one A/A ratio a burst caught, if any
        double ratio = 1.2; // the case's time against the leader's in its duels
        int bursts = 1;     // the A/A ratios the burst caught, the first ones
    };
    const Row rows[] = {
        {1.02, 3, verdictOut},                 // cut 1.07: out after three duels
        {1.02, 2, verdictOut},                 // and after two, both past it
        {1.02, 1, verdictUndecided, 0.0, 2.5}, // one duel is never enough, however far
        {1.25, 2, verdictUndecided, 0.0, 1.2}, // cut 1.31: in
        {1.25, 2, verdictOut, 0.0, 2.5},       // past 1.31 in both: out
        {1.25, 3, verdictUndecided},           // cut 1.31: in, and three duels decide nothing yet
        {1.25, 10, verdictSlower},             // in, and shown slower than the margin
        {1.60, 10, verdictSlower},             // a band past the rounds' cut: that cut, 1.5, holds
        // One block of ten caught by a burst does not widen the cut: out.
        {1.02, 10, verdictOut, 1.8},
        // Three, the band's ends with one left out at each: the cut is 1.5, and the case in.
        {1.02, 3, verdictUndecided, 1.8},
        // Two blocks of twenty caught: a tenth of the band at each end is left out, the cut
        // stays 1.07, and the case is out; three, and the third sets the cut at 1.5.
        {1.02, 20, verdictOut, 1.8, 1.2, 2},
        {1.02, 20, verdictSlower, 1.8, 1.2, 3},
    };
    for (const Row& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}),
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0011, 0.0012, 0.0011})};
        int block = 0;
        for (int round = 4; round < 4 + std::max(row.duels, 3); ++round) {
            const double stray = round % 2 == 0 ? row.stray : 1.0 / row.stray;
            if (round < 4 + row.duels) {
                ++block;
                addRun(results[0], round, block, 0.001);
                addRun(results[1], round, block, 0.001 * row.ratio);
            }
            ++block;
            const bool caught = row.burst > 0.0 && round < 4 + row.bursts;
            addRun(results[0], round, block, 0.001);
            addRun(results[0], round, block, 0.001 * (caught ? row.burst : stray), true);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        EXPECT_EQ(a.fastest, 0);
        EXPECT_EQ(verdictOf(a, 1), row.verdict) << "stray " << row.stray << ", " << row.duels
                                                << " duels at " << row.ratio << ", cut " << a.cut;
    }
}

} // namespace
