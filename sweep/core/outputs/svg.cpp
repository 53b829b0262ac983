// The sweep's chart, laid out from the model: first what the answer says, a forest plot a
// question (each path's time over the fastest's with its interval, coloured by its verdict, the
// margin, the "about" zone and the A/A band marked); then the size ladder, Mpix/s against the
// rectangle's side, log-log, a panel per load, every line labelled at its end.
#include "sweep/core/outputs/files.h"
#include "svgout/svgout.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>

namespace {

const double charWidth = 7.5; // a generous width of a 12 px sans-serif character
const double labelGap = 15.0; // from one label's baseline to the next: 12 px text, no overlap
const double panelGap = 30.0; // between one panel's axis title and the next panel's title
const double chartLeft = 20.0;

// The forest plot's layout: the case names on the left, the plot, the ratios on the right.
const double forestWidth = 420.0;
const double rowHeight = 18.0;
const double forestHeading = 56.0; // from a panel's top to its first row
// More rows than this in one question are left out, the worst by ratio, and counted.
const std::size_t forestRowsShown = 25;
// "about 5 %" lies between these; the band is shaded lightly behind the rows.
const double aboutLow = 1.02;
const double aboutHigh = 1.08;
const char* const aboutShade = "#fdf0d5";
const char* const bandShade = "#dbe8f5";
const char* const marginColour = "#d62728";
const char* const axisColour = "#555555";

// The ladder's layout.
const char* const dashes[] = {"", "6,3", "2,3"};
const double plotLeft = 70.0;
const double plotWidth = 560.0;
const double plotHeight = 400.0;
const double plotTop = 50.0;
const double labelLeft = plotLeft + plotWidth + 40.0;

SvgAttributes at(double x, double y) {
    return {{"x", svgNumber(x)}, {"y", svgNumber(y)}};
}

SvgAttributes from(double x1, double y1, double x2, double y2) {
    return {
        {"x1", svgNumber(x1)}, {"y1", svgNumber(y1)}, {"x2", svgNumber(x2)}, {"y2", svgNumber(y2)}};
}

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
    {verdictAbout, "about 5 %", 1},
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

// A forest's logarithmic axis: fitted to the ratios, the intervals, the about zone and the band.
struct RatioAxis {
    double low = 1.0, high = 1.0; // logarithms
    double left = 0.0;            // where the plot starts
};

double xOf(const RatioAxis& axis, double ratio) {
    return axis.left +
           (std::log(std::max(ratio, 1e-9)) - axis.low) / (axis.high - axis.low) * forestWidth;
}

RatioAxis ratioAxisOf(const std::vector<ForestRow>& rows, const QuestionAnswer& a, double left) {
    double low = std::min(1.0, 1.0 / aboutHigh);
    double high = aboutHigh;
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
    std::vector<double> kept;
    for (const double t : tickCandidates()) {
        const double x = xOf(axis, t);
        const bool crowded = std::any_of(kept.begin(), kept.end(),
                                         [&](double k) { return std::fabs(k - x) < 48.0; });
        if (x < axis.left - 0.5 || x > right + 0.5 || crowded) {
            continue;
        }
        kept.push_back(x);
        svg += svgEmpty("line", from(x, bottom, x, bottom + 4.0));
        svg += svgText("text", at(x, bottom + 17.0), numberText(t < 1.0 ? "%.2f" : "%g", t));
    }
    svg += svgEmpty("line", from(axis.left, bottom, right, bottom));
    return svg + svgClose("g");
}

// The zones behind the rows: the A/A band around 1, the about zone, the margin and 1 itself.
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
    shade(aboutLow, aboutHigh, aboutShade, "about-zone");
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
    } zones[] = {{aboutShade, "2 % to 8 %"}, {bandShade, "A/A band (middle half)"}};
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

// Every question's forest, one under the other, after the legend; returns where the last ends.
double forests(std::string& svg, const SweepModel& m, double top, double& width) {
    if (m.answers.empty()) {
        return top;
    }
    const double left = forestLeft(m);
    // "1.05x (1.03 to 1.07), about 5 %" at most.
    width = std::max(width, left + forestWidth + 10.0 + 34.0 * charWidth);
    double bottom = legendSvg(svg, top);
    for (const QuestionAnswer& a : m.answers) {
        bottom = forestPanel(svg, m, a, left, bottom + 10.0) + panelGap;
    }
    return bottom;
}

