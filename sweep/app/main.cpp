// kestro-sweep: measures the ways of reading frames back side by side, checks every read, and
// names the fastest for each goal. Only the command line is here: each graphics API comes from
// the registry (apis.h), the sweep from the core.
#include "sweep/app/apis.h"
#include "sweep/core/cases/grid.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/outputs/files.h"
#include "sweep/core/running/keep.h"
#include "sweep/core/running/run.h"
#include "sweep/core/running/terminal.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifndef KESTRO_VERSION
#error KESTRO_VERSION names the version, set in CMakeLists.txt
#endif

namespace {

// The exit status of a wrong command line, or of an API that cannot be used.
const int usageStatus = 2;

// The command line as given.
struct CommandLine {
    bool quick = false;
    bool list = false;
    double seconds = 0.0;
    double budget = 0.0;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    int screeningRounds = 0; // 0: not given
    std::string apis, sources, formats, methods, sizes, loads;
    std::string forFrame;
    double fps = 0.0;
    bool listDevices = false;
    std::array<std::string, keptFileCount> files;
};

// "(default 0.05, quick 0.02)": the defaults as the help gives them.
std::string defaults(double value, double quickValue) {
    char text[64];
    std::snprintf(text, sizeof text, "(default %g, quick %g)", value, quickValue);
    return text;
}

std::string ruleText() {
    char text[3000];
    std::snprintf(
        text, sizeof text,
        "The first rounds (--repeat) run every case once, in a new shuffled order each round. "
        "After them the undecided cases run in blocks, four to six side by side with the fastest "
        "of every open question of their load: all made at once in a random order, then timed in "
        "slices of whole frames in a random order and its reverse, as many for each, one ratio a "
        "block for every two of them, the blocks shuffled; the fastest's twin rides in one block "
        "a round (in three in the first round of duels; the A/A band printed with the answer). A "
        "case is out when its ratio is past %.1f times the fastest's in three quarters of its "
        "rounds (after one or two rounds: past twice that in all), or, in its duels, past the "
        "margin beyond the widest A/A ratio when that is closer, in three quarters of two duels "
        "or more, against the fastest in the same block or, its median against it past the "
        "cut too, in three quarters of its runs against the fastest's median over its own (after "
        "one duel: past twice the cut in it and in all of four runs or more; whatever its duels, "
        "in all of six runs or more past twice %.1f times the fastest's median); a case out on "
        "three ratios or with its median past %.1f times stays out, against a new fastest too; "
        "the others go on until each question is settled or the budget ends. Each case's ratios "
        "are tested against the %.0f %% margin by the sign test, its p allowing for "
        "every look the sweep may take, each list corrected by Benjamini and Hochberg; CPU times "
        "blocked are compared from %.0f us a frame up (below it, the clock's own reads). A case is "
        "as fast, slower, about 5 %% (its interval within 1.02 to 1.08 of the fastest's time "
        "after enough duels), out, or undecided (probably slower); a question is settled when "
        "every other case is as fast, slower, about 5 %% or out. The answer's promise: ",
        contentionFactor, contentionFactor, contentionFactor, 100.0 * tieMargin,
        leastComparedBlocked * 1e6);
    std::string rules = std::string(text) + answerPromise +
                        " --for WxH[:FORMAT] asks every question of your own frame, comparing "
                        "only the formats that hand over the same image; the answer then opens "
                        "with a verdict line (path, time a frame with the leader's interval, CPU "
                        "time blocked, frames a second).";
    for (int a = 0; a < graphicsApiCount; ++a) {
        rules += std::string("\n\n") + graphicsApis[a]->help;
    }
    return rules;
}

// Every API's names of one kind, "back,front,... (OpenGL), image,linear (Vulkan) or all".
std::string namesHelp(bool methods) {
    std::string text;
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi& api = *graphicsApis[a];
        text += a == 0 ? "" : ", ";
        const int count = methods ? api.methodCount : api.sourceCount;
        for (int i = 0; i < count; ++i) {
            text += std::string(i == 0 ? "" : ",") +
                    (methods ? api.methods[i].name : api.sources[i].name);
        }
        text += std::string(" (") + api.title + ")";
    }
    return text + " or all";
}

