// Summarises the bench script's runs: medians and spreads of two programs' figures with an A/A
// control beside them, and where the benchmark spends what lies outside its timed loops.
#include "compare/reports/reader.h"
#include "reportformat/reportformat.h"
#include "stats/stats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the bench script saved of one program's run: DIR/PROGRAM-N.KIND.
std::string runFile(const std::string& dir, const char* program, int n, const char* kind) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%d.%s", program, n, kind);
    return dir + name;
}

// The Mpix/s figures of a report, in the order measured, as kestro-compare reads them.
std::vector<double> reportFigures(const std::string& path, const std::string& text) {
    std::vector<double> figures;
    Report report;
    std::string error;
    if (!parseReport(path, text, report, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return figures;
    }
    for (const Measurement& m : report.measurements) {
        if (m.present) {
            figures.push_back(m.mpix);
        }
    }
    return figures;
}

std::vector<double> referenceFigures(const std::string& output) {
    std::vector<double> figures;
    std::istringstream lines(output);
    std::string word;
    int phase = 0;
    int format = 0;
    double mpix = 0.0;
    while (lines >> word >> phase >> format >> mpix) {
        figures.push_back(mpix);
    }
    return figures;
}

struct Probe {
    double wall = 0.0, firstFrame = 0.0, peakKb = 0.0;
    struct Event {
        double status, setup, release, report, swap, gap, lastRead;
        int overshootMs;
    };
    std::vector<Event> events;
};

Probe readProbe(const std::string& path) {
    Probe p;
    std::istringstream lines(readAll(path));
    std::string line;
    while (std::getline(lines, line)) {
        Probe::Event e{};
        int number = 0;
        if (std::sscanf(line.c_str(), "wall %lf", &p.wall) == 1 ||
            std::sscanf(line.c_str(), "firstframe %lf", &p.firstFrame) == 1 ||
            std::sscanf(line.c_str(), "peakrss %lf", &p.peakKb) == 1) {
            continue;
        }
        if (std::sscanf(line.c_str(),
                        "event %d status %lf setup %lf release %lf report %lf swap %lf gap %lf "
                        "lastread %lf overshoot %d",
                        &number, &e.status, &e.setup, &e.release, &e.report, &e.swap, &e.gap,
                        &e.lastRead, &e.overshootMs) == 9) {
            p.events.push_back(e);
        }
    }
    return p;
}

// The two programs a bench run compares, and the control: A run again in each pair.
struct Comparison {
    const char* a;      // file prefix of A's runs
    const char* b;      // file prefix of B's runs
    const char* aLabel; // column headings
    const char* bLabel;
    bool probed; // both ran with the timing probe
};

const Comparison overhead = {"bench", "reference", "benchmark", "reference", true};
const Comparison windows = {"linux", "windows", "Linux build", "Windows build, Wine", false};

// The eight figures of one run, from a report or from the reference loop's output.
std::vector<double> runFigures(const std::string& dir, const char* program, int n) {
    const std::string path = runFile(dir, program, n, "report");
    const std::string report = readAll(path);
    return !report.empty() ? reportFigures(path, report)
                           : referenceFigures(readAll(runFile(dir, program, n, "out")));
}

// Appends, for each measurement both runs hold, the figure of `top` over that of `bottom`.
void addRatios(const std::vector<double>& top, const std::vector<double>& bottom,
               std::vector<std::vector<double>>& ratios) {
    for (std::size_t m = 0; m < ratios.size() && m < top.size() && m < bottom.size(); ++m) {
        if (bottom[m] > 0.0) {
            ratios[m].push_back(top[m] / bottom[m]);
        }
    }
}

std::string spreadText(const Spread& s, const char* format) {
    char text[96];
    std::snprintf(text, sizeof text, format, s.median, s.low, s.high);
    return text;
}

// The two sides' figures and ratios in each measurement, the probe's timings, over every pair.
struct Gathered {
    std::vector<std::vector<double>> ours;
    std::vector<std::vector<double>> reference;
    // A over B within each pair: neighbours in time share the machine's state. The control is A's
    // second run over its first in the same pair: what the ratio looks like when nothing differs.
    std::vector<std::vector<double>> pairRatios;
    std::vector<std::vector<double>> controlRatios;
    std::vector<double> wallOurs;
    std::vector<double> wallReference;
    std::vector<double> firstFrames;
    std::vector<double> peakOurs;
    std::vector<double> peakReference;
    // Per display event, across the runs.
    std::vector<std::vector<Probe::Event>> perEvent;
    std::vector<double> ownWork;
    int overshoots = 0;
    int loops = 0;
};

// The figures of pair `i`: each side's, A over B, and the control over A.
void addFigures(const std::string& dir, const Comparison& c, int i, Gathered& g) {
    const std::vector<double> a = runFigures(dir, c.a, i);
    const std::vector<double> b = runFigures(dir, c.b, i);
    for (std::size_t m = 0; m < g.ours.size(); ++m) {
        if (m < a.size()) {
            g.ours[m].push_back(a[m]);
        }
        if (m < b.size()) {
            g.reference[m].push_back(b[m]);
        }
    }
    addRatios(a, b, g.pairRatios);
    addRatios(runFigures(dir, "control", i), a, g.controlRatios);
}

// The probe's timings of pair `i`: the whole runs, and A's display events.
void addProbes(const std::string& dir, const Comparison& c, int i, Gathered& g) {
    const Probe p = readProbe(runFile(dir, c.a, i, "probe"));
    const Probe r = readProbe(runFile(dir, c.b, i, "probe"));
    g.wallOurs.push_back(p.wall);
    g.wallReference.push_back(r.wall);
    g.firstFrames.push_back(p.firstFrame * 1000.0);
    g.peakOurs.push_back(p.peakKb);
    g.peakReference.push_back(r.peakKb);
    for (std::size_t k = 0; k < p.events.size() && k < g.perEvent.size(); ++k) {
        const Probe::Event& e = p.events[k];
        g.perEvent[k].push_back(e);
        g.ownWork.push_back((e.status + e.setup + e.release + e.report) * 1000.0);
        ++g.loops;
        // Past its 3 seconds by no more than the last read took (the clock counts whole ms).
        if (e.overshootMs > e.lastRead * 1000.0 + 1.0) {
            ++g.overshoots;
        }
    }
}

Gathered gather(const std::string& dir, int pairs, const Comparison& c) {
    const std::size_t measurements = 2 * static_cast<std::size_t>(formatCount);
    Gathered g;
    g.ours.resize(measurements);
    g.reference.resize(measurements);
    g.pairRatios.resize(measurements);
    g.controlRatios.resize(measurements);
    g.perEvent.resize(measurements);
    for (int i = 1; i <= pairs; ++i) {
        addFigures(dir, c, i, g);
        addProbes(dir, c, i, g);
    }
    return g;
}

// What the figures come from: the renderer line of A's first report, as kestro-compare reads it;
// and the date.
void printHeading(const std::string& dir, const Comparison& c) {
    Report first;
    std::string error;
    const std::string firstPath = runFile(dir, c.a, 1, "report");
    if (!loadReport(firstPath, first, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    char date[16] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    std::printf("%s%s\nDate: %s\n\n", rendererLabel, first.renderer.c_str(), date);
}

// A line a measurement: each side's figures, the ratio of their medians, the ratios in each pair
// and the A/A control.
void printFigures(const Gathered& g, int pairs, const Comparison& c) {
    std::printf("%d pairs, Mpix/s: median (min to max); ratio: %s over %s, of the medians\n"
                "and in each pair (median, min to max); A/A control: %s's second run in each pair "
                "over its first\n\n",
                pairs, c.aLabel, c.bLabel, c.aLabel);
    std::printf("%-12s %-28s %-28s %-7s %-26s %s\n", "measurement", c.aLabel, c.bLabel, "ratio",
                "ratio in each pair", "A/A control");
    for (int m = 0; m < static_cast<int>(g.ours.size()); ++m) {
        const Spread a = spreadOf(g.ours[m]);
        const Spread b = spreadOf(g.reference[m]);
        std::printf("%-5s %-6s %-28s %-28s %-7.3f %-26s %s\n", m < formatCount ? "back" : "front",
                    formatTable[m % formatCount].name, spreadText(a, "%.1f (%.1f to %.1f)").c_str(),
                    spreadText(b, "%.1f (%.1f to %.1f)").c_str(),
                    b.median > 0.0 ? a.median / b.median : 0.0,
                    spreadText(spreadOf(g.pairRatios[m]), "%.3f (%.3f to %.3f)").c_str(),
                    spreadText(spreadOf(g.controlRatios[m]), "%.3f (%.3f to %.3f)").c_str());
    }
}

// One figure over the runs: its median and range.
void printSpreadLine(const char* what, const std::vector<double>& values, const char* unit) {
    const Spread s = spreadOf(values);
    std::printf("%-44s %10.2f %s (%.2f to %.2f)\n", what, s.median, unit, s.low, s.high);
}

// Without the probe: the whole runs as the bench script timed them.
void printWalls(const std::string& dir, int pairs, const Comparison& c) {
    std::vector<double> wallA;
    std::vector<double> wallB;
    for (int i = 1; i <= pairs; ++i) {
        wallA.push_back(std::strtod(readAll(runFile(dir, c.a, i, "wall")).c_str(), nullptr));
        wallB.push_back(std::strtod(readAll(runFile(dir, c.b, i, "wall")).c_str(), nullptr));
    }
    printSpreadLine("whole run, Linux build", wallA, "s");
    printSpreadLine("whole run, Windows build under Wine", wallB, "s");
}

// A line a display event: the median over the runs of each part outside the timed loop.
void printEvents(const std::vector<std::vector<Probe::Event>>& perEvent) {
    std::printf("\nper display event, outside the timed loop, ms (median over the runs):\n");
    std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s\n", "event", "status", "set-up", "release",
                "report", "own", "swap", "GLUT");
    for (int k = 0; k < static_cast<int>(perEvent.size()); ++k) {
        std::vector<double> status;
        std::vector<double> setup;
        std::vector<double> release;
        std::vector<double> report;
        std::vector<double> own;
        std::vector<double> swap;
        std::vector<double> gap;
        for (const Probe::Event& e : perEvent[k]) {
            status.push_back(e.status * 1000.0);
            setup.push_back(e.setup * 1000.0);
            release.push_back(e.release * 1000.0);
            report.push_back(e.report * 1000.0);
            own.push_back((e.status + e.setup + e.release + e.report) * 1000.0);
            swap.push_back(e.swap * 1000.0);
            gap.push_back(e.gap * 1000.0);
        }
        std::printf("%-6d %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", k + 1,
                    spreadOf(status).median, spreadOf(setup).median, spreadOf(release).median,
                    spreadOf(report).median, spreadOf(own).median, spreadOf(swap).median,
                    spreadOf(gap).median);
    }
    std::printf("(status: the status screen; set-up: buffers and texture; release: buffers and "
                "texture;\n report: the error query and the report lines; own: the four together;"
                "\n swap: the buffer swap, where GL finishes the drawing it queued; GLUT: from the "
                "previous swap\n to this event)\n");
}

// With the probe: the whole runs, the display events, the loops' ends and the memory.
void printProbed(const Gathered& g) {
    printSpreadLine("whole run, benchmark", g.wallOurs, "s");
    printSpreadLine("whole run, reference loop", g.wallReference, "s");
    printSpreadLine("start to first status frame", g.firstFrames, "ms");
    printEvents(g.perEvent);
    printSpreadLine("our own work per event, over all events", g.ownWork, "ms");
    std::printf("%-44s %10d of %d\n", "loops ending later than one read past 3 s", g.overshoots,
                g.loops);
    printSpreadLine("peak resident set, benchmark", g.peakOurs, "KiB");
    printSpreadLine("peak resident set, reference loop", g.peakReference, "KiB");
    const double ratio = spreadOf(g.peakReference).median > 0.0
                             ? spreadOf(g.peakOurs).median / spreadOf(g.peakReference).median
                             : 0.0;
    std::printf("%-44s %10.3f\n", "peak memory ratio (benchmark / reference)", ratio);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "windows") == 0)) {
        std::fprintf(stderr, "usage: summary DIR PAIRS [windows]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int pairs = std::atoi(argv[2]);
    const Comparison& c = argc == 4 ? windows : overhead;
    const Gathered g = gather(dir, pairs, c);
    printHeading(dir, c);
    printFigures(g, pairs, c);
    std::printf("\n");
    if (!c.probed) {
        printWalls(dir, pairs, c);
        return 0;
    }
    printProbed(g);
    return 0;
}
