// Writes the records bench/sweep-compare.sh times kestro-compare on: a real sweep's record
// first, then variants of it as ten machines would write them, each path faster or slower by its
// own factor and every round by its own noise, so that no two records share a figure.
#include "sweeprecord/sweeprecord.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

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

// The record with each path's figures scaled by the machine's factor for it and each round's by
// noise of a few per cent; its fits, where it holds them, follow the new figures.
static SweepRecord variantOf(const SweepRecord& real, int machine, std::mt19937& random) {
    std::uniform_real_distribution<double> pathFactor(0.7, 1.4);
    std::uniform_real_distribution<double> noise(0.95, 1.05);
    SweepRecord record = real;
    record.environment.renderer = "Renderer " + std::to_string(machine);
    record.environment.version = "4." + std::to_string(machine % 3) + " Mesa 22.3.6";
    std::map<std::string, double> factors;
    for (RecordCase& c : record.cases) {
        auto factor = factors.find(c.path);
        if (factor == factors.end()) {
            factor = factors.emplace(c.path, pathFactor(random)).first;
        }
        const double pixels = static_cast<double>(c.width) * c.height;
        for (std::size_t i = 0; i < c.mpix.size(); ++i) {
            const double figure = c.mpix[i] * factor->second * noise(random);
            c.mpix[i] = figure;
            c.seconds[i] = pixels / figure / 1e6;
        }
    }
    if (record.hasFits) {
        record.fits = pathFitsOf(record.cases);
    }
    return record;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestro-sweep-records RECORD DIR COUNT\n");
        return 2;
    }
    SweepRecord real;
    std::string error;
    if (!loadRecordFile(argv[1], real, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string dir = argv[2];
    const int count = std::atoi(argv[3]);
    std::mt19937 random(7);
    for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/sweep-%03d.json", n);
        const SweepRecord record = n == 1 ? real : variantOf(real, n % machines, random);
        if (!writeText(dir + name, recordText(record))) {
            return 1;
        }
    }
    return 0;
}
