// Writes the records bench/sweep-compare.sh times kestro-compare on: a real sweep's record
// first, then variants of it as ten machines would write them, each path faster or slower by its
// own factor and every round by its own noise, so that no two records share a figure.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

using json = nlohmann::json;

static const int machines = 10;

static bool writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

// Whether the record has what a variant changes, of the types it changes, so that nothing
// below can throw.
static bool variable(const json& record) {
    const auto environment = record.find("environment");
    const auto cases = record.find("cases");
    if (!record.is_object() || environment == record.end() || !environment->is_object() ||
        cases == record.end() || !cases->is_array()) {
        return false;
    }
    for (const json& c : *cases) {
        const auto path = c.find("path");
        const auto width = c.find("width");
        const auto height = c.find("height");
        const auto mpix = c.find("mpix_per_s");
        const auto seconds = c.find("seconds_per_read");
        if (!c.is_object() || path == c.end() || !path->is_string() || width == c.end() ||
            !width->is_number() || height == c.end() || !height->is_number() || mpix == c.end() ||
            !mpix->is_array() || seconds == c.end() || !seconds->is_array() ||
            mpix->size() != seconds->size()) {
            return false;
        }
        for (const json& figure : *mpix) {
            if (!figure.is_number()) {
                return false;
            }
        }
    }
    return true;
}

// The record with each path's figures scaled by the machine's factor for it and each round's by
// noise of a few per cent.
static json variantOf(const json& real, int machine, std::mt19937& random) {
    std::uniform_real_distribution<double> pathFactor(0.7, 1.4);
    std::uniform_real_distribution<double> noise(0.95, 1.05);
    json record = real;
    record["environment"]["renderer"] = "Renderer " + std::to_string(machine);
    record["environment"]["version"] = "4." + std::to_string(machine % 3) + " Mesa 22.3.6";
    std::map<std::string, double> factors;
    for (json& c : record["cases"]) {
        const std::string& path = c["path"].get_ref<const std::string&>();
        auto factor = factors.find(path);
        if (factor == factors.end()) {
            factor = factors.emplace(path, pathFactor(random)).first;
        }
        const double pixels = c["width"].get<double>() * c["height"].get<double>();
        json& mpix = c["mpix_per_s"];
        json& seconds = c["seconds_per_read"];
        for (std::size_t i = 0; i < mpix.size(); ++i) {
            const double figure = mpix[i].get<double>() * factor->second * noise(random);
            mpix[i] = figure;
            seconds[i] = pixels / figure / 1e6;
        }
    }
    return record;
}

// nlohmann's accessors are used only on what variable() checked; what else could escape is running
// out of memory.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestro-sweep-records RECORD DIR COUNT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const json real = json::parse(text.str(), nullptr, false);
    if (real.is_discarded() || !variable(real)) {
        std::fprintf(stderr, "%s: not a sweep record\n", argv[1]);
        return 1;
    }
    const std::string dir = argv[2];
    const int count = std::atoi(argv[3]);
    std::mt19937 random(7);
    for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/sweep-%03d.json", n);
        const json record = n == 1 ? real : variantOf(real, n % machines, random);
        if (!writeText(dir + name, record.dump(1) + "\n")) {
            return 1;
        }
    }
    return 0;
}
