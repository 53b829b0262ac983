// Rounds of cases in a shuffled order, one case's run per step (a display event of the window's, or
// a turn of the loop without one), the files kept up to date, progress, the watchdog and the end:
// case lines, answer and files. Through the backend, whatever graphics API it measures.
#include "sweep/core/running/run.h"

#include "sweep/core/running/keep.h"
#include "sweep/core/outputs/files.h"
#include "sweep/core/workers/parent.h"
#include "sweep/core/workers/serve.h"

#include "watchdog/watchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

// The files are written after a case's run once this many times their last writing has passed.
// Every stop but a kill writes what finished anyway (keep.h); this only bounds what a kill loses.
static const double writeSpacing = 50.0;
static const char* const betweenCases = "the work between two cases";

const double defaultBudget = 225.0;
const double quickSeconds = 0.02;
const double quickBudget = 20.0;
const int defaultScreeningRounds = 3;
const int forScreeningRounds = 1;

double sweepSeconds(const SweepRun& run) {
    return clockSeconds(run.options.measure.clock) + run.pool.clockLead;
}

namespace {

std::vector<QuestionAnswer> currentAnswer(const SweepRun& run) {
    return answerOf(run.results, run.options.screeningRounds,
                    run.options.forFrame ? &run.options.frame : nullptr,
                    run.options.workerCommand.empty() ? 1 : plannedWorkers(run.options.budget));
}

bool anyFileAsked(const SweepRun& run) {
    return std::any_of(run.options.files.begin(), run.options.files.end(),
                       [](const std::string& file) { return !file.empty(); });
}

// The files' texts from what has finished, kept for every stop: the parts of the case that ran
// last rewritten, each file made whole anew from one model, a costly one (the chart) only when
// asked.
void keepFinished(SweepRun& run, bool withCostly) {
    std::string texts[keptFileCount];
    if (!anyFileAsked(run)) {
        keepTexts(texts);
        return;
    }
    const std::vector<QuestionAnswer> answers = currentAnswer(run);
    const SweepModel model = sweepModelOf(run.results, answers, run.options.environment,
                                          run.roundNumber, run.options.fps);
    for (int f = 0; f < keptFileCount; ++f) {
        const FileOutput& output = *fileOutputs[f];
        if (run.options.files[f].empty()) {
            continue;
        }
        if (!output.costly || withCostly || run.wholes[f].empty()) {
            run.wholes[f] = output.whole(model, run.parts[f]);
        }
        texts[f] = run.wholes[f];
    }
    keepTexts(texts);
}

// Every file asked for, from what has finished; false and a line on standard error for each
// one that cannot be written.
bool writeFiles(SweepRun& run) {
    const double start = machineSeconds();
    keepFinished(run, true);
    const bool good = writeKeptFiles();
    run.lastWrite = machineSeconds();
    run.writeSeconds = run.lastWrite - start;
    return good;
}

void clearProgress(const SweepRun& run) {
    if (run.progressShown && run.options.terminal) {
        std::fputs("\r\033[K", stderr);
    }
}

} // namespace

// The API the work between cases is said to be in: the first of the sweep's.
static const char* mainTitle(const SweepRun& run) {
    return run.apis.empty() ? "graphics" : run.apis[0]->title;
}

// The contexts released, each API's own clock given back first.
static void releaseApis(SweepRun& run) {
    placeBlock(run.placement, nullptr);
    // The machine's clock again before an API's own goes with its context.
    run.options.measure.clock = SweepClock();
    for (std::size_t api = 0; api < run.apis.size(); ++api) {
        run.apis[api]->backend->release(run.contexts[api]);
        run.contexts[api] = nullptr;
    }
}

int finishSweep(SweepRun& run) {
    if (run.channel != nullptr) {
        // A worker: the sweep that started it keeps every file and says the answer.
        disarmWatchdog();
        releaseApis(run);
        return 0;
    }
    nowDoing("closing the context and the window", mainTitle(run));
    clearProgress(run);
    const std::vector<QuestionAnswer> answers = currentAnswer(run);
    const SweepModel model = sweepModelOf(run.results, answers, run.options.environment,
                                          run.roundNumber, run.options.fps);
    std::string text;
    for (const CaseView& c : model.cases) {
        text += c.run ? caseLine(c) : "";
    }
    text += answerText(model);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    const int status = endWorkers(run, writeFiles(run) ? 0 : 1);
    finishedWith(status);
    releaseApis(run);
    return status;
}

