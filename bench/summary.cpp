// Summarises the bench script's runs: medians and spreads of both programs' figures, and where
// the benchmark spends what lies outside its timed loops.
#include "measure/measure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Spread {
    double median = 0.0, min = 0.0, max = 0.0;
};

Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    s.min = values.front();
    s.max = values.back();
    return s;
}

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

// The eight Mpix/s figures of a report, in the order measured.
std::vector<double> reportFigures(const std::string& report) {
    std::vector<double> figures;
    for (std::size_t at = report.find("Speed:  "); at != std::string::npos;
         at = report.find("Speed:  ", at + 1)) {
        figures.push_back(std::strtod(report.c_str() + at + 8, nullptr));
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

const char* const formatNames[] = {"RGB", "RGBA", "BGR", "BGRA"};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: summary DIR PAIRS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int pairs = std::atoi(argv[2]);
    const int measurements = 2 * formatCount;
    std::vector<std::vector<double>> ours(measurements);
    std::vector<std::vector<double>> reference(measurements);
    // Benchmark over reference within each pair: neighbours in time share the machine's state.
    std::vector<std::vector<double>> pairRatios(measurements);
    std::vector<double> wallOurs;
    std::vector<double> wallReference;
    std::vector<double> firstFrames;
    std::vector<double> peakOurs;
    std::vector<double> peakReference;
    // Per display event, across the runs.
    std::vector<std::vector<Probe::Event>> perEvent(measurements);
    std::vector<double> ownWork;
    int overshoots = 0;
    int loops = 0;
    for (int i = 1; i <= pairs; ++i) {
        const std::vector<double> a = reportFigures(readAll(runFile(dir, "bench", i, "report")));
        const std::vector<double> b =
            referenceFigures(readAll(runFile(dir, "reference", i, "out")));
        for (int m = 0; m < measurements; ++m) {
            if (m < static_cast<int>(a.size())) {
                ours[m].push_back(a[m]);
            }
            if (m < static_cast<int>(b.size())) {
                reference[m].push_back(b[m]);
            }
            if (m < static_cast<int>(a.size()) && m < static_cast<int>(b.size()) && b[m] > 0.0) {
                pairRatios[m].push_back(a[m] / b[m]);
            }
        }
        const Probe p = readProbe(runFile(dir, "bench", i, "probe"));
        const Probe r = readProbe(runFile(dir, "reference", i, "probe"));
        wallOurs.push_back(p.wall);
        wallReference.push_back(r.wall);
        firstFrames.push_back(p.firstFrame * 1000.0);
        peakOurs.push_back(p.peakKb);
        peakReference.push_back(r.peakKb);
        for (std::size_t k = 0; k < p.events.size() && k < perEvent.size(); ++k) {
            const Probe::Event& e = p.events[k];
            perEvent[k].push_back(e);
            ownWork.push_back((e.status + e.setup + e.release + e.report) * 1000.0);
            ++loops;
            // Past its 3 seconds by no more than the last read took (the clock counts whole ms).
            if (e.overshootMs > e.lastRead * 1000.0 + 1.0) {
                ++overshoots;
            }
        }
    }

    std::printf("%d pairs, Mpix/s: median (min to max); ratio: benchmark over reference, of the "
                "medians\nand in each pair (median, min to max)\n\n",
                pairs);
    std::printf("%-12s %-28s %-28s %-7s %s\n", "measurement", "benchmark", "reference", "ratio",
                "ratio in each pair");
    for (int m = 0; m < measurements; ++m) {
        const Spread a = spreadOf(ours[m]);
        const Spread b = spreadOf(reference[m]);
        char left[64];
        char right[64];
        std::snprintf(left, sizeof left, "%.1f (%.1f to %.1f)", a.median, a.min, a.max);
        std::snprintf(right, sizeof right, "%.1f (%.1f to %.1f)", b.median, b.min, b.max);
        const Spread paired = spreadOf(pairRatios[m]);
        std::printf("%-5s %-6s %-28s %-28s %-7.3f %.3f (%.3f to %.3f)\n",
                    m < formatCount ? "back" : "front", formatNames[m % formatCount], left, right,
                    b.median > 0.0 ? a.median / b.median : 0.0, paired.median, paired.min,
                    paired.max);
    }
    const auto line = [](const char* what, const std::vector<double>& values, const char* unit) {
        const Spread s = spreadOf(values);
        std::printf("%-44s %10.2f %s (%.2f to %.2f)\n", what, s.median, unit, s.min, s.max);
    };
    std::printf("\n");
    line("whole run, benchmark", wallOurs, "s");
    line("whole run, reference loop", wallReference, "s");
    line("start to first status frame", firstFrames, "ms");
    std::printf("\nper display event, outside the timed loop, ms (median over the runs):\n");
    std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s\n", "event", "status", "set-up", "release",
                "report", "own", "swap", "GLUT");
    for (int k = 0; k < measurements; ++k) {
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
    line("our own work per event, over all events", ownWork, "ms");
    std::printf("%-44s %10d of %d\n", "loops ending later than one read past 3 s", overshoots,
                loops);
    line("peak resident set, benchmark", peakOurs, "KiB");
    line("peak resident set, reference loop", peakReference, "KiB");
    const double ratio = spreadOf(peakReference).median > 0.0
                             ? spreadOf(peakOurs).median / spreadOf(peakReference).median
                             : 0.0;
    std::printf("%-44s %10.3f\n", "peak memory ratio (benchmark / reference)", ratio);
    return 0;
}
