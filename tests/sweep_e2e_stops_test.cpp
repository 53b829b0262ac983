// Whole sweeps of kestro-sweep that end early under Xvfb keep what finished: the watchdog, a
// crash inside the driver, SIGTERM and SIGINT, the X server lost; and indirect GLX, whose X errors
// make cases unsupported and end no sweep.
#include "sweep/core/running/keep.h"
#include "watchdog/watchdog.h"

#include "support.h"
#include "sweeprun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using sweeptests::SweepRun;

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
// the case, and the files keep the cases that finished. The limit is shortened here, as a user
// may; the benchmark's watchdog test waits the whole default minute.
TEST_F(SweepRun, watchdogEndsASweepWhoseDriverNeverReturns) {
    const int limit = 10;
    std::vector<std::string> environment = faultEnvironment("block");
    environment.push_back("KESTRO_WATCHDOG_SECONDS=" + std::to_string(limit));
    const Sweep sweep = runSweep(stoppedGrid, environment, limit + 90.0);
    ASSERT_NE(sweep.status, -1) << "still running after " << sweep.seconds << " s";
    ASSERT_TRUE(WIFEXITED(sweep.status));
    EXPECT_EQ(WEXITSTATUS(sweep.status), watchdogExitStatus);
    EXPECT_GE(sweep.seconds, limit);
    EXPECT_EQ(linesOf(sweep.errors).back(),
              "kestro-sweep: the OpenGL implementation has not returned from " +
                  std::string(stoppedCase) + " in " + std::to_string(limit) +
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

} // namespace
