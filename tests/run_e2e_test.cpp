// Whole runs of the real program under X: results, status screen, faults, endings.
#include "support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

const int bytesPerPixel[] = {3, 4, 3, 4};

class WholeRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startPrivateXServer();
        strings = queryGlStrings();
    }
    static GlStrings strings;
};
GlStrings WholeRun::strings;

// Waits for a whole run to end with status 0; gives its report and the eight results in it.
void readWholeRun(const ProgramRun& run, const GlStrings& strings, std::string& report,
                  std::vector<Result>& results) {
    const int status = waitForExit(run.pid, 240.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);
    report = readFile(run.workDir + "/KestroReadSpeed.txt");
    std::string tail;
    ASSERT_TRUE(afterHeader(report, expectedHeader(strings, true), tail));
    ASSERT_TRUE(parseResults(tail, results));
    ASSERT_EQ(results.size(), 8u);
}

void expectPositiveConsistentFigures(const std::vector<Result>& results) {
    for (const Result& r : results) {
        EXPECT_GT(r.mpix, 0.0) << "format " << r.format << " phase " << r.phase;
        // %g keeps six significant digits of each figure.
        EXPECT_NEAR(r.mb, bytesPerPixel[r.format - 1] * r.mpix, r.mb * 2e-5)
            << "format " << r.format << " phase " << r.phase;
    }
}

TEST_F(WholeRun, measuresEightFormatsThenOpensTheClosedReport) {
    const auto start = std::chrono::steady_clock::now();
    // Mesa then reports every GL call it finds wrong on standard error.
    ProgramRun run = startProgram({"MESA_DEBUG=1"});
    std::string report;
    std::vector<Result> results;
    readWholeRun(run, strings, report, results);
    if (HasFatalFailure()) {
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 24.0) << "eight measurements of at least 3 seconds";
    EXPECT_EQ(readFile(run.errorsPath).find("Mesa"), std::string::npos) << readFile(run.errorsPath);
    const std::string tail = report.substr(expectedHeader(strings, true).size());
    for (const Result& r : results) {
        EXPECT_EQ(r.error, 0);
    }
    expectPositiveConsistentFigures(results);

    std::string consoleTail;
    ASSERT_TRUE(
        afterHeader(readFile(run.consolePath), expectedHeader(strings, false), consoleTail));
    EXPECT_EQ(consoleTail, tail);

    ASSERT_TRUE(waitUntil([&] { return fileExists(run.viewedCopy); }, 120.0));
    EXPECT_EQ(readFile(run.viewerLog),
              "argc=1\narg=KestroReadSpeed.txt\ncwd=" + run.workDir + "\nreport-open=0\n");
    EXPECT_EQ(readFile(run.viewedCopy), report);
}

// White text somewhere in the band of a text line whose baseline is at `baseline`: the
// leftmost and rightmost white columns, or {-1, -1}.
std::pair<int, int> whiteSpan(const Capture& screen, int baseline) {
    int left = -1;
    int right = -1;
    for (int y = baseline - 3; y < baseline + 11; ++y) {
        for (int x = 0; x < 300; ++x) {
            const unsigned char* p = screen.at(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                left = left < 0 || x < left ? x : left;
                right = x > right ? x : right;
            }
        }
    }
    return {left, right};
}

// The span of `characters` glyphs of the 8-pixel-wide font set at x = 10.
void expectTextOfLength(const Capture& screen, int baseline, int characters) {
    const auto span = whiteSpan(screen, baseline);
    EXPECT_GE(span.first, 10) << "baseline " << baseline;
    EXPECT_LE(span.first, 12) << "baseline " << baseline;
    EXPECT_GT(span.second, 10 + 8 * (characters - 1)) << "baseline " << baseline;
    EXPECT_LT(span.second, 10 + 8 * characters) << "baseline " << baseline;
}

