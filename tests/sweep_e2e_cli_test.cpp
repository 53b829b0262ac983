// kestro-sweep's command line, and the simulated API run as a user runs it: its header line, CSV
// column and preferred pair in every output, a seed that repeats the sweep, and files that cannot
// be written, lists, help and bad values, each refused in one line.
#include "support.h"
#include "sweeprun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The simulated API, which needs no X server and waits for no real time: its own line in the
// header, the api column of every CSV row its name, its noise asked for on the command line, and
// the same seed the same sweep. It runs alone, and only when named.
TEST(SweepSimulated, itsHeaderLineAndCsvColumnNameItAndASeedRepeatsTheSweep) {
    const Sweep sweep =
        runSweep({"--api", "simulated", "--quick", "--seed", "11", "--simulated-noise", "bursty"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    EXPECT_LT(sweep.seconds, 60.0);
    EXPECT_NE(sweep.output.find("\nSimulated: noise bursty, paths x1.00, x1.02, x1.03, x1.045, "
                                "x1.05, x1.07, x1.10, x1.30, x3.00, x1.00j (x1.00j: x1.00 on "
                                "average, its reads jittery)\nDate:     "),
              std::string::npos)
        << sweep.output;
    EXPECT_EQ(sweep.output.find("Vendor:"), std::string::npos) << sweep.output;
    std::istringstream csv(sweep.csv);
    std::string row;
    ASSERT_TRUE(std::getline(csv, row));
    const std::vector<std::string> columns = csvFields(row);
    // The api column, the last before the verdicts.
    const std::size_t api = 19;
    ASSERT_EQ(columns.at(api), "api");
    int rows = 0;
    while (std::getline(csv, row)) {
        EXPECT_EQ(csvFields(row).at(api), "simulated") << row;
        ++rows;
    }
    EXPECT_GE(rows, 7 * 3); // seven paths, three screening rounds
    const nlohmann::json record = nlohmann::json::parse(sweep.json);
    EXPECT_EQ(record["environment"]["api_lines"][0]["api"], "simulated");
    EXPECT_EQ(record["environment"]["api_lines"][0]["lines"][0]["key"], "Simulated");

    const Sweep again =
        runSweep({"--api", "simulated", "--quick", "--seed", "11", "--simulated-noise", "bursty"});
    // memcpy's ceiling is this machine's, timed for real: the one figure a seed does not repeat,
    // with the spaces that line up the column after it ("9.8%  " and "10%   ").
    const auto withoutMemcpy = [](const std::string& text) {
        return std::regex_replace(text, std::regex("memcpy +[0-9.]+% *|,[0-9.]+,,"), "memcpy");
    };
    EXPECT_EQ(withoutMemcpy(again.csv), withoutMemcpy(sweep.csv));
    const auto answer = [&](const std::string& output) {
        return withoutMemcpy(output.substr(output.find("\n\n")));
    };
    EXPECT_EQ(answer(again.output), answer(sweep.output));

    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--api", "simulated,gl", "--list"},
             {"--simulated-noise", "bursty", "--list"},
             {"--api", "simulated", "--simulated-noise", "loud"}}) {
        std::vector<std::string> command = {sweepPath()};
        command.insert(command.end(), wrong.begin(), wrong.end());
        std::string output;
        std::string errors;
        EXPECT_EQ(WEXITSTATUS(runCommand(command, output, errors)), 2) << wrong[1];
        EXPECT_EQ(countOf(errors, "\n"), 1) << errors;
    }
    std::string listing;
    std::string errors;
    ASSERT_EQ(runCommand({sweepPath(), "--quick", "--list", "--api", "all"}, listing, errors), 0);
    EXPECT_EQ(listing.find("simulated"), std::string::npos);
}

