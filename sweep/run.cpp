// Rounds of cases in a shuffled order, one case's run per step (a display event of GLUT's, or a
// turn of the loop without a window), the files kept up to date, progress, Escape, the watchdog
// and the end: case lines, answer and files.
#include "sweep/run.h"

#include "sweep/gl.h"
#include "sweep/keep.h"
#include "sweep/platform.h"
#include "sweep/system.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

static const unsigned char escapeKey = 27;
// The files are written after a case's run once this many times their last writing has passed.
// Every stop but a kill writes what finished anyway (keep.h); this only bounds what a kill loses.
static const double writeSpacing = 50.0;
static const char* const betweenCases = "the work between two cases";

namespace {

struct Turn {
    int result = 0;
    bool twin = false;
    int block = 0;    // the duel's, 0 for a screening round's own run
    int partner = -1; // the other case of a duel run side by side in one step
    bool aFirst = true;
};

SweepOptions sweep;
std::vector<CaseResult> results;
std::vector<std::string> caseRows;    // each case's CSV rows as of its last run
std::vector<std::string> caseRecords; // each case's object in the record as of its last run
std::string chart;                    // the chart as of the last writing of the files
std::vector<Turn> turns;              // the round's runs still to come
std::vector<double> lastRunSeconds;
std::mt19937_64 shuffler;
int roundNumber = 0;
int blockCount = 0;
int turnsInRound = 0;
double sweepStart = 0.0;
double lastWrite = 0.0;
double writeSeconds = 0.0;
bool progressShown = false;

std::vector<QuestionAnswer> currentAnswer() {
    return answerOf(results, sweep.screeningRounds, sweep.forFrame ? &sweep.frame : nullptr);
}

// The files' texts from what has finished, kept for every stop: the case that ran last rewritten,
// the answer anew, the chart too when asked (it costs as much as all the rest).
void keepFinished(bool withChart) {
    const std::vector<QuestionAnswer> answers = currentAnswer();
    std::string texts[keptFileCount];
    if (!sweep.csvPath.empty()) {
        texts[keptCsv] = std::string(csvHeader) + "\n";
        for (const std::string& rows : caseRows) {
            texts[keptCsv] += rows;
        }
    }
    if (!sweep.jsonPath.empty()) {
        texts[keptJson] = recordJson(results, answers, sweep.environment, roundNumber, caseRecords);
    }
    if (!sweep.svgPath.empty()) {
        if (withChart || chart.empty()) {
            chart = sweepSvg(results, answers, sweep.environment);
        }
        texts[keptSvg] = chart;
    }
    keepTexts(texts);
}

// Every file asked for, from what has finished; false and a line on standard error for each
// one that cannot be written.
bool writeFiles() {
    const double start = clockSeconds();
    keepFinished(true);
    const bool good = writeKeptFiles();
    lastWrite = clockSeconds();
    writeSeconds = lastWrite - start;
    return good;
}

void clearProgress() {
    if (progressShown && errorsAreTerminal()) {
        std::fputs("\r\033[K", stderr);
    }
}

} // namespace

int finishSweep() {
    nowDoing("closing the context and the window");
    clearProgress();
    std::string text;
    for (const CaseResult& r : results) {
        if (hasRun(r)) {
            text += caseLine(r);
        }
    }
    text += answerText(results, currentAnswer(), roundNumber, sweep.fps);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    const int status = writeFiles() ? 0 : 1;
    finishedWith(status);
    releaseFrameImages();
    return status;
}

