// The answer's promise where the truth is known: many seeded sweeps' figures drawn with the
// simulated API's noise, paths at known ratios, decided by the real decision code after every
// block as the sweep does, and each list's share of misplaced paths counted.
#include "sweep/core/deciding/answer.h"
#include "sweep/core/running/run.h"
#include "sweep/simulated/simulated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The paths, as the simulated API has them: the true ratios to the fastest.
const double ratios[] = {1.00, 1.02, 1.05, 1.07, 1.10, 1.30, 3.00};
const int pathCount = static_cast<int>(std::size(ratios));
const int paths[] = {methodFastest, methodPlus2,  methodPlus5, methodPlus7,
                     methodPlus10,  methodPlus30, methodTriple};
const double trueSeconds = 100e-6;
// As the case driver times them: slices of a few reads, each case's figure for the block the
// lower quartile of its slices.
const int slicesPerCase = 8;
const int readsPerSlice = 4;
// The sweep stops when settled; a budget's worth of blocks otherwise.
const int mostBlocks = 45;
const int screeningRounds = 3;

double lowerQuartile(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 4];
}

// One case's figure for a run: its slices' reads drawn with the noise, the run in one mode.
double runFigure(int noise, double ratio, std::mt19937_64& draws) {
    const double mode = simulatedRunMode(noise, draws);
    std::vector<double> slices;
    for (int s = 0; s < slicesPerCase; ++s) {
        double sum = 0.0;
        for (int r = 0; r < readsPerSlice; ++r) {
            sum += simulatedReadSeconds(noise, trueSeconds * ratio, mode, draws);
        }
        slices.push_back(sum / readsPerSlice);
    }
    return lowerQuartile(slices);
}

void addFigure(CaseResult& r, int round, int block, double seconds, bool twin = false) {
    (twin ? r.twinRounds : r.rounds).push_back(round);
    (twin ? r.twinBlocks : r.blocks).push_back(block);
    (twin ? r.twinSecondsPerRead : r.secondsPerRead).push_back(seconds);
    (twin ? r.twinBlockedPerRead : r.blockedPerRead).push_back(seconds);
    if (!twin) {
        r.reads.push_back(readsPerSlice * slicesPerCase);
    }
}

// One sweep: the screening rounds, then blocks of every question's leader (with its twin) and
// every case still undecided, until the answer is settled or the blocks run out.
std::vector<QuestionAnswer> oneSweep(int noise, std::uint64_t seed,
                                     std::vector<CaseResult>& results, int& blocks) {
    std::mt19937_64 draws(seed);
    results.clear();
    for (int p = 0; p < pathCount; ++p) {
        CaseResult r;
        r.c.api = &simulatedApi;
        r.c.method = paths[p];
        r.c.format = 1; // rgba
        r.status = statusGood;
        r.memcpyBytesPerSecond = 1e10;
        results.push_back(r);
    }
    for (int round = 1; round <= screeningRounds; ++round) {
        for (int p = 0; p < pathCount; ++p) {
            addFigure(results[p], round, 0, runFigure(noise, ratios[p], draws));
        }
    }
    std::vector<QuestionAnswer> answers = answerOf(results, screeningRounds);
    for (int block = 1; block <= mostBlocks; ++block) {
        markLeaders(answers, results);
        std::vector<int> members;
        std::vector<int> leaders;
        for (const QuestionAnswer& a : answers) {
            if (std::find(leaders.begin(), leaders.end(), a.fastest) == leaders.end()) {
                leaders.push_back(a.fastest);
            }
            for (const Candidate& c : a.others) {
                if (c.verdict == verdictUndecided &&
                    std::find(members.begin(), members.end(), c.result) == members.end()) {
                    members.push_back(c.result);
                }
            }
        }
        if (members.empty()) {
            break;
        }
        blocks = block;
        members.insert(members.end(), leaders.begin(), leaders.end());
        const int round = screeningRounds + block;
        for (const int m : members) {
            addFigure(results[m], round, block, runFigure(noise, ratios[m], draws));
        }
        addFigure(results[leaders[0]], round, block, runFigure(noise, ratios[leaders[0]], draws),
                  true);
        answers = answerOf(results, screeningRounds);
    }
    return answers;
}

