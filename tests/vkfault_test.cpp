// The Vulkan fault layer (vkfault/) on its own: what each fault does to the reads the probe makes
// the backend's ways, with and without the Khronos validation layer above it.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The probe's exit status where no Vulkan loader or device is.
constexpr int noVulkan = 77;

// The folder that holds the validation layer's manifest, or "" when none of the usual ones does.
std::string validationLayerFolder() {
    for (const char* folder :
         {"/usr/local/etc/vulkan/explicit_layer.d", "/etc/vulkan/explicit_layer.d",
          "/usr/local/share/vulkan/explicit_layer.d", "/usr/share/vulkan/explicit_layer.d"}) {
        if (fileExists(std::string(folder) + "/VkLayer_khronos_validation.json")) {
            return folder;
        }
    }
    return "";
}

struct ProbeRun {
    int status = -1;
    std::string output, errors;
    std::map<std::string, std::string> reads; // each line's first word, and the rest
    std::string faultLog;                     // what the layer wrote to KESTRO_VK_FAULT_LOG
};

// Runs the probe with the fault layer, and the validation layer above it when `validationFolder`
// is not empty; `fault` "" leaves KESTRO_VK_FAULT unset.
ProbeRun runProbe(const std::string& fault, const std::string& validationFolder,
                  const std::vector<std::string>& arguments = {}) {
    const std::string layerFolder = helperPath("vkfault");
    const std::string logPath = makeTempDir() + "/faults";
    std::vector<std::string> argv = {
        "/usr/bin/env",  "-u", "KESTRO_VK_FAULT",   "-u",
        "VK_LAYER_PATH", "-u", "VK_ADD_LAYER_PATH", "KESTRO_VK_FAULT_LOG=" + logPath};
    if (!fault.empty()) {
        argv.push_back("KESTRO_VK_FAULT=" + fault);
    }
    if (validationFolder.empty()) {
        argv.push_back("VK_ADD_LAYER_PATH=" + layerFolder);
        argv.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KESTRO_fault");
    } else {
        // Validation sees the calls as the program makes them, and the faults are made below it.
        // This loader stacks the layers the environment names in the order their manifests are
        // found, newer ones in the order of the list: both put validation first.
        argv.push_back("VK_LAYER_PATH=" + validationFolder + ":" + layerFolder);
        argv.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation:VK_LAYER_KESTRO_fault");
    }
    argv.push_back(helperPath("vkfaultprobe"));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProbeRun run;
    run.status = runCommand(argv, run.output, run.errors);
    run.faultLog = fileExists(logPath) ? readFile(logPath) : "(no log)";
    for (const std::string& line : linesOf(run.output)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) {
            run.reads[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return run;
}

bool probeFoundNoVulkan(const ProbeRun& run) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == noVulkan;
}

// What each read gives without a fault: a pixel cleared to red as its bytes lie, and for the
// copies, the frame each read of a run shows.
std::map<std::string, std::string> untouchedReads() {
    return {{"map-rgba", "255 0 0 255"},
            {"map-bgra", "0 0 255 255"},
            {"map-drawn-rgba", "255 0 0 255"},
            {"map-drawn-bgra", "0 0 255 255"},
            {"blit-rgba", "255 0 0 255"},
            {"blit-bgra", "0 0 255 255"},
            {"copy", "0 1 2 3"},
            {"copy-ring-2", "0 1 2 3 4 5"},
            {"copy-ring-3", "0 1 2 3 4 5"}};
}

struct FaultCase {
    std::string name;
    const char* fault;  // KESTRO_VK_FAULT, "" for unset
    std::string logged; // the fault the layer says it took
    bool validated;
    std::map<std::string, std::string> changed; // the reads that differ from untouchedReads
};

std::vector<FaultCase> faultCases() {
    // swap: the map path's images (linear colour attachments) trade red and blue, drawn through a
    // view too; the blit's linear target, no colour attachment, and the copies keep theirs.
    const std::map<std::string, std::string> swapped = {{"map-rgba", "0 0 255 255"},
                                                        {"map-bgra", "255 0 0 255"},
                                                        {"map-drawn-rgba", "0 0 255 255"},
                                                        {"map-drawn-bgra", "255 0 0 255"}};
    // lastrow: every copy leaves the last row unwritten; the map and blit reads copy nothing.
    const std::map<std::string, std::string> lastRow = {{"copy", "0:- 1:- 2:- 3:-"},
                                                        {"copy-ring-2", "0:- 1:- 2:- 3:- 4:- 5:-"},
                                                        {"copy-ring-3", "0:- 1:- 2:- 3:- 4:- 5:-"}};
    // stale: the single buffer never changes, so it is untouched. In a ring, the first copy and
    // each one into another buffer than the last are counted, and each second of them goes into
    // the last one's buffer: ring 2's second buffer is never written; in ring 3, frame 1 lands in
    // buffer 0 (read again at frame 3), frame 3 in buffer 2 and frame 5 in buffer 1.
    const std::map<std::string, std::string> stale = {{"copy-ring-2", "0 - 2 - 4 -"},
                                                      {"copy-ring-3", "0 - 2 1 4 3"}};
    std::vector<FaultCase> cases;
    for (bool validated : {false, true}) {
        const std::string suffix = validated ? "Validated" : "";
        cases.push_back({"unset" + suffix, "", "none", validated, {}});
        cases.push_back({"unknown" + suffix, "bogus", "none", validated, {}});
        cases.push_back({"swap" + suffix, "swap", "swap", validated, swapped});
        cases.push_back({"lastrow" + suffix, "lastrow", "lastrow", validated, lastRow});
        cases.push_back({"stale" + suffix, "stale", "stale", validated, stale});
    }
    return cases;
}

// Named in the test's name by its name alone.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class VkFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(VkFault, ReadsAsTheFaultSays) {
    const FaultCase& c = GetParam();
    std::string validationFolder;
    if (c.validated) {
        validationFolder = validationLayerFolder();
        if (validationFolder.empty()) {
            GTEST_SKIP() << "no Khronos validation layer here";
        }
    }
    const ProbeRun run = runProbe(c.fault, validationFolder);
    if (probeFoundNoVulkan(run)) {
        GTEST_SKIP() << "no Vulkan device here: " << run.output;
    }
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output << run.errors;
    // The layer was there, on the probe's one device, with the fault asked for.
    EXPECT_EQ(run.faultLog, c.logged + "\n");
    std::map<std::string, std::string> expected = untouchedReads();
    for (const auto& [path, read] : c.changed) {
        expected[path] = read;
    }
    for (const auto& [path, read] : expected) {
        EXPECT_EQ(run.reads.count(path) ? run.reads.at(path) : "(none)", read) << path << "\n"
                                                                               << run.output;
    }
    // Under validation, no message: neither the probe's calls nor, the layer being below it, the
    // faults show. Swap would, were the fault layer above it (a view's format unlike its render
    // pass's).
    EXPECT_EQ(run.reads.count("messages") ? run.reads.at("messages") : "(none)", "0") << run.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, VkFault, ::testing::ValuesIn(faultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

// The probe's "messages 0" means something: a wrong call of its own is reported.
TEST(VkFaultValidation, ReportsAWrongCall) {
    const std::string validationFolder = validationLayerFolder();
    if (validationFolder.empty()) {
        GTEST_SKIP() << "no Khronos validation layer here";
    }
    const ProbeRun run = runProbe("", validationFolder, {"--provoke"});
    if (probeFoundNoVulkan(run)) {
        GTEST_SKIP() << "no Vulkan device here: " << run.output;
    }
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output << run.errors;
    EXPECT_EQ(run.reads.count("messages") ? run.reads.at("messages") : "(none)", "1") << run.output;
    EXPECT_EQ(countOf(run.output, "Validation Error: [ VUID-vkGetDeviceQueue-queueIndex"), 1)
        << run.output;
}

// The loader passes over a layer it cannot find without failing: the layer's log is what tells.
TEST(VkFaultLayer, AMissingLayerLeavesNoLog) {
    const std::string logPath = makeTempDir() + "/faults";
    std::string output, errors;
    const int status =
        runCommand({"/usr/bin/env", "-u", "VK_LAYER_PATH", "-u", "VK_ADD_LAYER_PATH",
                    "VK_INSTANCE_LAYERS=VK_LAYER_KESTRO_fault", "KESTRO_VK_FAULT=swap",
                    "KESTRO_VK_FAULT_LOG=" + logPath, helperPath("vkfaultprobe")},
                   output, errors);
    if (WIFEXITED(status) && WEXITSTATUS(status) == noVulkan) {
        GTEST_SKIP() << "no Vulkan device here: " << output;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << errors;
    EXPECT_FALSE(fileExists(logPath));
    EXPECT_EQ(countOf(output, "map-rgba 255 0 0 255"), 1) << output;
}

} // namespace
