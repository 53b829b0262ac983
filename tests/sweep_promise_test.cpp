// The answer's promise where the truth is known: many seeded sweeps' figures drawn as the
// simulated API draws them, at this machine's noise (duels scattered by 6 to 7 %, each process at
// its own pace for each path, bursts, two modes), paths at known ratios, measured in a fresh
// process every few blocks and decided by the real decision code after every block as the sweep
// does; each list's errors counted against the truth of a fresh process.
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answertest.h"
#include "sweep/core/running/run.h"
#include "sweep/simulated/simulated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const double trueSeconds = 100e-6;
// As the case driver times them: slices of a few reads, each case's figure for the block the mean
// of its slices.
const int slicesPerCase = 8;
const int readsPerSlice = 4;
// A fresh process each screening round, and every few blocks after it.
const int screeningRounds = 3;
const int blocksPerProcess = 4;
// The sweep stops when settled; otherwise when no case is left open. The processes it measures
// in, as the answer plans for them.
const int mostBlocks = 90;
const int processes = mostBlocks / blocksPerProcess;

// One case's figure for a block in `process`: a life of its surfaces, its slices' reads drawn.
double blockFigure(int noise, int method, int process, std::uint64_t seed, std::mt19937_64& draws) {
    const double pace = trueSeconds * simulatedRatios[method] *
                        simulatedProcessFactor(seed, process, method) *
                        simulatedLifeFactor(noise, draws);
    std::vector<double> slices;
    for (int s = 0; s < slicesPerCase; ++s) {
        double sum = 0.0;
        for (int r = 0; r < readsPerSlice; ++r) {
            sum += simulatedReadSeconds(noise, method, pace, draws);
        }
        slices.push_back(sum / readsPerSlice);
    }
    return meanOf(slices);
}

// A run's figures: the time a read and the CPU time blocked, each drawn apart, as each
// question's figures are measured apart.
void addRun(CaseResult& r, int noise, std::uint64_t seed, int round, int block, int process,
            std::mt19937_64& draws, bool twin = false) {
    RunFigures f;
    f.process = process;
    f.reads = slicesPerCase * readsPerSlice;
    f.secondsPerRead = blockFigure(noise, r.c.method, process, seed, draws);
    f.blockedPerRead = blockFigure(noise, r.c.method, process, seed, draws);
    keepFigures(r, round, twin, block, f);
}

struct Sweep {
    std::vector<CaseResult> results;
    std::vector<QuestionAnswer> answers;
    int blocks = 0;
};

// The cases still open in any question, and every question's leader.
void seatsOf(const std::vector<QuestionAnswer>& answers, std::vector<int>& open,
             std::vector<int>& leaders) {
    for (const QuestionAnswer& a : answers) {
        if (std::find(leaders.begin(), leaders.end(), a.fastest) == leaders.end()) {
            leaders.push_back(a.fastest);
        }
        for (const Candidate& c : a.others) {
            if (stillOpen(c, a.looks) &&
                std::find(open.begin(), open.end(), c.result) == open.end()) {
                open.push_back(c.result);
            }
        }
    }
}

// One sweep of every simulated path: the screening rounds, then blocks of every question's
// leader (with its twin) and every case still open, until none is.
Sweep oneSweep(int noise, std::uint64_t seed) {
    std::mt19937_64 draws(seed);
    Sweep sweep;
    for (int m = 0; m < simulatedMethodCount; ++m) {
        CaseResult r;
        r.c.api = &simulatedApi;
        r.c.method = m;
        r.c.format = 1; // rgba
        r.memcpyBytesPerSecond = 1e10;
        sweep.results.push_back(r);
    }
    for (int round = 1; round <= screeningRounds; ++round) {
        for (CaseResult& r : sweep.results) {
            addRun(r, noise, seed, round, 0, round, draws);
        }
    }
    sweep.answers = answerOf(sweep.results, screeningRounds, nullptr, processes);
    for (int block = 1; block <= mostBlocks; ++block) {
        markLeaders(sweep.answers, sweep.results);
        std::vector<int> seats;
        std::vector<int> leaders;
        seatsOf(sweep.answers, seats, leaders);
        if (seats.empty()) {
            break;
        }
        sweep.blocks = block;
        seats.insert(seats.end(), leaders.begin(), leaders.end());
        const int round = screeningRounds + block;
        const int process = screeningRounds + 1 + (block - 1) / blocksPerProcess;
        for (const int s : seats) {
            addRun(sweep.results[s], noise, seed, round, block, process, draws);
        }
        addRun(sweep.results[leaders[0]], noise, seed, round, block, process, draws, true);
        sweep.answers = answerOf(sweep.results, screeningRounds, nullptr, processes);
    }
    return sweep;
}

