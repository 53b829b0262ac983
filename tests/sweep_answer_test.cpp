// The sweep's answer from made-up figures: ties by the margin and the paired test across a busy
// machine's drift, the screening, the A/A noise band, duels side by side, and the leaders each
// candidate's tests allow for.
#include "stats/stats.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/outputs/text.h"
#include "sweep/gl/gl.h"
#include "sweeprecord/sweeprecord.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(SweepAnswer, tiesByMarginAndPairedTestAcrossDrift) {
    // Each case's per-round ratio to the fastest wobbles by a per cent either way around its
    // factor, while the machine's drift moves every case by up to 1.6 times together.
    struct Row {
        double factor;
        int rounds;
        Verdict verdict;
    };
    const Row rows[] = {
        {1.00, 12, verdictWithin},   // the fastest's twin in all but name
        {1.03, 12, verdictWithin},   // 3 % slower: nobody picks for that
        {1.12, 12, verdictSlower},   // 12 % slower in every round
        {1.12, 3, verdictUndecided}, // the same, but three rounds cannot show it
        {1.30, 12, verdictSlower},   // faster than the range rule would tell: drift is 2x
        {1.05, 12, verdictAbout},    // on the margin, a per cent either side of it: about 5 %
    };
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 12))};
    for (const Row& row : rows) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood,
                                 wobbled(row.factor, row.rounds)));
        results.back().c.alignment = static_cast<int>(results.size()); // each case its own
    }
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest == 0 || a.fastest == 1, true) << a.fastest;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (index == a.fastest) {
            continue;
        }
        EXPECT_EQ(verdictOf(a, index), rows[i].verdict) << "factor " << rows[i].factor;
    }
    EXPECT_FALSE(a.settled);
    // The case 1.3 times as slow in every round would be tied by overlapping ranges.
    const Spread fastest = spreadOf(results[0].secondsPerRead);
    const Spread slow = spreadOf(results[5].secondsPerRead);
    EXPECT_LT(slow.low, fastest.high);
}

TEST(SweepAnswer, aSlowSpellInOneRoundChangesNothing) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 16)),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 1.5, 16)),
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.02, 16)),
    };
    const std::vector<QuestionAnswer> before = answerOf(results, 3);
    // Round 6 of the fastest falls in a slow spell: eight times its time.
    results[0].secondsPerRead[5] *= 8.0;
    results[0].blockedPerRead[5] *= 8.0;
    const std::vector<QuestionAnswer> after = answerOf(results, 3);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t q = 0; q < before.size(); ++q) {
        EXPECT_EQ(after[q].fastest, before[q].fastest) << questionTitle(after[q]);
        ASSERT_EQ(after[q].others.size(), before[q].others.size());
        for (std::size_t i = 0; i < after[q].others.size(); ++i) {
            EXPECT_EQ(after[q].others[i].verdict, before[q].others[i].verdict)
                << questionTitle(after[q]) << ": case " << after[q].others[i].result;
        }
    }
    const QuestionAnswer& a = latencyOf(after);
    EXPECT_EQ(a.fastest, 0);
    EXPECT_EQ(verdictOf(a, 1), verdictSlower);
    EXPECT_EQ(verdictOf(a, 2), verdictWithin);
    EXPECT_TRUE(a.settled);
}

TEST(SweepAnswer, screeningPutsFarSlowerCasesOutAndSettlesWithoutThem) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 8)),
        // Twice as slow in each of the three screening rounds, never measured after.
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 2.0, 3)),
        // 1.4 times as slow on the median of the paired rounds (1.4, 0.69, 1.5): stays in.
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, {0.0014, 0.0009, 0.0012}),
        // Ahead once, twice as slow in the other two (2, 0.69, 2): two of three rounds past the cut
        // are not three quarters of them, and one round ahead may be the truth: stays in.
        madeUp(sourceBack, "rgba-8888", methodSync, 256, statusGood, {0.002, 0.0009, 0.0016}),
        // Twice as slow in three rounds of four, ahead in one: out.
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.002, 0.0009, 0.0016, 0.0022}),
    };
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 0);
    EXPECT_EQ(verdictOf(a, 1), verdictOut);
    EXPECT_EQ(verdictOf(a, 2), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 3), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 4), verdictOut);
    EXPECT_FALSE(a.settled);
    // The next round: the fastest against itself in three blocks (its band has no ratio yet, and
    // three set the duels' cut), two of them the fastest alone with its twin, then the undecided
    // cases in one block with it, each once though three questions ask it.
    std::mt19937_64 random(1);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 3u);
    for (std::size_t b = 0; b < duels.size(); ++b) {
        EXPECT_EQ(duels[b].leaders, 1) << "block " << b;
        EXPECT_EQ(duels[b].twins, std::vector<int>{0}) << "block " << b;
        std::vector<int> cases = duels[b].cases;
        std::sort(cases.begin() + 1, cases.end());
        EXPECT_EQ(cases, b < 2 ? std::vector<int>{0} : (std::vector<int>{0, 2, 3}))
            << "block " << b;
    }
}