void expectBlueSquare(const Capture& screen) {
    for (const auto& corner : {std::pair<int, int>{1, 1}, {198, 140}, {100, 100}, {198, 198}}) {
        const unsigned char* p = screen.at(corner.first, corner.second);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 128) << "at " << corner.first << ", " << corner.second;
    }
    const unsigned char* outside = screen.at(201, 20);
    EXPECT_EQ(outside[2], 0) << "the square ends at x = 200";
}

TEST_F(WholeRun, statusScreenShowsWhichMeasurementRuns) {
    ProgramRun run = startProgram();
    const std::string report = run.workDir + "/KestroReadSpeed.txt";

    // While the first measurement runs: the short first frame, once it has reached the screen.
    Capture first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = captureScreen();
            return first.width >= 300 && first.at(100, 100)[2] == 128;
        },
        120.0));
    ASSERT_TRUE(readFile(report).find("Format: 01") == std::string::npos)
        << "captured too late to see the first measurement";
    expectBlueSquare(first);
    expectTextOfLength(first, 280, 36); // "Kestro's Framebuffer reading test..."
    expectTextOfLength(first, 180, 15); // "Test running..."
    expectTextOfLength(first, 10, 14);  // "Please wait..."
    EXPECT_EQ(whiteSpan(first, 165).first, -1) << "no phase line on the first frame";
    EXPECT_EQ(whiteSpan(first, 150).first, -1) << "no format line on the first frame";

    // While a later one of the back buffer's runs: the frame drawn for the one before, with its
    // phase and format lines. A busy machine may capture it after the second has ended: any of
    // the back buffer's four shows lines of the same length.
    Capture second;
    ASSERT_TRUE(waitUntil(
        [&] {
            second = captureScreen();
            return whiteSpan(second, 165).first >= 0;
        },
        120.0));
    ASSERT_TRUE(readFile(report).find("Format: 04") == std::string::npos)
        << "captured too late to see a measurement of the back buffer";
    expectBlueSquare(second);
    expectTextOfLength(second, 165, 18); // "Backbuffer reading"
    expectTextOfLength(second, 150, 13); // "Format: 1 / 4" (to "Format: 3 / 4")
    kill(run.pid, SIGKILL);
    waitForExit(run.pid, 120.0);
}

TEST_F(WholeRun, aRejectedFormatIsReportedAndTheRunGoesOn) {
    ProgramRun run = startProgram({"LD_PRELOAD=" + helperPath("libglfault.so"),
                                   "KESTRO_GL_FAULT=reject-bgr", shortMeasurements});
    std::string report;
    std::vector<Result> results;
    readWholeRun(run, strings, report, results);
    if (HasFatalFailure()) {
        return;
    }
    for (const Result& r : results) {
        EXPECT_EQ(r.error, r.format == 3 ? 1280 : 0) << "format " << r.format;
    }
    EXPECT_EQ(countOf(report, "ERROR"), 2);
    EXPECT_EQ(countOf(report, "ERROR 1280\r\nFormat: 03 - "), 2);
}

TEST_F(WholeRun, aKilledRunLeavesEveryFinishedResultOnDisk) {
    ProgramRun run = startProgram();
    const std::string report = run.workDir + "/KestroReadSpeed.txt";
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string text = readFile(report);
            const std::size_t at = text.find("Format: 02 - ");
            return at != std::string::npos && text.find("\r\n\r\n", at) != std::string::npos;
        },
        120.0));
    kill(run.pid, SIGKILL);
    waitForExit(run.pid, 120.0);

    std::string tail;
    ASSERT_TRUE(afterHeader(readFile(report), expectedHeader(strings, true), tail));
    std::vector<Result> results;
    ASSERT_TRUE(parseResults(tail, results));
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(WholeRun, escapeAfterAResultKeepsTheResultsAndStartsNoViewer) {
    ProgramRun run = startProgram();
    const std::string report = run.workDir + "/KestroReadSpeed.txt";
    ASSERT_TRUE(waitForFirstResult(run, 120.0));
    sendKey("Escape");
    const int status = waitForExit(run.pid, 120.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);

    std::string tail;
    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(readFile(report), expectedHeader(strings, true), results, &tail));
    // The key waits for the measurement under way.
    EXPECT_GE(results.size(), 1u);
    EXPECT_LE(results.size(), 3u);
    expectPositiveConsistentFigures(results);
    std::string consoleTail;
    ASSERT_TRUE(
        afterHeader(readFile(run.consolePath), expectedHeader(strings, false), consoleTail));
    EXPECT_EQ(consoleTail, tail);
    EXPECT_FALSE(fileExists(run.viewerLog));
}

