// Case lines, progress, the answer and the fits, the CSV rows and the SVG chart.
#include "sweep/output.h"

#include "sweep/pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// A figure with three significant digits or more, without a long tail of decimals.
std::string figure(double value) {
    if (value < 0.0) {
        return "-" + figure(-value);
    }
    if (value >= 100.0) {
        return printed("%.0f", value);
    }
    if (value >= 10.0) {
        return printed("%.1f", value);
    }
    return printed("%.2f", value);
}

// A share in per cent, with a decimal below 10 %.
std::string share(double fraction) {
    return printed(fraction < 0.1 ? "%.1f%%" : "%.0f%%", 100.0 * fraction);
}

std::string withRange(const Spread& s) {
    return figure(s.median) + " (" + figure(s.low) + " to " + figure(s.high) + ")";
}

std::string pathLabel(const Case& c) {
    return std::string(sourceNames[c.source]) + " " + formatLabel(c.format) + " " +
           methodNames[c.method] + " " + loadNames[c.load];
}

bool bufferMethod(int method) {
    return method != methodSync && method != methodGetTex;
}

bool samePath(const Case& a, const Case& b) {
    return a.source == b.source && a.format == b.format && a.method == b.method && a.load == b.load;
}

} // namespace

Figures figuresOf(const CaseResult& result) {
    Figures f;
    const double pixels = static_cast<double>(result.c.width) * result.c.height;
    const double bytes = pixels * pixelFormats[result.c.format].bytesPerPixel;
    std::vector<double> micros;
    std::vector<double> mpix;
    std::vector<double> mb;
    std::vector<double> blocked;
    std::vector<double> shares;
    for (std::size_t i = 0; i < result.secondsPerRead.size(); ++i) {
        const double seconds = result.secondsPerRead[i];
        micros.push_back(seconds * 1e6);
        mpix.push_back(pixels / seconds / 1e6);
        mb.push_back(bytes / seconds / 1e6);
        blocked.push_back(result.blockedPerRead[i] * 1e6);
        shares.push_back(result.blockedPerRead[i] / seconds);
    }
    f.microsPerRead = spreadOf(micros);
    f.mpix = spreadOf(mpix);
    f.mb = spreadOf(mb);
    f.blockedMicros = spreadOf(blocked);
    f.blockedShare = spreadOf(shares).median;
    if (result.memcpyBytesPerSecond > 0.0) {
        f.memcpyShare = f.mb.median * 1e6 / result.memcpyBytesPerSecond;
    }
    return f;
}

std::string caseLine(const CaseResult& result) {
    const Case& c = result.c;
    std::string line = padded(sourceNames[c.source], 12) + padded(formatLabel(c.format), 36) +
                       padded(methodNames[c.method], 11) + padded(sizeLabel(c), 12) +
                       padded(loadNames[c.load], 5);
    if (!result.secondsPerRead.empty()) {
        const Figures f = figuresOf(result);
        line += padded(withRange(f.mpix) + " Mpix/s", 32) +
                padded(figure(f.mb.median) + " MB/s", 13) +
                padded(figure(f.microsPerRead.median) + " us", 12) +
                padded("blocked " + printed("%.0f", 100.0 * f.blockedShare) + "%", 13) +
                padded("memcpy " + share(f.memcpyShare), 13);
    }
    line += statusNames[result.status];
    if (!result.detail.empty()) {
        line += ": " + result.detail;
    } else if (result.status == statusGood && bufferMethod(c.method) &&
               figuresOf(result).blockedShare > 0.5) {
        line += " (not asynchronous)";
    }
    return line + "\n";
}

std::string progressText(int done, int total, double secondsLeft) {
    return "case " + std::to_string(done) + " of " + std::to_string(total) + ", about " +
           printed("%.0f", secondsLeft) + " s left";
}

