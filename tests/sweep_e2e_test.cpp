// Whole sweeps of kestro-sweep under Xvfb on Mesa: every case checked or unsupported with its
// reason, an answer from checked cases only, CSV and SVG as documented, faults of the GL shim,
// Escape, and the command line.
#include "sweep/grid.h"
#include "sweep/output.h"

#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string sweepPath() {
    return std::string(KESTRO_BUILD_DIR) + "/kestro-sweep";
}

// One case line as the sweep prints it.
struct Line {
    std::string source, format, method, size, load, status, detail;
    std::string path() const {
        return source + " " + format + " " + method + " " + load;
    }
};

// The case lines ahead of the answer; fails on a line that is not one.
::testing::AssertionResult caseLines(const std::string& output, std::vector<Line>& lines) {
    static const std::regex line(R"(^(\S+) +(\S+) +(\S+) +(\S+) +(draw|idle) +(.*?)(ok|wrong|)"
                                 R"(undefined|unsupported)(: (.+)| \(not asynchronous\))?$)");
    std::istringstream in(output);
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
        lines.push_back({m[1], m[2], m[3], m[4], m[5], m[7], m[9]});
    }
    return ::testing::AssertionSuccess();
}

// The paths the answer names: its "fastest" and "tied" rows.
std::vector<std::string> answerPaths(const std::string& output) {
    std::vector<std::string> paths;
    static const std::regex row(R"(^  (fastest|tied) +(\S+ \S+ \S+ (draw|idle)) .*$)");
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

std::vector<std::string> csvFields(const std::string& row) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

struct Sweep {
    int status = -1;
    std::string output, errors, csv, svg, workDir;
};

Sweep runSweep(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, double seconds = 120.0) {
    const ProgramRun run = startRun(
        [&](const std::string&) {
            std::vector<std::string> command = {sweepPath(), "--csv", "sweep.csv", "--svg",
                                                "sweep.svg"};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return command;
        },
        environment);
    Sweep sweep;
    sweep.status = waitForExit(run.pid, seconds);
    sweep.output = readFile(run.consolePath);
    sweep.errors = readFile(run.errorsPath);
    sweep.csv = readFile(run.workDir + "/sweep.csv");
    sweep.svg = readFile(run.workDir + "/sweep.svg");
    sweep.workDir = run.workDir;
    return sweep;
}

class SweepRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startPrivateXServer();
    }
};

