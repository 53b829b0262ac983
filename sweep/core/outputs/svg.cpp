// The sweep's chart as one document: its title, then what the answer says, a forest plot a
// question (forest.cpp), then the size ladder, a panel per load (ladder.cpp).
#include "sweep/core/outputs/chart.h"
#include "sweep/core/outputs/files.h"

#include <algorithm>
#include <cmath>

// Attribute pairs placing an element at a point, each number written by svgNumber.
SvgAttributes at(double x, double y) {
    return {{"x", svgNumber(x)}, {"y", svgNumber(y)}};
}

SvgAttributes from(double x1, double y1, double x2, double y2) {
    return {
        {"x1", svgNumber(x1)}, {"y1", svgNumber(y1)}, {"x2", svgNumber(x2)}, {"y2", svgNumber(y2)}};
}

namespace {

// Passed to chartOutput below; it ignores its list of strings and renders the model whole.
std::string chartWhole(const SweepModel& model, const std::vector<std::string>&) {
    return sweepSvg(model);
}

} // namespace

std::string sweepSvg(const SweepModel& m) {
    // The first API's identity: OpenGL's renderer where the sweep has OpenGL's cases.
    const std::string identity =
        m.environment.apiParts.empty() ? std::string() : m.environment.apiParts[0].identity;
    const std::string renderer = identity.empty() ? std::string("(empty renderer)") : identity;
    const std::string title = "The answer and the read rate against rectangle size on " + renderer +
                              " (checked cases, median of the rounds)";
    // A first width from the title at 8.5 units a character, after the left margin and 20 more;
    // the forests and ladders receive it too.
    double width = chartLeft + 20.0 + static_cast<double>(title.size()) * 8.5;
    std::string body;
    // The forests start at 36, below the title's baseline at 24; each call returns the y where the
    // next part may start.
    double bottom = forests(body, m, 36.0, width);
    bottom = ladders(body, m, bottom, width);
    // The size is rounded up, with a height of at least 120 so that a chart with no panels still
    // shows its title.
    std::string svg = svgStart({{"width", svgNumber(std::ceil(width))},
                                {"height", svgNumber(std::ceil(std::max(bottom, 120.0)))},
                                {"font-family", "sans-serif"},
                                {"font-size", "12"}});
    // The white background goes first so that it lies behind everything drawn after it.
    svg += svgEmpty("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    svg += svgText("text", {{"x", svgNumber(chartLeft)}, {"y", "24"}, {"font-size", "14"}}, title);
    return svg + body + svgEnd();
}

std::string sweepSvg(const std::vector<CaseResult>& results,
                     const std::vector<QuestionAnswer>& answers, const Environment& environment) {
    // For callers holding bare results: the model is made with 0 rounds run and no --fps.
    return sweepSvg(sweepModelOf(results, answers, environment, 0));
}

const FileOutput chartOutput = {
    "--svg",
    "also write a chart of the answer (each path against the fastest, by verdict) and of Mpix/s "
    "against size to FILE",
    nullptr, chartWhole, true};
