// The JSON record of a sweep, for other programs to read: environment, cases with their figures
// per round, the A/A band and the answer.
#include "sweep/output.h"

#include "sweep/effects.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

// The enum's name as the CSV writes it, without the preferred mark.
std::string part(const Case& c, bool type) {
    std::string label = formatLabel(c.format);
    const std::size_t slash = label.find('/');
    if (slash == std::string::npos) {
        return label;
    }
    std::string text = type ? label.substr(slash + 1) : label.substr(0, slash);
    text.resize(std::min(text.size(), text.find('(')));
    return text;
}

nlohmann::json environmentJson(const Environment& e) {
    auto orGrid = [](const std::string& given) {
        return given.empty() ? nlohmann::json("grid") : nlohmann::json(given);
    };
    // Null where the window system chose the device.
    const nlohmann::json device = e.device.empty() ? nlohmann::json() : nlohmann::json(e.device);
    const nlohmann::json deviceNumber =
        e.deviceNumber < 0 ? nlohmann::json() : nlohmann::json(e.deviceNumber);
    return {
        {"vendor", e.vendor},
        {"renderer", e.renderer},
        {"version", e.version},
        {"platform", e.platform},
        {"device", device},
        {"device_number", deviceNumber},
        {"direct", e.direct},
        {"date", e.date},
        {"program_version", e.programVersion},
        {"seed", e.seed},
        {"quick", e.quick},
        {"sources", orGrid(e.sources)},
        {"formats", orGrid(e.formats)},
        {"methods", orGrid(e.methods)},
        {"sizes", orGrid(e.sizes)},
        {"loads", orGrid(e.loads)},
        {"cases", e.cases},
        {"screening_rounds", e.screeningRounds},
        {"seconds_per_round", e.secondsPerRound},
        {"budget_seconds", e.budget},
        {"for", e.forFrame.empty() ? nlohmann::json() : nlohmann::json(e.forFrame)},
        {"fps", e.fps > 0.0 ? nlohmann::json(e.fps) : nlohmann::json()},
        {"tie_margin", tieMargin},
        {"significance_level", significanceLevel},
        {"tie_test", "Wilcoxon signed-rank on per-round log ratios, one-sided, Holm-corrected"},
    };
}

nlohmann::json caseJson(const CaseResult& r) {
    const Case& c = r.c;
    const double pixels = static_cast<double>(c.width) * c.height;
    nlohmann::json mpix = nlohmann::json::array();
    for (const double s : r.secondsPerRead) {
        mpix.push_back(pixels / s / 1e6);
    }
    nlohmann::json blockedShare = nlohmann::json::array();
    for (std::size_t i = 0; i < r.secondsPerRead.size(); ++i) {
        blockedShare.push_back(r.blockedPerRead[i] / r.secondsPerRead[i]);
    }
    return {
        {"name", caseLabel(c)},
        {"path", pathLabel(c)},
        {"source", sourceNames[c.source]},
        {"format", part(c, false)},
        {"type", part(c, true)},
        {"preferred", c.format == preferredFormat},
        {"method", methodTable[c.method].name},
        {"width", c.width},
        {"height", c.height},
        {"alignment", c.alignment},
        {"load", loadNames[c.load]},
        {"bytes_per_pixel", pixelFormats[c.format].bytesPerPixel},
        {"status", statusNames[r.status]},
        {"detail", r.detail},
        {"rounds", r.rounds},
        {"blocks", r.blocks},
        {"reads", r.reads},
        {"mpix_per_s", mpix},
        {"seconds_per_read", r.secondsPerRead},
        {"blocked_seconds_per_read", r.blockedPerRead},
        {"blocked_share", blockedShare},
        {"memcpy_bytes_per_s", r.memcpyBytesPerSecond},
    };
}

// GL strings need not be UTF-8: bytes that are not become U+FFFD rather than an error.
std::string dumped(const nlohmann::json& value) {
    return value.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string recordCaseText(const CaseResult& result) {
    if (!hasRun(result)) {
        return "";
    }
    // Indented as the record's list of cases holds it.
    std::string text = "  ";
    for (const char c : dumped(caseJson(result))) {
        text += c;
        if (c == '\n') {
            text += "  ";
        }
    }
    return text;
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
    nlohmann::json record;
    record["environment"] = environmentJson(environment);
    record["rounds_run"] = roundsRun;
    nlohmann::json noise = nlohmann::json::array();
    nlohmann::json answer = nlohmann::json::array();
    auto name = [&](int index) {
        const Case& c = results[index].c;
        return caseLabel(c);
    };
    for (const QuestionAnswer& a : answers) {
        const std::string size = std::to_string(a.width) + "x" + std::to_string(a.height);
        nlohmann::json tied = nlohmann::json::array();
        nlohmann::json undecided = nlohmann::json::array();
        nlohmann::json others = nlohmann::json::array();
        for (const Candidate& c : a.others) {
            if (isTied(c)) {
                tied.push_back(name(c.result));
            }
            if (c.verdict == verdictUndecided) {
                undecided.push_back(name(c.result));
            }
            others.push_back({{"name", name(c.result)},
                              {"verdict", verdictNames[c.verdict]},
                              {"ratio", c.ratio},
                              {"shared_rounds", c.sharedRounds},
                              {"p_slower", c.pSlower},
                              {"p_within", c.pWithin}});
        }
        answer.push_back(
            {{"question", questionKeys[a.question]},
             {"load", loadNames[a.load]},
             {"size", size},
             {"image", a.image != nullptr ? nlohmann::json(a.image) : nlohmann::json()},
             {"fastest", name(a.fastest)},
             {"tied", tied},
             {"settled", a.settled},
             {"rounds", a.rounds},
             {"undecided", undecided},
             {"others", others}});
        nlohmann::json band = {{"question", questionKeys[a.question]},
                               {"load", loadNames[a.load]},
                               {"ratios", a.noiseRatios},
                               {"too_noisy", a.tooNoisy}};
        if (!a.noiseRatios.empty()) {
            band["median"] = a.noise.median;
            band["low"] = a.noise.low;
            band["high"] = a.noise.high;
            band["quarter"] = a.noiseQuarter;
            band["three_quarters"] = a.noiseThreeQuarters;
        }
        noise.push_back(band);
    }
    record["noise"] = noise;
    record["answer"] = answer;
    nlohmann::json effects = nlohmann::json::array();
    for (const Effect& e : effectsOf(results)) {
        effects.push_back({{"factor", e.factor},
                           {"level", e.level},
                           {"against", e.against},
                           {"ratio", e.ratio},
                           {"low", e.low},
                           {"high", e.high},
                           {"n", e.n},
                           {"no_difference", e.noDifference}});
    }
    record["effects"] = effects;
    // The cases come last, each as already written: the object's closing brace gives way to them.
    std::string text = dumped(record);
    text.resize(text.size() - 2);
    text += ",\n \"cases\": [";
    const char* separator = "\n";
    for (const std::string& c : caseTexts) {
        if (!c.empty()) {
            text += separator + c;
            separator = ",\n";
        }
    }
    text += "\n ]\n}\n";
    return text;
}
