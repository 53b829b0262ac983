// Where freed memory goes, through glibc's allocator: its thresholds, kept from case to case.
#include "sweep/core/running/memory.h"

#include <malloc.h>

// The largest allocation glibc takes from its heap instead of mapping it (its ceiling on 64-bit
// systems): a 1920 x 1080 frame of any format but the widest comes from the heap and goes back to
// it; and as much freed memory at the heap's top kept, not handed back.
static const int keptAllocation = 32 * 1024 * 1024;
static const int keptTop = 1024 * 1024 * 1024;

void keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, keptAllocation);
    mallopt(M_TRIM_THRESHOLD, keptTop);
}
