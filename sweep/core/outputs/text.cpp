// Case lines, progress, the answer and the fits, the CSV rows and the SVG chart.
#include "sweep/core/outputs/text.h"
#include "sweep/core/deciding/effects.h"
#include "sweep/core/measuring/checks.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pads to the column's width; text at or past the width gets one space instead, so adjacent
// columns never run together.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// A share in per cent, with a decimal below 10 %.
std::string share(double fraction) {
    // 0.042 gives "4.2%" and 0.25 gives "25%": a decimal appears only below 10 %.
    return numberText(fraction < 0.1 ? "%.1f%%" : "%.0f%%", 100.0 * fraction);
}

// Reads as "median (low to high)", each figure in fixedFigure's notation.
std::string withRange(const Spread& s) {
    return fixedFigure(s.median) + " (" + fixedFigure(s.low) + " to " + fixedFigure(s.high) + ")";
}

} // namespace

// The same path as the CaseResult overload, built from the case alone, with the format label given
// no preferred flag.
std::string pathLabel(const Case& c) {
    return apiPrefix(c) + sourceNames[c.source] + " " + formatLabel(c.format) + " " +
           methodTable[c.method].name + " " + loadNames[c.load];
}

bool hasRun(const CaseResult& result) {
    return !result.rounds.empty() || result.status != statusGood;
}

// Per-round time, rates and blocked shares reduced to spreads, without a per-round memcpy series;
// memcpyShare stays 0 when memcpy is unmeasured.
Figures figuresOf(const CaseResult& result) {
    Figures f;
    // Width times height in double: 256x256 is 65536 pixels; with 4 bytes a pixel and 1 ms a read,
    // 65.5 Mpix/s and 262 MB/s.
    const double pixels = static_cast<double>(result.c.width) * result.c.height;
    const double bytes = pixels * pixelFormats[result.c.format].bytesPerPixel;
    std::vector<double> micros;
    std::vector<double> mpix;
    std::vector<double> mb;
    std::vector<double> blocked;
    std::vector<double> shares;
    // blockedPerRead is indexed alongside secondsPerRead and must have an entry for each round.
    for (std::size_t i = 0; i < result.secondsPerRead.size(); ++i) {
        const double seconds = result.secondsPerRead[i];
        micros.push_back(seconds * 1e6);
        mpix.push_back(pixels / seconds / 1e6);
        mb.push_back(bytes / seconds / 1e6);
        blocked.push_back(result.blockedPerRead[i] * 1e6);
        shares.push_back(result.blockedPerRead[i] / seconds);
    }
    f.microsPerRead = spreadOf(micros);
    f.mpix = spreadOf(mpix);
    f.mb = spreadOf(mb);
    f.blockedMicros = spreadOf(blocked);
    f.blockedShare = spreadOf(shares).median;
    if (result.memcpyBytesPerSecond > 0.0) {
        f.memcpyShare = f.mb.median * 1e6 / result.memcpyBytesPerSecond;
    }
    return f;
}

// Fixed columns for the case, then its figures only once a round has been measured, then its
// status.
std::string caseLine(const CaseResult& result) {
    const Case& c = result.c;
    std::string line = padded(sourceNames[c.source], 12) + padded(formatLabel(c.format), 36) +
                       padded(methodTable[c.method].name, 11) + padded(sizeLabel(c), 12) +
                       padded(loadNames[c.load], 5);
    if (!result.secondsPerRead.empty()) {
        const Figures f = figuresOf(result);
        // The blocked share is printed with no decimal, while the memcpy share goes through share
        // and gains one below 10 %.
        line += padded(withRange(f.mpix) + " Mpix/s", 32) +
                padded(fixedFigure(f.mb.median) + " MB/s", 13) +
                padded(fixedFigure(f.microsPerRead.median) + " us", 12) +
                padded("blocked " + numberText("%.0f", 100.0 * f.blockedShare) + "%", 13) +
                padded("memcpy " + share(f.memcpyShare), 13);
        // Where the API splits a read: the GPU's copy apart from the CPU's part.
        if (!result.hostCopyPerRead.empty()) {
            // When only the host's part was measured, the GPU copy reads "none".
            const std::string gpu =
                result.gpuCopyPerRead.empty()
                    ? "none"
                    : fixedFigure(1e6 * medianOf(result.gpuCopyPerRead)) + " us";
            line += padded("gpu copy " + gpu + ", map and memcpy " +
                               fixedFigure(1e6 * medianOf(result.hostCopyPerRead)) + " us",
                           44);
        }
    }
    // The status name always follows the figures; a detail takes precedence over the asynchrony
    // note, which also needs a good status.
    line += recordStatusNames[result.status];
    if (!result.detail.empty()) {
        line += ": " + result.detail;
    } else if (result.status == statusGood && methodTable[c.method].asynchronous &&
               figuresOf(result).blockedShare > 0.5) {
        // An asynchronous method whose median blocked share exceeds half the frame, say 0.6, is
        // flagged.
        line += " (not asynchronous)";
    }
    return line + "\n";
}

