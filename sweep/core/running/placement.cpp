// A block of duels placed anew in the memory kept from case to case: a spacer of a random size.
#include "sweep/core/running/memory.h"

#include <random>

// Up to a thousand pages, in steps of 16 bytes: each block's surfaces land on other pages and at
// another offset within a page and a cache line than the block's before.
static const std::uint64_t spacerSteps = 1024 * 4096 / 16;
static const std::size_t spacerStep = 16;

void placeBlock(BlockPlacement& placement, const std::uint64_t* draw) {
    placement.spacer.reset();
    if (draw != nullptr) {
        std::mt19937_64 draws(*draw);
        // Not value-initialized: a spacer's pages stay as the heap left them.
        placement.spacer.reset(
            new char[spacerStep * static_cast<std::size_t>(1 + draws() % spacerSteps)]);
    }
}
