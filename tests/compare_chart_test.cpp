// The comparison chart as a browser shows it: headless Chromium renders the SVG to PNG, and the
// bars are found by their colours.
#include "compare/reports/chart.h"
#include "compare/reports/reader.h"
#include "compare/reports/series.h"

#include "support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string fixtures = KESTRO_FIXTURES;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    unsigned int at(int x, int y) const {
        // Pixels are stored as three bytes in rows; for example, x=2 and y=1 in a 10-pixel-wide
        // image start at byte (1*10+2)*3 = 36.
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        // Packs the pixel as 0xRRGGBB so it can be compared directly with parseColour's result.
        return static_cast<unsigned int>(p[0]) << 16 | static_cast<unsigned int>(p[1]) << 8 | p[2];
    }
};

Image loadPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // On failure the image keeps a width of 0, which the tests catch with their assertions on
    // width.
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return image;
    }
    // The format is set after the header has been read, so libpng converts whatever the file holds
    // into three bytes per pixel, the layout that Image::at expects.
    png.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so it must come after the line above.
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        image.rgb.clear();
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

unsigned int parseColour(const std::string& svg, std::size_t at) {
    // Reads the six hex digits that follow the '#' at `at`, for example "#1f77b4" gives 0x1f77b4.
    return static_cast<unsigned int>(std::strtoul(svg.substr(at + 1, 6).c_str(), nullptr, 16));
}

// A bar: a run of columns whose pixels of one colour reach down to the same row.
struct Bar {
    int left;
    int bottom;
    int height;
    int width;
};

// Columns are scanned left to right, so bars come out in the order they stand on screen. A bar's
// height is the count of matching pixels in its first column, whether or not they are contiguous.
std::vector<Bar> barsOf(const Image& image, unsigned int colour) {
    std::vector<Bar> bars;
    int previousHeight = 0;
    for (int x = 0; x < image.width; ++x) {
        int height = 0;
        int bottom = -1;
        for (int y = 0; y < image.height; ++y) {
            if (image.at(x, y) == colour) {
                ++height;
                bottom = y;
            }
        }
        // A column starts a new bar when the previous column had none of the colour or its lowest
        // pixel differs; for example, bottoms 300, 300, 300, 250 give bars 3 and 1 wide.
        if (height > 0 && (previousHeight == 0 || bars.empty() || bars.back().bottom != bottom)) {
            bars.push_back({x, bottom, height, 1});
        } else if (height > 0) {
            ++bars.back().width;
        }
        previousHeight = height;
    }
    return bars;
}

// Scale factor 1 and hidden scrollbars make one SVG unit one screenshot pixel, so measured heights
// can be set against the SVG's own size.
const std::string chromium =
    "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
    "--disable-background-networking --disable-component-update --disable-sync "
    "--hide-scrollbars --force-device-scale-factor=1 ";

// The size an SVG says it has.
bool svgSize(const std::string& svg, int& width, int& height) {
    // This matches only when the SVG begins with exactly this opening tag, and succeeds only when
    // both numbers are read.
    return std::sscanf(svg.c_str(),
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\"",
                       &width, &height) == 2;
}

// The chart as Chromium draws it, in a fresh profile under `dir`.
Image render(const std::string& svg, const std::string& dir) {
    int width = 0;
    int height = 0;
    writeFile(dir + "/chart.svg", svg);
    if (!svgSize(svg, width, height)) {
        return {};
    }
    // The window takes the SVG's declared size, so the screenshot is the same size as the chart,
    // which the first test asserts.
    const std::string command = chromium + "--user-data-dir=" + dir +
                                "/profile --window-size=" + std::to_string(width) + "," +
                                std::to_string(height) + " --screenshot=" + dir +
                                "/chart.png file://" + dir + "/chart.svg >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return loadPng(dir + "/chart.png");
}

