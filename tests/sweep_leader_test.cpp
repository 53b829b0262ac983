// The answer when the lead moves: a case the test put out, marked so when a round was planned,
// stays out whoever leads after; every out is marked, and only outs; and out comes from the test
// alone, as soon as the noise lets it and never short of the out factor.
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answertest.h"
#include "sweep/gl/gl.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

namespace {

// How the lead moves away from the case the test put out.
enum LeadMove {
    outInDuelsWithTheFirst,  // out in its duels beside the screening's fastest, then another leads
    outInDuelsWithTheSecond, // out in its duels beside a second leader alone, then a third leads
};

// Four cases screened in three rounds at `ms` ms a read, the first the screening's fastest.
std::vector<CaseResult> fourScreened(const double (&ms)[4], std::mt19937_64& draws) {
    std::vector<CaseResult> results;
    const char* const formats[] = {"rgba", "bgra", "bgra-rev", "rgba-8888"};
    for (int k = 0; k < 4; ++k) {
        std::vector<double> seconds;
        for (int round = 0; round < 3; ++round) {
            seconds.push_back(scattered(0.001 * ms[k], 0.02, draws));
        }
        results.push_back(madeUp(sourceFbo, formats[k], methodSync, 256, statusGood, seconds));
    }
    return results;
}

// Four blocks of `cases` side by side, each at its `ratios` times a millisecond a read.
void duelsOf(std::vector<CaseResult>& results, const std::vector<int>& cases,
             const std::vector<double>& ratios, int& block, std::mt19937_64& draws) {
    for (int d = 0; d < 4; ++d) {
        ++block;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            addRun(results[cases[k]], 3 + block, block, scattered(0.001 * ratios[k], 0.02, draws));
        }
    }
}

// The latency verdict of case 2, which the test put out (checked), once the lead has moved as
// `move` says; marked out when a round was planned then, when `planned`.
Verdict afterTheLeadMoved(LeadMove move, bool planned) {
    std::mt19937_64 draws(11);
    // Case 2 near its last leader's time by the screening: only the mark keeps it out there.
    const double screened[][4] = {{1.0, 1.1, 1.15, 1.2}, {1.0, 1.2, 1.15, 1.1}};
    std::vector<CaseResult> results = fourScreened(screened[move], draws);
    int block = 0;
    if (move == outInDuelsWithTheFirst) {
        duelsOf(results, {0, 2}, {1.0, 2.0}, block, draws);
    } else if (move == outInDuelsWithTheSecond) {
        duelsOf(results, {0, 1}, {1.0, 0.9}, block, draws);
        duelsOf(results, {1, 2}, {0.9, 1.8}, block, draws);
    }
    const std::vector<QuestionAnswer> before = answerInWorkers(results);
    EXPECT_EQ(latencyOf(before).fastest, move == outInDuelsWithTheSecond ? 1 : 0) << move;
    EXPECT_EQ(verdictOf(latencyOf(before), 2), verdictOut) << move;
    if (planned) {
        markLeaders(before, results);
    }
    if (move == outInDuelsWithTheSecond) {
        duelsOf(results, {0, 1, 3}, {1.0, 0.9, 0.8}, block, draws);
    } else {
        duelsOf(results, {0, 1}, {1.0, 0.9}, block, draws);
    }
    const std::vector<QuestionAnswer> after = answerInWorkers(results);
    const QuestionAnswer& a = latencyOf(after);
    EXPECT_EQ(a.fastest, move == outInDuelsWithTheSecond ? 3 : 1) << move;
    return verdictOf(a, 2);
}

// A case the test put out stays out when another case takes the lead, however near the new
// leader's time its own runs put it: the test allowed for every look, and a leader faster still
// only puts it further out. Unmarked (no round was planned in between), the same case is judged
// against the new leader afresh, by the few ratios it has against it, and stays undecided.
TEST(SweepAnswer, aTestDecidedOutStaysOutWhenTheLeadMoves) {
    for (const LeadMove move : {outInDuelsWithTheFirst, outInDuelsWithTheSecond}) {
        EXPECT_EQ(afterTheLeadMoved(move, true), verdictOut) << move;
        EXPECT_EQ(afterTheLeadMoved(move, false), verdictUndecided) << move;
    }
}

