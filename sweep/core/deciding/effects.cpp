// Each factor's effect on the time per read, from pairs of cases that differ only in it.
#include "sweep/core/deciding/effects.h"

#include "stats/stats.h"
#include "sweep/core/deciding/answer.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <map>

namespace {

// A case's dimensions; the factors are the first five, the size is the same in every pair.
std::vector<int> dimensionsOf(const Case& c) {
    return {c.source, c.format, c.method, c.alignment, c.load, c.width, c.height};
}

struct Factor {
    const char* name;
    std::string (*label)(int level);
    // Its levels belong to one API each (sources, methods): each API's are set against their own
    // best, never another API's, with which they share no pairs.
    bool perApi;
};

// In the order of dimensionsOf.
const Factor factors[] = {
    {"source", [](int level) { return std::string(sourceNames[level]); }, true},
    {"format", formatLabel, false},
    {"method", [](int level) { return std::string(methodTable[level].name); }, true},
    {"alignment", [](int level) { return std::to_string(level); }, false},
    {"load", [](int level) { return std::string(loadNames[level]); }, false},
};

// Cells of cases, each level's time per read in it: a level's effect is its ratios to the best
// level's in the cells that hold both.
using Cells = std::map<std::vector<int>, std::map<int, double>>;

void addEffects(const Factor& factor, const Cells& cells, std::vector<Effect>& effects) {
    // Each level's cases against the mean of their cell, on a log scale: the best is lowest.
    std::map<int, std::vector<double>> relative;
    for (const auto& cell : cells) {
        if (cell.second.size() < 2) {
            continue;
        }
        double mean = 0.0;
        for (const auto& level : cell.second) {
            mean += std::log(level.second);
        }
        mean /= static_cast<double>(cell.second.size());
        for (const auto& level : cell.second) {
            relative[level.first].push_back(std::log(level.second) - mean);
        }
    }
    if (relative.size() < 2) {
        return;
    }
    int best = relative.begin()->first;
    double bestMean = 0.0;
    for (const auto& level : relative) {
        double mean = 0.0;
        for (const double d : level.second) {
            mean += d;
        }
        mean /= static_cast<double>(level.second.size());
        if (level.first == relative.begin()->first || mean < bestMean) {
            best = level.first;
            bestMean = mean;
        }
    }
    for (const auto& level : relative) {
        if (level.first == best) {
            continue;
        }
        std::vector<double> ratios;
        for (const auto& cell : cells) {
            const auto a = cell.second.find(level.first);
            const auto b = cell.second.find(best);
            if (a != cell.second.end() && b != cell.second.end()) {
                ratios.push_back(a->second / b->second);
            }
        }
        if (ratios.empty()) {
            continue;
        }
        Effect e;
        e.factor = factor.name;
        e.level = factor.label(level.first);
        e.against = factor.label(best);
        e.n = static_cast<int>(ratios.size());
        e.ratio = medianOf(ratios);
        const Interval interval = medianInterval(ratios);
        e.low = interval.finite ? interval.low : *std::min_element(ratios.begin(), ratios.end());
        e.high = interval.finite ? interval.high : *std::max_element(ratios.begin(), ratios.end());
        e.noDifference = (e.low <= 1.0 && e.high >= 1.0) ||
                         (e.low >= 1.0 / (1.0 + tieMargin) && e.high <= 1.0 + tieMargin);
        effects.push_back(e);
    }
}

// The image a format hands over, as a number: formats of one image hold the same pixels.
int imageOf(int format) {
    for (int f = 0; f < pixelFormatCount; ++f) {
        if (std::string(pixelFormats[f].image) == pixelFormats[format].image) {
            return f;
        }
    }
    return format;
}

const Factor apiFactor = {"api", [](int level) { return std::string(apiNames[level]); }, false};

} // namespace

std::vector<Effect> effectsOf(const std::vector<CaseResult>& results) {
    std::vector<Effect> effects;
    for (std::size_t f = 0; f < std::size(factors); ++f) {
        for (int api = 0; api < apiCount; ++api) {
            // The cases that differ only in this factor share a cell: level -> median time per
            // read.
            Cells cells;
            for (const CaseResult& r : results) {
                if (r.status == statusGood && !r.secondsPerRead.empty() &&
                    (!factors[f].perApi || caseApi(r.c) == api)) {
                    std::vector<int> cell = dimensionsOf(r.c);
                    const int level = cell[f];
                    cell[f] = -1;
                    cells[cell][level] = medianOf(r.secondsPerRead);
                }
            }
            addEffects(factors[f], cells, effects);
            if (!factors[f].perApi) {
                break;
            }
        }
    }
    // An API's sources and methods are its own: no two cases differ only in the API. Its effect
    // is each API's fastest path for the same pixels (image, size, alignment, load) against the
    // other's.
    Cells fastest;
    for (const CaseResult& r : results) {
        if (r.status == statusGood && !r.secondsPerRead.empty()) {
            const Case& c = r.c;
            const std::vector<int> cell = {imageOf(c.format), c.width, c.height, c.alignment,
                                           c.load};
            const double time = medianOf(r.secondsPerRead);
            auto& levels = fastest[cell];
            const auto known = levels.find(caseApi(c));
            if (known == levels.end() || time < known->second) {
                levels[caseApi(c)] = time;
            }
        }
    }
    addEffects(apiFactor, fastest, effects);
    return effects;
}
