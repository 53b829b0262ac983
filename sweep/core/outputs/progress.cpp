// The console's progress line while the sweep runs.
#include "sweep/core/outputs/text.h"

#include "textout/textout.h"

std::string progressText(int round, int done, int inPlay, double secondsLeft) {
    return "round " + std::to_string(round) + ", case " + std::to_string(done) + " of " +
           std::to_string(inPlay) + " in play, about " + numberText("%.0f", secondsLeft) +
           " s left";
}
