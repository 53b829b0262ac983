// The real program under X: the report header, the console echo, Escape, a replaced report.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

namespace {

const std::string headerEnd = "Frontbuffer reading speed (back)\r\n"
                              "---------------------------------\r\n\r\n";

class Header : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startPrivateXServer();
    }
    // Waits for the whole header on the console, then ends the run with Escape.
    static int escapeAfterHeader(const ProgramRun& run) {
        EXPECT_TRUE(waitUntil(
            [&] { return readFile(run.consolePath).find(headerEnd) != std::string::npos; }, 120.0));
        sendKey("Escape");
        return waitForExit(run.pid, 120.0);
    }
};

TEST_F(Header, identifiesTheImplementationInFileAndConsole) {
    const GlStrings strings = queryGlStrings();
    ASSERT_FALSE(strings.renderer.empty());
    ASSERT_GT(strings.extensions.size(), 1000u) << "a long extension list, as Mesa gives";

    ProgramRun run = startProgram();
    const int status = escapeAfterHeader(run);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);

    const std::string report = readFile(run.workDir + "/KestroReadSpeed.txt");
    const std::string console = readFile(run.consolePath);
    const std::string fileHeader = expectedHeader(strings, true);
    const std::string consoleHeader = expectedHeader(strings, false);
    ASSERT_EQ(report.substr(0, fileHeader.size()), fileHeader);
    ASSERT_EQ(console.substr(0, consoleHeader.size()), consoleHeader);
    EXPECT_EQ(console.find("OpenGL extensions:"), std::string::npos);
    // Escape waits for the measurement under way: whatever follows the header is whole results.
    const std::string tail = report.substr(fileHeader.size());
    EXPECT_EQ(console.substr(consoleHeader.size()), tail);
    std::vector<Result> results;
    EXPECT_TRUE(parseResults(tail, results));
    EXPECT_FALSE(fileExists(run.viewerLog)) << "Escape starts no viewer";
}

TEST_F(Header, aSecondRunReplacesAnEarlierLongerReport) {
    const std::string earlier(20000, 'x');
    ProgramRun run = startProgram(
        {}, [&](const std::string& dir) { writeFile(dir + "/KestroReadSpeed.txt", earlier); });
    const int status = escapeAfterHeader(run);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    const std::string report = readFile(run.workDir + "/KestroReadSpeed.txt");
    EXPECT_EQ(report.rfind("Kestro's framebuffer read speed test\r\n", 0), 0u);
    EXPECT_EQ(report.find('x' + std::string(10, 'x')), std::string::npos);
}

TEST_F(Header, missingGlStringsAreWrittenAsNull) {
    ProgramRun run =
        startProgram({"LD_PRELOAD=" + helperPath("libglfault.so"), "KESTRO_GL_FAULT=null-strings"});
    const int status = escapeAfterHeader(run);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);
    const GlStrings none{"(null)", "(null)", "(null)", ""};
    const std::string report = readFile(run.workDir + "/KestroReadSpeed.txt");
    const std::string header = expectedHeader(none, true);
    EXPECT_EQ(report.substr(0, header.size()), header);
}

} // namespace
