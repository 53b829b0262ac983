// The verdicts of a question: its fastest, by the screening's medians unless the duels show
// another faster past the margin, and each other case out, or tested against it and as fast,
// slower, about 5 % or undecided.
#include "sweep/core/deciding/answerverdicts.h"

#include "sweep/core/deciding/answerfigures.h"
#include "sweep/core/deciding/answernoise.h"
#include "sweep/core/deciding/answerout.h"
#include "sweep/core/deciding/answersigntest.h"

#include <algorithm>
#include <cmath>
#include <set>

bool stillOpen(const Candidate& candidate, int looks) {
    return candidate.verdict == verdictUndecided && candidate.sharedRounds < looks;
}

bool isTied(const Candidate& candidate) {
    return candidate.verdict == verdictWithin || candidate.verdict == verdictUndecided;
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
void decideVerdicts(const Tests& tests, QuestionAnswer& answer) {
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

} // namespace

QuestionAnswer answerQuestion(const std::vector<CaseResult>& results,
                              const std::vector<int>& members, int question, int load, int width,
                              int height, int screeningRounds, int looks) {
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
    const QuestionTest q = questionTestOf(results, members, question, answer.fastest, looks);
    decideVerdicts(candidatesOf(results, members, order, screeningLeader, q, answer), answer);
    setTooNoisy(answer);
    return answer;
}
