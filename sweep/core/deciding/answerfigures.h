// A case's figures as the answer's pieces read them: as a question compares them, a duel block's
// figure, a life's figure, and two cases' paired ratios.
#pragma once

#include "sweep/core/deciding/answer.h"

#include <cstddef>
#include <set>
#include <vector>

// Whether a case's bits of questions (CaseResult::led, outOf) hold the question.
bool markedFor(unsigned questions, int question);

// A case's figures as the question compares them: the CPU time blocked from a microsecond up.
std::vector<double> comparedFigures(const CaseResult& result, int question, bool twin = false);

// The duel block the `i`th run of a case ran in: 0 for a run of a round's own.
int blockOf(const std::vector<int>& blocks, std::size_t i);
// The geometric mean of a case's figures in one duel's block.
double inBlock(const std::vector<double>& figures, const std::vector<int>& blocks, int block);
// The blocks two cases ran side by side in.
std::set<int> sharedBlocks(const CaseResult& a, const CaseResult& b);

// Two cases' paired log ratios, log(candidate / leader), one a block: from the duels the two ran
// side by side where they had any (each ratio from the runs of one block, in the order ABBA or
// BAAB), in the blocks' order, otherwise from the rounds both ran their own runs in (the
// screening rounds); each with the process the candidate's run was measured in.
struct PairedRatios {
    std::vector<double> logs;
    std::vector<int> processes;
    bool fromDuels = false;
};
PairedRatios pairedRatiosOf(const CaseResult& leader, const CaseResult& candidate, int question);
// The process the `i`th run of a case was measured in: 0 where none is kept.
int processOf(const std::vector<int>& processes, std::size_t i);

// Those of a case's `figures` that its rounds' own runs gave, up to and including `round`.
std::vector<double> ownRunsUpTo(const CaseResult& result, const std::vector<double>& figures,
                                int round);
// A case's figure for each life of its surfaces: each run of a round's own, and each block it
// ran in as a duel.
std::vector<double> lifeFigures(const CaseResult& result, int question);