namespace {

const SweepBackend& backendOf(const Case& c) {
    return *c.api->backend;
}

// The preferred pair of a case's API as the run holds it.
const PreferredFormat& preferredOf(const SweepRun& run, const Case& c) {
    const auto api = std::find(run.apis.begin(), run.apis.end(), c.api);
    return run.preferred[static_cast<std::size_t>(api - run.apis.begin())];
}

// A case's API as the run holds it, for the driver.
ApiInUse apiOf(const SweepRun& run, const Case& c) {
    ApiInUse api;
    api.backend = c.api->backend;
    for (std::size_t k = 0; k < run.apis.size(); ++k) {
        if (run.apis[k] == c.api) {
            api.context = run.contexts[k];
        }
    }
    return api;
}

template <typename Item> void shuffle(SweepRun& run, std::vector<Item>& list) {
    // Fisher and Yates with the generator's raw output: the same seed gives the same order on
    // every platform.
    for (std::size_t i = list.size(); i > 1; --i) {
        std::swap(list[i - 1], list[run.shuffler() % i]);
    }
}

// What a block's seats cost, each at its case's last run.
double costOf(const SweepRun& run, const Duel& d) {
    double cost = 0.0;
    for (const int c : d.cases) {
        cost += run.lastRunSeconds[c];
    }
    for (const int t : d.twins) {
        cost += run.lastRunSeconds[t];
    }
    return cost;
}

// A round of duels that would end past the budget is cut to the blocks that fit, in the order
// duelsToRun gives them: those that carry the A/A controls first, which set the noise band and
// the cut, then those of the contenders that have run the fewest duels; the first block that does
// not fit whole keeps the contenders that fit, so that the budget's last seconds go on telling
// cases apart. False when none fits.
bool keepDuelsThatFit(SweepRun& run, std::vector<Duel>& duels) {
    double left = run.options.budget - (sweepSeconds(run) - run.sweepStart);
    double whole = 0.0;
    for (const Duel& d : duels) {
        whole += costOf(run, d);
    }
    if (whole <= left) {
        return true;
    }
    std::vector<Duel> kept;
    for (Duel d : duels) {
        const std::size_t seats = d.cases.size();
        while (costOf(run, d) > left && static_cast<int>(d.cases.size()) > d.leaders) {
            d.cases.pop_back();
        }
        const bool holdsAny = static_cast<int>(d.cases.size()) > d.leaders || !d.twins.empty();
        if (costOf(run, d) > left || !holdsAny) {
            break;
        }
        left -= costOf(run, d);
        kept.push_back(d);
        if (d.cases.size() < seats) {
            break; // the last one, cut: the blocks after it hold contenders with more duels
        }
    }
    duels = kept;
    return !duels.empty();
}

// The next round's runs, or false when the sweep is over: every case in a screening round, in a
// shuffled order; after the screening, the blocks of duels in a shuffled order, each its cases
// side by side in one step, made in a shuffled order.
bool planRound(SweepRun& run) {
    std::vector<SweepTurn> planned;
    if (run.roundNumber < run.options.screeningRounds) {
        // After the first round, not the cases already far behind in every question they are in.
        const std::vector<QuestionAnswer> answers = currentAnswer(run);
        for (std::size_t i = 0; i < run.results.size(); ++i) {
            if (run.results[i].status == statusGood &&
                (run.roundNumber == 0 || stillInPlay(answers, static_cast<int>(i)))) {
                SweepTurn turn;
                turn.result = static_cast<int>(i);
                planned.push_back(turn);
            }
        }
        shuffle(run, planned);
    } else {
        const std::vector<QuestionAnswer> answers = currentAnswer(run);
        markLeaders(answers, run.results);
        if (!answerWantsRounds(answers) || run.roundNumber >= run.options.mostRounds) {
            return false;
        }
        std::vector<Duel> duels = duelsToRun(answers, run.results, run.shuffler);
        if (!keepDuelsThatFit(run, duels)) {
            return false;
        }
        shuffle(run, duels);
        for (const Duel& d : duels) {
            const int block = ++run.blockCount;
            std::vector<SweepSeat> seats;
            bool beside = true;
            for (const int c : d.cases) {
                seats.push_back({c, false});
                const Case& held = run.results[c].c;
                beside = beside && backendOf(held).canRunBeside(held);
            }
            for (const int t : d.twins) {
                seats.push_back({t, true});
            }
            shuffle(run, seats);
            if (beside) {
                SweepTurn turn;
                turn.result = seats[0].result;
                turn.block = block;
                turn.seats = seats;
                turn.order = run.shuffler();
                planned.push_back(turn);
                continue;
            }
            // Otherwise each seat's half-length run in the shuffled order and then in its
            // reverse, back to back: ABBA for every pair of the block.
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t k = 0; k < seats.size(); ++k) {
                    const SweepSeat& seat = seats[pass == 0 ? k : seats.size() - 1 - k];
                    SweepTurn turn;
                    turn.result = seat.result;
                    turn.twin = seat.twin;
                    turn.block = block;
                    planned.push_back(turn);
                }
            }
        }
    }
    if (planned.empty()) {
        return false;
    }
    run.turns.assign(planned.rbegin(), planned.rend()); // taken from the back
    run.turnsInRound = static_cast<int>(run.turns.size());
    ++run.roundNumber;
    return true;
}

