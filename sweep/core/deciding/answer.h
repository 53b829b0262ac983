// The answer from the rounds measured: for each question and load the fastest checked case, the
// cases that cannot be told from it, whether that is settled, and the A/A noise band.
#pragma once

#include "stats/stats.h"
#include "sweep/core/measuring/results.h"

#include <random>
#include <string>
#include <vector>

enum Question { questionThroughput, questionLatency, questionBlocked, questionCount };
// "throughput", "latency", "blocked": the record's names of the questions.
extern const char* const questionKeys[];

// The rules of the answer, named once; the help text and the README give the same figures.
extern const double tieMargin;         // slower by less than this share: nobody picks for it
extern const double significanceLevel; // each list's error: family-wise or false discovery
extern const int noiseRoundsWanted;    // A/A rounds that make a band worth printing
extern const int mostLookedDuels;      // the test's last look: a candidate's duels at most
// The CPU time blocked a frame the blocked question compares from: below it, the clock's reads.
extern const double leastComparedBlocked;
// The answer's promise in one sentence: the answer prints it, and --help, the manual page and
// docs/sweep.md give it word for word.
extern const char* const answerPromise;
// What the answer says under it when every run was measured in the sweep's own process.
extern const char* const oneProcessNote;

enum Verdict {
    verdictWithin,     // within the margin of the fastest, significantly
    verdictUndecided,  // neither shown slower nor shown within the margin yet
    verdictSlower,     // slower by more than the margin, significantly
    verdictOut,        // slower than outFactor times the fastest, significantly: not measured again
    verdictAbout,      // older records' "about 5 %": the sweep no longer gives it
    verdictCannotTell, // as fast as this machine can tell: after the capped duels, its interval
                       // within what the measured spreads allow around the margin
};

// One case of a question measured against the question's fastest on the rounds both ran in.
struct Candidate {
    int result = -1; // index into the results
    Verdict verdict = verdictUndecided;
    double ratio = 1.0;   // the test's estimate of its time over the fastest's (> 1: slower)
    int sharedRounds = 0; // paired ratios against the fastest, up to the cap
    // Corrected for the list's many: slower by more than the margin (Benjamini and Hochberg),
    // within it (Holm), and past outFactor (Benjamini and Hochberg).
    double pSlower = 1.0;
    double pWithin = 1.0;
    double pOut = 1.0;
    // The interval of its time over the fastest's that the test allows for, every look counted:
    // what the chart draws.
    double low = 1.0;
    double high = 1.0;
    // What the measured spreads allow around the margin after its duels: the band "as fast as
    // this machine can tell" lies within.
    double bandLow = 1.0;
    double bandHigh = 1.0;
};
// Whether another block could decide the candidate: undecided, and short of the `looks` duels
// its test uses at most (past them it learns nothing more, and stays undecided).
bool stillOpen(const Candidate& candidate, int looks);
// Whether the answer lists the candidate as tied: all but those shown slower or out.
bool isTied(const Candidate& candidate);

struct QuestionAnswer {
    int question = questionThroughput;
    int load = loadDraw;
    int width = 0; // the size the question is asked at
    int height = 0;
    const char* image = nullptr; // for the user's frame: the image its cases hand over

    int fastest = -1;              // index into the results; -1 without a checked case
    std::vector<Candidate> others; // every other checked case, by median, best first
    bool settled = false; // every other case is decided: as fast (or as this machine can tell),
                          // slower or out
    int rounds = 0;       // rounds the fastest was measured in
    int looks = mostLookedDuels; // duels a candidate's test uses at most
    int test = 0;                // AnswerTestKind: the test the question took
    // The fastest's own figure (seconds, as questionFigures gives them): the interval of its
    // median over its runs, which the verdict line of the user's frame names.
    double fastestLow = 0.0;
    double fastestHigh = 0.0;
    // The A/A control: a case's second run over its first in the same round, for the cases that
    // led the question.
    std::vector<double> noiseRatios;
    Spread noise;
    double noiseQuarter = 1.0; // the middle half of the ratios
    double noiseThreeQuarters = 1.0;
    // Not settled, on a machine whose band's middle half reaches past the margin.
    bool tooNoisy = false;
};

