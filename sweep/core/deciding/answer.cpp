// The answer's statistics: the fastest by median, paired tests against it over every look, each
// list corrected by Benjamini and Hochberg, the screening cut and the A/A band.
#include "sweep/core/deciding/answer.h"

#include "sweep/core/apis/api.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

const char* const questionKeys[] = {"throughput", "latency", "blocked"};

// Nobody picks a readback path for less than 5 %.
const double tieMargin = 0.05;
const double significanceLevel = 0.05;
// A case whose time is one and a half times the fastest's on the median of their paired rounds
// is far outside what a 5 % margin decides, and out of the running.
const double contentionFactor = 1.5;
const int noiseRoundsWanted = 5;
// The looks every test allows for: the first this many ratios of a candidate against a leader,
// or 0.65 for every second of the budget where that is more: about the rate of rounds here once
// few paths are left (142 in the 225 s of the user's frame at 1920x1080, 149 in 210 s), so the
// budget gives few pairs more; past them a path stays undecided. With 40 looks whatever the
// budget, paths 4 to 7 % behind the fastest without a draw at 1920x1080 (their duels scatter by
// 6 % each way) reached them in two minutes, their intervals just past 1.02 to 1.08, and no
// budget could settle them.
const int fewestLooks = 40;
const double looksASecond = 0.65;
// About 5 %: the interval within these, after this many ratios.
const double aboutLow = 1.02;
const double aboutHigh = 1.08;
const int aboutLooks = 6;
// Below a microsecond a frame, the CPU time blocked is the clock's own reads around each call
// (some 30 ns each here) and the calls' return, not a wait: a mapped image that is never waited
// for blocks 0.2 us a frame, and two such paths 5 % apart by it differ in nothing a program
// notices. The blocked question compares times from this up; the answer shows them as measured.
const double leastComparedBlocked = 1e-6;
// What the answer promises, in the one sentence the answer, --help, the manual page and
// docs/sweep.md all give.
const char* const answerPromise =
    "Each list holds at most one misplaced path in twenty, however often the sweep looked: \"as "
    "fast\" is within 5 % of the fastest, \"slower\" more than 5 % slower, \"about 5 %\" "
    "between 2 % and 8 %.";
// A/A ratios from duels before the cut narrows to what they show.
static const int noiseRatiosForCut = 3;
// Paired ratios past which a case out when a round was planned stays out, however near the cut.
static const int stickyOutRatios = 3;
// Lives of a case that, every one far behind the leader's usual time, put it out whatever its
// duels against the leader.
static const std::size_t livesBehindAlone = 6;

// Log ratios closer to the margin than this are on it: far below any clock's resolution.
static const double onTheMargin = 1e-9;
// Below a clock tick a blocked time is noise; ratios of it need a floor.
static const double smallestSeconds = 1e-9;

int looksAllowed(double budget) {
    return std::max(fewestLooks, static_cast<int>(std::ceil(budget * looksASecond)));
}

bool stillOpen(const Candidate& candidate, int looks) {
    return candidate.verdict == verdictUndecided && candidate.sharedRounds < looks;
}

bool isTied(const Candidate& candidate) {
    return candidate.verdict == verdictWithin || candidate.verdict == verdictUndecided;
}

std::vector<double> questionFigures(const CaseResult& result, int question, bool twin) {
    const std::vector<double>& seconds = twin ? result.twinSecondsPerRead : result.secondsPerRead;
    const std::vector<double>& blocked = twin ? result.twinBlockedPerRead : result.blockedPerRead;
    std::vector<double> figures = question == questionBlocked ? blocked : seconds;
    // A ring of N buffers hands a frame's pixels over N frames after it was drawn.
    const double frames = question == questionLatency ? std::max(1, methodOf(result.c).buffers) : 1;
    for (double& f : figures) {
        f = std::max(f * frames, smallestSeconds);
    }
    return figures;
}

double shownFigure(const CaseResult& result, int question, double seconds) {
    if (question == questionThroughput) {
        return static_cast<double>(result.c.width) * result.c.height / seconds / 1e6;
    }
    return seconds * 1e6;
}

const char* shownUnit(int question) {
    return question == questionThroughput ? "Mpix/s" : "us";
}

std::string questionTitle(const QuestionAnswer& answer) {
    std::string size = std::to_string(answer.width) + "x" + std::to_string(answer.height);
    if (answer.image != nullptr) {
        size += " " + std::string(answer.image);
    }
    const std::string load = std::string(", ") + loadNames[answer.load];
    switch (answer.question) {
    case questionThroughput:
        return "Whole-frame throughput (" + size + ")" + load;
    case questionLatency:
        return "Lowest time per " + size + " read" + load;
    default:
        return "Least CPU time blocked per " + size + " frame" + load;
    }
}

namespace {

// Whether a case's bits of questions (CaseResult::led, outOf) hold the question.
bool marked(unsigned questions, int question) {
    return (questions & (1U << question)) != 0;
}

// A case's figures as the question compares them: the CPU time blocked from a microsecond up.
std::vector<double> comparedFigures(const CaseResult& result, int question, bool twin = false) {
    std::vector<double> figures = questionFigures(result, question, twin);
    if (question == questionBlocked) {
        for (double& f : figures) {
            f = std::max(f, leastComparedBlocked);
        }
    }
    return figures;
}

// The latency and blocked questions are asked at this size, the one the benchmark reads.
const int askedSide = 256;

int blockOf(const std::vector<int>& blocks, std::size_t i) {
    return i < blocks.size() ? blocks[i] : 0;
}

// The geometric mean of a case's figures in one duel's block.
double inBlock(const std::vector<double>& figures, const std::vector<int>& blocks, int block) {
    double logSum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (blockOf(blocks, i) == block) {
            logSum += std::log(figures[i]);
            ++count;
        }
    }
    return count > 0 ? std::exp(logSum / count) : 0.0;
}

