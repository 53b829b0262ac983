// The workers' messages read a field at a time: each read checks its field's kind and range and,
// on failure, says in one line what it expected where and what it found. Nothing of nlohmann's
// that could throw is used. For messages.cpp alone.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// In the order the writer put the keys: a line reads as its struct does.
using MessageJson = nlohmann::ordered_json;

// The message being read, for its lines of error ("order: expected ... at seats[2].case, ...").
struct MessageCheck {
    const char* kind;
    std::string& why;
};

// Sets the line of error; always false.
bool refuseField(MessageCheck& check, const std::string& expected, const std::string& where,
                 const MessageJson* found);
// "seats[2].case": a field's place as an error names it.
std::string fieldPlace(const std::string& where, const char* key);
std::string itemPlace(const std::string& where, const char* key, std::size_t index);

// The line as one JSON object of version workerMessageVersion and of `kind`.
bool readMessageHead(const std::string& line, const char* kind, MessageJson& message,
                     std::string& why);
// The object holds no key but `keys`, each of which its reader then requires.
bool onlyFields(MessageCheck& check, const MessageJson& object, const std::string& where,
                std::initializer_list<const char*> keys);

// A JSON integer from `low` to `high`.
bool readWholeField(MessageCheck& check, const MessageJson& object, const char* key,
                    const std::string& where, long long low, long long high, long long& out);
bool readIntField(MessageCheck& check, const MessageJson& object, const char* key,
                  const std::string& where, int low, int high, int& out);
// A number, finite, from `low` to `high`.
bool readFiniteField(MessageCheck& check, const MessageJson& object, const char* key,
                     const std::string& where, double low, double high, double& out);
bool readFlagField(MessageCheck& check, const MessageJson& object, const char* key,
                   const std::string& where, bool& out);
// A string of at most maxWorkerTextBytes (the parser took only UTF-8).
bool readTextField(MessageCheck& check, const MessageJson& object, const char* key,
                   const std::string& where, bool allowEmpty, std::string& out);
// A list of at most maxWorkerListItems items.
bool readListField(MessageCheck& check, const MessageJson& object, const char* key,
                   const std::string& where, const MessageJson*& list);
// A list of finite numbers of zero or more.
bool readFigureList(MessageCheck& check, const MessageJson& object, const char* key,
                    const std::string& where, std::vector<double>& out);

// A list of objects, each read by `one(object, place, item)`; `item` names what each must be.
template <typename Item, typename ReadOne>
bool readObjectList(MessageCheck& check, const MessageJson& object, const char* key,
                    const std::string& where, const char* item, std::vector<Item>& out,
                    ReadOne one) {
    const MessageJson* list = nullptr;
    if (!readListField(check, object, key, where, list)) {
        return false;
    }
    out.clear();
    out.reserve(list->size());
    for (const MessageJson& x : *list) {
        const std::string place = itemPlace(where, key, out.size());
        out.emplace_back();
        if (!x.is_object()) {
            return refuseField(check, item, place, &x);
        }
        if (!one(x, place, out.back())) {
            return false;
        }
    }
    return true;
}
