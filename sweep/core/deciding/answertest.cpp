// The test of a candidate against its question's fastest, the same for every verdict: Yuen's
// trimmed-mean t on a scale pooled over the question and allowing for the spread between
// processes, or the sign test where the A/A pairs show two modes; looked at after 3, 4, 6, ... 64
// duels, the level split over the looks in proportion to their duels, and over the leaders.
#include "sweep/core/deciding/answertest.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

const double outFactor = 1.25;
// Geometric, about 1.4 times apart: early looks catch the far paths, and a near one is looked at
// only ten times in all. Each look keeps a share of the level in proportion to its duels: a far
// path is far past the margin at a small share, and the last looks, which decide the near ones,
// keep most of it.
extern constexpr int testLooks[] = {3, 4, 6, 8, 11, 16, 23, 32, 45, 64};
extern constexpr int testLookCount = static_cast<int>(sizeof testLooks / sizeof testLooks[0]);
const char* const answerTestNames[] = {"trimmed t", "sign"};
// The sign test decides nothing in fewer, however clear the ratios.
const int fewestCapDuels = 8;
extern constexpr int mostLookedDuels = testLooks[testLookCount - 1];

namespace {

// A tenth of the ratios trimmed at each end: a burst that falls on one side of one block moves
// one ratio far, and a tenth of 64 duels leaves six such bursts out.
const double trimShare = 0.1;
// The pooled scale counts as this many duels' evidence at most beside a candidate's own: a path
// much noisier than the others soon shows its own spread.
const double priorDegreesMost = 6.0;
// The spread of a path's pace from process to process that the test assumes until the question's
// duels, spread over processes, show their own: fresh processes here read the same OpenGL path
// 3 % apart (1.00 to 1.08 against Vulkan's mapped image over nine runs), a ratio of two paths
// twice that variance. It counts as the evidence of those nine beside what the duels show, where
// the verdicts are to hold for a fresh process: one process alone never speaks for a fresh one
// closer than that.
const double assumedProcessSpread = 0.03;
const double assumedProcessDegrees = 8.0;
// The cap: a look whose interval the last look would narrow by less than this factor.
const double narrowerAtLast = 1.15;
// Two modes: of this many A/A ratios at least, more than this share lie further than this many
// robust spreads from their median. One mode with bursts puts a few percent there.
const std::size_t ratiosForModes = 8;
const double farShare = 0.15;
const double farSpreads = 3.0;
// Log ratios closer to the margin than this are on it: far below any clock's resolution.
const double onTheMargin = 1e-9;

// The paired ratios of each process, by process, the tenth at each end of them all winsorized
// first: a burst on one block moves one ratio far, and would otherwise set the spread within its
// process and between processes for the whole question.
std::map<int, std::vector<double>> byProcess(const std::vector<double>& logs,
                                             const std::vector<int>& processes) {
    std::vector<double> sorted = logs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t g = trimmedCount(sorted.size(), trimShare);
    std::map<int, std::vector<double>> groups;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const double kept =
            sorted.empty() ? logs[i]
                           : std::min(std::max(logs[i], sorted[g]), sorted[sorted.size() - 1 - g]);
        groups[i < processes.size() ? processes[i] : 0].push_back(kept);
    }
    return groups;
}

// The spread within processes: the ratios' residuals about their process's mean, with their
// degrees of freedom (ratios less processes).
struct Squares {
    double sum = 0.0;
    double degrees = 0.0;
};
Squares withinOf(const std::map<int, std::vector<double>>& groups) {
    std::vector<double> residuals;
    double processes = 0.0;
    for (const auto& group : groups) {
        const double mean = meanOf(group.second);
        for (const double d : group.second) {
            residuals.push_back(d - mean);
        }
        processes += 1.0;
    }
    Squares s;
    const double n = static_cast<double>(residuals.size());
    if (n - processes >= 1.0) {
        s.sum = winsorizedVarianceOf(residuals, 0.0) * (n - 1.0);
        s.degrees = n - processes;
    }
    return s;
}