// log(candidate / leader), a ratio a block: from the duels the two ran side by side where they
// had any (each ratio from the runs of one block, in the order ABBA or BAAB), otherwise from the
// rounds both ran their own runs in (the screening rounds).
// True when they came from duels.
// The blocks two cases ran side by side in.
std::set<int> sharedBlocks(const CaseResult& a, const CaseResult& b) {
    const std::set<int> own(a.blocks.begin(), a.blocks.end());
    std::set<int> shared;
    for (const int block : b.blocks) {
        if (block != 0 && own.count(block) > 0) {
            shared.insert(block);
        }
    }
    return shared;
}

bool pairedLogRatios(const CaseResult& leader, const CaseResult& candidate, int question,
                     std::vector<double>& logRatios) {
    const std::vector<double> a = comparedFigures(leader, question);
    const std::vector<double> b = comparedFigures(candidate, question);
    const std::set<int> shared = sharedBlocks(leader, candidate);
    for (const int block : shared) {
        logRatios.push_back(
            std::log(inBlock(b, candidate.blocks, block) / inBlock(a, leader.blocks, block)));
    }
    if (!shared.empty()) {
        return true;
    }
    std::map<int, double> byRound;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (blockOf(leader.blocks, i) == 0) {
            byRound[leader.rounds[i]] = a[i];
        }
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto match = byRound.find(candidate.rounds[i]);
        if (blockOf(candidate.blocks, i) == 0 && match != byRound.end()) {
            logRatios.push_back(std::log(b[i] / match->second));
        }
    }
    return false;
}

// The A/A pairs of the question's leaders (the fastest, the screening's and those marked as its
// fastest when a round was planned): each one's twin runs over its own, one ratio a block (or a
// round, for twins run on their own). Not the other questions' leaders, though their twins ride
// in the same blocks: a Vulkan ring that led the CPU time blocked with a draw has two modes in its
// throughput too, and its twin put 1.35 and 1.46 into the throughput question's band, which set
// the cut at 1.42 and left 51 paths undecided, most of them 15 % slower or more.
std::vector<double> noiseRatiosOf(const std::vector<CaseResult>& results,
                                  const std::vector<int>& members, int question, int fastest,
                                  int screeningLeader) {
    std::vector<double> ratios;
    for (const int m : members) {
        const CaseResult& r = results[m];
        if (m != fastest && m != screeningLeader && !marked(r.led, question)) {
            continue;
        }
        const std::vector<double> first = comparedFigures(r, question);
        const std::vector<double> second = comparedFigures(r, question, true);
        std::set<int> blocks;
        for (std::size_t t = 0; t < second.size(); ++t) {
            const int block = blockOf(r.twinBlocks, t);
            if (block != 0) {
                blocks.insert(block);
                continue;
            }
            for (std::size_t i = 0; i < first.size(); ++i) {
                if (r.rounds[i] == r.twinRounds[t] && blockOf(r.blocks, i) == 0) {
                    ratios.push_back(second[t] / first[i]);
                }
            }
        }
        for (const int block : blocks) {
            const double own = inBlock(first, r.blocks, block);
            if (own > 0.0) {
                ratios.push_back(inBlock(second, r.twinBlocks, block) / own);
            }
        }
    }
    return ratios;
}

// Out of the running: past the cut in three quarters of the paired ratios. From duels, after two
// duels at least; from the rounds' own runs, after three, and before three all of them past twice
// the cut. A median alone would put out a case as fast as the fastest whenever the machine's load
// moved between rounds in half of them.
bool farBehind(const std::vector<double>& logRatios, double cutFactor, bool fromDuels) {
    if (logRatios.empty() || (fromDuels && logRatios.size() < 2)) {
        return false;
    }
    if (!fromDuels && logRatios.size() < 3) {
        // After one or two rounds only a gap that no spell of a busy machine makes: every ratio
        // past twice the cut (the same case's second run has been seen at 1.9 times its first
        // between rounds).
        const double early = std::log(2.0 * cutFactor);
        return std::all_of(logRatios.begin(), logRatios.end(), [&](double d) { return d > early; });
    }
    const double cut = std::log(cutFactor);
    std::size_t past = 0;
    for (const double d : logRatios) {
        past += d > cut ? 1 : 0;
    }
    return 4 * past >= 3 * logRatios.size();
}

// A case's figure for each life of its surfaces: each run of a round's own, and each block it
// ran in as a duel.
std::vector<double> lifeFigures(const CaseResult& result, int question) {
    const std::vector<double> figures = comparedFigures(result, question);
    std::vector<double> lives;
    std::set<int> blocks;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const int block = blockOf(result.blocks, i);
        if (block == 0) {
            lives.push_back(figures[i]);
        } else if (blocks.insert(block).second) {
            lives.push_back(inBlock(figures, result.blocks, block));
        }
    }
    return lives;
}