// "gl,vulkan or all (default: every API this machine has)", and those only named.
std::string apisHelp() {
    std::string names;
    std::string named;
    for (int a = 0; a < graphicsApiCount; ++a) {
        names += std::string(a == 0 ? "" : ",") + graphicsApis[a]->name;
        // A row without a backend is an API this build lacks (Direct3D on Linux).
        if (graphicsApis[a]->backend == nullptr) {
            named += std::string("; ") + graphicsApis[a]->name + " not in this build";
        } else if (!graphicsApis[a]->byDefault) {
            named += std::string("; ") + graphicsApis[a]->name + " only when named";
        }
    }
    return names + " or all (default: every API this machine has" + named + ")";
}

std::string devicesHelp() {
    std::string text = "print ";
    int listed = 0;
    for (int a = 0; a < graphicsApiCount; ++a) {
        if (graphicsApis[a]->listDevices != nullptr) {
            text += std::string(listed++ == 0 ? "" : " and ") + graphicsApis[a]->devicesHelp;
        }
    }
    return text;
}

// Each API's own options, as its rows give them.
void addApiOptions(CLI::App& app) {
    for (int a = 0; a < graphicsApiCount; ++a) {
        for (int o = 0; o < graphicsApis[a]->optionCount; ++o) {
            const ApiOption& option = graphicsApis[a]->options[o];
            CLI::Option* added = option.number != nullptr
                                     ? app.add_option(option.name, *option.number, option.help)
                                     : app.add_option(option.name, *option.word, option.help);
            if (option.number != nullptr) {
                // A number from 0 up, as the help of every such option has always said it.
                if (option.least == 0 && option.most == INT_MAX) {
                    added->check(CLI::NonNegativeNumber);
                } else {
                    added->check(CLI::Range(option.least, option.most));
                }
            }
            added->type_name(option.typeName);
            if (option.words != nullptr) {
                std::vector<std::string> words;
                for (const char* const* w = option.words; *w != nullptr; ++w) {
                    words.emplace_back(*w);
                }
                added->check(CLI::IsMember(words));
            }
        }
    }
}

// The sweep's own options, then each API's, then the files'.
// The options of the rounds: the grid's size, listing it, the time of a run and of the sweep, the
// seed.
void addRoundOptions(CLI::App& app, CommandLine& line) {
    app.add_flag("--quick", line.quick, "a small grid: every source, format and method once");
    app.add_flag("--list", line.list, "print the grid's cases without running them");
    app.add_option("--seconds", line.seconds,
                   "timed reads of a case in one round " + defaults(defaultSeconds, quickSeconds))
        ->type_name("S")
        ->check(CLI::Range(0.001, 60.0));
    app.add_option("--repeat", line.screeningRounds,
                   "screening rounds, in which every case runs (default " +
                       std::to_string(defaultScreeningRounds) + ", with --for " +
                       std::to_string(forScreeningRounds) + ")")
        ->type_name("N")
        ->check(CLI::Range(1, 100));
    app.add_option("--budget", line.budget,
                   "seconds for the whole sweep; past the screening rounds no round starts that "
                   "would end after it, but a round of duels keeps those that fit " +
                       defaults(defaultBudget, quickBudget))
        ->type_name("S")
        ->check(CLI::Range(1.0, 86400.0));
    app.add_option("--seed", line.seed, "the shuffles' seed, to repeat an order (default: random)")
        ->type_name("N");
}

// The options that shape the grid: the lists of each dimension, or the user's frame.
void addGridOptions(CLI::App& app, CommandLine& line) {
    app.add_option("--sources", line.sources, namesHelp(false))->type_name("LIST");
    app.add_option("--formats", line.formats,
                   "rgb,rgba,bgr,bgra,bgra-rev,rgba-8888,red,rgb-565,rgba-float,depth-float,"
                   "depth-uint,rgb10a2,bgr10a2,rgba16f,abgr,preferred or all")
        ->type_name("LIST");
    app.add_option("--methods", line.methods, namesHelp(true))->type_name("LIST");
    app.add_option("--sizes", line.sizes,
                   "rectangles: N, WxH, with /A for pack alignment A (default 4)")
        ->type_name("LIST");
    app.add_option("--loads", line.loads, "draw,idle or all")->type_name("LIST");
    app.add_option("--for", line.forFrame,
                   "your own frame, WxH[:FORMAT] (1920x1080:rgba): every source, method and "
                   "alignment at that size, each question asked of it, the formats that hand over "
                   "the same image as FORMAT compared (every format without it, each image apart; "
                   "the image's other packings and ABGR by the plainest method)")
        ->type_name("FRAME");
    app.add_option("--fps", line.fps, "with --for: the frame rate to say the time to spare against")
        ->type_name("N")
        ->check(CLI::Range(0.001, 100000.0));
}

