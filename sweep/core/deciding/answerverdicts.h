// One question answered: its fastest among the cases asked, and every other case's verdict
// against it.
#pragma once

#include "sweep/core/deciding/answer.h"

#include <vector>

// The question among `members` (indices into the results), asked at `width` x `height` of the
// cases of `load`; the first `screeningRounds` rounds ran every case, and the sweep measures in
// `processes` processes.
QuestionAnswer answerQuestion(const std::vector<CaseResult>& results,
                              const std::vector<int>& members, int question, int load, int width,
                              int height, int screeningRounds, int processes);
