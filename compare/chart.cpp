// SVG chart of a comparison: bars of the medians, whiskers over the runs, a legend of the series.
#include "compare/chart.h"

#include "textout/textout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// A round step for about five ticks up to `top`: 1, 2 or 5 times a power of ten.
double tickStep(double top) {
    // The step aims at about five intervals, so the rough step is a fifth of top, and power is the
    // largest power of ten not above it. For top 115, rough is 23 and power is 10; 10 and 20 fall
    // short, so 50 is returned. The only caller passes a positive top.
    const double rough = top / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            return m * power;
        }
    }
    // Reached when rough is more than five times power: for top 35, rough is 7 and power is 1, 5
    // falls short, so the step is 10.
    return 10.0 * power;
}

// Distinct hues, and no grey that antialiased text could also give.
const char* const chartColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79",
                                    "#e7ba52", "#637939", "#ad494a", "#7b4173", "#3182bd",
                                    "#e6550d", "#31a354", "#756bb1", "#843c39", "#9c9ede"};
// Series past the end of the table reuse its colours from the start, through i % colourCount.
const std::size_t colourCount = sizeof chartColours / sizeof chartColours[0];

} // namespace

// Lays out one group per measurement with one bar per series, then one legend line per series
// below the plot. Each series must hold a figure for every index below measurementCount, since
// figures[m] is read unchecked.
std::string comparisonSvg(const std::vector<Series>& series) {
    // At least one, so the bar width division has a divisor even with no series; the legend then
    // simply gets no lines.
    const int count = std::max<int>(1, static_cast<int>(series.size()));
    // Each group is given what an 880-pixel plot would allow, less a 16-pixel margin, but a bar
    // never falls below minBarWidth. Because groupWidth and plotWidth are built up from barWidth,
    // the plot and the image widen when that floor applies.
    const int barWidth = std::max(minBarWidth, (880 / measurementCount - 16) / count);
    const int groupWidth = barWidth * count + 16;
    const int left = 80;
    const int right = 20;
    const int top = 50;
    const int plotHeight = 360;
    const int plotWidth = groupWidth * measurementCount;
    const int legendTop = top + plotHeight + 50;
    const int legendLine = 22;
    const int width = left + plotWidth + right;
    const int height = legendTop + legendLine * static_cast<int>(series.size()) + 10;

    // Only figures with runs feed the scale, and they feed it through their max rather than their
    // median, so the top of every whisker fits under the axis.
    double highest = 0.0;
    for (const Series& s : series) {
        for (const Figure& f : s.figures) {
            if (f.runs > 0) {
                highest = std::max(highest, f.max);
            }
        }
    }
    // The axis reaches 15 per cent above the highest figure, rounded up to a whole number of
    // steps: a highest of 100 gives 115, a step of 50 and an axisTop of 150. With no figure, the
    // axis runs from 0 to 5 in steps of 1.
    const double step = highest > 0.0 ? tickStep(highest * 1.15) : 1.0;
    const double axisTop = highest > 0.0 ? std::ceil(highest * 1.15 / step) * step : 5.0;
    // SVG y grows downwards: with axisTop 150, the value 75 lands half way up the 360-pixel plot,
    // at 50 + 360 - 180 = 230.
    const auto yOf = [&](double value) {
        return top + plotHeight - static_cast<int>(std::lround(value / axisTop * plotHeight));
    };
    // Text turned upright, so that a label is no wider than the bar it stands on.
    const auto upright = [](int x, int y, int size) {
        return "<text transform=\"translate(" + std::to_string(x) + "," + std::to_string(y) +
               ") rotate(-90)\" font-size=\"" + std::to_string(size) + "\">";
    };

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"sans-serif\" shape-rendering=\"crispEdges\">\n";
    svg << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height
        << "\" fill=\"#ffffff\"/>\n";
    svg << "<text x=\"" << width / 2 << "\" y=\"28\" font-size=\"18\" text-anchor=\"middle\">"
        << "glReadPixels read speed</text>\n";
    // Half a step of slack keeps the last tick, axisTop itself, when repeated additions of step
    // land just above it.
    for (double tick = 0.0; tick <= axisTop + step / 2; tick += step) {
        const int y = yOf(tick);
        svg << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << left + plotWidth
            << "\" y2=\"" << y << "\" stroke=\"#dddddd\"/>\n";
        svg << "<text x=\"" << left - 8 << "\" y=\"" << y + 4
            << "\" font-size=\"12\" text-anchor=\"end\">" << numberText("%g", tick) << "</text>\n";
    }
    svg << "<text transform=\"translate(20," << top + plotHeight / 2
        << ") rotate(-90)\" font-size=\"14\" text-anchor=\"middle\">Mpix/s</text>\n";
    svg << "<line x1=\"" << left << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\""
        << top + plotHeight << "\" stroke=\"#000000\"/>\n";
    svg << "<line x1=\"" << left << "\" y1=\"" << top + plotHeight << "\" x2=\"" << left + plotWidth
        << "\" y2=\"" << top + plotHeight << "\" stroke=\"#000000\"/>\n";

    for (int m = 0; m < measurementCount; ++m) {
        const int groupLeft = left + m * groupWidth + 8;
        for (std::size_t i = 0; i < series.size(); ++i) {
            const Figure& f = series[i].figures[m];
            const int barLeft = groupLeft + static_cast<int>(i) * barWidth;
            // The drawn bar is barWidth - 2 wide, which leaves a 2-pixel gap before the next
            // series, and centre is taken over the drawn part.
            const int centre = barLeft + (barWidth - 2) / 2;
            // A figure without runs gets no bar, only an upright mark at the foot of the plot: ERR
            // when it holds an error, a dash otherwise.
            if (f.runs == 0) {
                svg << upright(centre + 4, top + plotHeight - 4, 10) << (f.error != 0 ? "ERR" : "-")
                    << "</text>\n";
                continue;
            }
            const int y = yOf(f.median);
            svg << "<rect x=\"" << barLeft << "\" y=\"" << y << "\" width=\"" << barWidth - 2
                << "\" height=\"" << top + plotHeight - y << "\" fill=\""
                << chartColours[i % colourCount] << "\"><title>" << xmlText(series[i].label) << ": "
                << numberText("%.1f", f.median) << " Mpix/s</title></rect>\n";
            // Only two or more runs get a whisker: a vertical line from min to max, with a 7-pixel
            // cap across each end.
            if (f.runs > 1) {
                const int low = yOf(f.min);
                const int high = yOf(f.max);
                svg << "<path d=\"M" << centre << " " << low << "V" << high << "M" << centre - 3
                    << " " << low << "H" << centre + 4 << "M" << centre - 3 << " " << high << "H"
                    << centre + 4 << "\" stroke=\"#000000\" fill=\"none\"/>\n";
            }
            // The value label stands above yOf(f.max) rather than above the bar, so it clears the
            // whisker.
            svg << upright(centre + 4, yOf(f.max) - 4, 11) << numberText("%.1f", f.median)
                << "</text>\n";
        }
        svg << "<text x=\"" << left + m * groupWidth + groupWidth / 2 << "\" y=\""
            << top + plotHeight + 20 << "\" font-size=\"13\" text-anchor=\"middle\">"
            << measurementName(m) << "</text>\n";
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        const int y = legendTop + static_cast<int>(i) * legendLine;
        // Only grouped series carry their note into the legend, in brackets after the label.
        const std::string runs = series[i].grouped ? " (" + series[i].note + ")" : "";
        svg << "<rect x=\"" << left << "\" y=\"" << y << "\" width=\"14\" height=\"14\" fill=\""
            << chartColours[i % colourCount] << "\"/>\n";
        svg << "<text x=\"" << left + 22 << "\" y=\"" << y + 12 << "\" font-size=\"13\">"
            << xmlText(series[i].label + runs) << "</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}
