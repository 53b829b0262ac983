// Where freed memory goes on Windows: as its heap decides; the CRT has no thresholds to set.
#include "sweep/core/running/memory.h"

void keepFreedMemory() {}