std::vector<PathFit> pathFits(const std::vector<CaseResult>& results) {
    std::vector<PathFit> fits;
    std::vector<bool> used(results.size(), false);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (used[i]) {
            continue;
        }
        // The square sizes of this path, checked good, one figure per size.
        std::vector<const CaseResult*> members;
        for (std::size_t j = i; j < results.size(); ++j) {
            const CaseResult& r = results[j];
            if (samePath(r.c, results[i].c)) {
                used[j] = true;
                if (r.status == statusGood && r.c.width == r.c.height) {
                    members.push_back(&r);
                }
            }
        }
        std::sort(members.begin(), members.end(),
                  [](const CaseResult* a, const CaseResult* b) { return a->c.width < b->c.width; });
        PathFit path;
        std::vector<double> pixels;
        std::vector<double> seconds;
        for (const CaseResult* r : members) {
            if (!path.sides.empty() && path.sides.back() == r->c.width) {
                continue; // the same size with another pack alignment
            }
            const Figures f = figuresOf(*r);
            path.sides.push_back(r->c.width);
            path.mpix.push_back(f.mpix.median);
            pixels.push_back(static_cast<double>(r->c.width) * r->c.height);
            seconds.push_back(f.microsPerRead.median / 1e6);
            path.memcpyBytesPerSecond = r->memcpyBytesPerSecond;
        }
        if (path.sides.size() < 4) {
            continue;
        }
        path.label = pathLabel(results[i].c);
        path.bytesPerPixel = pixelFormats[results[i].c.format].bytesPerPixel;
        // Relative errors: the small sizes' microseconds count as much as the large ones'
        // milliseconds, which would otherwise decide the fixed cost alone.
        std::vector<double> weights;
        weights.reserve(seconds.size());
        for (const double s : seconds) {
            weights.push_back(1.0 / (s * s));
        }
        path.fit = leastSquares(pixels, seconds, weights);
        fits.push_back(path);
    }
    return fits;
}

namespace {

// One question of the answer: the candidates it ranks and how each is shown.
std::string answerOf(const std::string& question, const std::vector<const CaseResult*>& cases,
                     const std::vector<Spread>& values, bool lowerIsBetter, const char* unit) {
    std::string text = question + ":\n";
    const Ranking ranking = bestOf(values, lowerIsBetter);
    if (ranking.best < 0) {
        return text + "  no checked case\n";
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"  fastest", pathLabel(cases[ranking.best]->c),
                    withRange(values[ranking.best]) + " " + unit});
    for (const int t : ranking.ties) {
        rows.push_back({"  tied", pathLabel(cases[t]->c), withRange(values[t]) + " " + unit});
    }
    std::size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row[1].size());
    }
    for (const auto& row : rows) {
        text += padded(row[0], 10) + padded(row[1], width + 2) + row[2] + "\n";
    }
    return text;
}

} // namespace

