// The record reader's view of JSON, a field at a time: each read checks its field's kind and
// range, and on failure says in one line what it expected where and what it found. Nothing of
// nlohmann's that could throw is used. For the record's reader (reader.cpp) alone.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using json = nlohmann::json;

// Where the reader is and where its one line of error goes.
struct Reader {
    const std::string& file;
    std::string& error;

    bool fail(const std::string& expected, const std::string& where, const std::string& found) {
        error = file + ":0: expected " + expected + " at " + where + ", found " + found;
        return false;
    }
};

// What a value is, as an error names it: "it missing", "null", "a string", "2.5", "a list".
std::string describe(const json* value);
// A member of an object, or null; nothing else of nlohmann's is used where it could throw.
const json* member(const json& object, const char* key);
// A member that may be missing or null: null then.
const json* optional(const json& object, const char* key);
// "environment.vulkan", "cases[3]": a place in the record as an error names it.
std::string placeOf(const std::string& where, const char* key);
std::string placeOf(const std::string& where, const char* key, std::size_t index);

// A string the tables show: one line of text, without control characters.
bool readString(Reader& in, const json& object, const char* key, const std::string& where,
                std::string& out, bool allowEmpty = true);
// Free text no table shows (a case's detail, the test's description), or null.
bool readText(Reader& in, const json& object, const char* key, const std::string& where,
              std::string& out);
bool readBool(Reader& in, const json& object, const char* key, const std::string& where, bool& out,
              bool required = true);
// A whole number from `low` to `high`.
bool isWhole(const json* value, double low, double high);
bool readInt(Reader& in, const json& object, const char* key, const std::string& where, int low,
             int high, int& out, bool required = true);
// A finite number of zero or more; when not `required`, null is taken for missing.
bool readNumber(Reader& in, const json& object, const char* key, const std::string& where,
                double& out, bool required = true);
// A list of figures, one per run: above zero when `positive` (the tables divide by them).
bool readFigures(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<double>& out, bool required = true, bool positive = true);
bool readStrings(Reader& in, const json& object, const char* key, const std::string& where,
                 std::vector<std::string>& out, bool required = true);
// One of `names`, by its index.
bool readName(Reader& in, const json& object, const char* key, const std::string& where,
              const char* const* names, int count, int& out);

// The line of text that is not JSON and what stands there: "FILE:LINE: expected JSON, found ..."
// with the end of the file, or up to 30 bytes of the line up to and with the byte the parser
// stopped at.
std::string jsonFault(const std::string& file, const std::string& text);

// A list of whole numbers of zero or more (rounds, blocks, reads), when present.
template <typename Whole>
bool readWholes(Reader& in, const json& object, const char* key, const std::string& where,
                std::vector<Whole>& out) {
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

// A list of objects, each read by `one`.
template <typename Item, typename ReadOne>
bool readList(Reader& in, const json& top, const char* key, const char* list, const char* item,
              bool required, std::vector<Item>& out, ReadOne one) {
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
