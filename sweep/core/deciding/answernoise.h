// The A/A control of a question: its leaders measured against themselves, the band their ratios
// make, and whether the machine is too noisy to decide.
#pragma once

#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answerfigures.h"

#include <vector>

// The A/A pairs (log ratios, with their processes) of the question's leaders among `members`: the
// fastest, the screening's and those marked as its fastest when a round was planned.
PairedRatios noisePairsOf(const std::vector<CaseResult>& results, const std::vector<int>& members,
                          int question, int fastest, int screeningLeader);
// The band of the answer's noise ratios.
void setNoiseBand(QuestionAnswer& answer);
// Once the answer is decided: whether it is not settled on a machine too noisy to settle it.
void setTooNoisy(QuestionAnswer& answer);