// Out behind the leader's usual time. Where the leader's time has two modes, each holding for a
// whole life of its surfaces (a ring whose fence has or has not signalled by the time it is
// waited on: nearly nothing, or the whole copy), a path hundreds of times slower than its usual
// mode matches it in every block where it took the other, and no count of paired ratios puts that
// path out. It is out, after two duels at least, when the median of its paired ratios is past the
// cut, and its time in three quarters of its lives past the cut times the leader's median over
// its own. The paired median keeps a path near the cut in: unpaired, a burst on one block moves
// its ratio alone. When the lead moves between rings of two modes late in a minute, the paths
// that block for the whole copy hold one duel against the last, and stayed undecided at hundreds
// of times its usual time: after one duel such a path is out with four lives at least, all of
// them and the duel past twice the cut; and whatever its duels (one, in the ring's slow mode, put
// ten such paths at 0.95 to 1.20 times its time), with livesBehindAlone lives or more, every one
// past twice contentionFactor times the leader's median. No burst slows every life, and a path
// with the leader's two modes is at its usual time in some of six.
bool behindTheUsual(const CaseResult& leader, const CaseResult& candidate, int question,
                    double cutFactor, const Candidate& paired) {
    if (paired.sharedRounds < 1) {
        return false;
    }
    const std::vector<double> own = lifeFigures(candidate, question);
    const std::vector<double> leaders = lifeFigures(leader, question);
    if (leaders.empty()) {
        return false;
    }
    const double farPast = 2.0 * contentionFactor * medianOf(leaders);
    if (own.size() >= livesBehindAlone &&
        std::all_of(own.begin(), own.end(), [&](double f) { return f > farPast; })) {
        return true;
    }
    const bool one = paired.sharedRounds == 1;
    const double factor = one ? 2.0 * cutFactor : cutFactor;
    if (paired.ratio <= factor || (one && own.size() < 4)) {
        return false;
    }
    const double past = factor * medianOf(leaders);
    const std::size_t beyond = static_cast<std::size_t>(
        std::count_if(own.begin(), own.end(), [&](double f) { return f > past; }));
    return one ? beyond == own.size() : 4 * beyond >= 3 * own.size();
}

// The members' places by their median, best first, the best of the screening moved to the front:
// the first leader, which the duels leave as it is. A leader taken from medians that every duel
// moves would change with each round, and the duels against the last one would count for nothing.
std::vector<int> screeningOrder(const std::vector<CaseResult>& results,
                                const std::vector<int>& members, int question,
                                int screeningRounds) {
    std::vector<double> medians;
    std::vector<double> ownMedians; // over the rounds' own runs, the screening's
    medians.reserve(members.size());
    ownMedians.reserve(members.size());
    for (const int m : members) {
        const CaseResult& r = results[m];
        const std::vector<double> figures = comparedFigures(r, question);
        medians.push_back(medianOf(figures));
        std::vector<double> own;
        for (std::size_t i = 0; i < figures.size(); ++i) {
            if (blockOf(r.blocks, i) == 0 && r.rounds[i] <= screeningRounds) {
                own.push_back(figures[i]);
            }
        }
        ownMedians.push_back(own.empty() ? medians.back() : medianOf(own));
    }
    std::vector<int> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return medians[a] < medians[b]; });
    const auto firstLeader = std::min_element(
        order.begin(), order.end(), [&](int a, int b) { return ownMedians[a] < ownMedians[b]; });
    std::rotate(order.begin(), firstLeader, firstLeader + 1);
    return order;
}

// The place in the order of the case that leads instead of the first: one faster than it by more
// than the margin on the median of three duels or more, run side by side, the duels being the
// closer measure, and in more than half of them; 0 for none. Within the margin the lead stays, so
// that two cases as fast do not take it in turns; and a case faster in only half of its duels
// does not take it: where a question's times have two modes (the CPU time blocked with a draw), a
// median of an even count falls past the margin by chance, and each new leader leaves the duels
// against the last one behind and counts as another series of looks. A case faster in most of its
// duels leads however slow its other mode: a ring that blocks for nearly nothing in most lives of
// its surfaces and for the whole copy in the rest is the fastest by its median.
std::size_t duelLeader(const std::vector<CaseResult>& results, const std::vector<int>& members,
                       const std::vector<int>& order, int question) {
    const CaseResult& first = results[members[order[0]]];
    std::size_t leader = 0;
    double best = -std::log1p(tieMargin);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const CaseResult& other = results[members[order[k]]];
        std::vector<double> logRatios;
        pairedLogRatios(first, other, question, logRatios);
        if (logRatios.size() < 3 || other.blocks.empty()) {
            continue;
        }
        const double m = medianOf(logRatios);
        const std::size_t faster = static_cast<std::size_t>(
            std::count_if(logRatios.begin(), logRatios.end(),
                          [](double d) { return d < -std::log1p(tieMargin); }));
        if (m < best && 2 * faster > logRatios.size()) {
            best = m;
            leader = k;
        }
    }
    return leader;
}

// The A/A band of the answer's noise ratios, and the cut for ratios from duels: past the margin by
// as much again as the fastest strayed from itself in the duels of its own, but never past the
// cut of the rounds.
void setNoiseBand(QuestionAnswer& answer) {
    double duelCut = contentionFactor;
    if (!answer.noiseRatios.empty()) {
        answer.noise = spreadOf(answer.noiseRatios);
        std::vector<double> sorted = answer.noiseRatios;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t last = sorted.size() - 1;
        answer.noiseQuarter = lowerQuartileOf(sorted);
        answer.noiseThreeQuarters = upperQuartileOf(sorted);
        if (sorted.size() >= static_cast<std::size_t>(noiseRatiosForCut)) {
            // From five ratios on, without the most extreme tenth at each end (one at least): a
            // block that a burst caught would otherwise set the cut for the whole question, and
            // over thirty rounds a minute's bursts catch several.
            const std::size_t trim =
                sorted.size() >= 5 ? std::max<std::size_t>(1, sorted.size() / 10) : 0;
            const double strayed = std::max(sorted[last - trim], 1.0 / sorted[trim]);
            duelCut = std::min(contentionFactor, (1.0 + tieMargin) * strayed);
        }
    }
    answer.cut = duelCut;
}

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

