// The sweep's outputs' model: each case's labels and figures, the effects, the fits and the
// paths the answer names, computed once a write.
#include "sweep/core/outputs/model.h"

#include "sweep/core/apis/api.h"

#include <algorithm>

namespace {

// Half of the format's label as the CSV and the record write it, without the preferred mark:
// the channels' enum's name, or the type's.
std::string halfOfLabel(const CaseResult& result, bool type) {
    // Splits the label at its first slash: with "RGBA/UNSIGNED_BYTE" the format half is "RGBA" and
    // the type half "UNSIGNED_BYTE".
    std::string label = formatLabel(result.preferred, result.c.format);
    const std::size_t slash = label.find('/');
    // With no slash both halves are the whole label, and no parenthesised part is cut from it.
    if (slash == std::string::npos) {
        return label;
    }
    std::string text = type ? label.substr(slash + 1) : label.substr(0, slash);
    // Cuts the half at its first '(', if any: find gives npos when there is none, and npos is
    // larger than the size, so the min keeps the whole text.
    text.resize(std::min(text.size(), text.find('(')));
    return text;
}

// A case as the record holds it, with the figures of its rounds.
RecordCase recordCaseOf(const CaseResult& result, const RoundFigures& rounds) {
    const Case& c = result.c;
    RecordCase r;
    r.api = c.api->name;
    r.name = caseLabel(result);
    r.path = pathLabel(result);
    r.source = sourceOf(c).name;
    r.format = halfOfLabel(result, false);
    r.type = halfOfLabel(result, true);
    // The halves above leave the preferred mark out; the record keeps it here as a flag instead.
    r.preferred = c.format == preferredFormat;
    r.method = methodOf(c).name;
    r.width = c.width;
    r.height = c.height;
    r.alignment = c.alignment;
    r.load = loadNames[c.load];
    r.bytesPerPixel = formatOf(result).bytesPerPixel;
    r.status = result.status;
    r.detail = result.detail;
    r.rounds = result.rounds;
    r.blocks = result.blocks;
    r.processes = result.processes;
    r.reads = result.reads;
    r.seconds = result.secondsPerRead;
    r.blockedSeconds = result.blockedPerRead;
    // Per-round Mpix/s and blocked shares come from the rounds caseViewOf already computed, not
    // from a second pass over the result.
    r.mpix = rounds.mpix;
    r.blockedShare = rounds.blockedShare;
    r.memcpyBytesPerSecond = result.memcpyBytesPerSecond;
    // The split read's medians are set only when the API measured that part; otherwise they stay
    // as RecordCase initialises them.
    if (!result.gpuCopyPerRead.empty()) {
        r.gpuCopySeconds = medianOf(result.gpuCopyPerRead);
    }
    if (!result.hostCopyPerRead.empty()) {
        r.hostCopySeconds = medianOf(result.hostCopyPerRead);
    }
    return r;
}

// Reduces each per-round series to its spread; the blocked share is the median of the per-round
// shares, not a ratio of medians.
Figures figuresFrom(const RoundFigures& rounds, double memcpyBytesPerSecond) {
    Figures f;
    f.microsPerRead = spreadOf(rounds.micros);
    f.mpix = spreadOf(rounds.mpix);
    f.mb = spreadOf(rounds.mb);
    f.blockedMicros = spreadOf(rounds.blockedMicros);
    f.blockedShare = spreadOf(rounds.blockedShare).median;
    // MB/s counts millions of bytes, hence the 1e6: a median of 2000 MB/s against memcpy's 8e9
    // bytes a second gives 0.25. An unmeasured memcpy leaves 0.
    if (memcpyBytesPerSecond > 0.0) {
        f.memcpyShare = f.mb.median * 1e6 / memcpyBytesPerSecond;
    }
    return f;
}

// A question's figure as the answer shows it, over the rounds.
Spread questionSpread(const CaseResult& r, int question) {
    // Each round's seconds go through shownFigure, so the spread is in the unit the answer prints
    // (Mpix/s or microseconds), not in seconds.
    std::vector<double> shown;
    for (const double seconds : questionFigures(r, question)) {
        shown.push_back(shownFigure(r, question, seconds));
    }
    return spreadOf(shown);
}

PathFit pathFitOf(const RecordFit& f) {
    PathFit p;
    p.label = f.path;
    p.bytesPerPixel = f.bytesPerPixel;
    p.fit.valid = f.valid;
    p.fit.fixed = f.fixedSeconds;
    p.fit.slope = f.secondsPerPixel;
    p.sides.assign(f.sides.begin(), f.sides.end());
    p.mpix = f.mpix;
    p.memcpyBytesPerSecond = f.memcpyBytesPerSecond;
    p.sloped = p.fit.slope > 0.0;
    // The slope is seconds per pixel, so bytes per pixel over it is bytes a second: 4 bytes at
    // 1e-9 s a pixel gives 4e9 B/s, that is 4000 MB/s.
    p.megabytesPerSecond = p.sloped ? p.bytesPerPixel / p.fit.slope / 1e6 : 0.0;
    // Against memcpy's 8e9 B/s that 4000 MB/s gives 50; without a positive slope or a measured
    // memcpy the percentage keeps its default of -1.
    if (p.sloped && p.memcpyBytesPerSecond > 0.0) {
        p.memcpyPercent = 100.0 * p.megabytesPerSecond * 1e6 / p.memcpyBytesPerSecond;
    }
    return p;
}

std::vector<RecordCase> recordsOf(const std::vector<CaseView>& cases) {
    std::vector<RecordCase> records;
    records.reserve(cases.size());
    for (const CaseView& c : cases) {
        records.push_back(c.record);
    }
    return records;
}

// The paths the answer names: each question's fastest and those tied to it.
std::vector<std::string> answerPaths(const std::vector<CaseView>& cases,
                                     const std::vector<QuestionAnswer>& answers) {
    std::vector<std::string> paths;
    for (const QuestionAnswer& a : answers) {
        // A negative fastest means the question has none. A path may be pushed more than once,
        // which the std::find over the list tolerates.
        if (a.fastest >= 0) {
            paths.push_back(cases[a.fastest].record.path);
        }
        for (const Candidate& c : a.others) {
            if (isTied(c)) {
                paths.push_back(cases[c.result].record.path);
            }
        }
    }
    return paths;
}

} // namespace

