// The verdicts of a question: its fastest, by the screening's medians unless the duels show
// another faster past the margin, and each other case tested against it by the one test: out,
// slower, as fast, as fast as this machine can tell, or undecided.
#include "sweep/core/deciding/answerverdicts.h"

#include "sweep/core/deciding/answerfigures.h"
#include "sweep/core/deciding/answernoise.h"
#include "sweep/core/deciding/answertest.h"

#include <algorithm>
#include <cmath>
#include <set>

bool stillOpen(const Candidate& candidate, int looks) {
    return candidate.verdict == verdictUndecided && candidate.sharedRounds < looks;
}

bool isTied(const Candidate& candidate) {
    return candidate.verdict == verdictWithin || candidate.verdict == verdictUndecided ||
           candidate.verdict == verdictCannotTell;
}

namespace {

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
        const std::vector<double> own = ownRunsUpTo(r, figures, screeningRounds);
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
        const std::vector<double> logRatios = pairedRatiosOf(first, other, question).logs;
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

// Each leader a candidate was measured against is another series of looks, and the answer's
// leader is the one that has led last: the p is worth as many times less. The question's leaders
// are those marked as its fastest when a round was planned, and the fastest now. Only this
// question's: the cases that led the load's other questions rode in the same blocks, but no
// verdict of this question was taken against them.
int leadersOf(const std::vector<CaseResult>& results, const std::vector<int>& members, int question,
              int fastest) {
    int leaders = 0;
    for (const int m : members) {
        leaders += m == fastest || markedFor(results[m].led, question) ? 1 : 0;
    }
    return std::max(1, leaders);
}

// The candidates' tests and their verdicts: "out" and "slower" each a list whose false
// discoveries Benjamini and Hochberg keep within the level (every ratio is over the same
// leader's time in the same block, so the tests are positively dependent, as their correction
// asks); "as fast" family-wise by Holm, since a user may pick any path in it. Past the cap, a
// path whose interval reaches no further past the margin than the pooled spreads allow is as
// fast as this machine can tell (faster it may be), where those spreads place it short of the
// out factor (a machine that cannot tell 1.25 from 1.05 tells nothing worth the verdict); settled
// when none is left undecided.
void decideVerdicts(const std::vector<CandidateTest>& tests, const QuestionTest& q,
                    const std::vector<PairedRatios>& paired, const std::vector<bool>& outBefore,
                    QuestionAnswer& answer) {
    std::vector<double> slower;
    std::vector<double> within;
    std::vector<double> out;
    for (const CandidateTest& t : tests) {
        slower.push_back(t.pSlower);
        within.push_back(t.pWithin);
        out.push_back(t.pOut);
    }
    slower = benjaminiHochbergAdjusted(slower);
    out = benjaminiHochbergAdjusted(out);
    within = holmAdjusted(within);
    answer.settled = true;
    for (std::size_t k = 0; k < tests.size(); ++k) {
        Candidate& c = answer.others[k];
        c.pSlower = slower[k];
        c.pWithin = within[k];
        c.pOut = out[k];
        const double reach = resolvableHalfWidth(q, paired[k]);
        c.bandLow = (1.0 + tieMargin) * std::exp(-2.0 * reach);
        c.bandHigh = (1.0 + tieMargin) * std::exp(2.0 * reach);
        if (outBefore[k] || c.pOut < significanceLevel) {
            c.verdict = verdictOut;
        } else if (c.pSlower < significanceLevel) {
            c.verdict = verdictSlower;
        } else if (c.pWithin < significanceLevel) {
            c.verdict = verdictWithin;
        } else if (tests[k].used >= answer.looks && c.high <= c.bandHigh &&
                   c.bandHigh < outFactor) {
            c.verdict = verdictCannotTell;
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

} // namespace

namespace {

void capped(PairedRatios& p, int most) {
    if (p.logs.size() > static_cast<std::size_t>(most)) {
        p.logs.resize(static_cast<std::size_t>(most));
        p.processes.resize(std::min(p.processes.size(), p.logs.size()));
    }
}

// The question decided against the first of `order` as its fastest: the A/A band, and every other
// case tested against it. `switched`: the leaders this answer has already moved past, each
// another series of looks.
void decideAgainstFirst(const std::vector<CaseResult>& results, const std::vector<int>& members,
                        const std::vector<int>& order, int screeningLeader, int switched,
                        int processes, QuestionAnswer& answer) {
    const int question = answer.question;
    answer.fastest = members[order[0]];
    answer.others.clear();
    answer.noiseRatios.clear();
    const CaseResult& fastest = results[answer.fastest];
    answer.rounds =
        static_cast<int>(std::set<int>(fastest.rounds.begin(), fastest.rounds.end()).size());
    const PairedRatios noise =
        noisePairsOf(results, members, question, answer.fastest, screeningLeader);
    for (const double d : noise.logs) {
        answer.noiseRatios.push_back(std::exp(d));
    }
    setNoiseBand(answer);
    fastestInterval(fastest, answer);
    std::vector<PairedRatios> paired;
    std::vector<bool> outBefore; // out when a round was planned: it stays out
    for (std::size_t k = 1; k < order.size(); ++k) {
        Candidate c;
        c.result = members[order[k]];
        paired.push_back(pairedRatiosOf(fastest, results[c.result], question));
        PairedRatios& p = paired.back();
        capped(p, testLooks[testLookCount - 1]);
        answer.others.push_back(c);
        outBefore.push_back(markedFor(results[c.result].outOf, question));
    }
    // Measured in one process, the verdicts speak for it; in fresh workers, for a fresh one.
    const QuestionTest q = questionTestOf(
        paired, noise, leadersOf(results, members, question, answer.fastest) + switched,
        processes > 1);
    answer.test = q.kind;
    answer.looks = duelCapFor(q, processes);
    std::vector<CandidateTest> tests;
    for (std::size_t k = 0; k < paired.size(); ++k) {
        // Past the cap a candidate is not measured again; ratios a leader's change brought
        // past it would be looks the test does not allow for.
        capped(paired[k], answer.looks);
        answer.others[k].sharedRounds = static_cast<int>(paired[k].logs.size());
        tests.push_back(testCandidate(paired[k], q));
        Candidate& c = answer.others[k];
        c.ratio = std::exp(tests.back().estimate);
        c.low = std::exp(tests.back().low);
        c.high = std::exp(tests.back().high);
    }
    decideVerdicts(tests, q, paired, outBefore, answer);
    setTooNoisy(answer);
}

// The candidate the test shows faster than the fastest by its whole interval, the fastest such
// by its estimate; -1 for none.
int shownFaster(const QuestionAnswer& answer) {
    int faster = -1;
    for (std::size_t k = 0; k < answer.others.size(); ++k) {
        const Candidate& c = answer.others[k];
        if (c.verdict != verdictOut && c.high < 1.0 &&
            (faster < 0 || c.ratio < answer.others[static_cast<std::size_t>(faster)].ratio)) {
            faster = static_cast<int>(k);
        }
    }
    return faster;
}

} // namespace

QuestionAnswer answerQuestion(const std::vector<CaseResult>& results,
                              const std::vector<int>& members, int question, int load, int width,
                              int height, int screeningRounds, int processes) {
    QuestionAnswer answer;
    answer.question = question;
    answer.load = load;
    answer.width = width;
    answer.height = height;
    std::vector<int> order = screeningOrder(results, members, question, screeningRounds);
    const int screeningLeader = members[order[0]];
    const std::size_t leader = duelLeader(results, members, order, question);
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(leader),
                order.begin() + static_cast<std::ptrdiff_t>(leader) + 1);
    // A case the test shows faster than the fastest by its whole interval leads instead: no
    // answer names a fastest that another beats beyond doubt. Each move is one more leader its
    // candidates' tests allow for; a case shown faster is never shown slower than the one it
    // passed, so the moves end.
    for (int switched = 0;; ++switched) {
        decideAgainstFirst(results, members, order, screeningLeader, switched, processes, answer);
        const int faster = shownFaster(answer);
        if (faster < 0 || switched >= static_cast<int>(members.size())) {
            break;
        }
        const auto next = order.begin() + 1 + faster;
        std::rotate(order.begin(), next, next + 1);
    }
    return answer;
}