void addOptions(CLI::App& app, CommandLine& line) {
    app.set_version_flag("--version", KESTRO_VERSION);
    app.allow_windows_style_options(false);
    addRoundOptions(app, line);
    addGridOptions(app, line);
    app.add_flag("--list-devices", line.listDevices, devicesHelp());
    app.add_option("--api", line.apis, apisHelp())->type_name("LIST");
    addApiOptions(app);
    for (int f = 0; f < keptFileCount; ++f) {
        app.add_option(fileOutputs[f]->option, line.files[f], fileOutputs[f]->description)
            ->type_name("FILE");
    }
}

// Which of the APIs' options were on the command line, into their rows.
void noteGivenOptions(const CLI::App& app) {
    for (int a = 0; a < graphicsApiCount; ++a) {
        for (int o = 0; o < graphicsApis[a]->optionCount; ++o) {
            const ApiOption& option = graphicsApis[a]->options[o];
            *option.given = app.count(option.name) > 0;
        }
    }
}

// Each API's devices, or why it has none to list; an error only when none has.
int listDevices() {
    bool any = false;
    for (int a = 0; a < graphicsApiCount; ++a) {
        if (graphicsApis[a]->listDevices == nullptr) {
            continue;
        }
        std::string text;
        if (graphicsApis[a]->listDevices(text)) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            any = true;
        } else {
            std::fprintf(stderr, "kestro-sweep: --list-devices: %s\n", text.c_str());
        }
    }
    return any ? 0 : usageStatus;
}

// Each API's options as it checks them; false, said, when one is wrong.
bool checkApiOptions() {
    for (int a = 0; a < graphicsApiCount; ++a) {
        const std::string wrong =
            graphicsApis[a]->checkOptions != nullptr ? graphicsApis[a]->checkOptions() : "";
        if (!wrong.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", wrong.c_str());
            return false;
        }
    }
    return true;
}

// The APIs --api names ("all": every one the machine may have), in the registry's order; every
// one the machine may have without it. False, with the error, for a name no API has.
bool apisAsked(const std::string& list, std::vector<const GraphicsApi*>& apis, std::string& error) {
    std::vector<std::string> known;
    known.reserve(graphicsApiCount);
    for (int a = 0; a < graphicsApiCount; ++a) {
        known.emplace_back(graphicsApis[a]->name);
    }
    std::vector<std::string> named;
    if (!list.empty() && !parseNameList(list, known, named, error)) {
        return false;
    }
    // "all" stands for the APIs the machine may have: one only named stays out of it.
    std::vector<std::string> items = {"all"};
    if (!list.empty()) {
        items.clear();
        std::string item;
        for (std::size_t i = 0; i <= list.size(); ++i) {
            if (i == list.size() || list[i] == ',') {
                items.push_back(item);
                item.clear();
            } else {
                item += list[i];
            }
        }
    }
    const bool all = std::find(items.begin(), items.end(), "all") != items.end();
    apis.clear();
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi* api = graphicsApis[a];
        if ((all && api->byDefault) ||
            std::find(items.begin(), items.end(), api->name) != items.end()) {
            apis.push_back(api);
        }
    }
    return true;
}

// The APIs --api asks for; false, said, for a name no API has.
bool chooseApis(const CommandLine& line, std::vector<const GraphicsApi*>& apis) {
    std::string error;
    if (!apisAsked(line.apis, apis, error)) {
        std::fprintf(stderr, "kestro-sweep: --api: %s (see --help)\n", error.c_str());
        return false;
    }
    return true;
}

