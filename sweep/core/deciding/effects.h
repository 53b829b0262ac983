// What matters: the grid is a factorial design, so each factor's effect on the time per read is
// estimated from the cases that differ only in that factor, paired, level against level.
#pragma once

#include "sweep/core/measuring/results.h"

#include <string>
#include <vector>

// One level of a factor against the factor's best level: the median over the pairs of cases that
// differ only in the factor of the time per read of one over the other's, with a distribution-free
// 95 % interval (the pairs' range when they are too few for one).
struct Effect {
    const char* factor = ""; // "source", "format", "method", "alignment", "load", "api"
    std::string level, against;
    double ratio = 1.0;
    double low = 1.0;
    double high = 1.0;
    int n = 0;                 // pairs of cases
    bool noDifference = false; // the interval holds no change, or lies within the tie margin
};

// Every factor with two levels or more among the checked cases, each level but the best against
// the best (the level whose cases are fastest against the others of their pairs), factor by factor,
// and a method against the one its row says it stands in for, where neither is the best; then the
// API, each one's fastest path against the other's for the same pixels.
std::vector<Effect> effectsOf(const std::vector<CaseResult>& results);
