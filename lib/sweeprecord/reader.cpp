// The record's reader, the keys writer.cpp writes read back: what the tables show is checked key
// by key; what only the bench and the sweep's own tools read is taken when present, and refused
// only when it is of another kind.
#include "sweeprecord/jsonfields.h"
#include "sweeprecord/sweeprecord.h"

#include "filein/filein.h"

#include <cmath>
#include <set>

// The cap handed to loadCappedFile: 64 × 1024 × 1024 = 67,108,864 bytes, far above the half
// megabyte a default sweep writes.
const long long maxRecordBytes = 64LL * 1024 * 1024;

namespace {

// Reads one entry of "cases". The chain of reads short-circuits, so the first key that fails sets
// the one line of error and the rest are never looked at.
bool readCase(Reader& in, const json& value, const std::string& where, RecordCase& c) {
    if (!value.is_object()) {
        return in.fail("a case", where, describe(&value));
    }
    // 1 << 16 = 65,536: a width or height of 0 or 70000 is refused, and so is an alignment outside
    // 1 to 8 or bytes per pixel outside 1 to 64.
    const int largest = 1 << 16;
    if (!readString(in, value, "name", where, c.name, false) ||
        !readString(in, value, "path", where, c.path, false) ||
        !readString(in, value, "source", where, c.source) ||
        !readString(in, value, "format", where, c.format) ||
        !readString(in, value, "type", where, c.type) ||
        !readBool(in, value, "preferred", where, c.preferred) ||
        !readString(in, value, "method", where, c.method) ||
        !readInt(in, value, "width", where, 1, largest, c.width) ||
        !readInt(in, value, "height", where, 1, largest, c.height) ||
        !readInt(in, value, "alignment", where, 1, 8, c.alignment) ||
        !readString(in, value, "load", where, c.load) ||
        !readInt(in, value, "bytes_per_pixel", where, 1, 64, c.bytesPerPixel) ||
        !readName(in, value, "status", where, recordStatusNames, recordStatusCount, c.status) ||
        !readFigures(in, value, "mpix_per_s", where, c.mpix) ||
        !readFigures(in, value, "seconds_per_read", where, c.seconds) ||
        !readNumber(in, value, "memcpy_bytes_per_s", where, c.memcpyBytesPerSecond)) {
        return false;
    }
    // The two lists pair up run by run. With mpix_per_s of 3 figures and seconds_per_read of 2,
    // the error reads "expected as many figures as mpix_per_s has (3) at
    // cases[0].seconds_per_read, found 2".
    if (c.seconds.size() != c.mpix.size()) {
        return in.fail("as many figures as mpix_per_s has (" + std::to_string(c.mpix.size()) + ")",
                       placeOf(where, "seconds_per_read"), std::to_string(c.seconds.size()));
    }
    // Records before Vulkan have neither the API nor the split of a read.
    if (optional(value, "api") != nullptr && !readString(in, value, "api", where, c.api, false)) {
        return false;
    }
    // The keys below need not be present. Missing "rounds", "blocks", "processes" or "reads" leave
    // their lists empty; each whole is capped by its list's type, and the long long reads by 9e15,
    // where a double still counts every whole. The blocked figures are read with `positive` off,
    // so zero is taken.
    return readText(in, value, "detail", where, c.detail) &&
           readNumber(in, value, "gpu_copy_seconds", where, c.gpuCopySeconds, false) &&
           readNumber(in, value, "host_copy_seconds", where, c.hostCopySeconds, false) &&
           readWholes(in, value, "rounds", where, c.rounds) &&
           readWholes(in, value, "blocks", where, c.blocks) &&
           readWholes(in, value, "processes", where, c.processes) &&
           readWholes(in, value, "reads", where, c.reads) &&
           readFigures(in, value, "blocked_seconds_per_read", where, c.blockedSeconds, false,
                       false) &&
           readFigures(in, value, "blocked_share", where, c.blockedShare, false, false);
}

// Only the name and the verdict are required. Every figure after them is optional, so candidates
// from records older than version 5, which lack p_out and the band, still read. The caller has
// already checked that the value is an object.
bool readCandidate(Reader& in, const json& value, const std::string& where, RecordCandidate& c) {
    return readString(in, value, "name", where, c.name, false) &&
           readName(in, value, "verdict", where, recordVerdictNames, recordVerdictCount,
                    c.verdict) &&
           readNumber(in, value, "ratio", where, c.ratio, false) &&
           readInt(in, value, "shared_rounds", where, 0, 1 << 30, c.sharedRounds, false) &&
           readNumber(in, value, "p_slower", where, c.pSlower, false) &&
           readNumber(in, value, "p_within", where, c.pWithin, false) &&
           readNumber(in, value, "low", where, c.low, false) &&
           readNumber(in, value, "high", where, c.high, false) &&
           readNumber(in, value, "p_out", where, c.pOut, false) &&
           readNumber(in, value, "band_low", where, c.bandLow, false) &&
           readNumber(in, value, "band_high", where, c.bandHigh, false);
}

// "tied" must be present, "undecided" may be missing. "image" and "test" are free text and may be
// null.
bool readAnswer(Reader& in, const json& value, const std::string& where, RecordAnswer& a) {
    if (!(readString(in, value, "question", where, a.question, false) &&
          readString(in, value, "load", where, a.load) &&
          readString(in, value, "size", where, a.size) &&
          readString(in, value, "fastest", where, a.fastest, false) &&
          readStrings(in, value, "tied", where, a.tied) &&
          readBool(in, value, "settled", where, a.settled) &&
          readText(in, value, "image", where, a.image) &&
          readStrings(in, value, "undecided", where, a.undecided, false) &&
          readInt(in, value, "rounds", where, 0, 1 << 30, a.rounds, false) &&
          readNumber(in, value, "fastest_low", where, a.fastestLow, false) &&
          readNumber(in, value, "fastest_high", where, a.fastestHigh, false) &&
          readText(in, value, "test", where, a.test))) {
        return false;
    }
    // Without "others", the answer is read with no candidates.
    const json* others = member(value, "others");
    if (others == nullptr) {
        return true;
    }
    if (!others->is_array()) {
        return in.fail("a list of cases", placeOf(where, "others"), describe(others));
    }
    for (const json& x : *others) {
        // The place is built from the count read so far, which is the index of this element: the
        // third candidate of answer[0] is named "answer[0].others[2]".
        const std::string place = placeOf(where, "others", a.others.size());
        RecordCandidate c;
        if (!x.is_object()) {
            return in.fail("an object", place, describe(&x));
        }
        if (!readCandidate(in, x, place, c)) {
            return false;
        }
        a.others.push_back(std::move(c));
    }
    return true;
}

// Only "question" and "load" are required. The ratios may hold zeros, and the band's figures may
// be absent when there are no ratios.
bool readNoise(Reader& in, const json& value, const std::string& where, RecordNoise& n) {
    return readString(in, value, "question", where, n.question) &&
           readString(in, value, "load", where, n.load) &&
           readFigures(in, value, "ratios", where, n.ratios, false, false) &&
           readBool(in, value, "too_noisy", where, n.tooNoisy, false) &&
           readNumber(in, value, "median", where, n.median, false) &&
           readNumber(in, value, "low", where, n.low, false) &&
           readNumber(in, value, "high", where, n.high, false) &&
           readNumber(in, value, "quarter", where, n.quarter, false) &&
           readNumber(in, value, "three_quarters", where, n.threeQuarters, false);
}

// Every key of an effect is required. The ratio and its bounds go through readNumber, so they must
// be finite and zero or more.
bool readEffect(Reader& in, const json& value, const std::string& where, RecordEffect& e) {
    return readString(in, value, "factor", where, e.factor) &&
           readString(in, value, "level", where, e.level) &&
           readString(in, value, "against", where, e.against) &&
           readNumber(in, value, "ratio", where, e.ratio) &&
           readNumber(in, value, "low", where, e.low) &&
           readNumber(in, value, "high", where, e.high) &&
           readInt(in, value, "n", where, 0, 1 << 30, e.n) &&
           readBool(in, value, "no_difference", where, e.noDifference);
}

bool readFit(Reader& in, const json& value, const std::string& where, RecordFit& f) {
    // The record's "sizes" key fills `sides`. It may be missing, which leaves the fit with no
    // sizes.
    if (!(readString(in, value, "path", where, f.path, false) &&
          readInt(in, value, "bytes_per_pixel", where, 1, 64, f.bytesPerPixel) &&
          readWholes(in, value, "sizes", where, f.sides) &&
          readBool(in, value, "valid", where, f.valid) &&
          readNumber(in, value, "bytes_per_second", where, f.bytesPerSecond, false) &&
          readNumber(in, value, "memcpy_share", where, f.memcpyShare, false))) {
        return false;
    }
    // A fixed cost and a slope may be below zero: the fit's, as the sweep found it.
    for (const auto& [key, out] :
         {std::pair<const char*, double*>{"fixed_seconds", &f.fixedSeconds},
          {"seconds_per_pixel", &f.secondsPerPixel}}) {
        // These two are read by hand because readNumber refuses values below zero. Here a fixed
        // cost of -0.0001 seconds is taken as it stands; a missing, non-numeric or infinite value
        // is refused.
        const json* x = member(value, key);
        if (x == nullptr || !x->is_number() || !std::isfinite(x->get<double>())) {
            return in.fail("a number", placeOf(where, key), describe(x));
        }
        *out = x->get<double>();
    }
    return true;
}

// Reached only when "vulkan" is present and not null. A string there therefore fails with
// "expected an object or null".
bool readVulkan(Reader& in, const json& object, const std::string& where, RecordVulkan& v) {
    if (!object.is_object()) {
        return in.fail("an object or null", where, describe(&object));
    }
    if (!(readString(in, object, "device", where, v.device, false) &&
          readString(in, object, "device_type", where, v.deviceType) &&
          readInt(in, object, "device_number", where, 0, 1 << 16, v.deviceNumber) &&
          readInt(in, object, "devices", where, 0, 1 << 16, v.devices) &&
          readString(in, object, "driver_version", where, v.driverVersion) &&
          readString(in, object, "api_version", where, v.apiVersion) &&
          readText(in, object, "driver", where, v.driver) &&
          readText(in, object, "driver_info", where, v.driverInfo) &&
          readText(in, object, "memory_flags", where, v.memoryFlags) &&
          readBool(in, object, "timestamps", where, v.timestamps, false) &&
          readBool(in, object, "treated_as_non_coherent", where, v.treatedAsNonCoherent, false))) {
        return false;
    }
    // "memory_type" is read, from 0 to 31, only when it is present and not null. Otherwise it
    // keeps its -1.
    return optional(object, "memory_type") == nullptr ||
           readInt(in, object, "memory_type", where, 0, 31, v.memoryType);
}

// Each API's lines: a list of {"api", "lines": [{"key", "value"}]}; missing before version 3.
bool readApiLines(Reader& in, const json& object, const std::string& where,
                  std::vector<RecordApiLines>& out) {
    // Missing or null leaves `apiLines` empty, as it is in records before version 3.
    const json* value = optional(object, "api_lines");
    if (value == nullptr) {
        return true;
    }
    if (!value->is_array()) {
        return in.fail("a list of objects", placeOf(where, "api_lines"), describe(value));
    }
    for (const json& x : *value) {
        const std::string at = placeOf(where, "api_lines", out.size());
        RecordApiLines api;
        if (!x.is_object()) {
            return in.fail("an object", at, describe(&x));
        }
        // "lines" is looked up first but checked only after "api" has been read. An entry wrong in
        // both places therefore reports its missing API name first.
        const json* lines = member(x, "lines");
        if (!readString(in, x, "api", at, api.api, false)) {
            return false;
        }
        if (lines == nullptr || !lines->is_array()) {
            return in.fail("a list of objects", placeOf(at, "lines"), describe(lines));
        }
        for (const json& line : *lines) {
            // A place such as "environment.api_lines[0].lines[4]". Each line's key must not be
            // empty; its value may be.
            const std::string lineAt = placeOf(at, "lines", api.lines.size());
            std::pair<std::string, std::string> kept;
            if (!line.is_object()) {
                return in.fail("an object", lineAt, describe(&line));
            }
            if (!readString(in, line, "key", lineAt, kept.first, false) ||
                !readString(in, line, "value", lineAt, kept.second)) {
                return false;
            }
            api.lines.push_back(std::move(kept));
        }
        out.push_back(std::move(api));
    }
    return true;
}

// The caller has already made sure that "environment" exists, so `environment` is not null where
// it is dereferenced.
bool readEnvironment(Reader& in, const json& top, RecordEnvironment& e) {
    const json* environment = member(top, "environment");
    if (!environment->is_object()) {
        return in.fail("an object", "environment", describe(environment));
    }
    const json& object = *environment;
    const std::string where = "environment";
    if (!(readString(in, object, "vendor", where, e.vendor) &&
          readString(in, object, "renderer", where, e.renderer) &&
          readString(in, object, "version", where, e.version) &&
          readString(in, object, "platform", where, e.platform))) {
        return false;
    }
    // Null, or missing from records made before there was a choice, where the window system
    // chose the device.
    if (optional(object, "device") != nullptr &&
        !readString(in, object, "device", where, e.device)) {
        return false;
    }
    // When "device_number" is absent or null, readInt is not called and the field keeps -1. That
    // default holds because readRecord resets the whole record first.
    if (optional(object, "device_number") != nullptr &&
        !readInt(in, object, "device_number", where, 0, 1 << 16, e.deviceNumber)) {
        return false;
    }
    const json* vulkan = optional(object, "vulkan");
    if (vulkan != nullptr && !readVulkan(in, *vulkan, placeOf(where, "vulkan"), e.vulkan)) {
        return false;
    }
    if (!readApiLines(in, object, where, e.apiLines)) {
        return false;
    }
    // Only a JSON whole number of zero or more counts as a seed, so -1 or 2.5 is refused. A
    // missing seed becomes 0.
    const json* seed = member(object, "seed");
    if (seed != nullptr && !seed->is_number_unsigned()) {
        return in.fail("a whole number of zero or more", placeOf(where, "seed"), describe(seed));
    }
    e.seed = seed != nullptr && seed->is_number_unsigned() ? seed->get<std::uint64_t>() : 0;
    // Command-line texts, each read by readText, which takes null as well as a string.
    const std::pair<const char*, std::string*> given[] = {{"sources", &e.sources},
                                                          {"formats", &e.formats},
                                                          {"methods", &e.methods},
                                                          {"sizes", &e.sizes},
                                                          {"loads", &e.loads},
                                                          {"date", &e.date},
                                                          {"program_version", &e.programVersion},
                                                          {"for", &e.forFrame},
                                                          {"tie_test", &e.tieTest},
                                                          {"apis", &e.apis}};
    for (const auto& [key, out] : given) {
        if (!readText(in, object, key, where, *out)) {
            return false;
        }
    }
    // Every scalar here is optional, so records that lack any of them still read.
    return readBool(in, object, "direct", where, e.direct, false) &&
           readBool(in, object, "quick", where, e.quick, false) &&
           readInt(in, object, "cases", where, 0, 1 << 30, e.cases, false) &&
           readInt(in, object, "screening_rounds", where, 0, 1 << 30, e.screeningRounds, false) &&
           readNumber(in, object, "seconds_per_round", where, e.secondsPerRound, false) &&
           readNumber(in, object, "budget_seconds", where, e.budgetSeconds, false) &&
           readNumber(in, object, "fps", where, e.fps, false) &&
           readNumber(in, object, "tie_margin", where, e.tieMargin, false) &&
           readNumber(in, object, "significance_level", where, e.significanceLevel, false);
}

} // namespace

