// The comparison of records as an SVG chart: for two records each case's change with its
// interval, slowest first; for more, each path's change in each record against the first.
#include "compare/sweeps/sweepcompare.h"

#include "svgout/svgout.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const double rowHeight = 16.0;
const double plotWidth = 520.0;
const double top = 70.0;
const double charWidth = 7.0;        // a generous width of a 12 px sans-serif character
const std::size_t longestLabel = 70; // bytes; longer labels are cut
const char* const slowerColour = "#d62728";
const char* const fasterColour = "#1f77b4";
const char* const quietColour = "#8c8c8c";
std::string number(double value) {
    return svgNumber(value);
}

// The chart's elements; `extra` holds further attributes.
std::string lineElement(double x1, double y1, double x2, double y2, const std::string& colour,
                        const SvgAttributes& extra = {}) {
    SvgAttributes attributes{{"x1", number(x1)},
                             {"y1", number(y1)},
                             {"x2", number(x2)},
                             {"y2", number(y2)},
                             {"stroke", colour}};
    attributes.insert(attributes.end(), extra.begin(), extra.end());
    return svgEmpty("line", attributes);
}

std::string textElement(double x, double y, const std::string& text,
                        const SvgAttributes& extra = {}) {
    SvgAttributes attributes{{"x", number(x)}, {"y", number(y)}};
    attributes.insert(attributes.end(), extra.begin(), extra.end());
    return svgText("text", attributes, text);
}

std::string rectElement(double x, double y, double width, double height,
                        const std::string& colour) {
    return svgEmpty("rect", {{"x", number(x)},
                             {"y", number(y)},
                             {"width", number(width)},
                             {"height", number(height)},
                             {"fill", colour}});
}

std::string dotElement(double x, double y, const std::string& colour, const std::string& title) {
    return svgAround("circle",
                     {{"cx", number(x)}, {"cy", number(y)}, {"r", "3.5"}, {"fill", colour}},
                     svgTitle(title));
}

// One colour per record past the base, when there are more than two.
const char* recordColour(std::size_t r) {
    return svgColour(r - 1, svgLineColours);
}

// At most `longestLabel` bytes, cut at a character's first byte, never inside one.
std::string shortLabel(const std::string& label) {
    if (label.size() <= longestLabel) {
        return label;
    }
    std::size_t cut = longestLabel - 3;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return label.substr(0, cut) + "...";
}

// A line of the chart: a case (two records) or a path (more), its label, and a mark per record.
struct Mark {
    double ratio = 1.0;
    double low = 1.0; // the whisker's ends; equal to `ratio` for none
    double high = 1.0;
    bool fromIntervals = true; // else from the lowest and highest rounds
    std::string colour;
};
struct Line {
    std::string label;
    std::string status; // "ok → wrong" and the like, shown instead of marks
    std::vector<Mark> marks;
};

// The change of two records' cells with its whisker: between the ends of the two medians'
// intervals where both are finite, else between the ends of their rounds.
Mark caseMark(const Cell& base, const Change& change, const Cell& cell) {
    Mark m;
    m.ratio = change.ratio;
    m.fromIntervals = base.interval.finite && cell.interval.finite;
    const auto [baseLow, baseHigh] =
        m.fromIntervals ? std::pair(base.interval.low, base.interval.high)
                        : std::pair(*std::min_element(base.rounds.begin(), base.rounds.end()),
                                    *std::max_element(base.rounds.begin(), base.rounds.end()));
    const auto [low, high] =
        m.fromIntervals ? std::pair(cell.interval.low, cell.interval.high)
                        : std::pair(*std::min_element(cell.rounds.begin(), cell.rounds.end()),
                                    *std::max_element(cell.rounds.begin(), cell.rounds.end()));
    m.low = low / baseHigh;
    m.high = high / baseLow;
    m.colour = !change.significant ? quietColour : change.ratio < 1.0 ? slowerColour : fasterColour;
    return m;
}

std::string statusText(const Row& row, std::size_t r) {
    return std::string(recordStatusNames[row.cells[0].status]) + " \u2192 " +
           recordStatusNames[row.cells[r].status];
}

double lowest(const Line& line) {
    double least = HUGE_VAL;
    for (const Mark& m : line.marks) {
        least = std::min(least, m.ratio);
    }
    return least;
}

std::vector<Line> caseLines(const RecordComparison& c) {
    std::vector<Line> broken;
    std::vector<Line> lines;
    for (const Row& row : c.rows) {
        if (!row.shown) {
            continue;
        }
        if (row.changes[1].statusChanged) {
            broken.push_back({row.shape.name, statusText(row, 1), {}});
        } else if (row.changes[1].compared) {
            lines.push_back(
                {row.shape.name, "", {caseMark(row.cells[0], row.changes[1], row.cells[1])}});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return lowest(a) < lowest(b); });
    broken.insert(broken.end(), lines.begin(), lines.end());
    return broken;
}

