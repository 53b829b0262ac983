// Out of the running: a candidate far behind the question's fastest, or behind one of its earlier
// leaders, is not measured again.
#pragma once

#include "sweep/core/deciding/answer.h"

#include <vector>

// Whether the candidate `c`, whose `logRatios` against the answer's fastest came from duels or
// not (`fromDuels`), is out: marked out when a round was planned, far behind the fastest, or
// behind an earlier leader (the first fastest, `screeningLeader`, or one marked as a leader).
bool isOut(const std::vector<CaseResult>& results, const std::vector<int>& members,
           const QuestionAnswer& answer, int screeningLeader, const Candidate& c,
           const std::vector<double>& logRatios, bool fromDuels);