struct Tally {
    int sweeps = 0;
    // As fast, slower (out among them), about 5 %: each sweep's share of misplaced paths, summed.
    double misplacedShare[3] = {0.0, 0.0, 0.0};
    int onTheMarginListed = 0; // the path at 1.05, against 1.00, in a list
    int onTheMarginAsked = 0;
    int farSlowerAsFast = 0; // the path at 1.30 or 3 as fast
    int undecided = 0;
    int listed = 0;
    int out = 0;
    int blocks = 0; // the sweeps' blocks, all told
};

// Counts one question's lists against the truth: each candidate's true ratio to the fastest named.
void tally(const QuestionAnswer& a, Tally& t) {
    const double fastest = ratios[a.fastest];
    int inList[3] = {0, 0, 0};
    int misplaced[3] = {0, 0, 0};
    for (const Candidate& c : a.others) {
        const double truth = ratios[c.result] / fastest;
        const bool beyond = truth > 1.0 + tieMargin + 1e-9;
        int list = -1;
        bool wrong = false;
        if (c.verdict == verdictWithin) {
            list = 0;
            wrong = beyond;
            t.farSlowerAsFast += truth >= 1.3 - 1e-9 ? 1 : 0;
        } else if (c.verdict == verdictSlower || c.verdict == verdictOut) {
            // Out of the running is said as slower by more than the margin.
            list = 1;
            wrong = !beyond;
        } else if (c.verdict == verdictAbout) {
            list = 2;
            wrong = truth < aboutLow - 1e-9 || truth > aboutHigh + 1e-9;
        }
        t.undecided += c.verdict == verdictUndecided ? 1 : 0;
        t.out += c.verdict == verdictOut ? 1 : 0;
        if (list >= 0) {
            ++inList[list];
            misplaced[list] += wrong ? 1 : 0;
            ++t.listed;
        }
        if (a.fastest == 0 && c.result == 2) {
            ++t.onTheMarginAsked;
            t.onTheMarginListed += c.verdict == verdictWithin || c.verdict == verdictSlower ? 1 : 0;
        }
    }
    for (int l = 0; l < 3; ++l) {
        t.misplacedShare[l] += inList[l] > 0 ? static_cast<double>(misplaced[l]) / inList[l] : 0;
    }
    ++t.sweeps;
}

const char* const listNames[] = {"as fast", "slower", "about 5 %"};

} // namespace

// Each list's expected share of misplaced paths stays within one in twenty, with room for the
// simulation's own error; the path on the margin is seldom put in either list; a path 1.30 times
// slower is never as fast. Two questions are counted: throughput, and the CPU time blocked.
TEST(SweepPromise, eachListKeepsItsFalseDiscoveryRateUnderEveryNoise) {
    const int sweeps = 150;
    for (const int noise : {noiseSteady, noiseBursty, noiseBimodal}) {
        for (const int question : {questionThroughput, questionBlocked}) {
            Tally t;
            for (int s = 0; s < sweeps; ++s) {
                std::vector<CaseResult> results;
                int blocks = 0;
                const std::vector<QuestionAnswer> answers =
                    oneSweep(noise, 1000u * static_cast<std::uint64_t>(noise) + s, results, blocks);
                t.blocks += blocks;
                for (const QuestionAnswer& a : answers) {
                    if (a.question == question) {
                        tally(a, t);
                    }
                }
            }
            const std::string what =
                std::string(simulatedNoiseNames[noise]) + " noise, " + questionKeys[question];
            ASSERT_EQ(t.sweeps, sweeps) << what;
            // The share's own error over this many sweeps: a binomial's at the promise's rate.
            const double room = 2.5 * std::sqrt(0.05 * 0.95 / sweeps);
            for (int l = 0; l < 3; ++l) {
                EXPECT_LE(t.misplacedShare[l] / sweeps, significanceLevel + room)
                    << what << ": " << listNames[l];
            }
            EXPECT_EQ(t.farSlowerAsFast, 0) << what;
            ASSERT_GT(t.onTheMarginAsked, sweeps / 2) << what;
            EXPECT_LE(static_cast<double>(t.onTheMarginListed) / t.onTheMarginAsked, 0.10) << what;
            // A promise kept by deciding nothing would be no answer: most paths are decided.
            EXPECT_GT(t.listed + t.out, 3 * t.undecided) << what;
            std::printf("%s: misplaced %.3f as fast, %.3f slower, %.3f about; 1.05 listed %d of "
                        "%d; %d listed, %d out, %d undecided; %.1f blocks a sweep\n",
                        what.c_str(), t.misplacedShare[0] / sweeps, t.misplacedShare[1] / sweeps,
                        t.misplacedShare[2] / sweeps, t.onTheMarginListed, t.onTheMarginAsked,
                        t.listed, t.out, t.undecided, static_cast<double>(t.blocks) / sweeps);
        }
    }
}

