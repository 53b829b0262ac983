// A duel's slices: the turns of two held cases, whatever API holds them, and each side's figure.
#include "sweep/core/measuring/duel.h"

#include "stats/stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The slices of a duel: each case gets this many of them, in the order ABBA repeated.
static const int duelSlices = 8;
// Slices of this many frames or more start with an untimed frame; in shorter ones the frames are
// long, and a frame more each would cost more than the switch they hide.
static const long long warmSliceFrames = 4;

bool runDuelSlices(const DuelSide sides[2], const MeasureOptions& options, RunFigures figures[2],
                   int& failed, std::string& why) {
    // Each case gets half a round's run, or as much as a frame a slice takes up to a whole one:
    // side by side, more blocks tell more than longer ones. The time is cut into slices of whole
    // frames; a frame longer than a slice makes fewer, longer slices, two at least.
    const double slowest = std::max({sides[0].perFrame, sides[1].perFrame, 1e-9});
    const double perCase =
        std::min(options.seconds, std::max(options.seconds / 2.0, duelSlices * slowest));
    const int slices =
        std::max(2, std::min(duelSlices, 2 * static_cast<int>(perCase / slowest / 2.0)));
    long long frames[2];
    for (int k = 0; k < 2; ++k) {
        frames[k] =
            std::max(1LL, std::llround(perCase / slices / std::max(sides[k].perFrame, 1e-9)));
    }
    // Each slice's time and blocked time a read, per side.
    std::vector<double> seconds[2];
    std::vector<double> blocked[2];
    for (int s = 0; s < 2 * slices; ++s) {
        // A B B A, A B B A, ...: a change of the machine's pace within the block weighs on both.
        const int k = (s % 4 == 0 || s % 4 == 3) ? 0 : 1;
        const DuelSide& side = sides[k];
        if (side.activate != nullptr) {
            side.activate(side.run);
        }
        if (frames[k] >= warmSliceFrames) {
            // A frame after the switch, untimed, takes the caches and the driver back to this
            // case: a program reading one path never pays for the switch.
            side.frame(side.run);
        }
        side.takeBlocked(side.run);
        const double start = clockSeconds();
        for (long long i = 0; i < frames[k]; ++i) {
            side.frame(side.run);
        }
        side.finish(side.run);
        const double n = static_cast<double>(frames[k]);
        seconds[k].push_back((clockSeconds() - start) / n);
        blocked[k].push_back(side.takeBlocked(side.run) / n);
        figures[k].reads += frames[k];
        why = side.problem(side.run);
        if (!why.empty()) {
            failed = k;
            return false;
        }
    }
    for (int k = 0; k < 2; ++k) {
        // The lower quartile of the slices: another program's turns on a core (a few
        // milliseconds each) slow about half of the slices of both cases at random, and a
        // rasterizer thread waiting for one stalls a slice; the slices left alone tell the paths
        // apart.
        figures[k].secondsPerRead = lowerQuartileOf(seconds[k]);
        figures[k].blockedPerRead = lowerQuartileOf(blocked[k]);
    }
    return true;
}