// The spread of a path's mean between processes beyond what the spread within them makes, with
// its degrees of freedom (processes less one): one-way random effects by the method of moments.
Squares betweenOf(const std::map<int, std::vector<double>>& groups, double within) {
    Squares s;
    const double k = static_cast<double>(groups.size());
    if (k < 2.0) {
        return s;
    }
    double n = 0.0;
    double weighted = 0.0;
    double squaredCounts = 0.0;
    for (const auto& group : groups) {
        const double count = static_cast<double>(group.second.size());
        n += count;
        weighted += count * meanOf(group.second);
        squaredCounts += count * count;
    }
    const double mean = weighted / n;
    double meanSquare = 0.0;
    for (const auto& group : groups) {
        const double d = meanOf(group.second) - mean;
        meanSquare += static_cast<double>(group.second.size()) * d * d;
    }
    meanSquare /= k - 1.0;
    const double perGroup = (n - squaredCounts / n) / (k - 1.0);
    s.degrees = k - 1.0;
    s.sum = (meanSquare - within) / perGroup * s.degrees;
    return s;
}

// Whether the A/A ratios have two modes: many far from their median by the spread of the middle.
bool twoModes(const std::vector<double>& logs) {
    if (logs.size() < ratiosForModes) {
        return false;
    }
    const double median = medianOf(logs);
    std::vector<double> deviations;
    deviations.reserve(logs.size());
    for (const double d : logs) {
        deviations.push_back(std::fabs(d - median));
    }
    const double scale = 1.4826 * medianOf(deviations);
    const std::size_t far =
        static_cast<std::size_t>(std::count_if(deviations.begin(), deviations.end(), [&](double d) {
            return d > farSpreads * scale + onTheMargin;
        }));
    return static_cast<double>(far) > farShare * static_cast<double>(logs.size());
}

// The share of a path's mean that each process's duels carry, squared and summed: 1 for one
// process, 1/k for k alike.
double processShare(const std::vector<int>& processes, std::size_t used) {
    std::map<int, double> counts;
    for (std::size_t i = 0; i < used; ++i) {
        counts[i < processes.size() ? processes[i] : 0] += 1.0;
    }
    double share = 0.0;
    for (const auto& count : counts) {
        share +=
            (count.second / static_cast<double>(used)) * (count.second / static_cast<double>(used));
    }
    return share;
}

// The share of the level the look of `duels` keeps: in proportion to its duels.
double lookShare(int duels) {
    int all = 0;
    for (const int look : testLooks) {
        all += look;
    }
    return static_cast<double>(duels) / all;
}

// The level each side of an interval keeps at the look of `duels`, every look and leader allowed
// for.
double sideLevel(const QuestionTest& q, int duels) {
    return significanceLevel / 2.0 * lookShare(duels) / q.leaders;
}

// What a p at the look of `duels` is worth: compared with the level, it holds over every look.
double worth(const QuestionTest& q, int duels, double p) {
    return std::min(1.0, p / lookShare(duels) * q.leaders);
}

} // namespace

int lookedDuels(int duels) {
    int looked = 0;
    for (const int look : testLooks) {
        looked = look <= duels ? look : looked;
    }
    return looked;
}

QuestionTest questionTestOf(const std::vector<PairedRatios>& candidates, const PairedRatios& noise,
                            int leaders, bool forFreshProcesses) {
    QuestionTest q;
    q.kind = twoModes(noise.logs) ? testSign : testTrimmedT;
    q.leaders = std::max(1, leaders);
    // Pooled from the duels where any candidate has some: the screening's rounds, seconds
    // apart, drift with the machine, and their spread is not a duel's.
    const bool duels = std::any_of(candidates.begin(), candidates.end(),
                                   [](const PairedRatios& c) { return c.fromDuels; });
    std::vector<const PairedRatios*> all = {&noise};
    for (const PairedRatios& c : candidates) {
        if (c.fromDuels || !duels) {
            all.push_back(&c);
        }
    }
    Squares within;
    std::set<int> processes;
    double ratios = 0.0;
    double spans = 0.0; // each candidate's processes, summed
    for (const PairedRatios* p : all) {
        const std::map<int, std::vector<double>> groups = byProcess(p->logs, p->processes);
        const Squares s = withinOf(groups);
        within.sum += s.sum;
        within.degrees += s.degrees;
        processes.insert(p->processes.begin(), p->processes.end());
        ratios += static_cast<double>(p->logs.size());
        spans += static_cast<double>(groups.size());
    }
    q.duelsPerProcess = spans > 0.0 ? std::max(1.0, ratios / spans) : 1.0;
    q.within = within.degrees > 0.0 ? within.sum / within.degrees : 0.0;
    q.withinDegrees = within.degrees;
    Squares between;
    for (const PairedRatios* p : all) {
        const Squares s = betweenOf(byProcess(p->logs, p->processes), q.within);
        between.sum += s.sum;
        between.degrees += s.degrees;
    }
    const double assumedDegrees = forFreshProcesses ? assumedProcessDegrees : 0.0;
    const double assumed = 2.0 * assumedProcessSpread * assumedProcessSpread;
    q.between = between.degrees + assumedDegrees > 0.0
                    ? std::max(0.0, (between.sum + assumedDegrees * assumed) /
                                        (between.degrees + assumedDegrees))
                    : 0.0;
    q.betweenDegrees = between.degrees + assumedDegrees;
    q.processes = std::max<int>(1, static_cast<int>(processes.size()));
    return q;
}