std::string progressText(int round, int done, int inPlay, double secondsLeft) {
    return "round " + std::to_string(round) + ", case " + std::to_string(done) + " of " +
           std::to_string(inPlay) + " in play, about " + numberText("%.0f", secondsLeft) +
           " s left";
}

namespace {

// 0.05 gives "5 %", with a space, unlike share.
std::string percent(double fraction) {
    return numberText("%.0f", 100.0 * fraction) + " %";
}

// A figure of a question with its range over the rounds.
std::string questionFigureText(const CaseResult& r, int question) {
    // Each round's seconds become the question's shown figure, then the median and range are
    // printed in its unit.
    std::vector<double> shown;
    for (const double seconds : questionFigures(r, question)) {
        shown.push_back(shownFigure(r, question, seconds));
    }
    return withRange(spreadOf(shown)) + " " + shownUnit(question);
}

// A ratio of 1.07 reads "1.07x the fastest's time"; only the within and undecided verdicts add a
// reason.
std::string verdictText(const Candidate& c) {
    std::string ratio = numberText("%.2fx", c.ratio) + " the fastest's time";
    switch (c.verdict) {
    case verdictWithin:
        return ratio + ", within " + percent(tieMargin);
    case verdictUndecided:
        return ratio + ", undecided after " + std::to_string(c.sharedRounds) + " rounds";
    default:
        return ratio;
    }
}

// The heading says whether the question settled, then one row per listed path, then notes on the
// undecided, the slower and the noise band.
std::string oneAnswer(const std::vector<CaseResult>& results, const QuestionAnswer& a) {
    std::string text = questionTitle(a) + ": ";
    if (a.settled) {
        text += "settled in " + std::to_string(a.rounds) + " rounds\n";
    } else {
        text += "not settled: these could not be told apart in " + std::to_string(a.rounds) +
                " rounds\n";
    }
    // By verdict: the fastest, those as fast (within the margin), those probably slower (not
    // decided yet), then a count of the slower ones.
    std::vector<std::vector<std::string>> rows;
    const CaseResult& fastest = results[a.fastest];
    // The fastest's row has an empty fourth cell, so its figure is not padded to the figures'
    // width.
    rows.push_back(
        {"  fastest", pathLabel(fastest.c), questionFigureText(fastest, a.question), ""});
    // Rows follow this order: every as-fast candidate, then every probably-slower one; candidates
    // with other verdicts get no row and are only counted below.
    const struct {
        Verdict verdict;
        const char* label;
    } groups[] = {{verdictWithin, "  as fast"}, {verdictUndecided, "  probably slower"}};
    for (const auto& group : groups) {
        for (const Candidate& c : a.others) {
            if (c.verdict == group.verdict) {
                const CaseResult& r = results[c.result];
                rows.push_back({group.label, pathLabel(r.c), questionFigureText(r, a.question),
                                verdictText(c)});
            }
        }
    }
    // Widths of the first three columns over every row; the fourth, the verdict, ends the line and
    // needs none.
    std::size_t widths[3] = {0, 0, 0};
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < 3; ++k) {
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    for (const auto& row : rows) {
        // Label, path and figure columns are left-aligned, separated by one and then two spaces.
        std::string line = padded(row[0], widths[0] + 1) + padded(row[1], widths[1] + 2);
        line += row[3].empty() ? row[2] : padded(row[2], widths[2] + 2) + row[3];
        text += line + "\n";
    }
    // Undecided for want of rounds rather than for what they showed: the user's answer is a
    // longer budget.
    int fewest = 0;
    int most = 0;
    int tested = 0;
    for (const Candidate& c : a.others) {
        // tested counts every candidate whose verdict is not out; roundsToDecide turns that count
        // into the rounds needed.
        tested += c.verdict == verdictOut ? 0 : 1;
        if (c.verdict == verdictUndecided) {
            fewest = fewest == 0 ? c.sharedRounds : std::min(fewest, c.sharedRounds);
            most = std::max(most, c.sharedRounds);
        }
    }
    const int needed = roundsToDecide(tested);
    // Printed only when the least-tried undecided candidate has had fewer rounds than needed: with
    // fewest 6 and most 9, the note reads "6 to 9 rounds".
    if (fewest > 0 && fewest < needed) {
        text += "  undecided after " +
                (fewest == most ? std::to_string(most)
                                : std::to_string(fewest) + " to " + std::to_string(most)) +
                " rounds: with " + std::to_string(tested) + " case" + (tested == 1 ? "" : "s") +
                " tested, none is decided in fewer than " + std::to_string(needed) +
                (tested == 1 ? "" : " (Holm's correction)") +
                "; a longer --budget gives them more\n";
    }
    int slower = 0;
    for (const Candidate& c : a.others) {
        // This count comes from isTied alone, not from the verdict groups listed above.
        slower += isTied(c) ? 0 : 1;
    }
    if (slower > 0) {
        text += "  " + std::to_string(slower) + " other checked case" + (slower == 1 ? "" : "s") +
                " slower by more than " + percent(tieMargin) + "\n";
    }
    // Without A/A ratios nothing more is said of the noise; the cut and the too-noisy notes come
    // only with them.
    if (a.noiseRatios.empty()) {
        text += "  noise band: not measured\n";
    } else {
        text +=
            "  noise band (the fastest against itself, " + std::to_string(a.noiseRatios.size()) +
            " rounds): " + numberText("%.2f", a.noise.low) + " to " +
            numberText("%.2f", a.noise.high) + ", middle half " +
            numberText("%.2f", a.noiseQuarter) + " to " + numberText("%.2f", a.noiseThreeQuarters) +
            ", median " + numberText("%.2f", a.noise.median) + "\n";
        if (a.cut < contentionFactor) {
            text += "  out of the running: past " + numberText("%.2fx", a.cut) +
                    " the fastest's time in three quarters of its duels, the margin beyond the "
                    "widest A/A ratio\n";
        }
        if (a.tooNoisy) {
            text += "  this machine is too noisy to decide: the same case measured twice in a "
                    "round differed by more than " +
                    percent(tieMargin) + " in half the rounds\n";
        }
    }
    return text;
}

// For the user's frame, a line for each image: the path that sustains the most frames, its time
// a frame with the median's interval, the CPU time it blocks, and against `fps` the time left.
std::string verdictLines(const std::vector<CaseResult>& results,
                         const std::vector<QuestionAnswer>& answers, double fps) {
    std::string text;
    for (const QuestionAnswer& a : answers) {
        // Only the throughput question of an answer with an image gets a frame line.
        if (a.image == nullptr || a.question != questionThroughput) {
            continue;
        }
        // The drawn frame's answer where there is one: a renderer draws before it reads.
        if (a.load == loadIdle &&
            std::any_of(answers.begin(), answers.end(), [&](const QuestionAnswer& b) {
                return b.load == loadDraw && b.image == a.image;
            })) {
            continue;
        }
        const CaseResult& r = results[a.fastest];
        const double seconds = medianOf(r.secondsPerRead);
        const Interval interval = medianInterval(r.secondsPerRead);
        // Seconds become milliseconds and frames a second: a median of 10 ms gives 100 frames a
        // second.
        std::string line = "For your " + std::to_string(a.width) + "x" + std::to_string(a.height) +
                           " frame, " + a.image + ": " + pathLabel(r.c) + ", " +
                           fixedFigure(seconds * 1e3) + " ms a frame";
        // A median interval that is not finite, from too few rounds, is stated in words instead of
        // printed.
        line += interval.finite ? " (" + fixedFigure(interval.low * 1e3) + " to " +
                                      fixedFigure(interval.high * 1e3) + ")"
                                : " (too few runs for an interval)";
        line += ", " + fixedFigure(medianOf(r.blockedPerRead) * 1e3) +
                " ms of it blocking the CPU, " + fixedFigure(1.0 / seconds) + " frames a second";
        if (fps > 0.0) {
            // At 60 fps the budget is 16.7 ms, so a 10 ms frame leaves 6.7 ms to spare and a 20 ms
            // one is 3.3 ms short.
            const double budget = 1.0 / fps;
            line += "; at " + fixedFigure(fps) + " frames a second a frame has " +
                    fixedFigure(budget * 1e3) + " ms: " +
                    (seconds <= budget ? fixedFigure((budget - seconds) * 1e3) + " ms to spare"
                                       : fixedFigure((seconds - budget) * 1e3) + " ms short");
        }
        text += line + "\n";
    }
    return text;
}

// A line a level: "method: sync vs pbo-ring-2 1.22x (1.16 to 1.28, 12 pairs)", or "~" where no
// difference shows; a factor none of whose levels differs says so in one line.
std::string effectsText(const std::vector<Effect>& effects) {
    std::string text = "\nWhat matters (time per read, each level against the factor's best over "
                       "the cases that differ only in it; ~: no difference beyond " +
                       percent(tieMargin) + "):\n";
    if (effects.empty()) {
        return text + "  no factor has two levels measured\n";
    }
    // Effects of one factor must sit next to each other: each pass takes the run of equal factor
    // names, compared as strings, and i then jumps to its end.
    for (std::size_t i = 0; i < effects.size();) {
        std::size_t end = i;
        bool matters = false;
        while (end < effects.size() && std::string(effects[end].factor) == effects[i].factor) {
            matters = matters || !effects[end].noDifference;
            ++end;
        }
        // A factor where every level shows no difference is summed up in one line instead of one
        // line a level.
        if (!matters) {
            text += "  " + std::string(effects[i].factor) + ": does not matter (" +
                    std::to_string(end - i + 1) + " levels ~)\n";
        }
        // Runs only when the factor matters and prints every level, those with no difference
        // marked "~".
        for (; matters && i < end; ++i) {
            const Effect& e = effects[i];
            text += "  " + std::string(e.factor) + ": " + e.level + " vs " + e.against + " ";
            // The ratio with its range from low to high, then the number of paired cases behind
            // it.
            text += e.noDifference ? "~" : numberText("%.2fx", e.ratio);
            text += " (" + numberText("%.2f", e.low) + " to " + numberText("%.2f", e.high) + ", " +
                    std::to_string(e.n) + (e.n == 1 ? " pair" : " pairs") + ")\n";
        }
        i = end;
    }
    return text;
}

} // namespace

