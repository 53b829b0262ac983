// Whole runs whose reads go wrong in ways GL does not notice, and a driver that never returns:
// what the program says on standard error, and that the report stays what it was.
#include "watchdog/watchdog.h"

#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs the program to its end with `environment`, in short measurements; gives its report's results
// and its standard error, line by line. A run killed by a signal is tried again on a fresh X server
// made with `serverOptions`, up to `tries` runs in all.
void wholeRun(std::vector<std::string> environment, const GlStrings& strings,
              std::vector<Result>& results, std::vector<std::string>& errors, int tries = 1,
              const std::vector<std::string>& serverOptions = {}) {
    // What is checked is each measurement's last read, whatever its length.
    environment.push_back(shortMeasurements);
    ProgramRun run = startProgram(environment);
    int status = waitForExit(run.pid, 300.0);
    for (int tried = 1; tried < tries && status != -1 && WIFSIGNALED(status); ++tried) {
        std::fprintf(stderr, "killed by signal %d, tried again: %s\n", WTERMSIG(status),
                     readFile(run.errorsPath).c_str());
        startPrivateXServer(serverOptions);
        run = startProgram(environment);
        status = waitForExit(run.pid, 300.0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);
    // The report keeps its bytes: the exact header, then eight results and nothing else.
    ASSERT_TRUE(resultsAfter(readFile(run.workDir + "/KestroReadSpeed.txt"),
                             expectedHeader(strings, true), results));
    ASSERT_EQ(results.size(), 8u);
    for (const Result& r : results) {
        EXPECT_EQ(r.error, 0);
        EXPECT_GT(r.mpix, 0.0);
    }
    errors = linesOf(readFile(run.errorsPath));
}

const char* const notReal = "; this figure does not measure a real read";
const char* const frontUndefined =
    "; a desktop that hides or composites the window can leave the front buffer undefined";

// softpipe's front buffer holds the frame on view, so a clean run there reads right throughout.
class CheckedReads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startPrivateXServer();
        setenv("GALLIUM_DRIVER", "softpipe", 1);
        strings = queryGlStrings();
    }
    static GlStrings strings;
};
GlStrings CheckedReads::strings;

TEST_F(CheckedReads, aCleanRunOnSoftpipeSaysNothing) {
    ASSERT_EQ(strings.renderer, "softpipe");
    std::vector<Result> results;
    std::vector<std::string> errors;
    wholeRun({}, strings, results, errors);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

struct ReadFault {
    const char* fault;
    const char* found; // what the line says of the first pixel found wrong
};

// Names the case in test lists by its fault.
void PrintTo(const ReadFault& fault, std::ostream* out) {
    *out << fault.fault;
}

class FaultyReads : public CheckedReads, public ::testing::WithParamInterface<ReadFault> {};

// Reads of BGR alone go wrong: its two measurements are named, back and front, and no other.
TEST_P(FaultyReads, areNamedForTheirFormatAndBufferOnly) {
    std::vector<Result> results;
    std::vector<std::string> errors;
    wholeRun({"LD_PRELOAD=" + helperPath("libglfault.so"),
              std::string("KESTRO_GL_FAULT=") + GetParam().fault, "KESTRO_GL_FAULT_FORMAT=0x80E0"},
             strings, results, errors);
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    const std::string what =
        "the pixels read back differ from the same pixels read again as RGBA (";
    EXPECT_EQ(errors[0], "Format 03 (back): " + what + GetParam().found + ")" + notReal);
    EXPECT_EQ(errors[1],
              "Format 03 (front): " + what + GetParam().found + ")" + notReal + frontUndefined);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyReads,
    ::testing::Values(ReadFault{"nothing", "at 0,0 expected 0 0 128, read 153 153 153"},
                      ReadFault{"swap-rb", "at 0,0 expected 0 0 128, read 128 0 0"},
                      // The top row of the rectangle, on the black background.
                      ReadFault{"short-row", "at 0,255 expected 0 0 0, read 153 153 153"}),
    [](const ::testing::TestParamInfo<ReadFault>& info) {
        std::string name = info.param.fault;
        name.erase(name.find('-') == std::string::npos ? name.size() : name.find('-'), 1);
        return name;
    });

// llvmpipe on Xvfb reads black from the front buffer after a swap, while the window shows the
// frame: the front figures are named, the back ones are not.
TEST(CheckedReadsOnLlvmpipe, nameEachFrontMeasurement) {
    startPrivateXServer();
    const GlStrings strings = queryGlStrings();
    ASSERT_EQ(strings.renderer.rfind("llvmpipe", 0), 0u) << strings.renderer;
    std::vector<Result> results;
    std::vector<std::string> errors;
    wholeRun({}, strings, results, errors);
    ASSERT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);
    for (int format = 1; format <= 4; ++format) {
        EXPECT_EQ(errors[format - 1], "Format 0" + std::to_string(format) +
                                          " (front): the pixels read back are not the frame drawn "
                                          "(at 150,100 expected 0 0 128, read 0 0 0)" +
                                          notReal + frontUndefined);
    }
}

// Indirect GLX here gives empty GL strings, and its reads return no frame at all.
TEST(CheckedReadsOnIndirectGlx, nameEveryMeasurement) {
    startPrivateXServer({"+iglx"});
    const GlStrings strings = queryGlStrings("LIBGL_ALWAYS_INDIRECT=1 " + helperPath("glstrings"));
    if (!strings.renderer.empty()) {
        GTEST_SKIP() << "indirect GLX here gives a renderer, " << strings.renderer;
    }
    std::vector<Result> results;
    std::vector<std::string> errors;
    wholeRun({"LIBGL_ALWAYS_INDIRECT=1"}, strings, results, errors, indirectGlxTries, {"+iglx"});
    ASSERT_EQ(errors.size(), 8u) << ::testing::PrintToString(errors);
    for (int m = 0; m < 8; ++m) {
        const std::string name =
            "Format 0" + std::to_string(m % 4 + 1) + (m < 4 ? " (back): " : " (front): ");
        EXPECT_EQ(errors[m].rfind(name, 0), 0u) << errors[m];
        EXPECT_NE(errors[m].find(notReal), std::string::npos) << errors[m];
    }
}

// One format's read never returns: the run ends by itself, with what it finished.
TEST(Watchdog, endsARunWhoseDriverNeverReturns) {
    startPrivateXServer();
    const GlStrings strings = queryGlStrings();
    const auto start = std::chrono::steady_clock::now();
    // Short measurements before it: the wait tested is the watchdog's whole minute.
    ProgramRun run =
        startProgram({"LD_PRELOAD=" + helperPath("libglfault.so"), "KESTRO_GL_FAULT=block",
                      "KESTRO_GL_FAULT_FORMAT=0x80E1", shortMeasurements});
    // Three measurements, then the limit, and a margin for a busy machine.
    const int status = waitForExit(run.pid, watchdogSeconds + 90.0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(status, -1) << "still running after " << seconds << " s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), watchdogExitStatus);
    EXPECT_GE(seconds, watchdogSeconds);
    EXPECT_EQ(readFile(run.errorsPath),
              "Format 04 (back): the OpenGL implementation has not returned from this measurement "
              "in " +
                  std::to_string(watchdogSeconds) + " seconds; the run ends\n");
    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(readFile(run.workDir + "/KestroReadSpeed.txt"),
                             expectedHeader(strings, true), results));
    EXPECT_EQ(results.size(), 3u);
    EXPECT_FALSE(fileExists(run.viewerLog));
}

} // namespace