namespace {

// The ratios a trimmed mean of `n` keeps, and the factor that turns the variance of one ratio into
// the trimmed mean's (Yuen's): the three places that reckon with a trimmed mean take both here.
double keptOf(std::size_t n) {
    return static_cast<double>(n - 2 * trimmedCount(n, trimShare));
}
double trimmedMeanFactor(std::size_t n) {
    const double kept = keptOf(n);
    return (static_cast<double>(n) - 1.0) / (kept * std::max(kept - 1.0, 1.0));
}

// The trimmed mean's variance and its degrees of freedom: the spread within processes, the
// candidate's own moderated by the pooled one (Yuen's form for the trimmed mean), and the
// spread between processes as many times as its duels' processes carry it.
struct Scale {
    double variance = 0.0;
    double degrees = 1.0;
};
Scale scaleOf(const std::vector<double>& logs, const std::vector<int>& processes,
              const QuestionTest& q) {
    const std::size_t n = logs.size();
    const double kept = keptOf(n);
    const Squares own = withinOf(byProcess(logs, processes));
    const double prior = std::min(q.withinDegrees, priorDegreesMost);
    Scale scale;
    const double degrees = own.degrees + prior;
    const double within = degrees > 0.0 ? (own.sum + prior * q.within) / degrees
                                        : winsorizedVarianceOf(logs, trimShare);
    const double withinPart = within * trimmedMeanFactor(n);
    const double betweenPart = q.between * processShare(processes, n);
    scale.variance = withinPart + betweenPart;
    const double withinDegrees = std::max(1.0, std::min(kept - 1.0, own.degrees) + prior);
    // Satterthwaite's degrees for the sum of the two parts.
    const double spread =
        withinPart * withinPart / withinDegrees +
        (q.betweenDegrees > 0.0 ? betweenPart * betweenPart / q.betweenDegrees : 0.0);
    scale.degrees =
        spread > 0.0 ? std::max(1.0, scale.variance * scale.variance / spread) : withinDegrees;
    return scale;
}

CandidateTest trimmedT(const std::vector<double>& logs, const std::vector<int>& processes,
                       const QuestionTest& q) {
    CandidateTest t;
    const int n = static_cast<int>(logs.size());
    t.estimate = trimmedMeanOf(logs, trimShare);
    const Scale s = scaleOf(logs, processes, q);
    const double se = std::max(std::sqrt(s.variance), 1e-12);
    const auto above = [&](double margin) {
        return studentTAbove((t.estimate - margin) / se, s.degrees);
    };
    t.pSlower = worth(q, n, above(std::log1p(tieMargin)));
    t.pWithin = worth(q, n, 1.0 - above(std::log1p(tieMargin)));
    t.pOut = worth(q, n, above(std::log(outFactor)));
    const double reach = studentTQuantile(1.0 - sideLevel(q, n), s.degrees) * se;
    t.low = t.estimate - reach;
    t.high = t.estimate + reach;
    return t;
}

// The sign test's one-sided p that the log ratios lie above `margin`: one on it to within
// rounding is on it, neither side.
double signAbove(const std::vector<double>& logs, double margin, bool below) {
    std::vector<double> past;
    past.reserve(logs.size());
    for (const double d : logs) {
        const double away = below ? margin - d : d - margin;
        past.push_back(std::fabs(away) < onTheMargin ? 0.0 : away);
    }
    return signTestAbove(past);
}

// The sign test's interval: every margin neither side's test puts the ratios past; a side it
// cannot bound yet is the ratios' own extreme there.
double signBound(const std::vector<double>& logs, const QuestionTest& q, bool lower) {
    const double least = *std::min_element(logs.begin(), logs.end());
    const double most = *std::max_element(logs.begin(), logs.end());
    double inside = lower ? most : least;
    double outside = lower ? least - 1.0 : most + 1.0;
    const auto rejected = [&](double margin) {
        return signAbove(logs, margin, !lower) <= sideLevel(q, static_cast<int>(logs.size()));
    };
    if (!rejected(outside)) {
        return lower ? least : most;
    }
    for (int i = 0; i < 40; ++i) {
        const double middle = (inside + outside) / 2.0;
        (rejected(middle) ? outside : inside) = middle;
    }
    return outside;
}

CandidateTest signTest(const std::vector<double>& logs, const QuestionTest& q) {
    CandidateTest t;
    const int n = static_cast<int>(logs.size());
    t.estimate = medianOf(logs);
    t.pSlower = worth(q, n, signAbove(logs, std::log1p(tieMargin), false));
    t.pWithin = worth(q, n, signAbove(logs, std::log1p(tieMargin), true));
    t.pOut = worth(q, n, signAbove(logs, std::log(outFactor), false));
    t.low = signBound(logs, q, true);
    t.high = signBound(logs, q, false);
    return t;
}

} // namespace

