// Whole sweeps of kestro-sweep on Mesa, under Xvfb and on EGL without an X server: every case
// checked or unsupported with its reason, an answer from checked cases only, CSV, SVG and the JSON
// record as documented, faults of the GL shim, the watchdog, indirect GLX, Escape, EGL's devices,
// and the command line.
#include "sweep/core/cases/grid.h"
#include "sweep/core/running/keep.h"
#include "sweep/core/outputs/text.h"
#include "watchdog/watchdog.h"

#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string sweepPath() {
    return std::string(KESTRO_BUILD_DIR) + "/kestro-sweep";
}

// OpenGL's methods of 4.4 and 4.5.
const char* const newerGlMethods = "persistent-ring-2,persistent-ring-3,persistent-coherent-ring-2,"
                                   "persistent-coherent-ring-3,getsubimage,readn";

// One case line as the sweep prints it.
struct Line {
    std::string source, format, method, size, load, status, detail;
    std::string path() const {
        return source + " " + format + " " + method + " " + load;
    }
};

// The case lines between the header and the answer; fails on a line that is not one.
::testing::AssertionResult caseLines(const std::string& output, std::vector<Line>& lines) {
    static const std::regex line(R"(^(\S+) +(\S+) +(\S+) +(\S+) +(draw|idle) +(.*?)(ok|wrong|)"
                                 R"(undefined|unsupported)(: (.+)| \(not asynchronous\))?$)");
    const std::size_t headerEnd = output.find("\n\n");
    if (output.rfind("kestro-sweep ", 0) != 0 || headerEnd == std::string::npos) {
        return ::testing::AssertionFailure() << "no header: \"" << output.substr(0, 200) << "\"";
    }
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
        lines.push_back({m[1], m[2], m[3], m[4], m[5], m[7], m[9]});
    }
    return ::testing::AssertionSuccess();
}

