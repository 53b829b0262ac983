// Every report the benchmark can write, read back by kestro-compare's reader to the same figures:
// whole, ended by Escape after each measurement, with error lines and a zero rate; the report
// file (with its extension block) and the console (without it) alike.
#include "compare/reports/reader.h"
#include "report/report.h"
#include "reportformat/reportformat.h"

#include "support.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// One measurement as the sequencer hands it to the report, and the figures the report shows.
struct Written {
    double rate;        // pixels per second
    unsigned int error; // the GL error recorded during it, or 0
    double mpix, mb;    // what the report says
};

// Back buffer RGB, RGBA, BGR, BGRA, then the front buffer: two refused reads, one of them with a
// zero rate, and a rate too small for the report's six digits to show whole.
const Written run[measurementCount] = {
    {308063000.0, 0, 308.063, 924.189},
    {1310720000.0, 0, 1310.72, 5242.88},
    {0.0, 1280, 0.0, 0.0},
    {21845.0, 0, 0.021845, 0.08738},
    {1140720000.0, 0, 1140.72, 3422.16},
    {1470850000.0, 0, 1470.85, 5883.4},
    {1236820000.0, 1280, 1236.82, 3710.46},
    {1010810000.0, 0, 1010.81, 4043.24},
};

class ReportRoundTrip : public ::testing::Test {
  protected:
    // A context made as the program makes it, for the header's GL strings.
    static void SetUpTestSuite() {
        startPrivateXServer();
        int argc = 1;
        char name[] = "report_roundtrip_test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitWindowSize(300, 300);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutCreateWindow(name);
    }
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
        std::free(previousDir);
    }

    // Writes the report of a run that ends after `finished` measurements, in the order the
    // sequencer writes them: the header, each result after its error, the front-buffer heading
    // after the fourth.
    static void writeRun(int finished) {
        writeReportHeader();
        for (int m = 0; m < finished; ++m) {
            const FormatEntry& format = formatTable[m % formatCount];
            if (run[m].error != 0) {
                reportGlError(run[m].error);
            }
            reportResult(format.number, run[m].rate, format.bytesPerPixel);
            if (m == formatCount - 1) {
                reportFrontBufferHeading();
            }
        }
        closeReport();
    }

    // Reads `text` back and checks it holds the first `finished` measurements of the run.
    static void expectReadBack(const std::string& what, const std::string& text, int finished) {
        Report report;
        std::string error;
        ASSERT_TRUE(parseReport(what, text, report, error)) << error;
        EXPECT_EQ(report.vendor, glString(GL_VENDOR)) << what;
        EXPECT_EQ(report.version, glString(GL_VERSION)) << what;
        EXPECT_EQ(report.renderer, glString(GL_RENDERER)) << what;
        for (int m = 0; m < measurementCount; ++m) {
            const Measurement& read = report.measurements[m];
            if (m >= finished) {
                EXPECT_FALSE(read.present) << what << ", measurement " << m;
                EXPECT_EQ(read.error, 0u) << what << ", measurement " << m;
                continue;
            }
            EXPECT_TRUE(read.present) << what << ", measurement " << m;
            EXPECT_EQ(read.mpix, run[m].mpix) << what << ", measurement " << m;
            EXPECT_EQ(read.mb, run[m].mb) << what << ", measurement " << m;
            EXPECT_EQ(read.error, run[m].error) << what << ", measurement " << m;
        }
    }

    static std::string glString(GLenum name) {
        return reinterpret_cast<const char*>(glGetString(name));
    }

    std::string dir;
    char* previousDir = nullptr;
    int savedStdout = -1;
};

TEST_F(ReportRoundTrip, aWholeRunReadsBackToItsFigures) {
    writeRun(measurementCount);
    std::fflush(stdout);
    const std::string file = readFile(dir + "/KestroReadSpeed.txt");
    const std::string console = readFile(dir + "/console.out");
    ASSERT_NE(file, console) << "the file holds the extension block";
    expectReadBack("whole report", file, measurementCount);
    expectReadBack("whole console", console, measurementCount);
}

TEST_F(ReportRoundTrip, aRunEndedByEscapeAfterEachMeasurementReadsBackToWhatItFinished) {
    for (int finished = 0; finished < measurementCount; ++finished) {
        const std::string console = dir + "/console-" + std::to_string(finished) + ".out";
        const int consoleBefore = redirectStdout(console);
        writeRun(finished);
        restoreStdout(consoleBefore);
        const std::string what = "ended after " + std::to_string(finished);
        expectReadBack(what + ", report", readFile(dir + "/KestroReadSpeed.txt"), finished);
        expectReadBack(what + ", console", readFile(console), finished);
    }
}

} // namespace
