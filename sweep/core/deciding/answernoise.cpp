// The A/A noise band: the same case's second run over its first, and the band of those ratios.
#include "sweep/core/deciding/answernoise.h"

#include "sweep/core/deciding/answerfigures.h"

#include <algorithm>
#include <cmath>
#include <set>

// Each one's twin runs over its own, one ratio a block (or a round, for twins run on their own).
// Not the other questions' leaders, though their twins ride in the same blocks: a Vulkan ring that
// led the CPU time blocked with a draw has two modes in its throughput too, and its twin put 1.35
// and 1.46 into the throughput question's band, which set the cut at 1.42 and left 51 paths
// undecided, most of them 15 % slower or more.
PairedRatios noisePairsOf(const std::vector<CaseResult>& results, const std::vector<int>& members,
                          int question, int fastest, int screeningLeader) {
    PairedRatios pairs;
    for (const int m : members) {
        const CaseResult& r = results[m];
        if (m != fastest && m != screeningLeader && !markedFor(r.led, question)) {
            continue;
        }
        const std::vector<double> first = comparedFigures(r, question);
        const std::vector<double> second = comparedFigures(r, question, true);
        std::set<int> blocks;
        for (std::size_t t = 0; t < second.size(); ++t) {
            const int block = blockOf(r.twinBlocks, t);
            if (block != 0) {
                blocks.insert(block);
                continue;
            }
            for (std::size_t i = 0; i < first.size(); ++i) {
                if (r.rounds[i] == r.twinRounds[t] && blockOf(r.blocks, i) == 0) {
                    pairs.logs.push_back(std::log(second[t] / first[i]));
                    pairs.processes.push_back(processOf(r.twinProcesses, t));
                }
            }
        }
        for (const int block : blocks) {
            const double own = inBlock(first, r.blocks, block);
            if (own > 0.0) {
                pairs.logs.push_back(std::log(inBlock(second, r.twinBlocks, block) / own));
                const auto twin = std::find(r.twinBlocks.begin(), r.twinBlocks.end(), block);
                pairs.processes.push_back(processOf(
                    r.twinProcesses, static_cast<std::size_t>(twin - r.twinBlocks.begin())));
            }
        }
    }
    return pairs;
}

void setNoiseBand(QuestionAnswer& answer) {
    if (answer.noiseRatios.empty()) {
        return;
    }
    answer.noise = spreadOf(answer.noiseRatios);
    answer.noiseQuarter = lowerQuartileOf(answer.noiseRatios);
    answer.noiseThreeQuarters = upperQuartileOf(answer.noiseRatios);
}

void setTooNoisy(QuestionAnswer& answer) {
    if (!answer.noiseRatios.empty()) {
        // Not settled, and half the rounds put the same case further from itself than the
        // margin: the rounds left could not have decided it either.
        answer.tooNoisy = !answer.settled && (answer.noiseQuarter < 1.0 / (1.0 + tieMargin) ||
                                              answer.noiseThreeQuarters > 1.0 + tieMargin);
    }
}