// Every question takes the sign test, which asks only which side of the margin each block's
// ratio falls on. It holds whatever the ratios' spread: the CPU time blocked with a draw has two
// modes on a software renderer (a frame that waits for the rasterizer and one that does not), and
// a burst on a busy machine gives a heavy tail, which no symmetric spread fits. Wilcoxon's
// signed-rank test was no quicker on the simulated paths, steady or bursty, and left five times as
// many undecided when the times had two modes.
const int answerTest = pairedSign;

// Each leader a candidate was measured against is another series of looks, and the answer's
// leader is the one that has led last: the p is worth as many times less. The question's leaders
// are those marked as its fastest when a round was planned, and the fastest now. Only this
// question's: the cases that led the load's other questions rode in the same blocks, but no
// verdict of this question was taken against them.
int leadersOf(const std::vector<CaseResult>& results, const std::vector<int>& members, int question,
              int fastest) {
    int leaders = 0;
    for (const int m : members) {
        leaders += m == fastest || marked(results[m].led, question) ? 1 : 0;
    }
    return std::max(1, leaders);
}

// The leader of the screening as it stood after `round`: the best median of the rounds' own runs
// up to it.
int leaderAfterRound(const std::vector<CaseResult>& results, const std::vector<int>& members,
                     int question, int round) {
    int leader = -1;
    double best = 0.0;
    for (const int m : members) {
        const CaseResult& r = results[m];
        const std::vector<double> figures = comparedFigures(r, question);
        std::vector<double> own;
        for (std::size_t i = 0; i < figures.size() && i < r.rounds.size(); ++i) {
            if (blockOf(r.blocks, i) == 0 && r.rounds[i] <= round) {
                own.push_back(figures[i]);
            }
        }
        if (!own.empty() && (leader < 0 || medianOf(own) < best)) {
            best = medianOf(own);
            leader = m;
        }
    }
    return leader;
}

// Whether a case the screening stopped (no duel, and no round since) was out when it stopped: out
// it stays. Its ratios against that round's leader are the ones that put it out then; against a
// leader that came later it shares too few rounds to be out again, and would read undecided
// though it never ran again.
bool outWhenItStopped(const std::vector<CaseResult>& results, const std::vector<int>& members,
                      int question, int candidate) {
    const CaseResult& r = results[candidate];
    if (r.rounds.empty() ||
        std::any_of(r.blocks.begin(), r.blocks.end(), [](int b) { return b != 0; })) {
        return false;
    }
    const int lastRound = *std::max_element(r.rounds.begin(), r.rounds.end());
    const int leader = leaderAfterRound(results, members, question, lastRound);
    std::vector<double> logRatios;
    return leader >= 0 && leader != candidate &&
           !pairedLogRatios(results[leader], r, question, logRatios) &&
           farBehind(logRatios, contentionFactor, false);
}

// Whether the candidate is out: out when a round was planned, on three ratios or its paired
// median past contentionFactor (the leader's median moves between its two modes, and the cases it
// put out came back with the duels they held, too few for the test), far behind the fastest, or
// behind an earlier one: the first fastest, or a case that led the question when a round was
// planned. A case out against an earlier leader is out against the one that has since shown
// itself faster than it by more than the margin: without this, every case the duels had put out
// would come back, its duels against the last leader no longer counted, each time the lead moves.
// Where the CPU time blocked has two modes the lead moves between rings, and the paths that block
// for the whole copy came back after each move with one duel against the new leader, hundreds of
// times slower and undecided.
bool isOut(const std::vector<CaseResult>& results, const std::vector<int>& members,
           const QuestionAnswer& answer, int screeningLeader, const Candidate& c,
           const std::vector<double>& logRatios, bool fromDuels) {
    if (marked(results[c.result].outOf, answer.question) ||
        farBehind(logRatios, fromDuels ? answer.cut : contentionFactor, fromDuels) ||
        (fromDuels && behindTheUsual(results[answer.fastest], results[c.result], answer.question,
                                     answer.cut, c)) ||
        outWhenItStopped(results, members, answer.question, c.result)) {
        return true;
    }
    for (const int earlier : members) {
        const bool led =
            earlier == screeningLeader || marked(results[earlier].led, answer.question);
        if (!led || earlier == answer.fastest || earlier == c.result) {
            continue;
        }
        std::vector<double> against;
        const bool againstFromDuels =
            pairedLogRatios(results[earlier], results[c.result], answer.question, against);
        Candidate paired;
        paired.sharedRounds = static_cast<int>(against.size());
        paired.ratio = against.empty() ? 1.0 : std::exp(medianOf(against));
        if (farBehind(against, againstFromDuels ? answer.cut : contentionFactor,
                      againstFromDuels) ||
            (againstFromDuels && behindTheUsual(results[earlier], results[c.result],
                                                answer.question, answer.cut, paired))) {
            return true;
        }
    }
    return false;
}