// After the first screening round only a gap no busy spell makes puts a case out, and the next
// screening rounds run every case still in play, and those no question asks about.
TEST(SweepAnswer, afterOneRoundOnlyAFarGapPutsACaseOut) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.001}),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0035}),     // 3.5 times: out
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, {0.0025}), // 2.5 times: in
        madeUp(sourceFbo, "rgba", methodSync, 64, statusGood, {0.01}),         // in no question
    };
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(verdictOf(a, 1), verdictOut);
    EXPECT_EQ(verdictOf(a, 2), verdictUndecided);
    EXPECT_TRUE(stillInPlay(answers, 0));
    EXPECT_FALSE(stillInPlay(answers, 1));
    EXPECT_TRUE(stillInPlay(answers, 2));
    EXPECT_TRUE(stillInPlay(answers, 3));
}

TEST(SweepAnswer, noiseBandFromTheFastestAgainstItself) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 8)),
        // Three rounds cannot tell it from the fastest: the question is not settled.
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 1.1, 3))};
    struct Band {
        std::vector<double> twinFactors; // the second run over the first, per round
        double low, median, high;
        bool tooNoisy;
        const char* text;
    };
    const Band bands[] = {
        {{1.02, 0.97, 1.01, 1.0, 0.99},
         0.97,
         1.0,
         1.02,
         false,
         "0.97 to 1.02, middle half 0.99 to 1.01, median 1.00"},
        // 20 % slower the second time: the machine cannot reproduce a figure within the margin.
        {{1.2, 1.25, 1.18, 1.22, 1.21},
         1.18,
         1.21,
         1.25,
         true,
         "1.18 to 1.25, middle half 1.20 to 1.22, median 1.21"},
        // One round far off, the middle half within the margin: not too noisy.
        {{1.02, 0.5, 1.01, 1.0, 0.99},
         0.5,
         1.0,
         1.02,
         false,
         "0.50 to 1.02, middle half 0.99 to 1.01, median 1.00"},
    };
    for (const Band& band : bands) {
        CaseResult& r = results[0];
        r.twinRounds.clear();
        r.twinSecondsPerRead.clear();
        r.twinBlockedPerRead.clear();
        for (std::size_t t = 0; t < band.twinFactors.size(); ++t) {
            r.twinRounds.push_back(static_cast<int>(t) + 4);
            r.twinSecondsPerRead.push_back(r.secondsPerRead[t + 3] * band.twinFactors[t]);
            r.twinBlockedPerRead.push_back(r.blockedPerRead[t + 3] * band.twinFactors[t]);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.noiseRatios.size(), band.twinFactors.size());
        EXPECT_NEAR(a.noise.low, band.low, 1e-9);
        EXPECT_NEAR(a.noise.median, band.median, 1e-9);
        EXPECT_NEAR(a.noise.high, band.high, 1e-9);
        EXPECT_EQ(a.tooNoisy, band.tooNoisy);
        const std::string text = answerText(results, answerOf(results, 3), 8);
        EXPECT_EQ(text.find("too noisy to decide") != std::string::npos, band.tooNoisy) << text;
        EXPECT_NE(text.find("  noise band (the fastest against itself, 5 rounds): " +
                            std::string(band.text) + "\n"),
                  std::string::npos)
            << text;
    }
}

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
// The leader against itself strays to 1.035 (and 0.97): the duels' cut is 1.05 times that.
const DriftRow driftRows[] = {
    {1.02, verdictWithin}, // 2 % slower: as fast
    {1.12, verdictOut},    // 12 % slower in every duel: past the cut, out of the running
    {1.08, verdictSlower}, // past the margin by 3 %, in every duel, within the cut
    {1.00, verdictWithin}, // the leader's equal
};

