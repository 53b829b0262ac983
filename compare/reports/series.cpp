// Series of a comparison: single reports, or runs grouped by implementation with their medians.
#include "compare/reports/series.h"

#include "reportformat/reportformat.h"
#include "stats/stats.h"

#include <algorithm>
#include <cstdio>

namespace {

// The vendor is not part of the label, so two vendors with the same renderer and version collide
// here.
std::string baseLabel(const Series& s) {
    return s.renderer + ", " + s.version;
}

// Where two series would look alike: which they are, by renderer and version.
std::vector<bool> lookAlike(const std::vector<Series>& series) {
    // Keys follow the order of `series`, so alike[i] is read as series i's flag.
    std::vector<std::string> keys;
    keys.reserve(series.size());
    for (const Series& s : series) {
        keys.push_back(baseLabel(s));
    }
    return sharedKeys(keys);
}

std::string runsText(int runs) {
    // 1 gives "1 run" and 3 gives "3 runs"; 0 also takes the plural.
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
        // The note starts as the file name and is kept below only for series that look alike.
        s.note = utf8Text(reports[r].file);
        s.runs = 1;
        for (int m = 0; m < measurementCount; ++m) {
            const Measurement& x = reports[r].measurements[m];
            Figure& f = s.figures[m];
            f.error = x.error;
            // A measurement with an error line counts no run even if a figure was read, though its
            // error is still carried. Untouched figures keep 0 runs.
            if (x.present && x.error == 0) {
                f.runs = 1;
                f.median = f.min = f.max = x.mpix;
            }
        }
    }
    // A single report's file name is shown only where it is needed.
    const std::vector<bool> alike = lookAlike(series);
    for (std::size_t i = 0; i < series.size(); ++i) {
        Series& s = series[i];
        s.note = alike[i] ? s.note : "";
        s.label = notedLabel(baseLabel(s), s.note);
    }
    return series;
}

void addRun(std::vector<Implementation>& implementations, const Report& report) {
    auto same = [&](const Implementation& i) {
        return i.vendor == report.vendor && i.renderer == report.renderer &&
               i.version == report.version;
    };
    // Identity is exact equality of all three strings; reports that differ only in vendor form
    // separate implementations.
    auto found = std::find_if(implementations.begin(), implementations.end(), same);
    if (found == implementations.end()) {
        Implementation added;
        added.vendor = report.vendor;
        added.renderer = report.renderer;
        added.version = report.version;
        implementations.push_back(added);
        // push_back can invalidate `found`, so it is pointed again at the new last element.
        found = implementations.end() - 1;
    }
    // Counts every report, even one with no figures, so a Figure's runs can be below the series'
    // runs.
    ++found->runs;
    for (int m = 0; m < measurementCount; ++m) {
        const Measurement& x = report.measurements[m];
        if (x.error != 0) {
            // Only the first nonzero error per measurement is kept, and a run with an error adds
            // no figure.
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
        s.note = runsText(from.runs);
        for (int m = 0; m < measurementCount; ++m) {
            const std::vector<double>& values = from.mpix[m];
            Figure& f = s.figures[m];
            f.error = from.error[m];
            // Figure.runs is the number of figures gathered; figureText ignores median, min and
            // max when it is 0.
            f.runs = static_cast<int>(values.size());
            const Spread spread = spreadOf(values);
            f.median = spread.median;
            f.min = spread.low;
            f.max = spread.high;
        }
    }
    // Groups differ by vendor where their renderer and version agree.
    const std::vector<bool> alike = lookAlike(series);
    for (std::size_t i = 0; i < series.size(); ++i) {
        Series& s = series[i];
        // For groups that look alike, the note gains the vendor (as in "3 runs, VendorX") while
        // the label's note is the vendor alone.
        s.note += alike[i] ? ", " + s.vendor : "";
        s.label = notedLabel(baseLabel(s), alike[i] ? s.vendor : "");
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
        // A ratio needs a positive first median to divide by. For example, 330.0 over a first of
        // 300.0 appends "  x1.10".
        if (ratio && first.runs > 0 && first.median > 0.0) {
            text += "  x" + numberText("%.2f", figure.median / first.median);
        }
    }
    if (figure.error != 0) {
        // As the report writes it.
        text += (text.empty() ? "" : "  ") + std::string(errorLabel) + std::to_string(figure.error);
    }
    // "-" when there is neither a figure nor an error.
    return text.empty() ? "-" : text;
}