// The paths the answer names: its "fastest", "as fast" and "probably slower" rows.
std::vector<std::string> answerPaths(const std::string& output) {
    std::vector<std::string> paths;
    static const std::regex row(
        R"(^  (fastest|as fast|probably slower) +(\S+ \S+ \S+ (draw|idle)) .*$)");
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

struct Sweep {
    int status = -1;
    double seconds = 0.0;
    std::string output, errors, csv, svg, json, workDir;
};

Sweep runSweep(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, double seconds = 240.0) {
    const ProgramRun run = startRun(
        [&](const std::string&) {
            std::vector<std::string> command = {sweepPath(), "--csv",  "sweep.csv", "--svg",
                                                "sweep.svg", "--json", "sweep.json"};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return command;
        },
        environment);
    const auto start = std::chrono::steady_clock::now();
    Sweep sweep;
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
        if (line.source == "pbuffer") {
            EXPECT_EQ(line.status, "unsupported") << what;
            EXPECT_EQ(line.detail, "an EGL surface: read on egl-device and egl-surfaceless, not "
                                   "on glx")
                << what;
        } else if (line.status == "unsupported") {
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
    EXPECT_NE(
        sweep.errors.find("round 1, case 1 of " + std::to_string(listed) + " in play, about "),
        std::string::npos);
    EXPECT_NE(sweep.output.find("\nPlatform: glx, direct\n"), std::string::npos) << sweep.output;
    EXPECT_NE(sweep.output.find("\nGrid:     " + std::to_string(listed) + " cases, "),
              std::string::npos);
    // Every question says whether it is settled, with its A/A band.
    EXPECT_EQ(countOf(sweep.output, ": settled in ") +
                  countOf(sweep.output, ": not settled: these could not be told apart in "),
              countOf(sweep.output, "  noise band"));

    // The record: it parses, every case of the grid with the status of its line, one figure per
    // round in both units, the answer naming checked cases only.
    const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << sweep.json.substr(0, 300);
    const nlohmann::json& environment = record["environment"];
    for (const char* key : {"vendor", "renderer", "version", "date", "program_version"}) {
        EXPECT_TRUE(environment[key].is_string()) << key;
    }
    EXPECT_EQ(environment["platform"], "glx");
    EXPECT_TRUE(environment["device"].is_null()); // the X server's choice
    EXPECT_EQ(environment["direct"], true);
    EXPECT_EQ(environment["program_version"], KESTRO_VERSION);
    EXPECT_TRUE(environment["seed"].is_number_unsigned());
    EXPECT_EQ(environment["quick"], true);
    ASSERT_EQ(record["cases"].size(), lines.size());
    std::map<std::string, const nlohmann::json*> byName;
    std::set<std::string> checkedNames;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& c = record["cases"][i];
        EXPECT_EQ(c["status"], lines[i].status) << c["name"];
        EXPECT_EQ(c["source"], lines[i].source);
        EXPECT_EQ(c["load"], lines[i].load);
        for (const char* key : {"format", "type", "method", "detail"}) {
            EXPECT_TRUE(c[key].is_string()) << key;
        }
        for (const char* key : {"width", "height", "alignment"}) {
            EXPECT_TRUE(c[key].is_number_integer()) << key;
        }
        EXPECT_EQ(c["mpix_per_s"].size(), c["seconds_per_read"].size()) << c["name"];
        EXPECT_EQ(c["rounds"].size(), c["seconds_per_read"].size()) << c["name"];
        EXPECT_EQ(c["blocked_share"].size(), c["seconds_per_read"].size()) << c["name"];
        EXPECT_EQ(c["seconds_per_read"].empty(), lines[i].status == "unsupported") << c["name"];
        if (lines[i].status == "ok") {
            // The first round at least; fewer than the three screening rounds only for a case
            // out of every question it is in (checked below).
            EXPECT_GE(c["rounds"].size(), 1u) << c["name"];
            checkedNames.insert(c["name"].get<std::string>());
        }
        byName[c["name"].get<std::string>()] = &c;
    }
    for (const auto& [name, json] : byName) {
        const nlohmann::json& blocks = (*json)["blocks"];
        // A case put out early and brought back against a new leader runs in duels again.
        const bool dueled = std::any_of(blocks.begin(), blocks.end(),
                                        [](const nlohmann::json& b) { return b.get<int>() != 0; });
        if ((*json)["status"] != "ok" || (*json)["rounds"].size() >= 3u || dueled) {
            continue;
        }
        int asked = 0;
        for (const nlohmann::json& a : record["answer"]) {
            EXPECT_NE(a["fastest"], name);
            for (const nlohmann::json& o : a["others"]) {
                if (o["name"] == name) {
                    ++asked;
                    EXPECT_EQ(o["verdict"], "out")
                        << name << " after " << (*json)["rounds"].size() << " rounds";
                }
            }
        }
        EXPECT_GT(asked, 0) << name << " stopped before the screening's end, in no question";
    }
    ASSERT_FALSE(record["answer"].empty());
    for (const nlohmann::json& a : record["answer"]) {
        EXPECT_TRUE(a["question"] == "throughput" || a["question"] == "latency" ||
                    a["question"] == "blocked")
            << a["question"];
        EXPECT_TRUE(a["settled"].is_boolean());
        EXPECT_EQ(checkedNames.count(a["fastest"].get<std::string>()), 1u) << a["fastest"];
        for (const nlohmann::json& t : a["tied"]) {
            EXPECT_EQ(checkedNames.count(t.get<std::string>()), 1u) << t;
        }
    }
    EXPECT_EQ(record["noise"].size(), record["answer"].size());

    // CSV: the documented header, then one row per case and round, the same figures as the
    // record's.
    std::istringstream csv(sweep.csv);
    std::string row;
    ASSERT_TRUE(std::getline(csv, row));
    EXPECT_EQ(row, csvHeader);
    const std::vector<std::string> columns = csvFields(csvHeader);
    std::size_t rows = 0;
    while (std::getline(csv, row)) {
        const std::vector<std::string> fields = csvFields(row);
        ASSERT_EQ(fields.size(), columns.size()) << row;
        EXPECT_TRUE(fields[9] == "ok" || fields[9] == "unsupported" || fields[9] == "undefined")
            << row;
        ++rows;
        if (fields[9] == "unsupported") {
            EXPECT_EQ(fields[10], "0") << row;
            EXPECT_FALSE(fields[17].empty()) << row;
            continue;
        }
        // A time for every read; its Mpix/s, to three decimals, is 0.000 for a 1x1 read slower
        // than 2 ms, as a slow build under load may make it.
        EXPECT_GT(std::stod(fields[12]), 0.0) << row;
        EXPECT_GE(std::stod(fields[13]), 0.0) << row;
        // The row's case by its place in the record: its round's figure is the same.
        bool found = false;
        for (const auto& [name, json] : byName) {
            const nlohmann::json& j = *json;
            if (j["api"] != fields[19] || j["source"] != fields[0] || j["format"] != fields[1] ||
                j["type"] != fields[2] || j["method"] != fields[4] ||
                std::to_string(j["width"].get<int>()) != fields[5] ||
                std::to_string(j["alignment"].get<int>()) != fields[7] || j["load"] != fields[8] ||
                (j["preferred"] == true) != (fields[3] == "yes")) {
                continue;
            }
            // A duel's block holds two runs of each of its cases: the row is one of them.
            for (std::size_t r = 0; r < j["rounds"].size(); ++r) {
                found =
                    found ||
                    (std::to_string(j["rounds"][r].get<int>()) == fields[10] &&
                     std::to_string(j["blocks"][r].get<int>()) == fields[18] &&
                     std::fabs(j["seconds_per_read"][r].get<double>() - std::stod(fields[12])) <
                         1e-9 &&
                     std::fabs(j["mpix_per_s"][r].get<double>() - std::stod(fields[13])) < 0.001);
            }
        }
        EXPECT_TRUE(found) << "no case in the record for " << row;
    }
    std::size_t expectedRows = 0;
    for (const nlohmann::json& c : record["cases"]) {
        expectedRows += std::max<std::size_t>(1, c["rounds"].size());
    }
    EXPECT_EQ(rows, expectedRows);

    // SVG: well-formed, one line per path of the fits, the answer's labelled; the renderer named.
    int paths = 0;
    int answered = 0;
    const std::vector<std::string> namedPaths = answerPaths(sweep.output);
    const std::set<std::string> answeredPaths(namedPaths.begin(), namedPaths.end());
    {
        const std::size_t fits = sweep.output.find("\nFits");
        std::istringstream in(sweep.output.substr(fits));
        std::string fitRow;
        while (std::getline(in, fitRow)) {
            if (fitRow.find(" us ") != std::string::npos) {
                ++paths;
                const std::string path = fitRow.substr(2, fitRow.find("  ", 2) - 2);
                answered += answeredPaths.count(path) > 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GE(paths, 2);
    EXPECT_GE(answered, 1);
    EXPECT_EQ(countOf(sweep.svg, "<polyline"), paths);
    EXPECT_EQ(countOf(sweep.svg, "class=\"label\""), answered);
    EXPECT_NE(sweep.svg.find(" on llvmpipe"), std::string::npos);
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

// A fault of the GL shim on BGRA reads only, from `source`: those cases are wrong with their
// first bad pixel and out of the answer; RGBA's are untouched.
void expectFaultShown(const Fault& fault, const std::string& source) {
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
    std::set<std::string> checked;
    for (const Line& line : lines) {
        if (line.status == "ok") {
            checked.insert(line.path());
        }
    }
    for (const std::string& path : answerPaths(sweep.output)) {
        EXPECT_EQ(checked.count(path), 1u) << fault.fault << ": " << path;
    }
    EXPECT_EQ(countOf(sweep.csv, ",wrong,"), countOf(fault.wrongMethods, " ") + 1) << fault.fault;
}

const Fault swappedChannels = {"swap-rb", "sync pbo pbo-ring-2 getbuffer", "(0,0): expected "};

TEST_F(SweepRun, faultsShowAsWrongWithTheFirstBadPixel) {
    const Fault faults[] = {
        {"nothing", "sync pbo pbo-ring-2 getbuffer", "(0,0): expected "},
        swappedChannels,
        {"short-row", "sync pbo pbo-ring-2 getbuffer", "first bad pixel (0,31): expected "},
        {"stale-ring", "pbo-ring-2", "frame "},
    };
    for (const Fault& fault : faults) {
        expectFaultShown(fault, "back");
    }
}

// The reads without a framebuffer (glGetTexImage, glGetTextureSubImage) and those of GLX's pbuffer
// and pixmap are caught like the others when the driver swaps their channels: BGRA's wrong, with
// the first bad pixel, RGBA's untouched.
TEST_F(SweepRun, swappedChannelsOfTextureReadsAndGlxDrawablesShowAsWrong) {
    const Sweep sweep = runSweep({"--sources", "texture,glx-pbuffer,glx-pixmap", "--formats",
                                  "rgba,bgra", "--methods", "sync,gettex,getsubimage", "--sizes",
                                  "32", "--loads", "draw", "--seconds", "0.01", "--repeat", "1"},
                                 {"LD_PRELOAD=" + helperPath("libglfault.so"),
                                  "KESTRO_GL_FAULT=swap-rb", "KESTRO_GL_FAULT_FORMAT=0x80E1"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    EXPECT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    // The texture's three methods, and sync from each GLX drawable, in both formats.
    ASSERT_EQ(lines.size(), 10u) << sweep.output;
    for (const Line& line : lines) {
        const bool bgra = line.format == "BGRA/UNSIGNED_BYTE";
        EXPECT_EQ(line.status, bgra ? "wrong" : "ok") << line.path() << ": " << line.detail;
        if (bgra) {
            EXPECT_NE(line.detail.find("first bad pixel ("), std::string::npos) << line.detail;
        }
    }
}

// Today's formats from every source of a window, GLX's pbuffer and pixmap among them: every read
// checked on llvmpipe (a 10-bit or half-float framebuffer object drawn and read at its precision,
// the window's 8-bit buffers and GLX's drawables converted by the read), and the record naming
// each case's format and type as its line does.
TEST_F(SweepRun, tenBitHalfFloatAndAbgrReadsAndGlxDrawablesAreChecked) {
    const Sweep sweep = runSweep(
        {"--sources", "back,fbo,texture,multisample,glx-pbuffer,glx-pixmap", "--formats",
         "rgb10a2,bgr10a2,rgba16f,abgr", "--methods", "sync,pbo-ring-2,getbuffer,gettex", "--sizes",
         "33", "--loads", "draw", "--seconds", "0.01", "--repeat", "1", "--budget", "10"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    // Six sources, four formats, three methods each and glGetTexImage of the texture.
    ASSERT_EQ(lines.size(), 6u * 4u * 3u + 4u) << sweep.output;
    std::set<std::string> sources;
    std::set<std::string> formats;
    for (const Line& line : lines) {
        EXPECT_EQ(line.status, "ok") << line.path() << ": " << line.detail;
        sources.insert(line.source);
        formats.insert(line.format);
    }
    EXPECT_EQ(sources.size(), 6u);
    EXPECT_EQ(formats, (std::set<std::string>{"RGBA/UNSIGNED_INT_2_10_10_10_REV",
                                              "BGRA/UNSIGNED_INT_2_10_10_10_REV", "RGBA/HALF_FLOAT",
                                              "ABGR/UNSIGNED_BYTE"}));
    const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    ASSERT_EQ(record["cases"].size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& c = record["cases"][i];
        EXPECT_EQ(c["source"], lines[i].source);
        EXPECT_EQ(c["format"].get<std::string>() + "/" + c["type"].get<std::string>(),
                  lines[i].format);
        EXPECT_EQ(c["status"], "ok") << c["name"];
    }
}

// The GL shim's lies on 10-bit and half-float reads, from a framebuffer object of their
// precision: red and blue's fields traded in a BGRA 2_10_10_10 read, the top row of an RGBA half
// float one left unwritten. Those cases are wrong with their first bad pixel; the others of the
// same sweep, read with a format the shim leaves alone, are ok.
TEST_F(SweepRun, liesOfTenBitAndHalfFloatReadsShowAsWrong) {
    const struct {
        const char* fault;
        const char* glFormat; // the only GL format the shim spoils
        const char* formats;
        const char* spoiled; // the format and type of the cases it makes wrong
        const char* detail;  // a part of what they say
    } faults[] = {
        {"swap-rb", "0x80E1", "rgb10a2,bgr10a2", "BGRA/UNSIGNED_INT_2_10_10_10_REV",
         "first bad pixel (0,0): expected "},
        {"short-row", "0x1908", "rgba16f,abgr", "RGBA/HALF_FLOAT", "first bad pixel (0,32): "},
    };
    for (const auto& f : faults) {
        const Sweep sweep = runSweep(
            {"--sources", "fbo", "--formats", f.formats, "--methods", "sync,pbo-ring-2,getbuffer",
             "--sizes", "33", "--loads", "draw", "--seconds", "0.01", "--repeat", "1", "--budget",
             "5"},
            {"LD_PRELOAD=" + helperPath("libglfault.so"), std::string("KESTRO_GL_FAULT=") + f.fault,
             std::string("KESTRO_GL_FAULT_FORMAT=") + f.glFormat});
        ASSERT_TRUE(WIFEXITED(sweep.status)) << f.fault << sweep.errors;
        EXPECT_EQ(WEXITSTATUS(sweep.status), 0) << f.fault << sweep.errors;
        std::vector<Line> lines;
        ASSERT_TRUE(caseLines(sweep.output, lines)) << f.fault;
        ASSERT_EQ(lines.size(), 6u) << f.fault << sweep.output;
        int wrong = 0;
        for (const Line& line : lines) {
            const bool hit = line.format == f.spoiled;
            EXPECT_EQ(line.status, hit ? "wrong" : "ok")
                << f.fault << ": " << line.path() << ": " << line.detail;
            if (hit) {
                ++wrong;
                EXPECT_NE(line.detail.find(f.detail), std::string::npos)
                    << f.fault << ": " << line.detail;
            }
        }
        EXPECT_EQ(wrong, 3) << f.fault;
    }
}

TEST_F(SweepRun, escapeEndsTheSweepWithWhatFinished) {
    const ProgramRun run = startRun([](const std::string&) {
        return std::vector<std::string>{sweepPath(), "--csv", "sweep.csv", "--seconds", "0.05"};
    });
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(run.errorsPath).find("round 1, case 3 of ") != std::string::npos; },
        120.0));
    sendKey("Escape", "kestro-sweep$");
    const int status = waitForExit(run.pid, 120.0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string output = readFile(run.consolePath);
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(output, lines));
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 100u);
    EXPECT_NE(output.find("\nAnswer"), std::string::npos);
    // Ended within the first round: a line and a row for each case that ran, none for the rest.
    const std::string csv = readFile(run.workDir + "/sweep.csv");
    EXPECT_EQ(countOf(csv, "\n"), 1 + static_cast<int>(lines.size()));
    EXPECT_NE(output.find("Answer after 1 rounds"), std::string::npos);
}

// The grid the stopping tests run: seed 4 runs the 16 and 24 pixel RGBA cases first, then a BGRA
// one, whose read the GL fault library makes misbehave.
const std::vector<std::string> stoppedGrid = {"--sources", "back", "--formats", "rgba,bgra",
                                              "--methods", "sync", "--sizes",   "16,24,32",
                                              "--loads",   "draw", "--seed",    "4"};
const char* const stoppedCase = "back BGRA/UNSIGNED_BYTE sync 24x24/4 draw";

std::vector<std::string> faultEnvironment(const std::string& fault) {
    return {"LD_PRELOAD=" + helperPath("libglfault.so"), "KESTRO_GL_FAULT=" + fault,
            "KESTRO_GL_FAULT_FORMAT=0x80E1"};
}

// The files of a sweep of stoppedGrid stopped in its third run: whole, with the two runs that
// finished and nothing else.
void expectTwoFinishedRunsKept(const std::string& workDir, const std::string& what) {
    const std::string csv = readFile(workDir + "/sweep.csv");
    EXPECT_EQ(countOf(csv, "\nback,RGBA,UNSIGNED_BYTE,no,sync,16,16,4,draw,ok,1,"), 1)
        << what << ":\n"
        << csv;
    EXPECT_EQ(countOf(csv, "\nback,RGBA,UNSIGNED_BYTE,no,sync,24,24,4,draw,ok,1,"), 1)
        << what << ":\n"
        << csv;
    EXPECT_EQ(countOf(csv, "\n"), 3) << what << ":\n" << csv;
    const nlohmann::json record =
        nlohmann::json::parse(readFile(workDir + "/sweep.json"), nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << what;
    int measured = 0;
    for (const nlohmann::json& c : record["cases"]) {
        measured += c["rounds"].empty() ? 0 : 1;
    }
    EXPECT_EQ(measured, 2) << what;
    EXPECT_EQ(readFile(workDir + "/sweep.svg").rfind("<svg", 0), 0u) << what;
    for (const char* file : {"/sweep.csv.part", "/sweep.json.part", "/sweep.svg.part"}) {
        EXPECT_FALSE(fileExists(workDir + file)) << what << ": " << file;
    }
}

// A read that never returns: the watchdog ends the sweep within its limit, with one line naming
// the case, and the files keep the cases that finished.
TEST_F(SweepRun, watchdogEndsASweepWhoseDriverNeverReturns) {
    const Sweep sweep = runSweep(stoppedGrid, faultEnvironment("block"), watchdogSeconds + 90.0);
    ASSERT_NE(sweep.status, -1) << "still running after " << sweep.seconds << " s";
    ASSERT_TRUE(WIFEXITED(sweep.status));
    EXPECT_EQ(WEXITSTATUS(sweep.status), watchdogExitStatus);
    EXPECT_GE(sweep.seconds, watchdogSeconds);
    EXPECT_EQ(linesOf(sweep.errors).back(),
              "kestro-sweep: the OpenGL implementation has not returned from " +
                  std::string(stoppedCase) + " in " + std::to_string(watchdogSeconds) +
                  " seconds; the sweep ends");
    expectTwoFinishedRunsKept(sweep.workDir, "watchdog");
}

// A driver that crashes inside a read is named with its signal and the case, the sweep ends with
// its own status, and the files keep what finished.
TEST_F(SweepRun, aCrashInsideTheDriverIsNamedAndKeepsWhatFinished) {
    const struct {
        const char* fault;
        const char* signal;
    } crashes[] = {
        {"crash", "SIGSEGV"}, {"abort", "SIGABRT"}, {"bus", "SIGBUS"}, {"fpe", "SIGFPE"}};
    for (const auto& crash : crashes) {
        const Sweep sweep = runSweep(stoppedGrid, faultEnvironment(crash.fault));
        ASSERT_TRUE(WIFEXITED(sweep.status)) << crash.fault << ": " << sweep.errors;
        EXPECT_EQ(WEXITSTATUS(sweep.status), 4) << crash.fault;
        EXPECT_EQ(linesOf(sweep.errors).back(),
                  "kestro-sweep: the OpenGL implementation crashed (" + std::string(crash.signal) +
                      ") in " + stoppedCase + "; the sweep ends")
            << crash.fault;
        expectTwoFinishedRunsKept(sweep.workDir, crash.fault);
    }
}

// SIGTERM or SIGINT while a read never returns: a line, the files with what finished, and the
// process ends as the signal ends it, so that a shell sees it interrupted.
TEST_F(SweepRun, sigtermAndSigintKeepWhatFinished) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        const ProgramRun run = startRun(
            [](const std::string&) {
                std::vector<std::string> command = {sweepPath(), "--csv",  "sweep.csv", "--svg",
                                                    "sweep.svg", "--json", "sweep.json"};
                command.insert(command.end(), stoppedGrid.begin(), stoppedGrid.end());
                return command;
            },
            faultEnvironment("block"));
        // The second run has finished; the third blocks or is about to.
        ASSERT_TRUE(waitUntil(
            [&] { return readFile(run.errorsPath).find("case 2 of ") != std::string::npos; },
            120.0));
        kill(run.pid, signal);
        const int status = waitForExit(run.pid, 120.0);
        ASSERT_TRUE(WIFSIGNALED(status)) << name << ": " << status;
        EXPECT_EQ(WTERMSIG(status), signal) << name;
        const std::string last = linesOf(readFile(run.errorsPath)).back();
        EXPECT_EQ(last.rfind("kestro-sweep: " + name + " during ", 0), 0u) << last;
        EXPECT_NE(last.find("; the sweep ends with the files of what finished"), std::string::npos)
            << last;
        expectTwoFinishedRunsKept(run.workDir, name);
    }
}

// The finished runs the progress lines count, round by round: the last count of each round.
int runsCounted(const std::string& errors) {
    static const std::regex progress(R"(^round (\d+), case (\d+) of \d+ in play.*$)");
    std::map<int, int> done;
    for (const std::string& line : linesOf(errors)) {
        std::smatch m;
        if (std::regex_match(line, m, progress)) {
            int& count = done[std::stoi(m[1])];
            count = std::max(count, std::stoi(m[2]));
        }
    }
    int runs = 0;
    for (const auto& round : done) {
        runs += round.second;
    }
    return runs;
}

// The X server gone in the middle of a sweep: named, status 4, and the files hold every run that
// finished, as many as the progress lines count. Every round is a screening round (--repeat), so
// that each run is one row of the CSV and one round of a case in the record.
TEST(SweepStops, aLostXServerEndsTheSweepWithEveryFinishedRunKept) {
    startPrivateXServer();
    const ProgramRun run = startRun([](const std::string&) {
        return std::vector<std::string>{sweepPath(), "--quick", "--repeat",   "100",   "--csv",
                                        "sweep.csv", "--json",  "sweep.json", "--svg", "sweep.svg"};
    });
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(run.errorsPath).find("case 20 of ") != std::string::npos; }, 120.0));
    stopPrivateXServer();
    const int status = waitForExit(run.pid, watchdogSeconds + 60.0);
    startPrivateXServer(); // for the tests after this one in the same process
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const std::string errors = readFile(run.errorsPath);
    const std::string last = linesOf(errors).back();
    EXPECT_EQ(last.rfind("kestro-sweep: the connection to the X server was lost in ", 0), 0u)
        << last;
    const int runs = runsCounted(errors);
    EXPECT_GE(runs, 20);
    EXPECT_EQ(countOf(readFile(run.workDir + "/sweep.csv"), "\n"), 1 + runs);
    const nlohmann::json record =
        nlohmann::json::parse(readFile(run.workDir + "/sweep.json"), nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    int kept = 0;
    for (const nlohmann::json& c : record["cases"]) {
        kept += c["rounds"].empty() ? 1 : static_cast<int>(c["rounds"].size());
    }
    EXPECT_EQ(kept, runs);
}

// The user's frame: every path of its image swept at its size, and the answer opens with the
// verdict line, the time to spare at the frame rate asked for included.
TEST_F(SweepRun, theUsersFrameIsAnsweredByAVerdictLine) {
    const Sweep sweep = runSweep({"--for", "64x48:rgba", "--fps", "60", "--seconds", "0.005",
                                  "--budget", "6", "--api", "gl"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    std::string listing;
    std::string errors;
    ASSERT_EQ(
        runCommand({sweepPath(), "--for", "64x48:rgba", "--api", "gl", "--list"}, listing, errors),
        0);
    // Every case listed is run, but the preferred pair where it is one of the others.
    std::set<std::string> run;
    for (const Line& line : lines) {
        run.insert(line.source + " " + line.format + " " + line.method + " " + line.size + " " +
                   line.load);
    }
    std::istringstream listed(listing);
    std::string label;
    while (std::getline(listed, label)) {
        if (label.find(" 64x48/") != std::string::npos &&
            label.find("preferred") == std::string::npos) {
            EXPECT_EQ(run.count(label), 1u) << label;
        }
    }
    EXPECT_LE(static_cast<int>(lines.size()), countOf(listing, "\n") - 1);
    std::set<std::string> ok;
    for (const Line& line : lines) {
        EXPECT_EQ(line.size.rfind("64x48/", 0), 0u) << line.path();
        EXPECT_EQ(line.format.find("DEPTH"), std::string::npos) << line.path();
        EXPECT_EQ(line.format.find("RGB/"), std::string::npos) << line.path();
        if (line.status == "ok") {
            ok.insert(line.path());
        }
    }
    const std::regex verdict("\nFor your 64x48 frame, 8-bit RGBA: (.+ draw), [0-9.]+ ms a frame "
                             "\\(.+\\), [0-9.]+ ms of it blocking the CPU, [0-9.]+ frames a "
                             "second; at 60.0 frames a second a frame has 16.7 ms: [0-9.]+ ms "
                             "(to spare|short)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(sweep.output, match, verdict)) << sweep.output;
    EXPECT_EQ(ok.count(match[1]), 1u) << match[1] << " is not an ok case";
    // Right under the answer's heading and its promise, once.
    EXPECT_NE(sweep.output.find(")\n" + std::string(answerPromise) + match.str(0)),
              std::string::npos)
        << sweep.output;
    EXPECT_EQ(countOf(sweep.output, "For your "), 1);
    const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    EXPECT_EQ(record["environment"]["for"], "64x48:rgba");
}

// Indirect GLX, as ssh -X gives: no X error ends the sweep, the cases it refuses say so, and the
// header and record say the context is indirect.
TEST(SweepIndirect, xErrorsMakeCasesUnsupportedAndTheSweepEnds) {
    Sweep sweep;
    for (int tried = 0; tried < indirectGlxTries; ++tried) {
        startPrivateXServer({"+iglx"});
        sweep = runSweep({"--quick", "--budget", "10"}, {"LIBGL_ALWAYS_INDIRECT=1"});
        // What the sweep says when the driver crashed or hung is its own line; Mesa's fault.
        const bool driverFault =
            WIFEXITED(sweep.status) &&
            ((WEXITSTATUS(sweep.status) == crashExitStatus &&
              sweep.errors.find("the OpenGL implementation crashed") != std::string::npos) ||
             (WEXITSTATUS(sweep.status) == watchdogExitStatus &&
              sweep.errors.find("has not returned from making the window") != std::string::npos));
        if (!driverFault) {
            break;
        }
        std::fprintf(stderr, "tried again: %s", sweep.errors.c_str());
    }
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    EXPECT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    EXPECT_EQ(sweep.errors.find("X Error"), std::string::npos) << sweep.errors;
    EXPECT_NE(sweep.output.find("\nPlatform: glx, indirect"), std::string::npos) << sweep.output;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    std::string listing;
    std::string errors;
    ASSERT_EQ(runCommand({sweepPath(), "--quick", "--list"}, listing, errors), 0);
    EXPECT_EQ(static_cast<int>(lines.size()), countOf(listing, "\n") - 1);
    int refusedBuffers = 0;
    for (const Line& line : lines) {
        if (line.status == "unsupported" && line.detail.find("X server") != std::string::npos) {
            EXPECT_NE(line.detail.find("the X server refused a request: GLX"), std::string::npos)
                << line.detail;
        }
        // No read into a pixel buffer object is made: the client would write it to the buffer's
        // offset as if it were memory.
        if (line.method.rfind("pbo", 0) == 0 || line.method == "getbuffer") {
            EXPECT_EQ(line.status, "unsupported") << line.path();
            refusedBuffers +=
                line.detail == "indirect GLX carries no pixel buffer objects: their requests are "
                               "refused"
                    ? 1
                    : 0;
        }
    }
    EXPECT_GT(refusedBuffers, 0);
    // GLX's pbuffer and pixmap, where the server refuses them or their draws, say why.
    int drawables = 0;
    for (const Line& line : lines) {
        if (line.source == "glx-pbuffer" || line.source == "glx-pixmap") {
            ++drawables;
            EXPECT_TRUE(line.status != "unsupported" || !line.detail.empty()) << line.path();
        }
    }
    EXPECT_GT(drawables, 0);
    // OpenGL 4.4's and 4.5's paths: none is carried by the GLX protocol, each says why.
    int newer = 0;
    for (const Line& line : lines) {
        if ((std::string(",") + newerGlMethods + ",").find("," + line.method + ",") !=
            std::string::npos) {
            EXPECT_EQ(line.status, "unsupported") << line.path();
            EXPECT_FALSE(line.detail.empty()) << line.path();
            ++newer;
        }
    }
    EXPECT_EQ(newer, 6);
    const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    EXPECT_EQ(record["environment"]["direct"], false);
}

// As on a server with no desktop: DISPLAY unset for the sweeps these tests start, and no X server
// of their own.
class SweepEgl : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY")) {
            savedDisplay = display;
        }
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (!savedDisplay.empty()) {
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        }
    }
    std::string savedDisplay;
};

// Each EGL platform, egl-device by default without DISPLAY: the pbuffer takes the back buffer's
// place and every case of it is checked; back and front say why they cannot run.
TEST_F(SweepEgl, quickSweepOnEachPlatformChecksEveryCase) {
    const struct {
        std::vector<std::string> arguments;
        std::string platform;
        const char* header; // the start of the header's platform line
    } platforms[] = {
        {{}, "egl-device", "\nPlatform: egl-device, device 0 of "},
        {{"--platform", "egl-surfaceless"},
         "egl-surfaceless",
         "\nPlatform: egl-surfaceless, device: "},
    };
    for (const auto& p : platforms) {
        // OpenGL's platforms: Vulkan's cases have tests of their own.
        std::vector<std::string> arguments = {"--quick", "--api", "gl"};
        arguments.insert(arguments.end(), p.arguments.begin(), p.arguments.end());
        const Sweep sweep = runSweep(arguments);
        ASSERT_TRUE(WIFEXITED(sweep.status)) << p.platform << sweep.errors;
        ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << p.platform << sweep.errors;
        std::vector<std::string> list = {sweepPath(), "--list"};
        list.insert(list.end(), arguments.begin(), arguments.end());
        std::string listing;
        std::string errors;
        ASSERT_EQ(runCommand(list, listing, errors), 0) << errors;
        const int listed = countOf(listing, "\n") - 1;

        std::vector<Line> lines;
        ASSERT_TRUE(caseLines(sweep.output, lines)) << p.platform;
        EXPECT_EQ(static_cast<int>(lines.size()), listed) << p.platform;
        std::set<std::string> checked;
        int pbuffers = 0;
        for (const Line& line : lines) {
            const std::string what = p.platform + ": " + line.path() + " " + line.size;
            if (line.source == "back" || line.source == "front") {
                EXPECT_EQ(line.status, "unsupported") << what;
                EXPECT_EQ(line.detail, "no window on " + p.platform +
                                           ": the pbuffer source is the headless counterpart of "
                                           "its buffers")
                    << what;
            } else if (line.source == "glx-pbuffer" || line.source == "glx-pixmap") {
                EXPECT_EQ(line.status, "unsupported") << what;
                EXPECT_EQ(line.detail, "a GLX drawable: read on glx, not on " + p.platform) << what;
            } else if (line.status == "unsupported") {
                // Depth from a colour texture or a multisampled buffer, as in a window.
                EXPECT_EQ(line.format.rfind("DEPTH/", 0), 0u) << what << ": " << line.detail;
            } else {
                EXPECT_EQ(line.status, "ok") << what << ": " << line.detail;
                checked.insert(line.path());
                pbuffers += line.source == "pbuffer" ? 1 : 0;
            }
        }
        EXPECT_GE(pbuffers, listed / 2) << p.platform;
        const std::vector<std::string> named = answerPaths(sweep.output);
        EXPECT_GE(named.size(), 3u) << sweep.output;
        for (const std::string& path : named) {
            EXPECT_EQ(checked.count(path), 1u) << path << " is not a checked path";
        }
        EXPECT_NE(sweep.output.find(p.header), std::string::npos) << sweep.output.substr(0, 400);
        const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << sweep.json.substr(0, 300);
        EXPECT_EQ(record["environment"]["platform"], p.platform);
        EXPECT_TRUE(record["environment"]["device"].is_string()) << record["environment"];
    }
}

TEST_F(SweepEgl, listDevicesShowsTheSoftwareDeviceAndAMissingOneIsRefused) {
    std::string listing;
    std::string errors;
    ASSERT_EQ(runCommand({sweepPath(), "--list-devices"}, listing, errors), 0) << errors;
    // EGL's devices and their count, then Vulkan's, one a line.
    std::vector<std::string> rows;
    std::vector<std::string> vulkanRows;
    for (const std::string& line : linesOf(listing)) {
        (line.rfind("vulkan ", 0) == 0 ? vulkanRows : rows).push_back(line);
    }
    ASSERT_FALSE(rows.empty());
    const std::size_t devices = rows.size() - 1;
    EXPECT_EQ(rows.back().rfind(std::to_string(devices) + " EGL device", 0), 0u) << listing;
    static const std::regex vulkanRow(
        R"(^vulkan (\d+): (.+) \((cpu|integrated-gpu|discrete-gpu|virtual-gpu|other)\), )"
        R"(driver .+, Vulkan \d+\.\d+\.\d+$)");
    ASSERT_FALSE(vulkanRows.empty()) << listing;
    for (std::size_t i = 0; i < vulkanRows.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(vulkanRows[i], m, vulkanRow)) << vulkanRows[i];
        EXPECT_EQ(m[1], std::to_string(i));
    }
    static const std::regex row(R"(^(\d+): (software|/dev/dri/\S+); extensions: (.*)$)");
    int software = 0;
    for (std::size_t i = 0; i < devices; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(rows[i], m, row)) << rows[i];
        EXPECT_EQ(m[1], std::to_string(i));
        if (m[2] == "software") {
            ++software;
            EXPECT_NE(m[3].str().find("EGL_MESA_device_software"), std::string::npos) << rows[i];
        }
    }
    // Mesa's software rasterizer, llvmpipe here.
    EXPECT_EQ(software, 1) << listing;

    std::string output;
    const int status = runCommand({sweepPath(), "--device", "7"}, output, errors);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(output, "");
    EXPECT_EQ(countOf(errors, "\n"), 1) << errors;
    EXPECT_EQ(errors.rfind("kestro-sweep: --device 7: there ", 0), 0u) << errors;
    EXPECT_NE(errors.find(" " + std::to_string(devices) + " EGL device"), std::string::npos)
        << errors;
}