// The one-sided p that the log ratios lie above `margin`: a ratio on it to within rounding is on
// it, neither side.
double pAbove(int test, const std::vector<double>& logRatios, double margin) {
    std::vector<double> past;
    past.reserve(logRatios.size());
    for (const double d : logRatios) {
        past.push_back(std::fabs(d - margin) < onTheMargin ? 0.0 : d - margin);
    }
    return pairedTestAbove(test, past);
}
double pBelow(int test, const std::vector<double>& logRatios, double margin) {
    std::vector<double> negated;
    negated.reserve(logRatios.size());
    for (const double d : logRatios) {
        negated.push_back(-d);
    }
    return pAbove(test, negated, -margin);
}

// The candidate's tests past the margin, either way, each p worth what it is over every look and
// every leader.
void testCandidate(const std::vector<double>& logRatios, const QuestionTest& q, Tests& tests) {
    const double margin = std::log1p(tieMargin);
    auto worth = [&](double p) { return std::min(1.0, q.leaders * anyLookP(q.test, q.looks, p)); };
    tests.pSlower.push_back(worth(pAbove(q.test, logRatios, margin)));
    tests.pWithin.push_back(worth(pBelow(q.test, logRatios, margin)));
}

// The ratios' interval: every ratio that neither one-sided test puts it past, at the level that
// holds over every look. A side the test cannot bound yet (too few ratios) is the ratios' own
// extreme there.
void intervalOf(const std::vector<double>& logRatios, const QuestionTest& q, Candidate& c) {
    if (logRatios.empty()) {
        return;
    }
    const double least = *std::min_element(logRatios.begin(), logRatios.end());
    const double most = *std::max_element(logRatios.begin(), logRatios.end());
    // The p above a margin rises as the margin does; below it, falls.
    auto bound = [&](bool lower) {
        double inside = lower ? most : least;
        double outside = lower ? least - 1.0 : most + 1.0;
        const auto rejected = [&](double margin) {
            return (lower ? pAbove(q.test, logRatios, margin)
                          : pBelow(q.test, logRatios, margin)) <= q.intervalLevel;
        };
        if (!rejected(outside)) {
            return lower ? least : most;
        }
        for (int i = 0; i < 30; ++i) {
            const double middle = (inside + outside) / 2.0;
            (rejected(middle) ? outside : inside) = middle;
        }
        return outside;
    };
    c.low = std::exp(bound(true));
    c.high = std::exp(bound(false));
}

// Every other case against the fastest: its ratio, and out or tested.
Tests candidatesOf(const std::vector<CaseResult>& results, const std::vector<int>& members,
                   const std::vector<int>& order, int screeningLeader, const QuestionTest& q,
                   QuestionAnswer& answer) {
    const CaseResult& fastest = results[answer.fastest];
    Tests tests;
    for (std::size_t k = 1; k < order.size(); ++k) {
        Candidate c;
        c.result = members[order[k]];
        std::vector<double> logRatios;
        const bool fromDuels =
            pairedLogRatios(fastest, results[c.result], answer.question, logRatios);
        // The looks the tests are worth over are the first ones; later ratios would be looks
        // they do not allow for.
        if (logRatios.size() > static_cast<std::size_t>(q.looks)) {
            logRatios.resize(static_cast<std::size_t>(q.looks));
        }
        c.sharedRounds = static_cast<int>(logRatios.size());
        c.ratio = logRatios.empty() ? 1.0 : std::exp(medianOf(logRatios));
        intervalOf(logRatios, q, c);
        if (isOut(results, members, answer, screeningLeader, c, logRatios, fromDuels)) {
            c.verdict = verdictOut;
        } else {
            testCandidate(logRatios, q, tests);
            tests.tested.push_back(static_cast<int>(answer.others.size()));
        }
        answer.others.push_back(c);
    }
    return tests;
}

// The tested candidates' verdicts: each list, "slower" and "as fast", corrected apart by
// Benjamini and Hochberg, so that each is expected to hold at most one misplaced path in twenty.
// Their correction holds for tests that are positively dependent, and these are: every ratio is
// over the same leader's time in the same block, so a leader's slow block moves every candidate's
// ratio down at once. The rest: about 5 % when the interval, after enough duels, lies between
// the two bounds; settled when none is left undecided.
void decide(const Tests& tests, QuestionAnswer& answer) {
    const std::vector<double> slower = benjaminiHochbergAdjusted(tests.pSlower);
    const std::vector<double> within = benjaminiHochbergAdjusted(tests.pWithin);
    answer.settled = true;
    for (std::size_t t = 0; t < tests.tested.size(); ++t) {
        Candidate& c = answer.others[tests.tested[t]];
        c.pSlower = slower[t];
        c.pWithin = within[t];
        if (c.pSlower < significanceLevel) {
            c.verdict = verdictSlower;
        } else if (c.pWithin < significanceLevel) {
            c.verdict = verdictWithin;
        } else if (c.sharedRounds >= aboutLooks && c.low >= aboutLow && c.high <= aboutHigh) {
            c.verdict = verdictAbout;
        } else {
            c.verdict = verdictUndecided;
            answer.settled = false;
        }
    }
}

// The fastest's own figure: the interval of its median over its runs.
void fastestInterval(const CaseResult& fastest, QuestionAnswer& answer) {
    const Interval i = medianInterval(questionFigures(fastest, answer.question));
    if (i.finite) {
        answer.fastestLow = i.low;
        answer.fastestHigh = i.high;
    }
}