// The names of one kind that the APIs have, each once, in the registry's order.
std::vector<std::string> namesOf(const std::vector<const GraphicsApi*>& apis, bool methods) {
    std::vector<std::string> names;
    for (const GraphicsApi* api : apis) {
        const int count = methods ? api->methodCount : api->sourceCount;
        for (int i = 0; i < count; ++i) {
            const std::string name = methods ? api->methods[i].name : api->sources[i].name;
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
    }
    return names;
}

// The lists of the command line, each checked as a value of its option, with the option's name
// in the message; false, said, when one is wrong.
bool parseSelection(const CommandLine& line, const std::vector<const GraphicsApi*>& apis,
                    Selection& selection) {
    std::string error;
    const char* badOption = nullptr;
    if (!line.sources.empty() &&
        !parseNameList(line.sources, namesOf(apis, false), selection.sources, error)) {
        badOption = "--sources";
    } else if (!line.loads.empty() &&
               !parseNames(line.loads, loadNames, loadCount, selection.loads, error)) {
        badOption = "--loads";
    } else if (!line.methods.empty() &&
               !parseNameList(line.methods, namesOf(apis, true), selection.methods, error)) {
        badOption = "--methods";
    } else if (!line.formats.empty() && !parseFormats(line.formats, selection.formats, error)) {
        badOption = "--formats";
    } else if (!line.sizes.empty() && !parseSizes(line.sizes, selection.sizes, error)) {
        badOption = "--sizes";
    }
    if (badOption != nullptr) {
        std::fprintf(stderr, "kestro-sweep: %s: %s (see --help)\n", badOption, error.c_str());
        return false;
    }
    return true;
}

// "OpenGL", "OpenGL and Vulkan": the APIs' titles.
std::string titlesOf(const std::vector<const GraphicsApi*>& apis) {
    std::string text;
    for (std::size_t i = 0; i < apis.size(); ++i) {
        // "OpenGL", "OpenGL and Vulkan", "OpenGL, Vulkan and Direct3D 11".
        text += std::string(i == 0 ? "" : i + 1 < apis.size() ? ", " : " and ") + apis[i]->title;
    }
    return text;
}

// An API's option given without its cases asked for is an error; false, said.
bool noOptionsOfOthers(const std::vector<const GraphicsApi*>& apis) {
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi* api = graphicsApis[a];
        if (std::find(apis.begin(), apis.end(), api) != apis.end()) {
            continue;
        }
        for (int o = 0; o < api->optionCount; ++o) {
            if (api->options[o].onlyWithItsApi && *api->options[o].given) {
                std::fprintf(stderr, "kestro-sweep: %s: only with %s's cases (see --help)\n",
                             api->options[o].name, api->title);
                return false;
            }
        }
    }
    return true;
}

// An API that keeps its own time runs alone; false, said.
bool aloneWhereItMustBe(const std::vector<const GraphicsApi*>& apis) {
    // An API that keeps its own time measures nothing beside another's.
    for (const GraphicsApi* api : apis) {
        if (api->clock != nullptr && apis.size() > 1) {
            std::fprintf(stderr, "kestro-sweep: --api %s: only alone (see --help)\n", api->name);
            return false;
        }
    }
    return true;
}

// The rows of the APIs open.
std::vector<const GraphicsApi*> rowsOf(const std::vector<OpenApi>& opened) {
    std::vector<const GraphicsApi*> rows;
    rows.reserve(opened.size());
    for (const OpenApi& open : opened) {
        rows.push_back(open.api);
    }
    return rows;
}

void closeApis(const std::vector<OpenApi>& apis) {
    for (const OpenApi& open : apis) {
        if (open.api->close != nullptr) {
            open.api->close(open.context);
        }
    }
}

