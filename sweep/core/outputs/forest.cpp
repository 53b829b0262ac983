// The answer as the chart draws it, a forest plot a question: each path's time over the fastest's
// with its interval, coloured by its verdict, the margin and the A/A band
// marked, under a legend of the colours and zones.
#include "sweep/core/deciding/answer.h"
#include "sweep/core/outputs/chart.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>

namespace {

// The forest plot's layout: the case names on the left, the plot, the ratios on the right.
const double forestWidth = 420.0;
const double rowHeight = 18.0;
const double forestHeading = 56.0; // from a panel's top to its first row
// More rows than this in one question are left out, the worst by ratio, and counted.
const std::size_t forestRowsShown = 25;
// The A/A band is shaded lightly behind the rows.
const char* const bandShade = "#dbe8f5";
const char* const marginColour = "#d62728";
const char* const axisColour = "#555555";
// From one tick to the next at least: a label's width and some room.
const double tickGap = 48.0;

// The verdicts as the chart colours and names them, the fastest first; each colour from the
// one palette.
struct VerdictKey {
    int verdict; // -1: the fastest
    const char* name;
    std::size_t colour;
};
const VerdictKey verdictKeys[] = {
    {-1, "fastest", 9},
    {verdictWithin, "as fast", 2},
    {verdictCannotTell, "can't tell", 1},
    {verdictUndecided, "undecided", 0},
    {verdictSlower, "slower", 3},
    {verdictOut, "out", 5},
};

const VerdictKey& keyOf(int verdict) {
    for (const VerdictKey& k : verdictKeys) {
        if (k.verdict == verdict) {
            return k;
        }
    }
    return verdictKeys[0];
}

// The class of a row's mark, which says its verdict: "verdict within", "verdict fastest".
std::string verdictClass(int verdict) {
    return std::string("verdict ") + (verdict < 0 ? "fastest" : recordVerdictNames[verdict]);
}

// One row of a forest: a path, its ratio and the interval, where the sweep has one.
struct ForestRow {
    std::string name;
    int verdict = -1;
    double ratio = 1.0;
    double low = 1.0;
    double high = 1.0;
};

bool hasInterval(const ForestRow& r) {
    return r.high > r.low && r.low > 0.0;
}

// The rows a question shows: the fastest, then the others best first, as many as fit; `left`
// counts those left out.
std::vector<ForestRow> forestRows(const SweepModel& m, const QuestionAnswer& a, std::size_t& left) {
    std::vector<ForestRow> rows{{m.cases[a.fastest].record.name, -1, 1.0, 1.0, 1.0}};
    std::vector<const Candidate*> others;
    for (const Candidate& c : a.others) {
        others.push_back(&c);
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const Candidate* x, const Candidate* y) { return x->ratio < y->ratio; });
    const std::size_t shown = std::min(others.size(), forestRowsShown - 1);
    left = others.size() - shown;
    for (std::size_t i = 0; i < shown; ++i) {
        const Candidate& c = *others[i];
        rows.push_back({m.cases[c.result].record.name, c.verdict, c.ratio, c.low, c.high});
    }
    return rows;
}

// A forest's logarithmic axis: fitted to the ratios, the intervals, the margin and the band.
struct RatioAxis {
    double low = 1.0, high = 1.0; // logarithms
    double left = 0.0;            // where the plot starts
};

double xOf(const RatioAxis& axis, double ratio) {
    return axis.left +
           (std::log(std::max(ratio, 1e-9)) - axis.low) / (axis.high - axis.low) * forestWidth;
}

RatioAxis ratioAxisOf(const std::vector<ForestRow>& rows, const QuestionAnswer& a, double left) {
    // The margin and as far again past it, whatever the rows.
    double high = 1.0 + 2.0 * tieMargin;
    double low = 1.0 / high;
    for (const ForestRow& r : rows) {
        low = std::min(low, r.ratio);
        high = std::max(high, r.ratio);
        if (hasInterval(r)) {
            low = std::min(low, r.low);
            high = std::max(high, r.high);
        }
    }
    if (!a.noiseRatios.empty()) {
        low = std::min(low, a.noiseQuarter);
        high = std::max(high, a.noiseThreeQuarters);
    }
    RatioAxis axis;
    const double pad = 0.04 * (std::log(high) - std::log(low));
    axis.low = std::log(std::max(low, 1e-9)) - pad;
    axis.high = std::log(high) + pad;
    axis.left = left;
    return axis;
}

// Ratios worth a tick, 1 first, then the finer steps near it before the coarser ones.
std::vector<double> tickCandidates() {
    std::vector<double> ticks = {1.0, 1.05, 0.95, 1.1, 0.9, 1.2, 0.8, 1.5, 0.5};
    for (double decade = 1.0; decade < 1e6; decade *= 10.0) {
        for (const double step : {2.0, 3.0, 5.0, 10.0}) {
            ticks.push_back(decade * step);
        }
    }
    return ticks;
}

