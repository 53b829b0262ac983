// The answer's statistics: the fastest by median, paired tests against it, Holm's correction,
// the screening cut and the A/A band.
#include "sweep/answer.h"

#include <algorithm>
#include <cmath>
#include <map>

const char* const questionKeys[] = {"throughput", "latency", "blocked"};
const char* const verdictNames[] = {"within", "undecided", "slower", "out"};

// Nobody picks a readback path for less than 5 %.
const double tieMargin = 0.05;
const double significanceLevel = 0.05;
// A case whose time is one and a half times the fastest's on the median of their paired rounds
// is far outside what a 5 % margin decides, and out of the running.
const double contentionFactor = 1.5;
const int noiseRoundsWanted = 5;

// Log ratios closer to the margin than this are on it: far below any clock's resolution.
static const double onTheMargin = 1e-9;
// Below a clock tick a blocked time is noise; ratios of it need a floor.
static const double smallestSeconds = 1e-9;

bool isTied(const Candidate& candidate) {
    return candidate.verdict == verdictWithin || candidate.verdict == verdictUndecided;
}

std::vector<double> questionFigures(const CaseResult& result, int question, bool twin) {
    const std::vector<double>& seconds = twin ? result.twinSecondsPerRead : result.secondsPerRead;
    const std::vector<double>& blocked = twin ? result.twinBlockedPerRead : result.blockedPerRead;
    std::vector<double> figures = question == questionBlocked ? blocked : seconds;
    for (double& f : figures) {
        f = std::max(f, smallestSeconds);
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
    const std::string size = std::to_string(answer.width) + "x" + std::to_string(answer.height);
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

// The latency and blocked questions are asked at this size, the one the benchmark reads.
const int askedSide = 256;

// log(candidate / fastest) on the rounds both ran in.
void pairedLogRatios(const CaseResult& fastest, const CaseResult& candidate, int question,
                     std::vector<double>& logRatios) {
    const std::vector<double> a = questionFigures(fastest, question);
    const std::vector<double> b = questionFigures(candidate, question);
    std::map<int, double> byRound;
    for (std::size_t i = 0; i < a.size(); ++i) {
        byRound[fastest.rounds[i]] = a[i];
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto match = byRound.find(candidate.rounds[i]);
        if (match != byRound.end()) {
            logRatios.push_back(std::log(b[i] / match->second));
        }
    }
}

// The A/A pairs of the cases in a question: second run over first, in one round.
std::vector<double> noiseRatiosOf(const std::vector<CaseResult>& results,
                                  const std::vector<int>& members, int question) {
    std::vector<double> ratios;
    for (const int m : members) {
        const CaseResult& r = results[m];
        const std::vector<double> first = questionFigures(r, question);
        const std::vector<double> second = questionFigures(r, question, true);
        for (std::size_t t = 0; t < second.size(); ++t) {
            for (std::size_t i = 0; i < first.size(); ++i) {
                if (r.rounds[i] == r.twinRounds[t]) {
                    ratios.push_back(second[t] / first[i]);
                }
            }
        }
    }
    return ratios;
}

QuestionAnswer analyse(const std::vector<CaseResult>& results, const std::vector<int>& members,
                       int question, int load, int width, int height, int screeningRounds) {
    QuestionAnswer answer;
    answer.question = question;
    answer.load = load;
    answer.width = width;
    answer.height = height;
    std::vector<double> medians;
    medians.reserve(members.size());
    for (const int m : members) {
        medians.push_back(medianOf(questionFigures(results[m], question)));
    }
    std::vector<int> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return medians[a] < medians[b]; });
    answer.fastest = members[order[0]];
    const CaseResult& fastest = results[answer.fastest];
    answer.rounds = static_cast<int>(fastest.rounds.size());

    const double margin = std::log1p(tieMargin);
    std::vector<double> pSlower;
    std::vector<double> pWithin;
    std::vector<int> tested; // positions in answer.others
    for (std::size_t k = 1; k < order.size(); ++k) {
        Candidate c;
        c.result = members[order[k]];
        std::vector<double> logRatios;
        pairedLogRatios(fastest, results[c.result], question, logRatios);
        c.sharedRounds = static_cast<int>(logRatios.size());
        c.ratio = logRatios.empty() ? 1.0 : std::exp(medianOf(logRatios));
        // Far behind on the median of the paired ratios, once screened: out of the running. The
        // median of three rounds or more is not moved by one slow spell, and pairing by round
        // cancels the drift that a ratio of two medians would keep.
        const bool farBehind =
            c.sharedRounds >= std::min(screeningRounds, 3) && c.ratio > contentionFactor;
        if (farBehind) {
            c.verdict = verdictOut;
        } else {
            std::vector<double> above;
            std::vector<double> below;
            for (const double d : logRatios) {
                // A ratio on the margin to within rounding is on it, neither side.
                const double past = std::fabs(d - margin) < onTheMargin ? 0.0 : d - margin;
                above.push_back(past);
                below.push_back(-past);
            }
            pSlower.push_back(signedRankAbove(above));
            pWithin.push_back(signedRankAbove(below));
            tested.push_back(static_cast<int>(answer.others.size()));
        }
        answer.others.push_back(c);
    }
    const std::vector<double> slower = holmAdjusted(pSlower);
    const std::vector<double> within = holmAdjusted(pWithin);
    answer.settled = true;
    for (std::size_t t = 0; t < tested.size(); ++t) {
        Candidate& c = answer.others[tested[t]];
        c.pSlower = slower[t];
        c.pWithin = within[t];
        if (c.pSlower < significanceLevel) {
            c.verdict = verdictSlower;
        } else if (c.pWithin < significanceLevel) {
            c.verdict = verdictWithin;
        } else {
            c.verdict = verdictUndecided;
            answer.settled = false;
        }
    }

    answer.noiseRatios = noiseRatiosOf(results, members, question);
    if (!answer.noiseRatios.empty()) {
        answer.noise = spreadOf(answer.noiseRatios);
        std::vector<double> sorted = answer.noiseRatios;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t last = sorted.size() - 1;
        answer.noiseQuarter = sorted[last / 4];
        answer.noiseThreeQuarters = sorted[(3 * last + 3) / 4];
        // Not settled, and half the rounds put the same case further from itself than the
        // margin: the rounds left could not have decided it either.
        answer.tooNoisy = !answer.settled && (answer.noiseQuarter < 1.0 / (1.0 + tieMargin) ||
                                              answer.noiseThreeQuarters > 1.0 + tieMargin);
    }
    return answer;
}

} // namespace

