// The sweep's grid, from the command line and from the user's frame, and the median and
// least-squares fit its answer and outputs rest on.
#include "stats/stats.h"
#include "sweep/app/apis.h"
#include "sweep/core/cases/grid.h"
#include "sweep/gl/gl.h"
#include "sweep/vulkan/vulkan.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(SweepStats, medianWithLowestAndHighest) {
    const Spread odd = spreadOf({3.0, 1.0, 2.0});
    EXPECT_EQ(odd.median, 2.0);
    EXPECT_EQ(odd.low, 1.0);
    EXPECT_EQ(odd.high, 3.0);
    EXPECT_EQ(spreadOf({4.0, 1.0, 3.0, 2.0}).median, 2.5);
}

TEST(SweepStats, leastSquaresOnMadeUpPoints) {
    const LineFit exact = leastSquares({1, 2, 4, 8}, {12, 14, 18, 26}); // 10 + 2x
    ASSERT_TRUE(exact.valid);
    EXPECT_DOUBLE_EQ(exact.fixed, 10.0);
    EXPECT_DOUBLE_EQ(exact.slope, 2.0);
    // Mean x 1.5, mean y 3.5, Sxx 5, Sxy 8: slope 1.6, fixed 3.5 - 2.4.
    const LineFit noisy = leastSquares({0, 1, 2, 3}, {1, 3, 4, 6});
    ASSERT_TRUE(noisy.valid);
    EXPECT_NEAR(noisy.slope, 1.6, 1e-12);
    EXPECT_NEAR(noisy.fixed, 1.1, 1e-12);
    // Weighted: the points of weight 0 do not count.
    const LineFit weighted = leastSquares({0, 1, 2, 3}, {1, 3, 40, 60}, {1, 1, 0, 0});
    ASSERT_TRUE(weighted.valid);
    EXPECT_NEAR(weighted.slope, 2.0, 1e-12);
    EXPECT_NEAR(weighted.fixed, 1.0, 1e-12);
    // Heavier points pull the line: y = 0, 0, 3 at x = 0, 1, 2 with weights 1, 1, 2 gives
    // weighted means x 1.25, y 1.5; Sxx 2.75, Sxy 4.5.
    const LineFit pulled = leastSquares({0, 1, 2}, {0, 0, 3}, {1, 1, 2});
    EXPECT_NEAR(pulled.slope, 4.5 / 2.75, 1e-12);
    EXPECT_NEAR(pulled.fixed, 1.5 - 1.25 * 4.5 / 2.75, 1e-12);
    EXPECT_FALSE(leastSquares({5, 5, 5}, {1, 2, 3}).valid);
    EXPECT_FALSE(leastSquares({5}, {1}).valid);
}

TEST(SweepGrid, sizesAndNamesFromTheCommandLine) {
    std::vector<Case> sizes;
    std::string error;
    ASSERT_TRUE(parseSizes("255/1,64,16x32/8", sizes, error)) << error;
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizeLabel(sizes[0]), "255x255/1");
    EXPECT_EQ(sizeLabel(sizes[1]), "64x64/4");
    EXPECT_EQ(sizeLabel(sizes[2]), "16x32/8");
    EXPECT_FALSE(parseSizes("", sizes, error));
    for (const char* bad : {"0", "17/3", "x", "2049", "64/", "1e3", "-4", "8,,16"}) {
        EXPECT_FALSE(parseSizes(bad, sizes, error)) << bad;
        EXPECT_NE(error.find("bad size"), std::string::npos) << bad << ": " << error;
    }
    std::vector<std::string> names;
    ASSERT_TRUE(parseNameList("pbo,sync", {"sync", "pbo", "copy"}, names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"pbo", "sync"}));
    ASSERT_TRUE(parseNameList("all", {"sync", "copy"}, names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"sync", "copy"}));
    EXPECT_FALSE(parseNameList("sync,blot", {"sync", "blit"}, names, error));
    EXPECT_EQ(error, "unknown value \"blot\" (known: sync, blit, all)");
    std::vector<int> values;
    ASSERT_TRUE(parseNames("all", loadNames, loadCount, values, error));
    EXPECT_EQ(values, (std::vector<int>{loadDraw, loadIdle}));
    EXPECT_FALSE(parseFormats("rgba,argb", values, error));
    EXPECT_EQ(error.rfind("unknown value \"argb\" (known: rgb, rgba,", 0), 0u) << error;
}