void showProgress(SweepRun& run) {
    const double elapsed = sweepSeconds(run) - run.sweepStart;
    double left = 0.0;
    for (const SweepTurn& t : run.turns) {
        if (t.seats.empty()) {
            left += run.lastRunSeconds[t.result];
        }
        for (const SweepSeat& seat : t.seats) {
            left += run.lastRunSeconds[seat.result];
        }
    }
    if (run.roundNumber <= run.options.screeningRounds) {
        // The screening rounds still to come run every case.
        double all = 0.0;
        for (std::size_t i = 0; i < run.results.size(); ++i) {
            all += run.results[i].status == statusGood ? run.lastRunSeconds[i] : 0.0;
        }
        left += all * (run.options.screeningRounds - run.roundNumber);
    } else {
        left = std::max(left, run.options.budget - elapsed);
    }
    const std::string text =
        progressText(run.roundNumber, run.turnsInRound - static_cast<int>(run.turns.size()),
                     run.turnsInRound, left);
    if (run.options.terminal) {
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
    run.progressShown = true;
}

} // namespace

// "Renderer: ", "Vendor:   ": a line's key, its values lined up with the header's own.
static std::string headerKey(const std::string& key) {
    std::string text = key + ":";
    text.resize(std::max<std::size_t>(text.size() + 1, 10), ' ');
    return text;
}

std::vector<const GraphicsApi*> apisOf(const std::vector<Case>& cases) {
    std::vector<const GraphicsApi*> apis;
    for (const Case& c : cases) {
        if (std::find(apis.begin(), apis.end(), c.api) == apis.end()) {
            apis.push_back(c.api);
        }
    }
    return apis;
}

// The time a case's own run of a round is timed for. The user's frame screens some 250 cases of
// long frames, and its first round has only to put out those three times the fastest's time: a
// quarter of a run tells them, a frame or two of 1920 x 1080 here.
static double roundSeconds(const SweepOptions& options, int round) {
    return options.forFrame && round == 1 ? options.measure.seconds / 4.0 : options.measure.seconds;
}

std::string headerText(const SweepOptions& options) {
    const Environment& e = options.environment;
    char grid[200];
    std::snprintf(grid, sizeof grid,
                  "%zu cases, %d screening rounds of %.3g s a case, then the contenders; "
                  "budget %.0f s",
                  options.cases.size(), options.screeningRounds, roundSeconds(options, 1),
                  options.budget);
    std::string text = "kestro-sweep " + e.programVersion + "\n";
    for (const ApiEnvironment& part : e.apiParts) {
        for (const EnvironmentLine& line : part.lines) {
            text += headerKey(line.key) + line.value + "\n";
        }
    }
    return text + "Date:     " + e.date + "\nSeed:     " + std::to_string(e.seed) +
           "\nGrid:     " + grid + "\n\n";
}