// The looks a budget allows for. Without a draw at 1920x1080 here, the OpenGL paths read 4 to 5 %
// behind Vulkan's mapped image, and their duels scatter by 6 % each way: allowed 40 looks, as a
// minute's budget is, most of them stay undecided; allowed the default budget's, most are about
// 5 %, and none is called slower. Each sweep gives the path blocks until it is decided or past
// its looks, as the sweep does. Two early duels past the cut put such a path out now and then:
// the cut's price, not the test's, and rare.
TEST(SweepPromise, aLongerBudgetAllowsTheLooksThatSettleAPathOnTheMargin) {
    const double truth = 1.045;
    const double scatter = 0.06; // of a duel's log ratio
    const int sweeps = 40;
    ASSERT_EQ(looksAllowed(60.0), fewestLooks);
    ASSERT_GE(looksAllowed(defaultBudget), 100);
    int settled[2] = {0, 0};
    int out[2] = {0, 0};
    for (int budget = 0; budget < 2; ++budget) {
        const int looks = looksAllowed(budget == 0 ? 60.0 : defaultBudget);
        for (int s = 0; s < sweeps; ++s) {
            std::mt19937_64 draws(7000u + static_cast<std::uint64_t>(s));
            std::normal_distribution<> life(0.0, scatter / std::sqrt(2.0));
            std::vector<CaseResult> results(2);
            for (int p = 0; p < 2; ++p) {
                results[p].c.api = &simulatedApi;
                results[p].c.method = paths[p];
                results[p].c.format = 1; // rgba
                results[p].status = statusGood;
                for (int round = 1; round <= screeningRounds; ++round) {
                    addFigure(results[p], round, 0, trueSeconds * (p == 0 ? 1.0 : truth));
                }
            }
            std::vector<QuestionAnswer> answers =
                answerOf(results, screeningRounds, nullptr, looks);
            for (int block = 1; answerWantsRounds(answers) && block <= 2 * looks; ++block) {
                markLeaders(answers, results);
                for (int p = 0; p < 2; ++p) {
                    addFigure(results[p], screeningRounds + block, block,
                              trueSeconds * (p == 0 ? 1.0 : truth) * std::exp(life(draws)));
                }
                // The A/A band, from the leader against itself.
                addFigure(results[0], screeningRounds + block, block,
                          trueSeconds * std::exp(life(draws)), true);
                answers = answerOf(results, screeningRounds, nullptr, looks);
            }
            for (const QuestionAnswer& a : answers) {
                if (a.question != questionThroughput) {
                    continue;
                }
                ASSERT_EQ(a.fastest, 0);
                ASSERT_EQ(a.others.size(), 1u);
                const Candidate& c = a.others[0];
                EXPECT_LE(c.sharedRounds, looks);
                EXPECT_NE(c.verdict, verdictSlower) << "looks " << looks << ", sweep " << s;
                out[budget] += c.verdict == verdictOut ? 1 : 0;
                settled[budget] += c.verdict == verdictAbout || c.verdict == verdictWithin ? 1 : 0;
            }
        }
    }
    std::printf("settled on the margin: %d of %d in %d looks (%d out), %d of %d in %d (%d out)\n",
                settled[0], sweeps, looksAllowed(60.0), out[0], settled[1], sweeps,
                looksAllowed(defaultBudget), out[1]);
    EXPECT_LT(settled[0], sweeps / 2);
    EXPECT_GE(settled[1], 3 * sweeps / 4);
    for (const int outs : out) {
        EXPECT_LE(outs, sweeps / 20);
    }
}