// A case's figure for a question, one per run: seconds per read (throughput), seconds from the
// draw until the frame's pixels are in hand (latency: a ring of N buffers takes N reads' time),
// or seconds blocked in GL per read; `twin` gives the A/A control's second runs.
std::vector<double> questionFigures(const CaseResult& result, int question, bool twin = false);
// The figure shown for a value of questionFigures: Mpix/s for throughput, microseconds else.
double shownFigure(const CaseResult& result, int question, double seconds);
const char* shownUnit(int question);

// The images the checked cases of a load (-1: of every load) hand over ("8-bit RGBA", "float
// depth"), in the order they come.
std::vector<std::string> imagesOf(const std::vector<CaseResult>& results, int load = -1);
// Those the grid's questions of a load compare: 8-bit RGBA where any of its cases hands it over,
// which every reader can take; otherwise each image apart. The others are named, not compared.
std::vector<std::string> comparedImages(const std::vector<CaseResult>& results, int load);

// Every question of every load with checked cases, each comparing only the cases that hand over
// one image (comparedImages); `screeningRounds` are the first rounds, in which every case ran.
// With the user's `frame` (--for), every question at its size, for each image its cases hand
// over apart. The sweep measures in `processes` fresh processes of its program: how far more
// duels can narrow an interval.
std::vector<QuestionAnswer> answerOf(const std::vector<CaseResult>& results, int screeningRounds,
                                     const Case* frame = nullptr, int processes = 1);

// Marks each question's fastest as one of its leaders (CaseResult::led): a round planned from
// these answers looks at every candidate against it, and a candidate's tests allow for every
// leader of its question. Marks the cases the test put out of each question too
// (CaseResult::outOf): the round leaves them out, and they stay out.
void markLeaders(const std::vector<QuestionAnswer>& answers, std::vector<CaseResult>& results);

// A block of a round of duels: cases measured side by side, their slices in a random order and
// then its reverse, so that what the machine does over the block weighs on every pair alike. It
// holds the leader of every open question of one load (and image) once, however many questions it
// leads, then its contenders,
// those with the fewest duels first: each contender gets a ratio against every leader, and one
// against every other contender of the block, which still counts when the lead moves.
struct Duel {
    std::vector<int> cases; // indices into the results: the leaders, then the contenders
    // How many of `cases` lead a question or challenge its leader (faster than it past the margin
    // on its median, the fastest such of each question: it rides in every block of the round).
    int leaders = 0;
    // The leaders whose A/A control rides in the block: the same case again, held apart, whose
    // figures are its twin's.
    std::vector<int> twins;
};
// The contenders a block holds at most, and at least wherever there are enough of them.
extern const int mostContenders;
extern const int fewestContenders;
// How many duels (blocks) a case has run, whatever its seat.
int duelsRun(const CaseResult& result);
// What a round after the screening measures: every undecided case of a question not settled, in
// blocks of mostContenders or fewer with the leaders, those with the fewest duels against their
// question's leader first, then the fewest duels in all (at random among equals, drawn from
// `random`, and each question's in turn, so that every question gets some), blocks that carry A/A
// controls first; each question's fastest against itself in one block a round, and in as many as
// its A/A band lacks ratios to set the duels' cut (blocks of the leaders alone where there are
// fewer).
std::vector<Duel> duelsToRun(const std::vector<QuestionAnswer>& answers,
                             const std::vector<CaseResult>& results, std::mt19937_64& draws);
// Whether a screening round still runs the case: it leads a question, is not out of one of the
// questions it is in, or is in none.
bool stillInPlay(const std::vector<QuestionAnswer>& answers, int result);
// Whether another round could change the answer or is needed for the A/A band.
bool answerWantsRounds(const std::vector<QuestionAnswer>& answers);

// "Whole-frame throughput (1024x1024), draw" and its like, as the text and the chart title it.
std::string questionTitle(const QuestionAnswer& answer);
