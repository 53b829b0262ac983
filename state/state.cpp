// Initial values of the run state.
#include "state/state.h"

int formatIndex = 0;
int phase = 0;
bool firstFrame = true;
double pixelsPerSecond = 0.0;
