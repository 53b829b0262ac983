// kestro-sweep: measures the ways of reading frames back side by side, checks every read, and
// names the fastest for each goal. Only the program's steps are here: the command line and its
// help (options), what it asks for (request), the APIs opened and closed (session); each graphics
// API comes from the registry (apis.h), the sweep from the core.
#include "sweep/app/apis.h"
#include "sweep/app/options.h"
#include "sweep/app/request.h"
#include "sweep/app/session.h"
#include "sweep/core/running/keep.h"
#include "sweep/core/running/run.h"
#include "sweep/core/workers/serve.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// When the program started: a worker says how long it took to be ready.
double programStart = 0.0;

// The command a worker is started with: this program, its arguments as given, and the sweep's
// seed where none was given, so that every worker makes the same grid and draws from the seed.
std::vector<std::string> workerCommandOf(const CommandLine& line, const SweepOptions& options,
                                         int argc, char** argv) {
    if (!line.workers || line.worker != 0) {
        return {};
    }
    std::vector<std::string> command = {thisProgram()};
    for (int i = 1; i < argc; ++i) {
        command.push_back(argv[i]);
    }
    if (!line.seedGiven) {
        command.push_back("--seed");
        command.push_back(std::to_string(options.environment.seed));
    }
    return command[0].empty() ? std::vector<std::string>() : command;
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

// The grid as --list prints it; the session closes the APIs again.
int listGrid(const SweepOptions& options) {
    const std::string text = gridListing(options.cases);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// The sweep itself: from here on every stop is named and keeps what finished, and the watchdog
// watches all work with the APIs and the window system. Each API's context made, then the APIs
// handed over to the run, and the sweep driven by the API that drives it (GL's window) or by the
// loop without a window.
int sweep(const SweepOptions& options, ApiSession& session, int& argc, char** argv) {
    // A worker leaves a crash to end it as the signal would: the sweep that started it names it.
    if (options.workerNumber == 0) {
        catchStops();
    }
    for (const OpenApi& open : session.apis) {
        const std::string failure =
            open.api->start != nullptr ? open.api->start(open.context, options, argc, argv) : "";
        if (!failure.empty()) {
            std::fprintf(stderr, "kestro-sweep: %s\n", failure.c_str());
            return usageStatus;
        }
    }
    const std::vector<OpenApi> apis = handOver(session);
    SweepRun run;
    startSweep(run, options, apis);
    WorkerChannel channel;
    if (options.workerNumber != 0 && !startServing(run, channel, machineSeconds() - programStart)) {
        finishSweep(run);
        return usageStatus;
    }
    // With workers the sweep measures nothing itself: it steps without its window's display
    // events, which stop while a worker's window covers it.
    for (const OpenApi& open : apis) {
        if (open.api->drive != nullptr && options.workerCommand.empty()) {
            return open.api->drive(open.context, run);
        }
    }
    return sweepWithoutWindow(run);
}

// What the command line asks for, step by step: the devices listed, or the APIs chosen and
// opened, the grid made, then listed or swept; the exit status.
int runProgram(const CommandLine& line, int& argc, char** argv) {
    if (line.listDevices) {
        return listDevices();
    }
    std::vector<const GraphicsApi*> asked;
    Selection selection;
    SweepOptions options;
    if (!checkApiOptions(line) || !chooseApis(line, asked) ||
        !parseSelection(line, asked, selection)) {
        return usageStatus;
    }
    // From here on what was opened is closed again on every way out but the sweep's, whose run
    // ends it.
    ApiSession session;
    if (!openApis(line, asked, session) || !makeGrid(line, selection, rowsOf(session), options)) {
        return usageStatus;
    }
    if (line.list) {
        return listGrid(options);
    }
    if (!keepApisOfGrid(options.cases, line.apiOptions, session) || !prepareRun(line, options)) {
        return usageStatus;
    }
    options.workerCommand = workerCommandOf(line, options, argc, argv);
    return sweep(options, session, argc, argv);
}

} // namespace

// CLI11 reports a wrong command line by exceptions, all caught in parseCommandLine; what else
// could escape is running out of memory.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    programStart = machineSeconds();
    CommandLine line;
    const int parsed = parseCommandLine(line, argc, argv);
    return parsed >= 0 ? parsed : runProgram(line, argc, argv);
}