TEST_F(WholeRun, withoutAReportFileTheConsoleStillGetsEverything) {
    // A directory in the report's place: the report cannot be created, even by root.
    ProgramRun run = startProgram({shortMeasurements}, [](const std::string& dir) {
        mkdir((dir + "/KestroReadSpeed.txt").c_str(), 0755);
    });
    const int status = waitForExit(run.pid, 240.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);

    std::string tail;
    ASSERT_TRUE(afterHeader(readFile(run.consolePath), expectedHeader(strings, false), tail));
    std::vector<Result> results;
    ASSERT_TRUE(parseResults(tail, results));
    EXPECT_EQ(results.size(), 8u);
    ASSERT_TRUE(waitUntil([&] { return fileExists(run.viewerLog); }, 120.0));
    EXPECT_NE(readFile(run.viewerLog).find("argc=1\narg=KestroReadSpeed.txt\n"), std::string::npos);
    EXPECT_EQ(withoutReadChecks(readFile(run.errorsPath)),
              "KestroReadSpeed.txt: cannot be created (Is a directory); "
              "the results go on to the console only\n");
}

TEST_F(WholeRun, aFullDiskEndsTheReportWithOneWarningAndTheRunGoesOn) {
    // Every write to the report fails as on a full disk.
    ProgramRun run = startProgram({shortMeasurements}, [](const std::string& dir) {
        ASSERT_EQ(symlink("/dev/full", (dir + "/KestroReadSpeed.txt").c_str()), 0);
    });
    const int status = waitForExit(run.pid, 240.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(withoutReadChecks(readFile(run.errorsPath)),
              "KestroReadSpeed.txt: cannot be written (No space left on "
              "device); the results go on to the console only\n");
    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(readFile(run.consolePath), expectedHeader(strings, false), results));
    EXPECT_EQ(results.size(), 8u);
    expectPositiveConsistentFigures(results);
}

TEST_F(WholeRun, aWindowShrunkBelowTheReadRectangleStillGivesEightResults) {
    // A second a measurement leaves six or seven of them to run in the shrunk window.
    ProgramRun run = startProgram({"KESTRO_MEASURE_SECONDS=1"});
    ASSERT_TRUE(waitForFirstResult(run, 120.0));
    xdotool("windowsize", "kestro-readspeed$", "120 100");
    EXPECT_NE(xdotool("getwindowgeometry").find("Geometry: 120x100"), std::string::npos);
    std::string text;
    std::vector<Result> results;
    readWholeRun(run, strings, text, results);
    if (HasFatalFailure()) {
        return;
    }
    expectPositiveConsistentFigures(results);
}

TEST_F(WholeRun, closingTheWindowEndsTheRunWithItsFinishedResults) {
    ProgramRun run = startProgram();
    ASSERT_TRUE(waitForFirstResult(run, 120.0));
    std::string output;
    std::string errors;
    ASSERT_EQ(runCommand({helperPath("wmclose"), "kestro-readspeed"}, output, errors), 0) << errors;
    // The message waits for the measurement under way.
    const int status = waitForExit(run.pid, 120.0);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);

    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(readFile(run.workDir + "/KestroReadSpeed.txt"),
                             expectedHeader(strings, true), results));
    EXPECT_GE(results.size(), 1u);
    EXPECT_LE(results.size(), 3u);
    EXPECT_FALSE(fileExists(run.viewerLog));
}

} // namespace