std::vector<QuestionAnswer> answerOf(const std::vector<CaseResult>& results, int screeningRounds) {
    std::vector<QuestionAnswer> answers;
    // Each load answers apart: a draw before every read is what a renderer pays, the idle
    // transfer is what the read alone costs, and the idle cases would win every question.
    for (int load = 0; load < loadCount; ++load) {
        std::vector<int> largest;
        std::vector<int> asked;
        long long most = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const CaseResult& r = results[i];
            if (r.status != statusGood || r.c.load != load || r.rounds.empty()) {
                continue;
            }
            const long long pixels = static_cast<long long>(r.c.width) * r.c.height;
            if (pixels > most) {
                most = pixels;
                largest.clear();
            }
            if (pixels == most) {
                largest.push_back(static_cast<int>(i));
            }
            if (r.c.width == askedSide && r.c.height == askedSide) {
                asked.push_back(static_cast<int>(i));
            }
        }
        if (!largest.empty()) {
            const Case& c = results[largest[0]].c;
            answers.push_back(analyse(results, largest, questionThroughput, load, c.width, c.height,
                                      screeningRounds));
        }
        if (!asked.empty()) {
            for (const int question : {questionLatency, questionBlocked}) {
                answers.push_back(
                    analyse(results, asked, question, load, askedSide, askedSide, screeningRounds));
            }
        }
    }
    return answers;
}

void casesInPlay(const std::vector<QuestionAnswer>& answers, std::vector<int>& play,
                 std::vector<int>& twins) {
    play.clear();
    twins.clear();
    auto add = [](std::vector<int>& list, int index) {
        if (std::find(list.begin(), list.end(), index) == list.end()) {
            list.push_back(index);
        }
    };
    for (const QuestionAnswer& a : answers) {
        add(play, a.fastest);
        add(twins, a.fastest);
        if (a.settled) {
            continue;
        }
        for (const Candidate& c : a.others) {
            if (c.verdict == verdictUndecided) {
                add(play, c.result);
            }
        }
    }
}

bool answerWantsRounds(const std::vector<QuestionAnswer>& answers) {
    for (const QuestionAnswer& a : answers) {
        if (!a.settled || static_cast<int>(a.noiseRatios.size()) < noiseRoundsWanted) {
            return true;
        }
    }
    return false;
}