QuestionAnswer analyse(const std::vector<CaseResult>& results, const std::vector<int>& members,
                       int question, int load, int width, int height, int screeningRounds,
                       int looks) {
    QuestionAnswer answer;
    answer.looks = looks;
    answer.question = question;
    answer.load = load;
    answer.width = width;
    answer.height = height;
    std::vector<int> order = screeningOrder(results, members, question, screeningRounds);
    const int screeningLeader = members[order[0]];
    const std::size_t leader = duelLeader(results, members, order, question);
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(leader),
                order.begin() + static_cast<std::ptrdiff_t>(leader) + 1);
    answer.fastest = members[order[0]];
    const CaseResult& fastest = results[answer.fastest];
    answer.rounds =
        static_cast<int>(std::set<int>(fastest.rounds.begin(), fastest.rounds.end()).size());
    answer.noiseRatios = noiseRatiosOf(results, members, question, answer.fastest, screeningLeader);
    setNoiseBand(answer);
    fastestInterval(fastest, answer);
    QuestionTest q;
    q.test = answerTest;
    q.leaders = leadersOf(results, members, question, answer.fastest);
    q.looks = looks;
    // Each side of the interval at half the level, over every look and every leader.
    q.intervalLevel = oneLookLevel(q.test, looks, significanceLevel / 2.0 / q.leaders);
    decide(candidatesOf(results, members, order, screeningLeader, q, answer), answer);
    if (!answer.noiseRatios.empty()) {
        // Not settled, and half the rounds put the same case further from itself than the
        // margin: the rounds left could not have decided it either.
        answer.tooNoisy = !answer.settled && (answer.noiseQuarter < 1.0 / (1.0 + tieMargin) ||
                                              answer.noiseThreeQuarters > 1.0 + tieMargin);
    }
    return answer;
}

} // namespace

int roundsToDecide(int tested, int looks) {
    // n ratios all one way give the test p = 2^-n at best; with every candidate as clear,
    // Benjamini and Hochberg hold each to the level itself.
    int rounds = 0;
    while (tested > 0 &&
           anyLookP(answerTest, looks, std::ldexp(1.0, -rounds)) >= significanceLevel) {
        ++rounds;
    }
    return rounds;
}

std::vector<std::string> imagesOf(const std::vector<CaseResult>& results, int load) {
    std::vector<std::string> images;
    for (const CaseResult& r : results) {
        const std::string image = formatOf(r).image;
        if (r.status == statusGood && !r.rounds.empty() && (load < 0 || r.c.load == load) &&
            std::find(images.begin(), images.end(), image) == images.end()) {
            images.push_back(image);
        }
    }
    return images;
}

std::vector<std::string> comparedImages(const std::vector<CaseResult>& results, int load) {
    std::vector<std::string> images = imagesOf(results, load);
    const std::string main = pixelFormats[formatsNamed({"rgba"})[0]].image;
    if (std::find(images.begin(), images.end(), main) != images.end()) {
        return {main};
    }
    return images;
}

namespace {

// The checked cases of a load that hand over the image, by their index.
std::vector<int> membersOf(const std::vector<CaseResult>& results, int load,
                           const std::string& image) {
    std::vector<int> members;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& r = results[i];
        if (r.status == statusGood && r.c.load == load && !r.rounds.empty() &&
            image == formatOf(r).image) {
            members.push_back(static_cast<int>(i));
        }
    }
    return members;
}

// The grid's questions of one load and image: throughput at the largest size its cases were read
// at, latency and CPU time blocked at the benchmark's own size.
void gridQuestions(const std::vector<CaseResult>& results, const std::vector<int>& members,
                   int load, int screeningRounds, int looks, std::vector<QuestionAnswer>& answers) {
    std::vector<int> largest;
    std::vector<int> asked;
    long long most = 0;
    for (const int i : members) {
        const CaseResult& r = results[i];
        const long long pixels = static_cast<long long>(r.c.width) * r.c.height;
        if (pixels > most) {
            most = pixels;
            largest.clear();
        }
        if (pixels == most) {
            largest.push_back(i);
        }
        if (r.c.width == askedSide && r.c.height == askedSide) {
            asked.push_back(i);
        }
    }
    if (!largest.empty()) {
        const Case& c = results[largest[0]].c;
        answers.push_back(analyse(results, largest, questionThroughput, load, c.width, c.height,
                                  screeningRounds, looks));
    }
    if (!asked.empty()) {
        for (const int question : {questionLatency, questionBlocked}) {
            answers.push_back(analyse(results, asked, question, load, askedSide, askedSide,
                                      screeningRounds, looks));
        }
    }
}

} // namespace

std::vector<QuestionAnswer> answerOf(const std::vector<CaseResult>& results, int screeningRounds,
                                     const Case* frame, int looks) {
    std::vector<QuestionAnswer> answers;
    // Each load answers apart: a draw before every read is what a renderer pays, the idle
    // transfer is what the read alone costs, and the idle cases would win every question. Each
    // image apart too: a read that hands over another image (one channel, fewer bits, floats,
    // depth) answers another question, and one of fewer bytes would win every one.
    for (int load = 0; load < loadCount; ++load) {
        const std::vector<std::string> images =
            frame != nullptr ? imagesOf(results, load) : comparedImages(results, load);
        for (const std::string& image : images) {
            const std::vector<int> members = membersOf(results, load, image);
            if (members.empty()) {
                continue;
            }
            const std::size_t first = answers.size();
            if (frame != nullptr) {
                // The user's frame: every question at its size.
                for (int question = 0; question < questionCount; ++question) {
                    answers.push_back(analyse(results, members, question, load, frame->width,
                                              frame->height, screeningRounds, looks));
                }
            } else {
                gridQuestions(results, members, load, screeningRounds, looks, answers);
            }
            // The title names the image where the answer holds more than one.
            for (std::size_t k = first; k < answers.size(); ++k) {
                answers[k].image = frame != nullptr || images.size() > 1
                                       ? formatOf(results[members[0]]).image
                                       : nullptr;
            }
        }
    }
    return answers;
}

