// The sweep's outputs made of made-up results: each factor's effect, the CSV's rows and columns,
// the header's lines of each API, the answer's text with its ties, undecided cases and the user's
// frame, and the fits of the size ladder with the chart's labels as Chromium lays them out.
#include "sweep/app/apis.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/effects.h"
#include "sweep/core/outputs/text.h"
#include "sweep/core/running/run.h"
#include "sweep/gl/gl.h"
#include "sweep/simulated/simulated.h"
#include "sweep/vulkan/vulkan.h"

#include "chartlayout.h"
#include "support.h"
#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Each factor against its best level over the cases that differ only in it; the API, whose
// sources and methods are its own, by each API's fastest path for the same pixels.
TEST(SweepEffects, pairedRatiosPerFactorAndTheFastestOfEachApi) {
    std::vector<CaseResult> results;
    for (const char* format : {"rgba", "bgra"}) {
        // pbo is twice sync's time; BGRA the same as RGBA.
        results.push_back(madeUp(sourceFbo, format, methodSync, 256, statusGood, {0.002, 0.002}));
        results.push_back(madeUp(sourceFbo, format, methodPbo, 256, statusGood, {0.004, 0.004}));
        // Vulkan's copy takes 1.5 times OpenGL's best, its blit 3 times.
        results.push_back(
            madeUp(vulkanApi, sourceImage, format, methodCopy, 256, statusGood, {0.003}));
        results.push_back(
            madeUp(vulkanApi, sourceImage, format, methodBlit, 256, statusGood, {0.006}));
    }
    // A wrong read has no say.
    results.push_back(
        madeUp(vulkanApi, sourceLinear, "rgba", methodMap, 256, statusWrong, {0.0001}));
    const std::vector<Effect> effects = effectsOf(results);
    const auto find = [&](const std::string& factor, const std::string& level) {
        for (const Effect& e : effects) {
            if (factor == e.factor && e.level == level) {
                return e;
            }
        }
        ADD_FAILURE() << factor << " " << level;
        return Effect();
    };
    const Effect pbo = find("method", "pbo");
    EXPECT_EQ(pbo.against, "sync");
    EXPECT_DOUBLE_EQ(pbo.ratio, 2.0);
    EXPECT_EQ(pbo.n, 2);
    // Each API's methods against its own best.
    EXPECT_EQ(find("method", "blit").against, "copy");
    EXPECT_DOUBLE_EQ(find("method", "blit").ratio, 2.0);
    EXPECT_TRUE(find("format", "BGRA/UNSIGNED_BYTE").noDifference ||
                find("format", "RGBA/UNSIGNED_BYTE").noDifference);
    const Effect api = find("api", "vulkan");
    EXPECT_EQ(api.against, "gl");
    EXPECT_DOUBLE_EQ(api.ratio, 1.5);
    EXPECT_EQ(api.n, 1); // RGBA and BGRA hand over the same image: one cell
    EXPECT_FALSE(api.noDifference);
}

// A persistent ring is set against the ring it stands in for, mapped each frame, besides the
// best method: whether mapping once beats mapping each frame, and by how much.
TEST(SweepEffects, aPersistentRingAgainstTheRingMappedEachFrame) {
    std::vector<CaseResult> results;
    for (const int side : {256, 1024}) {
        const double scale = side == 256 ? 1.0 : 16.0;
        // sync is the best; the persistent ring takes 0.8 of the mapped ring's time.
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, side, statusGood, {0.001 * scale}));
        results.push_back(
            madeUp(sourceFbo, "rgba", methodRing2, side, statusGood, {0.005 * scale}));
        results.push_back(
            madeUp(sourceFbo, "rgba", methodPersistentRing2, side, statusGood, {0.004 * scale}));
    }
    const std::vector<Effect> effects = effectsOf(results);
    std::vector<std::string> lines;
    for (const Effect& e : effects) {
        if (std::string(e.factor) == "method") {
            lines.push_back(e.level + " vs " + e.against);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"pbo-ring-2 vs sync", "persistent-ring-2 vs sync",
                                               "persistent-ring-2 vs pbo-ring-2"}));
    const Effect& paired = effects.back();
    EXPECT_EQ(paired.level, "persistent-ring-2");
    EXPECT_DOUBLE_EQ(paired.ratio, 0.8);
    EXPECT_EQ(paired.n, 2);
    EXPECT_FALSE(paired.noDifference);
    // A factor that does not matter counts its levels, not its lines.
    for (CaseResult& r : results) {
        r.secondsPerRead = {r.c.width == 256 ? 0.001 : 0.016};
    }
    const std::string text = answerText(results, answerOf(results, 3), 3);
    EXPECT_NE(text.find("\n  method: does not matter (3 levels ~)\n"), std::string::npos) << text;
}

