// Compares one source's cases between the sweep records of two platforms (glx and egl-device, say)
// against the sweeps' own A/A noise band: does where the context comes from change the figures?
#include "stats/stats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

bool readRecord(const char* path, nlohmann::json& record) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    record = nlohmann::json::parse(text.str(), nullptr, false);
    if (record.is_discarded() || !record.contains("environment") || !record.contains("cases")) {
        std::fprintf(stderr, "sweepplatforms: %s is not a sweep record\n", path);
        return false;
    }
    return true;
}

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
// outside the band. nlohmann-json throws only on a record of another shape than the sweep's, and
// that ends the bench with its message.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    if (argc < 4) {
        std::fprintf(stderr, "usage: sweepplatforms SOURCE RECORD.json RECORD.json...\n");
        return 2;
    }
    const std::string source = argv[1];
    std::vector<Platform> platforms;
    // The A/A ratios of time per read (throughput and latency questions), all records pooled.
    std::map<std::string, Band> bands;
    std::map<std::string, const nlohmann::json*> caseOf;
    std::vector<nlohmann::json> records(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        nlohmann::json& record = records[static_cast<std::size_t>(i - 2)];
        if (!readRecord(argv[i], record)) {
            return 2;
        }
        const nlohmann::json& e = record["environment"];
        const std::string name = e["platform"];
        auto p = std::find_if(platforms.begin(), platforms.end(),
                              [&](const Platform& q) { return q.name == name; });
        if (p == platforms.end()) {
            platforms.push_back({name, e["renderer"], e["version"], e["date"], 0, {}});
            p = platforms.end() - 1;
        }
        ++p->records;
        for (const nlohmann::json& c : record["cases"]) {
            if (c["source"] == source && c["status"] == "ok" && !c["seconds_per_read"].empty()) {
                p->seconds[c["name"]].push_back(
                    medianOf(c["seconds_per_read"].get<std::vector<double>>()));
                caseOf[c["name"]] = &c;
            }
        }
        for (const nlohmann::json& b : record["noise"]) {
            if (b["question"] != "blocked") {
                for (const nlohmann::json& r : b["ratios"]) {
                    bands[b["load"]].ratios.push_back(r.get<double>());
                }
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
        const nlohmann::json& c = *caseOf[name];
        const std::string load = c["load"];
        const double ratio = medianOf(other->second) / medianOf(times);
        Group& g = groups[{load, c["width"].get<int>(), c["height"].get<int>()}];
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
