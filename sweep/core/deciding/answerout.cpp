// Out of the running: a candidate past the cut in most of its paired ratios, one behind the
// leader's usual time where that time has two modes, one the screening stopped while out, and
// one out against an earlier leader of the question.
#include "sweep/core/deciding/answerout.h"

#include "sweep/core/deciding/answerfigures.h"

#include <algorithm>
#include <cmath>

namespace {

// Lives of a case that, every one far behind the leader's usual time, put it out whatever its
// duels against the leader.
const std::size_t livesBehindAlone = 6;

// Past the cut in three quarters of the paired ratios. From duels, after two duels at least; from
// the rounds' own runs, after three, and before three all of them past twice the cut. A median
// alone would put out a case as fast as the fastest whenever the machine's load moved between
// rounds in half of them.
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

// Far behind `leader` on the `paired` ratios (`logRatios`), or, from duels, behind its usual
// time: from duels against the answer's `cut`, from the rounds' own runs against
// contentionFactor.
bool behind(const CaseResult& leader, const CaseResult& candidate, int question, double cut,
            const Candidate& paired, const std::vector<double>& logRatios, bool fromDuels) {
    return farBehind(logRatios, fromDuels ? cut : contentionFactor, fromDuels) ||
           (fromDuels && behindTheUsual(leader, candidate, question, cut, paired));
}

// The leader of the screening as it stood after `round`: the best median of the rounds' own runs
// up to it.
int leaderAfterRound(const std::vector<CaseResult>& results, const std::vector<int>& members,
                     int question, int round) {
    int leader = -1;
    double best = 0.0;
    for (const int m : members) {
        const CaseResult& r = results[m];
        const std::vector<double> own = ownRunsUpTo(r, comparedFigures(r, question), round);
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

// Whether the candidate is behind a case that led the question before the fastest did: the first
// fastest, or one marked as a leader when a round was planned.
bool behindAnEarlierLeader(const std::vector<CaseResult>& results, const std::vector<int>& members,
                           const QuestionAnswer& answer, int screeningLeader, const Candidate& c) {
    for (const int earlier : members) {
        const bool led =
            earlier == screeningLeader || markedFor(results[earlier].led, answer.question);
        if (!led || earlier == answer.fastest || earlier == c.result) {
            continue;
        }
        std::vector<double> against;
        const bool againstFromDuels =
            pairedLogRatios(results[earlier], results[c.result], answer.question, against);
        Candidate paired;
        paired.sharedRounds = static_cast<int>(against.size());
        paired.ratio = against.empty() ? 1.0 : std::exp(medianOf(against));
        if (behind(results[earlier], results[c.result], answer.question, answer.cut, paired,
                   against, againstFromDuels)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Out when a round was planned, on three ratios or its paired median past contentionFactor (the
// leader's median moves between its two modes, and the cases it put out came back with the duels
// they held, too few for the test), far behind the fastest, or behind an earlier one. A case out
// against an earlier leader is out against the one that has since shown itself faster than it by
// more than the margin: without this, every case the duels had put out would come back, its duels
// against the last leader no longer counted, each time the lead moves. Where the CPU time blocked
// has two modes the lead moves between rings, and the paths that block for the whole copy came
// back after each move with one duel against the new leader, hundreds of times slower and
// undecided.
bool isOut(const std::vector<CaseResult>& results, const std::vector<int>& members,
           const QuestionAnswer& answer, int screeningLeader, const Candidate& c,
           const std::vector<double>& logRatios, bool fromDuels) {
    return markedFor(results[c.result].outOf, answer.question) ||
           behind(results[answer.fastest], results[c.result], answer.question, answer.cut, c,
                  logRatios, fromDuels) ||
           outWhenItStopped(results, members, answer.question, c.result) ||
           behindAnEarlierLeader(results, members, answer, screeningLeader, c);
}