// Each series' colour, in legend order, as the chart names it.
std::vector<unsigned int> legendColours(const std::string& svg) {
    std::vector<unsigned int> colours;
    // Legend swatches are the only 14×14 rects, and each one's colour is the next '#' after the
    // match. The search resumes one character on, so every swatch is found in document order.
    for (std::size_t at = svg.find("width=\"14\" height=\"14\" fill=\""); at != std::string::npos;
         at = svg.find("width=\"14\" height=\"14\" fill=\"", at + 1)) {
        colours.push_back(parseColour(svg, svg.find('#', at)));
    }
    return colours;
}

TEST(CompareChart, showsEveryBarInItsLegendColourAtItsHeight) {
    std::vector<Report> reports(3);
    const char* names[] = {"full.txt", "escape.txt", "rejected.txt"};
    for (int i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(loadReport(fixtures + "/" + names[i], reports[i], error)) << error;
    }
    const std::string svg = comparisonSvg(seriesOfReports(reports));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(svgSize(svg, width, height));
    const Image image = render(svg, makeTempDir());
    ASSERT_EQ(image.width, width);

    // The test pairs colours[r] with reports[r], relying on the legend listing series in report
    // order.
    const std::vector<unsigned int> colours = legendColours(svg);
    ASSERT_EQ(colours.size(), 3u);

    // Bars share the baseline; the legend's swatch of each colour stands lower down.
    std::map<int, int> bottoms;
    std::vector<std::vector<Bar>> bars;
    for (const unsigned int colour : colours) {
        bars.push_back(barsOf(image, colour));
        for (const Bar& b : bars.back()) {
            ++bottoms[b.bottom];
        }
    }
    // The baseline is the bottom row shared by the most bars; on a tie the smaller row number
    // wins, because the comparison is strict.
    int baseline = 0;
    for (const auto& [bottom, count] : bottoms) {
        baseline = count > bottoms[baseline] ? bottom : baseline;
    }
    // Every bar on the baseline, with the value it stands for.
    std::vector<std::pair<double, int>> valueAndHeight;
    for (std::size_t r = 0; r < reports.size(); ++r) {
        std::vector<double> values;
        for (const Measurement& m : reports[r].measurements) {
            // Only measurements that are present and have no error are expected to show as bars.
            if (m.present && m.error == 0) {
                values.push_back(m.mpix);
            }
        }
        std::vector<Bar> onBaseline;
        for (const Bar& b : bars[r]) {
            if (b.bottom == baseline) {
                onBaseline.push_back(b);
            }
        }
        ASSERT_EQ(onBaseline.size(), values.size()) << "report " << r;
        // Exactly one bar of each colour lies off the baseline, and that bar is the legend swatch.
        ASSERT_EQ(bars[r].size(), values.size() + 1) << "the legend swatch of report " << r;
        // Bars on the baseline are in left-to-right order, and they are paired with measurements
        // in their stored order.
        for (std::size_t i = 0; i < values.size(); ++i) {
            valueAndHeight.emplace_back(values[i], onBaseline[i].height);
        }
    }
    // Heights in the ratio of the values, scaled by the tallest bar.
    const auto tallest = *std::max_element(valueAndHeight.begin(), valueAndHeight.end());
    // For example, if the largest value is 200 Mpix/s drawn 400 pixels tall, that gives 2 pixels
    // per Mpix/s, and a 50 Mpix/s bar must be 100 ± 2 pixels.
    const double pixelsPerMpix = tallest.second / tallest.first;
    for (const auto& [value, barHeight] : valueAndHeight) {
        EXPECT_NEAR(barHeight, value * pixelsPerMpix, 2.0) << value << " Mpix/s";
    }
}

