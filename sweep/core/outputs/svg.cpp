// The sweep's chart, laid out from the model: Mpix/s against the rectangle's side, log-log, a
// panel per load, the answer's paths strong and labelled, the others thin and grey.
#include "sweep/core/outputs/files.h"
#include "svgout/svgout.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>

namespace {

// Past the palette's line colours, lines are told apart by their dashes too.
const char* const dashes[] = {"", "6,3", "2,3"};

const double plotLeft = 70.0;
const double plotTop = 50.0;
const double plotWidth = 560.0;
const double plotHeight = 400.0;
const double labelLeft = plotLeft + plotWidth + 40.0;
const double labelGap = 15.0; // from one label's baseline to the next: 12 px text, no overlap
const double charWidth = 7.5; // a generous width of a 12 px sans-serif character

const char* const quietColour = "#c8c8c8";
const double panelGap = 30.0; // between one panel's axis title and the next panel's title

// Decades that hold every value.
void decades(double low, double high, double& first, double& last) {
    first = std::floor(std::log10(low));
    last = std::ceil(std::log10(high));
    if (last <= first) {
        last = first + 1.0;
    }
}

std::string tickText(double value) {
    return numberText(value >= 1.0 ? "%.0f" : "%g", value);
}

// A panel's logarithmic axes: the decades of the sides and rates it shows, and where its plot
// starts.
struct Axes {
    double xFirst = 0.0, xLast = 1.0, yFirst = 0.0, yLast = 1.0;
    double top = 0.0;
};

Axes axesOf(const std::vector<PathFit>& paths, double top) {
    double lowSide = 1e300;
    double highSide = 0.0;
    double lowRate = 1e300;
    double highRate = 0.0;
    for (const PathFit& p : paths) {
        for (std::size_t i = 0; i < p.sides.size(); ++i) {
            lowSide = std::min(lowSide, p.sides[i]);
            highSide = std::max(highSide, p.sides[i]);
            lowRate = std::min(lowRate, std::max(p.mpix[i], 1e-6));
            highRate = std::max(highRate, p.mpix[i]);
        }
    }
    Axes axes;
    decades(lowSide, highSide, axes.xFirst, axes.xLast);
    decades(lowRate, highRate, axes.yFirst, axes.yLast);
    axes.top = top + plotTop;
    return axes;
}

double xAt(const Axes& a, double side) {
    return plotLeft + (std::log10(side) - a.xFirst) / (a.xLast - a.xFirst) * plotWidth;
}

double yAt(const Axes& a, double rate) {
    return a.top + plotHeight -
           (std::log10(std::max(rate, 1e-6)) - a.yFirst) / (a.yLast - a.yFirst) * plotHeight;
}

// The baselines of the strong lines' labels, top to bottom by their line's last point, pushed
// apart; `lowest` is the last one's.
std::vector<double> labelBaselines(const std::vector<PathFit>& paths,
                                   const std::vector<bool>& strong, const Axes& axes,
                                   double& lowest) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (strong[i]) {
            order.push_back(i);
        }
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

SvgAttributes at(double x, double y) {
    return {{"x", svgNumber(x)}, {"y", svgNumber(y)}};
}

SvgAttributes from(double x1, double y1, double x2, double y2) {
    return {
        {"x1", svgNumber(x1)}, {"y1", svgNumber(y1)}, {"x2", svgNumber(x2)}, {"y2", svgNumber(y2)}};
}

// The decades' grid lines.
std::string gridSvg(const Axes& a) {
    std::string svg = svgOpen("g", {{"stroke", "#e4e4e4"}});
    for (double d = a.xFirst; d <= a.xLast; d += 1.0) {
        const double x = xAt(a, std::pow(10.0, d));
        svg += svgEmpty("line", from(x, a.top, x, a.top + plotHeight));
    }
    for (double d = a.yFirst; d <= a.yLast; d += 1.0) {
        const double y = yAt(a, std::pow(10.0, d));
        svg += svgEmpty("line", from(plotLeft, y, plotLeft + plotWidth, y));
    }
    return svg + svgClose("g");
}

// The tick labels of both axes and their titles.
std::string ticksSvg(const Axes& a) {
    // The x ticks sit low enough to clear the lowest y tick at the corner.
    std::string svg = svgOpen("g", {{"text-anchor", "middle"}});
    for (double d = a.xFirst; d <= a.xLast; d += 1.0) {
        svg += svgText("text", at(xAt(a, std::pow(10.0, d)), a.top + plotHeight + 20.0),
                       tickText(std::pow(10.0, d)));
    }
    svg += svgText("text", at(plotLeft + plotWidth / 2.0, a.top + plotHeight + 40.0),
                   "rectangle side in pixels (square), logarithmic");
    svg += svgClose("g") + svgOpen("g", {{"text-anchor", "end"}});
    for (double d = a.yFirst; d <= a.yLast; d += 1.0) {
        svg += svgText("text", at(plotLeft - 6.0, yAt(a, std::pow(10.0, d)) + 4.0),
                       tickText(std::pow(10.0, d)));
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

std::string pointsOf(const PathFit& p, const Axes& a) {
    std::string points;
    for (std::size_t k = 0; k < p.sides.size(); ++k) {
        points += (k == 0 ? "" : " ") + svgNumber(xAt(a, p.sides[k])) + "," +
                  svgNumber(yAt(a, p.mpix[k]));
    }
    return points;
}

// A path the answer does not name: thin and grey, its label a tooltip.
std::string quietLineSvg(const PathFit& p, const Axes& a) {
    return svgOpen("g", {{"class", "path quiet"}, {"stroke", quietColour}, {"fill", "none"}}) +
           svgAround("polyline", {{"stroke-width", "1"}, {"points", pointsOf(p, a)}},
                     svgTitle(p.label)) +
           svgClose("g");
}

// A path of the answer, the `colour`th: strong, its points marked, a leader to its label.
std::string answerLineSvg(const PathFit& p, const Axes& a, std::size_t colour, double labelY) {
    const std::string c = svgColour(colour, svgLineColours);
    const char* dash = dashes[(colour / svgLineColours) % 3];
    SvgAttributes line{{"fill", "none"}, {"stroke-width", "2.5"}, {"points", pointsOf(p, a)}};
    if (dash[0] != '\0') {
        line.emplace_back("stroke-dasharray", dash);
    }
    std::string svg = svgOpen("g", {{"class", "path answer"}, {"stroke", c}, {"fill", c}}) +
                      svgEmpty("polyline", line);
    for (std::size_t k = 0; k < p.sides.size(); ++k) {
        svg += svgEmpty("circle", {{"cx", svgNumber(xAt(a, p.sides[k]))},
                                   {"cy", svgNumber(yAt(a, p.mpix[k]))},
                                   {"r", "3"}});
    }
    SvgAttributes leader =
        from(xAt(a, p.sides.back()) + 4.0, yAt(a, p.mpix.back()), labelLeft - 4.0, labelY - 4.0);
    leader.insert(leader.begin(), {"stroke-width", "1"});
    SvgAttributes label = at(labelLeft, labelY);
    label.insert(label.begin(), {{"class", "label"}, {"stroke", "none"}});
    return svg + svgEmpty("line", leader) + svgText("text", label, p.label) + svgClose("g");
}

// One panel at `top`: its title, axes and lines; returns where the panel ends.
double panel(std::string& svg, const std::vector<PathFit>& paths, const std::vector<bool>& strong,
             const std::string& title, double top) {
    const Axes axes = axesOf(paths, top);
    double lowestLabel = 0.0;
    const std::vector<double> labelY = labelBaselines(paths, strong, axes, lowestLabel);
    SvgAttributes heading = at(plotLeft, top + 30.0);
    heading.emplace_back("font-size", "13");
    svg += svgText("text", heading, title) + gridSvg(axes) + ticksSvg(axes);
    // The quiet lines first, so that the answer's lie on top.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        svg += strong[i] ? "" : quietLineSvg(paths[i], axes);
    }
    std::size_t colour = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        svg += strong[i] ? answerLineSvg(paths[i], axes, colour++, labelY[i]) : "";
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

// A panel for each load with paths, one under the other; returns where the last one ends.
double panels(std::string& body, const SweepModel& m) {
    double bottom = 40.0;
    for (int load = 0; load < loadCount; ++load) {
        std::vector<PathFit> shown;
        std::vector<bool> strong;
        pathsOfLoad(m, load, shown, strong);
        if (shown.empty()) {
            continue;
        }
        const int strongCount = static_cast<int>(std::count(strong.begin(), strong.end(), true));
        const std::string title =
            std::string(load == loadDraw ? "Drawn before every read"
                                         : "Idle: the same frame read again") +
            ": " + std::to_string(strongCount) + " of " + std::to_string(shown.size()) +
            " paths in the answer";
        bottom = panel(body, shown, strong, title, bottom) + panelGap;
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
    std::string body;
    const double bottom = panels(body, m);
    // The first API's identity: OpenGL's renderer where the sweep has OpenGL's cases.
    const std::string identity =
        m.environment.apiParts.empty() ? std::string() : m.environment.apiParts[0].identity;
    const std::string renderer = identity.empty() ? std::string("(empty renderer)") : identity;
    const double width = labelLeft + 20.0 + static_cast<double>(longest) * charWidth;
    std::string svg = svgStart({{"width", svgNumber(std::ceil(width))},
                                {"height", svgNumber(std::ceil(std::max(bottom, 120.0)))},
                                {"font-family", "sans-serif"},
                                {"font-size", "12"}});
    svg += svgEmpty("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    svg += svgText("text", {{"x", svgNumber(plotLeft)}, {"y", "24"}, {"font-size", "14"}},
                   "Read rate against rectangle size on " + renderer +
                       " (checked cases, median of the rounds)");
    if (m.paths.empty()) {
        svg += svgText("text", at(plotLeft, plotTop + 20.0),
                       "no path was measured and checked at four sizes or more");
    }
    return svg + body + svgEnd();
}

std::string sweepSvg(const std::vector<CaseResult>& results,
                     const std::vector<QuestionAnswer>& answers, const Environment& environment) {
    return sweepSvg(sweepModelOf(results, answers, environment, 0));
}

const FileOutput chartOutput = {"--svg", "also write a chart of Mpix/s against size to FILE",
                                nullptr, chartWhole, true};