// Each API of the cases prepared on the context it was opened with: its clock taken where it has
// one, its preferred pair, and its lines of the header and the record.
static void prepareApis(SweepRun& run, const std::vector<OpenApi>& opened) {
    run.options.measure.clock = SweepClock();
    for (const GraphicsApi* api : run.apis) {
        void* context = nullptr;
        for (const OpenApi& open : opened) {
            if (open.api == api) {
                context = open.context;
            }
        }
        if (api->clock != nullptr) {
            run.options.measure.clock = SweepClock{api->clock, context};
        }
        PreferredFormat preferred;
        run.contexts.push_back(api->backend->prepare(context, preferred));
        run.preferred.push_back(preferred);
        ApiEnvironment part;
        part.api = api->name;
        if (api->describe != nullptr) {
            api->describe(context, part, run.options.environment.described);
        }
        run.options.environment.apiParts.push_back(part);
    }
}

// The user's frame without the cases that would run a path twice, their APIs' pairs known now.
static void dropRepeatedPaths(SweepRun& run) {
    // A case's preferred pair, its API's known now, is one of the table's: it would run twice.
    const auto same = [&](const Case& c) {
        const PixelFormat& preferred = formatOf(preferredOf(run, c), c.format);
        for (int f = 0; f < preferredFormat; ++f) {
            if (c.format == preferredFormat && pixelFormats[f].channels == preferred.channels &&
                pixelFormats[f].storage == preferred.storage) {
                return true;
            }
        }
        return false;
    };
    // A format its API reads as another of the grid's, the same call on the same bytes: one
    // path, whose two cases no duel could part.
    const std::vector<Case> grid = run.options.cases;
    const auto readAsAnother = [&](const Case& c) {
        Case other = c;
        other.format = c.api->readsAs != nullptr ? c.api->readsAs(c.format) : c.format;
        return other.format != c.format &&
               std::any_of(grid.begin(), grid.end(),
                           [&](const Case& g) { return sameCase(g, other); });
    };
    run.options.cases.erase(
        std::remove_if(run.options.cases.begin(), run.options.cases.end(),
                       [&](const Case& c) { return same(c) || readAsAnother(c); }),
        run.options.cases.end());
    run.options.environment.cases = static_cast<int>(run.options.cases.size());
}

// A result for every case, nothing measured yet, and the files' parts and the rounds' state
// started afresh.
static void startResults(SweepRun& run) {
    run.results.clear();
    for (const Case& c : run.options.cases) {
        CaseResult r;
        r.c = c;
        r.preferred = preferredOf(run, c);
        run.results.push_back(r);
    }
    for (int f = 0; f < keptFileCount; ++f) {
        run.parts[f].assign(run.results.size(), "");
        run.wholes[f].clear();
    }
    run.lastRunSeconds.assign(run.results.size(), run.options.measure.seconds);
    run.shuffler.seed(run.options.environment.seed);
    run.roundNumber = 0;
    run.blockCount = 0;
    run.turns.clear();
}

void startSweep(SweepRun& run, const SweepOptions& options, const std::vector<OpenApi>& opened) {
    run.apis = apisOf(options.cases);
    run.contexts.clear();
    run.preferred.clear();
    run.options = options;
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    run.options.environment.date = date;
    run.options.environment.apiParts.clear();
    prepareApis(run, opened);
    if (run.options.forFrame) {
        dropRepeatedPaths(run);
    }
    startResults(run);
    run.sweepStart = sweepSeconds(run);
    if (run.options.workerNumber != 0) {
        return; // a worker: the sweep that started it says and keeps everything
    }
    const std::string header = headerText(run.options);
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fflush(stdout);
    writeFiles(run);
    nowDoing(betweenCases, mainTitle(run));
}

int sweepWithoutWindow(SweepRun& run) {
    while (runNextCase(run)) {
    }
    return finishSweep(run);
}

// After a case's run: an X error makes it unsupported; its CSV rows and record kept.
void keepRun(SweepRun& run, int index, const std::string& windowError) {
    CaseResult& result = run.results[index];
    if (!windowError.empty() && result.status != statusUnsupported) {
        result.status = statusUnsupported;
        result.detail = windowError;
        dropFigures(result);
    }
    for (int f = 0; f < keptFileCount; ++f) {
        if (fileOutputs[f]->casePart != nullptr) {
            run.parts[f][index] = fileOutputs[f]->casePart(result);
        }
    }
}