namespace {

template <typename Item> void shuffle(std::vector<Item>& list) {
    // Fisher and Yates with the generator's raw output: the same seed gives the same order on
    // every platform.
    for (std::size_t i = list.size(); i > 1; --i) {
        std::swap(list[i - 1], list[shuffler() % i]);
    }
}

// The next round's runs, or false when the sweep is over: every case in a screening round, in a
// shuffled order; after the screening, the duels in a shuffled order, each a block of the two
// cases side by side.
bool planRound() {
    std::vector<Turn> planned;
    if (roundNumber < sweep.screeningRounds) {
        // After the first round, not the cases already far behind in every question they are in.
        const std::vector<QuestionAnswer> answers = currentAnswer();
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i].status == statusGood &&
                (roundNumber == 0 || stillInPlay(answers, static_cast<int>(i)))) {
                planned.push_back({static_cast<int>(i), false, 0});
            }
        }
        shuffle(planned);
    } else {
        const std::vector<QuestionAnswer> answers = currentAnswer();
        if (!answerWantsRounds(answers) || roundNumber >= sweep.mostRounds) {
            return false;
        }
        std::vector<Duel> duels = duelsToRun(answers);
        double estimate = 0.0;
        for (const Duel& d : duels) {
            estimate += lastRunSeconds[d.leader] + lastRunSeconds[d.other];
        }
        if (clockSeconds() - sweepStart + estimate > sweep.budget) {
            return false;
        }
        shuffle(duels);
        for (const Duel& d : duels) {
            const int block = ++blockCount;
            const bool abba = shuffler() % 2 == 0;
            if (canRunSideBySide(results[d.leader].c, results[d.other].c)) {
                planned.push_back({d.leader, false, block, d.other, abba});
                continue;
            }
            // Otherwise four half-length runs back to back.
            const Turn a = {d.leader, false, block};
            const Turn b = {d.other, d.other == d.leader, block};
            for (const Turn& t : {abba ? a : b, abba ? b : a, abba ? b : a, abba ? a : b}) {
                planned.push_back(t);
            }
        }
    }
    if (planned.empty()) {
        return false;
    }
    turns.assign(planned.rbegin(), planned.rend()); // taken from the back
    turnsInRound = static_cast<int>(turns.size());
    ++roundNumber;
    return true;
}

void showProgress() {
    const double elapsed = clockSeconds() - sweepStart;
    double left = 0.0;
    for (const Turn& t : turns) {
        left += lastRunSeconds[t.result] + (t.partner >= 0 ? lastRunSeconds[t.partner] : 0.0);
    }
    if (roundNumber <= sweep.screeningRounds) {
        // The screening rounds still to come run every case.
        double all = 0.0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            all += results[i].status == statusGood ? lastRunSeconds[i] : 0.0;
        }
        left += all * (sweep.screeningRounds - roundNumber);
    } else {
        left = std::max(left, sweep.budget - elapsed);
    }
    const std::string text = progressText(
        roundNumber, turnsInRound - static_cast<int>(turns.size()), turnsInRound, left);
    if (errorsAreTerminal()) {
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
    progressShown = true;
}

} // namespace

static std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void describeEnvironment(Environment& environment) {
    environment.vendor = glText(GL_VENDOR);
    environment.renderer = glText(GL_RENDERER);
    environment.version = glText(GL_VERSION);
    environment.platform = platformName(contextOrigin.platform);
    environment.direct = contextIsDirect();
    environment.device = contextOrigin.deviceName;
    environment.deviceNumber = contextOrigin.device;
    environment.devices = contextOrigin.devices;
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    environment.date = date;
}

std::string headerText(const SweepOptions& options) {
    const Environment& e = options.environment;
    char grid[200];
    std::snprintf(grid, sizeof grid,
                  "%zu cases, %d screening rounds of %.3g s a case, then the contenders; "
                  "budget %.0f s",
                  options.cases.size(), options.screeningRounds, options.measure.seconds,
                  options.budget);
    std::string platform = e.platform;
    if (e.deviceNumber >= 0) {
        platform += ", device " + std::to_string(e.deviceNumber) + " of " +
                    std::to_string(e.devices) + ": " + e.device;
    } else if (!e.device.empty()) {
        platform += ", device: " + e.device;
    } else {
        platform += e.direct ? ", direct" : ", indirect (every call goes through the X server)";
    }
    return "kestro-sweep " + e.programVersion + "\nVendor:   " + e.vendor +
           "\nVersion:  " + e.version + "\nRenderer: " + e.renderer + "\nPlatform: " + platform +
           "\nDate:     " + e.date + "\nSeed:     " + std::to_string(e.seed) +
           "\nGrid:     " + grid + "\n\n";
}

