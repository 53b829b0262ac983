// Compares one source's cases between the sweep records of two platforms (glx and egl-device, say)
// against the sweeps' own A/A noise band: does where the context comes from change the figures?
#include "stats/stats.h"
#include "sweeprecord/sweeprecord.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The value at fraction `at` of the sorted values, between neighbours.
double quantile(std::vector<double> values, double at) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double place = at * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(place);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (place - static_cast<double>(below)) * (values[above] - values[below]);
}

// What one platform's records say of each checked case: its median time per read in each record.
struct Platform {
    std::string name;
    std::string renderer, version, date;
    int records = 0;
    std::map<std::string, std::vector<double>> seconds; // by case name
};

struct Band {
    std::vector<double> ratios;
    double low() const {
        return quantile(ratios, 0.0);
    }
    double high() const {
        return quantile(ratios, 1.0);
    }
    double quarter() const {
        return quantile(ratios, 0.25);
    }
    double threeQuarters() const {
        return quantile(ratios, 0.75);
    }
};

// Within a load and a size: the cases' ratios and how many fall inside the band and its middle
// half.
struct Group {
    std::vector<double> ratios;
    int inBand = 0;
    int inMiddle = 0;
};

// What the records say: each platform's cases of the source, and the A/A bands by load.
struct Loaded {
    std::vector<SweepRecord> records; // what caseOf points into
    std::vector<Platform> platforms;
    // The A/A ratios of time per read (throughput and latency questions), all records pooled.
    std::map<std::string, Band> bands;
    std::map<std::string, const RecordCase*> caseOf;
};

// A record's checked cases of the source under its platform, and its A/A ratios in the bands.
void addRecord(const SweepRecord& record, const std::string& source, Loaded& loaded) {
    const RecordEnvironment& e = record.environment;
    std::vector<Platform>& platforms = loaded.platforms;
    auto p = std::find_if(platforms.begin(), platforms.end(),
                          [&](const Platform& q) { return q.name == e.platform; });
    if (p == platforms.end()) {
        platforms.push_back({e.platform, e.renderer, e.version, e.date, 0, {}});
        p = platforms.end() - 1;
    }
    ++p->records;
    for (const RecordCase& c : record.cases) {
        if (c.source == source && c.status == recordOk && !c.seconds.empty()) {
            p->seconds[c.name].push_back(medianOf(c.seconds));
            loaded.caseOf[c.name] = &c;
        }
    }
    for (const RecordNoise& b : record.noise) {
        if (b.question != "blocked") {
            std::vector<double>& ratios = loaded.bands[b.load].ratios;
            ratios.insert(ratios.end(), b.ratios.begin(), b.ratios.end());
        }
    }
}

// Every record of the command line, read by the record's owner; false, said why, when one cannot
// be or they are not of two platforms.
bool loadRecords(int argc, char** argv, const std::string& source, Loaded& loaded) {
    loaded.records.resize(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        SweepRecord& record = loaded.records[static_cast<std::size_t>(i - 2)];
        std::string error;
        if (!loadRecordFile(argv[i], record, error)) {
            std::fprintf(stderr, "sweepplatforms: %s\n", error.c_str());
            return false;
        }
        addRecord(record, source, loaded);
    }
    if (loaded.platforms.size() != 2) {
        std::fprintf(stderr, "sweepplatforms: the records come from %zu platforms, not 2\n",
                     loaded.platforms.size());
        return false;
    }
    return true;
}