// The ticks of the axis that fit, 1 always, each far enough from the others for its label.
std::string ratioTicksSvg(const RatioAxis& axis, double bottom) {
    std::string svg = svgOpen("g", {{"text-anchor", "middle"}, {"class", "ticks"}});
    const double right = axis.left + forestWidth;
    const std::vector<double> ticks = svgTicks(
        tickCandidates(), tickGap, [&](double t) { return xOf(axis, t); },
        [&](double t) { return xOf(axis, t) >= axis.left - 0.5 && xOf(axis, t) <= right + 0.5; });
    for (const double t : ticks) {
        const double x = xOf(axis, t);
        svg += svgEmpty("line", from(x, bottom, x, bottom + 4.0));
        svg += svgText("text", at(x, bottom + 17.0), numberText(t < 1.0 ? "%.2f" : "%g", t));
    }
    svg += svgEmpty("line", from(axis.left, bottom, right, bottom));
    return svg + svgClose("g");
}

// The zones behind the rows: the A/A band around 1, the margin and 1 itself.
std::string zonesSvg(const RatioAxis& axis, const QuestionAnswer& a, double top, double bottom) {
    std::string svg;
    auto shade = [&](double low, double high, const char* colour, const char* name) {
        const double x = xOf(axis, low);
        svg += svgEmpty("rect", {{"class", name},
                                 {"x", svgNumber(x)},
                                 {"y", svgNumber(top)},
                                 {"width", svgNumber(std::max(xOf(axis, high) - x, 1.0))},
                                 {"height", svgNumber(bottom - top)},
                                 {"fill", colour}});
    };
    if (!a.noiseRatios.empty()) {
        shade(a.noiseQuarter, a.noiseThreeQuarters, bandShade, "noise-band");
    }
    SvgAttributes one = from(xOf(axis, 1.0), top, xOf(axis, 1.0), bottom);
    one.insert(one.begin(), {{"class", "one"}, {"stroke", axisColour}});
    SvgAttributes margin =
        from(xOf(axis, 1.0 + tieMargin), top, xOf(axis, 1.0 + tieMargin), bottom);
    margin.insert(margin.begin(), {{"class", "margin"},
                                   {"stroke", marginColour},
                                   {"stroke-dasharray", "5,3"},
                                   {"stroke-width", "1.5"}});
    return svg + svgEmpty("line", one) + svgEmpty("line", margin);
}

// "1.05x (1.03 to 1.07)", or "fastest".
std::string ratioText(const ForestRow& r) {
    if (r.verdict < 0) {
        return "fastest";
    }
    std::string text = numberText("%.2fx", r.ratio);
    if (hasInterval(r)) {
        text += " (" + numberText("%.2f", r.low) + " to " + numberText("%.2f", r.high) + ")";
    }
    return text;
}

// A row: the case's name on the left, its interval as a bar and its ratio as a point in its
// verdict's colour, the figures on the right.
std::string rowSvg(const RatioAxis& axis, const ForestRow& r, double y) {
    const VerdictKey& key = keyOf(r.verdict);
    const std::string colour = svgColour(key.colour);
    std::string svg = svgOpen("g", {{"class", "row"}, {"fill", colour}, {"stroke", colour}});
    svg += svgText("text",
                   {{"class", "row-label"},
                    {"x", svgNumber(axis.left - 8.0)},
                    {"y", svgNumber(y + 4.0)},
                    {"text-anchor", "end"},
                    {"stroke", "none"},
                    {"fill", "black"}},
                   r.name);
    if (hasInterval(r)) {
        SvgAttributes bar = from(xOf(axis, r.low), y, xOf(axis, r.high), y);
        bar.insert(bar.begin(), {{"class", "interval"}, {"stroke-width", "3"}});
        svg += svgEmpty("line", bar);
    }
    svg += svgAround("circle",
                     {{"class", verdictClass(r.verdict)},
                      {"cx", svgNumber(xOf(axis, r.ratio))},
                      {"cy", svgNumber(y)},
                      {"r", r.verdict < 0 ? "5" : "4"}},
                     svgTitle(r.name + ": " + key.name + ", " + ratioText(r)));
    svg += svgText("text",
                   {{"class", "row-ratio"},
                    {"x", svgNumber(axis.left + forestWidth + 10.0)},
                    {"y", svgNumber(y + 4.0)},
                    {"stroke", "none"},
                    {"fill", "black"}},
                   ratioText(r) + (r.verdict < 0 ? "" : ", " + std::string(key.name)));
    return svg + svgClose("g");
}

