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
    std::vector<Platform> platforms;
    // The A/A ratios of time per read (throughput and latency questions), all records pooled.
    std::map<std::string, Band> bands;
    std::map<std::string, const RecordCase*> caseOf;
    std::vector<SweepRecord> records(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        SweepRecord& record = records[static_cast<std::size_t>(i - 2)];
        std::string error;
        if (!loadRecordFile(argv[i], record, error)) {
            std::fprintf(stderr, "sweepplatforms: %s\n", error.c_str());
            return 2;
        }
        const RecordEnvironment& e = record.environment;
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
                caseOf[c.name] = &c;
            }
        }
        for (const RecordNoise& b : record.noise) {
            if (b.question != "blocked") {
                bands[b.load].ratios.insert(bands[b.load].ratios.end(), b.ratios.begin(),
                                            b.ratios.end());
            }
        }
    }
    if (platforms.size() != 2) {
        std::fprintf(stderr, "sweepplatforms: the records come from %zu platforms, not 2\n",
                     platforms.size());
        return 2;
    }
    const Platform& first = platforms[0];
    const Platform& second = platforms[1];
    std::printf("=== %s cases, %s against %s: %s, %s, %s; %d and %d sweeps\n", source.c_str(),
                second.name.c_str(), first.name.c_str(), first.renderer.c_str(),
                first.version.c_str(), first.date.substr(0, 10).c_str(), first.records,
                second.records);
    if (second.renderer != first.renderer) {
        std::printf("(%s: %s)\n", second.name.c_str(), second.renderer.c_str());
    }
    for (const auto& [load, band] : bands) {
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

    // Ratio of medians over each platform's records: second's time over first's.
    std::map<std::tuple<std::string, int, int>, Group> groups; // by load, width and height
    std::vector<std::string> outside;
    for (const auto& [name, times] : first.seconds) {
        const auto other = second.seconds.find(name);
        if (other == second.seconds.end()) {
            continue;
        }
        const RecordCase& c = *caseOf[name];
        const std::string& load = c.load;
        const double ratio = medianOf(other->second) / medianOf(times);
        Group& g = groups[{load, c.width, c.height}];
        g.ratios.push_back(ratio);
        const Band& band = bands[load];
        const bool inBand = ratio >= band.low() && ratio <= band.high();
        g.inBand += inBand ? 1 : 0;
        g.inMiddle += ratio >= band.quarter() && ratio <= band.threeQuarters() ? 1 : 0;
        if (!inBand && !band.ratios.empty()) {
            char text[64];
            std::snprintf(text, sizeof text, "  %.2f  ", ratio);
            outside.push_back(text + name);
        }
    }
    std::printf("%-6s %-10s %5s  %-24s %9s %16s\n", "load", "size", "cases", "ratio median (range)",
                "in band", "in middle half");
    int cases = 0;
    int inBand = 0;
    int inMiddle = 0;
    for (const auto& [key, g] : groups) {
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
    if (!outside.empty()) {
        std::printf("outside the band (%s over %s):\n", second.name.c_str(), first.name.c_str());
        for (const std::string& line : outside) {
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}