// The leader and the cases of driftRows, each screened at another moment of the drift, then ten
// rounds of duels: a block for each case beside the leader, ABBA, and one of the leader against
// itself.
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
    for (int round = 4; round <= 13; ++round) {
        // A wobble of half a per cent either way, run to run.
        auto at = [&](double factor, int k) {
            return 0.001 * factor * busyDrift[(round + block) % 12] * (k % 2 == 0 ? 1.005 : 0.995);
        };
        for (std::size_t i = 0; i < std::size(driftRows); ++i) {
            ++block;
            addRun(results[0], round, block, at(1.0, 0));
            addRun(results[i + 1], round, block, at(driftRows[i].factor, 1));
            addRun(results[i + 1], round, block, at(driftRows[i].factor, 0));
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
    const std::vector<QuestionAnswer> screeningAnswers = answerOf(screeningOf(results), 3);
    for (const Candidate& c : latencyOf(screeningAnswers).others) {
        EXPECT_NE(c.verdict, verdictSlower) << "case " << c.result;
        EXPECT_NE(c.verdict, verdictWithin) << "case " << c.result;
    }

    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 0);
    for (std::size_t i = 0; i < std::size(driftRows); ++i) {
        EXPECT_EQ(verdictOf(a, static_cast<int>(i) + 1), driftRows[i].verdict)
            << driftRows[i].factor;
    }
    EXPECT_TRUE(a.settled);
    EXPECT_EQ(a.rounds, 13);
    // The A/A band, a ratio a block: the stray only, not the drift.
    ASSERT_EQ(a.noiseRatios.size(), 10u);
    EXPECT_NEAR(a.noise.low, 0.97, 1e-9);
    EXPECT_NEAR(a.noise.high, 1.035, 1e-9);
    EXPECT_NEAR(a.cut, 1.05 * 1.035, 1e-9);
    EXPECT_FALSE(a.tooNoisy);

    // A case faster by more than the margin in its duels leads, though the leader's median was
    // better: the leader it beat is then slower than it.
    for (std::size_t i = 0; i < results[4].secondsPerRead.size(); ++i) {
        if (results[4].blocks[i] != 0) {
            results[4].secondsPerRead[i] *= 0.85;
            results[4].blockedPerRead[i] *= 0.85;
        }
    }
    const std::vector<QuestionAnswer> led = answerOf(results, 3);
    const QuestionAnswer& b = latencyOf(led);
    EXPECT_EQ(b.fastest, 4);
    EXPECT_FALSE(isTied(b.others[0])) << recordVerdictNames[verdictOf(b, 0)];
}

// Case 0 at 1 ms a read, case 1 at 2 ms, case 2 the candidate at `candidate` seconds, each
// screened in three rounds.
std::vector<CaseResult> twoLeadersAndACandidate(double candidate) {
    return {
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0020, 0.0020, 0.0020}),
        madeUp(sourceTexture, "rgba", methodSync, 256, statusGood,
               {candidate, candidate, candidate}),
    };
}

// Case 1 blocks for a twentieth of the others' time in every run, its twin's too: the fastest
// there, marked as its leader, while case 0 is marked as the leader of the time per read.
void caseOneLeadsTheBlocked(std::vector<CaseResult>& results, unsigned caseOneLed) {
    for (std::vector<double>* blocked :
         {&results[1].blockedPerRead, &results[1].twinBlockedPerRead}) {
        for (double& b : *blocked) {
            b = 0.00005;
        }
    }
    results[0].led = (1U << questionThroughput) | (1U << questionLatency);
    results[1].led = caseOneLed;
}

// A candidate's tests allow for each case that led its own question, and only those: the case
// that led the CPU time blocked rode in every block beside it, but no verdict on its latency was
// taken against that case. Seven duels all within the margin show it as fast against one
// leader; against two they do not yet.
TEST(SweepAnswer, aCandidateAllowsForTheLeadersOfItsOwnQuestionOnly) {
    const struct {
        unsigned blockedLeaderLed; // the questions case 1 was marked the fastest of
        Verdict verdict;           // case 2's in the latency question
    } rows[] = {
        {1U << questionBlocked, verdictWithin},
        {(1U << questionBlocked) | (1U << questionLatency), verdictUndecided},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = twoLeadersAndACandidate(0.00101);
        for (int block = 1; block <= 7; ++block) {
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, 0.0020);
            addRun(results[2], 3 + block, block, 0.00101);
            // Each leader's A/A twin, as the sweep seats them.
            addRun(results[block % 2], 3 + block, block, block % 2 == 0 ? 0.0010 : 0.0020, true);
        }
        caseOneLeadsTheBlocked(results, row.blockedLeaderLed);
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& latency = latencyOf(answers);
        ASSERT_EQ(latency.fastest, 0);
        EXPECT_EQ(verdictOf(latency, 2), row.verdict) << row.blockedLeaderLed;
        for (const QuestionAnswer& a : answers) {
            if (a.question == questionBlocked) {
                EXPECT_EQ(a.fastest, 1);
            }
        }
    }
}

