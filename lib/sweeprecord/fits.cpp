// The paths' fits of time per read against pixels, which the record holds and the charts draw.
#include "sweeprecord/sweeprecord.h"

#include "stats/stats.h"

#include <algorithm>

// Cases are grouped by path in the order paths are first met, keeping one case per side. Seconds
// are then fitted against pixels for each path that has at least four sides.
std::vector<RecordFit> pathFitsOf(const std::vector<RecordCase>& cases,
                                  const std::vector<bool>& chosen) {
    std::vector<std::string> order;
    std::vector<std::vector<const RecordCase*>> members;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RecordCase& c = cases[i];
        // A case is kept only if the mask chose it (every case when the mask is empty), it ran ok,
        // it is square and it has seconds. Being square, a width stands for its whole size.
        if ((!chosen.empty() && !chosen[i]) || c.status != recordOk || c.width != c.height ||
            c.seconds.empty()) {
            continue;
        }
        // A linear search keeps paths in first-met order; at equals order.size() when the path is
        // new.
        const std::size_t at =
            static_cast<std::size_t>(std::find(order.begin(), order.end(), c.path) - order.begin());
        if (at == order.size()) {
            order.push_back(c.path);
            members.emplace_back();
        }
        std::vector<const RecordCase*>& path = members[at];
        // The same size with another pack alignment: the first stands for it.
        const bool sideTaken = std::any_of(
            path.begin(), path.end(), [&](const RecordCase* m) { return m->width == c.width; });
        if (!sideTaken) {
            path.push_back(&c);
        }
    }
    // A path with fewer than four distinct sides is left out of the result altogether.
    const std::size_t fewestSides = 4;
    std::vector<RecordFit> fits;
    for (std::size_t p = 0; p < order.size(); ++p) {
        std::vector<const RecordCase*>& path = members[p];
        if (path.size() < fewestSides) {
            continue;
        }
        // Sorting by side makes sides and mpix rise, so back() is the largest case; its bytes per
        // pixel and memcpy rate stand for the path.
        std::stable_sort(path.begin(), path.end(), [](const RecordCase* a, const RecordCase* b) {
            return a->width < b->width;
        });
        RecordFit fit;
        fit.path = order[p];
        fit.bytesPerPixel = path.back()->bytesPerPixel;
        fit.memcpyBytesPerSecond = path.back()->memcpyBytesPerSecond;
        std::vector<double> pixels;
        std::vector<double> seconds;
        std::vector<double> weights;
        pixels.reserve(path.size());
        seconds.reserve(path.size());
        weights.reserve(path.size());
        fit.sides.reserve(path.size());
        fit.mpix.reserve(path.size());
        for (const RecordCase* m : path) {
            const double s = medianOf(m->seconds);
            fit.sides.push_back(m->width);
            fit.mpix.push_back(medianOf(m->mpix));
            pixels.push_back(static_cast<double>(m->width) * m->height);
            seconds.push_back(s);
            // Weighting each point by the inverse square of its median time makes the fit weigh
            // relative error. A 1 ms point counts a million times as much as a 1 s one.
            weights.push_back(1.0 / (s * s));
        }
        const LineFit line = leastSquares(pixels, seconds, weights);
        fit.valid = line.valid;
        fit.fixedSeconds = line.fixed;
        fit.secondsPerPixel = line.slope;
        // Rates are derived only from a positive slope. For example, 4 bytes per pixel at 1e-9
        // seconds per pixel gives 4e9 bytes a second; with memcpy at 8e9, the share is 0.5.
        if (line.slope > 0.0) {
            fit.bytesPerSecond = fit.bytesPerPixel / line.slope;
            fit.memcpyShare = fit.memcpyBytesPerSecond > 0.0
                                  ? fit.bytesPerSecond / fit.memcpyBytesPerSecond
                                  : 0.0;
        }
        fits.push_back(std::move(fit));
    }
    return fits;
}
