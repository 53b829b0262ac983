// kestro-sweep: measures the ways of reading frames back side by side, checks every read, and
// names the fastest for each goal.
#include "sweep/core/deciding/answer.h"
#include "sweep/gl/functions.h"
#include "sweep/core/cases/grid.h"
#include "sweep/core/running/keep.h"
#include "sweep/gl/gl.h"
#include "sweep/core/outputs/files.h"
#include "sweep/gl/platforms/platform.h"
#include "sweep/core/running/run.h"
#include "sweep/core/running/terminal.h"
#include "sweep/vulkan/vulkan.h"
#include "sweep/gl/platforms/window.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#ifndef KESTRO_VERSION
#error KESTRO_VERSION names the version, set in CMakeLists.txt
#endif

// "(default 0.05, quick 0.02)": the defaults as the help gives them.
static std::string defaults(double value, double quickValue) {
    char text[64];
    std::snprintf(text, sizeof text, "(default %g, quick %g)", value, quickValue);
    return text;
}

static std::string ruleText() {
    char text[2000];
    std::snprintf(text, sizeof text,
                  "The first rounds (--repeat) run every case once, in a new shuffled order "
                  "each round. After them each undecided case runs side by side with the fastest "
                  "it is judged against: both made at once, then timed in slices of whole frames "
                  "in the order ABBA repeated, one ratio a block, the blocks shuffled; the "
                  "fastest also runs blocks against itself (three in the first round of duels; "
                  "the A/A band printed with the answer). A case whose ratio is past %.1f times "
                  "the fastest's in three quarters of its pairs is out (after one or two rounds: "
                  "past twice that in all; in duels: past the margin beyond the widest A/A ratio, "
                  "when that is closer, or after one or two duels past twice that); the "
                  "others go on until each question is settled or the budget ends. A case is as "
                  "fast when shown within %.0f %% of the fastest and slower when shown slower by "
                  "more: Wilcoxon's signed-rank test, one-sided, on its ratios to the fastest, "
                  "Holm-corrected over the cases of the question, at %.2f; neither yet: probably "
                  "slower. --for WxH[:FORMAT] asks every question of your own frame, comparing "
                  "only the formats that hand over the same image; the answer then opens with a "
                  "verdict line (path, time a frame, CPU time blocked, frames a second).",
                  contentionFactor, 100.0 * tieMargin, significanceLevel);
    return std::string(text) +
           "\n\nOn a server without an X server (no DISPLAY) the sweep runs on EGL's first "
           "device (--device, --list-devices) or on Mesa's surfaceless platform (--platform "
           "egl-surfaceless), with no window: an EGL pbuffer (the pbuffer source) takes the back "
           "buffer's place in the grid, and back and front are unsupported."
           "\n\nEvery stop leaves the files whole with every run that finished: the end, Escape, "
           "Ctrl-C and SIGTERM, the watchdog (status 3, after 60 s without an answer from GL or "
           "the window system) and a crash inside the driver or a lost X server (status 4), "
           "each named in one line."
           "\n\nWhere the machine has Vulkan (--api), its paths run beside OpenGL's without a "
           "window: the frame drawn into an image, then copied into a staging buffer (copy, "
           "copy-ring-2, copy-ring-3: mapped a frame or two later), blitted into a linear image "
           "that converts the format (blit), or drawn into a linear image read in place (map); "
           "rows from the top down, every read checked, the GPU's copy timed apart from the "
           "CPU's map and memcpy.";
}

// The platform named on the command line, or -1.
static int platformNamed(const std::string& name) {
    for (int p = 0; p < platformCount; ++p) {
        if (name == platformName(p)) {
            return p;
        }
    }
    return -1;
}

// "glx, wgl, egl-device, egl-surfaceless": every platform's name, in every build; `last` goes
// before the last.
static std::string platformList(const char* last) {
    std::string list;
    for (int p = 0; p < platformCount; ++p) {
        list += std::string(p == 0 ? "" : p + 1 < platformCount ? ", " : last) + platformName(p);
    }
    return list;
}

