// The sweep's results in the record's terms: its cases, answer, effects and fits filled into the
// record owner's types, which write the JSON.
#include "sweep/core/outputs/files.h"

#include "sweep/core/deciding/effects.h"
#include "sweeprecord/sweeprecord.h"

#include <string>

// The record's names are taken by the sweep's enums' values.
static_assert(static_cast<int>(statusGood) == recordOk &&
                  static_cast<int>(statusWrong) == recordWrong &&
                  static_cast<int>(statusUndefined) == recordUndefined &&
                  static_cast<int>(statusUnsupported) == recordUnsupported,
              "the sweep's statuses in the record's order");
static_assert(static_cast<int>(verdictWithin) == recordWithin &&
                  static_cast<int>(verdictUndecided) == recordUndecided &&
                  static_cast<int>(verdictSlower) == recordSlower &&
                  static_cast<int>(verdictOut) == recordOut,
              "the answer's verdicts in the record's order");

namespace {

// The enum's name as the CSV writes it, without the preferred mark.
std::string halfOfLabel(const Case& c, bool type) {
    std::string label = formatLabel(c.format);
    const std::size_t slash = label.find('/');
    if (slash == std::string::npos) {
        return label;
    }
    std::string text = type ? label.substr(slash + 1) : label.substr(0, slash);
    text.resize(std::min(text.size(), text.find('(')));
    return text;
}

RecordEnvironment environmentOf(const Environment& e) {
    auto orGrid = [](const std::string& given) { return given.empty() ? "grid" : given; };
    RecordEnvironment r = e.described;
    for (const ApiEnvironment& part : e.apiParts) {
        RecordApiLines lines;
        lines.api = part.api;
        for (const EnvironmentLine& line : part.lines) {
            lines.lines.push_back({line.key, line.value});
        }
        r.apiLines.push_back(std::move(lines));
    }
    r.date = e.date;
    r.programVersion = e.programVersion;
    r.seed = e.seed;
    r.quick = e.quick;
    r.sources = orGrid(e.sources);
    r.formats = orGrid(e.formats);
    r.methods = orGrid(e.methods);
    r.sizes = orGrid(e.sizes);
    r.loads = orGrid(e.loads);
    r.apis = orGrid(e.apis);
    r.cases = e.cases;
    r.screeningRounds = e.screeningRounds;
    r.secondsPerRound = e.secondsPerRound;
    r.budgetSeconds = e.budget;
    r.forFrame = e.forFrame;
    r.fps = e.fps;
    r.tieMargin = tieMargin;
    r.significanceLevel = significanceLevel;
    r.tieTest = "Wilcoxon signed-rank on per-round log ratios, one-sided, Holm-corrected";
    return r;
}

std::vector<RecordCase> recordCasesOf(const std::vector<CaseResult>& results) {
    std::vector<RecordCase> cases;
    cases.reserve(results.size());
    for (const CaseResult& r : results) {
        cases.push_back(recordCaseOf(r));
    }
    return cases;
}

} // namespace

RecordCase recordCaseOf(const CaseResult& result) {
    const Case& c = result.c;
    const double pixels = static_cast<double>(c.width) * c.height;
    RecordCase r;
    r.api = c.api->name;
    r.name = caseLabel(c);
    r.path = pathLabel(c);
    r.source = sourceOf(c).name;
    r.format = halfOfLabel(c, false);
    r.type = halfOfLabel(c, true);
    r.preferred = c.format == preferredFormat;
    r.method = methodOf(c).name;
    r.width = c.width;
    r.height = c.height;
    r.alignment = c.alignment;
    r.load = loadNames[c.load];
    r.bytesPerPixel = pixelFormats[c.format].bytesPerPixel;
    r.status = result.status;
    r.detail = result.detail;
    r.rounds = result.rounds;
    r.blocks = result.blocks;
    r.reads = result.reads;
    r.seconds = result.secondsPerRead;
    r.blockedSeconds = result.blockedPerRead;
    r.mpix.reserve(result.secondsPerRead.size());
    r.blockedShare.reserve(result.secondsPerRead.size());
    for (std::size_t i = 0; i < result.secondsPerRead.size(); ++i) {
        r.mpix.push_back(pixels / result.secondsPerRead[i] / 1e6);
        r.blockedShare.push_back(result.blockedPerRead[i] / result.secondsPerRead[i]);
    }
    r.memcpyBytesPerSecond = result.memcpyBytesPerSecond;
    if (!result.gpuCopyPerRead.empty()) {
        r.gpuCopySeconds = medianOf(result.gpuCopyPerRead);
    }
    if (!result.hostCopyPerRead.empty()) {
        r.hostCopySeconds = medianOf(result.hostCopyPerRead);
    }
    return r;
}