std::string answerText(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, int roundsRun, double fps) {
    // The heading states the test and the margins; the frame lines follow it, before each
    // question's answer.
    std::string text = "\nAnswer after " + std::to_string(roundsRun) +
                       " rounds (checked cases only, each against the fastest, side by side in "
                       "duels after the screening; \"as fast\": within " +
                       percent(tieMargin) + ", slower: by more than " + percent(tieMargin) +
                       ", each shown by Wilcoxon's signed-rank test, Holm-corrected, at " +
                       numberText("%.2f", significanceLevel) +
                       "; \"probably slower\": neither shown yet)\n" +
                       verdictLines(results, answers, fps);
    for (const QuestionAnswer& a : answers) {
        text += oneAnswer(results, a);
    }
    // With no answers only this line stands where the questions would be; the effects and fits
    // follow anyway.
    if (answers.empty()) {
        text += "no checked case\n";
    }

    text += effectsText(effectsOf(results));

    // The fits are worked out again from the results, through the same case views the model
    // builds.
    const std::vector<PathFit> fits = pathFits(results);
    text += "\nFits of time per read against pixels (four sizes or more):\n";
    if (fits.empty()) {
        return text + "  none\n";
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"path", "fixed cost", "bandwidth", "of memcpy"});
    for (const PathFit& p : fits) {
        // Same bandwidth as pathFitOf: 4 bytes a pixel at 1e-9 s a pixel gives 4000 MB/s, 50% of a
        // memcpy at 8e9 B/s; a slope not above zero prints "-".
        const double bandwidth =
            p.fit.slope > 0.0 ? p.bytesPerPixel / p.fit.slope / 1e6 : 0.0; // MB/s
        rows.push_back(
            {p.label, fixedFigure(p.fit.fixed * 1e6) + " us",
             p.fit.slope > 0.0 ? fixedFigure(bandwidth) + " MB/s" : "-",
             p.fit.slope > 0.0 && p.memcpyBytesPerSecond > 0.0
                 ? numberText("%.0f", 100.0 * bandwidth * 1e6 / p.memcpyBytesPerSecond) + "%"
                 : "-"});
    }
    // Column widths over every row, header included, so the header lines up with the figures.
    std::vector<std::size_t> widths(4, 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        // The path is left-aligned with two spaces after it; the fixed cost follows at once and
        // the later columns get two more spaces each.
        std::string line = "  " + padded(row[0], widths[0] + 2);
        for (std::size_t c = 1; c < row.size(); ++c) {
            // Figures aligned on the right.
            line += std::string(widths[c] - row[c].size() + (c > 1 ? 2 : 0), ' ') + row[c];
        }
        text += line + "\n";
    }
    return text;
}
