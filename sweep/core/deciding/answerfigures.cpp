// A case's figures for a question: per run as measured and as shown, as the question compares
// them, per duel block and per life of its surfaces, and paired with another case's.
#include "sweep/core/deciding/answerfigures.h"

#include "sweep/core/apis/api.h"

#include <algorithm>
#include <cmath>
#include <map>

// Below a clock tick a blocked time is noise; ratios of it need a floor.
static const double smallestSeconds = 1e-9;

// Own runs and twin runs are kept in separate vectors, and `twin` picks which pair to read. The
// blocked question reads blocked CPU time and every other question reads seconds. For latency,
// each time is multiplied by the ring's buffer count, taken as at least 1: 2 ms with 3 buffers
// gives 6 ms.
std::vector<double> questionFigures(const CaseResult& result, int question, bool twin) {
    const std::vector<double>& seconds = twin ? result.twinSecondsPerRead : result.secondsPerRead;
    const std::vector<double>& blocked = twin ? result.twinBlockedPerRead : result.blockedPerRead;
    std::vector<double> figures = question == questionBlocked ? blocked : seconds;
    // A ring of N buffers hands a frame's pixels over N frames after it was drawn.
    const double frames = question == questionLatency ? std::max(1, methodOf(result.c).buffers) : 1;
    for (double& f : figures) {
        // The floor keeps every figure positive, so the logs and ratios taken later stay finite,
        // even for a blocked time of zero.
        f = std::max(f * frames, smallestSeconds);
    }
    return figures;
}

// Throughput is pixels per second in millions: a 1920 by 1080 case at 0.002 s gives 2073600 /
// 0.002 / 1e6 = 1036.8. Every other question is shown in microseconds.
double shownFigure(const CaseResult& result, int question, double seconds) {
    if (question == questionThroughput) {
        return static_cast<double>(result.c.width) * result.c.height / seconds / 1e6;
    }
    return seconds * 1e6;
}

const char* shownUnit(int question) {
    return question == questionThroughput ? "Mpix/s" : "us";
}

bool markedFor(unsigned questions, int question) {
    // Each question owns one bit, so `question` must be below the width of unsigned for the shift
    // to be defined.
    return (questions & (1U << question)) != 0;
}

std::vector<double> comparedFigures(const CaseResult& result, int question, bool twin) {
    std::vector<double> figures = questionFigures(result, question, twin);
    // The floor applies to the blocked question only, on top of the smallestSeconds floor already
    // applied in questionFigures.
    if (question == questionBlocked) {
        for (double& f : figures) {
            f = std::max(f, leastComparedBlocked);
        }
    }
    return figures;
}

int blockOf(const std::vector<int>& blocks, std::size_t i) {
    // A run past the end of `blocks` counts as a round's own run, block 0.
    return i < blocks.size() ? blocks[i] : 0;
}

double inBlock(const std::vector<double>& figures, const std::vector<int>& blocks, int block) {
    // The mean is taken in logs: runs of 2 and 8 in one block give exp((ln 2 + ln 8) / 2) = 4. A
    // block with no runs gives 0.
    double logSum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (blockOf(blocks, i) == block) {
            logSum += std::log(figures[i]);
            ++count;
        }
    }
    return count > 0 ? std::exp(logSum / count) : 0.0;
}

std::set<int> sharedBlocks(const CaseResult& a, const CaseResult& b) {
    const std::set<int> own(a.blocks.begin(), a.blocks.end());
    std::set<int> shared;
    for (const int block : b.blocks) {
        // Block 0 marks own runs, so it never counts as shared. The set yields the blocks in
        // ascending order.
        if (block != 0 && own.count(block) > 0) {
            shared.insert(block);
        }
    }
    return shared;
}

int processOf(const std::vector<int>& processes, std::size_t i) {
    return i < processes.size() ? processes[i] : 0;
}

// The process of a case's first run in `block`.
static int processInBlock(const CaseResult& result, int block) {
    for (std::size_t i = 0; i < result.blocks.size(); ++i) {
        if (result.blocks[i] == block) {
            return processOf(result.processes, i);
        }
    }
    return 0;
}

PairedRatios pairedRatiosOf(const CaseResult& leader, const CaseResult& candidate, int question) {
    PairedRatios paired;
    const std::vector<double> a = comparedFigures(leader, question);
    const std::vector<double> b = comparedFigures(candidate, question);
    const std::set<int> shared = sharedBlocks(leader, candidate);
    // Each shared block gives one log ratio. A leader at 4 ms and a candidate at 6 ms give
    // log(1.5), about 0.405.
    for (const int block : shared) {
        paired.logs.push_back(
            std::log(inBlock(b, candidate.blocks, block) / inBlock(a, leader.blocks, block)));
        paired.processes.push_back(processInBlock(candidate, block));
    }
    // Duel ratios, where there are any, replace the round pairing entirely.
    paired.fromDuels = !shared.empty();
    if (paired.fromDuels) {
        return paired;
    }
    std::map<int, double> byRound;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (blockOf(leader.blocks, i) == 0) {
            // If the leader has several own runs in one round, the last one read is kept. Every
            // candidate run in that round pairs with it.
            byRound[leader.rounds[i]] = a[i];
        }
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto match = byRound.find(candidate.rounds[i]);
        if (blockOf(candidate.blocks, i) == 0 && match != byRound.end()) {
            paired.logs.push_back(std::log(b[i] / match->second));
            paired.processes.push_back(processOf(candidate.processes, i));
        }
    }
    return paired;
}

std::vector<double> ownRunsUpTo(const CaseResult& result, const std::vector<double>& figures,
                                int round) {
    std::vector<double> own;
    // Both sizes bound the loop, so figures and rounds of different lengths are never read past
    // their ends.
    for (std::size_t i = 0; i < figures.size() && i < result.rounds.size(); ++i) {
        if (blockOf(result.blocks, i) == 0 && result.rounds[i] <= round) {
            own.push_back(figures[i]);
        }
    }
    return own;
}

std::vector<double> lifeFigures(const CaseResult& result, int question) {
    const std::vector<double> figures = comparedFigures(result, question);
    std::vector<double> lives;
    std::set<int> blocks;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const int block = blockOf(result.blocks, i);
        if (block == 0) {
            lives.push_back(figures[i]);
        } else if (blocks.insert(block).second) {
            lives.push_back(inBlock(figures, result.blocks, block));
        }
    }
    return lives;
}
