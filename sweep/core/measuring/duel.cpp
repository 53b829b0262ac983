// A block's slices: the turns of several held cases, whatever API holds them, and each side's
// figure.
#include "sweep/core/measuring/duel.h"

#include "stats/stats.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// The slices of a block: each case gets this many of them at most, two passes of four.
static const int duelSlices = 8;
// Slices of this many frames or more start with an untimed frame; in shorter ones the frames are
// long, and a frame more each would cost more than the switch they hide.
static const long long warmSliceFrames = 4;
// The timed slices of a whole block stay within this: a burst that falls on the leader moves
// every ratio of the block at once, so many short blocks tell more than a few long ones.
static const double blockSeconds = 0.4;
// A slice lasts this many copies of the largest side's frame at memcpy's rate, where the block's
// share allows. A slice begins by taking the caches back from the side before it, which costs
// about one such copy: at 1920x1080 without a draw, where a frame is little more than that copy,
// slices of about ten frames put every OpenGL path 5 to 8 % behind Vulkan's mapped image, block
// after block; slices of 32 frames, within 3 %, as long runs of their own find them. With a draw,
// or at 256x256, a frame alone is longer than that.
static const double sliceCopies = 32.0;

std::vector<int> sliceOrder(int sides, int slices, std::uint64_t order) {
    std::mt19937_64 draws(order);
    std::vector<int> perm(static_cast<std::size_t>(std::max(sides, 0)));
    for (int k = 0; k < sides; ++k) {
        perm[static_cast<std::size_t>(k)] = k;
    }
    std::vector<int> turns;
    for (int pass = 0; pass < slices / 2; ++pass) {
        // Fisher and Yates with the generator's raw output: the same seed, the same order on
        // every platform.
        for (std::size_t i = perm.size(); i > 1; --i) {
            std::swap(perm[i - 1], perm[draws() % i]);
        }
        turns.insert(turns.end(), perm.begin(), perm.end());
        turns.insert(turns.end(), perm.rbegin(), perm.rend());
    }
    return turns;
}

namespace {

double slowestFrame(const std::vector<DuelSide>& sides) {
    double slowest = 1e-9;
    for (const DuelSide& side : sides) {
        slowest = std::max(slowest, side.perFrame);
    }
    return slowest;
}

// Each case's time in the block: half a round's run, or as much as its slices take (a frame of the
// slowest side's, or sliceCopies of the largest frame's copies) up to a whole one, within its
// share of the block.
double caseSeconds(const std::vector<DuelSide>& sides, const MeasureOptions& options) {
    double slice = slowestFrame(sides);
    for (const DuelSide& side : sides) {
        slice = std::max(slice, sliceCopies * side.copySeconds);
    }
    return std::min({options.seconds, std::max(options.seconds / 2.0, duelSlices * slice),
                     blockSeconds / static_cast<double>(std::max<std::size_t>(sides.size(), 1))});
}

} // namespace

bool runBlockSlices(const std::vector<DuelSide>& sides, const MeasureOptions& options,
                    std::uint64_t order, std::vector<RunFigures>& figures, int& failed,
                    std::string& why) {
    // Each case gets half a round's run, or as much as a frame a slice takes up to a whole one,
    // within the block's share: side by side, more blocks tell more than longer ones. The time is
    // cut into slices of whole frames; a frame longer than a slice makes fewer, longer slices,
    // two at least, and every case gets as many as the slowest. A case's slice is one frame at
    // least, and no longer where its frames are shorter than the slowest's: a block of long
    // frames would otherwise give every case the slowest's time.
    const double slowest = slowestFrame(sides);
    const double perCase = caseSeconds(sides, options);
    const int slices =
        std::max(2, std::min(duelSlices, 2 * static_cast<int>(perCase / slowest / 2.0)));
    const std::size_t n = sides.size();
    std::vector<long long> frames(n);
    for (std::size_t k = 0; k < n; ++k) {
        frames[k] =
            std::max(1LL, std::llround(perCase / slices / std::max(sides[k].perFrame, 1e-9)));
    }
    // Each slice's time and blocked time a read, per side.
    std::vector<std::vector<double>> seconds(n);
    std::vector<std::vector<double>> blocked(n);
    figures.assign(n, RunFigures());
    for (const int k : sliceOrder(static_cast<int>(n), slices, order)) {
        const DuelSide& side = sides[static_cast<std::size_t>(k)];
        const long long count = frames[static_cast<std::size_t>(k)];
        if (side.activate != nullptr) {
            side.activate(side.run);
        }
        if (count >= warmSliceFrames) {
            // A frame after the switch, untimed, takes the caches and the driver back to this
            // case: a program reading one path never pays for the switch.
            side.frame(side.run);
        }
        side.takeBlocked(side.run);
        const double start = clockSeconds(options.clock);
        for (long long i = 0; i < count; ++i) {
            side.frame(side.run);
        }
        side.finish(side.run);
        const double reads = static_cast<double>(count);
        seconds[static_cast<std::size_t>(k)].push_back((clockSeconds(options.clock) - start) /
                                                       reads);
        blocked[static_cast<std::size_t>(k)].push_back(side.takeBlocked(side.run) / reads);
        figures[static_cast<std::size_t>(k)].reads += count;
        why = side.problem(side.run);
        if (!why.empty()) {
            failed = k;
            return false;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        // The mean a read costs over the block, as a program pays it. Not the luckiest slices,
        // nor a mean without the slowest: a path that pays its extra time in one read of ten
        // puts it in a few slices, and either would read it faster than a steady path of the
        // same mean. A burst of another program's turns that stalls one slice moves this
        // block's ratios alone, and the test trims those.
        figures[k].secondsPerRead = meanOf(seconds[k]);
        figures[k].blockedPerRead = meanOf(blocked[k]);
    }
    return true;
}
