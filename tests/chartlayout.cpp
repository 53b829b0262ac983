// Headless Chromium on a chart the programs draw (chartlayout.h).
#include "chartlayout.h"

#include "support.h"

#include <cstdio>
#include <cstdlib>

// The shared part of every Chromium command line; it ends in a space so that callers can append
// their profile and action directly, as layOutChartTexts does below.
const char* const headlessChromium =
    "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
    "--disable-background-networking --disable-component-update --disable-sync ";

namespace {

// The page: the chart, and a script that writes what it found of the texts' boxes below it.
std::string layoutPage(const std::string& svg) {
    // The script counts a pair as overlapping only when their boxes cross by more than half a
    // pixel on both axes, so boxes that merely touch are not counted. A text counts as outside
    // when any edge of its box passes the bounding box of the first svg.
    return "<!DOCTYPE html><html><body style=\"margin:0\">" + svg +
           "<pre id=\"result\"></pre><script>\n"
           "const chart = document.querySelector('svg').getBoundingClientRect();\n"
           "const boxes = [...document.querySelectorAll('svg text')]\n"
           "    .map(t => t.getBoundingClientRect());\n"
           "let overlaps = 0, outside = 0;\n"
           "for (let i = 0; i < boxes.length; ++i) {\n"
           "  const a = boxes[i];\n"
           "  if (a.left < chart.left || a.right > chart.right || a.top < chart.top ||\n"
           "      a.bottom > chart.bottom) ++outside;\n"
           "  for (let j = i + 1; j < boxes.length; ++j) {\n"
           "    const b = boxes[j];\n"
           "    if (a.left < b.right - 0.5 && b.left < a.right - 0.5 &&\n"
           "        a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) ++overlaps;\n"
           "  }\n"
           "}\n"
           "document.getElementById('result').textContent =\n"
           "    'texts=' + boxes.length + ' overlaps=' + overlaps + ' outside=' + outside;\n"
           "</script></body></html>\n";
}

} // namespace

::testing::AssertionResult layOutChartTexts(const std::string& svg, const std::string& dir,
                                            const std::string& chromium, ChartTexts& found) {
    writeFile(dir + "/labels.html", layoutPage(svg));
    // --dump-dom prints the page's DOM after its script has run, so the result line is already
    // filled in; the output goes to dom.txt and the profile stays inside dir.
    const std::string command = chromium + "--user-data-dir=" + dir +
                                "/profile --dump-dom file://" + dir + "/labels.html > " + dir +
                                "/dom.txt 2>/dev/null";
    // A non-zero status covers both a missing browser and a failed run, and neither leaves a
    // usable dom.txt.
    const int status = std::system(command.c_str());
    if (status != 0) {
        return ::testing::AssertionFailure() << "Chromium ended with status " << status;
    }
    const std::string dom = readFile(dir + "/dom.txt");
    const std::size_t at = dom.find("texts=");
    if (at == std::string::npos) {
        return ::testing::AssertionFailure() << "no count of texts in " << dom.substr(0, 300);
    }
    // All three counts must parse, because sscanf stops at the first mismatch. On failure, found
    // may already hold the counts that did parse.
    if (std::sscanf(dom.c_str() + at, "texts=%d overlaps=%d outside=%d", &found.texts,
                    &found.overlaps, &found.outside) != 3) {
        return ::testing::AssertionFailure() << "not three counts: " << dom.substr(at, 100);
    }
    return ::testing::AssertionSuccess();
}
