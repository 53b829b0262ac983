// The sweep's chart: Mpix/s against the rectangle's side, log-log, one labelled line per path.
#include "sweep/output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Draws the path fits from pathFits as one SVG string. Both axes span whole decades around the
// data, and sides and rates are mapped through log10 into a fixed plot box. Each path gets a
// coloured polyline with dots and a leader to its label. Labels are stacked in a column to the
// right of the plot, pushed apart so none overlaps the one above, and the picture grows wider or
// taller to hold the longest and lowest label.
const char* const lineColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                   "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79"};
// Ten colours, so path 12 takes colour 12 % 10 = 2 and dash pattern 12 / 10 = 1.
const int colourCount = sizeof lineColours / sizeof lineColours[0];
// Past the colours, lines are told apart by their dashes too.
const char* const dashes[] = {"", "6,3", "2,3"};

const double plotLeft = 70.0;
const double plotTop = 50.0;
const double plotWidth = 560.0;
const double plotHeight = 400.0;
// The label column starts 40 px right of the plot box, which leaves room for the leaders.
const double labelLeft = plotLeft + plotWidth + 40.0;
const double labelGap = 15.0; // from one label's baseline to the next: 12 px text, no overlap
const double charWidth = 7.5; // a generous width of a 12 px sans-serif character

// One decimal for every coordinate, so 70 prints as "70.0".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Only &, < and > are escaped, which is enough because the text is only ever placed as element
// content, never inside an attribute.
std::string xmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

// Decades that hold every value.
void decades(double low, double high, double& first, double& last) {
    // Example: values from 3 to 450 give first 0 and last 3, an axis from 1 to 1000.
    first = std::floor(std::log10(low));
    last = std::ceil(std::log10(high));
    // When low and high are the same exact power of ten, say both 100, first and last would both
    // be 2; a one-decade span keeps the divisions in xAt and yAt from dividing by zero.
    if (last <= first) {
        last = first + 1.0;
    }
}

std::string tickText(double value) {
    char text[32];
    // Ticks at 1 or above print as whole numbers ("1000"); below 1, %g prints 0.01 as "0.01".
    std::snprintf(text, sizeof text, value >= 1.0 ? "%.0f" : "%g", value);
    return text;
}

} // namespace