std::string pathLabel(const CaseResult& result) {
    const Case& c = result.c;
    return apiPrefix(c) + sourceOf(c).name + " " + formatLabel(result.preferred, c.format) + " " +
           methodOf(c).name + " " + loadNames[c.load];
}

bool hasRun(const CaseResult& result) {
    // A case with a status other than good counts as run even with no rounds, so its failure shows
    // in the outputs.
    return !result.rounds.empty() || result.status != statusGood;
}

RoundFigures roundFiguresOf(const CaseResult& result) {
    RoundFigures f;
    // Pixels are multiplied in double so that a large width times height cannot overflow an int:
    // 256x256 gives 65536.
    const double pixels = static_cast<double>(result.c.width) * result.c.height;
    const double bytes = pixels * formatOf(result).bytesPerPixel;
    const double memcpy = result.memcpyBytesPerSecond;
    // One entry per measured round, with blockedPerRead read at the same index. At 65536 pixels, 4
    // bytes each, and 1 ms a read: 65.536 Mpix/s and 262.144 MB/s.
    for (std::size_t i = 0; i < result.secondsPerRead.size(); ++i) {
        const double seconds = result.secondsPerRead[i];
        f.micros.push_back(seconds * 1e6);
        f.mpix.push_back(pixels / seconds / 1e6);
        f.mb.push_back(bytes / seconds / 1e6);
        f.blockedMicros.push_back(result.blockedPerRead[i] * 1e6);
        f.blockedShare.push_back(result.blockedPerRead[i] / seconds);
        f.memcpyShare.push_back(memcpy > 0.0 ? bytes / seconds / memcpy : 0.0);
    }
    return f;
}

Figures figuresOf(const CaseResult& result) {
    return figuresFrom(roundFiguresOf(result), result.memcpyBytesPerSecond);
}

CaseView caseViewOf(const CaseResult& result) {
    const Case& c = result.c;
    CaseView v;
    v.run = hasRun(result);
    v.measured = !result.secondsPerRead.empty();
    v.source = sourceOf(c).name;
    v.format = formatLabel(result.preferred, c.format);
    v.method = methodOf(c).name;
    v.size = sizeLabel(c);
    v.load = loadNames[c.load];
    v.asynchronous = methodOf(c).asynchronous;
    v.rounds = roundFiguresOf(result);
    v.figures = figuresFrom(v.rounds, result.memcpyBytesPerSecond);
    // Medians, the interval and the questions' spreads are filled only for cases with a measured
    // round; the others keep their defaults.
    if (v.measured) {
        v.medianSeconds = medianOf(result.secondsPerRead);
        v.secondsInterval = medianInterval(result.secondsPerRead);
        v.medianBlockedSeconds = medianOf(result.blockedPerRead);
        for (int q = 0; q < questionCount; ++q) {
            v.questions[q] = questionSpread(result, q);
        }
    }
    v.record = recordCaseOf(result, v.rounds);
    return v;
}

std::vector<PathFit> pathFits(const std::vector<CaseResult>& results) {
    std::vector<CaseView> cases;
    cases.reserve(results.size());
    // Views are built for every result, run or not, since the fits are worked out from the records
    // the views carry.
    for (const CaseResult& r : results) {
        cases.push_back(caseViewOf(r));
    }
    std::vector<PathFit> paths;
    for (const RecordFit& f : pathFitsOf(recordsOf(cases))) {
        paths.push_back(pathFitOf(f));
    }
    return paths;
}

SweepModel sweepModelOf(const std::vector<CaseResult>& results,
                        const std::vector<QuestionAnswer>& answers, const Environment& environment,
                        int roundsRun, double fps) {
    // The first three members are references bound to the arguments, so the results, answers and
    // environment must outlive the model.
    SweepModel m{results, answers, environment, roundsRun, fps, {}, {}, {}, {}, {}, {}};
    m.cases.reserve(results.size());
    for (const CaseResult& r : results) {
        m.cases.push_back(caseViewOf(r));
    }
    m.effects = effectsOf(results);
    m.fits = pathFitsOf(recordsOf(m.cases));
    const std::vector<std::string> named = answerPaths(m.cases, answers);
    // paths and pathAnswers grow together, one entry per fit in the fits' order, so index k of
    // each describes the same path.
    for (const RecordFit& f : m.fits) {
        m.paths.push_back(pathFitOf(f));
        m.pathAnswers.push_back(std::find(named.begin(), named.end(), f.path) != named.end());
    }
    std::vector<std::string> compared;
    // The images that some question's fastest case hands over; any image of the results outside
    // this list is reported as not compared.
    for (const QuestionAnswer& a : answers) {
        if (a.fastest >= 0) {
            compared.emplace_back(formatOf(results[a.fastest]).image);
        }
    }
    for (const std::string& image : imagesOf(results)) {
        if (std::find(compared.begin(), compared.end(), image) == compared.end()) {
            m.imagesNotCompared.push_back(image);
        }
    }
    return m;
}
