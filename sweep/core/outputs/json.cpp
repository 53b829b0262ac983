// The sweep's record: the model's cases, answer, effects and fits filled into the record owner's
// types, which write the JSON.
#include "sweep/core/deciding/answertest.h"
#include "sweep/core/outputs/files.h"

#include "sweeprecord/sweeprecord.h"

#include <string>

// The record's names are taken by the sweep's enums' values.
static_assert(static_cast<int>(statusGood) == recordOk &&
                  static_cast<int>(statusWrong) == recordWrong &&
                  static_cast<int>(statusUndefined) == recordUndefined &&
                  static_cast<int>(statusUnsupported) == recordUnsupported &&
                  static_cast<int>(statusCrashed) == recordCrashed &&
                  static_cast<int>(statusHung) == recordHung,
              "the sweep's statuses in the record's order");
// Verdicts go to the record as plain values (c.verdict is passed on unconverted below), so each
// sweep verdict must equal the record's verdict of the same meaning; a reordering on either side
// stops the build here instead of mislabelling verdicts in the JSON.
static_assert(static_cast<int>(verdictWithin) == recordWithin &&
                  static_cast<int>(verdictUndecided) == recordUndecided &&
                  static_cast<int>(verdictSlower) == recordSlower &&
                  static_cast<int>(verdictOut) == recordOut &&
                  static_cast<int>(verdictAbout) == recordAbout &&
                  static_cast<int>(verdictCannotTell) == recordCannotTell,
              "the answer's verdicts in the record's order");

namespace {

// Starts from the described environment, adds each API's key/value lines in the order of
// e.apiParts, then the run's settings and the deciding constants tieMargin and significanceLevel,
// so the record carries the thresholds its answer was judged by.
RecordEnvironment environmentOf(const Environment& e) {
    // An empty selection is written as "grid"; any non-empty text is kept as given.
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
    // Fixed text, not derived from the test code, so a change to how ties are decided must be
    // matched here by hand.
    r.tieTest = "Yuen's trimmed-mean t on per-block log ratios, its scale pooled over the "
                "question and the spread between processes allowed for, or the sign test where "
                "the A/A pairs show two modes; one-sided, looks at 3 to 64 duels with the level "
                "split over them; Holm for as fast, Benjamini-Hochberg for slower and out";
    return r;
}

// Cases are named through m.cases by index, and the size is written as width "x" height, e.g. 640
// and 480 give "640x480".
RecordAnswer recordAnswerOf(const SweepModel& m, const QuestionAnswer& a) {
    auto name = [&](int index) { return m.cases[index].record.name; };
    RecordAnswer answer;
    answer.question = questionKeys[a.question];
    answer.load = loadNames[a.load];
    answer.size = std::to_string(a.width) + "x" + std::to_string(a.height);
    // A null image pointer is written as an empty string.
    answer.image = a.image != nullptr ? a.image : "";
    answer.fastest = name(a.fastest);
    answer.settled = a.settled;
    answer.rounds = a.rounds;
    answer.fastestLow = a.fastestLow;
    answer.fastestHigh = a.fastestHigh;
    answer.test = answerTestNames[a.test];
    answer.others.reserve(a.others.size());
    // Every other candidate lands in others; it is also listed in tied when isTied holds and in
    // undecided when its verdict is undecided, so one name can appear in two lists.
    for (const Candidate& c : a.others) {
        if (isTied(c)) {
            answer.tied.push_back(name(c.result));
        }
        if (c.verdict == verdictUndecided) {
            answer.undecided.push_back(name(c.result));
        }
        answer.others.push_back({name(c.result), c.verdict, c.ratio, c.sharedRounds, c.pSlower,
                                 c.pWithin, c.low, c.high, c.pOut, c.bandLow, c.bandHigh});
    }
    return answer;
}

// One band per answer, pushed alongside it, so record.noise lines up index by index with
// record.answers.
RecordNoise bandOf(const QuestionAnswer& a) {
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
    return band;
}

// The record's casePart: a case's text as of its last run, empty for a case that has not run.
std::string recordPart(const CaseResult& result) {
    return recordCaseText(caseViewOf(result));
}

// The parts arrive in the results' order and pass to recordJson unchanged.
std::string recordWhole(const SweepModel& model, const std::vector<std::string>& parts) {
    return recordJson(model, parts);
}

} // namespace

// Returns "" for a case that has not run, as FileOutput's casePart requires.
std::string recordCaseText(const CaseView& view) {
    return view.run ? recordCaseText(view.record) : "";
}

// The case texts go to recordText as already-written text rather than being rebuilt from the
// model, so parts kept from earlier runs are reused as they are.
std::string recordJson(const SweepModel& m, const std::vector<std::string>& caseTexts) {
    SweepRecord record;
    record.formatVersion = recordFormatVersion;
    record.environment = environmentOf(m.environment);
    record.roundsRun = m.roundsRun;
    record.answers.reserve(m.answers.size());
    record.noise.reserve(m.answers.size());
    for (const QuestionAnswer& a : m.answers) {
        record.answers.push_back(recordAnswerOf(m, a));
        record.noise.push_back(bandOf(a));
    }
    // Effects are copied field by field, in the model's order.
    for (const Effect& e : m.effects) {
        record.effects.push_back(
            {e.factor, e.level, e.against, e.ratio, e.low, e.high, e.n, e.noDifference});
    }
    record.fits = m.fits;
    return recordText(record, caseTexts);
}

// For callers holding results rather than a model: builds the model, then each case's text afresh
// in the model's order, the same route recordOutput takes piece by piece.
std::string recordJson(const std::vector<CaseResult>& results,
                       const std::vector<QuestionAnswer>& answers, const Environment& environment,
                       int roundsRun) {
    const SweepModel model = sweepModelOf(results, answers, environment, roundsRun);
    std::vector<std::string> caseTexts;
    caseTexts.reserve(model.cases.size());
    for (const CaseView& v : model.cases) {
        caseTexts.push_back(recordCaseText(v));
    }
    return recordJson(model, caseTexts);
}

// Not costly, so the record is rewritten after every run from the parts kept, one per case.
const FileOutput recordOutput = {
    "--json", "also write the record (environment, figures per round, answer) to FILE", recordPart,
    recordWhole, false};