// A leader with two modes, which the sign test decides against, then another faster still: the
// path the sign test put out, hundreds of times behind the first's usual time, stays out under the
// new leader when a round was planned in between; against the new one its three screening rounds
// alone decide nothing.
TEST(SweepAnswer, aPathTheSignTestPutOutStaysOutWhenTheLeadMoves) {
    const double fast = 0.00002;
    const double slow = 0.0065;
    // The first leader's mode in each run: its screening's, then its duels'.
    const char* const modes = "fsf"
                              "ffffffffsfffffff";
    for (const bool planned : {true, false}) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {}),
            // Slower than the first in the screening, faster than it in every duel: the leader
            // once it duels.
            madeUp(sourceFbo, "bgra-rev", methodSync, 256, statusGood, {}),
        };
        std::mt19937_64 draws(12);
        for (int round = 1; round <= 3; ++round) {
            addRun(results[0], round, 0,
                   scattered(modes[round - 1] == 's' ? slow : fast, 0.02, draws));
            addRun(results[1], round, 0, scattered(0.005, 0.02, draws));
            addRun(results[2], round, 0, scattered(0.0045, 0.02, draws));
        }
        // Sixteen duels of the first leader and the far path, the leader's twin beside it in
        // each, in one mode or the other.
        for (int block = 1; block <= 16; ++block) {
            const double leader = modes[block + 2] == 's' ? slow : fast;
            addRun(results[0], 3 + block, block, scattered(leader, 0.02, draws));
            addRun(results[0], 3 + block, block,
                   scattered(block % 5 == 2 ? slow : fast, 0.02, draws), true);
            addRun(results[1], 3 + block, block, scattered(0.005, 0.02, draws));
        }
        const std::vector<QuestionAnswer> before = answerInWorkers(results);
        ASSERT_EQ(latencyOf(before).fastest, 0);
        ASSERT_EQ(latencyOf(before).test, testSign);
        ASSERT_EQ(verdictOf(latencyOf(before), 1), verdictOut);
        if (planned) {
            markLeaders(before, results);
        }
        for (int block = 17; block <= 24; ++block) {
            addRun(results[0], 3 + block, block, scattered(fast, 0.02, draws));
            addRun(results[2], 3 + block, block, scattered(0.00001, 0.02, draws));
        }
        const std::vector<QuestionAnswer> after = answerInWorkers(results);
        const QuestionAnswer& a = latencyOf(after);
        EXPECT_EQ(a.fastest, 2);
        EXPECT_EQ(verdictOf(a, 1), planned ? verdictOut : verdictUndecided) << planned;
    }
}

// Every case the test put out is marked out of its question when a round is planned, whatever its
// ratio and however few its duels (the test allowed for them); no other verdict is marked. A case
// marked out of a question stays out of it, though its duels no longer show it (the leader's
// median moved), and only of that question.
TEST(SweepAnswer, aCaseOutWhenARoundWasPlannedStaysOut) {
    const struct {
        Verdict verdict;
        double ratio;
        int ratios;
    } planned[] = {{verdictOut, 1.46, 3},       {verdictOut, 300.0, 3},
                   {verdictOut, 1.3, 64},       {verdictSlower, 1.2, 16},
                   {verdictUndecided, 3.0, 2},  {verdictWithin, 1.0, 32},
                   {verdictCannotTell, 1.05, 8}};
    std::vector<CaseResult> marked(1 + std::size(planned));
    std::vector<QuestionAnswer> answers(1);
    answers[0].question = questionBlocked;
    answers[0].fastest = 0;
    for (const auto& p : planned) {
        Candidate c;
        c.result = static_cast<int>(answers[0].others.size()) + 1;
        c.verdict = p.verdict;
        c.ratio = p.ratio;
        c.sharedRounds = p.ratios;
        answers[0].others.push_back(c);
    }
    markLeaders(answers, marked);
    EXPECT_EQ(marked[0].led, 1U << questionBlocked);
    EXPECT_EQ(marked[0].outOf, 0U);
    for (std::size_t k = 0; k < std::size(planned); ++k) {
        EXPECT_EQ(marked[k + 1].outOf,
                  planned[k].verdict == verdictOut ? 1U << questionBlocked : 0U)
            << planned[k].ratio << " on " << planned[k].ratios;
        EXPECT_EQ(marked[k + 1].led, 0U);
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
        const std::vector<QuestionAnswer> answers = answerInWorkers(results);
        for (const QuestionAnswer& a : answers) {
            ASSERT_EQ(a.fastest, 0);
            const bool out = wasOut && a.question == questionLatency;
            EXPECT_EQ(verdictOf(a, 1), out ? verdictOut : verdictUndecided)
                << wasOut << " " << questionKeys[a.question];
        }
    }
}

