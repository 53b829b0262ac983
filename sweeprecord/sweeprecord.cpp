// The sweep record's writer, reader and path fits: every key of the record is named here and
// nowhere else.
#include "sweeprecord/sweeprecord.h"

#include "filein/filein.h"
#include "stats/stats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdio>
#include <set>

using json = nlohmann::json;

// The version this program writes into every record and the highest format_version that readRecord
// accepts. answerJson decides whether to write intervals from the record's own formatVersion, not
// from this constant.
const int recordFormatVersion = 4;
// A status is kept as an index into this list and written out as its name. readName turns the name
// back into the same index, so the writer and the reader depend on one shared order, and
// recordStatusCount has to match the number of names.
const char* const recordStatusNames[] = {"ok", "wrong", "undefined", "unsupported"};
// Verdicts work the same way as statuses: the index goes into RecordCandidate::verdict, and
// recordVerdictCount has to match this list.
const char* const recordVerdictNames[] = {"within", "undecided", "slower", "out", "about"};
// The size cap passed to loadCappedFile: 64 × 1024 × 1024 = 67,108,864 bytes.
const long long maxRecordBytes = 64LL * 1024 * 1024;

// Groups cases by path, in the order each path first appears, and fits seconds per read against
// pixels for each path. An empty `chosen` takes every case. Otherwise `chosen` needs an entry for
// each case, and only cases marked true are used. Only cases that are square, have status ok and
// have at least one timing take part.
std::vector<RecordFit> pathFitsOf(const std::vector<RecordCase>& cases,
                                  const std::vector<bool>& chosen) {
    std::vector<std::string> order;
    std::vector<std::vector<const RecordCase*>> members;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RecordCase& c = cases[i];
        if ((!chosen.empty() && !chosen[i]) || c.status != recordOk || c.width != c.height ||
            c.seconds.empty()) {
            continue;
        }
        // Finds the path's index in `order`, or gets order.size() when the path is new. `order`
        // and `members` grow together, so index p in one matches index p in the other.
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
            // The pointers point into `cases`, which the caller owns for the whole call. The
            // pointers are never kept past the return.
            path.push_back(&c);
        }
    }
    // A path needs at least four distinct sides to be fitted. A path with fewer sides gives no fit
    // at all, so `fits` can be shorter than `order`.
    const std::size_t fewestSides = 4;
    std::vector<RecordFit> fits;
    for (std::size_t p = 0; p < order.size(); ++p) {
        std::vector<const RecordCase*>& path = members[p];
        if (path.size() < fewestSides) {
            continue;
        }
        // Sorting by side puts the largest side last. That case's bytes per pixel and memcpy
        // figure stand for the whole path.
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
            // Each side is represented by the median of its runs, for seconds here and for mpix
            // below.
            const double s = medianOf(m->seconds);
            fit.sides.push_back(m->width);
            fit.mpix.push_back(medianOf(m->mpix));
            pixels.push_back(static_cast<double>(m->width) * m->height);
            seconds.push_back(s);
            // The weight falls with the square of the time. A median of 0.001 s gives a weight of
            // 1,000,000, and a median of 0.01 s gives 10,000. A side that is ten times slower
            // counts a hundredth as much.
            weights.push_back(1.0 / (s * s));
        }
        // Pixels are x and seconds are y. The slope is therefore seconds per pixel, and `fixed` is
        // the time the line gives at zero pixels.
        const LineFit line = leastSquares(pixels, seconds, weights);
        fit.valid = line.valid;
        fit.fixedSeconds = line.fixed;
        fit.secondsPerPixel = line.slope;
        // Only a positive slope gives a bandwidth. Otherwise bytesPerSecond and memcpyShare keep
        // their defaults, and fitJson writes null for any value not above zero. Example: 4 bytes
        // per pixel and a slope of 1e-9 s per pixel give 4e9 bytes/s; against a memcpy of 8e9
        // bytes/s, the share is 0.5.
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

