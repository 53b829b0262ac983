// The record reader: kestro-sweep's JSON, checked key by key, with one exact line for anything
// else and never an exception, whatever the file holds.
#include "sweepcompare/sweepcompare.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

using json = nlohmann::json;

// Indexed by status number: readStatus stores the position of the matching name, so this order
// defines what each status number means.
const char* const caseStatusNames[] = {"ok", "wrong", "undefined", "unsupported"};

namespace {

// Where the reader is and where its one line of error goes.
struct Reader {
    // Both are references to the caller's strings, so a Reader must not outlive them; in
    // parseRecord they are that function's own parameters.
    const std::string& file;
    std::string& error;

    // Overwrites `error` with one line and returns false, so each reader can `return
    // in.fail(...)`. The line number is 0 because the parsed tree keeps no positions. An example
    // is "r.json:0: expected a whole number from 1 to 65536 at cases[2].width, found 0".
    bool fail(const std::string& expected, const std::string& where, const std::string& found) {
        error = file + ":0: expected " + expected + " at " + where + ", found " + found;
        return false;
    }
};

// Words that read after "found". A null pointer gives "found it missing". Strings are named only
// by type here; callers quote their text where they need it.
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
        // %.6g keeps the text short: 1234567 shows as "1.23457e+06" and 0.5 as "0.5".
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
    // Returns a pointer into `object`, valid only as long as the parsed tree lives.
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// An empty `where` gives the key alone: "" with "cases" gives "cases", while "cases[3]" with
// "width" gives "cases[3].width".
std::string placeOf(const std::string& where, const char* key) {
    return where.empty() ? key : where + "." + key;
}

bool hasControlCharacter(const std::string& text) {
    // Tab, newline and DEL count as control characters. Bytes of 0x80 and above pass, so UTF-8
    // text is accepted.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

// A string the tables show: one line of text, without control characters.
bool readString(Reader& in, const json& object, const char* key, const std::string& where,
                std::string& out, bool allowEmpty = true) {
    // Fails when the key is missing, is not a string, or is empty when `allowEmpty` is false.
    // "found an empty one" sets an empty string apart from a value of the wrong type. `out` is
    // left unchanged on failure.
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string() ||
        (!allowEmpty && value->get_ref<const std::string&>().empty())) {
        const bool empty = value != nullptr && value->is_string();
        return in.fail(allowEmpty ? "a string" : "a string that is not empty", placeOf(where, key),
                       empty ? "an empty one" : describe(value));
    }
    if (hasControlCharacter(value->get_ref<const std::string&>())) {
        return in.fail("a string without control characters", placeOf(where, key), "one with them");
    }
    out = value->get_ref<const std::string&>();
    return true;
}

bool readBool(Reader& in, const json& object, const char* key, const std::string& where,
              bool& out) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return in.fail("true or false", placeOf(where, key), describe(value));
    }
    out = value->get<bool>();
    return true;
}

bool readInt(Reader& in, const json& object, const char* key, const std::string& where, int low,
             int high, int& out) {
    const json* value = member(object, key);
    // A value is whole when it is a number equal to its own floor, so 3.0 is accepted and 3.5 is
    // not. The || short-circuits on !whole before `value` is used, so a missing key is safe here.
    const bool whole = value != nullptr && value->is_number() &&
                       std::floor(value->get<double>()) == value->get<double>();
    // Both ends are inclusive and compared as doubles before the cast. For width, 65536 passes and
    // 65537 fails.
    if (!whole || value->get<double>() < low || value->get<double>() > high) {
        return in.fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high),
                       placeOf(where, key), describe(value));
    }
    out = static_cast<int>(value->get<double>());
    return true;
}

// A finite number of zero or more (above zero when `positive`).
bool isFigure(const json& value, bool positive) {
    if (!value.is_number()) {
        return false;
    }
    const double x = value.get<double>();
    // `positive` sets a round's figure, which must be above zero, apart from a total, which may be
    // zero.
    return std::isfinite(x) && (positive ? x > 0.0 : x >= 0.0);
}