CandidateTest testCandidate(const PairedRatios& paired, const QuestionTest& q) {
    const int used = lookedDuels(static_cast<int>(paired.logs.size()));
    CandidateTest t;
    if (used == 0) {
        // Before the first look: nothing is decided, and the interval is the ratios' own reach.
        if (!paired.logs.empty()) {
            t.estimate = medianOf(paired.logs);
            t.low = *std::min_element(paired.logs.begin(), paired.logs.end());
            t.high = *std::max_element(paired.logs.begin(), paired.logs.end());
        }
        return t;
    }
    const std::vector<double> logs(paired.logs.begin(), paired.logs.begin() + used);
    const std::vector<int> processes(
        paired.processes.begin(),
        paired.processes.begin() +
            std::min<std::ptrdiff_t>(used, static_cast<std::ptrdiff_t>(paired.processes.size())));
    t = q.kind == testSign ? signTest(logs, q) : trimmedT(logs, processes, q);
    t.used = used;
    return t;
}

// The variance of a path's estimate after `duels` duels as the question's spreads predict it, its
// duels spread over processes as the question's have been, up to the `processes` planned.
static double predictedVariance(const QuestionTest& q, int duels, int processes) {
    const double spanned = std::min(static_cast<double>(std::max(1, processes)),
                                    std::max(1.0, duels / q.duelsPerProcess));
    return q.within * trimmedMeanFactor(static_cast<std::size_t>(duels)) + q.between / spanned;
}

int duelCapFor(const QuestionTest& q, int processes) {
    const int last = testLooks[testLookCount - 1];
    const double atLast = predictedVariance(q, last, processes);
    for (const int look : testLooks) {
        if (look >= fewestCapDuels &&
            predictedVariance(q, look, processes) <= narrowerAtLast * narrowerAtLast * atLast) {
            return look;
        }
    }
    return last;
}

double resolvableHalfWidth(const QuestionTest& q, const PairedRatios& paired) {
    const int used = lookedDuels(static_cast<int>(paired.logs.size()));
    if (used == 0) {
        return 0.0;
    }
    const std::size_t n = static_cast<std::size_t>(used);
    const double variance =
        q.within * trimmedMeanFactor(n) + q.between * processShare(paired.processes, n);
    const double degrees = std::max(1.0, q.withinDegrees + keptOf(n) - 1.0);
    return studentTQuantile(1.0 - sideLevel(q, used), degrees) * std::sqrt(variance);
}
