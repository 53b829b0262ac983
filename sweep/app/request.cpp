// What the command line asks of the sweep, checked and turned into the run's options.
#include "sweep/app/request.h"

#include "sweep/app/apis.h"
#include "sweep/core/running/terminal.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#ifndef KESTRO_VERSION
#error KESTRO_VERSION names the version, set in CMakeLists.txt
#endif

namespace {

// The APIs --api names ("all": every one the machine may have), in the registry's order; every
// one the machine may have without it. False, with the error, for a name no API has.
bool apisAsked(const std::string& list, std::vector<const GraphicsApi*>& apis, std::string& error) {
    // Every name the registry has is valid for --api, even one whose API this build lacks, so that
    // such an API can be named and then refused later.
    std::vector<std::string> known;
    known.reserve(graphicsApiCount);
    for (int a = 0; a < graphicsApiCount; ++a) {
        known.emplace_back(graphicsApis[a]->name);
    }
    std::vector<std::string> named;
    // The names are checked only when --api was given. Without it, the list stands as "all".
    if (!list.empty() && !parseNameList(list, known, named, error)) {
        return false;
    }
    // "all" stands for the APIs the machine may have: one only named stays out of it.
    std::vector<std::string> items = {"all"};
    if (!list.empty()) {
        items.clear();
        std::string item;
        // The loop runs to list.size() itself so the last item is pushed too: "gl,vulkan" gives
        // "gl" then "vulkan".
        for (std::size_t i = 0; i <= list.size(); ++i) {
            if (i == list.size() || list[i] == ',') {
                items.push_back(item);
                item.clear();
            } else {
                item += list[i];
            }
        }
    }
    // "all" adds the APIs marked by default, and any named API is added beside them:
    // "all,simulated" also takes simulated when it is only used when named.
    const bool all = std::find(items.begin(), items.end(), "all") != items.end();
    apis.clear();
    // The APIs come out in the registry's order and each at most once, whatever the order given:
    // "vulkan,gl" gives gl, then vulkan.
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi* api = graphicsApis[a];
        if ((all && api->byDefault) ||
            std::find(items.begin(), items.end(), api->name) != items.end()) {
            apis.push_back(api);
        }
    }
    return true;
}

// The names of one kind that the APIs have, each once, in the registry's order.
std::vector<std::string> namesOf(const std::vector<const GraphicsApi*>& apis, bool methods) {
    // Names shared by several APIs are kept once, where they first appear, so a list can name one
    // without its API.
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

// The environment as the command line shaped it.
void describeRun(const CommandLine& line, SweepOptions& options) {
    Environment& e = options.environment;
    e.programVersion = KESTRO_VERSION;
    // A seed not given is drawn here. The worker command reads it back from the environment, so
    // this must run before workerCommandOf.
    e.seed = line.seedGiven ? line.seed : std::random_device{}();
    e.quick = line.quick;
    e.sources = line.sources;
    e.formats = line.formats;
    e.methods = line.methods;
    e.sizes = line.sizes;
    e.loads = line.loads;
    // This reads the cases, rounds, seconds and budget, so it must run only after makeGrid and the
    // start of prepareRun have set them.
    e.cases = static_cast<int>(options.cases.size());
    e.screeningRounds = options.screeningRounds;
    e.secondsPerRound = options.measure.seconds;
    e.budget = options.budget;
    e.forFrame = line.forFrame;
    e.fps = line.fps;
    e.apis = line.apis;
}

} // namespace

bool checkApiOptions(const CommandLine& line) {
    // Every API in the registry checks its options, not only those chosen, and the first complaint
    // stops the check.
    for (int a = 0; a < graphicsApiCount; ++a) {
        const GraphicsApi& api = *graphicsApis[a];
        const std::string wrong =
            api.checkOptions != nullptr ? api.checkOptions(line.apiOptions) : "";
        if (!wrong.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", wrong.c_str());
            return false;
        }
    }
    return true;
}

bool chooseApis(const CommandLine& line, std::vector<const GraphicsApi*>& apis) {
    std::string error;
    if (!apisAsked(line.apis, apis, error)) {
        std::fprintf(stderr, "kestro-sweep: --api: %s (see --help)\n", error.c_str());
        return false;
    }
    return true;
}

bool parseSelection(const CommandLine& line, const std::vector<const GraphicsApi*>& apis,
                    Selection& selection) {
    std::string error;
    const char* badOption = nullptr;
    // The first wrong list ends the chain, so only one option is reported. An option not given
    // leaves its part of the selection as it was.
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

bool makeGrid(const CommandLine& line, const Selection& selection,
              const std::vector<const GraphicsApi*>& apis, SweepOptions& options) {
    if (!line.forFrame.empty()) {
        // The frame replaces the grid: its dimensions come from the frame, not from the lists.
        Case frame;
        int format = -1;
        std::string error;
        if (!parseFrame(line.forFrame, frame, format, error)) {
            std::fprintf(stderr, "kestro-sweep: --for: %s (see --help)\n", error.c_str());
            return false;
        }
        // The grid's lists and --quick would be ignored under --for, so naming them is refused
        // rather than dropped.
        if (line.quick || !line.sources.empty() || !line.formats.empty() || !line.methods.empty() ||
            !line.sizes.empty() || !line.loads.empty()) {
            std::fprintf(stderr, "kestro-sweep: --for: it makes the grid itself: not with "
                                 "--quick, --sources, --formats, --methods, --sizes or --loads "
                                 "(see --help)\n");
            return false;
        }
        options.forFrame = true;
        options.frame = frame;
        // This is only the default for --for: a --repeat given below still overrides it.
        options.screeningRounds = forScreeningRounds;
        options.cases = gridFor(frame, format, apis, line.apiOptions);
    } else if (line.fps > 0.0) {
        std::fprintf(stderr, "kestro-sweep: --fps: only with --for (see --help)\n");
        return false;
    } else {
        options.cases = buildGrid(line.quick, selection, apis, line.apiOptions);
    }
    // A count of 0 means --repeat was not given, since its range starts at 1.
    if (line.screeningRounds > 0) {
        options.screeningRounds = line.screeningRounds;
    }
    // The rate stays 0.0 when --fps was not given.
    options.fps = line.fps;
    return true;
}

bool prepareRun(const CommandLine& line, SweepOptions& options) {
    // A value of 0.0 means the option was not given: the ranges of --seconds and --budget never
    // allow 0, so --quick's values apply only then.
    options.measure.seconds = line.seconds > 0.0 ? line.seconds
                              : line.quick       ? quickSeconds
                                                 : defaultSeconds;
    options.budget = line.budget > 0.0 ? line.budget : line.quick ? quickBudget : defaultBudget;
    // A nonzero worker number makes the run serve the sweep that started it, in main's sweep.
    options.workerNumber = line.worker;
    // A worker keeps no files: the sweep that started it does.
    options.files = line.worker == 0 ? line.files : std::array<std::string, keptFileCount>();
    // Nothing is measured for files that could not be written at the end.
    keepFilesAt(options.files);
    const std::string unwritable = tryKeptFiles();
    if (!unwritable.empty()) {
        std::fprintf(stderr, "%s\n", unwritable.c_str());
        return false;
    }
    options.terminal = errorsAreTerminal();
    // This comes last, since the environment records the times and budget set above.
    describeRun(line, options);
    return true;
}
