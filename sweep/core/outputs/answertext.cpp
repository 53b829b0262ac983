// The console's answer: the user's frame's verdicts, each question's fastest with those tied to
// it and the A/A band, what matters, and the fits, laid out from the model.
#include "sweep/core/outputs/text.h"

#include "sweep/core/deciding/answertest.h"
#include "textout/textout.h"

#include <algorithm>

namespace {

std::string percent(double fraction) {
    return numberText("%.0f", 100.0 * fraction) + " %";
}

std::string plural(int count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A figure of a question with its range over the rounds.
std::string questionFigureText(const CaseView& v, int question) {
    return rangeText(v.questions[question]) + " " + shownUnit(question);
}

std::string verdictText(const Candidate& c) {
    std::string ratio = numberText("%.2fx", c.ratio) + " the fastest's time";
    switch (c.verdict) {
    case verdictWithin:
        return ratio + ", within " + percent(tieMargin);
    case verdictCannotTell:
        return ratio + " (" + numberText("%.2f", c.low) + " to " + numberText("%.2f", c.high) +
               "), as fast as this machine can tell: its spreads allow no finer than " +
               numberText("%.2f", c.bandLow) + " to " + numberText("%.2f", c.bandHigh);
    case verdictUndecided:
        return ratio + ", undecided after " + std::to_string(c.sharedRounds) + " duels";
    default:
        return ratio;
    }
}

std::string answerHeading(const QuestionAnswer& a) {
    return questionTitle(a) + ": " +
           (a.settled ? "settled in " + std::to_string(a.rounds) + " rounds\n"
                      : "not settled: these could not be told apart in " +
                            std::to_string(a.rounds) + " rounds\n");
}

// By verdict: the fastest, those as fast (within the margin), those as fast as this machine can
// tell (as close to the margin as its spreads allow), those probably slower (not decided yet):
// label, path, figure and verdict.
TableRows verdictRows(const SweepModel& m, const QuestionAnswer& a) {
    const CaseView& fastest = m.cases[a.fastest];
    TableRows rows{{"  fastest", fastest.record.path, questionFigureText(fastest, a.question), ""}};
    const struct {
        Verdict verdict;
        const char* label;
    } groups[] = {{verdictWithin, "  as fast"},
                  {verdictCannotTell, "  can't tell"},
                  {verdictUndecided, "  probably slower"}};
    for (const auto& group : groups) {
        for (const Candidate& c : a.others) {
            if (c.verdict == group.verdict) {
                const CaseView& v = m.cases[c.result];
                rows.push_back({group.label, v.record.path, questionFigureText(v, a.question),
                                verdictText(c)});
            }
        }
    }
    return rows;
}

// The rows' columns aligned on the left, the verdict after the figure where there is one.
std::string verdictRowsText(const TableRows& rows) {
    std::size_t widths[3] = {0, 0, 0};
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < 3; ++k) {
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line = columnText(row[0], widths[0] + 1) + columnText(row[1], widths[1] + 2);
        line += row[3].empty() ? row[2] : columnText(row[2], widths[2] + 2) + row[3];
        text += line + "\n";
    }
    return text;
}

// Undecided short of the duels a test may take, rather than for what they showed: the user's
// answer is a longer budget.
std::string wantOfRoundsText(const QuestionAnswer& a) {
    int fewest = 0;
    int most = 0;
    for (const Candidate& c : a.others) {
        if (stillOpen(c, a.looks)) {
            fewest = fewest == 0 ? c.sharedRounds : std::min(fewest, c.sharedRounds);
            most = std::max(most, c.sharedRounds);
        }
    }
    if (most == 0) {
        return "";
    }
    return "  undecided after " +
           (fewest == most ? std::to_string(most)
                           : std::to_string(fewest) + " to " + std::to_string(most)) +
           " duels of the " + std::to_string(a.looks) +
           " a test may take; a longer --budget gives them more\n";
}

std::string slowerText(const QuestionAnswer& a) {
    // About 5 % is neither tied nor slower by more than the margin: its own group says so.
    const auto slower =
        static_cast<int>(std::count_if(a.others.begin(), a.others.end(), [](const Candidate& c) {
            return c.verdict == verdictSlower || c.verdict == verdictOut;
        }));
    if (slower == 0) {
        return "";
    }
    return "  " + plural(slower, "other checked case") + " slower by more than " +
           percent(tieMargin) + "\n";
}

// Whether every run was measured in the sweep's own process (none in a worker): the verdicts then
// speak for that process, which the answer says under its promise.
bool inOneProcess(const SweepModel& m) {
    for (const CaseResult& r : m.results) {
        for (const int p : r.processes) {
            if (p != 0) {
                return false;
            }
        }
    }
    return true;
}

// The A/A band, the test it chose and whether the machine is too noisy to decide.
std::string noiseText(const QuestionAnswer& a, bool oneProcess) {
    if (a.noiseRatios.empty()) {
        return "  noise band: not measured\n";
    }
    std::string text =
        "  noise band (the fastest against itself, " + std::to_string(a.noiseRatios.size()) +
        " rounds): " + numberText("%.2f", a.noise.low) + " to " + numberText("%.2f", a.noise.high) +
        ", middle half " + numberText("%.2f", a.noiseQuarter) + " to " +
        numberText("%.2f", a.noiseThreeQuarters) + ", median " +
        numberText("%.2f", a.noise.median) + "\n";
    text += a.test == testSign ? "  test: the sign test, the A/A pairs showing two modes\n"
            : oneProcess       ? "  test: trimmed-mean t on the pooled scale\n"
                         : "  test: trimmed-mean t on the pooled scale, processes allowed for\n";
    if (a.tooNoisy) {
        text += "  this machine is too noisy to decide: the same case measured twice in a "
                "round differed by more than " +
                percent(tieMargin) + " in half the rounds\n";
    }
    return text;
}

std::string oneAnswer(const SweepModel& m, const QuestionAnswer& a, bool oneProcess) {
    return answerHeading(a) + verdictRowsText(verdictRows(m, a)) + wantOfRoundsText(a) +
           slowerText(a) + noiseText(a, oneProcess);
}

// Whether the question is one the user's frame's verdicts answer: throughput of an image, the
// drawn frame's where there is one (a renderer draws before it reads).
bool frameVerdict(const std::vector<QuestionAnswer>& answers, const QuestionAnswer& a) {
    if (a.image == nullptr || a.question != questionThroughput) {
        return false;
    }
    return a.load != loadIdle ||
           std::none_of(answers.begin(), answers.end(), [&](const QuestionAnswer& b) {
               return b.load == loadDraw && b.image == a.image;
           });
}

// An image's verdict: the path that sustains the most frames, its time a frame with the median's
// interval, the CPU time it blocks, and against `fps` the time left.
std::string frameLine(const SweepModel& m, const QuestionAnswer& a) {
    const CaseView& v = m.cases[a.fastest];
    const double seconds = v.medianSeconds;
    const Interval& interval = v.secondsInterval;
    std::string line = "For your " + std::to_string(a.width) + "x" + std::to_string(a.height) +
                       " frame, " + a.image + ": " + v.record.path + ", " +
                       fixedFigure(seconds * 1e3) + " ms a frame";
    line += interval.finite
                ? " (" + fixedFigure(interval.low * 1e3) + " to " + fixedFigure(interval.high * 1e3)
                : " (too few runs for an interval";
    if (a.fastestLow > 0.0 && a.fastestHigh > 0.0) {
        // Mpix/s turn the interval round: the shorter time is the higher rate.
        const CaseResult& r = m.results[a.fastest];
        const double one = shownFigure(r, a.question, a.fastestLow);
        const double other = shownFigure(r, a.question, a.fastestHigh);
        line += "; the leader's interval " + fixedFigure(std::min(one, other)) + " to " +
                fixedFigure(std::max(one, other)) + " " + shownUnit(a.question);
    }
    line += "), " + fixedFigure(v.medianBlockedSeconds * 1e3) + " ms of it blocking the CPU, " +
            fixedFigure(1.0 / seconds) + " frames a second";
    if (m.fps > 0.0) {
        const double budget = 1.0 / m.fps;
        line += "; at " + fixedFigure(m.fps) + " frames a second a frame has " +
                fixedFigure(budget * 1e3) + " ms: " +
                (seconds <= budget ? fixedFigure((budget - seconds) * 1e3) + " ms to spare"
                                   : fixedFigure((seconds - budget) * 1e3) + " ms short");
    }
    return line + "\n";
}

std::string frameLines(const SweepModel& m) {
    std::string text;
    for (const QuestionAnswer& a : m.answers) {
        text += frameVerdict(m.answers, a) ? frameLine(m, a) : "";
    }
    return text;
}

// The images the questions leave out, each of which --for would answer apart.
std::string notComparedText(const SweepModel& m) {
    if (m.imagesNotCompared.empty()) {
        return "";
    }
    std::string images;
    for (const std::string& image : m.imagesNotCompared) {
        images += (images.empty() ? "" : ", ") + image;
    }
    return "Not compared, each another image than the questions': " + images +
           " (--for WxH:FORMAT compares the paths of one)\n";
}

// A level's line: "method: sync vs pbo-ring-2 1.22x (1.16 to 1.28, 12 pairs)", or "~" where no
// difference shows.
std::string effectLine(const Effect& e) {
    return "  " + std::string(e.factor) + ": " + e.level + " vs " + e.against + " " +
           (e.noDifference ? "~" : numberText("%.2fx", e.ratio)) + " (" +
           numberText("%.2f", e.low) + " to " + numberText("%.2f", e.high) + ", " +
           std::to_string(e.n) + (e.n == 1 ? " pair" : " pairs") + ")\n";
}

// A line a level; a factor none of whose levels differs says so in one line.
std::string effectsText(const std::vector<Effect>& effects) {
    std::string text = "\nWhat matters (time per read, each level against the factor's best over "
                       "the cases that differ only in it; ~: no difference beyond " +
                       percent(tieMargin) + "):\n";
    if (effects.empty()) {
        return text + "  no factor has two levels measured\n";
    }
    for (std::size_t i = 0; i < effects.size();) {
        std::size_t end = i;
        bool matters = false;
        // Levels: those set against the best, and the best; a level set against the one it stands
        // in for is no level more.
        std::size_t levels = 1;
        while (end < effects.size() && std::string(effects[end].factor) == effects[i].factor) {
            matters = matters || !effects[end].noDifference;
            levels += effects[end].against == effects[i].against ? 1 : 0;
            ++end;
        }
        if (!matters) {
            text += "  " + std::string(effects[i].factor) + ": does not matter (" +
                    std::to_string(levels) + " levels ~)\n";
        }
        for (; matters && i < end; ++i) {
            text += effectLine(effects[i]);
        }
        i = end;
    }
    return text;
}

// A path's fixed cost, bandwidth and share of memcpy's.
std::vector<std::string> fitRow(const PathFit& p) {
    return {p.label, fixedFigure(p.fit.fixed * 1e6) + " us",
            p.sloped ? fixedFigure(p.megabytesPerSecond) + " MB/s" : "-",
            p.memcpyPercent >= 0.0 ? numberText("%.0f", p.memcpyPercent) + "%" : "-"};
}

std::string fitsText(const std::vector<PathFit>& fits) {
    std::string text = "\nFits of time per read against pixels (four sizes or more):\n";
    if (fits.empty()) {
        return text + "  none\n";
    }
    TableRows rows{{"path", "fixed cost", "bandwidth", "of memcpy"}};
    for (const PathFit& p : fits) {
        rows.push_back(fitRow(p));
    }
    std::vector<std::size_t> widths(4, 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line = "  " + columnText(row[0], widths[0] + 2);
        for (std::size_t c = 1; c < row.size(); ++c) {
            // Figures aligned on the right.
            line += std::string(widths[c] - row[c].size() + (c > 1 ? 2 : 0), ' ') + row[c];
        }
        text += line + "\n";
    }
    return text;
}

} // namespace

std::string answerText(const SweepModel& m) {
    const bool oneProcess = inOneProcess(m);
    std::string text = "\nAnswer after " + std::to_string(m.roundsRun) +
                       " rounds (checked cases only, each against the fastest, side by side in "
                       "duels after the screening; \"probably slower\": neither shown yet)\n" +
                       answerPromise + "\n" + frameLines(m) +
                       (oneProcess ? std::string(oneProcessNote) + "\n" : "") + notComparedText(m);
    for (const QuestionAnswer& a : m.answers) {
        text += oneAnswer(m, a, oneProcess);
    }
    if (m.answers.empty()) {
        text += "no checked case\n";
    }
    return text + effectsText(m.effects) + fitsText(m.paths);
}

std::string answerText(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, int roundsRun, double fps) {
    const Environment none;
    return answerText(sweepModelOf(results, answers, none, roundsRun, fps));
}