std::string answerText(const std::vector<CaseResult>& results) {
    std::string text =
        "\nAnswer (checked cases only; \"tied\": its range overlaps the fastest's)\n";
    // Each load answers apart: a draw before every read is what a renderer pays, the idle
    // transfer is what the read alone costs, and the idle cases would win every question.
    for (int load = 0; load < loadCount; ++load) {
        long long largest = 0;
        for (const CaseResult& r : results) {
            if (r.status == statusGood && r.c.load == load) {
                largest = std::max(largest, static_cast<long long>(r.c.width) * r.c.height);
            }
        }
        if (largest == 0) {
            continue;
        }
        std::vector<const CaseResult*> whole;
        std::vector<Spread> wholeRates;
        std::vector<const CaseResult*> at256;
        std::vector<Spread> times;
        std::vector<Spread> blocked;
        std::string largestSize;
        for (const CaseResult& r : results) {
            if (r.status != statusGood || r.c.load != load) {
                continue;
            }
            const Figures f = figuresOf(r);
            if (static_cast<long long>(r.c.width) * r.c.height == largest) {
                whole.push_back(&r);
                wholeRates.push_back(f.mpix);
                largestSize = std::to_string(r.c.width) + "x" + std::to_string(r.c.height);
            }
            if (r.c.width == 256 && r.c.height == 256) {
                at256.push_back(&r);
                times.push_back(f.microsPerRead);
                blocked.push_back(f.blockedMicros);
            }
        }
        const std::string after = std::string(", ") + loadNames[load];
        std::string question = "Whole-frame throughput (" + largestSize;
        question += ")";
        question += after;
        text += answerOf(question, whole, wholeRates, false, "Mpix/s");
        text += answerOf("Lowest time per 256x256 read" + after, at256, times, true, "us");
        text += answerOf("Least CPU time blocked per 256x256 frame" + after, at256, blocked, true,
                         "us");
    }

    const std::vector<PathFit> fits = pathFits(results);
    text += "\nFits of time per read against pixels (four sizes or more):\n";
    if (fits.empty()) {
        return text + "  none\n";
    }
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"path", "fixed cost", "bandwidth", "of memcpy"});
    for (const PathFit& p : fits) {
        const double bandwidth =
            p.fit.slope > 0.0 ? p.bytesPerPixel / p.fit.slope / 1e6 : 0.0; // MB/s
        rows.push_back(
            {p.label, figure(p.fit.fixed * 1e6) + " us",
             p.fit.slope > 0.0 ? figure(bandwidth) + " MB/s" : "-",
             p.fit.slope > 0.0 && p.memcpyBytesPerSecond > 0.0
                 ? printed("%.0f", 100.0 * bandwidth * 1e6 / p.memcpyBytesPerSecond) + "%"
                 : "-"});
    }
    std::vector<std::size_t> widths(4, 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line = "  " + padded(row[0], widths[0] + 2);
        for (std::size_t c = 1; c < row.size(); ++c) {
            // Figures aligned on the right.
            line += std::string(widths[c] - row[c].size() + (c > 1 ? 2 : 0), ' ') + row[c];
        }
        text += line + "\n";
    }
    return text;
}

const char* const csvHeader = "source,format,type,preferred,method,width,height,alignment,load,"
                              "status,repeat,reads,seconds_per_read,mpix_per_s,mb_per_s,"
                              "blocked_share,memcpy_share,detail";

namespace {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

std::string csvText(const std::vector<CaseResult>& results) {
    std::string text = std::string(csvHeader) + "\n";
    for (const CaseResult& r : results) {
        const Case& c = r.c;
        const std::string label = formatLabel(c.format);
        const std::size_t slash = label.find('/');
        std::string type = label.substr(slash + 1);
        type.resize(std::min(type.size(), type.find('(')));
        const std::string lead = std::string(sourceNames[c.source]) + "," + label.substr(0, slash) +
                                 "," + type + "," + (c.format == preferredFormat ? "yes" : "no") +
                                 "," + methodNames[c.method] + "," + std::to_string(c.width) + "," +
                                 std::to_string(c.height) + "," + std::to_string(c.alignment) +
                                 "," + loadNames[c.load] + "," + statusNames[r.status];
        if (r.secondsPerRead.empty()) {
            text += lead + ",0,,,,,,," + csvField(r.detail) + "\n";
            continue;
        }
        const double pixels = static_cast<double>(c.width) * c.height;
        const double bytes = pixels * pixelFormats[c.format].bytesPerPixel;
        for (std::size_t i = 0; i < r.secondsPerRead.size(); ++i) {
            const double s = r.secondsPerRead[i];
            text +=
                lead + "," + std::to_string(i + 1) + "," + std::to_string(r.reads[i]) + "," +
                printed("%.9f", s) + "," + printed("%.3f", pixels / s / 1e6) + "," +
                printed("%.3f", bytes / s / 1e6) + "," + printed("%.4f", r.blockedPerRead[i] / s) +
                "," +
                printed("%.4f",
                        r.memcpyBytesPerSecond > 0.0 ? bytes / s / r.memcpyBytesPerSecond : 0.0) +
                "," + csvField(r.detail) + "\n";
        }
    }
    return text;
}
