// Whole sweeps of kestro-sweep run and read back (sweeprun.h).
#include "sweeprun.h"

#include "support.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

// Joins the KESTRO_BUILD_DIR macro with the binary's name, so the tests run the kestro-sweep of
// the build they were compiled in.
std::string sweepPath() {
    return std::string(KESTRO_BUILD_DIR) + "/kestro-sweep";
}

const char* const newerGlMethods = "persistent-ring-2,persistent-ring-3,persistent-coherent-ring-2,"
                                   "persistent-coherent-ring-3,getsubimage,readn";

::testing::AssertionResult caseLines(const std::string& output, std::vector<Line>& lines) {
    // Groups 1 to 4 take source, format, method and size, and group 5 takes the load; group 6
    // lazily swallows the figures before the status in group 7, and group 9 holds the detail after
    // ": ", left empty for " (not asynchronous)" or no tail.
    static const std::regex line(R"(^(\S+) +(\S+) +(\S+) +(\S+) +(draw|idle) +(.*?)(ok|wrong|)"
                                 R"(undefined|unsupported)(: (.+)| \(not asynchronous\))?$)");
    // The header runs to the first blank line, and the case lines stop at the next blank line,
    // where the loop below ends.
    const std::size_t headerEnd = output.find("\n\n");
    // rfind at position 0 tests only for the prefix, so output that merely contains "kestro-sweep
    // " later still fails here.
    if (output.rfind("kestro-sweep ", 0) != 0 || headerEnd == std::string::npos) {
        return ::testing::AssertionFailure() << "no header: \"" << output.substr(0, 200) << "\"";
    }
    // Skips both newlines of the blank line so the first getline returns the first case line, not
    // an empty one.
    std::istringstream in(output.substr(headerEnd + 2));
    std::string text;
    while (std::getline(in, text) && !text.empty()) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            return ::testing::AssertionFailure() << "not a case line: \"" << text << "\"";
        }
        // Columns line up from case to case: the method always starts in the same column.
        if (text.compare(48, m[3].length(), m[3].str()) != 0) {
            return ::testing::AssertionFailure() << "method out of its column: \"" << text << "\"";
        }
        // Group 6, the figures, is dropped; m[9] converts to an empty string when the optional
        // detail did not match.
        lines.push_back({m[1], m[2], m[3], m[4], m[5], m[7], m[9]});
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> answerPaths(const std::string& output) {
    std::vector<std::string> paths;
    // The three fields and load are joined by single spaces, the same shape Line::path() builds,
    // so answer paths and case paths compare as plain strings.
    static const std::regex row(
        R"(^  (fastest|as fast|probably slower) +(\S+ \S+ \S+ (draw|idle)) .*$)");
    // Reading starts at the first line beginning "Answer"; output without one makes find return
    // npos and substr throw std::out_of_range.
    std::istringstream in(output.substr(output.find("\nAnswer")));
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, row)) {
            paths.push_back(m[2]);
        }
    }
    return paths;
}

Sweep runSweep(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, double seconds) {
    // The three output files are relative names, so they land in the run's working directory, from
    // which they are read back below.
    const ProgramRun run = startRun(
        [&](const std::string&) {
            std::vector<std::string> command = {sweepPath(), "--csv",  "sweep.csv", "--svg",
                                                "sweep.svg", "--json", "sweep.json"};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return command;
        },
        environment);
    // The clock starts after startRun returns, so seconds covers only the wait for exit.
    const auto start = std::chrono::steady_clock::now();
    Sweep sweep;
    // waitForExit is bounded by seconds; status keeps the raw wait status for the WIFEXITED and
    // WEXITSTATUS checks callers make.
    sweep.status = waitForExit(run.pid, seconds);
    sweep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sweep.output = readFile(run.consolePath);
    sweep.errors = readFile(run.errorsPath);
    sweep.csv = readFile(run.workDir + "/sweep.csv");
    sweep.svg = readFile(run.workDir + "/sweep.svg");
    sweep.json = readFile(run.workDir + "/sweep.json");
    sweep.workDir = run.workDir;
    return sweep;
}

// Runs once before the suite's first test, so all its sweeps share one private X server.
void sweeptests::SweepRun::SetUpTestSuite() {
    startPrivateXServer();
}

void sweeptests::WithoutDisplay::SetUp() {
    // getenv returns null when DISPLAY is unset, leaving savedDisplay empty.
    if (const char* display = std::getenv("DISPLAY")) {
        savedDisplay = display;
    }
    unsetenv("DISPLAY");
}

void sweeptests::WithoutDisplay::TearDown() {
    // An empty savedDisplay means DISPLAY was unset or empty before, and it stays unset after the
    // test.
    if (!savedDisplay.empty()) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
}

void expectFaultShown(const Fault& fault, const std::string& source) {
    // Two formats by four methods, with one size and one load, give the eight case lines asserted
    // below.
    const Sweep sweep =
        runSweep({"--sources", source, "--formats", "rgba,bgra", "--methods",
                  "sync,pbo,pbo-ring-2,getbuffer", "--sizes", "32", "--loads", "draw", "--seconds",
                  "0.01", "--repeat", "1"},
                 {"LD_PRELOAD=" + helperPath("libglfault.so"),
                  std::string("KESTRO_GL_FAULT=") + fault.fault, "KESTRO_GL_FAULT_FORMAT=0x80E1"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << fault.fault << sweep.errors;
    EXPECT_EQ(WEXITSTATUS(sweep.status), 0) << fault.fault << sweep.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines)) << fault.fault;
    ASSERT_EQ(lines.size(), 8u) << fault.fault << sweep.output;
    for (const Line& line : lines) {
        // Padding both strings with spaces matches whole names only, so "pbo" is not found inside
        // "pbo-ring-2".
        const bool hit =
            line.format == "BGRA/UNSIGNED_BYTE" &&
            (std::string(" ") + fault.wrongMethods + " ").find(" " + line.method + " ") !=
                std::string::npos;
        EXPECT_EQ(line.source, source);
        EXPECT_EQ(line.status, hit ? "wrong" : "ok")
            << fault.fault << ": " << line.path() << ": " << line.detail;
        if (hit) {
            EXPECT_NE(line.detail.find(fault.detail), std::string::npos)
                << fault.fault << ": " << line.detail;
            EXPECT_NE(line.detail.find("first bad pixel ("), std::string::npos) << line.detail;
            EXPECT_NE(line.detail.find(", read "), std::string::npos) << line.detail;
        }
    }
    // Only cases that came out ok go into checked; the loop below then requires every path the
    // answer names to be one of them.
    std::set<std::string> checked;
    for (const Line& line : lines) {
        if (line.status == "ok") {
            checked.insert(line.path());
        }
    }
    for (const std::string& path : answerPaths(sweep.output)) {
        EXPECT_EQ(checked.count(path), 1u) << fault.fault << ": " << path;
    }
    // The number of wrong methods is taken as the spaces in wrongMethods plus one: for
    // swappedChannels, three spaces give four wrong CSV rows.
    EXPECT_EQ(countOf(sweep.csv, ",wrong,"), countOf(fault.wrongMethods, " ") + 1) << fault.fault;
}

// All four methods go wrong on BGRA, so the sweep shows four wrong lines and four ok RGBA lines.
const Fault swappedChannels = {"swap-rb", "sync pbo pbo-ring-2 getbuffer", "(0,0): expected "};