// The simulated API names RGBA bytes its preferred pair, not the BGRA bytes the format table's
// last row holds: its preferred cases say so in the case lines, the answer, the CSV and the record,
// and the listing, made before any API is open, says only "preferred".
TEST(SweepSimulated, itsPreferredPairIsRgbaBytesInEveryOutput) {
    const Sweep sweep = runSweep({"--api", "simulated", "--formats", "preferred", "--methods",
                                  "x1.00,x3.00", "--quick", "--seed", "5"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    EXPECT_TRUE(std::regex_search(
        sweep.output, std::regex("\nmemory +RGBA/UNSIGNED_BYTE\\(preferred\\) +x1\\.00 ")))
        << sweep.output;
    EXPECT_NE(sweep.output.find(" simulated memory RGBA/UNSIGNED_BYTE(preferred) x1.00 draw "),
              std::string::npos)
        << sweep.output;
    EXPECT_EQ(sweep.output.find("BGRA"), std::string::npos) << sweep.output;
    std::istringstream csv(sweep.csv);
    std::string row;
    ASSERT_TRUE(std::getline(csv, row));
    int rows = 0;
    while (std::getline(csv, row)) {
        const std::vector<std::string> fields = csvFields(row);
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.begin() + 4),
                  (std::vector<std::string>{"RGBA", "UNSIGNED_BYTE", "yes"}))
            << row;
        ++rows;
    }
    EXPECT_GE(rows, 2 * 3); // two paths, three screening rounds
    const nlohmann::json record = nlohmann::json::parse(sweep.json);
    ASSERT_EQ(record["cases"].size(), 2u);
    for (const nlohmann::json& c : record["cases"]) {
        EXPECT_EQ(c["format"], "RGBA");
        EXPECT_EQ(c["type"], "UNSIGNED_BYTE");
        EXPECT_EQ(c["preferred"], true);
        EXPECT_EQ(c["bytes_per_pixel"], 4);
        EXPECT_EQ(c["path"].get<std::string>().rfind(
                      "simulated memory RGBA/UNSIGNED_BYTE(preferred) x", 0),
                  0u)
            << c["path"];
    }
    std::string listing;
    std::string errors;
    ASSERT_EQ(runCommand({sweepPath(), "--api", "simulated", "--formats", "preferred", "--methods",
                          "x1.00", "--quick", "--list"},
                         listing, errors),
              0);
    EXPECT_EQ(listing, "simulated memory preferred x1.00 256x256/4 draw\n1 cases\n");
}

// A file that cannot be written ends the sweep before anything is measured.
TEST(SweepCommandLine, unwritableFilesEndTheSweepAtOnce) {
    for (const char* option : {"--csv", "--svg", "--json"}) {
        std::string output;
        std::string errors;
        const int status = runCommand({sweepPath(), option, "/nonexistent/x.out"}, output, errors);
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), 2) << option;
        EXPECT_EQ(errors, "kestro-sweep: /nonexistent/x.out cannot be written\n") << option;
        // No header: nothing was measured.
        EXPECT_EQ(output, "") << option;
    }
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
        // The user's frame makes the grid itself, and --fps is said of it only.
        {{"--list", "--for", "64x48:depth-float"}, 0, "fbo DEPTH/FLOAT sync 64x48/4 draw\n", ""},
        {{"--for", "64x48:rgba", "--sizes", "64"}, 2, "", nullptr},
        {{"--for", "64x48:argb"}, 2, "", nullptr},
        {{"--fps", "60"}, 2, "", "kestro-sweep: --fps: only with --for (see --help)\n"},
        // Direct3D is the Windows build's: named here, and refused in one line.
        {{"--api", "d3d11"},
         2,
         "",
         "kestro-sweep: --api d3d11: Direct3D 11 is not there: the Linux build has none: it runs "
         "in the Windows build\n"},
        // Direct3D 12 is Windows' own: asked for on Linux, one line says so.
        {{"--api", "d3d12", "--quick"},
         2,
         "",
         "kestro-sweep: --api d3d12: Direct3D 12 is not there: the Linux build has none (it is "
         "Windows' own)\n"},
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
