// The sweep's answer from made-up figures, measured as worker processes measure them: ties by the
// margin and the paired test across a busy machine's drift, a slow spell, the screening as the
// test's first look, the A/A noise band, duels side by side, the leaders each candidate's tests
// allow for, and the sign test where a leader has two modes.
#include "stats/stats.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answertest.h"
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
    // Each case's per-round ratio to the fastest scatters by a per cent or so around its factor,
    // while the machine's drift moves every case by up to 1.6 times together; each round in a
    // fresh process, as worker processes run the screening's.
    struct Row {
        double factor;
        int rounds;
        Verdict verdict;
    };
    const Row rows[] = {
        {1.00, 12, verdictWithin},    // the fastest's twin in all but name
        {1.03, 12, verdictUndecided}, // 3 % slower: twelve rounds cannot part it from the margin
        {1.05, 12, verdictUndecided}, // on the margin, and more rounds would narrow it
        {1.12, 12, verdictSlower},    // 12 % slower in every round
        {1.12, 2, verdictUndecided},  // the same, but two rounds decide nothing
        {1.20, 12, verdictSlower},    // faster than the range rule would tell: drift is 2x
        {1.40, 12, verdictOut},       // past the out factor in every round
    };
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 12))};
    std::mt19937_64 draws(2);
    for (const Row& row : rows) {
        std::vector<double> seconds = drifting(0.001, row.factor, row.rounds);
        for (double& s : seconds) {
            s = scattered(s, 0.01, draws);
        }
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, seconds));
        results.back().c.alignment = static_cast<int>(results.size()); // each case its own
    }
    const std::vector<QuestionAnswer> answers = answerInWorkers(results);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest == 0 || a.fastest == 1, true) << a.fastest;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (index == a.fastest) {
            continue;
        }
        EXPECT_EQ(verdictOf(a, index), rows[i].verdict)
            << "factor " << rows[i].factor << " in " << rows[i].rounds << " rounds";
    }
    EXPECT_FALSE(a.settled);
    // The case 1.2 times as slow in every round would be tied by overlapping ranges.
    const Spread fastest = spreadOf(results[0].secondsPerRead);
    const Spread slow = spreadOf(results[6].secondsPerRead);
    EXPECT_LT(slow.low, fastest.high);
}

// Two cases duelling the leader, each in its blocks beside it (ABBA) after the three screening
// rounds: one half as slow again, one as fast. The leader's first run in `spellBlock` falls in a
// slow spell, eight times its time.
std::vector<CaseResult> duelsWithASlowSpell(int spellBlock) {
    const double factors[] = {1.0, 1.5, 1.0};
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {}),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {}),
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {}),
    };
    std::mt19937_64 draws(2);
    for (int round = 1; round <= 3; ++round) {
        for (std::size_t i = 0; i < results.size(); ++i) {
            addRun(results[i], round, 0,
                   scattered(drifting(0.001, factors[i], 3)[round - 1], 0.02, draws));
        }
    }
    for (int block = 1; block <= 32; ++block) {
        const double drift = drifting(0.001, 1.0, block)[block - 1];
        addRun(results[0], 3 + block, block,
               scattered(drift, 0.02, draws) * (block == spellBlock ? 8.0 : 1.0));
        for (const int i : {1, 2}) {
            addRun(results[i], 3 + block, block, scattered(drift * factors[i], 0.02, draws));
            addRun(results[i], 3 + block, block, scattered(drift * factors[i], 0.02, draws));
        }
        addRun(results[0], 3 + block, block, scattered(drift, 0.02, draws));
    }
    return results;
}

// The test trims a block a slow spell caught, wherever it falls among 32: the verdicts stay as
// they were.
TEST(SweepAnswer, aSlowSpellInOneBlockChangesNothing) {
    std::vector<CaseResult> calm = duelsWithASlowSpell(0);
    const std::vector<QuestionAnswer> before = answerInWorkers(calm);
    const QuestionAnswer& a = latencyOf(before);
    ASSERT_EQ(a.fastest, 0);
    EXPECT_EQ(verdictOf(a, 1), verdictOut);
    EXPECT_EQ(verdictOf(a, 2), verdictWithin);
    EXPECT_TRUE(a.settled);
    for (const int spell : {2, 6, 20}) {
        std::vector<CaseResult> results = duelsWithASlowSpell(spell);
        const std::vector<QuestionAnswer> after = answerInWorkers(results);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t q = 0; q < before.size(); ++q) {
            EXPECT_EQ(after[q].fastest, before[q].fastest) << questionTitle(after[q]);
            ASSERT_EQ(after[q].others.size(), before[q].others.size());
            for (std::size_t i = 0; i < after[q].others.size(); ++i) {
                EXPECT_EQ(after[q].others[i].verdict, before[q].others[i].verdict)
                    << questionTitle(after[q]) << ": case " << after[q].others[i].result
                    << ", the spell in block " << spell;
            }
        }
    }
}