// The order of reading is fixed: the format version, then the environment, the cases, and then the
// lists and rounds_run. The first failure ends the read, and its error is the only one reported.
bool readRecord(const std::string& file, const std::string& text, SweepRecord& record,
                std::string& error) {
    // Resets the record first, so a record reused across calls never keeps cases or settings from
    // an earlier file.
    record = SweepRecord();
    // With exceptions off, bad JSON yields a discarded value instead of throwing. jsonFault then
    // names the line it stopped at.
    const json top = json::parse(text, nullptr, false);
    if (top.is_discarded()) {
        error = jsonFault(file, text);
        return false;
    }
    // Holds references to `file` and `error`. Every `fail` writes its one line straight into the
    // caller's string.
    Reader in{file, error};
    const json* cases = top.is_object() ? member(top, "cases") : nullptr;
    // Valid JSON that is not a record is refused whole. An object without the keys gets one
    // message; a top-level list is reported as "JSON holding a list".
    if (!top.is_object() || member(top, "environment") == nullptr || cases == nullptr) {
        error = file + ":0: expected a sweep record (kestro-sweep --json), found " +
                (top.is_object() ? std::string("JSON without \"environment\" and \"cases\"")
                                 : "JSON holding " + describe(&top));
        return false;
    }
    // Version 1 has no key; a later version than this program knows is refused, not guessed at.
    record.formatVersion = 1;
    // Not required, so a record without the key keeps version 1. A "format_version" of 6 exceeds
    // recordFormatVersion (5) and is refused.
    if (!readInt(in, top, "format_version", "", 1, recordFormatVersion, record.formatVersion,
                 false) ||
        !readEnvironment(in, top, record.environment)) {
        return false;
    }
    if (!cases->is_array()) {
        return in.fail("a list of cases", "cases", describe(cases));
    }
    // Names seen so far. A second case named "x" at index 4 fails at "cases[4].name" with found
    // "\"x\" again".
    std::set<std::string> names;
    record.cases.reserve(cases->size());
    for (const json& value : *cases) {
        const std::string where = placeOf("", "cases", record.cases.size());
        RecordCase c;
        if (!readCase(in, value, where, c)) {
            return false;
        }
        if (!names.insert(c.name).second) {
            return in.fail("each case once", where + ".name", "\"" + c.name + "\" again");
        }
        record.cases.push_back(std::move(c));
    }
    // Taken from the key's presence before the list is read. A version 1 record, which has no
    // "fits", ends with `hasFits` false.
    record.hasFits = member(top, "fits") != nullptr;
    // "answer" is required; "noise", "effects" and "fits" may be missing. readList checks that
    // each entry is an object before calling the lambda, and each lambda passes the same Reader
    // on.
    return readList(in, top, "answer", "a list of answers", "an answer", true, record.answers,
                    [&](const json& x, const std::string& where, RecordAnswer& a) {
                        return readAnswer(in, x, where, a);
                    }) &&
           readList(in, top, "noise", "a list of bands", "a band", false, record.noise,
                    [&](const json& x, const std::string& where, RecordNoise& n) {
                        return readNoise(in, x, where, n);
                    }) &&
           readList(in, top, "effects", "a list of effects", "an effect", false, record.effects,
                    [&](const json& x, const std::string& where, RecordEffect& e) {
                        return readEffect(in, x, where, e);
                    }) &&
           readList(in, top, "fits", "a list of fits", "a fit", false, record.fits,
                    [&](const json& x, const std::string& where, RecordFit& f) {
                        return readFit(in, x, where, f);
                    }) &&
           readInt(in, top, "rounds_run", "", 0, 1 << 30, record.roundsRun, false);
}

// The text is parsed only when loadCappedFile has read the file within the cap. Otherwise `error`
// carries that call's message and the record is not touched.
bool loadRecordFile(const std::string& path, SweepRecord& record, std::string& error) {
    // The phrases loadCappedFile's messages use to name this kind of file.
    const FileNouns nouns = {"a sweep record", "a sweep record", "a readable sweep record"};
    std::string text;
    return loadCappedFile(path, maxRecordBytes, nouns, text, error) &&
           readRecord(path, text, record, error);
}