TEST(SweepOutput, csvRowsPerCaseAndRound) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "bgra", methodPbo, 256, statusGood, {0.001, 0.002}),
        madeUp(sourceTexture, "depth-float", methodGetTex, 64, statusUnsupported, {}),
    };
    results[1].detail = "the texture holds colour only, no depth to get";
    results[0].c.load = loadIdle;
    EXPECT_EQ(csvText(results),
              std::string(csvHeader) +
                  "\n"
                  "back,BGRA,UNSIGNED_BYTE,no,pbo,256,256,4,idle,ok,1,100,0.001000000,65.536,"
                  "262.144,0.5000,0.0262,,0,gl,,,\n"
                  "back,BGRA,UNSIGNED_BYTE,no,pbo,256,256,4,idle,ok,2,100,0.002000000,32.768,"
                  "131.072,0.5000,0.0131,,0,gl,,,\n"
                  "texture,DEPTH,FLOAT,no,gettex,64,64,4,draw,unsupported,0,,,,,,,"
                  "\"the texture holds colour only, no depth to get\",0,gl,,,\n");
}

// The header prints each API's lines in the order of its APIs, lined up with its own, knowing
// none of them; the CSV's last column is each case's API.
TEST(SweepOutput, theHeaderNamesEachApisLinesAndTheCsvEachCasesApi) {
    SweepOptions options;
    options.environment.programVersion = "9.9";
    ApiEnvironment gl;
    gl.api = "gl";
    gl.lines = {{"Vendor", "Mesa"}, {"Renderer", "llvmpipe"}};
    ApiEnvironment vulkan;
    vulkan.api = "vulkan";
    vulkan.lines = {{"Vulkan", "device 0 of 1: lavapipe"}, {"Staging", "memory type 2"}};
    options.environment.apiParts = {gl, vulkan};
    const std::string header = headerText(options);
    EXPECT_EQ(header.substr(0, header.find("Date:")),
              "kestro-sweep 9.9\nVendor:   Mesa\nRenderer: llvmpipe\nVulkan:   device 0 of 1: "
              "lavapipe\nStaging:  memory type 2\n");

    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 64, statusGood, {0.001}),
        madeUp(vulkanApi, sourceImage, "rgba", methodCopy, 64, statusGood, {0.002}),
        madeUp(simulatedApi, 0, "rgba", methodPlus5, 64, statusUnsupported, {}),
    };
    const std::vector<std::string> lines = linesOf(csvText(results));
    ASSERT_EQ(lines.size(), 4u);
    // The api column, the last before the verdicts.
    const std::size_t api = 19;
    EXPECT_EQ(csvFields(lines[0])[api], "api");
    EXPECT_EQ(csvFields(lines[0]).size(), csvFields(lines[3]).size());
    EXPECT_EQ(csvFields(lines[1])[api], "gl");
    EXPECT_EQ(csvFields(lines[2])[api], "vulkan");
    EXPECT_EQ(csvFields(lines[2])[0], "image");
    EXPECT_EQ(csvFields(lines[3])[api], "simulated");
    EXPECT_EQ(csvFields(lines[3])[4], "x1.05");
}

TEST(SweepOutput, answerNamesOnlyCheckedCasesWithTies) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0010, 0.0011, 0.0012}),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0011, 0.0012, 0.0013}),
        madeUp(sourceBack, "rgba-8888", methodSync, 256, statusGood, {0.0030, 0.0031, 0.0032}),
        // Faster, but wrong or undefined: never in the answer.
        madeUp(sourceBack, "bgra", methodPbo, 256, statusWrong, {0.0001, 0.0001, 0.0001}),
        madeUp(sourceFront, "bgra", methodSync, 256, statusUndefined, {0.0001, 0.0001, 0.0001}),
        // Without a draw to wait for: answered apart.
        madeUp(sourceBack, "rgb", methodPbo, 256, statusGood, {0.0002, 0.0002, 0.0002}),
    };
    results.back().c.load = loadIdle;
    const std::string answer = answerText(results, answerOf(results, 3), 3);
    EXPECT_NE(answer.find("Lowest time per 256x256 read, draw: not settled: these could not be "
                          "told apart in 3 rounds\n"
                          "  fastest         back RGBA/UNSIGNED_BYTE sync draw  1100 (1000 to "
                          "1200) us\n"
                          "  probably slower back BGRA/UNSIGNED_BYTE sync draw  1200 (1100 to "
                          "1300) us  1.09x the fastest's time, undecided after 3 duels\n"
                          "  undecided after 3 duels of the 64 a test may take; a longer --budget "
                          "gives them more\n"
                          "  1 other checked case slower by more than 5 %\n"
                          "  noise band: not measured\n"
                          "Least"),
              std::string::npos)
        << answer;
    EXPECT_NE(
        answer.find("Whole-frame throughput (256x256), draw: not settled: these could not be told "
                    "apart in 3 rounds\n"
                    "  fastest         back RGBA/UNSIGNED_BYTE sync draw  59.6 (54.6 to 65.5) "
                    "Mpix/s\n"
                    "  probably slower "),
        std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Lowest time per 256x256 read, idle: settled in 3 rounds\n"
                          "  fastest back RGB/UNSIGNED_BYTE pbo idle  200 (200 to 200) us\n"
                          "  noise band: not measured\n"
                          "Least"),
              std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("pbo draw"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("front"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("RGBA/UNSIGNED_INT_8_8_8_8 sync"), std::string::npos) << answer;
}