// The screening's three rounds are the test's first look: a case two and a half times the
// fastest's time or more in each of them is out, and the next round leaves it out; one 10 %
// slower is left for the duels, and so is one far slower in only two rounds, which decide
// nothing.
TEST(SweepAnswer, screeningPutsFarSlowerCasesOutAndSettlesWithoutThem) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 8)),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 3.0, 3)),
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, drifting(0.001, 2.5, 3)),
        madeUp(sourceBack, "rgba-8888", methodSync, 256, statusGood, drifting(0.001, 1.1, 3)),
        // Three times as slow, but a failed run left it two rounds.
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, drifting(0.001, 3.0, 2)),
    };
    std::mt19937_64 draws(3);
    for (std::size_t i = 1; i < results.size(); ++i) {
        for (std::size_t r = 0; r < results[i].secondsPerRead.size(); ++r) {
            results[i].secondsPerRead[r] = scattered(results[i].secondsPerRead[r], 0.02, draws);
            results[i].blockedPerRead[r] = results[i].secondsPerRead[r] / 2;
        }
    }
    const std::vector<QuestionAnswer> answers = answerInWorkers(results);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 0);
    EXPECT_EQ(verdictOf(a, 1), verdictOut);
    EXPECT_EQ(verdictOf(a, 2), verdictOut);
    EXPECT_EQ(verdictOf(a, 3), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 4), verdictUndecided);
    EXPECT_FALSE(a.settled);
    // The next round: the fastest against itself in three blocks (its band has no ratio yet, and
    // three give the test its first A/A pairs), two of them the fastest alone with its twin, then
    // the undecided cases in one block with it, each once though three questions ask it.
    std::mt19937_64 random(1);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 3u);
    for (std::size_t b = 0; b < duels.size(); ++b) {
        EXPECT_EQ(duels[b].leaders, 1) << "block " << b;
        EXPECT_EQ(duels[b].twins, std::vector<int>{0}) << "block " << b;
        std::vector<int> cases = duels[b].cases;
        std::sort(cases.begin() + 1, cases.end());
        EXPECT_EQ(cases, b < 2 ? std::vector<int>{0} : (std::vector<int>{0, 3, 4}))
            << "block " << b;
    }
}

