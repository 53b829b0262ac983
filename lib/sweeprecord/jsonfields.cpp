// The reader's fields of JSON, each checked for its kind and range with a line of error, and the
// place in the text where the JSON itself went wrong.
#include "sweeprecord/jsonfields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Bytes below 0x20 and DEL count as control characters; bytes from 0x80 up, such as UTF-8's, do
// not.
bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

// A finite number of zero or more (above zero when `positive`).
bool isFigure(const json& value, bool positive) {
    if (!value.is_number()) {
        return false;
    }
    // Integer and floating JSON numbers alike are read as double.
    const double x = value.get<double>();
    return std::isfinite(x) && (positive ? x > 0.0 : x >= 0.0);
}

// Where nlohmann's parser stopped, kept without letting it throw: the count of bytes it read,
// one past the end when the text ended first.
struct ParseFault final : nlohmann::json_sax<json> {
    // Stays 0 until parse_error sets it.
    std::size_t position = 0;
    // Each event is accepted and discarded; only the point of the error is kept.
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
        // Returning false stops the parse at the first error, so position is that error's.
        position = where;
        return false;
    }
};

// Text as an error message shows it: quoted, printable ASCII, anything else as \xNN.
std::string shown(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x7f up are escaped too, so UTF-8 text shows byte by byte; byte 0xe9 becomes
        // \xe9.
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            // Eight bytes hold the four characters and the terminator.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::string describe(const json* value) {
    if (value == nullptr) {
        // Each answer is phrased to follow "found" in the failure message, as "found it missing"
        // or "found a list".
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
        // %.6g shortens long numbers: 1234567 shows as 1.23457e+06.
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

const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const json* optional(const json& object, const char* key) {
    const json* value = member(object, key);
    // A member given as null counts as absent here, which lets the optional readers treat null
    // like a missing key.
    return value == nullptr || value->is_null() ? nullptr : value;
}

std::string placeOf(const std::string& where, const char* key) {
    // Places nest with dots: where "run" and key "cases" give "run.cases". At the top level, where
    // is empty and the key stands alone.
    return where.empty() ? key : where + "." + key;
}

std::string placeOf(const std::string& where, const char* key, std::size_t index) {
    // For example, where "run", key "seconds" and index 2 give "run.seconds[2]".
    return placeOf(where, key) + "[" + std::to_string(index) + "]";
}

bool readString(Reader& in, const json& object, const char* key, const std::string& where,
                std::string& out, bool allowEmpty) {
    const json* value = member(object, key);
    // A missing value, a value that is not a string, and an empty one where that is not allowed
    // all fail here. The found part tells an empty string apart from the rest.
    if (value == nullptr || !value->is_string() ||
        (!allowEmpty && value->get_ref<const std::string&>().empty())) {
        const bool empty = value != nullptr && value->is_string();
        return in.fail(allowEmpty ? "a string" : "a string that is not empty", placeOf(where, key),
                       empty ? "an empty one" : describe(value));
    }
    // Control characters are refused even in a string that passed the checks above.
    if (hasControlCharacter(value->get_ref<const std::string&>())) {
        return in.fail("a string without control characters", placeOf(where, key), "one with them");
    }
    out = value->get_ref<const std::string&>();
    return true;
}

bool readText(Reader& in, const json& object, const char* key, const std::string& where,
              std::string& out) {
    // Unlike readString, an absent or null value leaves out untouched and succeeds, and control
    // characters are not checked.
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
              bool required) {
    const json* value = member(object, key);
    // Only a missing key counts as absent: a null given for a boolean fails below.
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
    // A value counts as whole when its floor equals it, so 3.0 written as a float passes. The
    // range is compared as a double, before readInt's cast.
    return value != nullptr && value->is_number() &&
           std::floor(value->get<double>()) == value->get<double>() &&
           value->get<double>() >= low && value->get<double>() <= high;
}

bool readInt(Reader& in, const json& object, const char* key, const std::string& where, int low,
             int high, int& out, bool required) {
    const json* value = member(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (!isWhole(value, low, high)) {
        return in.fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high),
                       placeOf(where, key), describe(value));
    }
    // The cast comes only after isWhole has bounded the value within low and high, so it fits an
    // int.
    out = static_cast<int>(value->get<double>());
    return true;
}

bool readNumber(Reader& in, const json& object, const char* key, const std::string& where,
                double& out, bool required) {
    // Optional numbers treat null as absent, while required ones fail on it and describe it as
    // "null".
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

bool readFigures(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<double>& out, bool required, bool positive) {
    const json* value = member(object, key);
    if (value == nullptr && !required) {
        return true;
    }
    if (value == nullptr || !value->is_array()) {
        return in.fail("a list of numbers", placeOf(where, key), describe(value));
    }
    // out is cleared before filling. On a failure it holds the numbers read so far, and their
    // count is the failing element's index.
    out.clear();
    out.reserve(value->size());
    for (const json& x : *value) {
        if (!isFigure(x, positive)) {
            return in.fail(positive ? "a number above zero" : "a number of zero or more",
                           placeOf(where, key, out.size()), describe(&x));
        }
        out.push_back(x.get<double>());
    }
    return true;
}

bool readStrings(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<std::string>& out, bool required) {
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
        // Strings are appended after whatever out already holds.
        out.push_back(x.get_ref<const std::string&>());
    }
    return true;
}

bool readName(Reader& in, const json& object, const char* key, const std::string& where,
              const char* const* names, int count, int& out) {
    std::string name;
    // The name must first pass readString's checks; if it does not, that failure has already been
    // reported.
    if (!readString(in, object, key, where, name)) {
        return false;
    }
    std::string expected;
    // The index of the first equal name is returned. Meanwhile the loop builds the list of names
    // expected, so three names a, b and c give "a, b or c".
    for (int s = 0; s < count; ++s) {
        if (name == names[s]) {
            out = s;
            return true;
        }
        expected += std::string(s == 0 ? "" : s + 1 == count ? " or " : ", ") + names[s];
    }
    // The loop has run to its end, so expected lists every name; the name found is cut to its
    // first 40 bytes.
    return in.fail(expected, placeOf(where, key), "\"" + name.substr(0, 40) + "\"");
}

std::string jsonFault(const std::string& file, const std::string& text) {
    ParseFault fault;
    // With this handler, a syntax error stops the parse instead of throwing, and it records how
    // many bytes were read.
    json::sax_parse(text, &fault);
    // A position past the end, when the text ended first, is brought back to the text's size.
    const std::size_t end = std::min(fault.position, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    // Only newlines before the last byte read advance the count; that last byte belongs to the
    // line it ends.
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // At most the last 30 bytes read are shown, never reaching back before the start of the
    // fault's line. An end of 100 on a line starting at 90 shows bytes 90 to 99.
    const std::size_t first = std::max(lineStart, end >= 30 ? end - 30 : 0);
    const std::string found = fault.position > text.size() ? "the end of the file"
                                                           : shown(text.substr(first, end - first));
    // For example: "run.json:3: expected JSON, found" followed by the quoted text or "the end of
    // the file".
    return file + ":" + std::to_string(line) + ": expected JSON, found " + found;
}
