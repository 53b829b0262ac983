// What the sweep prints and writes, each laid out from the model (model.h): the case lines, the
// progress, the answer with its fits, the CSV, the SVG chart and the JSON record.
#pragma once

#include "sweep/core/outputs/model.h"

#include <cstddef>
#include <string>
#include <vector>

// The console's columns: the text and at least one space, to `width`.
std::string columnText(const std::string& text, std::size_t width);
// A median with its range over the rounds: "943 (918 to 962)".
std::string rangeText(const Spread& s);

// One line per case, the columns aligned from case to case (caselines.cpp).
std::string caseLine(const CaseView& view);
// "round 4, case 3 of 23 in play, about 95 s left" (progress.cpp)
std::string progressText(int round, int done, int inPlay, double secondsLeft);

// The answer (answertext.cpp): for whole-frame throughput (the largest size), the lowest time per
// 256 x 256 read and the least CPU time blocked per frame, the fastest checked case with those
// tied to it, whether that is settled and the A/A band; then the effects and the fits.
// For the user's frame (--for) it opens with a verdict line for each image: the path, its time a
// frame with an interval, the CPU time it blocks and the frames a second it sustains, and with
// --fps the time to spare or the shortfall at that rate.
std::string answerText(const SweepModel& model);
std::string answerText(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, int roundsRun, double fps = 0.0);

// The CSV (csv.cpp): one row per case and round (a case without figures: one row, round 0), with
// a header line.
extern const char* const csvHeader;
std::string csvText(const std::vector<CaseResult>& results);
// A case's rows of it ("" for a case that has not run), as csvText writes them.
std::string csvRows(const CaseView& view);

// The chart (svg.cpp): Mpix/s against the rectangle's side, both logarithmic, a panel per load:
// the answer's paths strong and labelled, the others thin.
std::string sweepSvg(const SweepModel& model);
std::string sweepSvg(const std::vector<CaseResult>& results,
                     const std::vector<QuestionAnswer>& answers, const Environment& environment);

// The JSON record (json.cpp): environment, cases with their figures per round, the A/A band,
// answer, effects and fits, written by the record's owner (sweeprecord/).
std::string recordJson(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, const Environment& environment,
                       int roundsRun);
// The record in pieces, so that a case's run rewrites only its own: a case's object in the
// record's list ("" for a case that has not run), and the record around the objects of the cases,
// one for each case of the model, in its order.
std::string recordCaseText(const CaseView& view);
std::string recordJson(const SweepModel& model, const std::vector<std::string>& caseTexts);