// Fewer than three paired ratios decide nothing, however far apart: after one screening round or
// two every case is still in play, one 3.5 times the fastest's time too; after the third it is
// out, and a screening round after that leaves it out. A case no question asks about runs on.
TEST(SweepAnswer, fewerThanThreeRoundsPutNoCaseOut) {
    for (const int rounds : {1, 2, 3}) {
        std::vector<CaseResult> results = {
            madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, rounds)),
            madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 3.5, rounds)),
            madeUp(sourceFbo, "rgba", methodSync, 64, statusGood, drifting(0.01, 1.0, rounds)),
        };
        std::mt19937_64 draws(4);
        for (double& s : results[1].secondsPerRead) {
            s = scattered(s, 0.02, draws);
        }
        const std::vector<QuestionAnswer> answers = answerInWorkers(results, 5);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.fastest, 0) << rounds << " rounds";
        EXPECT_EQ(verdictOf(a, 1), rounds < 3 ? verdictUndecided : verdictOut)
            << rounds << " rounds";
        EXPECT_TRUE(stillInPlay(answers, 0)) << rounds << " rounds";
        EXPECT_EQ(stillInPlay(answers, 1), rounds < 3) << rounds << " rounds";
        EXPECT_TRUE(stillInPlay(answers, 2)) << rounds << " rounds";
    }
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
        const std::vector<QuestionAnswer> answers = answerInWorkers(results);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.noiseRatios.size(), band.twinFactors.size());
        EXPECT_NEAR(a.noise.low, band.low, 1e-9);
        EXPECT_NEAR(a.noise.median, band.median, 1e-9);
        EXPECT_NEAR(a.noise.high, band.high, 1e-9);
        EXPECT_EQ(a.tooNoisy, band.tooNoisy);
        const std::string text = answerText(results, answerInWorkers(results), 8);
        EXPECT_EQ(text.find("too noisy to decide") != std::string::npos, band.tooNoisy) << text;
        EXPECT_NE(text.find("  noise band (the fastest against itself, 5 rounds): " +
                            std::string(band.text) + "\n"),
                  std::string::npos)
            << text;
    }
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
// taken against that case. Its duels, within a per cent of the leader's time, show it as fast
// against one leader; against two its p is worth twice as much, and they do not yet. The blocked
// question's leader has no twin here, so that the latency band is the same either way.
TEST(SweepAnswer, aCandidateAllowsForTheLeadersOfItsOwnQuestionOnly) {
    const struct {
        unsigned blockedLeaderLed; // the questions case 1 was marked the fastest of
        Verdict verdict;           // case 2's in the latency question
    } rows[] = {
        {1U << questionBlocked, verdictWithin},
        {(1U << questionBlocked) | (1U << questionLatency), verdictUndecided},
    };
    std::vector<double> pWithin;
    for (const auto& row : rows) {
        std::vector<CaseResult> results = twoLeadersAndACandidate(0.00101);
        std::mt19937_64 draws(4);
        for (int block = 1; block <= 23; ++block) {
            addRun(results[0], 3 + block, block, scattered(0.0010, 0.03, draws));
            addRun(results[1], 3 + block, block, scattered(0.0020, 0.03, draws));
            addRun(results[2], 3 + block, block, scattered(0.00101, 0.03, draws));
            addRun(results[0], 3 + block, block, scattered(0.0010, 0.03, draws), true);
        }
        caseOneLeadsTheBlocked(results, row.blockedLeaderLed);
        const std::vector<QuestionAnswer> answers = answerInWorkers(results);
        const QuestionAnswer& latency = latencyOf(answers);
        ASSERT_EQ(latency.fastest, 0);
        EXPECT_EQ(verdictOf(latency, 2), row.verdict) << row.blockedLeaderLed;
        for (const Candidate& c : latency.others) {
            if (c.result == 2) {
                pWithin.push_back(c.pWithin);
            }
        }
        for (const QuestionAnswer& a : answers) {
            if (a.question == questionBlocked) {
                EXPECT_EQ(a.fastest, 1);
            }
        }
    }
    ASSERT_EQ(pWithin.size(), 2u);
    EXPECT_NEAR(pWithin[1], 2.0 * pWithin[0], 1e-12);
}

