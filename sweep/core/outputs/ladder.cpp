// The size ladders as the chart draws them: Mpix/s against the rectangle's side, log-log, a panel
// per load, every path a line labelled at its end, the answer's paths strong.
#include "sweep/core/outputs/chart.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>

namespace {

// The ladder's layout.
const char* const dashes[] = {"", "6,3", "2,3"};
const double plotLeft = 70.0;
const double plotWidth = 560.0;
const double plotHeight = 400.0;
const double plotTop = 50.0;
const double labelLeft = plotLeft + plotWidth + 40.0;

// A panel's logarithmic axes, fitted to the sides and rates it shows, and where its plot starts.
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
// axis' two ends where fewer than two fall within it.
std::vector<double> rateTicks(const Axes& a) {
    std::vector<double> ticks = svgTicks(
        svgRoundValues(std::floor(a.yLow), std::ceil(a.yHigh)), 20.0,
        [&](double t) { return yAt(a, t); },
        [&](double t) {
            return yAt(a, t) >= a.top - 0.5 && yAt(a, t) <= a.top + plotHeight + 0.5;
        });
    if (ticks.size() < 2) {
        ticks = {std::pow(10.0, a.yLow), std::pow(10.0, a.yHigh)};
    }
    return ticks;
}

// The sides measured that have room for their label.
std::vector<double> sideTicks(const Axes& a) {
    return svgTicks(a.sides, 40.0, [&](double side) { return xAt(a, side); });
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

} // namespace

double ladders(std::string& svg, const SweepModel& m, double top, double& width) {
    std::size_t longest = 0;
    for (const PathFit& p : m.paths) {
        longest = std::max(longest, p.label.size());
    }
    width = std::max(width, labelLeft + 20.0 + static_cast<double>(longest) * charWidth);
    double bottom = top;
    if (m.paths.empty()) {
        svg += svgText("text", at(plotLeft, bottom + 20.0),
                       "no path was measured and checked at four sizes or more");
        bottom += 30.0;
    }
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
        bottom = ladderPanel(svg, shown, strong, title, bottom) + panelGap;
    }
    return bottom;
}
