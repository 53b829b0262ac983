// The axes' ticks every chart takes: one picker, and the round values it is often given.
#include "svgout/svgout.h"

#include <algorithm>
#include <cmath>

namespace {

// A decade's round values, as multiples of its power of ten.
const double roundMultiples[] = {1.0, 2.0, 5.0};

} // namespace

std::vector<double> svgTicks(const std::vector<double>& candidates, double gap,
                             const std::function<double(double)>& place,
                             const std::function<bool(double)>& shows) {
    std::vector<double> ticks;
    std::vector<double> places;
    for (const double value : candidates) {
        // Distances are compared in pixels, so the gap holds whatever scale the axis uses.
        const double at = place(value);
        // The picker is greedy in candidate order. Each candidate is tested only against ticks
        // already kept, so an earlier candidate always wins over a later one too close to it.
        const bool roomy = std::all_of(places.begin(), places.end(),
                                       [&](double kept) { return std::fabs(kept - at) >= gap; });
        // A candidate the axis does not show is not kept, so it blocks nothing that comes after
        // it.
        if ((shows == nullptr || shows(value)) && roomy) {
            ticks.push_back(value);
            places.push_back(at);
        }
    }
    return ticks;
}

std::vector<double> svgRoundValues(double lowest, double highest) {
    std::vector<double> values;
    // Powers step by one from lowest. For example, -1 to 1 gives 0.1, 0.2, 0.5, 1, 2, 5, 10, 20,
    // 50.
    for (double power = lowest; power <= highest; power += 1.0) {
        for (const double multiple : roundMultiples) {
            values.push_back(multiple * std::pow(10.0, power));
        }
    }
    return values;
}

double svgRoundStep(double least) {
    // This takes the power of ten at or below least, then the first multiple that reaches least.
    // Least 30 gives power 10, passes 10 and 20, and returns 50. Least 60 passes 50 and falls
    // through to 100.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double multiple : roundMultiples) {
        if (multiple * power >= least) {
            return multiple * power;
        }
    }
    return 10.0 * power;
}