// Opens each API asked for or, without --api, each the machine may have, said once when it is
// not there (an error when asked for by name); an API's option without its cases is an error.
// False, said, when the sweep cannot go on; those opened are in `opened` all the same.
bool openApis(const CommandLine& line, const std::vector<const GraphicsApi*>& apis,
              std::vector<OpenApi>& opened) {
    if (!noOptionsOfOthers(apis)) {
        return false;
    }
    std::vector<std::string> missing;
    std::vector<const GraphicsApi*> gone;
    for (const GraphicsApi* api : apis) {
        std::string why;
        void* context = api->open != nullptr ? api->open(why) : nullptr;
        if (why.empty()) {
            opened.push_back({api, context});
        } else if (!line.apis.empty()) {
            std::fprintf(stderr, "kestro-sweep: --api %s: %s is not there: %s\n", api->name,
                         api->title, why.c_str());
            return false;
        } else {
            missing.push_back(why);
            gone.push_back(api);
        }
    }
    for (std::size_t i = 0; i < gone.size(); ++i) {
        std::fprintf(stderr, "kestro-sweep: %s is not there (%s): %s only\n", gone[i]->title,
                     missing[i].c_str(), titlesOf(rowsOf(opened)).c_str());
    }
    return aloneWhereItMustBe(rowsOf(opened));
}

// The grid: the user's frame's or the default one (or the quick one) with the lists' values;
// false, said, when the command line asks for both.
bool makeGrid(const CommandLine& line, const Selection& selection,
              const std::vector<OpenApi>& opened, SweepOptions& options) {
    const std::vector<const GraphicsApi*> apis = rowsOf(opened);
    if (!line.forFrame.empty()) {
        // The frame replaces the grid: its dimensions come from the frame, not from the lists.
        Case frame;
        int format = -1;
        std::string error;
        if (!parseFrame(line.forFrame, frame, format, error)) {
            std::fprintf(stderr, "kestro-sweep: --for: %s (see --help)\n", error.c_str());
            return false;
        }
        if (line.quick || !line.sources.empty() || !line.formats.empty() || !line.methods.empty() ||
            !line.sizes.empty() || !line.loads.empty()) {
            std::fprintf(stderr, "kestro-sweep: --for: it makes the grid itself: not with "
                                 "--quick, --sources, --formats, --methods, --sizes or --loads "
                                 "(see --help)\n");
            return false;
        }
        options.forFrame = true;
        options.frame = frame;
        options.screeningRounds = forScreeningRounds;
        options.cases = gridFor(frame, format, apis);
    } else if (line.fps > 0.0) {
        std::fprintf(stderr, "kestro-sweep: --fps: only with --for (see --help)\n");
        return false;
    } else {
        options.cases = buildGrid(line.quick, selection, apis);
    }
    if (line.screeningRounds > 0) {
        options.screeningRounds = line.screeningRounds;
    }
    options.fps = line.fps;
    return true;
}

// The APIs the grid has cases of, the others closed: without OpenGL's, no window or context.
// False, said, when one of them cannot be used here.
bool keepApisOfGrid(const SweepOptions& options, std::vector<OpenApi>& apis) {
    const std::vector<const GraphicsApi*> used = apisOf(options.cases);
    std::vector<OpenApi> unused;
    std::vector<OpenApi> kept;
    for (const GraphicsApi* api : used) {
        for (const OpenApi& open : apis) {
            if (open.api == api) {
                kept.push_back(open);
            }
        }
    }
    for (const OpenApi& open : apis) {
        if (std::find(used.begin(), used.end(), open.api) == used.end()) {
            unused.push_back(open);
        }
    }
    closeApis(unused);
    apis = kept;
    for (const GraphicsApi* api : used) {
        const std::string unusable = api->ready != nullptr ? api->ready() : "";
        if (!unusable.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", unusable.c_str());
            return false;
        }
    }
    return true;
}

// The environment as the command line shaped it.
void describeRun(const CommandLine& line, SweepOptions& options) {
    Environment& e = options.environment;
    e.programVersion = KESTRO_VERSION;
    e.seed = line.seedGiven ? line.seed : std::random_device{}();
    e.quick = line.quick;
    e.sources = line.sources;
    e.formats = line.formats;
    e.methods = line.methods;
    e.sizes = line.sizes;
    e.loads = line.loads;
    e.cases = static_cast<int>(options.cases.size());
    e.screeningRounds = options.screeningRounds;
    e.secondsPerRound = options.measure.seconds;
    e.budget = options.budget;
    e.forFrame = line.forFrame;
    e.fps = line.fps;
    e.apis = line.apis;
}