// The ladder: a panel's logarithmic axes, fitted to the sides and rates it shows, and where its
// plot starts.
struct Axes {
    double xLow = 0.0, xHigh = 1.0, yLow = 0.0, yHigh = 1.0; // logarithms, base 10
    double top = 0.0;
    std::vector<double> sides; // every side measured, smallest first
};

Axes axesOf(const std::vector<PathFit>& paths, double top) {
    double lowSide = 1e300;
    double highSide = 0.0;
    double lowRate = 1e300;
    double highRate = 0.0;
    Axes axes;
    for (const PathFit& p : paths) {
        for (std::size_t i = 0; i < p.sides.size(); ++i) {
            lowSide = std::min(lowSide, p.sides[i]);
            highSide = std::max(highSide, p.sides[i]);
            lowRate = std::min(lowRate, std::max(p.mpix[i], 1e-6));
            highRate = std::max(highRate, p.mpix[i]);
            if (std::find(axes.sides.begin(), axes.sides.end(), p.sides[i]) == axes.sides.end()) {
                axes.sides.push_back(p.sides[i]);
            }
        }
    }
    std::sort(axes.sides.begin(), axes.sides.end());
    highRate = std::max(highRate, lowRate * 1.01);
    highSide = std::max(highSide, lowSide * 1.01);
    // A little room at each end, none past it: the axes end where the data does.
    const double xPad = 0.03 * (std::log10(highSide) - std::log10(lowSide));
    const double yPad = 0.05 * (std::log10(highRate) - std::log10(lowRate));
    axes.xLow = std::log10(lowSide) - xPad;
    axes.xHigh = std::log10(highSide) + xPad;
    axes.yLow = std::log10(lowRate) - yPad;
    axes.yHigh = std::log10(highRate) + yPad;
    axes.top = top + plotTop;
    return axes;
}

double xAt(const Axes& a, double side) {
    return plotLeft + (std::log10(side) - a.xLow) / (a.xHigh - a.xLow) * plotWidth;
}

double yAt(const Axes& a, double rate) {
    return a.top + plotHeight -
           (std::log10(std::max(rate, 1e-6)) - a.yLow) / (a.yHigh - a.yLow) * plotHeight;
}

// The rates worth a tick within the axis: 1, 2 and 5 of each decade, at least 20 px apart; the
// axis' two ends where none falls within it.
std::vector<double> rateTicks(const Axes& a) {
    std::vector<double> ticks;
    for (double d = std::floor(a.yLow); d <= std::ceil(a.yHigh); d += 1.0) {
        for (const double step : {1.0, 2.0, 5.0}) {
            const double t = step * std::pow(10.0, d);
            const double y = yAt(a, t);
            if (y >= a.top - 0.5 && y <= a.top + plotHeight + 0.5 &&
                (ticks.empty() || yAt(a, ticks.back()) - y >= 20.0)) {
                ticks.push_back(t);
            }
        }
    }
    if (ticks.size() < 2) {
        ticks = {std::pow(10.0, a.yLow), std::pow(10.0, a.yHigh)};
    }
    return ticks;
}

// The sides measured that have room for their label.
std::vector<double> sideTicks(const Axes& a) {
    std::vector<double> ticks;
    for (const double side : a.sides) {
        if (ticks.empty() || xAt(a, side) - xAt(a, ticks.back()) >= 40.0) {
            ticks.push_back(side);
        }
    }
    return ticks;
}

std::string tickText(double value) {
    return value >= 10.0 ? numberText("%.0f", value) : numberText("%.3g", value);
}

