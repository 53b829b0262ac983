// The fields of the workers' messages, each checked for its kind and range with a line of error,
// and the version and kind every message starts with.
#include "sweep/core/workers/messagefields.h"

#include "sweep/core/workers/messages.h"
#include "sweep/core/workers/process.h"

#include "textout/textout.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The most of a string a line of error shows.
const std::size_t shownTextBytes = 40;

// Text as a line of error shows it: quoted, printable ASCII, anything else as \xNN, cut short.
std::string printableText(const std::string& text) {
    // Bytes below 0x20, at or above 0x7f, the quote and the backslash become \xNN (a tab shows as
    // \x09), so the closing quote always ends the text and nothing reads as an escape of its own.
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < shownTextBytes; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') {
            char escaped[8];
            // A backslash, an x, two hex digits and the terminator take five bytes, and a byte
            // never needs more than two digits, so eight is enough.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += static_cast<char>(byte);
        }
    }
    // The dots go inside the quotes, and only when bytes were dropped: a text of exactly 40 bytes
    // shows whole, with no dots.
    return out + (text.size() > shownTextBytes ? "...\"" : "\"");
}

// What a line of error says it found: "it missing", "null", "a string", "3.5", "a list".
std::string foundText(const MessageJson* value) {
    // Null is what fieldOf gives for an absent key, so the line of error reads "found it missing".
    if (value == nullptr) {
        return "it missing";
    }
    switch (value->type()) {
    case MessageJson::value_t::null:
        return "null";
    case MessageJson::value_t::boolean:
        return value->get<bool>() ? "true" : "false";
    case MessageJson::value_t::string:
        return "a string";
    case MessageJson::value_t::number_integer:
        // Integers are shown as their own values, "found 7" rather than "a number", so a value out
        // of range can be seen next to the range.
        return std::to_string(value->get<std::int64_t>());
    case MessageJson::value_t::number_unsigned:
        return std::to_string(value->get<std::uint64_t>());
    case MessageJson::value_t::number_float: {
        char text[32];
        // %.6g prints 3.5 as 3.5 and very large or small figures in exponent form, which 32 bytes
        // always hold.
        std::snprintf(text, sizeof text, "%.6g", value->get<double>());
        return text;
    }
    case MessageJson::value_t::array:
        // A list is named with its length, as in "a list of 3".
        return "a list of " + std::to_string(value->size());
    case MessageJson::value_t::object:
        return "an object";
    default:
        return "something else";
    }
}

// Null when the key is absent; otherwise a pointer into `object`, good while the object lives.
const MessageJson* fieldOf(const MessageJson& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A JSON integer's value, when it fits a long long.
bool wholeValue(const MessageJson* value, long long& out) {
    if (value == nullptr) {
        return false;
    }
    // The parser's integer test holds for unsigned values too, so the unsigned kind is kept out of
    // the signed path.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        out = value->get<std::int64_t>();
        return true;
    }
    // An unsigned value above the largest long long, 2^63 for one, is refused rather than turning
    // negative.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
        out = static_cast<long long>(value->get<std::uint64_t>());
        return true;
    }
    // Only JSON integers count as whole: 3.0 parses as a float and is refused here.
    return false;
}

// Integer and float kinds both pass, read as double; both ends of the range are inclusive.
bool isFiniteIn(const MessageJson& value, double low, double high) {
    if (!value.is_number()) {
        return false;
    }
    const double x = value.get<double>();
    return std::isfinite(x) && x >= low && x <= high;
}

} // namespace

bool refuseField(MessageCheck& check, const std::string& expected, const std::string& where,
                 const MessageJson* found) {
    // A string found is shown as its own escaped, cut text instead of "a string". Always false, so
    // a reader can return it directly.
    check.why = std::string(check.kind) + ": expected " + expected + " at " + where + ", found " +
                (found != nullptr && found->is_string()
                     ? printableText(found->get_ref<const std::string&>())
                     : foundText(found));
    return false;
}

std::string fieldPlace(const std::string& where, const char* key) {
    // An empty place gives the bare key; otherwise a dotted path, "run" and "seats" making
    // "run.seats".
    return where.empty() ? key : where + "." + key;
}

std::string itemPlace(const std::string& where, const char* key, std::size_t index) {
    // As fieldPlace with the item's index, as in "run.seats[2]".
    return fieldPlace(where, key) + "[" + std::to_string(index) + "]";
}

bool readMessageHead(const std::string& line, const char* kind, MessageJson& message,
                     std::string& why) {
    // Checked before parsing, so a line over the limit is never parsed.
    if (line.size() > maxWorkerLineBytes) {
        why = std::string(kind) + ": a line of " + std::to_string(line.size()) +
              " bytes, longer than a message may be";
        return false;
    }
    // No callback, and with exceptions off a failed parse gives a discarded value instead of
    // throwing.
    message = MessageJson::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        // The parser takes only UTF-8; bytes of another encoding are named as such.
        const std::string found = !message.is_discarded()  ? foundText(&message)
                                  : utf8Text(line) != line ? "bytes that are not UTF-8"
                                                           : "text that is not JSON";
        why = std::string(kind) + ": expected one JSON object, found " + found;
        return false;
    }
    MessageCheck check{kind, why};
    long long version = 0;
    // The version must be a JSON integer: a version written as 1.0 is refused here, before any
    // comparison.
    if (!wholeValue(fieldOf(message, "v"), version)) {
        return refuseField(check, "the message version", "v", fieldOf(message, "v"));
    }
    // A well-formed but different version gets its own line, naming both versions.
    if (version != workerMessageVersion) {
        why = "message version " + std::to_string(version) + ", this program speaks " +
              std::to_string(workerMessageVersion);
        return false;
    }
    const MessageJson* found = fieldOf(message, "kind");
    // The kind must match exactly; a missing, non-string or different kind goes through
    // refuseField.
    if (found == nullptr || !found->is_string() || found->get_ref<const std::string&>() != kind) {
        return refuseField(check, "\"" + std::string(kind) + "\"", "kind", found);
    }
    return true;
}