const int mostContenders = 6;
const int fewestContenders = 4;

int duelsRun(const CaseResult& result) {
    return static_cast<int>(std::count_if(result.blocks.begin(), result.blocks.end(),
                                          [](int block) { return block != 0; }));
}

namespace {

void addOnce(std::vector<int>& list, int item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// Fisher and Yates with the generator's raw output: the same seed gives the same order on every
// platform.
template <typename Draws> void shuffled(std::vector<int>& list, Draws& draws) {
    for (std::size_t i = list.size(); i > 1; --i) {
        std::swap(list[i - 1], list[draws() % i]);
    }
}

// The undecided cases of the open questions, none of them a leader, those with the fewest duels
// against their question's leader first, then the fewest duels in all; among equals each
// question's in turn, its first before any question's second, and at random among those. Against
// the leader: a case that ran many duels against the last one holds none against a new leader,
// and a verdict needs two at least, so it goes before those the new leader has already met.
std::vector<int> contendersInTurn(const std::vector<QuestionAnswer>& answers,
                                  const std::vector<CaseResult>& results,
                                  const std::vector<int>& leaders, std::mt19937_64& draws) {
    std::vector<std::vector<int>> perQuestion;
    std::map<int, int> againstLeader; // the fewest over the questions it is open in
    for (const QuestionAnswer& a : answers) {
        if (a.settled) {
            continue;
        }
        std::vector<int> undecided;
        std::map<int, int> together; // its duels against this question's leader
        for (const Candidate& c : a.others) {
            if (stillOpen(c, a.looks) &&
                std::find(leaders.begin(), leaders.end(), c.result) == leaders.end()) {
                undecided.push_back(c.result);
                const int duels =
                    a.fastest >= 0 ? static_cast<int>(
                                         sharedBlocks(results[a.fastest], results[c.result]).size())
                                   : 0;
                together[c.result] = duels;
                const auto known = againstLeader.emplace(c.result, duels);
                known.first->second = std::min(known.first->second, duels);
            }
        }
        shuffled(undecided, draws);
        std::stable_sort(undecided.begin(), undecided.end(), [&](int x, int y) {
            return together[x] != together[y] ? together[x] < together[y]
                                              : duelsRun(results[x]) < duelsRun(results[y]);
        });
        perQuestion.push_back(undecided);
    }
    // Each contender's turn: the first place it takes in any question's list.
    std::vector<int> inTurn;
    std::map<int, std::size_t> turnOf;
    for (std::size_t place = 0;; ++place) {
        bool any = false;
        for (const std::vector<int>& list : perQuestion) {
            if (place < list.size()) {
                any = true;
                if (turnOf.emplace(list[place], place).second) {
                    inTurn.push_back(list[place]);
                }
            }
        }
        if (!any) {
            break;
        }
    }
    shuffled(inTurn, draws);
    std::stable_sort(inTurn.begin(), inTurn.end(), [&](int x, int y) {
        if (againstLeader[x] != againstLeader[y]) {
            return againstLeader[x] < againstLeader[y];
        }
        const int dx = duelsRun(results[x]);
        const int dy = duelsRun(results[y]);
        return dx != dy ? dx < dy : turnOf[x] < turnOf[y];
    });
    return inTurn;
}

} // namespace

namespace {

// The undecided case of a question faster than its leader past the margin on the median of its
// ratios, the fastest such; -1 for none.
int challengerOf(const QuestionAnswer& answer) {
    int challenger = -1;
    double best = 1.0 / (1.0 + tieMargin);
    for (const Candidate& c : answer.others) {
        if (c.verdict == verdictUndecided && c.ratio < best) {
            best = c.ratio;
            challenger = c.result;
        }
    }
    return challenger;
}

std::vector<Duel> blocksOfGroup(const std::vector<QuestionAnswer>& answers,
                                const std::vector<CaseResult>& results, std::mt19937_64& draws) {
    // Every open question's leader, once however many questions it leads, and its challenger: it
    // rides in every block of the round, so that it earns the lead or loses its claim within a
    // round, and every contender holds a duel against it when it takes the lead. Met in a block
    // of five now and then, a challenger took the lead rounds late, and the minute ended with the
    // contenders one duel each against it.
    std::vector<int> leaders;
    for (const QuestionAnswer& a : answers) {
        if (!a.settled && a.fastest >= 0) {
            addOnce(leaders, a.fastest);
            const int challenger = challengerOf(a);
            if (challenger >= 0) {
                addOnce(leaders, challenger);
            }
        }
    }
    // The A/A controls: each question's fastest in one block a round, and in the first rounds of
    // duels in as many as the band needs to set the cut, so that the duels' cut knows the noise a
    // round of duels sooner.
    std::map<int, int> twinBlocks;
    int mostTwinBlocks = 0;
    for (const QuestionAnswer& a : answers) {
        if (a.fastest >= 0) {
            const int wanted =
                std::max(1, noiseRatiosForCut - static_cast<int>(a.noiseRatios.size()));
            twinBlocks[a.fastest] = std::max(twinBlocks[a.fastest], wanted);
            mostTwinBlocks = std::max(mostTwinBlocks, twinBlocks[a.fastest]);
        }
    }
    // The contenders in blocks of fewestContenders to mostContenders, in turn: the first blocks
    // hold those with the fewest duels, which a round the budget cuts runs.
    const std::vector<int> contenders = contendersInTurn(answers, results, leaders, draws);
    const std::size_t count = contenders.size();
    const std::size_t most = static_cast<std::size_t>(mostContenders);
    const std::size_t blockCount = (count + most - 1) / most;
    std::vector<std::vector<int>> seats(blockCount);
    std::size_t next = 0;
    for (std::size_t b = 0; b < blockCount; ++b) {
        const std::size_t size = count / blockCount + (b < count % blockCount ? 1 : 0);
        seats[b].assign(contenders.begin() + static_cast<std::ptrdiff_t>(next),
                        contenders.begin() + static_cast<std::ptrdiff_t>(next + size));
        next += size;
        // A block short of the fewest takes those with the fewest duels again.
        for (std::size_t k = 0;
             seats[b].size() < static_cast<std::size_t>(fewestContenders) && k < count; ++k) {
            addOnce(seats[b], contenders[k]);
        }
    }
    // Blocks of the leaders alone where the A/A controls want more blocks than the contenders
    // fill, first: the controls set the noise band and the cut.
    if (static_cast<int>(seats.size()) < mostTwinBlocks) {
        seats.insert(seats.begin(), static_cast<std::size_t>(mostTwinBlocks) - seats.size(),
                     std::vector<int>());
    }
    std::vector<Duel> duels;
    for (std::size_t b = 0; b < seats.size(); ++b) {
        Duel d;
        d.cases = leaders;
        for (const auto& [leader, wanted] : twinBlocks) {
            if (static_cast<int>(b) < wanted) {
                addOnce(d.cases, leader);
                d.twins.push_back(leader);
            }
        }
        d.leaders = static_cast<int>(d.cases.size());
        // A contender that leads a settled question holds its one seat as a leader here.
        for (const int c : seats[b]) {
            addOnce(d.cases, c);
        }
        duels.push_back(d);
    }
    return duels;
}

} // namespace

std::vector<Duel> duelsToRun(const std::vector<QuestionAnswer>& answers,
                             const std::vector<CaseResult>& results, std::mt19937_64& draws) {
    // The questions apart by load and image: their cases are apart, and a leader beside
    // contenders of none of its questions would cost its seat for no ratio.
    std::vector<std::vector<QuestionAnswer>> groups;
    std::vector<std::pair<int, const char*>> keys;
    for (const QuestionAnswer& a : answers) {
        const std::pair<int, const char*> key(a.load, a.image);
        const auto there = std::find(keys.begin(), keys.end(), key);
        if (there == keys.end()) {
            keys.push_back(key);
            groups.emplace_back();
        }
        groups[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())]
            .push_back(a);
    }
    std::vector<std::vector<Duel>> blocks;
    blocks.reserve(groups.size());
    for (const std::vector<QuestionAnswer>& group : groups) {
        blocks.push_back(blocksOfGroup(group, results, draws));
    }
    // Each group's blocks in turn, those that carry A/A controls first: a round the budget cuts
    // runs the controls, then each group's contenders with the fewest duels.
    std::vector<Duel> duels;
    for (const bool twins : {true, false}) {
        for (std::size_t place = 0;; ++place) {
            bool any = false;
            for (const std::vector<Duel>& group : blocks) {
                if (place < group.size()) {
                    any = true;
                    if (group[place].twins.empty() != twins) {
                        duels.push_back(group[place]);
                    }
                }
            }
            if (!any) {
                break;
            }
        }
    }
    return duels;
}