bool readNumber(Reader& in, const json& object, const char* key, const std::string& where,
                double& out) {
    const json* value = member(object, key);
    if (value == nullptr || !isFigure(*value, false)) {
        return in.fail("a number of zero or more", placeOf(where, key), describe(value));
    }
    out = value->get<double>();
    return true;
}

// A list of figures above zero, one per round.
bool readFigures(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<double>& out) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_array()) {
        return in.fail("a list of numbers", placeOf(where, key), describe(value));
    }
    // Each element is checked before it is appended, so out.size() is the index of the element
    // that fails. For [1.5, 0] the error points at mpix_per_s[1] and says "found 0". An empty list
    // passes.
    out.clear();
    out.reserve(value->size());
    for (const json& x : *value) {
        if (!isFigure(x, true)) {
            return in.fail("a number above zero",
                           placeOf(where, key) + "[" + std::to_string(out.size()) + "]",
                           describe(&x));
        }
        out.push_back(x.get<double>());
    }
    return true;
}

bool readStrings(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<std::string>& out) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_array()) {
        return in.fail("a list of strings", placeOf(where, key), describe(value));
    }
    // `out` is not cleared, so the index in an error equals the element's position only when `out`
    // starts empty, as it does for a fresh RecordAnswer. Empty strings are accepted.
    for (const json& x : *value) {
        if (!x.is_string() || hasControlCharacter(x.get_ref<const std::string&>())) {
            return in.fail("a string without control characters",
                           placeOf(where, key) + "[" + std::to_string(out.size()) + "]",
                           describe(&x));
        }
        out.push_back(x.get_ref<const std::string&>());
    }
    return true;
}

bool readStatus(Reader& in, const json& object, const std::string& where, int& status) {
    std::string name;
    if (!readString(in, object, "status", where, name)) {
        return false;
    }
    // The name must match exactly, case included. An unknown name is quoted in the error, cut to
    // its first 40 bytes.
    for (int s = 0; s < caseStatusCount; ++s) {
        if (name == caseStatusNames[s]) {
            status = s;
            return true;
        }
    }
    return in.fail("ok, wrong, undefined or unsupported", placeOf(where, "status"),
                   "\"" + name.substr(0, 40) + "\"");
}

bool readCase(Reader& in, const json& value, const std::string& where, RecordCase& c) {
    if (!value.is_object()) {
        return in.fail("a case", where, describe(&value));
    }
    // 1 << 16 is 65536, the largest width or height accepted.
    const int largest = 1 << 16;
    // Keys are checked in this order, and the first one that fails is the one reported; `c` holds
    // whatever was read before it.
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
        !readStatus(in, value, where, c.status) ||
        !readFigures(in, value, "mpix_per_s", where, c.mpix) ||
        !readFigures(in, value, "seconds_per_read", where, c.seconds) ||
        !readNumber(in, value, "memcpy_bytes_per_s", where, c.memcpyBytesPerSecond)) {
        return false;
    }
    // The two lists are per round and read as pairs, so their lengths must match: 5 rates with 4
    // times fails with "found 4".
    if (c.seconds.size() != c.mpix.size()) {
        return in.fail("as many figures as mpix_per_s has (" + std::to_string(c.mpix.size()) + ")",
                       placeOf(where, "seconds_per_read"), std::to_string(c.seconds.size()));
    }
    return true;
}

bool readAnswer(Reader& in, const json& value, const std::string& where, RecordAnswer& a) {
    if (!value.is_object()) {
        return in.fail("an answer", where, describe(&value));
    }
    // Only the question and the fastest entry must be non-empty; `tied` may be an empty list.
    return readString(in, value, "question", where, a.question, false) &&
           readString(in, value, "load", where, a.load) &&
           readString(in, value, "size", where, a.size) &&
           readString(in, value, "fastest", where, a.fastest, false) &&
           readStrings(in, value, "tied", where, a.tied) &&
           readBool(in, value, "settled", where, a.settled);
}