// What is compared, and a line per load for the A/A band.
void printHeading(const std::string& source, const Loaded& loaded) {
    const Platform& first = loaded.platforms[0];
    const Platform& second = loaded.platforms[1];
    std::printf("=== %s cases, %s against %s: %s, %s, %s; %d and %d sweeps\n", source.c_str(),
                second.name.c_str(), first.name.c_str(), first.renderer.c_str(),
                first.version.c_str(), first.date.substr(0, 10).c_str(), first.records,
                second.records);
    if (second.renderer != first.renderer) {
        std::printf("(%s: %s)\n", second.name.c_str(), second.renderer.c_str());
    }
    for (const auto& [load, band] : loaded.bands) {
        if (band.ratios.empty()) {
            std::printf("A/A band, %s: not measured (no round past the screening; a larger "
                        "--budget gives some)\n",
                        load.c_str());
            continue;
        }
        std::printf("A/A band, %s (%zu pairs of runs): %.2f to %.2f, middle half %.2f to %.2f\n",
                    load.c_str(), band.ratios.size(), band.low(), band.high(), band.quarter(),
                    band.threeQuarters());
    }
}

// The cases both platforms checked, by load, width and height, and those outside the band.
struct Compared {
    std::map<std::tuple<std::string, int, int>, Group> groups;
    std::vector<std::string> outside;
};

// Ratio of medians over each platform's records: second's time over first's.
Compared compareCases(const Loaded& loaded) {
    const Platform& first = loaded.platforms[0];
    const Platform& second = loaded.platforms[1];
    const Band unmeasured;
    Compared compared;
    for (const auto& [name, times] : first.seconds) {
        const auto other = second.seconds.find(name);
        if (other == second.seconds.end()) {
            continue;
        }
        const RecordCase& c = *loaded.caseOf.at(name);
        const double ratio = medianOf(other->second) / medianOf(times);
        Group& g = compared.groups[{c.load, c.width, c.height}];
        g.ratios.push_back(ratio);
        const auto found = loaded.bands.find(c.load);
        const Band& band = found != loaded.bands.end() ? found->second : unmeasured;
        const bool inBand = ratio >= band.low() && ratio <= band.high();
        g.inBand += inBand ? 1 : 0;
        g.inMiddle += ratio >= band.quarter() && ratio <= band.threeQuarters() ? 1 : 0;
        if (!inBand && !band.ratios.empty()) {
            char text[64];
            std::snprintf(text, sizeof text, "  %.2f  ", ratio);
            compared.outside.push_back(text + name);
        }
    }
    return compared;
}

// A line per load and size for the ratios, the count, then the cases outside the band.
void printCompared(const Compared& compared, const Loaded& loaded) {
    std::printf("%-6s %-10s %5s  %-24s %9s %16s\n", "load", "size", "cases", "ratio median (range)",
                "in band", "in middle half");
    int cases = 0;
    int inBand = 0;
    int inMiddle = 0;
    for (const auto& [key, g] : compared.groups) {
        const std::string size =
            std::to_string(std::get<1>(key)) + "x" + std::to_string(std::get<2>(key));
        char range[64];
        std::snprintf(range, sizeof range, "%.2f (%.2f to %.2f)", medianOf(g.ratios),
                      quantile(g.ratios, 0.0), quantile(g.ratios, 1.0));
        std::printf("%-6s %-10s %5zu  %-24s %9d %16d\n", std::get<0>(key).c_str(), size.c_str(),
                    g.ratios.size(), range, g.inBand, g.inMiddle);
        cases += static_cast<int>(g.ratios.size());
        inBand += g.inBand;
        inMiddle += g.inMiddle;
    }
    std::printf("%d cases checked on both: %d within the A/A band, %d within its middle half\n",
                cases, inBand, inMiddle);
    if (!compared.outside.empty()) {
        std::printf("outside the band (%s over %s):\n", loaded.platforms[1].name.c_str(),
                    loaded.platforms[0].name.c_str());
        for (const std::string& line : compared.outside) {
            std::printf("%s\n", line.c_str());
        }
    }
}

} // namespace

// A line per load for the A/A band, a line per load and size for the ratios, then the cases
// outside the band. The records are read by the record's owner, which refuses another shape in one
// line.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sweepplatforms SOURCE RECORD.json RECORD.json...\n");
        return 2;
    }
    const std::string source = argv[1];
    Loaded loaded;
    if (!loadRecords(argc, argv, source, loaded)) {
        return 2;
    }
    printHeading(source, loaded);
    printCompared(compareCases(loaded), loaded);
    return 0;
}