// CLI11 reports a wrong command line by exceptions, all caught below; what else could escape is
// running out of memory.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    CLI::App app("Measures the ways of reading frames back from OpenGL and Vulkan side by side, "
                 "checks every read against an image computed on the CPU, and names the fastest.",
                 "kestro-sweep");
    bool quick = false;
    bool list = false;
    double seconds = 0.0;
    double budget = 0.0;
    std::uint64_t seed = 0;
    SweepOptions options;
    std::string sources;
    std::string formats;
    std::string methods;
    std::string sizes;
    std::string loads;
    std::string platformAsked;
    int device = 0;
    bool listDevices = false;
    std::string apis;
    int vulkanDevice = 0;
    app.set_version_flag("--version", KESTRO_VERSION);
    app.allow_windows_style_options(false);
    app.add_flag("--quick", quick, "a small grid: every source, format and method once");
    app.add_flag("--list", list, "print the grid's cases without running them");
    app.add_option("--seconds", seconds,
                   "timed reads of a case in one round " + defaults(defaultSeconds, quickSeconds))
        ->type_name("S")
        ->check(CLI::Range(0.001, 60.0));
    CLI::Option* repeat =
        app.add_option("--repeat", options.screeningRounds,
                       "screening rounds, in which every case runs (default " +
                           std::to_string(defaultScreeningRounds) + ", with --for " +
                           std::to_string(forScreeningRounds) + ")")
            ->type_name("N")
            ->check(CLI::Range(1, 100));
    app.add_option("--budget", budget,
                   "seconds for the whole sweep; past the screening rounds no round starts that "
                   "would end after it, but a round of duels keeps those that fit " +
                       defaults(defaultBudget, quickBudget))
        ->type_name("S")
        ->check(CLI::Range(1.0, 86400.0));
    app.add_option("--seed", seed, "the shuffles' seed, to repeat an order (default: random)")
        ->type_name("N");
    app.add_option("--sources", sources,
                   "back,front,fbo,texture,multisample,pbuffer (OpenGL), image,linear (Vulkan) or "
                   "all")
        ->type_name("LIST");
    app.add_option("--formats", formats,
                   "rgb,rgba,bgr,bgra,bgra-rev,rgba-8888,red,rgb-565,rgba-float,depth-float,"
                   "depth-uint,preferred or all")
        ->type_name("LIST");
    app.add_option("--methods", methods,
                   "sync,pbo,pbo-ring-2,pbo-ring-3,getbuffer,gettex (OpenGL), "
                   "copy,copy-ring-2,copy-ring-3,blit,map (Vulkan) or all")
        ->type_name("LIST");
    app.add_option("--sizes", sizes, "rectangles: N, WxH, with /A for pack alignment A (default 4)")
        ->type_name("LIST");
    app.add_option("--loads", loads, "draw,idle or all")->type_name("LIST");
    std::string forFrame;
    double fps = 0.0;
    app.add_option("--for", forFrame,
                   "your own frame, WxH[:FORMAT] (1920x1080:rgba): every source, method and "
                   "alignment at that size, each question asked of it, the formats that hand over "
                   "the same image as FORMAT compared (every format without it, each image apart)")
        ->type_name("FRAME");
    app.add_option("--fps", fps, "with --for: the frame rate to say the time to spare against")
        ->type_name("N")
        ->check(CLI::Range(0.001, 100000.0));
    app.add_option("--platform", platformAsked,
                   "where the context comes from: " + platformList(" or ") +
                       " (default: glx where DISPLAY is set, wgl on Windows, egl-device otherwise)")
        ->type_name("NAME");
    app.add_option("--device", device, "the EGL device of egl-device, by its number (default 0)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--list-devices", listDevices,
                 "print EGL's devices (number, software or DRM node, extensions) and Vulkan's "
                 "(number, name, type, driver, version)");
    app.add_option("--api", apis, "gl,vulkan or all (default: every API this machine has)")
        ->type_name("LIST");
    app.add_option("--vulkan-device", vulkanDevice,
                   "the Vulkan device, by its number in --list-devices (default 0)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    for (int f = 0; f < keptFileCount; ++f) {
        app.add_option(fileOutputs[f]->option, options.files[f], fileOutputs[f]->description)
            ->type_name("FILE");
    }
    const std::string rules = ruleText();
    app.footer(rules);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kestro-sweep: %s (see --help)\n", e.what());
        return 2;
    }
    if (listDevices) {
        // Each API's devices, or why it has none to list; an error only when neither has.
        std::string egl;
        std::string vulkan;
        const bool eglListed = listPlatformDevices(platformEglDevice, egl);
        const bool vulkanListed = listVulkanDevices(vulkan);
        for (const auto& listed :
             {std::make_pair(eglListed, &egl), std::make_pair(vulkanListed, &vulkan)}) {
            if (listed.first) {
                std::fwrite(listed.second->data(), 1, listed.second->size(), stdout);
            } else {
                std::fprintf(stderr, "kestro-sweep: --list-devices: %s\n", listed.second->c_str());
            }
        }
        return eglListed || vulkanListed ? 0 : 2;
    }
    const bool deviceGiven = app.count("--device") > 0;
    int platform = deviceGiven ? platformEglDevice : defaultPlatform();
    if (!platformAsked.empty()) {
        platform = platformNamed(platformAsked);
        if (platform < 0) {
            std::fprintf(stderr,
                         "kestro-sweep: --platform: unknown value \"%s\" (known: %s) (see "
                         "--help)\n",
                         platformAsked.c_str(), platformList(", ").c_str());
            return 2;
        }
    }
    if (deviceGiven && platform != platformEglDevice) {
        std::fprintf(stderr, "kestro-sweep: --device: only for --platform egl-device\n");
        return 2;
    }
    // Each list is checked as a value of its option, with the option's name in the message.
    Selection selection;
    std::string error;
    const char* badOption = nullptr;
    struct Dimension {
        const char* option;
        const std::string& text;
        const char* const* names;
        int count;
        std::vector<int>& values;
    };
    const Dimension dimensions[] = {
        {"--api", apis, apiNames, apiCount, selection.apis},
        {"--sources", sources, sourceNames, sourceCount, selection.sources},
        {"--loads", loads, loadNames, loadCount, selection.loads},
    };
    for (const Dimension& d : dimensions) {
        if (badOption == nullptr && !d.text.empty() &&
            !parseNames(d.text, d.names, d.count, d.values, error)) {
            badOption = d.option;
        }
    }
    if (badOption == nullptr && !methods.empty() &&
        !parseMethods(methods, selection.methods, error)) {
        badOption = "--methods";
    }
    if (badOption == nullptr && !formats.empty() &&
        !parseFormats(formats, selection.formats, error)) {
        badOption = "--formats";
    }
    if (badOption == nullptr && !sizes.empty() && !parseSizes(sizes, selection.sizes, error)) {
        badOption = "--sizes";
    }
    if (badOption != nullptr) {
        std::fprintf(stderr, "kestro-sweep: %s: %s (see --help)\n", badOption, error.c_str());
        return 2;
    }
    // Vulkan where it is asked for or, by default, where the machine has it; said once when not.
    const auto asked = [&](int api) {
        return selection.apis.empty() ||
               std::find(selection.apis.begin(), selection.apis.end(), api) != selection.apis.end();
    };
    if (asked(apiVulkan)) {
        const std::string missing = openVulkan(vulkanDevice);
        if (!missing.empty() && !selection.apis.empty()) {
            std::fprintf(stderr, "kestro-sweep: --api vulkan: Vulkan is not there: %s\n",
                         missing.c_str());
            return 2;
        }
        if (!missing.empty()) {
            std::fprintf(stderr, "kestro-sweep: Vulkan is not there (%s): OpenGL only\n",
                         missing.c_str());
            selection.apis = {apiGl};
        }
    } else if (app.count("--vulkan-device") > 0) {
        std::fprintf(stderr, "kestro-sweep: --vulkan-device: only with Vulkan's cases (see "
                             "--help)\n");
        return 2;
    }
    const int mainSource = windowPlatform(platform) ? sourceBack : sourcePbuffer;
    if (!forFrame.empty()) {
        // The frame replaces the grid: its dimensions come from the frame, not from the lists.
        Case frame;
        int format = -1;
        std::string error;
        if (!parseFrame(forFrame, frame, format, error)) {
            std::fprintf(stderr, "kestro-sweep: --for: %s (see --help)\n", error.c_str());
            return 2;
        }
        if (quick || !sources.empty() || !formats.empty() || !methods.empty() || !sizes.empty() ||
            !loads.empty()) {
            std::fprintf(stderr, "kestro-sweep: --for: it makes the grid itself: not with "
                                 "--quick, --sources, --formats, --methods, --sizes or --loads "
                                 "(see --help)\n");
            return 2;
        }
        options.forFrame = true;
        options.frame = frame;
        if (repeat->count() == 0) {
            options.screeningRounds = forScreeningRounds;
        }
        options.cases = gridFor(frame, format, mainSource, selection.apis);
    } else if (fps > 0.0) {
        std::fprintf(stderr, "kestro-sweep: --fps: only with --for (see --help)\n");
        return 2;
    } else {
        options.cases = buildGrid(quick, selection, mainSource);
    }
    options.fps = fps;
    if (list) {
        const std::string text = gridListing(options.cases);
        std::fwrite(text.data(), 1, text.size(), stdout);
        closeVulkan();
        return 0;
    }
    // The backends of the APIs the grid has cases of: without OpenGL's, no window or context.
    SweepBackends backends{};
    for (const Case& c : options.cases) {
        backends[caseApi(c)] = caseApi(c) == apiGl ? &glBackend : &vulkanBackend;
    }
    if (backends[apiVulkan] == nullptr) {
        closeVulkan();
    }
    const std::string unusable = backends[apiGl] != nullptr ? platformProblem(platform) : "";
    if (!unusable.empty()) {
        std::fprintf(stderr, "kestro-sweep: --platform %s: %s\n", platformName(platform),
                     unusable.c_str());
        return 2;
    }
    options.measure.seconds = seconds > 0.0 ? seconds : quick ? quickSeconds : defaultSeconds;
    options.budget = budget > 0.0 ? budget : quick ? quickBudget : defaultBudget;
    // Nothing is measured for files that could not be written at the end.
    keepFilesAt(options.files);
    const std::string unwritable = tryKeptFiles();
    if (!unwritable.empty()) {
        std::fprintf(stderr, "%s\n", unwritable.c_str());
        return 2;
    }
    options.terminal = errorsAreTerminal();
    Environment& e = options.environment;
    e.programVersion = KESTRO_VERSION;
    e.seed = app.count("--seed") > 0 ? seed : std::random_device{}();
    e.quick = quick;
    e.sources = sources;
    e.formats = formats;
    e.methods = methods;
    e.sizes = sizes;
    e.loads = loads;
    e.cases = static_cast<int>(options.cases.size());
    e.screeningRounds = options.screeningRounds;
    e.secondsPerRound = options.measure.seconds;
    e.budget = options.budget;
    e.forFrame = forFrame;
    e.fps = fps;
    e.apis = apis;

    // From here on every stop is named and keeps what finished, and the watchdog watches all
    // work with GL and the window system.
    catchStops();
    if (backends[apiGl] == nullptr) {
        SweepRun run;
        startSweep(run, options, backends);
        return sweepWithoutWindow(run);
    }
    if (!windowPlatform(platform)) {
        nowDoing("making the EGL context");
        const std::string failure = openContext(platform, device);
        if (!failure.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", failure.c_str());
            return 2;
        }
        SweepRun run;
        startSweep(run, options, backends);
        return sweepWithoutWindow(run);
    }
    nowDoing("making the window and its context");
    openSweepWindow(options.cases, platform, argc, argv);
    SweepRun run;
    startSweep(run, options, backends);
    sweepInWindow(run);
}