// Twelve implementations of three runs each: the chart widens so that every bar keeps its width,
// each bar carries a whisker up to its highest run, and no two labels overlap.
TEST(CompareChart, groupedRunsShowWhiskersAndTwelveImplementationsStillFit) {
    std::vector<Implementation> implementations;
    const char* const runs[] = {"0.9", "1.0", "1.1"};
    // Implementation i runs at (100 + 50i) times 0.9, 1.0 and 1.1; for example, i = 2 gives 180,
    // 200 and 220. Its three reports share one renderer name.
    for (int i = 0; i < 12; ++i) {
        for (const char* factor : runs) {
            Report report;
            report.vendor = "Vendor";
            report.renderer = "Renderer number " + std::to_string(i + 1);
            report.version = "1.0";
            for (Measurement& m : report.measurements) {
                m.present = true;
                m.mpix = (100.0 + 50.0 * i) * std::atof(factor);
            }
            addRun(implementations, report);
        }
    }
    const std::string svg = comparisonSvg(seriesOfImplementations(implementations));
    const std::string dir = makeTempDir();
    const Image image = render(svg, dir);
    ASSERT_GT(image.width, 0);
    const std::vector<unsigned int> colours = legendColours(svg);
    ASSERT_EQ(colours.size(), 12u);
    // The plot alone, down to where the legend starts.
    const std::size_t legend = svg.find("<rect x=\"80\" y=\"");
    ASSERT_NE(legend, std::string::npos);
    Image plot = image;
    // The offset 16 is the length of `<rect x="80" y="`, so atoi reads the legend's y. Cutting the
    // height there keeps swatches out of barsOf, while `at` still indexes the full-width pixel
    // data.
    plot.height = std::atoi(svg.c_str() + legend + 16);

    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::vector<Bar> bars = barsOf(plot, colours[i]);
        // With the legend cut off, each colour must show exactly one bar per measurement.
        ASSERT_EQ(bars.size(), static_cast<std::size_t>(measurementCount))
            << "implementation " << i;
        for (int m = 0; m < measurementCount; ++m) {
            const Bar& bar = bars[m];
            EXPECT_GE(bar.width, 4) << "implementation " << i << ", measurement " << m;
            // Just above the bar's top: dark in the middle (the whisker), not at its edge.
            const int above = bar.bottom - bar.height;
            const auto dark = [&](int x) {
                const unsigned int c = plot.at(x, above);
                // A pixel counts as dark when every channel is below 0x50.
                return (c >> 16) < 0x50 && (c >> 8 & 0xFF) < 0x50 && (c & 0xFF) < 0x50;
            };
            // Two middle columns are tried because the centre of an even-width bar falls between
            // them.
            EXPECT_TRUE(dark(bar.left + bar.width / 2) || dark(bar.left + bar.width / 2 - 1))
                << "no whisker over implementation " << i << ", measurement " << m;
            // The left edge must stay light, so the whisker is narrower than the bar.
            EXPECT_FALSE(dark(bar.left)) << "implementation " << i << ", measurement " << m;
        }
    }

    // Chromium lays the chart out and counts the labels whose boxes overlap.
    writeFile(dir + "/labels.html",
              "<!DOCTYPE html><html><body style=\"margin:0\">" + svg +
                  "<pre id=\"result\"></pre><script>\n"
                  "const boxes = [...document.querySelectorAll('svg text')]\n"
                  "    .map(t => t.getBoundingClientRect());\n"
                  "let overlaps = 0;\n"
                  "for (let i = 0; i < boxes.length; ++i)\n"
                  "  for (let j = i + 1; j < boxes.length; ++j) {\n"
                  "    const a = boxes[i], b = boxes[j];\n"
                  "    if (a.left < b.right - 0.5 && b.left < a.right - 0.5 &&\n"
                  "        a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) ++overlaps;\n"
                  "  }\n"
                  "document.getElementById('result').textContent =\n"
                  "    'labels=' + boxes.length + ' overlaps=' + overlaps;\n"
                  "</script></body></html>\n");
    // This uses a second profile, separate from the one render created in the same dir.
    const std::string command = chromium + "--user-data-dir=" + dir +
                                "/profile2 --dump-dom file://" + dir + "/labels.html > " + dir +
                                "/dom.txt 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string dom = readFile(dir + "/dom.txt");
    int labels = 0;
    int overlaps = -1;
    const std::size_t at = dom.find("labels=");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 300);
    ASSERT_EQ(std::sscanf(dom.c_str() + at, "labels=%d overlaps=%d", &labels, &overlaps), 2);
    // The expected minimum is one text per bar, one per legend entry and one per measurement
    // group.
    EXPECT_GE(labels, 12 * measurementCount + 12 + measurementCount) << "bars, legend, groups";
    EXPECT_EQ(overlaps, 0);
}

} // namespace