// Relies on parseRecord having already checked that "environment" is present, so `environment` is
// never null here.
bool readEnvironment(Reader& in, const json& top, Record& record) {
    const json* environment = member(top, "environment");
    if (!environment->is_object()) {
        return in.fail("an object", "environment", describe(environment));
    }
    const std::pair<std::string*, const char*> fields[] = {{&record.vendor, "vendor"},
                                                           {&record.renderer, "renderer"},
                                                           {&record.version, "version"},
                                                           {&record.platform, "platform"}};
    for (const auto& field : fields) {
        if (!readString(in, *environment, field.second, "environment", *field.first)) {
            return false;
        }
        // As in reports: an implementation that answers with an empty string keeps a name.
        if (field.first->empty()) {
            *field.first = std::string("(empty ") + field.second + ")";
        }
    }
    // Null, or missing from records made before there was a choice, where the window system
    // chose the device.
    const json* device = member(*environment, "device");
    // A device name is appended to the platform after a space, so "Linux" with device "X" becomes
    // "Linux X".
    if (device != nullptr && !device->is_null()) {
        std::string name;
        if (!readString(in, *environment, "device", "environment", name)) {
            return false;
        }
        record.platform += " " + name;
    }
    return true;
}

// Where nlohmann's parser stopped, kept without letting it throw: the count of bytes it read,
// one past the end when the text ended first.
struct ParseFault final : nlohmann::json_sax<json> {
    // The byte count the parser reports at its fault. Every other handler returns true so parsing
    // goes on to the first fault; parse_error returns false to stop there without an exception.
    std::size_t position = 0;
    bool null() override {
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
        position = where;
        return false;
    }
};

// Text as an error message shows it: quoted, printable ASCII, anything else as \xNN.
std::string shown(const std::string& text) {
    // A tab shows as \x09 and a UTF-8 byte such as 0xc3 as \xc3; quote marks inside the text are
    // not escaped.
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
    // json::parse without exceptions reports only that the text was not JSON, so the text is
    // parsed again with a SAX handler to learn where.
    ParseFault fault;
    json::sax_parse(text, &fault);
    const std::size_t end = std::min(fault.position, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // At most 30 bytes back, never crossing into the line before. The example above shows "  x".
    const std::size_t first = std::max(lineStart, end >= 30 ? end - 30 : 0);
    // A position past the last byte means the text ended before the JSON was complete.
    const std::string found = fault.position > text.size() ? "the end of the file"
                                                           : shown(text.substr(first, end - first));
    return file + ":" + std::to_string(line) + ": expected JSON, found " + found;
}

} // namespace