double truthOf(const Sweep& s, int result) {
    return simulatedRatios[s.results[result].c.method];
}

struct Tally {
    int sweeps = 0;
    int asFastWrong = 0;    // sweeps whose "as fast" list holds a path truly past the margin
    double slowerWrong = 0; // each sweep's share of "slower" and "out" not truly past it
    int outWrong = 0;       // paths out that are not truly past outFactor
    int bandWrong = 0;      // "as fast as this machine can tell" with the truth outside its band
    int bandSaid = 0;
    int farAsFast = 0; // a path at 1.30 or 3 said as fast, in any way
    int undecided = 0;
    int decided = 0;
    int blocks = 0;
    int jitteryLeads = 0; // the jittery path named fastest over the steady one of its mean
    int steadyLeads = 0;
    int twinSlower = 0;    // one of the two of the same mean said slower than the other
    double aaSpread = 0.0; // the A/A pairs' spread of log ratios, a sweep's, summed
};

// Counts one question's lists against the truth: each candidate's true ratio to the named
// fastest's.
void tally(const Sweep& s, const QuestionAnswer& a, Tally& t) {
    const double fastest = truthOf(s, a.fastest);
    bool asFastWrong = false;
    int slower = 0;
    int slowerWrong = 0;
    for (const Candidate& c : a.others) {
        const double truth = truthOf(s, c.result) / fastest;
        const bool beyond = truth > 1.0 + tieMargin + 1e-9;
        if (c.verdict == verdictWithin) {
            asFastWrong = asFastWrong || beyond;
        }
        if (c.verdict == verdictSlower || c.verdict == verdictOut) {
            ++slower;
            slowerWrong += beyond ? 0 : 1;
        }
        t.outWrong += c.verdict == verdictOut && truth < outFactor - 1e-9 ? 1 : 0;
        if (c.verdict == verdictCannotTell) {
            ++t.bandSaid;
            t.bandWrong += truth < c.bandLow || truth > c.bandHigh ? 1 : 0;
        }
        const bool tied = c.verdict == verdictWithin || c.verdict == verdictCannotTell;
        t.farAsFast += tied && truth >= 1.3 - 1e-9 ? 1 : 0;
        const int one = s.results[c.result].c.method;
        const int other = s.results[a.fastest].c.method;
        const bool twins =
            std::min(one, other) == methodFastest && std::max(one, other) == methodJittery;
        t.twinSlower += twins && (c.verdict == verdictSlower || c.verdict == verdictOut) ? 1 : 0;
        t.undecided += c.verdict == verdictUndecided ? 1 : 0;
        t.decided += c.verdict == verdictUndecided ? 0 : 1;
    }
    std::vector<double> logs;
    for (const double r : a.noiseRatios) {
        logs.push_back(std::log(r));
    }
    t.aaSpread += std::sqrt(winsorizedVarianceOf(logs, 0.0));
    const int named = s.results[a.fastest].c.method;
    t.jitteryLeads += named == methodJittery ? 1 : 0;
    t.steadyLeads += named == methodFastest ? 1 : 0;
    t.asFastWrong += asFastWrong ? 1 : 0;
    t.slowerWrong += slower > 0 ? static_cast<double>(slowerWrong) / slower : 0.0;
    ++t.sweeps;
}

// The simulation's own error for a rate near the level over `sweeps` sweeps.
double roomFor(int sweeps) {
    return 2.5 * std::sqrt(significanceLevel * (1.0 - significanceLevel) / sweeps);
}

} // namespace

