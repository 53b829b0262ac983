// Where the memory a case frees goes: kept for the next case, and each block of duels placed anew
// within it.
#pragma once

#include <cstdint>
#include <memory>

// Memory one case frees is kept for the next (making a case's surfaces then costs a fraction of
// what fresh pages do): in the screening, since a few per cent of where a surface lands cannot
// move a cut of three times the fastest's time; in the duels, with each block placed anew.
void keepFreedMemory();

// A block of duels placed anew: a spacer of a size drawn from `draw` (up to a few megabytes, at
// a granularity finer than a cache line's), taken before the block's cases are made and given
// back by the next call, moves everything the block allocates after it. Blocks that shared where
// their surfaces land would be dependent, and the ratios' p values too small. Mapping every large
// allocation afresh did the same at about 0.1 s a seat at 1920 x 1080, twice a block's timed
// slices: the page faults took most of the duels' budget. Null `draw` gives the last spacer back
// and takes none; so does the placement's end, however the run that holds it ends.
struct BlockPlacement {
    std::unique_ptr<char[]> spacer; // never written: its pages are not touched
};
void placeBlock(BlockPlacement& placement, const std::uint64_t* draw);
