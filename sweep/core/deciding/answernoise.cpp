// The A/A noise band: the same case's second run over its first, the band of those ratios, and
// the cut past which a case's duel ratios put it out.
#include "sweep/core/deciding/answernoise.h"

#include "sweep/core/deciding/answerfigures.h"

#include <algorithm>
#include <set>

const int noiseRatiosForCut = 3;

// Each one's twin runs over its own, one ratio a block (or a round, for twins run on their own).
// Not the other questions' leaders, though their twins ride in the same blocks: a Vulkan ring that
// led the CPU time blocked with a draw has two modes in its throughput too, and its twin put 1.35
// and 1.46 into the throughput question's band, which set the cut at 1.42 and left 51 paths
// undecided, most of them 15 % slower or more.
std::vector<double> noiseRatiosOf(const std::vector<CaseResult>& results,
                                  const std::vector<int>& members, int question, int fastest,
                                  int screeningLeader) {
    std::vector<double> ratios;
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
                    ratios.push_back(second[t] / first[i]);
                }
            }
        }
        for (const int block : blocks) {
            const double own = inBlock(first, r.blocks, block);
            if (own > 0.0) {
                ratios.push_back(inBlock(second, r.twinBlocks, block) / own);
            }
        }
    }
    return ratios;
}

// The cut: past the margin by as much again as the fastest strayed from itself in the duels of
// its own, but never past the cut of the rounds.
void setNoiseBand(QuestionAnswer& answer) {
    double duelCut = contentionFactor;
    if (!answer.noiseRatios.empty()) {
        answer.noise = spreadOf(answer.noiseRatios);
        std::vector<double> sorted = answer.noiseRatios;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t last = sorted.size() - 1;
        answer.noiseQuarter = lowerQuartileOf(sorted);
        answer.noiseThreeQuarters = upperQuartileOf(sorted);
        if (sorted.size() >= static_cast<std::size_t>(noiseRatiosForCut)) {
            // From five ratios on, without the most extreme tenth at each end (one at least): a
            // block that a burst caught would otherwise set the cut for the whole question, and
            // over thirty rounds a minute's bursts catch several.
            const std::size_t trim =
                sorted.size() >= 5 ? std::max<std::size_t>(1, sorted.size() / 10) : 0;
            const double strayed = std::max(sorted[last - trim], 1.0 / sorted[trim]);
            duelCut = std::min(contentionFactor, (1.0 + tieMargin) * strayed);
        }
    }
    answer.cut = duelCut;
}

void setTooNoisy(QuestionAnswer& answer) {
    if (!answer.noiseRatios.empty()) {
        // Not settled, and half the rounds put the same case further from itself than the
        // margin: the rounds left could not have decided it either.
        answer.tooNoisy = !answer.settled && (answer.noiseQuarter < 1.0 / (1.0 + tieMargin) ||
                                              answer.noiseThreeQuarters > 1.0 + tieMargin);
    }
}