// Each list keeps its promise for a fresh process: the "as fast" list holds a path truly past the
// margin in at most one sweep in twenty (family-wise), and at most one path in twenty of "slower"
// and "out" is not truly past it (false discovery), with room for the simulation's own error,
// under every noise, for throughput and the CPU time blocked. A path 1.30 or 3 times slower is
// never as fast; of the jittery path and the steady one of the same mean, neither is said slower
// than the other but rarely; and most paths are decided.
TEST(SweepPromise, eachListKeepsItsPromiseForAFreshProcessUnderEveryNoise) {
    const int sweeps = 150;
    for (const int noise : {noiseSteady, noiseBursty, noiseBimodal}) {
        Tally t[questionCount];
        for (int s = 0; s < sweeps; ++s) {
            const Sweep sweep = oneSweep(noise, 1000u * static_cast<std::uint64_t>(noise) + s);
            for (const QuestionAnswer& a : sweep.answers) {
                if (a.question != questionLatency) {
                    tally(sweep, a, t[a.question]);
                    t[a.question].blocks += sweep.blocks;
                }
            }
        }
        for (const int question : {questionThroughput, questionBlocked}) {
            const Tally& q = t[question];
            const std::string what =
                std::string(simulatedNoiseNames[noise]) + " noise, " + questionKeys[question];
            ASSERT_EQ(q.sweeps, sweeps) << what;
            std::printf("%s: A/A log ratios spread %.3f; as fast wrong in %.3f of sweeps, slower "
                        "wrong %.3f, out wrong %d; "
                        "can't tell %d (band missed %d); %d decided, %d undecided; jittery leads "
                        "%d, steady %d; %.1f blocks a sweep\n",
                        what.c_str(), q.aaSpread / q.sweeps,
                        static_cast<double>(q.asFastWrong) / sweeps, q.slowerWrong / sweeps,
                        q.outWrong, q.bandSaid, q.bandWrong, q.decided, q.undecided, q.jitteryLeads,
                        q.steadyLeads, static_cast<double>(q.blocks) / sweeps);
            EXPECT_LE(static_cast<double>(q.asFastWrong) / sweeps,
                      significanceLevel + roomFor(sweeps))
                << what;
            EXPECT_LE(q.slowerWrong / sweeps, significanceLevel + roomFor(sweeps)) << what;
            EXPECT_LE(q.outWrong, sweeps / 20) << what;
            EXPECT_EQ(q.farAsFast, 0) << what;
            EXPECT_LE(q.bandWrong, std::max(2, q.bandSaid / 10)) << what;
            EXPECT_GT(q.decided, 3 * q.undecided) << what;
            EXPECT_LE(q.twinSlower, sweeps / 20) << what;
        }
    }
}

// Two fresh sweeps of the same paths never call one path "as fast" in one and "slower" in the
// other but rarely: each list's promise bounds it.
TEST(SweepPromise, twoSweepsSeldomContradictEachOther) {
    const int pairs = 60;
    int contradictions = 0;
    int compared = 0;
    for (int s = 0; s < pairs; ++s) {
        const Sweep first = oneSweep(noiseBursty, 5000u + static_cast<std::uint64_t>(s));
        const Sweep second = oneSweep(noiseBursty, 9000u + static_cast<std::uint64_t>(s));
        for (std::size_t k = 0; k < first.answers.size(); ++k) {
            const QuestionAnswer& a = first.answers[k];
            const QuestionAnswer& b = second.answers[k];
            if (a.question != questionThroughput ||
                first.results[a.fastest].c.method != second.results[b.fastest].c.method) {
                continue;
            }
            for (const Candidate& c : a.others) {
                for (const Candidate& d : b.others) {
                    if (c.result != d.result) {
                        continue;
                    }
                    ++compared;
                    const bool slowerOne = c.verdict == verdictSlower || c.verdict == verdictOut;
                    const bool slowerOther = d.verdict == verdictSlower || d.verdict == verdictOut;
                    contradictions += (slowerOne && d.verdict == verdictWithin) ||
                                              (slowerOther && c.verdict == verdictWithin)
                                          ? 1
                                          : 0;
                }
            }
        }
    }
    std::printf("%d contradictions in %d paths compared\n", contradictions, compared);
    ASSERT_GT(compared, pairs);
    EXPECT_LE(contradictions, std::max(2, compared / 50));
}
