// What the whole sweeps of kestro-sweep (sweep_e2e_test) share: a sweep run with its files, its
// case lines and the paths its answer names, and the GL shim's faults on BGRA reads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

std::string sweepPath();

// OpenGL's methods of 4.4 and 4.5.
extern const char* const newerGlMethods;

// One case line as the sweep prints it.
struct Line {
    std::string source, format, method, size, load, status, detail;
    std::string path() const {
        return source + " " + format + " " + method + " " + load;
    }
};

// The case lines between the header and the answer; fails on a line that is not one.
::testing::AssertionResult caseLines(const std::string& output, std::vector<Line>& lines);
// The paths the answer names: its "fastest", "as fast" and "probably slower" rows.
std::vector<std::string> answerPaths(const std::string& output);

struct Sweep {
    int status = -1;
    double seconds = 0.0;
    std::string output, errors, csv, svg, json, workDir;
};

// kestro-sweep with `arguments`, writing its CSV, SVG and record in a fresh working directory,
// waited for `seconds` at the most; `environment` adds NAME=VALUE entries.
Sweep runSweep(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, double seconds = 240.0);

// The fixture of the sweeps under a private X server, shared by the files of its tests. A
// namespace of its own keeps it apart from the sweep's own SweepRun (sweep/core/running/run.h),
// which the test program links as well.
namespace sweeptests {
class SweepRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
};
// As on a server with no desktop: DISPLAY unset for the sweeps its tests start, and no X server
// of their own; DISPLAY is given back after each test.
class WithoutDisplay : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string savedDisplay;
};
} // namespace sweeptests

struct Fault {
    const char* fault;
    const char* wrongMethods; // the BGRA cases it makes wrong
    const char* detail;       // the start of what their lines say after "wrong: "
};

// A fault of the GL shim on BGRA reads only, from `source`: those cases are wrong with their
// first bad pixel and out of the answer; RGBA's are untouched.
void expectFaultShown(const Fault& fault, const std::string& source);

// The GL shim's red and blue swapped in every BGRA read.
extern const Fault swappedChannels;
