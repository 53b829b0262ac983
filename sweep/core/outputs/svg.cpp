// The sweep's chart: Mpix/s against the rectangle's side, log-log, a panel per load, the
// answer's paths strong and labelled, the others thin and grey.
#include "sweep/core/outputs/files.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const lineColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                   "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79"};
const int colourCount = sizeof lineColours / sizeof lineColours[0];
// Past the colours, lines are told apart by their dashes too.
const char* const dashes[] = {"", "6,3", "2,3"};

const double plotLeft = 70.0;
const double plotTop = 50.0;
const double plotWidth = 560.0;
const double plotHeight = 400.0;
const double labelLeft = plotLeft + plotWidth + 40.0;
const double labelGap = 15.0; // from one label's baseline to the next: 12 px text, no overlap
const double charWidth = 7.5; // a generous width of a 12 px sans-serif character

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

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
    char text[32];
    std::snprintf(text, sizeof text, value >= 1.0 ? "%.0f" : "%g", value);
    return text;
}

// Whether the path is one the answer names (fastest or tied) for its load.
bool inAnswer(const std::vector<CaseResult>& results, const std::vector<QuestionAnswer>& answers,
              const std::string& label) {
    for (const QuestionAnswer& a : answers) {
        if (a.fastest >= 0 && pathLabel(results[a.fastest].c) == label) {
            return true;
        }
        for (const Candidate& c : a.others) {
            if (isTied(c) && pathLabel(results[c.result].c) == label) {
                return true;
            }
        }
    }
    return false;
}

// One panel at `top`: its title, axes and lines; returns where the panel ends.
double panel(std::string& svg, const std::vector<PathFit>& paths, const std::vector<bool>& strong,
             const std::string& title, double top) {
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
    double xFirst = 0.0;
    double xLast = 1.0;
    double yFirst = 0.0;
    double yLast = 1.0;
    decades(lowSide, highSide, xFirst, xLast);
    decades(lowRate, highRate, yFirst, yLast);
    const double plotTopHere = top + plotTop;
    auto xAt = [&](double side) {
        return plotLeft + (std::log10(side) - xFirst) / (xLast - xFirst) * plotWidth;
    };
    auto yAt = [&](double rate) {
        return plotTopHere + plotHeight -
               (std::log10(std::max(rate, 1e-6)) - yFirst) / (yLast - yFirst) * plotHeight;
    };
    // Labels of the strong lines' ends, top to bottom by their line's last point, pushed apart.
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
    double previous = -1e300;
    for (const std::size_t i : order) {
        const double wanted = yAt(paths[i].mpix.back()) + 4.0; // baseline near the line's end
        labelY[i] = std::max(wanted, previous + labelGap);
        previous = labelY[i];
    }
    svg += "<text x=\"" + number(plotLeft) + "\" y=\"" + number(top + 30.0) +
           "\" font-size=\"13\">" + xmlText(title) + "</text>\n";
    // Axes, decade grid and tick labels.
    svg += "<g stroke=\"#e4e4e4\">\n";
    for (double d = xFirst; d <= xLast; d += 1.0) {
        const double x = xAt(std::pow(10.0, d));
        svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(plotTopHere) + "\" x2=\"" +
               number(x) + "\" y2=\"" + number(plotTopHere + plotHeight) + "\"/>\n";
    }
    for (double d = yFirst; d <= yLast; d += 1.0) {
        const double y = yAt(std::pow(10.0, d));
        svg += "<line x1=\"" + number(plotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
               number(plotLeft + plotWidth) + "\" y2=\"" + number(y) + "\"/>\n";
    }
    // The x ticks sit low enough to clear the lowest y tick at the corner.
    svg += "</g>\n<g text-anchor=\"middle\">\n";
    for (double d = xFirst; d <= xLast; d += 1.0) {
        svg += "<text x=\"" + number(xAt(std::pow(10.0, d))) + "\" y=\"" +
               number(plotTopHere + plotHeight + 20.0) + "\">" + tickText(std::pow(10.0, d)) +
               "</text>\n";
    }
    svg += "<text x=\"" + number(plotLeft + plotWidth / 2.0) + "\" y=\"" +
           number(plotTopHere + plotHeight + 40.0) +
           "\">rectangle side in pixels (square), logarithmic</text>\n</g>\n";
    svg += "<g text-anchor=\"end\">\n";
    for (double d = yFirst; d <= yLast; d += 1.0) {
        svg += "<text x=\"" + number(plotLeft - 6.0) + "\" y=\"" +
               number(yAt(std::pow(10.0, d)) + 4.0) + "\">" + tickText(std::pow(10.0, d)) +
               "</text>\n";
    }
    svg += "</g>\n<text x=\"14\" y=\"" + number(plotTopHere + plotHeight / 2.0) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " +
           number(plotTopHere + plotHeight / 2.0) + ")\">Mpix/s, logarithmic</text>\n";
    // The quiet lines first, so that the answer's lie on top.
    int colour = 0;
    for (const bool drawStrong : {false, true}) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (strong[i] != drawStrong) {
                continue;
            }
            const PathFit& p = paths[i];
            std::string points;
            for (std::size_t k = 0; k < p.sides.size(); ++k) {
                points +=
                    (k == 0 ? "" : " ") + number(xAt(p.sides[k])) + "," + number(yAt(p.mpix[k]));
            }
            if (!drawStrong) {
                svg += "<g class=\"path quiet\" stroke=\"" + std::string(quietColour) +
                       "\" fill=\"none\">\n<polyline stroke-width=\"1\" points=\"" + points +
                       "\"><title>" + xmlText(p.label) + "</title></polyline>\n</g>\n";
                continue;
            }
            const std::string c = lineColours[colour % colourCount];
            const char* dash = dashes[(colour / colourCount) % 3];
            ++colour;
            svg += "<g class=\"path answer\" stroke=\"";
            svg += c;
            svg += "\" fill=\"";
            svg += c;
            svg += "\">\n";
            svg += "<polyline fill=\"none\" stroke-width=\"2.5\" points=\"" + points + "\"" +
                   (dash[0] != '\0' ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
                   "/>\n";
            for (std::size_t k = 0; k < p.sides.size(); ++k) {
                svg += "<circle cx=\"" + number(xAt(p.sides[k])) + "\" cy=\"" +
                       number(yAt(p.mpix[k])) + "\" r=\"3\"/>\n";
            }
            // A leader from the line's end to its label.
            svg += "<line stroke-width=\"1\" x1=\"" + number(xAt(p.sides.back()) + 4.0) +
                   "\" y1=\"" + number(yAt(p.mpix.back())) + "\" x2=\"" + number(labelLeft - 4.0) +
                   "\" y2=\"" + number(labelY[i] - 4.0) + "\"/>\n";
            svg += "<text class=\"label\" stroke=\"none\" x=\"" + number(labelLeft) + "\" y=\"" +
                   number(labelY[i]) + "\">" + xmlText(p.label) + "</text>\n</g>\n";
        }
    }
    return std::max(plotTopHere + plotHeight + 50.0, previous + 20.0);
}

} // namespace