std::string sweepSvg(const std::vector<CaseResult>& results) {
    const std::vector<PathFit> paths = pathFits(results);
    // Start values that the first real side or rate replaces.
    double lowSide = 1e300;
    double highSide = 0.0;
    double lowRate = 1e300;
    double highRate = 0.0;
    std::size_t longest = 0;
    for (const PathFit& p : paths) {
        for (std::size_t i = 0; i < p.sides.size(); ++i) {
            lowSide = std::min(lowSide, p.sides[i]);
            highSide = std::max(highSide, p.sides[i]);
            // Rates are floored at 1e-6 so a zero rate still has a finite log10; yAt applies the
            // same floor.
            lowRate = std::min(lowRate, std::max(p.mpix[i], 1e-6));
            highRate = std::max(highRate, p.mpix[i]);
        }
        longest = std::max(longest, p.label.size());
    }
    // Labels of the line ends, top to bottom by their line's last point, pushed apart.
    double xFirst = 0.0;
    double xLast = 1.0;
    double yFirst = 0.0;
    double yLast = 1.0;
    // Without paths the spans stay 0 to 1, and the chart returns before any point is mapped.
    if (!paths.empty()) {
        decades(lowSide, highSide, xFirst, xLast);
        decades(lowRate, highRate, yFirst, yLast);
    }
    auto xAt = [&](double side) {
        // Example: xFirst 0, xLast 3, side 100: 70 + 2/3 × 560 = 443.3.
        return plotLeft + (std::log10(side) - xFirst) / (xLast - xFirst) * plotWidth;
    };
    auto yAt = [&](double rate) {
        // SVG's y grows downward, so a rate's height is subtracted from the plot's bottom edge.
        return plotTop + plotHeight -
               (std::log10(std::max(rate, 1e-6)) - yFirst) / (yLast - yFirst) * plotHeight;
    };
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Highest end rate first, which is the topmost end on screen, so the labels are placed top to
    // bottom.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return paths[a].mpix.back() > paths[b].mpix.back();
    });
    std::vector<double> labelY(paths.size(), 0.0);
    double previous = -1e300;
    for (const std::size_t i : order) {
        const double wanted = yAt(paths[i].mpix.back()) + 4.0; // baseline near the line's end
        // A label sits at its wanted height unless that is within labelGap of the label above;
        // then it is pushed down. Example: wanted 100 then 105 gives 100 then 115.
        labelY[i] = std::max(wanted, previous + labelGap);
        previous = labelY[i];
    }
    // The picture grows taller when pushed labels run below the axis title, which sits 40 px under
    // the plot.
    const double bottom = std::max(plotTop + plotHeight + 50.0, previous + 20.0);
    // Room for the label column plus a 20 px margin; a 20-character label adds 150 px.
    const double width = labelLeft + 20.0 + static_cast<double>(longest) * charWidth;

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(std::ceil(width)) + "\" height=\"" + number(std::ceil(bottom)) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(plotLeft) +
           "\" y=\"24\" font-size=\"14\">Read rate against rectangle size (checked cases, "
           "median of the repeats)</text>\n";
    // The title is written even here, so an empty chart still says what it would show.
    if (paths.empty()) {
        svg += "<text x=\"" + number(plotLeft) + "\" y=\"" + number(plotTop + 20.0) +
               "\">no path was measured and checked at four sizes or more</text>\n</svg>\n";
        return svg;
    }
    // Axes, decade grid and tick labels.
    svg += "<g stroke=\"#cccccc\">\n";
    // One grid line per whole power from first to last inclusive; d starts whole and steps by
    // exactly 1.0, so the last decade is reached.
    for (double d = xFirst; d <= xLast; d += 1.0) {
        const double x = xAt(std::pow(10.0, d));
        svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(plotTop) + "\" x2=\"" + number(x) +
               "\" y2=\"" + number(plotTop + plotHeight) + "\"/>\n";
    }
    for (double d = yFirst; d <= yLast; d += 1.0) {
        const double y = yAt(std::pow(10.0, d));
        svg += "<line x1=\"" + number(plotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
               number(plotLeft + plotWidth) + "\" y2=\"" + number(y) + "\"/>\n";
    }
    // The x ticks sit low enough to clear the lowest y tick at the corner.
    svg += "</g>\n<g text-anchor=\"middle\">\n";
    // Tick labels sit 20 px below the plot, under the x grid lines drawn above.
    for (double d = xFirst; d <= xLast; d += 1.0) {
        svg += "<text x=\"" + number(xAt(std::pow(10.0, d))) + "\" y=\"" +
               number(plotTop + plotHeight + 20.0) + "\">" + tickText(std::pow(10.0, d)) +
               "</text>\n";
    }
    svg += "<text x=\"" + number(plotLeft + plotWidth / 2.0) + "\" y=\"" +
           number(plotTop + plotHeight + 40.0) +
           "\">rectangle side in pixels (square), logarithmic</text>\n</g>\n";
    svg += "<g text-anchor=\"end\">\n";
    for (double d = yFirst; d <= yLast; d += 1.0) {
        svg += "<text x=\"" + number(plotLeft - 6.0) + "\" y=\"" +
               number(yAt(std::pow(10.0, d)) + 4.0) + "\">" + tickText(std::pow(10.0, d)) +
               "</text>\n";
    }
    // Rotating about the title's own anchor point turns the y-axis title in place to read bottom
    // to top.
    svg += "</g>\n<text x=\"14\" y=\"" + number(plotTop + plotHeight / 2.0) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " +
           number(plotTop + plotHeight / 2.0) + ")\">Mpix/s, logarithmic</text>\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const PathFit& p = paths[i];
        const std::string colour = lineColours[i % colourCount];
        // The dash pattern changes only after the ten colours are used up; after 30 paths colours
        // and dashes repeat together.
        const char* dash = dashes[(i / colourCount) % 3];
        std::string points;
        for (std::size_t k = 0; k < p.sides.size(); ++k) {
            points += (k == 0 ? "" : " ") + number(xAt(p.sides[k])) + "," + number(yAt(p.mpix[k]));
        }
        svg += "<g class=\"path\" stroke=\"";
        svg += colour;
        svg += "\" fill=\"";
        svg += colour;
        svg += "\">\n";
        svg += "<polyline fill=\"none\" stroke-width=\"2\" points=\"" + points + "\"" +
               (dash[0] != '\0' ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + "/>\n";
        for (std::size_t k = 0; k < p.sides.size(); ++k) {
            svg += "<circle cx=\"" + number(xAt(p.sides[k])) + "\" cy=\"" + number(yAt(p.mpix[k])) +
                   "\" r=\"3\"/>\n";
        }
        // A leader from the line's end to its label.
        svg += "<line stroke-width=\"1\" x1=\"" + number(xAt(p.sides.back()) + 4.0) + "\" y1=\"" +
               number(yAt(p.mpix.back())) + "\" x2=\"" + number(labelLeft - 4.0) + "\" y2=\"" +
               number(labelY[i] - 4.0) + "\"/>\n";
        // stroke="none" overrides the group's stroke, so the label is only filled in the path's
        // colour, and its text goes through xmlText.
        svg += "<text class=\"label\" stroke=\"none\" x=\"" + number(labelLeft) + "\" y=\"" +
               number(labelY[i]) + "\">" + xmlText(p.label) + "</text>\n</g>\n";
    }
    return svg + "</svg>\n";
}
