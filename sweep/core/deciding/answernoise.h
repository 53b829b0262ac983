// The A/A control of a question: its leaders measured against themselves, the band their ratios
// make, the cut that band sets for the duels, and whether the machine is too noisy to decide.
#pragma once

#include "sweep/core/deciding/answer.h"

#include <vector>

// A/A ratios from duels before the cut narrows to what they show.
extern const int noiseRatiosForCut;

// The A/A pairs of the question's leaders among `members`: the fastest, the screening's and those
// marked as its fastest when a round was planned.
std::vector<double> noiseRatiosOf(const std::vector<CaseResult>& results,
                                  const std::vector<int>& members, int question, int fastest,
                                  int screeningLeader);
// The band of the answer's noise ratios, and the cut for ratios from duels.
void setNoiseBand(QuestionAnswer& answer);
// Once the answer is decided: whether it is not settled on a machine too noisy to settle it.
void setTooNoisy(QuestionAnswer& answer);
