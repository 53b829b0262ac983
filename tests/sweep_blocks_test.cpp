// How a round of duels seats the cases in blocks: every open question's leader in each, the
// contenders four to six a block with the fewest duels first, a case once whatever it is, the
// fastest challenger in every block, and each load's blocks apart.
#include "sweep/core/deciding/answer.h"
#include "sweep/gl/gl.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// A round of duels holds every open question's leader once in each block, and the undecided cases
// in blocks of four to six: those with the fewest duels in the first blocks, every question's in
// turn; the A/A twin of each question's fastest in one block.
TEST(SweepAnswer, blocksHoldTheLeadersAndFourToSixContendersTheFewestDuelsFirst) {
    std::vector<CaseResult> results;
    // Case 0 leads throughput and latency, case 1 the CPU time blocked; 2 to 15 are undecided,
    // and the leaders met none of them.
    for (int i = 0; i < 16; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
        for (int d = 0; d < (i < 2 ? 0 : i >= 12 ? 2 : i % 2); ++d) {
            addRun(results.back(), 4 + d, 100 + d, 0.001);
        }
    }
    std::vector<QuestionAnswer> answers(3);
    for (int q = 0; q < 3; ++q) {
        answers[q].question = q;
        answers[q].fastest = q == questionBlocked ? 1 : 0;
        answers[q].noiseRatios = {1.0, 1.0, 1.0};
        for (int i = 2; i < 16; ++i) {
            // The blocked question asks about all; the others about the even cases and 13 to 15.
            if (q == questionBlocked || i % 2 == 0 || i >= 13) {
                Candidate c;
                c.result = i;
                answers[q].others.push_back(c);
            }
        }
    }
    answers[questionBlocked].others[0].verdict = verdictSlower; // case 2 decided there alone
    std::mt19937_64 random(3);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    // 14 contenders: three blocks of 5, 5 and 4, each with both leaders.
    ASSERT_EQ(duels.size(), 3u);
    std::vector<int> seen;
    int twinsOf0 = 0;
    int twinsOf1 = 0;
    for (const Duel& d : duels) {
        ASSERT_EQ(d.leaders, 2);
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.begin() + 2), (std::set<int>{0, 1}));
        const int contenders = static_cast<int>(d.cases.size()) - d.leaders;
        EXPECT_GE(contenders, fewestContenders);
        EXPECT_LE(contenders, mostContenders);
        seen.insert(seen.end(), d.cases.begin() + 2, d.cases.end());
        twinsOf0 += static_cast<int>(std::count(d.twins.begin(), d.twins.end(), 0));
        twinsOf1 += static_cast<int>(std::count(d.twins.begin(), d.twins.end(), 1));
    }
    EXPECT_EQ(twinsOf0, 1);
    EXPECT_EQ(twinsOf1, 1);
    std::vector<int> all = seen;
    std::sort(all.begin(), all.end());
    std::vector<int> expected;
    for (int i = 2; i < 16; ++i) {
        expected.push_back(i);
    }
    ASSERT_EQ(all, expected); // each once, case 2 too: the blocked question decided it alone
    // The fewest duels first: the even cases below 12 (none) before the odd ones (one) before
    // 12 to 15 (two each).
    for (std::size_t k = 1; k < seen.size(); ++k) {
        EXPECT_LE(duelsRun(results[seen[k - 1]]), duelsRun(results[seen[k]])) << "place " << k;
    }
    EXPECT_EQ(duelsRun(results[seen.back()]), 2);
    // Among equals at random: another draw, another order.
    std::mt19937_64 other(4);
    std::vector<int> again;
    for (const Duel& d : duelsToRun(answers, results, other)) {
        again.insert(again.end(), d.cases.begin() + 2, d.cases.end());
    }
    EXPECT_NE(again, seen);
}

// A case that leads a settled question (its twin still wanted for the band) and is undecided in an
// open one holds one seat in a block, never two.
TEST(SweepAnswer, aCaseHoldsOneSeatInABlockWhateverItIs) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 3; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
    }
    std::vector<QuestionAnswer> answers(2);
    answers[0].fastest = 0;
    for (const int other : {1, 2}) {
        Candidate c;
        c.result = other;
        answers[0].others.push_back(c);
    }
    answers[1].question = questionBlocked;
    answers[1].fastest = 1;
    answers[1].settled = true;
    std::mt19937_64 random(5);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 3u); // three A/A blocks, one of them with the contenders
    bool contendersRan = false;
    for (const Duel& d : duels) {
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.end()).size(), d.cases.size());
        EXPECT_EQ(std::set<int>(d.twins.begin(), d.twins.end()), (std::set<int>{0, 1}));
        contendersRan = contendersRan || std::count(d.cases.begin(), d.cases.end(), 2) == 1;
    }
    EXPECT_TRUE(contendersRan);
}

