// The paired sign test of a candidate against the question's fastest, each p worth what it is
// over every look and every leader, and the interval of ratios it allows for.
#pragma once

#include "sweep/core/deciding/answer.h"

#include <vector>

// The candidates tested against the fastest, each with its two one-sided p values, worth what
// they are over every look, before the correction for the list's many.
struct Tests {
    std::vector<double> pSlower;
    std::vector<double> pWithin;
    std::vector<int> tested; // positions in answer.others
};

// What the question's tests need, the same for every candidate: the test, how many leaders the
// candidates have been measured against, the looks allowed for against each, and the p at one
// look that bounds an interval.
struct QuestionTest {
    int test = pairedSignedRank;
    int leaders = 1;
    int looks = fewestLooks;
    double intervalLevel = 0.0;
};

// The tests of a question among `members` whose fastest is `fastest`, allowing for `looks`.
QuestionTest questionTestOf(const std::vector<CaseResult>& results, const std::vector<int>& members,
                            int question, int fastest, int looks);
// The candidate's tests past the margin, either way, appended to `tests`.
void testCandidate(const std::vector<double>& logRatios, const QuestionTest& q, Tests& tests);
// The ratios' interval, Candidate::low and high: every ratio that neither one-sided test puts it
// past, at the level that holds over every look.
void intervalOf(const std::vector<double>& logRatios, const QuestionTest& q, Candidate& c);
