// Where the memory a case frees goes: kept for the next case in the screening rounds, handed back
// before each block of duels.
#pragma once

// The screening: memory one case frees is kept for the next (making a case's surfaces then costs a
// fraction of what fresh pages do), since a few per cent of where a surface lands cannot move a
// cut of three times the fastest's time.
void keepFreedMemory();
// Before a block of duels: large allocations mapped afresh and freed memory handed back, so that
// no block takes the placement the one before left; blocks that shared where their surfaces land
// would be dependent, and the ratios' p values too small.
void handBackFreedMemory();