// The grid, the tick labels of both axes and their titles.
std::string axesSvg(const Axes& a) {
    const std::vector<double> xs = sideTicks(a);
    const std::vector<double> ys = rateTicks(a);
    std::string svg = svgOpen("g", {{"stroke", "#e4e4e4"}});
    for (const double side : xs) {
        svg += svgEmpty("line", from(xAt(a, side), a.top, xAt(a, side), a.top + plotHeight));
    }
    for (const double rate : ys) {
        svg += svgEmpty("line", from(plotLeft, yAt(a, rate), plotLeft + plotWidth, yAt(a, rate)));
    }
    svg += svgClose("g");
    SvgAttributes frame = {
        {"x", svgNumber(plotLeft)},        {"y", svgNumber(a.top)}, {"width", svgNumber(plotWidth)},
        {"height", svgNumber(plotHeight)}, {"fill", "none"},        {"stroke", "#a0a0a0"}};
    svg += svgEmpty("rect", frame);
    // The x ticks sit low enough to clear the lowest y tick at the corner.
    svg += svgOpen("g", {{"text-anchor", "middle"}});
    for (const double side : xs) {
        svg += svgText("text", at(xAt(a, side), a.top + plotHeight + 20.0), tickText(side));
    }
    svg += svgText("text", at(plotLeft + plotWidth / 2.0, a.top + plotHeight + 40.0),
                   "rectangle side in pixels (square, the sizes measured), logarithmic");
    svg += svgClose("g") + svgOpen("g", {{"text-anchor", "end"}});
    for (const double rate : ys) {
        svg += svgText("text", at(plotLeft - 6.0, yAt(a, rate) + 4.0), tickText(rate));
    }
    const std::string middle = svgNumber(a.top + plotHeight / 2.0);
    return svg + svgClose("g") +
           svgText("text",
                   {{"x", "14"},
                    {"y", middle},
                    {"text-anchor", "middle"},
                    {"transform", "rotate(-90 14 " + middle + ")"}},
                   "Mpix/s, logarithmic");
}

// The baselines of the lines' labels, top to bottom by their line's last point, pushed apart;
// `lowest` is the last one's.
std::vector<double> labelBaselines(const std::vector<PathFit>& paths, const Axes& axes,
                                   double& lowest) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return paths[a].mpix.back() > paths[b].mpix.back();
    });
    std::vector<double> labelY(paths.size(), 0.0);
    lowest = -1e300;
    for (const std::size_t i : order) {
        const double wanted = yAt(axes, paths[i].mpix.back()) + 4.0; // near the line's end
        labelY[i] = std::max(wanted, lowest + labelGap);
        lowest = labelY[i];
    }
    return labelY;
}

std::string pointsOf(const PathFit& p, const Axes& a) {
    std::string points;
    for (std::size_t k = 0; k < p.sides.size(); ++k) {
        points += (k == 0 ? "" : " ") + svgNumber(xAt(a, p.sides[k])) + "," +
                  svgNumber(yAt(a, p.mpix[k]));
    }
    return points;
}

// A path, the `colour`th: its line, its points marked, a leader to its label. The answer's paths
// (fastest or tied) strong, the others thin; every one labelled in its colour.
std::string lineSvg(const PathFit& p, const Axes& a, std::size_t colour, double labelY,
                    bool strong) {
    const std::string c = svgColour(colour, svgLineColours);
    const char* dash = dashes[(colour / svgLineColours) % 3];
    SvgAttributes line{
        {"fill", "none"}, {"stroke-width", strong ? "2.5" : "1.2"}, {"points", pointsOf(p, a)}};
    if (dash[0] != '\0') {
        line.emplace_back("stroke-dasharray", dash);
    }
    std::string svg =
        svgOpen("g",
                {{"class", strong ? "path answer" : "path quiet"}, {"stroke", c}, {"fill", c}}) +
        svgAround("polyline", line, svgTitle(p.label));
    for (std::size_t k = 0; k < p.sides.size(); ++k) {
        svg += svgEmpty("circle", {{"cx", svgNumber(xAt(a, p.sides[k]))},
                                   {"cy", svgNumber(yAt(a, p.mpix[k]))},
                                   {"r", strong ? "3" : "2"}});
    }
    SvgAttributes leader =
        from(xAt(a, p.sides.back()) + 4.0, yAt(a, p.mpix.back()), labelLeft - 4.0, labelY - 4.0);
    leader.insert(leader.begin(), {"stroke-width", "0.8"});
    SvgAttributes label = at(labelLeft, labelY);
    // "label" alone for the answer's paths, as the tests and readers of the chart find them.
    label.insert(label.begin(), {{"class", strong ? "label" : "label quiet"}, {"stroke", "none"}});
    return svg + svgEmpty("line", leader) + svgText("text", label, p.label) + svgClose("g");
}

