// The one test every verdict comes from: a candidate's paired log ratios against its question's
// fastest, looked at after a few numbers of duels spaced geometrically with the level split over
// those looks and over the leaders it was measured against; on a pooled, robust scale that
// allows for the spread from process to process, or, where the question's A/A pairs show two
// modes, the sign test.
#pragma once

#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/answerfigures.h"

#include <vector>

// Log ratios past which a candidate is out of the running, and the one it is tested against.
extern const double outFactor;

// The duels of a candidate against its leader at which the test looks, and how many there are:
// the level is split over them in proportion to their duels, so that a verdict holds however
// often the sweep looked.
extern const int testLooks[];
extern const int testLookCount;
// The duels a look of `duels` takes: the last look they reach, 0 before the first.
int lookedDuels(int duels);

enum AnswerTestKind {
    testTrimmedT, // Yuen's trimmed-mean t on the pooled scale, the processes allowed for
    testSign,     // the sign test, whatever the ratios' spread: two modes
};
// "trimmed t", "sign": as the answer names the test each question used.
extern const char* const answerTestNames[];

// What a question's test shares across its candidates.
struct QuestionTest {
    int kind = testTrimmedT;
    int leaders = 1;     // the leaders a candidate was measured against: each a series of looks
    double within = 0.0; // the pooled variance of one duel's log ratio within a process
    double withinDegrees = 0.0;
    double between = 0.0; // the variance of a path's log ratio from process to process
    double betweenDegrees = 0.0;
    int processes = 1;            // the processes the question's duels were measured in
    double duelsPerProcess = 1.0; // a candidate's ratios in each process it was measured in
};

// One candidate's test: its one-sided p values (each worth what it is over every look and
// leader) that it is slower than the margin, within it, and past outFactor; the interval of its
// ratio at that level, and its estimate; the duels it used.
struct CandidateTest {
    double pSlower = 1.0;
    double pWithin = 1.0;
    double pOut = 1.0;
    double estimate = 0.0; // the log ratio
    double low = 0.0;      // log ratios
    double high = 0.0;
    int used = 0;
};

// The question's test, from its candidates' paired ratios against the fastest and the A/A pairs
// of its leaders (`noise`): two modes in those pairs take the sign test; otherwise the pooled
// spreads within and between processes. `forFreshProcesses`: the verdicts are to hold for a fresh
// process, and the spread between processes is assumed until the duels show their own; without
// it (one process measured all) they hold for that process.
QuestionTest questionTestOf(const std::vector<PairedRatios>& candidates, const PairedRatios& noise,
                            int leaders, bool forFreshProcesses = true);
// The duels past which a question's candidates are not measured again: the first look, from
// fewestCapDuels on, whose interval the last look would narrow by less than 1.15 times, as the
// question's spreads predict it with duels spread over processes as they have been, up to the
// `processes` the sweep measures in; the last look at most.
extern const int fewestCapDuels;
int duelCapFor(const QuestionTest& q, int processes);
// A candidate's test at its last look.
CandidateTest testCandidate(const PairedRatios& paired, const QuestionTest& q);
// The half-width, in log ratio, that the pooled spreads allow a path's interval at its last look,
// its duels spread over the processes they were: what "as fast as this machine can tell" spans.
double resolvableHalfWidth(const QuestionTest& q, const PairedRatios& paired);
