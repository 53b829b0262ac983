// The report channel: file and console get the same bytes; file-only text, failures, long lines.
#include "report/report.h"

#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Runs in a fresh working directory with standard output sent to a file.
class ReportChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        previousDir = getcwd(nullptr, 0);
        dir = makeTempDir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        savedStdout = redirectStdout(dir + "/console.out");
    }
    void TearDown() override {
        closeReport();
        restoreStdout(savedStdout);
        EXPECT_EQ(chdir(previousDir), 0);
        free(previousDir);
    }
    std::string console() {
        std::fflush(stdout);
        return readFile(dir + "/console.out");
    }
    std::string report() {
        return readFile(dir + "/KestroReadSpeed.txt");
    }

    std::string dir;
    char* previousDir = nullptr;
    int savedStdout = -1;
};

TEST_F(ReportChannel, fileAndConsoleReceiveTheSameBytes) {
    openReport();
    ASSERT_NE(reportFile, nullptr);
    reportLine("Vendor: %s\r\n", "Mesa");
    reportLine("Format: %02d - ", 3);
    reportLine("\r\n");
    closeReport();
    const std::string expected = "Vendor: Mesa\r\nFormat: 03 - \r\n";
    EXPECT_EQ(report(), expected);
    EXPECT_EQ(console(), expected);
}

TEST_F(ReportChannel, fileOnlyTextNeverReachesTheConsole) {
    openReport();
    reportLine("both\r\n");
    reportFileText("file only\r\n");
    reportLine("both again\r\n");
    closeReport();
    EXPECT_EQ(report(), "both\r\nfile only\r\nboth again\r\n");
    EXPECT_EQ(console(), "both\r\nboth again\r\n");
}

TEST_F(ReportChannel, aReportThatCannotBeCreatedStillLeavesEveryLineOnTheConsole) {
    // A directory in the report's place: creating the file fails, even for root.
    ASSERT_EQ(mkdir("KestroReadSpeed.txt", 0755), 0);
    openReport();
    EXPECT_EQ(reportFile, nullptr);
    reportLine("Vendor: %s\r\n", "Mesa");
    reportFileText("file only\r\n");
    closeReport();
    EXPECT_EQ(console(), "Vendor: Mesa\r\n");
}

TEST_F(ReportChannel, aLineLongerThanTheLineBufferArrivesWhole) {
    std::string renderer;
    for (int i = 0; renderer.size() < 5000; ++i) {
        renderer += "GL_" + std::to_string(i) + " ";
    }
    openReport();
    reportLine("Renderer: %s\r\n", renderer.c_str());
    reportLine("next\r\n");
    closeReport();
    const std::string expected = "Renderer: " + renderer + "\r\nnext\r\n";
    EXPECT_EQ(report(), expected);
    EXPECT_EQ(console(), expected);
}

TEST_F(ReportChannel, openingAgainReplacesAnEarlierReport) {
    openReport();
    reportLine("%s\r\n", std::string(3000, 'x').c_str());
    closeReport();
    openReport();
    reportLine("short\r\n");
    closeReport();
    EXPECT_EQ(report(), "short\r\n");
}

struct ResultCase {
    int formatNumber;
    double rate;
    int bytesPerPixel;
    const char* line;
};

TEST_F(ReportChannel, resultLinesGiveMegapixelsAndMegabytesPerSecond) {
    const ResultCase cases[] = {
        {1, 308063000.0, 3, "Format: 01 - Speed:  308.063 Mpix/s  924.189 MB/s\r\n\r\n"},
        {4, 1310720000.0, 4, "Format: 04 - Speed:  1310.72 Mpix/s  5242.88 MB/s\r\n\r\n"},
        {2, 0.0, 4, "Format: 02 - Speed:  0 Mpix/s  0 MB/s\r\n\r\n"},
        {3, 21845.0, 3, "Format: 03 - Speed:  0.021845 Mpix/s  0.065535 MB/s\r\n\r\n"},
    };
    std::string expected;
    for (const ResultCase& c : cases) {
        reportResult(c.formatNumber, c.rate, c.bytesPerPixel);
        expected += c.line;
    }
    EXPECT_EQ(console(), expected);
}

TEST_F(ReportChannel, anErrorIsWrittenInDecimal) {
    reportGlError(0x0500);
    EXPECT_EQ(console(), "ERROR 1280\r\n");
}

} // namespace
