// Series of a comparison: single reports, or runs grouped by implementation with their medians.
#include "compare/series.h"

#include "reportformat/reportformat.h"
#include "stats/stats.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

std::string baseLabel(const Series& s) {
    return s.renderer + ", " + s.version;
}

// Where two series would look alike, the note tells them apart.
void setLabels(std::vector<Series>& series) {
    // Counts how many series share each base label.
    std::map<std::string, int> uses;
    for (Series& s : series) {
        s.label = baseLabel(s);
        ++uses[s.label];
    }
    for (Series& s : series) {
        // Only labels shared by two or more series gain the note. For example, two "R, 4.6" series
        // from a.txt and b.txt become "R, 4.6 (a.txt)" and "R, 4.6 (b.txt)".
        if (uses[s.label] > 1) {
            s.label += " (" + s.note + ")";
        }
    }
}

std::string runsText(int runs) {
    return std::to_string(runs) + (runs == 1 ? " run" : " runs");
}

} // namespace

std::vector<Series> seriesOfReports(const std::vector<Report>& reports) {
    std::vector<Series> series(reports.size());
    for (std::size_t r = 0; r < reports.size(); ++r) {
        Series& s = series[r];
        s.vendor = reports[r].vendor;
        s.renderer = reports[r].renderer;
        s.version = reports[r].version;
        s.note = utf8Text(reports[r].file);
        s.runs = 1;
        for (int m = 0; m < measurementCount; ++m) {
            const Measurement& x = reports[r].measurements[m];
            Figure& f = s.figures[m];
            f.error = x.error;
            if (x.present && x.error == 0) {
                f.runs = 1;
                f.median = f.min = f.max = x.mpix;
            }
        }
    }
    // Must run before the notes are cleared below, since it reads them.
    setLabels(series);
    // A single report's file name is shown only where it is needed.
    for (Series& s : series) {
        // A label left equal to its base was unique, so the file name is not needed.
        if (s.label == baseLabel(s)) {
            s.note.clear();
        }
    }
    return series;
}

void addRun(std::vector<Implementation>& implementations, const Report& report) {
    auto same = [&](const Implementation& i) {
        return i.vendor == report.vendor && i.renderer == report.renderer &&
               i.version == report.version;
    };
    auto found = std::find_if(implementations.begin(), implementations.end(), same);
    if (found == implementations.end()) {
        Implementation added;
        added.vendor = report.vendor;
        added.renderer = report.renderer;
        added.version = report.version;
        implementations.push_back(added);
        found = implementations.end() - 1;
    }
    // Counts reports, including ones with no usable figure.
    ++found->runs;
    for (int m = 0; m < measurementCount; ++m) {
        const Measurement& x = report.measurements[m];
        if (x.error != 0) {
            // The first error seen per measurement wins; a run with an error contributes no
            // figure.
            found->error[m] = found->error[m] != 0 ? found->error[m] : x.error;
        } else if (x.present) {
            found->mpix[m].push_back(x.mpix);
        }
    }
}

std::vector<Series> seriesOfImplementations(const std::vector<Implementation>& implementations) {
    std::vector<Series> series(implementations.size());
    for (std::size_t i = 0; i < implementations.size(); ++i) {
        const Implementation& from = implementations[i];
        Series& s = series[i];
        s.vendor = from.vendor;
        s.renderer = from.renderer;
        s.version = from.version;
        s.grouped = true;
        s.runs = from.runs;
        // Set before setLabels, so shared labels first take "(N runs)", which the loop below
        // replaces.
        s.note = runsText(from.runs);
        for (int m = 0; m < measurementCount; ++m) {
            const std::vector<double>& values = from.mpix[m];
            Figure& f = s.figures[m];
            f.error = from.error[m];
            f.runs = static_cast<int>(values.size());
            const Spread spread = spreadOf(values);
            f.median = spread.median;
            f.min = spread.low;
            f.max = spread.high;
        }
    }
    setLabels(series);
    // Groups differ by vendor where their renderer and version agree.
    for (Series& s : series) {
        // A label that differs from its base was shared. Label and note are rebuilt to tell the
        // groups apart by vendor, the note keeping the run count.
        if (s.label != baseLabel(s)) {
            s.note = runsText(s.runs) + ", " + s.vendor;
            s.label = baseLabel(s) + " (" + s.vendor + ")";
        }
    }
    return series;
}

std::string figureText(const Figure& figure, const Figure& first, bool ratio) {
    std::string text;
    if (figure.runs > 0) {
        text = numberText("%.1f", figure.median);
        if (figure.runs > 1) {
            text +=
                " (" + numberText("%.1f", figure.min) + "-" + numberText("%.1f", figure.max) + ")";
        }
        // Skipped when the first figure has no runs or a zero median, which avoids dividing by
        // zero.
        if (ratio && first.runs > 0 && first.median > 0.0) {
            text += "  x" + numberText("%.2f", figure.median / first.median);
        }
    }
    if (figure.error != 0) {
        // As the report writes it.
        text += (text.empty() ? "" : "  ") + std::string(errorLabel) + std::to_string(figure.error);
    }
    // An empty cell reads "-".
    return text.empty() ? "-" : text;
}