// "2: ok → wrong, 3: ok → unsupported": a row's status changes in every record.
std::string statusChanges(const Row& row) {
    std::string text;
    for (std::size_t r = 1; r < row.changes.size(); ++r) {
        if (row.changes[r].statusChanged) {
            text += (text.empty() ? "" : ", ") + std::to_string(r + 1) + ": " + statusText(row, r);
        }
    }
    return text;
}

// A path's mark in record `r`: the geometric mean of its cases' changes, the whisker from the
// least to the largest; false where none of its cases is compared.
bool pathMark(const std::vector<const Row*>& rows, std::size_t r, Mark& m) {
    double logs = 0.0;
    int count = 0;
    m.low = HUGE_VAL;
    m.high = 0.0;
    for (const Row* row : rows) {
        const Change& change = row->changes[r];
        if (change.compared) {
            logs += std::log(change.ratio);
            ++count;
            m.low = std::min(m.low, change.ratio);
            m.high = std::max(m.high, change.ratio);
        }
    }
    m.ratio = count > 0 ? std::exp(logs / count) : m.ratio;
    m.colour = recordColour(r);
    return count > 0;
}

// For more than two records: each path's geometric mean change over its cases in each record,
// the whisker from its least to its largest case's change; the rows whose status changed first,
// each a line of its own.
std::vector<Line> pathLines(const RecordComparison& c) {
    std::vector<Line> broken;
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Row*>> paths;
    for (const Row& row : c.rows) {
        if (row.shown && row.statusChanged) {
            broken.push_back({row.shape.name, statusChanges(row), {}});
        } else if (row.shown) {
            if (paths[row.shape.path].empty()) {
                order.push_back(row.shape.path);
            }
            paths[row.shape.path].push_back(&row);
        }
    }
    std::vector<Line> lines;
    for (const std::string& path : order) {
        Line line{path, "", {}};
        for (std::size_t r = 1; r < c.columns.size(); ++r) {
            Mark m;
            if (pathMark(paths[path], r, m)) {
                line.marks.push_back(m);
            }
        }
        if (!line.marks.empty()) {
            lines.push_back(line);
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return lowest(a) < lowest(b); });
    broken.insert(broken.end(), lines.begin(), lines.end());
    return broken;
}

// Ticks of the change, as ratios, from those a reader knows: -90 % to +900 %.
const double tickRatios[] = {0.1, 0.2, 0.5, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 2.0, 5.0, 10.0};

std::string tickLabel(double ratio) {
    return ratio == 1.0 ? "0" : numberText("%+.0f%%", (ratio - 1.0) * 100.0);
}

// Where the chart's rows and axis stand: the change axis spans every mark and whisker, and no
// change at all.
struct ChangeAxis {
    double logLow = 0.0;
    double logHigh = 0.0;
    double left = 0.0;       // the plot's left edge, past the longest label
    double plotHeight = 0.0; // a row per line
};

ChangeAxis axisOf(const std::vector<Line>& lines) {
    double low = 1.0;
    double high = 1.0;
    std::size_t longest = 0;
    for (const Line& line : lines) {
        longest = std::max(longest, line.label.size());
        for (const Mark& m : line.marks) {
            low = std::min({low, m.low, m.ratio});
            high = std::max({high, m.high, m.ratio});
        }
    }
    ChangeAxis a;
    a.logLow = std::log(low) - 0.05;
    a.logHigh = std::log(high) + 0.05;
    a.left = 20.0 + charWidth * static_cast<double>(std::min<std::size_t>(longest, longestLabel));
    a.plotHeight = rowHeight * static_cast<double>(std::max<std::size_t>(lines.size(), 1));
    return a;
}

double xOf(const ChangeAxis& a, double ratio) {
    return a.left + (std::log(ratio) - a.logLow) / (a.logHigh - a.logLow) * plotWidth;
}

// No change first, then outwards, each tick at least a label's width from those kept.
std::vector<double> ticksOf(const ChangeAxis& a) {
    const double tickGap = 48.0;
    std::vector<double> candidates(std::begin(tickRatios), std::end(tickRatios));
    std::stable_sort(candidates.begin(), candidates.end(), [](double x, double y) {
        return std::fabs(std::log(x)) < std::fabs(std::log(y));
    });
    return svgTicks(
        candidates, tickGap, [&](double ratio) { return xOf(a, ratio); },
        [&](double ratio) { return std::log(ratio) >= a.logLow && std::log(ratio) <= a.logHigh; });
}

const SvgAttributes middle{{"text-anchor", "middle"}};

std::string ticksSvg(const ChangeAxis& a) {
    std::string svg;
    for (const double ratio : ticksOf(a)) {
        const double x = xOf(a, ratio);
        svg +=
            lineElement(x, top - 6.0, x, top + a.plotHeight, ratio == 1.0 ? "#000000" : "#dddddd");
        svg += textElement(x, top + a.plotHeight + 16.0, tickLabel(ratio), middle);
    }
    return svg;
}