// A block's step: its seats side by side, the window system's errors of each API taken once and
// given to its cases, each seat at its share of the block's time.
static void runBlockTurn(SweepRun& run, const SweepTurn& turn) {
    std::vector<BlockSeat> seats;
    std::string label;
    for (const SweepSeat& seat : turn.seats) {
        CaseResult& result = run.results[seat.result];
        seats.push_back({apiOf(run, result.c), &result, seat.twin});
        label += label.empty() ? caseLabel(result) + " side by side with "
                               : (seats.size() > 2 ? ", " : "") + caseLabel(result);
    }
    const CaseResult& first = run.results[turn.seats[0].result];
    nowDoing(label, first.c.api->title);
    const double start = clockSeconds(run.options.measure.clock);
    run.driver->block(seats, run.roundNumber, run.options.measure, turn.block, turn.order);
    const double seconds = clockSeconds(run.options.measure.clock) - start;
    std::vector<const GraphicsApi*> apis;
    std::vector<std::string> errors;
    for (const BlockSeat& seat : seats) {
        if (std::find(apis.begin(), apis.end(), seat.result->c.api) == apis.end()) {
            apis.push_back(seat.result->c.api);
            errors.push_back(backendOf(seat.result->c).takeError());
        }
    }
    nowDoing(betweenCases, mainTitle(run));
    std::vector<int> kept;
    for (const SweepSeat& seat : turn.seats) {
        // As a whole run's time, which the rounds' estimates count in: the block's share a seat.
        run.lastRunSeconds[seat.result] = seconds / static_cast<double>(turn.seats.size());
        if (std::find(kept.begin(), kept.end(), seat.result) == kept.end()) {
            kept.push_back(seat.result);
            const GraphicsApi* api = run.results[seat.result].c.api;
            keepRun(run, seat.result,
                    errors[static_cast<std::size_t>(std::find(apis.begin(), apis.end(), api) -
                                                    apis.begin())]);
        }
    }
}

void measureHere(SweepRun& run, const SweepTurn& turn, double seconds) {
    keepFreedMemory();
    // Each block's draw from the seed and its number: the same seed places every block alike,
    // and the shuffles' own draws are left as they were.
    const std::uint64_t draw =
        run.options.environment.seed + static_cast<std::uint64_t>(turn.block);
    placeBlock(run.placement, turn.block != 0 ? &draw : nullptr);
    if (!turn.seats.empty()) {
        runBlockTurn(run, turn);
        return;
    }
    CaseResult& result = run.results[turn.result];
    const double start = clockSeconds(run.options.measure.clock);
    nowDoing(caseLabel(result), result.c.api->title);
    MeasureOptions options = run.options.measure;
    options.seconds = seconds;
    run.driver->round(apiOf(run, result.c), result, run.roundNumber, options, turn.twin,
                      turn.block);
    const std::string xError = backendOf(result.c).takeError();
    nowDoing(betweenCases, mainTitle(run));
    // As a whole run's time, which the rounds' estimates count in.
    const double spent = clockSeconds(run.options.measure.clock) - start;
    run.lastRunSeconds[turn.result] = spent * (turn.block != 0 ? 2.0 : 1.0);
    keepRun(run, turn.result, xError);
}

bool runNextCase(SweepRun& run) {
    if (run.channel != nullptr) {
        return serveNextOrder(run);
    }
    if (run.turns.empty() && !planRound(run)) {
        return false;
    }
    const SweepTurn turn = run.turns.back();
    run.turns.pop_back();
    // A block's runs one at a time are half as long: each seat's two cost what a run of a round
    // would.
    const double seconds = turn.block != 0 ? run.options.measure.seconds / 2.0
                                           : roundSeconds(run.options, run.roundNumber);
    if (run.options.workerCommand.empty()) {
        measureHere(run, turn, seconds);
    } else {
        measureInWorker(run, turn, seconds);
    }
    if (run.turns.empty() || machineSeconds() - run.lastWrite > writeSpacing * run.writeSeconds) {
        writeFiles(run);
    } else {
        keepFinished(run, false);
    }
    showProgress(run);
    return true;
}