// The user's frame: every source, method and load at its size, only the formats that hand over
// the same image (never depth with colour), and of the pack alignments those that lay the rows
// out differently.
// OpenGL's platform as --platform names it, which its grids' main source follows: the APIs'
// options with it given.
ApiOptionValues onPlatform(const char* name) {
    ApiOptionValues values;
    for (int o = 0; o < glApi.optionCount; ++o) {
        if (std::string(glApi.options[o].name) == "--platform") {
            ApiOptionValue value = defaultOptionValue(glApi.options[o]);
            value.word = name;
            value.given = true;
            values.values.push_back(value);
        }
    }
    EXPECT_EQ(glApi.checkOptions(values), "");
    return values;
}

// The user's frame: every source and method in the image's first packing (RGBA and BGRA bytes),
// its other formats by the plainest method.
TEST(SweepGrid, theUsersFrameHoldsEveryPathOfItsImageAndNoOther) {
    const struct {
        const char* frame;
        std::set<std::string> formats;
        std::set<int> alignments;
    } frames[] = {
        // Rows of 7680 bytes: every alignment lays them out alike.
        {"1920x1080:rgba", {"rgba", "bgra", "bgra-rev", "rgba-8888", "abgr", "preferred"}, {4}},
        {"1920x1080:bgra-rev", {"rgba", "bgra", "bgra-rev", "rgba-8888", "abgr", "preferred"}, {4}},
        // 10-bit and half-float frames are images of their own.
        {"1920x1080:rgb10a2", {"rgb10a2", "bgr10a2"}, {4}},
        {"1920x1080:bgr10a2", {"rgb10a2", "bgr10a2"}, {4}},
        {"1921x3:rgba16f", {"rgba16f"}, {4}},
        // Rows of 5763 bytes: 1, 2 and 4 (5764), 8 (5768).
        {"1921x3:rgb", {"rgb", "bgr"}, {1, 4, 8}},
        {"64x64:depth-uint", {"depth-uint"}, {4}},
    };
    for (const auto& f : frames) {
        Case frame;
        int format = -1;
        std::string error;
        ASSERT_TRUE(parseFrame(f.frame, frame, format, error)) << f.frame << ": " << error;
        const std::vector<Case> cases =
            gridFor(frame, format, {&glApi, &vulkanApi}, onPlatform("glx"));
        std::set<std::string> formats;
        std::set<int> alignments;
        std::set<std::string> sources;
        std::set<std::string> methods;
        std::set<int> loads;
        for (const Case& c : cases) {
            EXPECT_EQ(sizeLabel(c).substr(0, sizeLabel(c).find('/')),
                      std::string(f.frame).substr(0, std::string(f.frame).find(':')));
            formats.insert(pixelFormats[c.format].name);
            alignments.insert(c.alignment);
            sources.insert(apiPrefix(c) + sourceOf(c).name);
            methods.insert(apiPrefix(c) + methodOf(c).name);
            loads.insert(c.load);
            // The image's other packings, and ABGR, by each source's plainest method only.
            const std::string name = pixelFormats[c.format].name;
            if (name == "bgra-rev" || name == "rgba-8888" || name == "abgr") {
                EXPECT_EQ(apiPrefix(c) + methodOf(c).name, c.api == &glApi           ? "sync"
                                                           : c.source == sourceImage ? "vulkan copy"
                                                                                     : "vulkan map")
                    << caseLabel(c);
            }
        }
        EXPECT_EQ(formats, f.formats) << f.frame;
        EXPECT_EQ(alignments, f.alignments) << f.frame;
        EXPECT_EQ(sources, (std::set<std::string>{"back", "front", "fbo", "texture", "multisample",
                                                  "vulkan image", "vulkan linear"}))
            << f.frame;
        EXPECT_EQ(static_cast<int>(methods.size()), glMethodCount + vulkanMethodCount) << f.frame;
        EXPECT_EQ(loads.size(), 2u) << f.frame;
    }
    // Without a format, every format, each image answered apart; without a window, the pbuffer
    // in the window's place; one API's paths when asked.
    Case frame;
    int format = 0;
    std::string error;
    ASSERT_TRUE(parseFrame("640x480", frame, format, error)) << error;
    EXPECT_EQ(format, -1);
    std::set<int> formats;
    std::set<int> sources;
    for (const Case& c : gridFor(frame, format, {&glApi}, onPlatform("egl-surfaceless"))) {
        formats.insert(c.format);
        sources.insert(c.source);
    }
    EXPECT_EQ(static_cast<int>(formats.size()), pixelFormatCount);
    EXPECT_EQ(sources, (std::set<int>{sourcePbuffer, sourceFbo, sourceTexture, sourceMultisample}));
    for (const char* bad : {"1920x1080:argb", "0x10", "1920x1080:", "x1080:rgba", "64x64/3"}) {
        EXPECT_FALSE(parseFrame(bad, frame, format, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SweepGrid, quickGridHasEverySourceFormatAndMethodAndEachCaseOnce) {
    for (const bool quick : {true, false}) {
        const std::vector<Case> cases =
            buildGrid(quick, Selection{}, {&glApi, &vulkanApi}, onPlatform("glx"));
        std::vector<bool> glSources(glSourceCount, false);
        std::vector<bool> vulkanSources(vulkanSourceCount, false);
        std::vector<bool> formats(pixelFormatCount, false);
        std::vector<bool> glMethods(glMethodCount, false);
        std::vector<bool> vulkanMethods(vulkanMethodCount, false);
        std::vector<std::string> labels;
        std::size_t perApi[2] = {};
        for (const Case& c : cases) {
            ASSERT_TRUE(c.api == &glApi || c.api == &vulkanApi);
            const bool vulkan = c.api == &vulkanApi;
            (vulkan ? vulkanSources : glSources)[c.source] = true;
            (vulkan ? vulkanMethods : glMethods)[c.method] = true;
            formats[c.format] = true;
            EXPECT_TRUE(vulkan || c.method != methodGetTex || c.source == sourceTexture)
                << caseLabel(c);
            // Each API's methods read its own sources only.
            EXPECT_TRUE(methodReads(*c.api, c.method, c.source)) << caseLabel(c);
            EXPECT_TRUE(!vulkan || c.method != methodMap || c.source == sourceLinear)
                << caseLabel(c);
            EXPECT_TRUE(!vulkan || c.source != sourceLinear || c.method == methodMap)
                << caseLabel(c);
            EXPECT_EQ(caseLabel(c).rfind("vulkan ", 0) == 0, vulkan);
            ++perApi[vulkan ? 1 : 0];
            labels.push_back(caseLabel(c));
        }
        const std::vector<bool>* everyOne[] = {&glSources, &vulkanSources, &formats, &glMethods,
                                               &vulkanMethods};
        for (const std::vector<bool>* seen : everyOne) {
            EXPECT_EQ(std::count(seen->begin(), seen->end(), false), 0);
        }
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end());
        // OpenGL 4.4 and 4.5's paths and today's formats each run once in the quick grid.
        EXPECT_LE(perApi[0], quick ? 130u : 450u);
        EXPECT_LE(perApi[1], quick ? 30u : 120u);
        // One API's grid is the same cases.
        const std::vector<Case> vulkan =
            buildGrid(quick, Selection{}, {&vulkanApi}, ApiOptionValues{});
        EXPECT_EQ(vulkan.size(), perApi[1]);
        for (const Case& c : vulkan) {
            EXPECT_EQ(c.api, &vulkanApi) << caseLabel(c);
        }
    }
    Selection narrow;
    narrow.formats = {formatNamed("bgra")};
    narrow.loads = {loadIdle};
    for (const Case& c : buildGrid(false, narrow, {&glApi, &vulkanApi}, onPlatform("glx"))) {
        EXPECT_EQ(c.format, formatNamed("bgra"));
        EXPECT_EQ(c.load, loadIdle);
    }
}

} // namespace