// A question's A/A band is its own leaders' against themselves: the case that led the CPU time
// blocked rides with its twin in the same blocks, but its time per read strays by a third from
// life to life (a ring of two modes), and in the latency band it would set the cut past 1.4 and
// keep a path 1.2 times the fastest's time in every duel in the running.
TEST(SweepAnswer, aQuestionsBandIsItsOwnLeadersAgainstThemselves) {
    std::vector<CaseResult> results = twoLeadersAndACandidate(0.0012);
    for (int block = 1; block <= 8; ++block) {
        addRun(results[0], 3 + block, block, 0.0010);
        addRun(results[1], 3 + block, block, 0.0020);
        addRun(results[2], 3 + block, block, 0.0012);
        if (block % 2 == 1) {
            addRun(results[0], 3 + block, block, block % 4 == 1 ? 0.00102 : 0.00099, true);
        } else {
            addRun(results[1], 3 + block, block, block % 4 == 2 ? 0.0027 : 0.00292, true);
        }
    }
    caseOneLeadsTheBlocked(results, 1U << questionBlocked);
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& latency = latencyOf(answers);
    ASSERT_EQ(latency.fastest, 0);
    EXPECT_EQ(latency.noiseRatios.size(), 4u);
    EXPECT_NEAR(latency.noise.high, 1.02, 1e-9);
    EXPECT_NEAR(latency.cut, 1.05 * 1.02, 1e-9);
    EXPECT_EQ(verdictOf(latency, 2), verdictOut);
}

// Below a microsecond a frame the CPU time blocked is the clock's own reads, and the blocked
// question compares times from there up: two mapped images that block 0.18 and 0.19 us a frame,
// each a tenth either way from block to block, are as fast as each other (compared as they were
// measured, half of their duels fall either side of the margin, and they stayed undecided),
// and so is one at 0.9 us. One at 1.3 us blocks for longer than the clock's cost, 30 % longer
// than the least: never as fast. The answer shows the fastest's time as measured.
TEST(SweepAnswer, blockedTimesBelowAMicrosecondAreAlike) {
    const struct {
        double blocked; // seconds a frame, before its wobble
        bool tied;
    } rows[] = {{0.19e-6, true}, {0.9e-6, true}, {1.3e-6, false}};
    std::vector<CaseResult> results = {
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001})};
    for (const auto& row : rows) {
        results.push_back(
            madeUp(sourceTexture, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}));
        results.back().c.alignment = static_cast<int>(results.size()); // each case its own
        for (double& b : results.back().blockedPerRead) {
            b = row.blocked;
        }
    }
    for (double& b : results[0].blockedPerRead) {
        b = 0.18e-6;
    }
    auto blockedOf = [](const std::vector<QuestionAnswer>& answers) {
        const auto a = std::find_if(answers.begin(), answers.end(), [](const QuestionAnswer& q) {
            return q.question == questionBlocked;
        });
        return *a;
    };
    for (int block = 1; block <= 16; ++block) {
        const bool odd = block % 2 == 1;
        for (std::size_t i = 0; i < results.size(); ++i) {
            addRun(results[i], 3 + block, block, 0.001);
            results[i].blockedPerRead.back() =
                i == 0 ? 0.18e-6 * (odd ? 1.0 : 1.1) : rows[i - 1].blocked * (odd ? 1.1 : 0.95);
        }
        addRun(results[0], 3 + block, block, 0.001, true);
        results[0].twinBlockedPerRead.back() = 0.18e-6 * (odd ? 1.1 : 1.0);
    }
    const QuestionAnswer a = blockedOf(answerOf(results, 3));
    ASSERT_EQ(a.fastest, 0);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Verdict v = verdictOf(a, static_cast<int>(i) + 1);
        EXPECT_EQ(v == verdictWithin, rows[i].tied)
            << rows[i].blocked << " " << recordVerdictNames[v];
        EXPECT_NE(v, verdictUndecided) << rows[i].blocked;
    }
    EXPECT_GT(a.fastestLow, 0.17e-6);
    EXPECT_LT(a.fastestHigh, 0.2e-6);
}

