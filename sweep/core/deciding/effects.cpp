// Each factor's effect on the time per read, from pairs of cases that differ only in it.
#include "sweep/core/deciding/effects.h"

#include "stats/stats.h"
#include "sweep/core/apis/api.h"
#include "sweep/core/deciding/answer.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <functional>
#include <map>

namespace {

// The APIs of the results, in the order their cases first come: the grid's, the registry's.
std::vector<const GraphicsApi*> apisOf(const std::vector<CaseResult>& results) {
    std::vector<const GraphicsApi*> apis;
    for (const CaseResult& r : results) {
        if (std::find(apis.begin(), apis.end(), r.c.api) == apis.end()) {
            apis.push_back(r.c.api);
        }
    }
    return apis;
}

int apiNumber(const std::vector<const GraphicsApi*>& apis, const GraphicsApi* api) {
    return static_cast<int>(std::find(apis.begin(), apis.end(), api) - apis.begin());
}

// A case's dimensions; the factors are the first five, the size is the same in every pair, and
// the API keeps apart its sources and methods from another's of the same number.
std::vector<int> dimensionsOf(const Case& c, int api) {
    return {c.source, c.format, c.method, c.alignment, c.load, c.width, c.height, api};
}

struct Factor {
    const char* name;
    // A level's name; sources and methods are the API's, the preferred pair the one the run's
    // cases of it read.
    std::string (*label)(const GraphicsApi& api, const PreferredFormat& preferred, int level);
    // Its levels belong to one API each (sources, methods): each API's are set against their own
    // best, never another API's, with which they share no pairs.
    bool perApi;
};

// In the order of dimensionsOf.
const Factor factors[] = {
    {"source",
     [](const GraphicsApi& api, const PreferredFormat&, int level) {
         return std::string(api.sources[level].name);
     },
     true},
    {"format",
     [](const GraphicsApi&, const PreferredFormat& preferred, int level) {
         return formatLabel(preferred, level);
     },
     false},
    {"method",
     [](const GraphicsApi& api, const PreferredFormat&, int level) {
         return std::string(api.methods[level].name);
     },
     true},
    {"alignment",
     [](const GraphicsApi&, const PreferredFormat&, int level) { return std::to_string(level); },
     false},
    {"load",
     [](const GraphicsApi&, const PreferredFormat&, int level) {
         return std::string(loadNames[level]);
     },
     false},
};

// Cells of cases, each level's time per read in it: a level's effect is its ratios to the best
// level's in the cells that hold both.
using Cells = std::map<std::vector<int>, std::map<int, double>>;

// `level` against `against` over the cells that hold both; false when none does.
bool pairedEffect(const char* factor, const std::function<std::string(int)>& label,
                  const Cells& cells, int level, int against, Effect& e) {
    std::vector<double> ratios;
    for (const auto& cell : cells) {
        const auto a = cell.second.find(level);
        const auto b = cell.second.find(against);
        if (a != cell.second.end() && b != cell.second.end()) {
            ratios.push_back(a->second / b->second);
        }
    }
    if (ratios.empty()) {
        return false;
    }
    e.factor = factor;
    e.level = label(level);
    e.against = label(against);
    e.n = static_cast<int>(ratios.size());
    e.ratio = medianOf(ratios);
    const Interval interval = medianInterval(ratios);
    e.low = interval.finite ? interval.low : *std::min_element(ratios.begin(), ratios.end());
    e.high = interval.finite ? interval.high : *std::max_element(ratios.begin(), ratios.end());
    e.noDifference = (e.low <= 1.0 && e.high >= 1.0) ||
                     (e.low >= 1.0 / (1.0 + tieMargin) && e.high <= 1.0 + tieMargin);
    return true;
}

// Each level against the best; then a level against the one it stands in for (`standsFor`, -1:
// none), where neither is the best, whose line already sets them side by side.
void addEffects(const char* factor, const std::function<std::string(int)>& label,
                const Cells& cells, std::vector<Effect>& effects,
                const std::function<int(int)>& standsFor = nullptr) {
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
    Effect e;
    for (const auto& level : relative) {
        if (level.first != best && pairedEffect(factor, label, cells, level.first, best, e)) {
            effects.push_back(e);
        }
    }
    if (!standsFor) {
        return;
    }
    for (const auto& level : relative) {
        const int against = standsFor(level.first);
        if (against >= 0 && against != best && level.first != best &&
            relative.count(against) != 0 &&
            pairedEffect(factor, label, cells, level.first, against, e)) {
            effects.push_back(e);
        }
    }
}

// The image a case's format hands over, as a number (the table's first row of that image):
// formats of one image hold the same pixels.
int imageOf(const PixelFormat& format) {
    int f = 0;
    while (f < preferredFormat && std::string(pixelFormats[f].image) != format.image) {
        ++f;
    }
    return f;
}

// The preferred pair the format's effects name: that of the first case of it, its API's.
PreferredFormat preferredAmong(const std::vector<CaseResult>& results) {
    for (const CaseResult& r : results) {
        if (r.c.format == preferredFormat) {
            return r.preferred;
        }
    }
    return {};
}

} // namespace

std::vector<Effect> effectsOf(const std::vector<CaseResult>& results) {
    std::vector<Effect> effects;
    const std::vector<const GraphicsApi*> apis = apisOf(results);
    if (apis.empty()) {
        return effects;
    }
    const PreferredFormat preferred = preferredAmong(results);
    for (std::size_t f = 0; f < std::size(factors); ++f) {
        for (const GraphicsApi* api : apis) {
            // The cases that differ only in this factor share a cell: level -> median time per
            // read.
            Cells cells;
            for (const CaseResult& r : results) {
                if (r.status == statusGood && !r.secondsPerRead.empty() &&
                    (!factors[f].perApi || r.c.api == api)) {
                    std::vector<int> cell = dimensionsOf(r.c, apiNumber(apis, r.c.api));
                    const int level = cell[f];
                    cell[f] = -1;
                    cells[cell][level] = medianOf(r.secondsPerRead);
                }
            }
            // A method is also set against the one it stands in for (a persistent ring against
            // the ring mapped each frame).
            std::function<int(int)> standsFor;
            if (std::string(factors[f].name) == "method") {
                standsFor = [&](int level) { return api->methods[level].against; };
            }
            addEffects(
                factors[f].name,
                [&](int level) { return factors[f].label(*api, preferred, level); }, cells, effects,
                standsFor);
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
            const std::vector<int> cell = {imageOf(formatOf(r)), c.width, c.height, c.alignment,
                                           c.load};
            const double time = medianOf(r.secondsPerRead);
            auto& levels = fastest[cell];
            const int api = apiNumber(apis, c.api);
            const auto known = levels.find(api);
            if (known == levels.end() || time < known->second) {
                levels[api] = time;
            }
        }
    }
    // The API's levels are the APIs by their number among the results'.
    addEffects(
        "api", [&](int level) { return std::string(apis[level]->name); }, fastest, effects);
    return effects;
}
