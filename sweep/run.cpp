// One case per display event, each line as it finishes, progress, and the end: answer and files.
#include "sweep/run.h"

#include "sweep/output.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

static const unsigned char escapeKey = 27;

static SweepOptions sweep;
static std::vector<CaseResult> finished;
static double sweepStart = 0.0;
static bool progressShown = false;

void startSweep(const SweepOptions& options) {
    sweep = options;
    finished.clear();
    sweepStart = clockSeconds();
}

static bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

static void finishSweep() {
    if (progressShown && errorsAreTerminal()) {
        std::fputs("\r\033[K", stderr);
    }
    const std::string answer = answerText(finished);
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    int status = 0;
    if (!sweep.csvPath.empty() && !writeText(sweep.csvPath, csvText(finished))) {
        std::fprintf(stderr, "kestro-sweep: %s cannot be written\n", sweep.csvPath.c_str());
        status = 1;
    }
    if (!sweep.svgPath.empty() && !writeText(sweep.svgPath, sweepSvg(finished))) {
        std::fprintf(stderr, "kestro-sweep: %s cannot be written\n", sweep.svgPath.c_str());
        status = 1;
    }
    std::exit(status);
}

void sweepKeyboard(unsigned char key, int, int) {
    if (key == escapeKey) {
        finishSweep();
    }
}

static void showProgress() {
    const int done = static_cast<int>(finished.size());
    const int total = static_cast<int>(sweep.cases.size());
    const double elapsed = clockSeconds() - sweepStart;
    const double left = done > 0 ? elapsed / done * (total - done) : 0.0;
    const std::string text = progressText(done, total, left);
    if (errorsAreTerminal()) {
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
    progressShown = true;
}

void sweepDisplay() {
    if (finished.size() >= sweep.cases.size()) {
        finishSweep();
        return;
    }
    const CaseResult result = runCase(sweep.cases[finished.size()], sweep.measure);
    finished.push_back(result);
    if (progressShown && errorsAreTerminal()) {
        std::fputs("\r\033[K", stderr);
    }
    const std::string line = caseLine(result);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    showProgress();
    glutPostRedisplay();
}