bool onlyFields(MessageCheck& check, const MessageJson& object, const std::string& where,
                std::initializer_list<const char*> keys) {
    // An empty object passes. The first key not in `keys`, in the object's own order, is the one
    // named.
    for (auto item = object.begin(); item != object.end(); ++item) {
        bool known = false;
        for (const char* key : keys) {
            known = known || item.key() == key;
        }
        if (!known) {
            check.why = std::string(check.kind) + ": unexpected key " + printableText(item.key()) +
                        " in " + (where.empty() ? "the message" : where);
            return false;
        }
    }
    return true;
}

bool readWholeField(MessageCheck& check, const MessageJson& object, const char* key,
                    const std::string& where, long long low, long long high, long long& out) {
    const MessageJson* value = fieldOf(object, key);
    long long x = 0;
    // Both bounds are inclusive, and `out` is left as it was when the field is refused.
    if (!wholeValue(value, x) || x < low || x > high) {
        return refuseField(
            check, "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
            fieldPlace(where, key), value);
    }
    out = x;
    return true;
}

bool readIntField(MessageCheck& check, const MessageJson& object, const char* key,
                  const std::string& where, int low, int high, int& out) {
    long long x = 0;
    if (!readWholeField(check, object, key, where, low, high, x)) {
        return false;
    }
    // The range given is in ints, and readWholeField keeps x within it, so the cast cannot
    // overflow.
    out = static_cast<int>(x);
    return true;
}

bool readFiniteField(MessageCheck& check, const MessageJson& object, const char* key,
                     const std::string& where, double low, double high, double& out) {
    const MessageJson* value = fieldOf(object, key);
    if (value == nullptr || !isFiniteIn(*value, low, high)) {
        char range[64];
        // %g keeps the range short in the line of error, 1000000 showing as 1e+06.
        std::snprintf(range, sizeof range, "a finite number from %g to %g", low, high);
        return refuseField(check, range, fieldPlace(where, key), value);
    }
    out = value->get<double>();
    return true;
}

bool readFlagField(MessageCheck& check, const MessageJson& object, const char* key,
                   const std::string& where, bool& out) {
    const MessageJson* value = fieldOf(object, key);
    // Only JSON true and false pass: 0 and 1 are refused.
    if (value == nullptr || !value->is_boolean()) {
        return refuseField(check, "true or false", fieldPlace(where, key), value);
    }
    out = value->get<bool>();
    return true;
}

bool readTextField(MessageCheck& check, const MessageJson& object, const char* key,
                   const std::string& where, bool allowEmpty, std::string& out) {
    const MessageJson* value = fieldOf(object, key);
    if (value == nullptr || !value->is_string()) {
        return refuseField(check, "a string", fieldPlace(where, key), value);
    }
    const std::string& text = value->get_ref<const std::string&>();
    // Sizes are in bytes, not characters; an empty string is refused unless allowEmpty is set, and
    // the line of error then gives the range as starting at 1.
    if (text.size() > maxWorkerTextBytes || (text.empty() && !allowEmpty)) {
        const std::string size =
            text.empty() ? "one that is empty" : "one of " + std::to_string(text.size()) + " bytes";
        check.why = std::string(check.kind) + ": expected a string of " + (allowEmpty ? "0" : "1") +
                    " to " + std::to_string(maxWorkerTextBytes) + " bytes at " +
                    fieldPlace(where, key) + ", found " + size;
        return false;
    }
    out = text;
    return true;
}

bool readListField(MessageCheck& check, const MessageJson& object, const char* key,
                   const std::string& where, const MessageJson*& list) {
    list = fieldOf(object, key);
    // On success `list` points into `object`; a list longer than maxWorkerListItems is refused
    // before any item is read.
    if (list == nullptr || !list->is_array() || list->size() > maxWorkerListItems) {
        return refuseField(check,
                           "a list of at most " + std::to_string(maxWorkerListItems) + " items",
                           fieldPlace(where, key), list);
    }
    return true;
}

bool readFigureList(MessageCheck& check, const MessageJson& object, const char* key,
                    const std::string& where, std::vector<double>& out) {
    const MessageJson* list = nullptr;
    if (!readListField(check, object, key, where, list)) {
        return false;
    }
    // Cleared first, so on a bad item `out` holds just the items before it, and its size is that
    // item's index, giving a place such as "figures[3]".
    out.clear();
    for (const MessageJson& x : *list) {
        if (!isFiniteIn(x, 0.0, std::numeric_limits<double>::max())) {
            return refuseField(check, "a finite number of zero or more",
                               itemPlace(where, key, out.size()), &x);
        }
        out.push_back(x.get<double>());
    }
    return true;
}
