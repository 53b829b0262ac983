// Whole sweeps of kestro-sweep on EGL without an X server: each platform's quick sweep checked,
// EGL's devices listed, what cannot run said in one line, the GL shim's faults shown, and OpenGL
// 4.4's and 4.5's paths checked, or saying what they need where OpenGL lacks it.
#include "support.h"
#include "sweeprun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

class SweepEgl : public sweeptests::WithoutDisplay {};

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
// wrong by its frame number; every ring whose fences never signal fails, saying so, and the sweep
// goes on; glReadnPixels writing past a buffer too small is refused when the case is made; the
// other paths read right under the same faults.
TEST_F(SweepEgl, earlyAndStuckFencesAndOverrunningReadsAreCaught) {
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
        {"stuck-fence",
         " pbo-ring-2 persistent-ring-2 persistent-ring-3 persistent-coherent-ring-2 "
         "persistent-coherent-ring-3 ",
         "unsupported",
         "glClientWaitSync: the read's fence did not signal within 10 s (GL_TIMEOUT_EXPIRED)"},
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

} // namespace
