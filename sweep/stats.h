// Figures from repeated measurements: median and range, the least-squares line, the tie rule.
#pragma once

#include <vector>

// The median of some values with the lowest and the highest.
struct Spread {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
};
Spread spreadOf(std::vector<double> values);

// A line y = fixed + slope * x through points, by least squares, each square weighted (1 for
// every point when `weights` is empty).
struct LineFit {
    bool valid = false; // at least two distinct x
    double fixed = 0.0;
    double slope = 0.0;
};
LineFit leastSquares(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<double>& weights = {});

// Two measurements are tied when their ranges overlap: the difference is inside the noise.
bool tied(const Spread& a, const Spread& b);

// The best of some candidates (the highest median, or the lowest when `lowerIsBetter`) and
// every other candidate tied with it, best first by median; empty without candidates.
struct Ranking {
    int best = -1;
    std::vector<int> ties;
};
Ranking bestOf(const std::vector<Spread>& candidates, bool lowerIsBetter);
