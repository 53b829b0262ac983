// The registry: every graphics API this build has, a row each (sweep/core/apis/api.h), in the
// order the grids, the header and the record put them.
#pragma once

#include "sweep/core/apis/api.h"

extern const GraphicsApi* const graphicsApis[];
extern const int graphicsApiCount;