// One ladder panel at `top`: its title, axes and lines; returns where the panel ends.
double ladderPanel(std::string& svg, const std::vector<PathFit>& paths,
                   const std::vector<bool>& strong, const std::string& title, double top) {
    const Axes axes = axesOf(paths, top);
    double lowestLabel = 0.0;
    const std::vector<double> labelY = labelBaselines(paths, axes, lowestLabel);
    SvgAttributes heading = at(plotLeft, top + 30.0);
    heading.emplace_back("font-size", "13");
    svg += svgText("text", heading, title) + axesSvg(axes);
    // The thin lines first, so that the answer's lie on top.
    for (const bool pass : {false, true}) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            svg += strong[i] == pass ? lineSvg(paths[i], axes, i, labelY[i], pass) : "";
        }
    }
    return std::max(axes.top + plotHeight + 50.0, lowestLabel + 20.0);
}

// The paths of one load, and for each whether the answer names it.
void pathsOfLoad(const SweepModel& m, int load, std::vector<PathFit>& shown,
                 std::vector<bool>& strong) {
    const std::string suffix = std::string(" ") + loadNames[load];
    for (std::size_t i = 0; i < m.paths.size(); ++i) {
        const std::string& label = m.paths[i].label;
        if (label.size() > suffix.size() &&
            label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0) {
            shown.push_back(m.paths[i]);
            strong.push_back(m.pathAnswers[i]);
        }
    }
}

// A ladder panel for each load with paths, one under the other; returns where the last ends.
double ladders(std::string& body, const SweepModel& m, double top) {
    double bottom = top;
    for (int load = 0; load < loadCount; ++load) {
        std::vector<PathFit> shown;
        std::vector<bool> strong;
        pathsOfLoad(m, load, shown, strong);
        if (shown.empty()) {
            continue;
        }
        const std::string title =
            std::string(load == loadDraw ? "Drawn before every read"
                                         : "Idle: the same frame read again") +
            ": Mpix/s against the rectangle's side, " + std::to_string(shown.size()) +
            (shown.size() == 1 ? " path" : " paths") + " (thick: named by the answer)";
        bottom = ladderPanel(body, shown, strong, title, bottom) + panelGap;
    }
    return bottom;
}

std::string chartWhole(const SweepModel& model, const std::vector<std::string>&) {
    return sweepSvg(model);
}

} // namespace

std::string sweepSvg(const SweepModel& m) {
    std::size_t longest = 0;
    for (const PathFit& p : m.paths) {
        longest = std::max(longest, p.label.size());
    }
    // The first API's identity: OpenGL's renderer where the sweep has OpenGL's cases.
    const std::string identity =
        m.environment.apiParts.empty() ? std::string() : m.environment.apiParts[0].identity;
    const std::string renderer = identity.empty() ? std::string("(empty renderer)") : identity;
    const std::string title = "The answer and the read rate against rectangle size on " + renderer +
                              " (checked cases, median of the rounds)";
    double width = std::max(labelLeft + 20.0 + static_cast<double>(longest) * charWidth,
                            chartLeft + 20.0 + static_cast<double>(title.size()) * 8.5);
    std::string body;
    double bottom = forests(body, m, 36.0, width);
    if (m.answers.empty()) {
        body += svgText("text", at(chartLeft, bottom + 20.0), "no checked case: no answer to draw");
        bottom += 30.0;
    }
    if (m.paths.empty()) {
        body += svgText("text", at(plotLeft, bottom + 20.0),
                        "no path was measured and checked at four sizes or more");
        bottom += 30.0;
    }
    bottom = ladders(body, m, bottom);
    std::string svg = svgStart({{"width", svgNumber(std::ceil(width))},
                                {"height", svgNumber(std::ceil(std::max(bottom, 120.0)))},
                                {"font-family", "sans-serif"},
                                {"font-size", "12"}});
    svg += svgEmpty("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    svg += svgText("text", {{"x", svgNumber(chartLeft)}, {"y", "24"}, {"font-size", "14"}}, title);
    return svg + body + svgEnd();
}

std::string sweepSvg(const std::vector<CaseResult>& results,
                     const std::vector<QuestionAnswer>& answers, const Environment& environment) {
    return sweepSvg(sweepModelOf(results, answers, environment, 0));
}

const FileOutput chartOutput = {
    "--svg",
    "also write a chart of the answer (each path against the fastest, by verdict) and of Mpix/s "
    "against size to FILE",
    nullptr, chartWhole, true};
