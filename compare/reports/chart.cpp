// SVG chart of a comparison: bars of the medians, whiskers over the runs, a legend of the series.
#include "compare/reports/chart.h"

#include "svgout/svgout.h"
#include "textout/textout.h"

#include <algorithm>
#include <cmath>

namespace {

// Every coordinate and size is written as a whole number, so the SVG attributes carry no decimals.
std::string whole(int value) {
    return std::to_string(value);
}

// Where everything stands, in whole pixels: the chart widens with the number of bars.
struct Layout {
    // barWidth is one series' slot in a group, of which the drawn bar takes all but 2 pixels;
    // groupWidth is one measurement's slots plus 16 pixels of spacing.
    int barWidth = 0;
    int groupWidth = 0;
    int left = 80;
    int top = 50;
    int plotHeight = 360;
    int plotWidth = 0;
    int legendTop = 0;
    int legendLine = 22;
    int width = 0;
    int height = 0;
    double step = 1.0;    // between ticks, Mpix/s
    double axisTop = 5.0; // the axis's highest figure
};

// Bars share a fixed budget of about 880 pixels across the measurements, floored at minBarWidth.
// With 8 measurements and 3 series, (880 / 8 - 16) / 3 = 94 / 3 = 31 pixels (unless minBarWidth is
// larger), so groupWidth = 31 * 3 + 16 = 109 and plotWidth = 872.
Layout layoutOf(const std::vector<Series>& series) {
    Layout l;
    // With no series, count is taken as 1 so the division is defined; the legend then adds no
    // height.
    const int count = std::max<int>(1, static_cast<int>(series.size()));
    l.barWidth = std::max(minBarWidth, (880 / measurementCount - 16) / count);
    l.groupWidth = l.barWidth * count + 16;
    l.plotWidth = l.groupWidth * measurementCount;
    l.legendTop = l.top + l.plotHeight + 50;
    l.width = l.left + l.plotWidth + 20;
    l.height = l.legendTop + l.legendLine * static_cast<int>(series.size()) + 10;
    // Only figures with at least one run count toward the axis. If none has any, the defaults of
    // step 1 and axis top 5 still give a drawable frame.
    double highest = 0.0;
    for (const Series& s : series) {
        for (const Figure& f : s.figures) {
            highest = f.runs > 0 ? std::max(highest, f.max) : highest;
        }
    }
    if (highest > 0.0) {
        // About five ticks up to the highest figure and some room above it.
        l.step = svgRoundStep(highest * 1.15 / 5.0);
        // With highest 40 and a step of 10, the axis tops at ceil(46 / 10) * 10 = 50. Since
        // axisTop is at least highest * 1.15, no bar or whisker rises above the plot.
        l.axisTop = std::ceil(highest * 1.15 / l.step) * l.step;
    }
    return l;
}

// Maps a figure to a y coordinate, with 0 at the bottom of the plot (top + plotHeight = 410 with
// the defaults) and axisTop at top.
int yOf(const Layout& l, double value) {
    return l.top + l.plotHeight - static_cast<int>(std::lround(value / l.axisTop * l.plotHeight));
}

// Text turned upright, so that a label is no wider than the bar it stands on.
std::string upright(int x, int y, int size, const std::string& text) {
    return svgText("text",
                   {{"transform", "translate(" + whole(x) + "," + whole(y) + ") rotate(-90)"},
                    {"font-size", whole(size)}},
                   text);
}

std::string lineSvg(int x1, int y1, int x2, int y2, const char* colour) {
    return svgEmpty("line", {{"x1", whole(x1)},
                             {"y1", whole(y1)},
                             {"x2", whole(x2)},
                             {"y2", whole(y2)},
                             {"stroke", colour}});
}

// The background, the title, the ticks with their grid and the axes.
std::string frameSvg(const Layout& l) {
    std::string svg = svgEmpty("rect", {{"x", "0"},
                                        {"y", "0"},
                                        {"width", whole(l.width)},
                                        {"height", whole(l.height)},
                                        {"fill", "#ffffff"}});
    svg += svgText(
        "text",
        {{"x", whole(l.width / 2)}, {"y", "28"}, {"font-size", "18"}, {"text-anchor", "middle"}},
        "glReadPixels read speed");
    // Adding half a step to the bound absorbs floating-point drift from repeated addition, so the
    // tick at axisTop is still drawn.
    for (double tick = 0.0; tick <= l.axisTop + l.step / 2; tick += l.step) {
        const int y = yOf(l, tick);
        svg += lineSvg(l.left, y, l.left + l.plotWidth, y, "#dddddd");
        svg += svgText("text",
                       {{"x", whole(l.left - 8)},
                        {"y", whole(y + 4)},
                        {"font-size", "12"},
                        {"text-anchor", "end"}},
                       numberText("%g", tick));
    }
    svg +=
        svgText("text",
                {{"transform", "translate(20," + whole(l.top + l.plotHeight / 2) + ") rotate(-90)"},
                 {"font-size", "14"},
                 {"text-anchor", "middle"}},
                "Mpix/s");
    const int bottom = l.top + l.plotHeight;
    return svg + lineSvg(l.left, l.top, l.left, bottom, "#000000") +
           lineSvg(l.left, bottom, l.left + l.plotWidth, bottom, "#000000");
}

// One series' bar of one measurement, with its whisker and figure; "-" or "ERR" where it has none.
std::string barSvg(const Layout& l, const Series& s, std::size_t index, int barLeft,
                   const Figure& f) {
    // The centre is that of the drawn bar, whose width is barWidth - 2.
    const int centre = barLeft + (l.barWidth - 2) / 2;
    const int bottom = l.top + l.plotHeight;
    // A figure without runs gets no bar, only a small upright mark: "ERR" when a GL error was
    // recorded and "-" otherwise.
    if (f.runs == 0) {
        return upright(centre + 4, bottom - 4, 10, f.error != 0 ? "ERR" : "-");
    }
    const int y = yOf(l, f.median);
    std::string svg =
        svgAround("rect",
                  {{"x", whole(barLeft)},
                   {"y", whole(y)},
                   {"width", whole(l.barWidth - 2)},
                   {"height", whole(bottom - y)},
                   {"fill", svgColour(index)}},
                  svgTitle(s.label + ": " + numberText("%.1f", f.median) + " Mpix/s"));
    // The whisker is drawn only when there are several runs. It is a vertical line from min to
    // max, with 7-pixel caps at each end.
    if (f.runs > 1) {
        const std::string low = whole(yOf(l, f.min));
        const std::string high = whole(yOf(l, f.max));
        const std::string left = whole(centre - 3);
        const std::string right = whole(centre + 4);
        svg += svgEmpty("path",
                        {{"d", "M" + whole(centre) + " " + low + "V" + high + "M" + left + " " +
                                   low + "H" + right + "M" + left + " " + high + "H" + right},
                         {"stroke", "#000000"},
                         {"fill", "none"}});
    }
    // The label is placed 4 pixels above the highest run rather than the median, so it clears the
    // whisker.
    return svg + upright(centre + 4, yOf(l, f.max) - 4, 11, numberText("%.1f", f.median));
}

// A measurement's bars, one per series, and its name under them.
std::string measurementSvg(const Layout& l, const std::vector<Series>& series, int m) {
    // The extra 8 pixels are half the group's 16 spare pixels, which centres the bars within the
    // group. figures[m] assumes each series holds a figure for every measurement.
    const int groupLeft = l.left + m * l.groupWidth + 8;
    std::string svg;
    for (std::size_t i = 0; i < series.size(); ++i) {
        svg += barSvg(l, series[i], i, groupLeft + static_cast<int>(i) * l.barWidth,
                      series[i].figures[m]);
    }
    return svg + svgText("text",
                         {{"x", whole(l.left + m * l.groupWidth + l.groupWidth / 2)},
                          {"y", whole(l.top + l.plotHeight + 20)},
                          {"font-size", "13"},
                          {"text-anchor", "middle"}},
                         measurementName(m));
}

std::string legendSvg(const Layout& l, const std::vector<Series>& series) {
    std::string svg;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const int y = l.legendTop + static_cast<int>(i) * l.legendLine;
        // Only grouped series get their note, in parentheses, after the label.
        const std::string runs = series[i].grouped ? " (" + series[i].note + ")" : "";
        svg += svgEmpty("rect", {{"x", whole(l.left)},
                                 {"y", whole(y)},
                                 {"width", "14"},
                                 {"height", "14"},
                                 {"fill", svgColour(i)}});
        svg +=
            svgText("text", {{"x", whole(l.left + 22)}, {"y", whole(y + 12)}, {"font-size", "13"}},
                    series[i].label + runs);
    }
    return svg;
}

} // namespace

std::string comparisonSvg(const std::vector<Series>& series) {
    const Layout l = layoutOf(series);
    std::string svg = svgStart({{"width", whole(l.width)},
                                {"height", whole(l.height)},
                                {"viewBox", "0 0 " + whole(l.width) + " " + whole(l.height)},
                                {"font-family", "sans-serif"},
                                {"shape-rendering", "crispEdges"}});
    // SVG paints in document order, so the frame goes first: that way the grid lines lie behind
    // the bars rather than across them.
    svg += frameSvg(l);
    for (int m = 0; m < measurementCount; ++m) {
        svg += measurementSvg(l, series, m);
    }
    return svg + legendSvg(l, series) + svgEnd();
}