// The first duel at which a path `ratio` times the leader's time is out, its duels and the
// leader's A/A pairs scattered by `spread`; 0 for none within the last look.
int firstDuelOut(double ratio, double spread, double burst = 0.0) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}),
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood,
               {0.001 * ratio, 0.001 * ratio, 0.001 * ratio})};
    std::mt19937_64 draws(13);
    const int last = testLooks[testLookCount - 1];
    for (int duel = 1; duel <= last; ++duel) {
        // A block of the two, then one of the leader against itself.
        const int round = 3 + duel;
        const int block = 2 * duel - 1;
        const bool caught = burst > 0.0 && duel % 8 == 3; // one duel in eight a burst's
        addRun(results[0], round, block, scattered(0.001, spread, draws));
        addRun(results[1], round, block,
               scattered(0.001 * (caught ? burst : ratio), spread, draws));
        addRun(results[0], round, block + 1, scattered(0.001, spread, draws));
        addRun(results[0], round, block + 1, scattered(0.001, spread, draws), true);
        const std::vector<QuestionAnswer> answers = answerInWorkers(results);
        const QuestionAnswer& a = latencyOf(answers);
        EXPECT_EQ(a.fastest, 0) << ratio << " after " << duel;
        if (verdictOf(a, 1) == verdictOut) {
            return duel;
        }
    }
    return 0;
}

// Out comes from the test alone, as soon as the noise lets it: a path three times the leader's
// time is out at the test's first look, three duels, unless the machine is very noisy; one 1.5
// times the leader's takes more duels the noisier the machine, and one just past the out factor
// more still. A path 1.2 times the leader's is never out, however quiet the machine or however
// far a burst throws some of its duels: it is short of the out factor.
TEST(SweepAnswer, outComesFromTheTestAloneAsSoonAsTheNoiseLetsIt) {
    const struct {
        double ratio;
        double spread;
        int fewest, most; // the duels it is out after; 0 for never
        double burst = 0.0;
    } rows[] = {
        {3.0, 0.02, 3, 3}, {3.0, 0.10, 3, 3},  {3.0, 0.25, 4, 6},      {1.5, 0.02, 3, 4},
        {1.5, 0.05, 4, 6}, {1.5, 0.10, 8, 16}, {1.5, 0.25, 23, 45},    {1.3, 0.02, 11, 23},
        {1.2, 0.02, 0, 0}, {1.2, 0.10, 0, 0},  {1.2, 0.02, 0, 0, 2.5},
    };
    int previous = 0; // the last row's, while the ratio stays the same
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const auto& row = rows[k];
        const int out = firstDuelOut(row.ratio, row.spread, row.burst);
        EXPECT_GE(out, row.fewest) << row.ratio << " at " << row.spread;
        EXPECT_LE(out, row.most) << row.ratio << " at " << row.spread;
        if (k > 0 && rows[k - 1].ratio == row.ratio && row.ratio == 1.5) {
            EXPECT_GT(out, previous) << row.ratio << " at " << row.spread;
        }
        previous = out;
    }
}

} // namespace