// A case faster than the leader by more than the margin in only half of its duels, as the CPU
// time blocked with a draw is when a frame waits for the rasterizer in some blocks and not in
// others, does not take the lead, though its median of four duels is past the margin. One faster
// in most of its duels does, however slow it is in the rest: a ring that blocks for nearly
// nothing in three lives of five is the fastest by its median.
TEST(SweepAnswer, aCaseTakesTheLeadOnlyWhenFasterInMostOfItsDuels) {
    const struct {
        std::vector<double> duels; // the challenger's time in each duel, the leader's 0.0010
        bool leads;
    } rows[] = {
        {{0.0005, 0.0005, 0.0010, 0.0010}, false},
        {{0.0005, 0.0005, 0.0005, 0.0010}, true},
        {{0.0009, 0.0009, 0.0009, 0.0009}, true},
        {{0.00001, 0.0012, 0.00001, 0.0012, 0.00001}, true},
        {{0.00001, 0.0012, 0.0012, 0.0012, 0.00001}, false},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.0011, 0.0011, 0.0011}),
        };
        for (std::size_t duel = 0; duel < row.duels.size(); ++duel) {
            const int block = static_cast<int>(duel) + 1;
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, row.duels[duel]);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        EXPECT_EQ(latencyOf(answers).fastest, row.leads ? 1 : 0)
            << ::testing::PrintToString(row.duels);
    }
}

// A leader whose time has two modes, each for a whole life of its surfaces (near nothing, or
// hundreds of times that): a path always at the slow mode is out, though it matches the leader in
// every block where the leader took that mode, even in its only duel against the leader; a path
// with the same two modes stays in.
TEST(SweepAnswer, aPathFarBehindALeaderWithTwoModesIsOut) {
    const double fast = 0.00002;
    const double slow = 0.0065;
    // Each duel's time: the leader fast in five blocks of eight.
    const double leader[8] = {fast, fast, slow, fast, fast, slow, fast, slow};
    const struct {
        std::vector<double> screening;
        std::vector<double> duels;
        Verdict verdict;
        std::size_t from = 0; // the leader's block the duels begin in
        int apart = 0;        // lives in blocks of other leaders, at 0.005
    } rows[] = {
        // 250 times the leader's usual time in every block.
        {{0.005, 0.005, 0.005},
         {0.005, 0.005, 0.005, 0.005, 0.005, 0.005, 0.005, 0.005},
         verdictOut},
        // Two modes of its own, taken in other blocks than the leader's.
        {{0.000021, 0.000021, 0.000021},
         {0.000021, 0.000021, 0.000021, 0.000021, 0.0066, 0.000021, 0.0066, 0.0066},
         verdictUndecided},
        // Its screening beside two duels, in one of them matched by the leader's slow mode.
        {{0.005, 0.005, 0.005}, {0.005, 0.005, 0.005}, verdictOut},
        // A single duel is enough only with every life past twice the cut.
        {{0.005, 0.005, 0.005}, {0.005}, verdictOut},
        {{0.005, 0.000021, 0.005}, {0.005}, verdictUndecided},
        {{0.005, 0.005}, {0.005}, verdictUndecided}, // three lives
        // Its one duel against the leader in the leader's slow mode, 0.77 times its time there;
        // six lives, every one 250 times the leader's usual: out. With five, or with one of six
        // at the leader's usual time, it may yet be as fast.
        {{0.005, 0.005, 0.005}, {0.005}, verdictOut, 2, 2},
        {{0.005, 0.005, 0.005}, {0.005}, verdictUndecided, 2, 1},
        {{0.005, 0.005, 0.005}, {0.000021}, verdictUndecided, 2, 2},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {fast, slow, fast}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, row.screening),
        };
        for (std::size_t duel = 0; duel < 8; ++duel) {
            const int block = static_cast<int>(duel) + 1;
            addRun(results[0], 3 + block, block, leader[duel]);
            if (duel >= row.from && duel - row.from < row.duels.size()) {
                addRun(results[1], 3 + block, block, row.duels[duel - row.from]);
            }
        }
        for (int k = 0; k < row.apart; ++k) {
            addRun(results[1], 12 + k, 20 + k, 0.005);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.fastest, 0);
        EXPECT_EQ(verdictOf(a, 1), row.verdict) << row.screening[0];
    }
}

} // namespace