// The run's times and files, and its environment; false, said, when a file cannot be written.
bool prepareRun(const CommandLine& line, SweepOptions& options) {
    options.measure.seconds = line.seconds > 0.0 ? line.seconds
                              : line.quick       ? quickSeconds
                                                 : defaultSeconds;
    options.budget = line.budget > 0.0 ? line.budget : line.quick ? quickBudget : defaultBudget;
    options.files = line.files;
    // Nothing is measured for files that could not be written at the end.
    keepFilesAt(options.files);
    const std::string unwritable = tryKeptFiles();
    if (!unwritable.empty()) {
        std::fprintf(stderr, "%s\n", unwritable.c_str());
        return false;
    }
    options.terminal = errorsAreTerminal();
    describeRun(line, options);
    return true;
}

// The sweep itself: from here on every stop is named and keeps what finished, and the watchdog
// watches all work with the APIs and the window system. Each API's context made, then the sweep
// driven by the API that drives it (GL's window) or by the loop without a window.
int sweep(const SweepOptions& options, const std::vector<OpenApi>& apis, int& argc, char** argv) {
    catchStops();
    for (const OpenApi& open : apis) {
        const std::string failure =
            open.api->start != nullptr ? open.api->start(open.context, options, argc, argv) : "";
        if (!failure.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", failure.c_str());
            closeApis(apis);
            return usageStatus;
        }
    }
    SweepRun run;
    startSweep(run, options, apis);
    for (const OpenApi& open : apis) {
        if (open.api->drive != nullptr) {
            return open.api->drive(run);
        }
    }
    return sweepWithoutWindow(run);
}

// The command line parsed: the exit status, or -1 to go on.
int parse(CLI::App& app, CommandLine& line, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kestro-sweep: %s (see --help)\n", e.what());
        return usageStatus;
    }
    line.seedGiven = app.count("--seed") > 0;
    noteGivenOptions(app);
    return -1;
}

// The grid as --list prints it, the APIs closed again.
int listGrid(const SweepOptions& options, const std::vector<OpenApi>& apis) {
    const std::string text = gridListing(options.cases);
    std::fwrite(text.data(), 1, text.size(), stdout);
    closeApis(apis);
    return 0;
}

// What the command line asks for, step by step: the devices listed, or the APIs chosen and
// opened, the grid made, then listed or swept; the exit status.
int run(const CommandLine& line, int& argc, char** argv) {
    if (line.listDevices) {
        return listDevices();
    }
    std::vector<const GraphicsApi*> asked;
    std::vector<OpenApi> apis;
    Selection selection;
    SweepOptions options;
    if (!checkApiOptions() || !chooseApis(line, asked) || !parseSelection(line, asked, selection)) {
        return usageStatus;
    }
    // From here on what was opened is closed again on every way out but the sweep's, whose run
    // ends it.
    if (!openApis(line, asked, apis) || !makeGrid(line, selection, apis, options)) {
        closeApis(apis);
        return usageStatus;
    }
    if (line.list) {
        return listGrid(options, apis);
    }
    if (!keepApisOfGrid(options, apis) || !prepareRun(line, options)) {
        closeApis(apis);
        return usageStatus;
    }
    return sweep(options, apis, argc, argv);
}

// "Measures the ways of reading frames back from OpenGL and Vulkan side by side, ...": the APIs
// the machine may have.
std::string description() {
    std::vector<const GraphicsApi*> apis;
    for (int a = 0; a < graphicsApiCount; ++a) {
        if (graphicsApis[a]->byDefault) {
            apis.push_back(graphicsApis[a]);
        }
    }
    return "Measures the ways of reading frames back from " + titlesOf(apis) +
           " side by side, checks every read against an image computed on the CPU, and names the "
           "fastest.";
}

} // namespace

// CLI11 reports a wrong command line by exceptions, all caught in parse; what else could escape
// is running out of memory.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    CLI::App app(description(), "kestro-sweep");
    CommandLine line;
    addOptions(app, line);
    const std::string rules = ruleText();
    app.footer(rules);
    const int parsed = parse(app, line, argc, argv);
    return parsed >= 0 ? parsed : run(line, argc, argv);
}