// Cases left undecided short of the duels their test may take are told so, with the fewest and
// the most they have had: a longer budget gives them more. At that many, a case as close to the
// margin as the machine can tell is said to be so, and nothing more is said of want of duels.
TEST(SweepOutput, anUndecidedAnswerSaysHowManyDuelsItsTestMayTake) {
    const struct {
        std::vector<int> rounds; // each case's, one ratio to the fastest a round
        double factor;           // of the fastest's time
        Verdict verdict;
        const char* line; // the duels a test may take for %d
    } rows[] = {
        {{3}, 1.03, verdictUndecided, "  undecided after 3 duels of the %d a test may take"},
        {{3, 3}, 1.03, verdictUndecided, "  undecided after 3 duels of the %d a test may take"},
        {{3, 6, 4},
         1.03,
         verdictUndecided,
         "  undecided after 3 to 6 duels of the %d a test may take"},
        {std::vector<int>(18, 6), 1.03, verdictUndecided,
         "  undecided after 6 duels of the %d a test may take"},
        // On the margin after the duels its test takes: as fast as this machine can tell.
        {{64}, 1.05, verdictCannotTell, nullptr},
    };
    for (const auto& row : rows) {
        const int leaderRounds =
            std::max(12, *std::max_element(row.rounds.begin(), row.rounds.end()));
        std::vector<CaseResult> results = {madeUp(sourceBack, "rgba", methodSync, 256, statusGood,
                                                  drifting(0.001, 1.0, leaderRounds))};
        std::mt19937_64 draws(1);
        for (std::size_t k = 0; k < row.rounds.size(); ++k) {
            std::vector<double> seconds = drifting(0.001, row.factor, row.rounds[k]);
            for (double& s : seconds) {
                s = scattered(s, 0.01, draws);
            }
            results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, seconds));
            results.back().c.alignment = static_cast<int>(k) + 1; // each case its own
        }
        const std::vector<QuestionAnswer> answers = answerInWorkers(results);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.fastest, 0);
        for (const Candidate& c : a.others) {
            EXPECT_EQ(c.verdict, row.verdict) << row.rounds.size() << " cases";
            EXPECT_EQ(stillOpen(c, a.looks), row.verdict == verdictUndecided);
        }
        const std::string answer = answerText(results, answers, 3);
        if (row.line != nullptr) {
            char line[160];
            std::snprintf(line, sizeof line, row.line, a.looks);
            EXPECT_NE(answer.find(std::string(line) + "; a longer --budget gives them more\n"),
                      std::string::npos)
                << answer;
        } else {
            EXPECT_EQ(answer.find("  undecided after"), std::string::npos) << answer;
            EXPECT_NE(answer.find("  can't tell "), std::string::npos) << answer;
        }
    }
}

