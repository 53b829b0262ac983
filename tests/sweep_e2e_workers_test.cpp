// Whole sweeps measured in worker processes: the simulated API's runs spread over fresh
// processes; on EGL without an X server, a driver that crashes or hangs on every read of one
// format costs only that format's cases, named "crashed" or "hung", and every question of the
// others is answered; a worker's answer that is not a message ends that worker, not the sweep.
#include "support.h"
#include "sweeprun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

class SweepInWorkers : public sweeptests::WithoutDisplay {};

namespace {

std::vector<std::string> faultOnBgra(const std::string& fault) {
    return {"LD_PRELOAD=" + helperPath("libglfault.so"), "KESTRO_GL_FAULT=" + fault,
            "KESTRO_GL_FAULT_FORMAT=0x80E1"};
}

// Two formats, one of which the fault hits: small and short, so that the sweep ends soon.
const std::vector<std::string> twoFormats = {
    "--workers", "--api",    "gl",      "--sources", "fbo",     "--formats", "rgba,bgra",
    "--methods", "sync",     "--sizes", "64",        "--loads", "draw",      "--seconds",
    "0.01",      "--repeat", "1",       "--budget",  "6"};

// Each case of the record by its format, and the processes its runs were measured in.
struct Seen {
    std::set<std::string> okFormats;
    std::set<std::string> lostFormats; // crashed or hung
    std::set<int> processes;
    std::vector<std::string> details;
};

Seen seenIn(const nlohmann::json& record, const std::string& lost) {
    Seen seen;
    for (const auto& c : record["cases"]) {
        const std::string status = c["status"];
        if (status == "ok") {
            seen.okFormats.insert(c["format"].get<std::string>());
        } else if (status == lost) {
            seen.lostFormats.insert(c["format"].get<std::string>());
            seen.details.push_back(c["detail"]);
        }
        for (const auto& p : c.value("processes", nlohmann::json::array())) {
            seen.processes.insert(p.get<int>());
        }
    }
    return seen;
}

} // namespace

// A driver that crashes on every BGRA read: those cases crash their workers, each then alone,
// and end "crashed" with the signal named; the RGBA cases are measured in fresh workers and
// answered; the sweep writes its files and ends with the crash's status.
TEST_F(SweepInWorkers, aDriverCrashingOnOneFormatCostsOnlyItsCases) {
    const Sweep sweep = runSweep(twoFormats, faultOnBgra("crash"), 180.0);
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    EXPECT_EQ(WEXITSTATUS(sweep.status), 4) << sweep.errors;
    const nlohmann::json record = nlohmann::json::parse(sweep.json);
    const Seen seen = seenIn(record, "crashed");
    EXPECT_EQ(seen.lostFormats, std::set<std::string>{"BGRA"});
    EXPECT_EQ(seen.okFormats, std::set<std::string>{"RGBA"});
    ASSERT_FALSE(seen.details.empty());
    for (const std::string& detail : seen.details) {
        EXPECT_NE(detail.find("crashed: signal 11 (SIGSEGV)"), std::string::npos) << detail;
    }
    EXPECT_GE(seen.processes.size(), 2u);
    // Every question of the draw is answered from the cases that did not crash.
    ASSERT_FALSE(record["answer"].empty());
    for (const auto& a : record["answer"]) {
        EXPECT_NE(a["fastest"].get<std::string>().find("RGBA"), std::string::npos) << a;
    }
    EXPECT_NE(sweep.output.find("Whole-frame throughput"), std::string::npos) << sweep.output;
}

// A driver whose BGRA reads never return: each such worker's watchdog ends it, the case is
// "hung", and the sweep goes on to answer from the others and ends with the watchdog's status.
TEST_F(SweepInWorkers, aDriverHangingOnOneFormatCostsOnlyItsCases) {
    std::vector<std::string> environment = faultOnBgra("block");
    environment.push_back("KESTRO_WATCHDOG_SECONDS=2");
    const Sweep sweep = runSweep(twoFormats, environment, 240.0);
    ASSERT_TRUE(WIFEXITED(sweep.status)) << sweep.errors;
    EXPECT_EQ(WEXITSTATUS(sweep.status), 3) << sweep.errors;
    const nlohmann::json record = nlohmann::json::parse(sweep.json);
    const Seen seen = seenIn(record, "hung");
    EXPECT_EQ(seen.lostFormats, std::set<std::string>{"BGRA"});
    EXPECT_EQ(seen.okFormats, std::set<std::string>{"RGBA"});
    ASSERT_FALSE(record["answer"].empty());
}

// The simulated API in workers: every run is tagged with its worker, several of them in a short
// sweep, and each worker reads each path at its own pace, so the same seed gives the same sweep.
TEST_F(SweepInWorkers, simulatedRunsSpreadOverFreshProcesses) {
    const std::vector<std::string> arguments = {"--workers", "--api",  "simulated",
                                                "--quick",   "--seed", "11"};
    const Sweep first = runSweep(arguments);
    ASSERT_TRUE(WIFEXITED(first.status)) << first.errors;
    ASSERT_EQ(WEXITSTATUS(first.status), 0) << first.errors;
    const nlohmann::json record = nlohmann::json::parse(first.json);
    EXPECT_EQ(record["format_version"], 5);
    std::set<int> processes;
    for (const auto& c : record["cases"]) {
        ASSERT_EQ(c["processes"].size(), c["rounds"].size()) << c["name"];
        for (const auto& p : c["processes"]) {
            processes.insert(p.get<int>());
        }
    }
    EXPECT_GE(processes.size(), 3u);
    EXPECT_EQ(processes.count(0), 0u);
    // The same seed, the same runs in the same workers: memcpy's rate alone is measured anew.
    const nlohmann::json cases = nlohmann::json::parse(runSweep(arguments).json)["cases"];
    ASSERT_EQ(cases.size(), record["cases"].size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json& c = record["cases"][i];
        EXPECT_EQ(cases[i]["processes"], c["processes"]) << c["name"];
        EXPECT_EQ(cases[i]["blocks"], c["blocks"]) << c["name"];
        ASSERT_EQ(cases[i]["seconds_per_read"].size(), c["seconds_per_read"].size());
        for (std::size_t r = 0; r < c["seconds_per_read"].size(); ++r) {
            const double first = c["seconds_per_read"][r];
            EXPECT_NEAR(cases[i]["seconds_per_read"][r].get<double>(), first, 1e-9 * first);
        }
    }
}
