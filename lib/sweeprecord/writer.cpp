// The record's writer: every key of the record it writes is named here, and read back in
// reader.cpp.
#include "sweeprecord/sweeprecord.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

json orNull(const std::string& text) {
    return text.empty() ? json() : json(text);
}

// A record whose Vulkan device name is empty writes "vulkan": null instead of an object, so every
// other Vulkan field is dropped with it; a negative memory type is likewise written as null.
json vulkanJson(const RecordVulkan& v) {
    if (v.device.empty()) {
        return json();
    }
    return {
        {"device", v.device},
        {"device_type", v.deviceType},
        {"device_number", v.deviceNumber},
        {"devices", v.devices},
        {"driver", orNull(v.driver)},
        {"driver_info", orNull(v.driverInfo)},
        {"driver_version", v.driverVersion},
        {"api_version", v.apiVersion},
        {"memory_type", v.memoryType < 0 ? json() : json(v.memoryType)},
        {"memory_flags", orNull(v.memoryFlags)},
        {"timestamps", v.timestamps},
        {"treated_as_non_coherent", v.treatedAsNonCoherent},
    };
}

// Each API's lines become an array of {key, value} objects rather than one object keyed by the
// line's key, so their order and any repeated key survive the round trip.
json apiLinesJson(const std::vector<RecordApiLines>& apis) {
    json list = json::array();
    for (const RecordApiLines& api : apis) {
        json lines = json::array();
        for (const auto& line : api.lines) {
            lines.push_back({{"key", line.first}, {"value", line.second}});
        }
        list.push_back({{"api", api.api}, {"lines", lines}});
    }
    return list;
}

json environmentJson(const RecordEnvironment& e) {
    // nlohmann::json objects keep their keys sorted, so the file lists these keys alphabetically,
    // not in the order written here. A negative device number and an fps of zero or less are
    // written as null.
    json environment = {
        {"apis", e.apis},
        {"vulkan", vulkanJson(e.vulkan)},
        {"vendor", e.vendor},
        {"renderer", e.renderer},
        {"version", e.version},
        {"platform", e.platform},
        {"device", orNull(e.device)},
        {"device_number", e.deviceNumber < 0 ? json() : json(e.deviceNumber)},
        {"direct", e.direct},
        {"date", e.date},
        {"program_version", e.programVersion},
        {"seed", e.seed},
        {"quick", e.quick},
        {"sources", e.sources},
        {"formats", e.formats},
        {"methods", e.methods},
        {"sizes", e.sizes},
        {"loads", e.loads},
        {"cases", e.cases},
        {"screening_rounds", e.screeningRounds},
        {"seconds_per_round", e.secondsPerRound},
        {"budget_seconds", e.budgetSeconds},
        {"for", orNull(e.forFrame)},
        {"fps", e.fps > 0.0 ? json(e.fps) : json()},
        {"tie_margin", e.tieMargin},
        {"significance_level", e.significanceLevel},
        {"tie_test", e.tieTest},
    };
    // The key is left out, not written as an empty array, when there are no lines, so a reader
    // must take its absence as empty.
    if (!e.apiLines.empty()) {
        environment["api_lines"] = apiLinesJson(e.apiLines);
    }
    return environment;
}

// A figure that may not have been measured: null then.
json figureOrNull(double value) {
    // Only a negative figure means unmeasured; zero is written as 0.
    return value < 0.0 ? json() : json(value);
}

// The processes from version 5 on: a case of an older record written again has none.
json caseJson(const RecordCase& c) {
    json object = {
        {"api", c.api},
        {"gpu_copy_seconds", figureOrNull(c.gpuCopySeconds)},
        {"host_copy_seconds", figureOrNull(c.hostCopySeconds)},
        {"name", c.name},
        {"path", c.path},
        {"source", c.source},
        {"format", c.format},
        {"type", c.type},
        {"preferred", c.preferred},
        {"method", c.method},
        {"width", c.width},
        {"height", c.height},
        {"alignment", c.alignment},
        {"load", c.load},
        {"bytes_per_pixel", c.bytesPerPixel},
        {"status", recordStatusNames[c.status]},
        {"detail", c.detail},
        {"rounds", c.rounds},
        {"blocks", c.blocks},
        {"reads", c.reads},
        {"mpix_per_s", c.mpix},
        {"seconds_per_read", c.seconds},
        {"blocked_seconds_per_read", c.blockedSeconds},
        {"blocked_share", c.blockedShare},
        {"memcpy_bytes_per_s", c.memcpyBytesPerSecond},
    };
    // Written only when there are processes; otherwise the key is absent rather than an empty
    // array.
    if (!c.processes.empty()) {
        object["processes"] = c.processes;
    }
    return object;
}