namespace {

// The writer.

json orNull(const std::string& text) {
    // An empty string is written as null. readText and optional() read a null back as an empty
    // string, so the value survives a round trip.
    return text.empty() ? json() : json(text);
}

json vulkanJson(const RecordVulkan& v) {
    // A RecordVulkan with no device name is written as a single null. readEnvironment then skips
    // readVulkan, and readVulkan in turn refuses an empty device name.
    if (v.device.empty()) {
        return json();
    }
    // A negative memory type is written as null. readVulkan reads memory_type only when it is
    // present and not null, and requires a value from 0 to 31.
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

// Each API's lines are written as a list of key/value objects rather than as one JSON object. A
// JSON object here is a sorted map, so it would reorder the lines and merge repeated keys.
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
    // nlohmann::json keeps an object's keys in sorted order. The dump therefore lists these keys
    // alphabetically, whatever order they are given in here.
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
    // api_lines is written only when there are some. readApiLines treats a missing or null key as
    // an empty list.
    if (!e.apiLines.empty()) {
        environment["api_lines"] = apiLinesJson(e.apiLines);
    }
    return environment;
}

// A figure that may not have been measured: null then.
json figureOrNull(double value) {
    // Negative means not measured. readNumber, when the figure is not required, takes a null as
    // missing and leaves the field as it was.
    return value < 0.0 ? json() : json(value);
}

json caseJson(const RecordCase& c) {
    // c.status indexes recordStatusNames directly, so it must be from 0 to 3.
    return {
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
}

// The intervals from version 4 on: an older record written again stays as it was.
json answerJson(const RecordAnswer& a, int formatVersion) {
    // From version 4 on, both each candidate's low/high and the answer's fastest_low/fastest_high
    // are written. readCandidate and readAnswer read all of them as optional.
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
    return answer;
}

json noiseJson(const RecordNoise& n) {
    json band = {{"question", n.question},
                 {"load", n.load},
                 {"ratios", n.ratios},
                 {"too_noisy", n.tooNoisy}};
    // The summary figures exist only when there are ratios. readNoise reads each of them as
    // optional.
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
    // readEffect requires every one of these keys.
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
    // The sides go under the key "sizes", which readFit reads into f.sides.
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

// Produces a case at the depth it has inside the record's "cases" list. Every line gets two spaces
// in front. For example, "{\n \"api\": ..." becomes "  {\n   \"api\": ...", which matches what a
// dump with an indent of one space gives for an element of a top-level list.
std::string recordCaseText(const RecordCase& recordCase) {
    // Indented as the record's list of cases holds it.
    std::string text = "  ";
    // Two spaces follow each newline, including the newline before the closing brace, so the
    // closing "}" also lines up with the opening "{".
    for (const char c : dumped(caseJson(recordCase))) {
        text += c;
        if (c == '\n') {
            text += "  ";
        }
    }
    return text;
}

// Dumps everything except the cases, then places the given case texts as a "cases" list before the
// final brace. Each text is expected in the form recordCaseText makes, and empty texts are left
// out.
std::string recordText(const SweepRecord& record, const std::vector<std::string>& caseTexts) {
    json top;
    // Version 1 records carry no format_version key. readRecord takes a missing key to mean 1, so
    // writing a version 1 record back keeps the key absent.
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
    // hasFits is set by readRecord whenever the key was present, even as an empty list. A record
    // read with "fits" writes the key back, and one read without it writes none.
    if (record.hasFits) {
        json fits = json::array();
        for (const RecordFit& f : record.fits) {
            fits.push_back(fitJson(f));
        }
        top["fits"] = fits;
    }
    // The cases come last, each as already written: the object's closing brace gives way to them.
    std::string text = dumped(top);
    // Drops that trailing "\n}". Because keys are sorted, "cases" lands after every other key only
    // because it is added here as text.
    text.resize(text.size() - 2);
    text += ",\n \"cases\": [";
    // The first case text follows a bare newline, and each later one follows ",\n". Example with
    // two texts A and B: "...,\n \"cases\": [\nA,\nB\n ]\n}\n". With none, the list is "[\n ]".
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

// Writes each case with recordCaseText, then joins everything as the other overload does.
std::string recordText(const SweepRecord& record) {
    std::vector<std::string> caseTexts;
    caseTexts.reserve(record.cases.size());
    for (const RecordCase& c : record.cases) {
        caseTexts.push_back(recordCaseText(c));
    }
    return recordText(record, caseTexts);
}

namespace {

// The reader: what the tables show is checked key by key; what only the bench and the sweep's
// own tools read is taken when present, and refused only when it is of another kind.

// Where the reader is and where its one line of error goes.
struct Reader {
    // Both members are references, so a Reader must not outlive the file name or the error string
    // it was built from.
    const std::string& file;
    std::string& error;

    // Always returns false, so a caller can write `return in.fail(...)`. The line number is 0
    // because the parsed tree keeps no positions. Example: "run.json:0: expected a number of zero
    // or more at cases[2].memcpy_bytes_per_s, found null".
    bool fail(const std::string& expected, const std::string& where, const std::string& found) {
        error = file + ":0: expected " + expected + " at " + where + ", found " + found;
        return false;
    }
};

// The "found" part of an error message. A missing value becomes "it missing", so the message reads
// "found it missing".
std::string describe(const json* value) {
    if (value == nullptr) {
        return "it missing";
    }
    switch (value->type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value->get<bool>() ? "true" : "false";
    case json::value_t::string:
        return "a string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: {
        char text[32];
        // %.6g keeps six significant digits, so 1234567 shows as 1.23457e+06.
        std::snprintf(text, sizeof text, "%.6g", value->get<double>());
        return text;
    }
    case json::value_t::array:
        return "a list";
    case json::value_t::object:
        return "an object";
    default:
        return "something else";
    }
}

// A member of an object, or null; nothing else of nlohmann's is used where it could throw.
const json* member(const json& object, const char* key) {
    // find() on a value that is not an object returns end(), so a member of an array or a string
    // comes back as nullptr instead of throwing.
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A member that may be missing or null: null then.
const json* optional(const json& object, const char* key) {
    const json* value = member(object, key);
    // A null value counts the same as a missing key.
    return value == nullptr || value->is_null() ? nullptr : value;
}

std::string placeOf(const std::string& where, const char* key) {
    // With an empty `where`, the key alone is returned. placeOf("cases[3]", "seconds_per_read", 2)
    // gives "cases[3].seconds_per_read[2]".
    return where.empty() ? key : where + "." + key;
}

std::string placeOf(const std::string& where, const char* key, std::size_t index) {
    return placeOf(where, key) + "[" + std::to_string(index) + "]";
}

bool hasControlCharacter(const std::string& text) {
    // Tab and newline count as control characters, so multi-line text is refused. Bytes at 0x80
    // and above pass, so UTF-8 text is kept.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

// A string the tables show: one line of text, without control characters.
bool readString(Reader& in, const json& object, const char* key, const std::string& where,
                std::string& out, bool allowEmpty = true) {
    // Missing, null and non-string values all fail here. Callers with optional keys test
    // optional() first and call this only when a value is there.
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string() ||
        (!allowEmpty && value->get_ref<const std::string&>().empty())) {
        // Inside this branch, a value that is a string can only be the empty one refused by
        // allowEmpty false.
        const bool empty = value != nullptr && value->is_string();
        return in.fail(allowEmpty ? "a string" : "a string that is not empty", placeOf(where, key),
                       empty ? "an empty one" : describe(value));
    }
    if (hasControlCharacter(value->get_ref<const std::string&>())) {
        return in.fail("a string without control characters", placeOf(where, key), "one with them");
    }
    // `out` is written only on success, so a failed read leaves it unchanged.
    out = value->get_ref<const std::string&>();
    return true;
}

// Free text no table shows (a case's detail, the test's description), or null.
bool readText(Reader& in, const json& object, const char* key, const std::string& where,
              std::string& out) {
    // Missing or null leaves `out` unchanged. Unlike readString, control characters and empty
    // strings are accepted.
    const json* value = optional(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        return in.fail("a string or null", placeOf(where, key), describe(value));
    }
    out = value->get_ref<const std::string&>();
    return true;
}

bool readBool(Reader& in, const json& object, const char* key, const std::string& where, bool& out,
              bool required = true) {
    // When the key is not required, only a missing key is allowed. A null is still refused as
    // "true or false ... found null".
    const json* value = member(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (value == nullptr || !value->is_boolean()) {
        return in.fail("true or false", placeOf(where, key), describe(value));
    }
    out = value->get<bool>();
    return true;
}

bool isWhole(const json* value, double low, double high) {
    // Accepts integers and whole floats within [low, high]. Taking low 1 and high 8: 4 and 4.0
    // pass, while 4.5, 0 and "4" fail.
    return value != nullptr && value->is_number() &&
           std::floor(value->get<double>()) == value->get<double>() &&
           value->get<double>() >= low && value->get<double>() <= high;
}

bool readInt(Reader& in, const json& object, const char* key, const std::string& where, int low,
             int high, int& out, bool required = true) {
    const json* value = member(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (!isWhole(value, low, high)) {
        return in.fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high),
                       placeOf(where, key), describe(value));
    }
    // The cast is exact because isWhole has already ensured a whole number within the int range
    // given.
    out = static_cast<int>(value->get<double>());
    return true;
}

// A finite number of zero or more (above zero when `positive`).
bool isFigure(const json& value, bool positive) {
    if (!value.is_number()) {
        return false;
    }
    const double x = value.get<double>();
    // Any non-finite value is refused, as are negatives (and zero too when `positive`).
    return std::isfinite(x) && (positive ? x > 0.0 : x >= 0.0);
}

bool readNumber(Reader& in, const json& object, const char* key, const std::string& where,
                double& out, bool required = true) {
    // Unlike readInt and readBool, a number that is not required may also be null. Either way, the
    // field keeps its previous value.
    const json* value = required ? member(object, key) : optional(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (value == nullptr || !isFigure(*value, false)) {
        return in.fail("a number of zero or more", placeOf(where, key), describe(value));
    }
    out = value->get<double>();
    return true;
}

// A list of figures, one per run: above zero when `positive` (the tables divide by them).
bool readFigures(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<double>& out, bool required = true, bool positive = true) {
    // A list that is not required may be missing, but a null is refused.
    const json* value = member(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (value == nullptr || !value->is_array()) {
        return in.fail("a list of numbers", placeOf(where, key), describe(value));
    }
    // Clears any earlier contents, so the list ends up holding only this record's figures.
    out.clear();
    out.reserve(value->size());
    for (const json& x : *value) {
        if (!isFigure(x, positive)) {
            // out.size() is the index of the offending element, because each element before it was
            // accepted and pushed.
            return in.fail(positive ? "a number above zero" : "a number of zero or more",
                           placeOf(where, key, out.size()), describe(&x));
        }
        out.push_back(x.get<double>());
    }
    return true;
}

// A list of whole numbers of zero or more (rounds, blocks, reads), when present.
template <typename Whole>
bool readWholes(Reader& in, const json& object, const char* key, const std::string& where,
                std::vector<Whole>& out) {
    // A missing key is always allowed. A null is refused, since member() is used rather than
    // optional().
    const json* value = member(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_array()) {
        return in.fail("a list of whole numbers", placeOf(where, key), describe(value));
    }
    out.reserve(value->size());
    for (const json& x : *value) {
        // As large as the list's type holds: rounds and blocks are ints, reads long longs.
        const double most = std::min(9e15, static_cast<double>(std::numeric_limits<Whole>::max()));
        if (!isWhole(&x, 0.0, most)) {
            return in.fail("a whole number of zero or more", placeOf(where, key, out.size()),
                           describe(&x));
        }
        out.push_back(static_cast<Whole>(x.get<double>()));
    }
    return true;
}

bool readStrings(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<std::string>& out, bool required = true) {
    // Appends to `out` without clearing it. A null is refused even when the list is not required.
    const json* value = member(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (value == nullptr || !value->is_array()) {
        return in.fail("a list of strings", placeOf(where, key), describe(value));
    }
    for (const json& x : *value) {
        if (!x.is_string() || hasControlCharacter(x.get_ref<const std::string&>())) {
            return in.fail("a string without control characters", placeOf(where, key, out.size()),
                           describe(&x));
        }
        out.push_back(x.get_ref<const std::string&>());
    }
    return true;
}

// One of `names`, by its index.
bool readName(Reader& in, const json& object, const char* key, const std::string& where,
              const char* const* names, int count, int& out) {
    std::string name;
    // readString has already refused control characters, so the quoted name in any error below
    // prints as it is.
    if (!readString(in, object, key, where, name)) {
        return false;
    }
    std::string expected;
    for (int s = 0; s < count; ++s) {
        if (name == names[s]) {
            out = s;
            return true;
        }
        // Builds the list of allowed names as the loop goes. For the four statuses it gives "ok,
        // wrong, undefined or unsupported": no separator before the first name, " or " before the
        // last, and ", " before the others.
        expected += std::string(s == 0 ? "" : s + 1 == count ? " or " : ", ") + names[s];
    }
    // The unknown name is cut to its first 40 bytes so a long value cannot swamp the message.
    return in.fail(expected, placeOf(where, key), "\"" + name.substr(0, 40) + "\"");
}

// A list of objects, each read by `one`.
template <typename Item, typename ReadOne>
bool readList(Reader& in, const json& top, const char* key, const char* list, const char* item,
              bool required, std::vector<Item>& out, ReadOne one) {
    // `key` is read from the top of the record, so each item's place is just "key[i]". A list that
    // is not required may be missing, but a null is refused.
    const json* value = member(top, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (value == nullptr || !value->is_array()) {
        return in.fail(list, key, describe(value));
    }
    out.reserve(value->size());
    for (const json& x : *value) {
        const std::string where = placeOf("", key, out.size());
        Item entry;
        // Every item must be an object before `one` sees it. The first failure stops the whole
        // list.
        if (!x.is_object()) {
            return in.fail(item, where, describe(&x));
        }
        if (!one(x, where, entry)) {
            return false;
        }
        out.push_back(std::move(entry));
    }
    return true;
}

bool readCase(Reader& in, const json& value, const std::string& where, RecordCase& c) {
    if (!value.is_object()) {
        return in.fail("a case", where, describe(&value));
    }
    // Width and height may each range from 1 to 65536.
    const int largest = 1 << 16;
    // The checks run in this order, and the first failure is the one reported. Name and path must
    // not be empty, and every timing in mpix_per_s and seconds_per_read must be above zero.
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
    // Each run has one mpix figure and one seconds figure, so the two lists must be the same
    // length.
    if (c.seconds.size() != c.mpix.size()) {
        return in.fail("as many figures as mpix_per_s has (" + std::to_string(c.mpix.size()) + ")",
                       placeOf(where, "seconds_per_read"), std::to_string(c.seconds.size()));
    }
    // Records before Vulkan have neither the API nor the split of a read.
    if (optional(value, "api") != nullptr && !readString(in, value, "api", where, c.api, false)) {
        return false;
    }
    // Everything after this point is optional. The blocked figures may be zero, unlike the
    // required timings above.
    return readText(in, value, "detail", where, c.detail) &&
           readNumber(in, value, "gpu_copy_seconds", where, c.gpuCopySeconds, false) &&
           readNumber(in, value, "host_copy_seconds", where, c.hostCopySeconds, false) &&
           readWholes(in, value, "rounds", where, c.rounds) &&
           readWholes(in, value, "blocks", where, c.blocks) &&
           readWholes(in, value, "reads", where, c.reads) &&
           readFigures(in, value, "blocked_seconds_per_read", where, c.blockedSeconds, false,
                       false) &&
           readFigures(in, value, "blocked_share", where, c.blockedShare, false, false);
}

bool readCandidate(Reader& in, const json& value, const std::string& where, RecordCandidate& c) {
    // Only the name (which must not be empty) and the verdict are required. Each figure may be
    // missing or null.
    return readString(in, value, "name", where, c.name, false) &&
           readName(in, value, "verdict", where, recordVerdictNames, recordVerdictCount,
                    c.verdict) &&
           readNumber(in, value, "ratio", where, c.ratio, false) &&
           readInt(in, value, "shared_rounds", where, 0, 1 << 30, c.sharedRounds, false) &&
           readNumber(in, value, "p_slower", where, c.pSlower, false) &&
           readNumber(in, value, "p_within", where, c.pWithin, false) &&
           readNumber(in, value, "low", where, c.low, false) &&
           readNumber(in, value, "high", where, c.high, false);
}

bool readAnswer(Reader& in, const json& value, const std::string& where, RecordAnswer& a) {
    // question and fastest must not be empty. tied is required but may be an empty list. undecided
    // and the fastest interval may be missing.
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
          readNumber(in, value, "fastest_high", where, a.fastestHigh, false))) {
        return false;
    }
    // A missing "others" means no candidates. Any value that is present must be a list of objects.
    const json* others = member(value, "others");
    if (others == nullptr) {
        return true;
    }
    if (!others->is_array()) {
        return in.fail("a list of cases", placeOf(where, "others"), describe(others));
    }
    for (const json& x : *others) {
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

bool readNoise(Reader& in, const json& value, const std::string& where, RecordNoise& n) {
    // Only question and load are required. too_noisy may be missing but not null, while the
    // figures may also be null.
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

bool readEffect(Reader& in, const json& value, const std::string& where, RecordEffect& e) {
    // Every key is required here, and ratio, low and high must each be zero or more.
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
    // sizes may be missing. bytes_per_second and memcpy_share may be missing or null, matching how
    // fitJson writes a slope that gives no bandwidth.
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
        // Unlike readNumber, any finite sign is accepted here, but the key is required and a null
        // is refused.
        const json* x = member(value, key);
        if (x == nullptr || !x->is_number() || !std::isfinite(x->get<double>())) {
            return in.fail("a number", placeOf(where, key), describe(x));
        }
        *out = x->get<double>();
    }
    return true;
}

bool readVulkan(Reader& in, const json& object, const std::string& where, RecordVulkan& v) {
    // Called only for a value that is neither missing nor null. The device name must not be empty.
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
    // memory_type is read only when present and not null, from 0 to 31. Otherwise v.memoryType
    // keeps its value.
    return optional(object, "memory_type") == nullptr ||
           readInt(in, object, "memory_type", where, 0, 31, v.memoryType);
}

// Each API's lines: a list of {"api", "lines": [{"key", "value"}]}; missing before version 3.
bool readApiLines(Reader& in, const json& object, const std::string& where,
                  std::vector<RecordApiLines>& out) {
    // Missing or null means no lines. Each entry needs a non-empty "api" string and a "lines"
    // list.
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
        const json* lines = member(x, "lines");
        // "api" is checked before "lines", so an entry wrong in both reports the api.
        if (!readString(in, x, "api", at, api.api, false)) {
            return false;
        }
        if (lines == nullptr || !lines->is_array()) {
            return in.fail("a list of objects", placeOf(at, "lines"), describe(lines));
        }
        for (const json& line : *lines) {
            const std::string lineAt = placeOf(at, "lines", api.lines.size());
            std::pair<std::string, std::string> kept;
            if (!line.is_object()) {
                return in.fail("an object", lineAt, describe(&line));
            }
            // Each line needs a non-empty key, but its value may be empty.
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

bool readEnvironment(Reader& in, const json& top, RecordEnvironment& e) {
    // readRecord has already made sure "environment" is present, so this pointer is not null.
    const json* environment = member(top, "environment");
    if (!environment->is_object()) {
        return in.fail("an object", "environment", describe(environment));
    }
    const json& object = *environment;
    const std::string where = "environment";
    // These four strings are required but may be empty.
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
    // nlohmann stores a non-negative JSON integer as unsigned, so the seed accepts 0 up to 2^64-1.
    // A negative number, a fraction, a string or a null is refused.
    const json* seed = member(object, "seed");
    if (seed != nullptr && !seed->is_number_unsigned()) {
        return in.fail("a whole number of zero or more", placeOf(where, "seed"), describe(seed));
    }
    // A missing seed reads as 0.
    e.seed = seed != nullptr && seed->is_number_unsigned() ? seed->get<std::uint64_t>() : 0;
    // Free-text keys, each optional. A missing or null key leaves the string as it was.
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
    // The rest are optional. Bools and ints may be missing but not null, while the figures may be
    // either.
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

// Where nlohmann's parser stopped, kept without letting it throw: the count of bytes it read,
// one past the end when the text ended first.
struct ParseFault final : nlohmann::json_sax<json> {
    // Set only by parse_error. It stays 0 if the parse never fails.
    std::size_t position = 0;
    bool null() override {
        // Every event returns true so that parsing runs on until the first error.
        return true;
    }
    bool boolean(bool /*value*/) override {
        return true;
    }
    bool number_integer(number_integer_t /*value*/) override {
        return true;
    }
    bool number_unsigned(number_unsigned_t /*value*/) override {
        return true;
    }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override {
        return true;
    }
    bool string(string_t& /*value*/) override {
        return true;
    }
    bool binary(binary_t& /*value*/) override {
        return true;
    }
    bool start_object(std::size_t /*elements*/) override {
        return true;
    }
    bool key(string_t& /*value*/) override {
        return true;
    }
    bool end_object() override {
        return true;
    }
    bool start_array(std::size_t /*elements*/) override {
        return true;
    }
    bool end_array() override {
        return true;
    }
    bool parse_error(std::size_t where, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*fault*/) override {
        // Returning false stops the parse at the fault.
        position = where;
        return false;
    }
};

// Text as an error message shows it: quoted, printable ASCII, anything else as \xNN.
std::string shown(const std::string& text) {
    // Example: "a\tb" shows as "a\x09b", and each byte of a UTF-8 character shows as its own \xNN.
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The line of the fault and what stands there: the end of the file, or up to 30 bytes of the
// line up to and with the byte the parser stopped at.
std::string jsonFault(const std::string& file, const std::string& text) {
    ParseFault fault;
    // The text is parsed a second time, only to find where it fails. readRecord calls this only
    // after a failed parse.
    json::sax_parse(text, &fault);
    // Clamped so that a fault past the end still indexes within the text.
    const std::size_t end = std::min(fault.position, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    // Counts the newlines before the byte the parser stopped at. The stopping byte itself is not
    // counted, so a fault on a newline still belongs to the line that newline ends.
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // At most 30 bytes are shown, never reaching back before the line's start. Example: a stop at
    // position 45 on a line starting at 40 shows bytes 40 to 44, the last being the byte the
    // parser stopped at.
    const std::size_t first = std::max(lineStart, end >= 30 ? end - 30 : 0);
    const std::string found = fault.position > text.size() ? "the end of the file"
                                                           : shown(text.substr(first, end - first));
    return file + ":" + std::to_string(line) + ": expected JSON, found " + found;
}

} // namespace

// `record` is reset first, so on failure it holds only what was read up to the error. `error`
// holds one line of the form "file:line: expected ..., found ...".
bool readRecord(const std::string& file, const std::string& text, SweepRecord& record,
                std::string& error) {
    record = SweepRecord();
    // With exceptions off, a parse error yields a discarded value instead of throwing.
    const json top = json::parse(text, nullptr, false);
    if (top.is_discarded()) {
        error = jsonFault(file, text);
        return false;
    }
    Reader in{file, error};
    // The top must be an object holding both "environment" and "cases" before any key is read.
    const json* cases = top.is_object() ? member(top, "cases") : nullptr;
    if (!top.is_object() || member(top, "environment") == nullptr || cases == nullptr) {
        error = file + ":0: expected a sweep record (kestro-sweep --json), found " +
                (top.is_object() ? std::string("JSON without \"environment\" and \"cases\"")
                                 : "JSON holding " + describe(&top));
        return false;
    }
    // Version 1 has no key; a later version than this program knows is refused, not guessed at.
    record.formatVersion = 1;
    // record.formatVersion stays 1 when the key is missing. A null or fractional version is
    // refused.
    if (!readInt(in, top, "format_version", "", 1, recordFormatVersion, record.formatVersion,
                 false) ||
        !readEnvironment(in, top, record.environment)) {
        return false;
    }
    // The "cases" list is required but may be empty.
    if (!cases->is_array()) {
        return in.fail("a list of cases", "cases", describe(cases));
    }
    std::set<std::string> names;
    record.cases.reserve(cases->size());
    for (const json& value : *cases) {
        const std::string where = placeOf("", "cases", record.cases.size());
        RecordCase c;
        if (!readCase(in, value, where, c)) {
            return false;
        }
        // Case names must be unique. The second occurrence is reported at its own index.
        if (!names.insert(c.name).second) {
            return in.fail("each case once", where + ".name", "\"" + c.name + "\" again");
        }
        record.cases.push_back(std::move(c));
    }
    // Set from the key's presence alone, before the list is read, so recordText writes "fits" back
    // whenever the read record had it.
    record.hasFits = member(top, "fits") != nullptr;
    // answer is required, while noise, effects, fits and rounds_run may be missing. They are read
    // in this order, and reading stops at the first failure.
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

// Reads the file with the cap of maxRecordBytes, then parses it, naming the path as the file in
// any error message.
bool loadRecordFile(const std::string& path, SweepRecord& record, std::string& error) {
    const FileNouns nouns = {"a sweep record", "a sweep record", "a readable sweep record"};
    std::string text;
    return loadCappedFile(path, maxRecordBytes, nouns, text, error) &&
           readRecord(path, text, record, error);
}