void markLeaders(const std::vector<QuestionAnswer>& answers, std::vector<CaseResult>& results) {
    for (const QuestionAnswer& a : answers) {
        if (a.fastest >= 0) {
            results[static_cast<std::size_t>(a.fastest)].led |= 1U << a.question;
        }
        for (const Candidate& c : a.others) {
            // Far out, or out on three ratios or more: nearer the cut, a case a burst put out in
            // its first two duels comes back when the band widens, for the duels that tell it
            // apart.
            if (c.verdict == verdictOut &&
                (c.ratio > contentionFactor || c.sharedRounds >= stickyOutRatios)) {
                results[static_cast<std::size_t>(c.result)].outOf |= 1U << a.question;
            }
        }
    }
}

bool answerWantsRounds(const std::vector<QuestionAnswer>& answers) {
    for (const QuestionAnswer& a : answers) {
        if (static_cast<int>(a.noiseRatios.size()) < noiseRoundsWanted ||
            std::any_of(a.others.begin(), a.others.end(),
                        [&](const Candidate& c) { return stillOpen(c, a.looks); })) {
            return true;
        }
    }
    return false;
}

bool stillInPlay(const std::vector<QuestionAnswer>& answers, int result) {
    bool asked = false;
    for (const QuestionAnswer& a : answers) {
        if (a.fastest == result) {
            return true;
        }
        for (const Candidate& c : a.others) {
            if (c.result == result) {
                asked = true;
                if (c.verdict != verdictOut) {
                    return true;
                }
            }
        }
    }
    // A case no question asks about (a size between the ladder's ends) runs for its figures.
    return !asked;
}
