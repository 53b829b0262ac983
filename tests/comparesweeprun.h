// What the tests of kestro-compare on sweep records (compare_sweep_test) share: the captured
// records, kestro-compare run on them, and its table read back.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The folder of captured reports and records.
extern const std::string fixtures;
// A quick sweep's record from llvmpipe, as kestro-sweep --quick --json wrote it.
extern const std::string realRecord;

struct Compared {
    int status = -1; // the exit status, or -1 when the program did not exit
    std::string output, errors;
};

// kestro-compare with `arguments`.
Compared compare(const std::vector<std::string>& arguments);

// The JSON of `text`, or a discarded value where it is none.
nlohmann::json parsed(const std::string& text);
// A record's text as a file holds it.
std::string jsonText(const nlohmann::json& record);

// The case rows of a table: after the heading row that starts with "case", up to "geomean".
std::vector<std::vector<std::string>> caseRows(const std::string& output);
// The first line of `output` that starts with `start`, "" where none does.
std::string lineStarting(const std::string& output, const std::string& start);