bool parseRecord(const std::string& file, const std::string& text, Record& record,
                 std::string& error) {
    // The record is cleared first. After a failure it still holds the cases and answers accepted
    // before the fault.
    record = Record();
    record.file = file;
    // With no callback and exceptions off, invalid JSON gives a discarded value instead of
    // throwing.
    const json top = json::parse(text, nullptr, false);
    if (top.is_discarded()) {
        error = jsonFault(file, text);
        return false;
    }
    Reader in{file, error};
    const json* cases = top.is_object() ? member(top, "cases") : nullptr;
    // JSON that is valid but is not a sweep record at all gets its own message, instead of a
    // complaint about the first field.
    if (!top.is_object() || member(top, "environment") == nullptr || cases == nullptr) {
        error = file + ":0: expected a sweep record (kestro-sweep --json), found " +
                (top.is_object() ? std::string("JSON without \"environment\" and \"cases\"")
                                 : "JSON holding " + describe(&top));
        return false;
    }
    if (!readEnvironment(in, top, record)) {
        return false;
    }
    if (!cases->is_array()) {
        return in.fail("a list of cases", "cases", describe(cases));
    }
    // Names must be unique, compared byte for byte; the second occurrence is the one reported.
    std::set<std::string> names;
    record.cases.reserve(cases->size());
    for (const json& value : *cases) {
        // Each accepted case is appended, so the count so far is this element's index in the list.
        const std::string where = "cases[" + std::to_string(record.cases.size()) + "]";
        RecordCase c;
        if (!readCase(in, value, where, c)) {
            return false;
        }
        if (!names.insert(c.name).second) {
            return in.fail("each case once", where + ".name", "\"" + c.name + "\" again");
        }
        record.cases.push_back(std::move(c));
    }
    // The key is "answer", and it is required even when every case was read. It is read only after
    // all the cases.
    const json* answers = member(top, "answer");
    if (answers == nullptr || !answers->is_array()) {
        return in.fail("a list of answers", "answer", describe(answers));
    }
    for (const json& value : *answers) {
        RecordAnswer a;
        if (!readAnswer(in, value, "answer[" + std::to_string(record.answers.size()) + "]", a)) {
            return false;
        }
        record.answers.push_back(std::move(a));
    }
    return true;
}

// Looks only at the first 64 bytes. The file counts as unreadable only when nothing was read and
// the stream failed before reaching its end, as when it cannot be opened; an empty file reaches
// its end and goes on.
FileKind fileKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char start[64];
    in.read(start, sizeof start);
    const std::string text(start, static_cast<std::size_t>(in.gcount()));
    if (!in && text.empty() && !in.eof()) {
        return fileUnreadable;
    }
    // Skips a UTF-8 byte order mark before looking for the first character that is not whitespace.
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a byte order mark
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) {
        // Nothing to tell by: an empty record is still refused as a record.
        const std::string extension = ".json";
        // The extension test is case-sensitive, so an empty "a.JSON" counts as a report.
        const bool json =
            path.size() >= extension.size() &&
            path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
        return json ? fileRecord : fileReport;
    }
    // JSON text starts with { or [ after whitespace, so "  {" is a record and any other first
    // character means a report.
    return text[at] == '{' || text[at] == '[' ? fileRecord : fileReport;
}

bool loadRecord(const std::string& path, Record& record, std::string& error) {
    std::error_code failed;
    // The error_code overloads keep these calls from throwing. A status that cannot be read counts
    // as no such file.
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (!std::filesystem::exists(status)) {
        error = path + ":0: expected a sweep record, found no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ":0: expected a sweep record, found something that is not a file";
        return false;
    }
    // When the size cannot be read, `failed` is set, the limit check is skipped, and the whole
    // file is read below in chunks from an empty string.
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    const auto limit = static_cast<std::uintmax_t>(maxRecordBytes);
    // maxRecordBytes >> 20 gives the limit in whole MiB, rounded down, for the message.
    const std::string tooLarge = path + ":0: expected a sweep record of at most " +
                                 std::to_string(maxRecordBytes >> 20) + " MiB, found ";
    if (!failed && size > limit) {
        error = tooLarge + std::to_string(size) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ":0: expected a readable sweep record, found one that cannot be read";
        return false;
    }
    // Reads the expected size in one go. gcount trims the text if the file turned out shorter.
    std::string text(failed ? 0 : static_cast<std::size_t>(size), '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Whatever the file grew to since its size was taken, up to the limit.
    char more[65536];
    // A partial last chunk sets the fail bit but still has a gcount above zero, so it is appended.
    // The loop ends only on a read of zero bytes. The limit is checked after each chunk.
    while (in.read(more, sizeof more) || in.gcount() > 0) {
        text.append(more, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit) {
            error = tooLarge + "more";
            return false;
        }
    }
    // The text is handed over whole; every further check and message comes from parseRecord.
    return parseRecord(path, text, record, error);
}
