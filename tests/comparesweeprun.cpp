// kestro-compare run on sweep records, and its table read back (comparesweeprun.h).
#include "comparesweeprun.h"

#include "support.h"

#include <sys/wait.h>

#ifndef KESTRO_FIXTURES
#error KESTRO_FIXTURES names the folder of captured reports and records
#endif

// These are defined here for the extern declarations that compare_sweep_test shares.
const std::string fixtures = KESTRO_FIXTURES;
const std::string realRecord = fixtures + "/sweep-quick.json";

Compared compare(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{std::string(KESTRO_BUILD_DIR) + "/kestro-compare"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Compared r;
    const int status = runCommand(argv, r.output, r.errors);
    // A program killed by a signal has no exit status, so -1 stands for it.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

nlohmann::json parsed(const std::string& text) {
    // With no callback and exceptions off, bad text yields a discarded value instead of throwing.
    return nlohmann::json::parse(text, nullptr, false);
}

std::string jsonText(const nlohmann::json& record) {
    // The record is indented by one space and ends with a newline.
    return record.dump(1) + "\n";
}

std::vector<std::vector<std::string>> caseRows(const std::string& output) {
    std::vector<std::vector<std::string>> rows;
    bool inside = false;
    for (const std::string& line : linesOf(output)) {
        // The check comes before the push, so the geomean row is never included.
        if (line.rfind("geomean", 0) == 0) {
            break;
        }
        if (inside) {
            rows.push_back(cellsOf(line));
        }
        // `inside` is set after the push check, so the heading row itself is skipped and only the
        // rows after it are kept.
        inside = inside || line.rfind("case   ", 0) == 0;
    }
    return rows;
}

std::string lineStarting(const std::string& output, const std::string& start) {
    for (const std::string& line : linesOf(output)) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return "";
}
