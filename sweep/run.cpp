// Rounds of cases in a shuffled order, one case's run per step (a display event of GLUT's, or a
// turn of the loop without a window), the files kept up to date, progress, Escape, the watchdog
// and the end: case lines, answer and files.
#include "sweep/run.h"

#include "sweep/gl.h"
#include "watchdog/watchdog.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>

static const unsigned char escapeKey = 27;
// The files are rewritten after a case's run once this many times their last writing has
// passed: a killed sweep keeps nearly every finished run, at a cost of a few per cent.
static const double writeSpacing = 50.0;

namespace {

struct Turn {
    int result = 0;
    bool twin = false;
};

SweepOptions sweep;
std::vector<CaseResult> results;
std::vector<Turn> turns; // the round's runs still to come
std::vector<double> lastRunSeconds;
std::mt19937_64 shuffler;
int roundNumber = 0;
int turnsInRound = 0;
double sweepStart = 0.0;
double lastWrite = 0.0;
double writeSeconds = 0.0;
bool progressShown = false;
char watchdogMessage[400];

std::string temporaryName(const std::string& path) {
    return path + ".part";
}

// Written whole to a temporary name, then renamed: a reader never sees half a file.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string part = temporaryName(path);
    std::ofstream out(part, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::remove(part.c_str());
        return false;
    }
#ifdef _WIN32
    std::remove(path.c_str()); // rename does not replace a file on Windows
#endif
    return std::rename(part.c_str(), path.c_str()) == 0;
}

std::vector<QuestionAnswer> currentAnswer() {
    return answerOf(results, sweep.screeningRounds);
}

// Every file asked for, from what has finished; false and a line on standard error for each
// one that cannot be written.
bool writeFiles() {
    const double start = clockSeconds();
    const std::vector<QuestionAnswer> answers = currentAnswer();
    bool good = true;
    const struct {
        const std::string& path;
        std::string (*text)(const std::vector<QuestionAnswer>&);
    } files[] = {
        {sweep.csvPath, [](const std::vector<QuestionAnswer>&) { return csvText(results); }},
        {sweep.svgPath,
         [](const std::vector<QuestionAnswer>& a) {
             return sweepSvg(results, a, sweep.environment);
         }},
        {sweep.jsonPath,
         [](const std::vector<QuestionAnswer>& a) {
             return recordJson(results, a, sweep.environment, roundNumber);
         }},
    };
    for (const auto& file : files) {
        if (!file.path.empty() && !writeWhole(file.path, file.text(answers))) {
            std::fprintf(stderr, "kestro-sweep: %s cannot be written\n", file.path.c_str());
            good = false;
        }
    }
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
    disarmWatchdog();
    clearProgress();
    std::string text;
    for (const CaseResult& r : results) {
        if (hasRun(r)) {
            text += caseLine(r);
        }
    }
    text += answerText(results, currentAnswer(), roundNumber);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    const bool written = writeFiles();
    releaseFrameImages();
    return written ? 0 : 1;
}

namespace {

void shuffle(std::vector<Turn>& list) {
    // Fisher and Yates with the generator's raw output: the same seed gives the same order on
    // every platform.
    for (std::size_t i = list.size(); i > 1; --i) {
        std::swap(list[i - 1], list[shuffler() % i]);
    }
}

// The next roundNumber's runs, or false when the sweep is over.
bool planRound() {
    std::vector<Turn> planned;
    if (roundNumber < sweep.screeningRounds) {
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i].status == statusGood) {
                planned.push_back({static_cast<int>(i), false});
            }
        }
    } else {
        const std::vector<QuestionAnswer> answers = currentAnswer();
        if (!answerWantsRounds(answers) || roundNumber >= sweep.mostRounds) {
            return false;
        }
        std::vector<int> play;
        std::vector<int> twins;
        casesInPlay(answers, play, twins);
        double estimate = 0.0;
        for (const int i : play) {
            planned.push_back({i, false});
            estimate += lastRunSeconds[i];
        }
        for (const int i : twins) {
            planned.push_back({i, true});
            estimate += lastRunSeconds[i];
        }
        if (clockSeconds() - sweepStart + estimate > sweep.budget) {
            return false;
        }
    }
    if (planned.empty()) {
        return false;
    }
    shuffle(planned);
    turns.assign(planned.rbegin(), planned.rend()); // taken from the back
    turnsInRound = static_cast<int>(turns.size());
    ++roundNumber;
    return true;
}

void showProgress() {
    const double elapsed = clockSeconds() - sweepStart;
    double left = 0.0;
    for (const Turn& t : turns) {
        left += lastRunSeconds[t.result];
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

std::string tryOutputFiles(const SweepOptions& options) {
    for (const std::string* path : {&options.csvPath, &options.svgPath, &options.jsonPath}) {
        if (path->empty()) {
            continue;
        }
        const std::string part = temporaryName(*path);
        std::FILE* file = std::fopen(part.c_str(), "wb");
        if (file == nullptr) {
            return "kestro-sweep: " + *path + " cannot be written";
        }
        std::fclose(file);
        std::remove(part.c_str());
    }
    return "";
}

static std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void describeEnvironment(Environment& environment) {
    environment.vendor = glText(GL_VENDOR);
    environment.renderer = glText(GL_RENDERER);
    environment.version = glText(GL_VERSION);
    environment.platform = platformNames[contextOrigin.platform];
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
    results.clear();
    for (const Case& c : sweep.cases) {
        CaseResult r;
        r.c = c;
        results.push_back(r);
    }
    lastRunSeconds.assign(results.size(), sweep.measure.seconds);
    shuffler.seed(sweep.environment.seed);
    roundNumber = 0;
    turns.clear();
    sweepStart = clockSeconds();
    const std::string header = headerText(sweep);
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fflush(stdout);
    catchWindowSystemErrors();
    writeFiles();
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

bool runNextCase() {
    if (turns.empty() && !planRound()) {
        return false;
    }
    const Turn turn = turns.back();
    turns.pop_back();
    CaseResult& result = results[turn.result];
    std::snprintf(watchdogMessage, sizeof watchdogMessage,
                  "kestro-sweep: the OpenGL implementation has not returned from %s in %d "
                  "seconds; the sweep ends\n",
                  caseLabel(result.c).c_str(), watchdogSeconds);
    armWatchdog(watchdogSeconds, watchdogMessage, watchdogExitStatus);
    const double start = clockSeconds();
    measureRound(result, roundNumber, sweep.measure, turn.twin);
    const std::string xError = takeWindowSystemError();
    disarmWatchdog();
    lastRunSeconds[turn.result] = clockSeconds() - start;
    if (!xError.empty() && result.status != statusUnsupported) {
        result.status = statusUnsupported;
        result.detail = xError;
        dropFigures(result);
    }
    if (turns.empty() || clockSeconds() - lastWrite > writeSpacing * writeSeconds) {
        writeFiles();
    }
    showProgress();
    return true;
}