// What cannot run without an X server ends at once with one line, EGL's error by its name.
TEST_F(SweepEgl, whatCannotRunSaysWhyInOneLine) {
    const std::vector<std::string> notInitialized = {"LD_PRELOAD=" + helperPath("libglfault.so"),
                                                     "KESTRO_GL_FAULT=egl-not-initialized"};
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        const char* errors; // a part of the one line
    } commands[] = {
        {{"--quick"}, notInitialized, ") does not initialize: EGL_NOT_INITIALIZED (0x3001)\n"},
        {{"--quick", "--platform", "egl-surfaceless"},
         notInitialized,
         "kestro-sweep: EGL's surfaceless platform does not initialize: EGL_NOT_INITIALIZED"},
        {{"--platform", "glx"}, {}, "kestro-sweep: --platform glx: no DISPLAY: "},
        {{"--platform", "wgl"}, {}, "kestro-sweep: --platform wgl: only the Windows build "},
        {{"--platform", "egl-surfaceless", "--device", "0"},
         {},
         "kestro-sweep: --device: only for --platform egl-device\n"},
    };
    for (const auto& c : commands) {
        const Sweep sweep = runSweep(c.arguments, c.environment);
        const std::string what = c.arguments.back() + ": " + sweep.errors;
        ASSERT_TRUE(WIFEXITED(sweep.status)) << what;
        EXPECT_EQ(WEXITSTATUS(sweep.status), 2) << what;
        EXPECT_EQ(countOf(sweep.errors, "\n"), 1) << what;
        EXPECT_NE(sweep.errors.find(c.errors), std::string::npos) << what;
        EXPECT_EQ(sweep.output, "") << what;
    }
}

