// Compares the answers of two sweep records of the same grid: whether each run's fastest is the
// other's fastest or tied with it, how long the tie lists are, and how slow the slowest tied case.
#include "stats/stats.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A tied case slower than the fastest by more than this share of its median means the answer
// ties too much.
const double slowestTiedRatio = 1.5;
// A path this much slower than the fastest should be shown slower, not left tied or undecided.
const double farSlower = 1.15;

bool readRecord(const char* path, nlohmann::json& record) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    record = nlohmann::json::parse(text.str(), nullptr, false);
    if (record.is_discarded() || !record.contains("answer") || !record.contains("cases")) {
        std::fprintf(stderr, "sweepagree: %s is not a sweep record\n", path);
        return false;
    }
    return true;
}

// A case's median figure for a question, lower is better: time per read, or time blocked.
double figureOf(const nlohmann::json& record, const std::string& name,
                const std::string& question) {
    for (const nlohmann::json& c : record["cases"]) {
        if (c["name"] == name) {
            return medianOf(
                c[question == "blocked" ? "blocked_seconds_per_read" : "seconds_per_read"]
                    .get<std::vector<double>>());
        }
    }
    return 0.0;
}

// A question of a --for sweep is asked of each image apart.
std::string keyOf(const nlohmann::json& a) {
    std::string key = a["question"].get<std::string>() + " " + a["load"].get<std::string>();
    if (a.contains("image") && a["image"].is_string()) {
        key += " " + a["image"].get<std::string>();
    }
    return key;
}

bool namedIn(const nlohmann::json& a, const nlohmann::json& name) {
    if (a["fastest"] == name) {
        return true;
    }
    for (const nlohmann::json& t : a["tied"]) {
        if (t == name) {
            return true;
        }
    }
    return false;
}

} // namespace

// One line per question and load: agree or not, the tie counts, the slowest tied case's ratio in
// each run, settled, and the A/A band's median; last a line "agreed N of M, too wide K".
// The records are the sweep's own, checked for their keys when read: typed access past that
// cannot meet another shape.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    if (argc != 3) {
        std::fprintf(stderr, "usage: sweepagree FIRST.json SECOND.json\n");
        return 2;
    }
    nlohmann::json records[2];
    if (!readRecord(argv[1], records[0]) || !readRecord(argv[2], records[1])) {
        return 2;
    }
    std::map<std::string, nlohmann::json> second;
    for (const nlohmann::json& a : records[1]["answer"]) {
        second[keyOf(a)] = a;
    }
    std::map<std::string, nlohmann::json> bands[2];
    for (int r = 0; r < 2; ++r) {
        for (const nlohmann::json& b : records[r]["noise"]) {
            bands[r][keyOf(b)] = b;
        }
    }
    int questions = 0;
    int agreed = 0;
    int tooWide = 0;
    for (const nlohmann::json& a : records[0]["answer"]) {
        const std::string key = keyOf(a);
        if (second.count(key) == 0) {
            continue;
        }
        const nlohmann::json& b = second[key];
        const std::string question = a["question"];
        const bool agree = namedIn(b, a["fastest"]) && namedIn(a, b["fastest"]);
        double worst[2] = {1.0, 1.0};
        int farUndecided[2] = {0, 0}; // undecided or tied, yet 15 % slower or more
        const nlohmann::json* both[2] = {&a, &b};
        for (int r = 0; r < 2; ++r) {
            const double fastest =
                figureOf(records[r], (*both[r])["fastest"].get<std::string>(), question);
            for (const nlohmann::json& t : (*both[r])["tied"]) {
                const double tied = figureOf(records[r], t.get<std::string>(), question);
                if (fastest > 0.0) {
                    worst[r] = std::max(worst[r], tied / fastest);
                    farUndecided[r] += tied / fastest >= farSlower ? 1 : 0;
                }
            }
        }
        ++questions;
        agreed += agree ? 1 : 0;
        const bool wide = worst[0] > slowestTiedRatio || worst[1] > slowestTiedRatio;
        tooWide += wide ? 1 : 0;
        std::string band;
        for (int r = 0; r < 2; ++r) {
            const nlohmann::json& n = bands[r][key];
            char text[64] = "-";
            if (n.contains("median")) {
                std::snprintf(text, sizeof text, "%.2f-%.2f", n["low"].get<double>(),
                              n["high"].get<double>());
            }
            band += (r == 0 ? "" : " / ") + std::string(text);
        }
        std::printf("%-18s %-8s tied %2zu / %2zu  undecided %2zu / %2zu  15%%+ slower %d / %d  "
                    "slowest tied %.2fx / %.2fx  settled %s / %s in %d / %d rounds  A/A %s  %s\n",
                    key.c_str(), agree ? "agree" : "DIFFER", a["tied"].size(), b["tied"].size(),
                    a["undecided"].size(), b["undecided"].size(), farUndecided[0], farUndecided[1],
                    worst[0], worst[1], a["settled"].get<bool>() ? "yes" : "no",
                    b["settled"].get<bool>() ? "yes" : "no", a["rounds"].get<int>(),
                    b["rounds"].get<int>(), band.c_str(), wide ? "TIES TOO WIDE" : "");
        if (!agree) {
            std::printf("  first:  %s\n  second: %s\n", a["fastest"].get<std::string>().c_str(),
                        b["fastest"].get<std::string>().c_str());
        }
    }
    std::printf("agreed %d of %d, too wide %d\n", agreed, questions, tooWide);
    return 0;
}
