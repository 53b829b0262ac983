// Whole sweeps of kestro-sweep's Vulkan cases, headless: every read checked with the validation
// layer silent, the user's frame reading each VkFormat once, an OpenGL and a Vulkan case duelling
// side by side, the faults of our layer on their paths only, and a machine without Vulkan.
#include "support.h"
#include "sweeprun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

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

// An OpenGL case and a Vulkan case duel side by side, both held at once, each block a single run
// of each (taking turns would be two of each); the validation layer says nothing of it.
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