TEST_F(SweepRun, quickSweepChecksEveryCaseAndAnswersFromCheckedOnes) {
    const Sweep sweep = runSweep({"--quick"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    std::string listing;
    std::string errors;
    ASSERT_EQ(runCommand({sweepPath(), "--quick", "--list"}, listing, errors), 0);
    const int listed = countOf(listing, "\n") - 1; // and the count

    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    ASSERT_EQ(static_cast<int>(lines.size()), listed);
    std::set<std::string> checked;
    int good = 0;
    for (const Line& line : lines) {
        const std::string what = line.path() + " " + line.size + ": " + line.status;
        EXPECT_NE(line.status, "wrong") << what << ": " << line.detail;
        if (line.status == "unsupported") {
            EXPECT_FALSE(line.detail.empty()) << what;
        } else if (line.source == "front") {
            // llvmpipe's front buffer reads black after a swap.
            EXPECT_EQ(line.status, "undefined") << what;
            EXPECT_EQ(line.detail.rfind("the front buffer does not hold the frame shown: ", 0), 0u)
                << what << ": " << line.detail;
        } else {
            EXPECT_EQ(line.status, "ok") << what << ": " << line.detail;
        }
        if (line.status == "ok") {
            checked.insert(line.path());
            ++good;
        }
    }
    // Every source but the front buffer reads correctly on llvmpipe.
    EXPECT_GE(good, listed * 3 / 4);
    const std::vector<std::string> named = answerPaths(sweep.output);
    EXPECT_GE(named.size(), 3u) << sweep.output;
    for (const std::string& path : named) {
        EXPECT_EQ(checked.count(path), 1u) << path << " is not a checked path";
    }
    EXPECT_NE(sweep.output.find("\nFits of time per read against pixels"), std::string::npos);
    EXPECT_NE(sweep.errors.find("case 1 of " + std::to_string(listed) + ", about "),
              std::string::npos);

    // CSV: the documented header, then one row per case and repeat (3 by default).
    std::istringstream csv(sweep.csv);
    std::string row;
    ASSERT_TRUE(std::getline(csv, row));
    EXPECT_EQ(row, csvHeader);
    const std::vector<std::string> columns = csvFields(csvHeader);
    int rows = 0;
    while (std::getline(csv, row)) {
        const std::vector<std::string> fields = csvFields(row);
        ASSERT_EQ(fields.size(), columns.size()) << row;
        EXPECT_TRUE(fields[9] == "ok" || fields[9] == "unsupported" || fields[9] == "undefined")
            << row;
        if (fields[9] == "unsupported") {
            EXPECT_EQ(fields[10], "0") << row;
            EXPECT_FALSE(fields[17].empty()) << row;
        } else {
            EXPECT_GT(std::stod(fields[13]), 0.0) << row;
        }
        ++rows;
    }
    int expectedRows = 0;
    for (const Line& line : lines) {
        expectedRows += line.status == "unsupported" ? 1 : 3;
    }
    EXPECT_EQ(rows, expectedRows);

    // SVG: well-formed, one line per path of the fits.
    int paths = 0;
    for (const std::string& text : {sweep.output}) {
        const std::size_t fits = text.find("\nFits");
        std::istringstream in(text.substr(fits));
        std::string fitRow;
        while (std::getline(in, fitRow)) {
            paths += fitRow.find(" us ") != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_GE(paths, 2);
    EXPECT_EQ(countOf(sweep.svg, "<polyline"), paths);
    EXPECT_EQ(countOf(sweep.svg, "class=\"label\""), paths);
    std::string lint;
    EXPECT_EQ(
        runCommand({"/usr/bin/xmllint", "--noout", sweep.workDir + "/sweep.svg"}, lint, errors), 0)
        << errors;
}

struct Fault {
    const char* fault;
    const char* wrongMethods; // the BGRA cases it makes wrong
    const char* detail;       // the start of what their lines say after "wrong: "
};

// Each fault, on BGRA reads only: those cases are wrong with their first bad pixel and out of
// the answer; RGBA's are untouched.
TEST_F(SweepRun, faultsShowAsWrongWithTheFirstBadPixel) {
    const Fault faults[] = {
        {"nothing", "sync pbo pbo-ring-2 getbuffer", "(0,0): expected "},
        {"swap-rb", "sync pbo pbo-ring-2 getbuffer", "(0,0): expected "},
        {"short-row", "sync pbo pbo-ring-2 getbuffer", "first bad pixel (0,31): expected "},
        {"stale-ring", "pbo-ring-2", "frame "},
    };
    for (const Fault& fault : faults) {
        const Sweep sweep = runSweep({"--sources", "back", "--formats", "rgba,bgra", "--methods",
                                      "sync,pbo,pbo-ring-2,getbuffer", "--sizes", "32", "--loads",
                                      "draw", "--seconds", "0.01", "--repeat", "1"},
                                     {"LD_PRELOAD=" + helperPath("libglfault.so"),
                                      std::string("KESTRO_GL_FAULT=") + fault.fault,
                                      "KESTRO_GL_FAULT_FORMAT=0x80E1"});
        ASSERT_TRUE(WIFEXITED(sweep.status)) << fault.fault << sweep.errors;
        EXPECT_EQ(WEXITSTATUS(sweep.status), 0) << fault.fault << sweep.errors;
        std::vector<Line> lines;
        ASSERT_TRUE(caseLines(sweep.output, lines)) << fault.fault;
        ASSERT_EQ(lines.size(), 8u) << fault.fault << sweep.output;
        for (const Line& line : lines) {
            const bool hit =
                line.format == "BGRA/UNSIGNED_BYTE" &&
                (std::string(" ") + fault.wrongMethods + " ").find(" " + line.method + " ") !=
                    std::string::npos;
            EXPECT_EQ(line.status, hit ? "wrong" : "ok")
                << fault.fault << ": " << line.path() << ": " << line.detail;
            if (hit) {
                EXPECT_NE(line.detail.find(fault.detail), std::string::npos)
                    << fault.fault << ": " << line.detail;
                EXPECT_NE(line.detail.find("first bad pixel ("), std::string::npos) << line.detail;
                EXPECT_NE(line.detail.find(", read "), std::string::npos) << line.detail;
            }
        }
        std::set<std::string> checked;
        for (const Line& line : lines) {
            if (line.status == "ok") {
                checked.insert(line.path());
            }
        }
        for (const std::string& path : answerPaths(sweep.output)) {
            EXPECT_EQ(checked.count(path), 1u) << fault.fault << ": " << path;
        }
        EXPECT_EQ(countOf(sweep.csv, ",wrong,"), countOf(fault.wrongMethods, " ") + 1)
            << fault.fault;
    }
}

TEST_F(SweepRun, escapeEndsTheSweepWithWhatFinished) {
    const ProgramRun run = startRun([](const std::string&) {
        return std::vector<std::string>{sweepPath(), "--csv", "sweep.csv", "--seconds", "0.05"};
    });
    ASSERT_TRUE(waitUntil([&] { return countOf(readFile(run.consolePath), "\n") >= 2; }, 60.0));
    sendKey("Escape", "kestro-sweep$");
    const int status = waitForExit(run.pid, 60.0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string output = readFile(run.consolePath);
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(output, lines));
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 100u);
    EXPECT_NE(output.find("\nAnswer"), std::string::npos);
    const std::string csv = readFile(run.workDir + "/sweep.csv");
    EXPECT_EQ(countOf(csv, "\n"), 1 + 3 * static_cast<int>(lines.size()));
}

TEST(SweepCommandLine, listsHelpsAndRefusesBadValuesInOneLine) {
    struct Command {
        std::vector<std::string> arguments;
        int status;
        const char* output; // a part of standard output
        const char* errors; // all of standard error, or null for any
    };
    const Command commands[] = {
        {{"--list", "--sources", "fbo", "--formats", "red", "--methods", "sync", "--sizes",
          "255/1,8x4", "--loads", "idle"},
         0,
         "fbo RED/UNSIGNED_BYTE sync 255x255/1 idle\nfbo RED/UNSIGNED_BYTE sync 8x4/4 idle\n"
         "2 cases\n",
         ""},
        {{"--version"}, 0, KESTRO_VERSION, ""},
        {{"--help"}, 0, "--quick", ""},
        {{"--bogus"},
         2,
         "",
         "kestro-sweep: The following argument was not expected: --bogus (see --help)\n"},
        {{"--formats", "rgbx"}, 2, "", nullptr},
        {{"--sizes", "0"}, 2, "", nullptr},
        {{"--seconds", "0"}, 2, "", nullptr},
        {{"--repeat", "x"}, 2, "", nullptr},
    };
    for (const Command& c : commands) {
        std::vector<std::string> argv = {sweepPath()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string output;
        std::string errors;
        const int status = runCommand(argv, output, errors);
        ASSERT_TRUE(WIFEXITED(status)) << c.arguments[0];
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments[0] << errors;
        EXPECT_NE(output.find(c.output), std::string::npos) << c.arguments[0] << output;
        if (c.errors != nullptr) {
            EXPECT_EQ(errors, c.errors) << c.arguments[0];
        } else {
            EXPECT_EQ(countOf(errors, "\n"), 1) << errors;
            EXPECT_EQ(errors.rfind("kestro-sweep: ", 0), 0u) << errors;
        }
    }
}

} // namespace