// The intervals from version 4 on: an older record written again stays as it was.
json answerJson(const RecordAnswer& a, int formatVersion) {
    // Keys are gated on the record's own version: below 4, no low, high, fastest_low or
    // fastest_high; below 5, no p_out, band_low, band_high or test. A version 4 record thus gets
    // low and high but no p_out.
    const bool intervals = formatVersion >= 4;
    json others = json::array();
    for (const RecordCandidate& c : a.others) {
        json other = {{"name", c.name},        {"verdict", recordVerdictNames[c.verdict]},
                      {"ratio", c.ratio},      {"shared_rounds", c.sharedRounds},
                      {"p_slower", c.pSlower}, {"p_within", c.pWithin}};
        if (intervals) {
            other["low"] = c.low;
            other["high"] = c.high;
        }
        if (formatVersion >= 5) {
            other["p_out"] = c.pOut;
            other["band_low"] = c.bandLow;
            other["band_high"] = c.bandHigh;
        }
        others.push_back(other);
    }
    json answer = {{"question", a.question},   {"load", a.load},       {"size", a.size},
                   {"image", orNull(a.image)}, {"fastest", a.fastest}, {"tied", a.tied},
                   {"settled", a.settled},     {"rounds", a.rounds},   {"undecided", a.undecided},
                   {"others", others}};
    if (intervals) {
        answer["fastest_low"] = a.fastestLow;
        answer["fastest_high"] = a.fastestHigh;
    }
    if (formatVersion >= 5) {
        answer["test"] = a.test;
    }
    return answer;
}

json noiseJson(const RecordNoise& n) {
    json band = {{"question", n.question},
                 {"load", n.load},
                 {"ratios", n.ratios},
                 {"too_noisy", n.tooNoisy}};
    // With no ratios, the median and quartile keys are absent, not zero, so a reader must not
    // expect them on every band.
    if (!n.ratios.empty()) {
        band["median"] = n.median;
        band["low"] = n.low;
        band["high"] = n.high;
        band["quarter"] = n.quarter;
        band["three_quarters"] = n.threeQuarters;
    }
    return band;
}

json effectJson(const RecordEffect& e) {
    return {{"factor", e.factor},
            {"level", e.level},
            {"against", e.against},
            {"ratio", e.ratio},
            {"low", e.low},
            {"high", e.high},
            {"n", e.n},
            {"no_difference", e.noDifference}};
}

// Null where the slope gives no bandwidth.
json fitJson(const RecordFit& f) {
    // The "sizes" key takes its value from the sides member; a bandwidth or memcpy share of zero
    // or less is written as null.
    return {{"path", f.path},
            {"bytes_per_pixel", f.bytesPerPixel},
            {"sizes", f.sides},
            {"valid", f.valid},
            {"fixed_seconds", f.fixedSeconds},
            {"seconds_per_pixel", f.secondsPerPixel},
            {"bytes_per_second", f.bytesPerSecond > 0.0 ? json(f.bytesPerSecond) : json()},
            {"memcpy_share", f.memcpyShare > 0.0 ? json(f.memcpyShare) : json()}};
}

json listOf(const std::vector<RecordNoise>& noise) {
    json list = json::array();
    for (const RecordNoise& n : noise) {
        list.push_back(noiseJson(n));
    }
    return list;
}

// GL strings need not be UTF-8: bytes that are not become U+FFFD rather than an error.
std::string dumped(const json& value) {
    return value.dump(1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string recordCaseText(const RecordCase& recordCase) {
    // Indented as the record's list of cases holds it.
    std::string text = "  ";
    // Every newline gains two spaces, so each line of the case moves two columns right. The case's
    // keys, at one space in its own dump, land at three, one level inside the top object's "cases"
    // array, whose keys sit at one. The dump ends without a newline, so no stray indent trails the
    // closing brace.
    for (const char c : dumped(caseJson(recordCase))) {
        text += c;
        if (c == '\n') {
            text += "  ";
        }
    }
    return text;
}

std::string recordText(const SweepRecord& record, const std::vector<std::string>& caseTexts) {
    json top;
    // Records of version 1 are written without the key, as they were read.
    if (record.formatVersion >= 2) {
        top["format_version"] = record.formatVersion;
    }
    top["environment"] = environmentJson(record.environment);
    top["rounds_run"] = record.roundsRun;
    top["noise"] = listOf(record.noise);
    json answers = json::array();
    for (const RecordAnswer& a : record.answers) {
        answers.push_back(answerJson(a, record.formatVersion));
    }
    top["answer"] = answers;
    json effects = json::array();
    for (const RecordEffect& e : record.effects) {
        effects.push_back(effectJson(e));
    }
    top["effects"] = effects;
    // A record with fits but an empty list writes "fits": []; one without fits has no key at all.
    if (record.hasFits) {
        json fits = json::array();
        for (const RecordFit& f : record.fits) {
            fits.push_back(fitJson(f));
        }
        top["fits"] = fits;
    }
    // The cases come last, each as already written: the object's closing brace gives way to them.
    std::string text = dumped(top);
    // The dump of top ends in a newline and its closing brace, because top always holds at least
    // the environment. Cutting two characters reopens the object so the cases array can follow as
    // its last key.
    text.resize(text.size() - 2);
    text += ",\n \"cases\": [";
    // The first case that is not empty follows a bare newline and later ones a comma and newline;
    // empty texts are skipped, so no cases at all gives "[\n ]".
    const char* separator = "\n";
    for (const std::string& c : caseTexts) {
        if (!c.empty()) {
            text += separator + c;
            separator = ",\n";
        }
    }
    // Closes the array at the top keys' one-space indent, then the object, with a final newline.
    text += "\n ]\n}\n";
    return text;
}

// Formats each case and hands the texts to the other overload, which writes them unchanged after
// the rest of the record.
std::string recordText(const SweepRecord& record) {
    std::vector<std::string> caseTexts;
    caseTexts.reserve(record.cases.size());
    for (const RecordCase& c : record.cases) {
        caseTexts.push_back(recordCaseText(c));
    }
    return recordText(record, caseTexts);
}
