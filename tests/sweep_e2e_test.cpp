// Whole sweeps of kestro-sweep on Mesa under Xvfb (GLX): every case of a quick sweep checked or
// unsupported with its reason, an answer from checked cases only, CSV, SVG and the JSON record as
// documented; the GL shim's faults and lies shown as wrong; Escape; and the user's frame.
#include "sweep/core/cases/grid.h"
#include "sweep/core/outputs/text.h"

#include "support.h"
#include "sweeprun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sweeptests::SweepRun;

// A quick sweep's case lines on glx, each ok or saying why not (the front buffer's undefined):
// the paths of the ok ones.
std::set<std::string> checkedPathsOfAQuickSweep(const std::vector<Line>& lines, int listed) {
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
    return checked;
}

// The record's environment, as a quick sweep on glx writes it.
void expectQuickGlxEnvironment(const nlohmann::json& environment) {
    for (const char* key : {"vendor", "renderer", "version", "date", "program_version"}) {
        EXPECT_TRUE(environment[key].is_string()) << key;
    }
    EXPECT_EQ(environment["platform"], "glx");
    EXPECT_TRUE(environment["device"].is_null()); // the X server's choice
    EXPECT_EQ(environment["direct"], true);
    EXPECT_EQ(environment["program_version"], KESTRO_VERSION);
    EXPECT_TRUE(environment["seed"].is_number_unsigned());
    EXPECT_EQ(environment["quick"], true);
}

using CasesByName = std::map<std::string, const nlohmann::json*>;

// The record's cases, each with the status of its line and one figure per round in both units:
// each case by its name, and the names of the ok ones.
std::set<std::string> checkedCasesOfTheLines(const nlohmann::json& record,
                                             const std::vector<Line>& lines, CasesByName& byName) {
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
            // out of every question it is in (checked by expectEarlyStoppedCasesOut).
            EXPECT_GE(c["rounds"].size(), 1u) << c["name"];
            checkedNames.insert(c["name"].get<std::string>());
        }
        byName[c["name"].get<std::string>()] = &c;
    }
    return checkedNames;
}

// An ok case that ran fewer rounds than the screening's three, and no duel, is out of every
// question that asks about it, and there is one.
void expectEarlyStoppedCasesOut(const nlohmann::json& record, const CasesByName& byName) {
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
}

// Every answer of the record is of a known question and names checked cases only.
void expectAnswersOfCheckedCases(const nlohmann::json& record,
                                 const std::set<std::string>& checkedNames) {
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
}

// Whether a case of the record is the CSV row's, by its place in the record, and holds the row's
// round with the same figures.
bool recordHoldsRow(const CasesByName& byName, const std::vector<std::string>& fields) {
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
                 std::fabs(j["seconds_per_read"][r].get<double>() - std::stod(fields[12])) < 1e-9 &&
                 std::fabs(j["mpix_per_s"][r].get<double>() - std::stod(fields[13])) < 0.001);
        }
    }
    return found;
}

// The CSV: the documented header, then one row per case and round, the same figures as the
// record's.
void expectCsvOfTheRecord(const std::string& text, const nlohmann::json& record,
                          const CasesByName& byName) {
    std::istringstream csv(text);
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
        EXPECT_TRUE(recordHoldsRow(byName, fields)) << "no case in the record for " << row;
    }
    std::size_t expectedRows = 0;
    for (const nlohmann::json& c : record["cases"]) {
        expectedRows += std::max<std::size_t>(1, c["rounds"].size());
    }
    EXPECT_EQ(rows, expectedRows);
}

// The SVG: well-formed, one line per path of the fits, the answer's labelled; the renderer named.
void expectSvgOfTheFits(const Sweep& sweep) {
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
    std::string errors;
    EXPECT_EQ(
        runCommand({"/usr/bin/xmllint", "--noout", sweep.workDir + "/sweep.svg"}, lint, errors), 0)
        << errors;
}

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
    const std::set<std::string> checked = checkedPathsOfAQuickSweep(lines, listed);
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
    expectQuickGlxEnvironment(record["environment"]);
    ASSERT_EQ(record["cases"].size(), lines.size());
    CasesByName byName;
    const std::set<std::string> checkedNames = checkedCasesOfTheLines(record, lines, byName);
    expectEarlyStoppedCasesOut(record, byName);
    ASSERT_FALSE(record["answer"].empty());
    expectAnswersOfCheckedCases(record, checkedNames);
    EXPECT_EQ(record["noise"].size(), record["answer"].size());

    // CSV: the documented header, then one row per case and round, the same figures as the
    // record's.
    ASSERT_NO_FATAL_FAILURE(expectCsvOfTheRecord(sweep.csv, record, byName));

    // SVG: well-formed, one line per path of the fits, the answer's labelled; the renderer named.
    expectSvgOfTheFits(sweep);
}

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

} // namespace
