// The comparison chart as a browser shows it: headless Chromium renders the SVG to PNG, and the
// bars are found by their colours.
#include "compare/compare.h"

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
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return static_cast<unsigned int>(p[0]) << 16 | static_cast<unsigned int>(p[1]) << 8 | p[2];
    }
};

Image loadPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return image;
    }
    png.format = PNG_FORMAT_RGB;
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
    return static_cast<unsigned int>(std::strtoul(svg.substr(at + 1, 6).c_str(), nullptr, 16));
}

// A bar: a run of columns whose pixels of one colour reach down to the same row.
struct Bar {
    int left;
    int bottom;
    int height;
};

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
        if (height > 0 && (previousHeight == 0 || bars.empty() || bars.back().bottom != bottom)) {
            bars.push_back({x, bottom, height});
        }
        previousHeight = height;
    }
    return bars;
}

TEST(CompareChart, showsEveryBarInItsLegendColourAtItsHeight) {
    std::vector<Report> reports(3);
    const char* names[] = {"full.txt", "escape.txt", "rejected.txt"};
    for (int i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(loadReport(fixtures + "/" + names[i], reports[i], error)) << error;
    }
    const std::string svg = comparisonSvg(reports);
    const std::string dir = makeTempDir();
    writeFile(dir + "/chart.svg", svg);

    // The size the chart says it has.
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(svg.c_str(),
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" "
                          "height=\"%d\"",
                          &width, &height),
              2);
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--hide-scrollbars --force-device-scale-factor=1 --user-data-dir=" +
        dir + "/profile --window-size=" + std::to_string(width) + "," + std::to_string(height) +
        " --screenshot=" + dir + "/chart.png file://" + dir + "/chart.svg >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Image image = loadPng(dir + "/chart.png");
    ASSERT_EQ(image.width, width);

    // Each report's colour, in legend order, as the chart names it.
    std::vector<unsigned int> colours;
    for (std::size_t at = svg.find("width=\"14\" height=\"14\" fill=\""); at != std::string::npos;
         at = svg.find("width=\"14\" height=\"14\" fill=\"", at + 1)) {
        colours.push_back(parseColour(svg, svg.find('#', at)));
    }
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
    int baseline = 0;
    for (const auto& [bottom, count] : bottoms) {
        baseline = count > bottoms[baseline] ? bottom : baseline;
    }
    // Every bar on the baseline, with the value it stands for.
    std::vector<std::pair<double, int>> valueAndHeight;
    for (std::size_t r = 0; r < reports.size(); ++r) {
        std::vector<double> values;
        for (const Measurement& m : reports[r].measurements) {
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
        ASSERT_EQ(bars[r].size(), values.size() + 1) << "the legend swatch of report " << r;
        for (std::size_t i = 0; i < values.size(); ++i) {
            valueAndHeight.emplace_back(values[i], onBaseline[i].height);
        }
    }
    // Heights in the ratio of the values, scaled by the tallest bar.
    const auto tallest = *std::max_element(valueAndHeight.begin(), valueAndHeight.end());
    const double pixelsPerMpix = tallest.second / tallest.first;
    for (const auto& [value, barHeight] : valueAndHeight) {
        EXPECT_NEAR(barHeight, value * pixelsPerMpix, 2.0) << value << " Mpix/s";
    }
}

} // namespace