// The GL shim answers eglGetProcAddress too: reads into pack buffers show its faults as well.
TEST_F(SweepEgl, swappedChannelsShowAsWrongWithTheFirstBadPixel) {
    expectFaultShown(swappedChannels, "pbuffer");
}

// OpenGL 4.4's and 4.5's paths without an X server: every read of each checked on llvmpipe, and
// the persistent rings' time split into the GPU's copy and the CPU's memcpy in the lines and the
// record, as Vulkan's; the reads into client memory have no split.
TEST_F(SweepEgl, persistentRingsAndReadsWithoutAFramebufferAreChecked) {
    const Sweep sweep =
        runSweep({"--api", "gl", "--sources", "pbuffer,texture", "--formats", "rgba,bgra",
                  "--methods", newerGlMethods, "--sizes", "32", "--loads", "draw", "--seconds",
                  "0.01", "--repeat", "1", "--budget", "10"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    EXPECT_EQ(sweep.output.find("\nGPU copy"), std::string::npos) << sweep.output;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    // getsubimage reads the texture source only.
    ASSERT_EQ(lines.size(), 22u) << sweep.output;
    std::map<std::string, std::string> lineOf;
    for (const Line& line : lines) {
        const std::string what = line.path() + ": " + line.detail;
        EXPECT_EQ(line.status, "ok") << what;
        EXPECT_TRUE(line.method != "getsubimage" || line.source == "texture") << what;
        lineOf[line.source + " " + line.format + " " + line.method] = line.path();
    }
    const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    int split = 0;
    for (const nlohmann::json& c : record["cases"]) {
        const bool ring = c["method"].get<std::string>().rfind("persistent-", 0) == 0;
        EXPECT_EQ(c["host_copy_seconds"].is_number(), ring) << c["name"];
        // A copy's time is read only frames later, never waited for: a run too short to reach
        // it has none.
        EXPECT_TRUE(ring || c["gpu_copy_seconds"].is_null()) << c["name"];
        split += c["gpu_copy_seconds"].is_number() ? 1 : 0;
    }
    EXPECT_GT(split, 0);
    EXPECT_EQ(countOf(sweep.output, ", map and memcpy "), 16) << sweep.output;
}

// Where OpenGL is older than 4.4 and lacks the extensions (Mesa told to answer 3.2 without them),
// each newer path is unsupported with what it needs, the header says once that copies are not
// timed, and a ring mapped each frame still reads, its line with no GPU copy.
TEST_F(SweepEgl, newerPathsSayWhatTheyNeedWhereGlLacksIt) {
    const Sweep sweep =
        runSweep({"--api", "gl", "--sources", "pbuffer,texture", "--formats", "rgba", "--methods",
                  std::string("pbo-ring-2,") + newerGlMethods, "--sizes", "32", "--loads", "draw",
                  "--seconds", "0.01", "--repeat", "1", "--budget", "5"},
                 {"MESA_GL_VERSION_OVERRIDE=3.2COMPAT",
                  "MESA_EXTENSION_OVERRIDE=-GL_ARB_timer_query -GL_ARB_buffer_storage "
                  "-GL_ARB_get_texture_sub_image -GL_KHR_robustness -GL_ARB_robustness"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    // Mesa says first, on the same console, that it keeps two of them in its core; its string of
    // extensions lacks them all the same.
    std::string output;
    for (const std::string& line : linesOf(sweep.output)) {
        output += line.rfind("Warning: extension ", 0) == 0 ? "" : line + "\n";
    }
    EXPECT_EQ(countOf(output, "\nGPU copy: not timed: neither OpenGL 3.3 nor GL_ARB_timer_query\n"),
              1)
        << output;
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(output, lines));
    ASSERT_EQ(lines.size(), 13u) << output;
    const std::map<std::string, std::string> needs = {
        {"persistent-ring-2",
         "neither OpenGL 4.4 nor GL_ARB_buffer_storage: no persistent mapping"},
        {"readn", "neither OpenGL 4.5 nor GL_KHR_robustness nor GL_ARB_robustness: no "
                  "glReadnPixels"},
        {"getsubimage",
         "neither OpenGL 4.5 nor GL_ARB_get_texture_sub_image: no glGetTextureSubImage"},
    };
    for (const Line& line : lines) {
        if (line.method == "pbo-ring-2") {
            EXPECT_EQ(line.status, "ok") << line.path() << ": " << line.detail;
            continue;
        }
        const std::string method =
            line.method.rfind("persistent-", 0) == 0 ? "persistent-ring-2" : line.method;
        EXPECT_EQ(line.status, "unsupported") << line.path();
        EXPECT_EQ(line.detail, needs.at(method)) << line.path();
    }
    EXPECT_EQ(countOf(output, " gpu copy none, map and memcpy "), 2) << output;
}

// A persistent ring whose frame is read before its copy landed (the fence signalled early) is
// wrong by its frame number, and glReadnPixels writing past a buffer too small is refused when
// the case is made; the other paths read right under the same faults.
TEST_F(SweepEgl, earlyFencesAndOverrunningReadsAreCaught) {
    const struct {
        const char* fault;
        const char* hit;    // the methods it hits
        const char* status; // theirs
        const char* detail; // the start of their detail
    } faults[] = {
        {"early-fence",
         " persistent-ring-2 persistent-ring-3 persistent-coherent-ring-2 "
         "persistent-coherent-ring-3 ",
         "wrong", "frame "},
        {"readn-overrun", " readn ", "unsupported",
         "glReadnPixels wrote into a buffer of 4095 bytes, one short of the frame's, instead of "
         "refusing it (byte "},
    };
    for (const auto& f : faults) {
        const Sweep sweep =
            runSweep({"--api", "gl", "--sources", "pbuffer", "--formats", "rgba", "--methods",
                      std::string("sync,pbo,pbo-ring-2,getbuffer,") + newerGlMethods, "--sizes",
                      "32", "--loads", "draw", "--seconds", "0.01", "--repeat", "1"},
                     {"LD_PRELOAD=" + helperPath("libglfault.so"),
                      std::string("KESTRO_GL_FAULT=") + f.fault});
        ASSERT_TRUE(WIFEXITED(sweep.status)) << f.fault << sweep.errors;
        ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << f.fault << sweep.errors;
        std::vector<Line> lines;
        ASSERT_TRUE(caseLines(sweep.output, lines)) << f.fault;
        ASSERT_EQ(lines.size(), 9u) << f.fault << sweep.output;
        for (const Line& line : lines) {
            const bool hit = std::string(f.hit).find(" " + line.method + " ") != std::string::npos;
            EXPECT_EQ(line.status, hit ? f.status : "ok")
                << f.fault << ": " << line.path() << ": " << line.detail;
            if (hit) {
                EXPECT_EQ(line.detail.rfind(f.detail, 0), 0u) << f.fault << ": " << line.detail;
            }
        }
    }
}

// A file that cannot be written ends the sweep before anything is measured.
// The simulated API, which needs no X server and waits for no real time: its own line in the
// header, the api column of every CSV row its name, its noise asked for on the command line, and
// the same seed the same sweep. It runs alone, and only when named.
TEST(SweepSimulated, itsHeaderLineAndCsvColumnNameItAndASeedRepeatsTheSweep) {
    const Sweep sweep =
        runSweep({"--api", "simulated", "--quick", "--seed", "11", "--simulated-noise", "bursty"});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    EXPECT_LT(sweep.seconds, 60.0);
    EXPECT_NE(sweep.output.find("\nSimulated: noise bursty, paths at 1.00, 1.02, 1.05, 1.07, 1.10, "
                                "1.30, 3.00 times the fastest\nDate:     "),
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

// Vulkan's cases, headless: no X server is needed (DISPLAY is empty) and none is started.
class SweepVulkan : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string listing;
        std::string errors;
        runCommand({sweepPath(), "--list-devices"}, listing, errors);
        if (listing.find("vulkan 0: ") == std::string::npos) {
            GTEST_SKIP() << "no Vulkan device here: " << errors;
        }
    }
};

std::string faultLayerDir() {
    return std::string(KESTRO_BUILD_DIR) + "/tests/vkfault";
}

// The Vulkan grid the fault and validation tests run: every method of both sources, quickly.
const std::vector<std::string> vulkanGrid = {"--api",    "vulkan", "--seconds", "0.005",
                                             "--repeat", "1",      "--budget",  "3"};

// Khronos' validation layer, synchronization validation included, its messages written to a log
// of their own (`log`): the environment a sweep runs it with.
std::vector<std::string> validationEnvironment(std::string& log) {
    const std::string settings = makeTempDir();
    log = settings + "/validation.log";
    writeFile(settings + "/vk_layer_settings.txt",
              "khronos_validation.enables = "
              "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT\n"
              "khronos_validation.report_flags = error,warn,perf\n"
              "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
              "khronos_validation.log_filename = " +
                  log + "\n");
    return {"VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
            "VK_LAYER_SETTINGS_PATH=" + settings + "/vk_layer_settings.txt"};
}

TEST_F(SweepVulkan, everyReadIsCheckedAndValidationStaysSilent) {
    // Coherent memory as the driver has it, and the same memory treated as not coherent, which
    // takes the path that invalidates mapped ranges before each read.
    for (const char* nonCoherent : {"0", "1"}) {
        std::string log;
        std::vector<std::string> environment = validationEnvironment(log);
        environment.insert(environment.end(),
                           {"DISPLAY=", "VK_LOADER_DEBUG=layer",
                            std::string("KESTRO_VK_NONCOHERENT=") + nonCoherent});
        std::vector<std::string> arguments = vulkanGrid;
        arguments.insert(arguments.end(), {"--formats", "rgba,bgra,rgb,rgb-565,rgba-float",
                                           "--sizes", "255/1,64/8,256", "--loads", "draw,idle"});
        const Sweep sweep = runSweep(arguments, environment);
        ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
        ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
        // The validation layer was there, and said nothing.
        ASSERT_NE(sweep.errors.find("Insert instance layer \"VK_LAYER_KHRONOS_validation\""),
                  std::string::npos);
        EXPECT_EQ(fileExists(log) ? readFile(log) : "", "") << nonCoherent;
        EXPECT_EQ(sweep.output.find("Validation"), std::string::npos) << sweep.output;

        std::vector<Line> lines;
        ASSERT_TRUE(caseLines(sweep.output, lines));
        EXPECT_EQ(lines.size(), 2u * 5u * 5u * 3u);
        int ok = 0;
        for (const Line& line : lines) {
            const std::string what = line.path() + " " + line.size + ": " + line.detail;
            if (line.format == "RGB/UNSIGNED_BYTE") {
                // No 3-byte formats on lavapipe; the reason names Vulkan's format.
                EXPECT_EQ(line.status, "unsupported") << what;
                EXPECT_NE(line.detail.find("VK_FORMAT_R8G8B8_UNORM"), std::string::npos) << what;
            } else {
                EXPECT_EQ(line.status, "ok") << what;
                ok += line.status == "ok" ? 1 : 0;
            }
        }
        EXPECT_EQ(ok, 4 * 5 * 3 * 2);

        const nlohmann::json record = nlohmann::json::parse(sweep.json);
        const nlohmann::json& vulkan = record["environment"]["vulkan"];
        EXPECT_FALSE(vulkan["device"].get<std::string>().empty());
        EXPECT_EQ(vulkan["treated_as_non_coherent"], std::string(nonCoherent) == "1");
        EXPECT_NE(vulkan["memory_flags"].get<std::string>().find("host-visible"),
                  std::string::npos);
        for (const nlohmann::json& c : record["cases"]) {
            EXPECT_EQ(c["api"], "vulkan");
            if (c["status"] != "ok") {
                continue;
            }
            // The CPU's part of every read, and the GPU's copy where there is one to time.
            EXPECT_GT(c["host_copy_seconds"].get<double>(), 0.0) << c["name"];
            if (vulkan["timestamps"] == true && c["method"] != "map") {
                EXPECT_GT(c["gpu_copy_seconds"].get<double>(), 0.0) << c["name"];
            }
        }
        EXPECT_NE(sweep.output.find("\nVulkan:   device 0 of "), std::string::npos);
        EXPECT_EQ(sweep.output.find("\nRenderer: "), std::string::npos)
            << "no OpenGL context without OpenGL's cases";
    }
}

// An OpenGL case and a Vulkan case duel side by side, both held at once, each block a single run
// of each (taking turns would be two of each); the validation layer says nothing of it.
// The user's frame reads each of Vulkan's formats once: BGRA bytes and their 8_8_8_8_REV packing
// are one VkFormat, the same copy of the same bytes, which the grid lists but the sweep runs once.
TEST_F(SweepVulkan, theUsersFrameReadsOneVkFormatOnce) {
    const std::vector<std::string> frame = {"--api", "vulkan", "--for", "64x48:rgba"};
    std::string listing;
    std::string errors;
    std::vector<std::string> list = frame;
    list.insert(list.begin(), sweepPath());
    list.push_back("--list");
    ASSERT_EQ(runCommand(list, listing, errors), 0) << errors;
    EXPECT_NE(listing.find("vulkan image BGRA/UNSIGNED_INT_8_8_8_8_REV copy 64x48/4 draw"),
              std::string::npos)
        << listing;
    std::vector<std::string> arguments = frame;
    arguments.insert(arguments.end(), {"--seconds", "0.005", "--budget", "3"});
    const Sweep sweep = runSweep(arguments, {"DISPLAY="});
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    const nlohmann::json record = nlohmann::json::parse(sweep.json, nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    std::set<std::string> names;
    for (const nlohmann::json& c : record["cases"]) {
        names.insert(c["name"].get<std::string>());
    }
    EXPECT_EQ(names.count("vulkan image BGRA/UNSIGNED_BYTE copy 64x48/4 draw"), 1u);
    EXPECT_EQ(names.count("vulkan linear BGRA/UNSIGNED_BYTE map 64x48/4 idle"), 1u);
    for (const std::string& name : names) {
        EXPECT_EQ(name.find("UNSIGNED_INT_8_8_8_8_REV"), std::string::npos) << name;
    }
    EXPECT_EQ(sweep.output.find("UNSIGNED_INT_8_8_8_8_REV"), std::string::npos) << sweep.output;
}

TEST_F(SweepVulkan, anOpenGlAndAVulkanCaseDuelSideBySide) {
    startPrivateXServer();
    // At 1024 x 1024 with a draw the two paths are within 1.5 times of each other here, and a
    // frame is long enough that a stall of the machine's does not put one out after the single
    // screening run. A sweep on a busy machine may still find them three times apart there and
    // run no duel: a few sweeps, then, each of whose duels must be side by side.
    int duels = 0;
    for (int sweeps = 0; sweeps < 3 && duels == 0; ++sweeps) {
        std::string log;
        const std::vector<std::string> environment = validationEnvironment(log);
        const Sweep sweep = runSweep({"--sources", "fbo,image", "--formats", "rgba", "--methods",
                                      "sync,copy", "--sizes", "1024", "--loads", "draw",
                                      "--seconds", "0.03", "--repeat", "1", "--budget", "6"},
                                     environment);
        ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
        ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
        EXPECT_EQ(fileExists(log) ? readFile(log) : "", "");
        const nlohmann::json record = nlohmann::json::parse(sweep.json);
        ASSERT_EQ(record["cases"].size(), 2u);
        std::map<int, int> runsOfBlock[2];
        for (int k = 0; k < 2; ++k) {
            const nlohmann::json& c = record["cases"][k];
            ASSERT_EQ(c["status"], "ok") << c["name"] << ": " << c["detail"];
            for (const nlohmann::json& block : c["blocks"]) {
                if (block.get<int>() != 0) {
                    ++runsOfBlock[k][block.get<int>()];
                }
            }
        }
        EXPECT_EQ(record["cases"][0]["api"], "gl");
        EXPECT_EQ(record["cases"][1]["api"], "vulkan");
        // A block of one case alone is the fastest's A/A block, its twin's runs not in the
        // record.
        for (int k = 0; k < 2; ++k) {
            for (const auto& [block, runs] : runsOfBlock[k]) {
                EXPECT_EQ(runs, 1) << "case " << k << ", block " << block << "\n" << sweep.output;
                duels += k == 0 && runsOfBlock[1].count(block) != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(duels, 0);
}

TEST_F(SweepVulkan, faultsOfOurLayerShowOnTheirPathsOnly) {
    const struct {
        const char* fault;
        std::set<std::string> wrong; // the methods whose reads it spoils
        const char* detail;          // what the first of them says
    } faults[] = {
        {"swap", {"map"}, "first bad pixel (0,0)"},
        {"lastrow", {"copy", "copy-ring-2", "copy-ring-3"}, "first bad pixel (0,63)"},
        {"stale", {"copy-ring-2", "copy-ring-3"}, "as mapped from the ring"},
        {"none", {}, ""},
    };
    for (const auto& f : faults) {
        const std::string logDir = makeTempDir();
        std::vector<std::string> arguments = vulkanGrid;
        arguments.insert(arguments.end(),
                         {"--formats", "rgba,bgra", "--sizes", "64", "--loads", "draw"});
        const Sweep sweep = runSweep(arguments, {"DISPLAY=", "VK_ADD_LAYER_PATH=" + faultLayerDir(),
                                                 "VK_INSTANCE_LAYERS=VK_LAYER_KESTRO_fault",
                                                 std::string("KESTRO_VK_FAULT=") + f.fault,
                                                 "KESTRO_VK_FAULT_LOG=" + logDir + "/faults.log"});
        ASSERT_TRUE(WIFEXITED(sweep.status)) << f.fault << sweep.errors;
        ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << f.fault << sweep.errors;
        // The layer was loaded, with the fault asked for.
        EXPECT_EQ(readFile(logDir + "/faults.log"), std::string(f.fault) + "\n") << f.fault;
        std::vector<Line> lines;
        ASSERT_TRUE(caseLines(sweep.output, lines));
        ASSERT_EQ(lines.size(), 10u) << f.fault;
        for (const Line& line : lines) {
            const std::string what = std::string(f.fault) + ": " + line.path();
            if (f.wrong.count(line.method) > 0) {
                EXPECT_EQ(line.status, "wrong") << what;
                EXPECT_NE(line.detail.find(f.detail), std::string::npos) << what << line.detail;
            } else {
                EXPECT_EQ(line.status, "ok") << what << ": " << line.detail;
            }
        }
        // A wrong read never wins.
        for (const std::string& path : answerPaths(sweep.output)) {
            for (const std::string& method : f.wrong) {
                EXPECT_EQ(path.find(" " + method + " "), std::string::npos)
                    << f.fault << ": " << path;
            }
        }
    }
}

TEST(SweepWithoutVulkan, saysSoOnceAndSweepsOpenGl) {
    // A loader without a driver: Vulkan is not there.
    const std::vector<std::string> noDriver = {"VK_ICD_FILENAMES=/nonexistent/icd.json",
                                               "VK_DRIVER_FILES=/nonexistent/icd.json"};
    const Sweep sweep = runSweep({"--quick", "--platform", "egl-surfaceless", "--seconds", "0.005",
                                  "--repeat", "1", "--budget", "3"},
                                 noDriver);
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    ASSERT_EQ(WEXITSTATUS(sweep.status), 0) << sweep.errors;
    EXPECT_EQ(countOf(sweep.errors, "Vulkan is not there"), 1) << sweep.errors;
    EXPECT_NE(sweep.errors.find("kestro-sweep: Vulkan is not there ("), std::string::npos);
    std::vector<Line> lines;
    ASSERT_TRUE(caseLines(sweep.output, lines));
    ASSERT_FALSE(lines.empty());
    for (const Line& line : lines) {
        EXPECT_TRUE(line.source != "image" && line.source != "linear") << line.path();
    }
    EXPECT_EQ(sweep.output.find("\nVulkan: "), std::string::npos);

    // Asked for by name, its absence is an error at once.
    const ProgramRun asked = startRun(
        [](const std::string&) {
            return std::vector<std::string>{sweepPath(), "--api", "vulkan", "--quick"};
        },
        noDriver);
    const int status = waitForExit(asked.pid, 60.0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(
        readFile(asked.errorsPath).rfind("kestro-sweep: --api vulkan: Vulkan is not there: ", 0),
        0u)
        << readFile(asked.errorsPath);
}

} // namespace