// A question's A/A band is its own leaders' against themselves: the case that led the CPU time
// blocked rides with its twin in the same blocks, but its time per read strays by a third from
// life to life (a ring of two modes). The latency band leaves it out, and the test pools its
// leader's pairs alone: a path 1.2 times the fastest's time is shown slower. Had that leader led
// the latency too, its strays would be in the band, whose two modes take the sign test.
TEST(SweepAnswer, aQuestionsBandIsItsOwnLeadersAgainstThemselves) {
    const struct {
        unsigned blockedLeaderLed;
        std::size_t ratios;
        double leastHigh, mostHigh; // the band's widest ratio
        int test;
    } rows[] = {
        {1U << questionBlocked, 6, 1.02, 1.02, testTrimmedT},
        {(1U << questionBlocked) | (1U << questionLatency), 11, 1.3, 1.5, testSign},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = twoLeadersAndACandidate(0.0012);
        std::mt19937_64 draws(1);
        for (int block = 1; block <= 11; ++block) {
            addRun(results[0], 3 + block, block, scattered(0.0010, 0.02, draws));
            addRun(results[1], 3 + block, block, scattered(0.0020, 0.02, draws));
            addRun(results[2], 3 + block, block, scattered(0.0012, 0.02, draws));
            if (block % 2 == 1) {
                addRun(results[0], 3 + block, block,
                       results[0].secondsPerRead.back() * (block % 4 == 1 ? 1.02 : 0.99), true);
            } else {
                addRun(results[1], 3 + block, block, block % 4 == 2 ? 0.0027 : 0.00292, true);
            }
        }
        caseOneLeadsTheBlocked(results, row.blockedLeaderLed);
        const std::vector<QuestionAnswer> answers = answerInWorkers(results);
        const QuestionAnswer& latency = latencyOf(answers);
        ASSERT_EQ(latency.fastest, 0);
        EXPECT_EQ(latency.noiseRatios.size(), row.ratios);
        EXPECT_GE(latency.noise.high, row.leastHigh - 1e-9);
        EXPECT_LE(latency.noise.high, row.mostHigh + 1e-9);
        EXPECT_EQ(latency.test, row.test);
        EXPECT_EQ(verdictOf(latency, 2), verdictSlower);
    }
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
    const QuestionAnswer a = blockedOf(answerInWorkers(results));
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
// hundreds of times that), its twin's lives too: the A/A pairs show two modes, and the question
// takes the sign test, which counts the duels on either side of a margin whatever the ratios'
// spread. Each row gives a path's time in its three screening rounds and its sixteen duels: 'f'
// the leader's fast mode, 's' its slow one, 'c' 0.005 s, 250 times the fast mode and 0.77 times
// the slow; 'l' 1.1 times the leader's own time there.
struct TwoModeRow {
    const char* screened;
    const char* duels;
    Verdict verdict;
};
const char* const twoModeLeader = "fsf"
                                  "ffffffsfffffffff";
const char* const twoModeTwin = "ffsfffffffsfffsf";
const TwoModeRow twoModeRows[] = {
    // Far behind in every duel but the one where the leader took its slow mode: out.
    {"ccc", "cccccccccccccccc", verdictOut},
    // Two modes of its own, taken in other blocks than the leader's: it may be as fast.
    {"fss", "fffsffffsffffffs", verdictUndecided},
    // 10 % behind whatever mode the leader took: slower, and short of the out factor.
    {"lll", "llllllllllllllll", verdictSlower},
};

// A time of twoModeRows' for a run beside the leader's `leader`.
double twoModeSeconds(char mode, double leader) {
    const double fast = 0.00002;
    const double slow = 0.0065;
    return mode == 'c' ? 0.005 : mode == 'l' ? 1.1 * leader : mode == 's' ? slow : fast;
}

// The leader (case 0) and a case of each of twoModeRows, sixteen duels after the screening.
std::vector<CaseResult> behindATwoModeLeader() {
    std::vector<CaseResult> results(1 + std::size(twoModeRows));
    for (std::size_t k = 0; k < results.size(); ++k) {
        results[k] =
            madeUp(k == 0 ? sourceFbo : sourceTexture, "rgba", methodSync, 256, statusGood, {});
        results[k].c.alignment = static_cast<int>(k) + 1; // each case its own
    }
    std::mt19937_64 draws(1);
    for (int round = 1; round <= 3 + 16; ++round) {
        const int block = round > 3 ? round - 3 : 0;
        const double leader = scattered(twoModeSeconds(twoModeLeader[round - 1], 0.0), 0.02, draws);
        addRun(results[0], round, block, leader);
        if (block != 0) {
            addRun(results[0], round, block,
                   scattered(twoModeSeconds(twoModeTwin[block - 1], 0.0), 0.02, draws), true);
        }
        for (std::size_t k = 0; k < std::size(twoModeRows); ++k) {
            const TwoModeRow& row = twoModeRows[k];
            const char mode = block == 0 ? row.screened[round - 1] : row.duels[block - 1];
            addRun(results[k + 1], round, block,
                   scattered(twoModeSeconds(mode, leader), 0.02, draws));
        }
    }
    return results;
}

TEST(SweepAnswer, aLeaderWithTwoModesTakesTheSignTest) {
    std::vector<CaseResult> results = behindATwoModeLeader();
    const std::vector<QuestionAnswer> answers = answerInWorkers(results);
    const QuestionAnswer& a = latencyOf(answers);
    ASSERT_EQ(a.fastest, 0);
    EXPECT_EQ(a.test, testSign);
    for (std::size_t k = 0; k < std::size(twoModeRows); ++k) {
        EXPECT_EQ(verdictOf(a, static_cast<int>(k) + 1), twoModeRows[k].verdict)
            << twoModeRows[k].duels;
    }
    const std::string text = answerText(results, answers, 19);
    EXPECT_NE(text.find("  test: the sign test, the A/A pairs showing two modes\n"),
              std::string::npos)
        << text;
}

} // namespace