void startSweep(const SweepOptions& options) {
    sweep = options;
    if (sweep.forFrame) {
        // The preferred pair, known now, is one of the table's: its cases would run twice.
        const PixelFormat& preferred = pixelFormats[preferredFormat];
        const auto same = [&](const Case& c) {
            for (int f = 0; f < preferredFormat; ++f) {
                if (c.format == preferredFormat && pixelFormats[f].channels == preferred.channels &&
                    pixelFormats[f].storage == preferred.storage) {
                    return true;
                }
            }
            return false;
        };
        sweep.cases.erase(std::remove_if(sweep.cases.begin(), sweep.cases.end(), same),
                          sweep.cases.end());
        sweep.environment.cases = static_cast<int>(sweep.cases.size());
    }
    results.clear();
    for (const Case& c : sweep.cases) {
        CaseResult r;
        r.c = c;
        results.push_back(r);
    }
    caseRows.assign(results.size(), "");
    caseRecords.assign(results.size(), "");
    chart.clear();
    lastRunSeconds.assign(results.size(), sweep.measure.seconds);
    shuffler.seed(sweep.environment.seed);
    roundNumber = 0;
    blockCount = 0;
    turns.clear();
    sweepStart = clockSeconds();
    const std::string header = headerText(sweep);
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fflush(stdout);
    catchWindowSystemErrors();
    writeFiles();
    nowDoing(betweenCases);
}

void sweepKeyboard(unsigned char key, int, int) {
    if (key == escapeKey) {
        std::exit(finishSweep());
    }
}

void sweepDisplay() {
    if (!runNextCase()) {
        std::exit(finishSweep());
    }
    glutPostRedisplay();
}

int sweepWithoutWindow() {
    while (runNextCase()) {
    }
    return finishSweep();
}

// After a case's run: an X error makes it unsupported; its CSV rows and record kept.
static void keepRun(int index, const std::string& xError) {
    CaseResult& result = results[index];
    if (!xError.empty() && result.status != statusUnsupported) {
        result.status = statusUnsupported;
        result.detail = xError;
        dropFigures(result);
    }
    caseRows[index] = csvRows(result);
    caseRecords[index] = recordCaseText(result);
}

bool runNextCase() {
    if (turns.empty() && !planRound()) {
        return false;
    }
    const Turn turn = turns.back();
    turns.pop_back();
    CaseResult& result = results[turn.result];
    const double start = clockSeconds();
    if (turn.partner >= 0) {
        CaseResult& other = results[turn.partner];
        nowDoing(caseLabel(result.c) + " side by side with " + caseLabel(other.c));
        measureDuel(result, other, roundNumber, sweep.measure, turn.block, turn.aFirst);
    } else {
        nowDoing(caseLabel(result.c));
        // A duel's runs one at a time are half as long: its block of four costs what two runs
        // of a round would.
        MeasureOptions options = sweep.measure;
        if (turn.block != 0) {
            options.seconds /= 2.0;
        }
        measureRound(result, roundNumber, options, turn.twin, turn.block);
    }
    const std::string xError = takeWindowSystemError();
    nowDoing(betweenCases);
    // As a whole run's time, which the rounds' estimates count in.
    const double seconds = clockSeconds() - start;
    if (turn.partner >= 0) {
        lastRunSeconds[turn.result] = seconds / 2.0;
        lastRunSeconds[turn.partner] = seconds / 2.0;
        keepRun(turn.partner, xError);
    } else {
        lastRunSeconds[turn.result] = seconds * (turn.block != 0 ? 2.0 : 1.0);
    }
    keepRun(turn.result, xError);
    if (turns.empty() || clockSeconds() - lastWrite > writeSpacing * writeSeconds) {
        writeFiles();
    } else {
        keepFinished(false);
    }
    showProgress();
    return true;
}