// The `i`th row: its label, and its status change or its marks with their whiskers.
std::string lineSvg(const ChangeAxis& a, const Line& line, std::size_t i) {
    const double y = top + rowHeight * (static_cast<double>(i) + 0.5);
    std::string svg =
        textElement(a.left - 8.0, y + 4.0, shortLabel(line.label), {{"text-anchor", "end"}});
    if (!line.status.empty()) {
        return svg + textElement(a.left + 8.0, y + 4.0, line.status,
                                 {{"font-weight", "bold"}, {"fill", slowerColour}});
    }
    for (std::size_t k = 0; k < line.marks.size(); ++k) {
        const Mark& m = line.marks[k];
        // Several records' marks side by side within the row.
        const double offset =
            line.marks.size() < 2
                ? 0.0
                : (static_cast<double>(k) / static_cast<double>(line.marks.size() - 1) - 0.5) *
                      (rowHeight - 6.0);
        svg += lineElement(xOf(a, m.low), y + offset, xOf(a, m.high), y + offset, m.colour,
                           m.fromIntervals ? SvgAttributes()
                                           : SvgAttributes{{"stroke-dasharray", "3,2"}});
        svg += dotElement(xOf(a, m.ratio), y + offset, m.colour,
                          line.label + ": " + numberText("%+.1f%%", (m.ratio - 1.0) * 100.0));
    }
    return svg;
}

// A swatch and its text a line; no swatch for the line that explains the whiskers.
std::vector<std::pair<std::string, std::string>> legendOf(const RecordComparison& c, bool perCase) {
    std::vector<std::pair<std::string, std::string>> legend;
    if (perCase) {
        const std::string level = numberText("%.2f", changeLevel);
        legend.emplace_back(slowerColour,
                            "slower (Mann-Whitney's U test of the rounds, p < " + level + ")");
        legend.emplace_back(fasterColour, "faster (p < " + level + ")");
        legend.emplace_back(quietColour, "~: not told from noise (p \u2265 " + level + ")");
        legend.emplace_back("", "whiskers: between the ends of the two medians' " +
                                    numberText("%.0f", intervalConfidence * 100.0) +
                                    " % intervals; dashed: of their rounds, with fewer than 6");
        return legend;
    }
    for (std::size_t r = 1; r < c.columns.size(); ++r) {
        legend.emplace_back(recordColour(r),
                            std::to_string(r + 1) + ": " + columnLabel(c.columns[r]));
    }
    return legend;
}

std::string legendSvg(const std::vector<std::pair<std::string, std::string>>& legend,
                      double legendTop) {
    std::string svg;
    for (std::size_t i = 0; i < legend.size(); ++i) {
        const double y = legendTop + 20.0 * static_cast<double>(i);
        if (!legend[i].first.empty()) {
            svg += rectElement(20.0, y, 12.0, 12.0, legend[i].first);
        }
        svg += textElement(40.0, y + 10.0, legend[i].second);
    }
    return svg;
}

// The chart's title, and the record the others are measured against.
std::string headingSvg(const RecordComparison& c, bool perCase) {
    const std::string title =
        c.columns.size() < 2 ? "Change of Mpix/s: one record, nothing to compare"
        : perCase            ? "Change of each case's median Mpix/s"
                             : "Change of each path's Mpix/s (geometric mean of its cases)";
    std::string svg = textElement(20.0, 24.0, title, {{"font-size", "15"}});
    if (!c.columns.empty()) {
        svg += textElement(20.0, 44.0, "against " + columnLabel(c.columns[0]));
    }
    return svg;
}

} // namespace

std::string recordsSvg(const RecordComparison& c) {
    const bool perCase = c.columns.size() <= 2;
    const std::vector<Line> lines = c.columns.size() < 2 ? std::vector<Line>()
                                    : perCase            ? caseLines(c)
                                                         : pathLines(c);
    const ChangeAxis a = axisOf(lines);
    const std::vector<std::pair<std::string, std::string>> legend = legendOf(c, perCase);
    const double legendTop = top + a.plotHeight + 50.0;
    const double width = a.left + plotWidth + 30.0;
    // A line more than the legend's for more than two records, as the chart has always been.
    const std::size_t legendLines = perCase ? 4 : c.columns.size();
    const double height = legendTop + 20.0 * static_cast<double>(legendLines) + 10.0;
    std::string svg = svgStart({{"width", number(width)},
                                {"height", number(height)},
                                {"viewBox", "0 0 " + number(width) + " " + number(height)},
                                {"font-family", "sans-serif"},
                                {"font-size", "12"}});
    svg += rectElement(0.0, 0.0, width, height, "#ffffff") + headingSvg(c, perCase) + ticksSvg(a);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        svg += lineSvg(a, lines[i], i);
    }
    svg += textElement(a.left + plotWidth / 2.0, top + a.plotHeight + 34.0,
                       "change of Mpix/s against the first record (logarithmic)", middle);
    return svg + legendSvg(legend, legendTop) + svgEnd();
}