// One question's forest at `top`; returns where it ends.
double forestPanel(std::string& svg, const SweepModel& m, const QuestionAnswer& a, double left,
                   double top) {
    std::size_t leftOut = 0;
    const std::vector<ForestRow> rows = forestRows(m, a, leftOut);
    const RatioAxis axis = ratioAxisOf(rows, a, left);
    SvgAttributes heading = at(chartLeft, top + 18.0);
    heading.emplace_back("font-size", "13");
    svg += svgText("text", heading,
                   questionTitle(a) + (a.settled ? ": settled in " : ": not settled after ") +
                       std::to_string(a.rounds) + " rounds");
    svg += svgText("text", at(chartLeft, top + 36.0),
                   "each path's " +
                       std::string(a.question == questionBlocked ? "CPU time blocked" : "time") +
                       " over the fastest's, with its interval; " +
                       std::to_string(a.others.size() + 1) + " paths");
    const double rowsTop = top + forestHeading;
    const double bottom = rowsTop + static_cast<double>(rows.size()) * rowHeight;
    svg += zonesSvg(axis, a, rowsTop - rowHeight / 2.0, bottom - rowHeight / 2.0 + 4.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        svg += rowSvg(axis, rows[i], rowsTop + static_cast<double>(i) * rowHeight);
    }
    const double axisY = bottom - rowHeight / 2.0 + 4.0;
    svg += ratioTicksSvg(axis, axisY);
    double end = axisY + 36.0;
    svg += svgText("text",
                   {{"x", svgNumber(axis.left + forestWidth / 2.0)},
                    {"y", svgNumber(end)},
                    {"text-anchor", "middle"}},
                   "time over the fastest's, logarithmic");
    if (leftOut > 0) {
        end += labelGap;
        svg +=
            svgText("text", {{"class", "more"}, {"x", svgNumber(chartLeft)}, {"y", svgNumber(end)}},
                    "and " + std::to_string(leftOut) + " more, slower by ratio, not shown (" +
                        std::to_string(forestRowsShown) + " rows a question at most)");
    }
    return end + 10.0;
}

// The key to the forests' colours and zones, one line at `top`; returns where it ends.
double legendSvg(std::string& svg, double top) {
    std::string legend = svgOpen("g", {{"class", "legend"}});
    double x = chartLeft;
    const double y = top + 14.0;
    for (const VerdictKey& k : verdictKeys) {
        legend += svgEmpty("circle", {{"cx", svgNumber(x + 5.0)},
                                      {"cy", svgNumber(y - 4.0)},
                                      {"r", "5"},
                                      {"fill", svgColour(k.colour)}});
        legend += svgText("text", at(x + 14.0, y), k.name);
        x += 24.0 + static_cast<double>(std::string(k.name).size()) * charWidth;
    }
    const struct {
        const char* colour;
        const char* name;
    } zones[] = {{bandShade, "A/A band (middle half)"}};
    for (const auto& z : zones) {
        legend += svgEmpty("rect", {{"x", svgNumber(x)},
                                    {"y", svgNumber(y - 10.0)},
                                    {"width", "14"},
                                    {"height", "12"},
                                    {"fill", z.colour},
                                    {"stroke", axisColour},
                                    {"stroke-width", "0.5"}});
        legend += svgText("text", at(x + 20.0, y), z.name);
        x += 30.0 + static_cast<double>(std::string(z.name).size()) * charWidth;
    }
    SvgAttributes margin = from(x, y - 4.0, x + 16.0, y - 4.0);
    margin.insert(margin.begin(),
                  {{"stroke", marginColour}, {"stroke-dasharray", "5,3"}, {"stroke-width", "1.5"}});
    legend += svgEmpty("line", margin);
    legend += svgText("text", at(x + 22.0, y), numberText("%.0f", 100.0 * tieMargin) + " % margin");
    svg += legend + svgClose("g");
    return top + 24.0;
}

// The widest the forests need: the longest case name on the left, the longest figures on the
// right.
double forestLeft(const SweepModel& m) {
    std::size_t longest = 0;
    for (const QuestionAnswer& a : m.answers) {
        std::size_t leftOut = 0;
        for (const ForestRow& r : forestRows(m, a, leftOut)) {
            longest = std::max(longest, r.name.size());
        }
    }
    return chartLeft + static_cast<double>(longest) * charWidth + 16.0;
}

} // namespace

double forests(std::string& svg, const SweepModel& m, double top, double& width) {
    if (m.answers.empty()) {
        svg += svgText("text", at(chartLeft, top + 20.0), "no checked case: no answer to draw");
        return top + 30.0;
    }
    const double left = forestLeft(m);
    // "1.05x (1.03 to 1.07), can't tell" at most.
    width = std::max(width, left + forestWidth + 10.0 + 34.0 * charWidth);
    double bottom = legendSvg(svg, top);
    for (const QuestionAnswer& a : m.answers) {
        bottom = forestPanel(svg, m, a, left, bottom + 10.0) + panelGap;
    }
    return bottom;
}