// The user's frame: the answer opens with a line for each image, from the drawn throughput
// question (a renderer draws before it reads), and against --fps the time to spare or short.
TEST(SweepOutput, theUsersFrameOpensWithAVerdictLineForEachImage) {
    std::vector<CaseResult> results = {
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.010, 0.011, 0.012}),
        madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.020, 0.021, 0.022}),
        // Faster, but another image: a line of its own, never tied with colour.
        madeUp(sourceFbo, "depth-uint", methodSync, 256, statusGood, {0.004, 0.005, 0.006}),
        // Faster, but without the draw a frame costs.
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}),
    };
    results.back().c.load = loadIdle;
    const Case frame = results[0].c;
    const std::vector<QuestionAnswer> answers = answerOf(results, 3, &frame);
    for (const QuestionAnswer& a : answers) {
        for (const Candidate& c : a.others) {
            EXPECT_NE(results[c.result].c.format, formatNamed("depth-uint")) << questionTitle(a);
        }
    }
    const struct {
        double fps;
        const char* rgba; // the end of each line
        const char* depth;
    } rates[] = {
        {0.0, "90.9 frames a second\n", "200 frames a second\n"},
        {60.0,
         "90.9 frames a second; at 60.0 frames a second a frame has 16.7 ms: 5.67 ms to spare\n",
         "200 frames a second; at 60.0 frames a second a frame has 16.7 ms: 11.7 ms to spare\n"},
        {125.0, "90.9 frames a second; at 125 frames a second a frame has 8.00 ms: 3.00 ms short\n",
         "200 frames a second; at 125 frames a second a frame has 8.00 ms: 3.00 ms to spare\n"},
    };
    for (const auto& r : rates) {
        const std::string text = answerText(results, answers, 3, r.fps);
        // The verdict lines open the answer, under its heading and its promise.
        const std::string promise = std::string(answerPromise) + "\n";
        const std::string opening = text.substr(text.find(")\n" + promise) + 2 + promise.size());
        EXPECT_EQ(opening.rfind("For your 256x256 frame, ", 0), 0u) << opening;
        EXPECT_NE(text.find("For your 256x256 frame, 8-bit RGBA: fbo RGBA/UNSIGNED_BYTE sync draw, "
                            "11.0 ms a frame (too few runs for an interval), 5.50 ms of it "
                            "blocking the CPU, " +
                            std::string(r.rgba)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("For your 256x256 frame, 32-bit depth: fbo DEPTH/UNSIGNED_INT sync "
                            "draw, 5.00 ms a frame (too few runs for an interval), 2.50 ms of it "
                            "blocking the CPU, " +
                            std::string(r.depth)),
                  std::string::npos)
            << text;
        EXPECT_EQ(countOf(text, "For your "), 2) << text;
    }
}

TEST(SweepOutput, fitsOfTheLadderAndChartLabelsApart) {
    std::vector<CaseResult> results;
    // Ten paths of the same figures: 20 us fixed, 1 ns a pixel; their labels would all sit at
    // the same height.
    for (const char* format : {"rgba", "bgra", "bgra-rev", "rgba-8888", "preferred"}) {
        for (const int method : {methodSync, methodPbo}) {
            for (const int side : {16, 64, 256, 1024}) {
                const double pixels = static_cast<double>(side) * side;
                results.push_back(
                    madeUp(sourceFbo, format, method, side, statusGood, {20e-6 + pixels * 1e-9}));
            }
        }
    }
    const std::vector<PathFit> fits = pathFits(results);
    ASSERT_EQ(fits.size(), 10u);
    EXPECT_EQ(fits[0].label, "fbo RGBA/UNSIGNED_BYTE sync draw");
    EXPECT_NEAR(fits[0].fit.fixed, 20e-6, 1e-9);
    EXPECT_NEAR(fits[0].fit.slope, 1e-9, 1e-13);
    const std::vector<QuestionAnswer> answers = answerOf(results, 1);
    const std::string answer = answerText(results, answers, 1);
    // 4 bytes a pixel at 1 ns a pixel: 4000 MB/s, 40 % of memcpy's 10 GB/s.
    EXPECT_NE(answer.find(
                  "fbo RGBA/UNSIGNED_BYTE sync draw                20.0 us  4000 MB/s        40%"),
              std::string::npos)
        << answer;

    Environment environment;
    ApiEnvironment part;
    part.api = "gl";
    part.identity = "llvmpipe <made up> & co";
    environment.apiParts.push_back(part);
    const std::string svg = sweepSvg(results, answers, environment);
    EXPECT_NE(svg.find("on llvmpipe &lt;made up&gt; &amp; co"), std::string::npos);
    std::vector<double> ys;
    for (std::size_t at = svg.find("class=\"label\""); at != std::string::npos;
         at = svg.find("class=\"label\"", at + 1)) {
        const std::size_t y = svg.find(" y=\"", at);
        ys.push_back(std::stod(svg.substr(y + 4)));
    }
    ASSERT_EQ(ys.size(), 10u);
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 1; i < ys.size(); ++i) {
        EXPECT_GE(ys[i] - ys[i - 1], 14.0) << "labels " << i - 1 << " and " << i << " overlap";
    }

    // Chromium lays the chart out: no two texts overlap, and every one lies inside the chart.
    const std::string dir = makeTempDir();
    ChartTexts laidOut;
    ASSERT_TRUE(layOutChartTexts(svg, dir, headlessChromium, laidOut));
    EXPECT_GE(laidOut.texts, 10 + 2 + 3); // labels, title and axis names, ticks
    EXPECT_EQ(laidOut.overlaps, 0);
    EXPECT_EQ(laidOut.outside, 0);
    EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

} // namespace