std::string sweepSvg(const std::vector<CaseResult>& results,
                     const std::vector<QuestionAnswer>& answers, const Environment& environment) {
    const std::vector<PathFit> paths = pathFits(results);
    std::size_t longest = 0;
    for (const PathFit& p : paths) {
        longest = std::max(longest, p.label.size());
    }
    std::string body;
    double bottom = 40.0;
    // The first API's identity: OpenGL's renderer where the sweep has OpenGL's cases.
    const std::string identity =
        environment.apiParts.empty() ? std::string() : environment.apiParts[0].identity;
    const std::string renderer = identity.empty() ? std::string("(empty renderer)") : identity;
    for (int load = 0; load < loadCount; ++load) {
        std::vector<PathFit> shown;
        std::vector<bool> strong;
        for (const PathFit& p : paths) {
            const std::string suffix = std::string(" ") + loadNames[load];
            if (p.label.size() > suffix.size() &&
                p.label.compare(p.label.size() - suffix.size(), suffix.size(), suffix) == 0) {
                shown.push_back(p);
                strong.push_back(inAnswer(results, answers, p.label));
            }
        }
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
    const double width = labelLeft + 20.0 + static_cast<double>(longest) * charWidth;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(std::ceil(width)) + "\" height=\"" +
                      number(std::ceil(std::max(bottom, 120.0))) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(plotLeft) + "\" y=\"24\" font-size=\"14\">Read rate against " +
           "rectangle size on " + xmlText(renderer) +
           " (checked cases, median of the rounds)</text>\n";
    if (paths.empty()) {
        svg += "<text x=\"" + number(plotLeft) + "\" y=\"" + number(plotTop + 20.0) +
               "\">no path was measured and checked at four sizes or more</text>\n";
    }
    return svg + body + "</svg>\n";
}

static std::string chartWhole(const SweepView& view, const std::vector<std::string>&) {
    return sweepSvg(view.results, view.answers, view.environment);
}

const FileOutput chartOutput = {"--svg", "also write a chart of Mpix/s against size to FILE",
                                nullptr, chartWhole, true};