// A new leader met some contenders often and others never: those it never met go first, however
// many duels they ran against the leader before it, since a verdict against it needs two.
TEST(SweepAnswer, contendersTheNewLeaderNeverMetGoFirst) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 14; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
    }
    // Cases 2 to 5 ran three blocks beside case 0, the leader now; 6 to 13 five beside case 1,
    // the leader before.
    for (int d = 0; d < 3; ++d) {
        addRun(results[0], 2 + d, 10 + d, 0.001);
        for (int i = 2; i < 6; ++i) {
            addRun(results[i], 2 + d, 10 + d, 0.001);
        }
    }
    for (int d = 0; d < 5; ++d) {
        addRun(results[1], 5 + d, 20 + d, 0.001);
        for (int i = 6; i < 14; ++i) {
            addRun(results[i], 5 + d, 20 + d, 0.001);
        }
    }
    QuestionAnswer a;
    a.fastest = 0;
    a.noiseRatios = {1.0, 1.0, 1.0};
    for (int i = 1; i < 14; ++i) {
        Candidate c;
        c.result = i;
        c.ratio = 1.02;
        a.others.push_back(c);
    }
    for (const std::uint64_t seed : {7u, 8u, 9u}) {
        std::mt19937_64 random(seed);
        const std::vector<Duel> duels = duelsToRun({a}, results, random);
        ASSERT_EQ(duels.size(), 3u) << seed; // 13 contenders, case 1 among them
        std::vector<int> seen;
        for (const Duel& d : duels) {
            seen.insert(seen.end(), d.cases.begin() + d.leaders, d.cases.end());
        }
        ASSERT_EQ(seen.size(), 13u) << seed;
        // Case 1 and 6 to 13 never met the leader: the first nine seats, 2 to 5 the last four.
        for (std::size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k] >= 2 && seen[k] < 6, k >= 9) << "seed " << seed << " place " << k;
        }
    }
}

// A case faster than the leader past the margin by its median rides in every block of the round
// beside the leader, the fastest such of each question only: it takes the lead or loses its claim
// within a round, and every contender has met it.
TEST(SweepAnswer, theFastestChallengerRidesInEveryBlock) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 16; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
    }
    QuestionAnswer a;
    a.question = questionBlocked;
    a.fastest = 0;
    a.noiseRatios = {1.0, 1.0, 1.0};
    for (int i = 1; i < 16; ++i) {
        Candidate c;
        c.result = i;
        // Case 3 at a hundredth of the leader's time, case 7 at 0.9; case 5, as fast, within
        // the margin.
        c.ratio = i == 3 ? 0.01 : i == 7 ? 0.9 : i == 5 ? 0.97 : 1.2;
        a.others.push_back(c);
    }
    std::mt19937_64 random(6);
    const std::vector<Duel> duels = duelsToRun({a}, results, random);
    ASSERT_EQ(duels.size(), 3u); // 13 contenders
    for (const Duel& d : duels) {
        EXPECT_EQ(d.leaders, 2);
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.begin() + 2), (std::set<int>{0, 3}));
        EXPECT_EQ(std::count(d.cases.begin(), d.cases.end(), 3), 1);
    }
}

// Drawn and idle questions share no case: their blocks are apart, each with the leaders of its own
// load only.
TEST(SweepAnswer, blocksKeepEachLoadApart) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
        results.back().c.load = i < 4 ? loadDraw : loadIdle;
    }
    std::vector<QuestionAnswer> answers;
    for (const int load : {loadDraw, loadIdle}) {
        const int first = load == loadDraw ? 0 : 4;
        for (const int question : {questionThroughput, questionBlocked}) {
            QuestionAnswer a;
            a.question = question;
            a.load = load;
            // Each load's two questions led by two cases, each asking about the other two.
            a.fastest = first + (question == questionBlocked ? 1 : 0);
            a.noiseRatios = {1.0, 1.0, 1.0};
            for (const int other : {first + 2, first + 3}) {
                Candidate c;
                c.result = other;
                a.others.push_back(c);
            }
            answers.push_back(a);
        }
    }
    std::mt19937_64 random(2);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 2u);
    for (const Duel& d : duels) {
        ASSERT_FALSE(d.cases.empty());
        const int load = results[d.cases[0]].c.load;
        const int first = load == loadDraw ? 0 : 4;
        EXPECT_EQ(d.leaders, 2);
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.end()),
                  (std::set<int>{first, first + 1, first + 2, first + 3}));
        EXPECT_EQ(std::set<int>(d.twins.begin(), d.twins.end()), (std::set<int>{first, first + 1}));
    }
}

} // namespace