std::string recordCaseText(const CaseResult& result) {
    return hasRun(result) ? recordCaseText(recordCaseOf(result)) : "";
}

std::string recordJson(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, const Environment& environment,
                       int roundsRun) {
    std::vector<std::string> caseTexts;
    caseTexts.reserve(results.size());
    for (const CaseResult& r : results) {
        caseTexts.push_back(recordCaseText(r));
    }
    return recordJson(results, answers, environment, roundsRun, caseTexts);
}

std::string recordJson(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, const Environment& environment,
                       int roundsRun, const std::vector<std::string>& caseTexts) {
    SweepRecord record;
    record.formatVersion = recordFormatVersion;
    record.environment = environmentOf(environment);
    record.roundsRun = roundsRun;
    auto name = [&](int index) { return caseLabel(results[index].c); };
    record.answers.reserve(answers.size());
    record.noise.reserve(answers.size());
    for (const QuestionAnswer& a : answers) {
        RecordAnswer answer;
        answer.question = questionKeys[a.question];
        answer.load = loadNames[a.load];
        answer.size = std::to_string(a.width) + "x" + std::to_string(a.height);
        answer.image = a.image != nullptr ? a.image : "";
        answer.fastest = name(a.fastest);
        answer.settled = a.settled;
        answer.rounds = a.rounds;
        answer.others.reserve(a.others.size());
        for (const Candidate& c : a.others) {
            if (isTied(c)) {
                answer.tied.push_back(name(c.result));
            }
            if (c.verdict == verdictUndecided) {
                answer.undecided.push_back(name(c.result));
            }
            answer.others.push_back(
                {name(c.result), c.verdict, c.ratio, c.sharedRounds, c.pSlower, c.pWithin});
        }
        record.answers.push_back(std::move(answer));
        RecordNoise band;
        band.question = questionKeys[a.question];
        band.load = loadNames[a.load];
        band.ratios = a.noiseRatios;
        band.tooNoisy = a.tooNoisy;
        band.median = a.noise.median;
        band.low = a.noise.low;
        band.high = a.noise.high;
        band.quarter = a.noiseQuarter;
        band.threeQuarters = a.noiseThreeQuarters;
        record.noise.push_back(std::move(band));
    }
    for (const Effect& e : effectsOf(results)) {
        record.effects.push_back(
            {e.factor, e.level, e.against, e.ratio, e.low, e.high, e.n, e.noDifference});
    }
    record.fits = pathFitsOf(recordCasesOf(results));
    return recordText(record, caseTexts);
}

std::vector<PathFit> pathFits(const std::vector<CaseResult>& results) {
    std::vector<PathFit> paths;
    for (const RecordFit& f : pathFitsOf(recordCasesOf(results))) {
        PathFit p;
        p.label = f.path;
        p.bytesPerPixel = f.bytesPerPixel;
        p.fit.valid = f.valid;
        p.fit.fixed = f.fixedSeconds;
        p.fit.slope = f.secondsPerPixel;
        p.sides.assign(f.sides.begin(), f.sides.end());
        p.mpix = f.mpix;
        p.memcpyBytesPerSecond = f.memcpyBytesPerSecond;
        paths.push_back(std::move(p));
    }
    return paths;
}

static std::string recordWhole(const SweepView& view, const std::vector<std::string>& parts) {
    return recordJson(view.results, view.answers, view.environment, view.roundsRun, parts);
}

const FileOutput recordOutput = {
    "--json", "also write the record (environment, figures per round, answer) to FILE",
    recordCaseText, recordWhole, false};
