// kestro-compare on sweep records: two records made from one real quick sweep and changed in
// chosen ways (one path twice as slow, one turned wrong), read back through the real program as
// a table, Markdown, CSV and chart, with its options; every way a file can fail to be a record;
// and a live quick sweep's record, whose fits come back as the sweep printed them.
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#ifndef KESTRO_FIXTURES
#error KESTRO_FIXTURES names the folder of captured reports and records
#endif

namespace {

using json = nlohmann::json;

const std::string fixtures = KESTRO_FIXTURES;
// A quick sweep's record from llvmpipe, as kestro-sweep --quick --json wrote it.
const std::string realRecord = fixtures + "/sweep-quick.json";

struct Result {
    int status = -1; // the exit status, or -1 when the program did not exit
    std::string output, errors;
};

Result compare(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{std::string(KESTRO_BUILD_DIR) + "/kestro-compare"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Result r;
    const int status = runCommand(argv, r.output, r.errors);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

json parsed(const std::string& text) {
    return json::parse(text, nullptr, false);
}

std::string text(const json& record) {
    return record.dump(1) + "\n";
}

bool okWithFigures(const json& c) {
    return c["status"] == "ok" && !c["mpix_per_s"].empty();
}

double medianOfFigures(const json& figures) {
    std::vector<double> values;
    for (const json& x : figures) {
        values.push_back(x.get<double>());
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The real record, and a copy of it in which the ok case with the most rounds reads twice as
// slowly and the first other ok case turned wrong; every other figure the same.
struct Pair {
    json base, changed;
    std::string basePath, changedPath;
    std::string slowed, broken; // the two cases' names
};

Pair makePair() {
    Pair p;
    p.base = parsed(readFile(realRecord));
    EXPECT_FALSE(p.base.is_discarded());
    p.changed = p.base;
    json* slowed = nullptr;
    for (json& c : p.changed["cases"]) {
        if (okWithFigures(c) &&
            (slowed == nullptr || c["mpix_per_s"].size() > (*slowed)["mpix_per_s"].size())) {
            slowed = &c;
        }
    }
    EXPECT_NE(slowed, nullptr);
    EXPECT_GE((*slowed)["mpix_per_s"].size(), 4u) << "too few rounds for a change to show";
    for (std::size_t i = 0; i < (*slowed)["mpix_per_s"].size(); ++i) {
        (*slowed)["mpix_per_s"][i] = (*slowed)["mpix_per_s"][i].get<double>() / 2.0;
        (*slowed)["seconds_per_read"][i] = (*slowed)["seconds_per_read"][i].get<double>() * 2.0;
    }
    p.slowed = (*slowed)["name"];
    for (json& c : p.changed["cases"]) {
        if (okWithFigures(c) && c["name"] != p.slowed) {
            c["status"] = "wrong";
            c["detail"] = "first bad pixel (3,4): expected 01 02 03 04, read 04 03 02 01";
            p.broken = c["name"];
            break;
        }
    }
    const std::string dir = makeTempDir();
    p.basePath = dir + "/base.json";
    p.changedPath = dir + "/changed.json";
    writeFile(p.basePath, text(p.base));
    writeFile(p.changedPath, text(p.changed));
    return p;
}

// The case rows of a table: after the heading row that starts with "case", up to "geomean".
std::vector<std::vector<std::string>> caseRows(const std::string& output) {
    std::vector<std::vector<std::string>> rows;
    bool inside = false;
    for (const std::string& line : linesOf(output)) {
        if (line.rfind("geomean", 0) == 0) {
            break;
        }
        if (inside) {
            rows.push_back(cellsOf(line));
        }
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

std::string percent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f%%", (ratio - 1.0) * 100.0);
    return text;
}

TEST(CompareSweep, showsTheBrokenPathFirstTheSlowedOneAndTildeElsewhere) {
    const Pair p = makePair();
    const Result r = compare({p.basePath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    const auto rows = caseRows(r.output);
    ASSERT_EQ(rows.size(), p.base["cases"].size());

    // The case that broke is the first line, with both statuses.
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][0], p.broken);
    EXPECT_EQ(rows[0][2], "wrong");
    EXPECT_EQ(rows[0][3], "ok \u2192 wrong");
    int compared = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 3u) << rows[i][0];
        if (rows[i].size() < 4) {
            continue; // no figures on either side
        }
        ++compared;
        if (rows[i][0] == p.slowed) {
            EXPECT_EQ(rows[i][3].rfind("-50.0% (p=", 0), 0u) << rows[i][3];
        } else {
            EXPECT_EQ(rows[i][3].rfind("~ (p=1.000 ", 0), 0u) << rows[i][0] << ": " << rows[i][3];
        }
    }
    EXPECT_GT(compared, 10);

    // The geometric mean over the cases ok in both: everything but the broken one; of those
    // only the slowed one changed, by half.
    double logs = 0.0;
    int cases = 0;
    for (const json& c : p.base["cases"]) {
        if (okWithFigures(c) && c["name"] != p.broken) {
            logs += std::log(medianOfFigures(c["mpix_per_s"]));
            ++cases;
        }
    }
    const std::vector<std::string> geomean = cellsOf(lineStarting(r.output, "geomean"));
    ASSERT_EQ(geomean.size(), 4u);
    EXPECT_NEAR(std::stod(geomean[1]), std::exp(logs / cases), 0.01 * std::exp(logs / cases));
    EXPECT_EQ(geomean[3], percent(std::pow(0.5, 1.0 / cases)));
}

// A record with Vulkan's cases beside OpenGL's (a real --quick sweep, headless) reads beside an
// older one that has only OpenGL's, and the API is a filter key.
TEST(CompareSweep, recordsWithVulkanCasesReadBesideOlderOnes) {
    const std::string vulkanRecord = fixtures + "/sweep-vulkan.json";
    const Result both = compare({realRecord, vulkanRecord});
    ASSERT_EQ(both.status, 0) << both.errors;
    int vulkanRows = 0;
    for (const auto& row : caseRows(both.output)) {
        vulkanRows += row[0].rfind("vulkan ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(vulkanRows, 0) << both.output;
    for (const char* api : {"vulkan", "gl"}) {
        const Result r = compare({"--filter", std::string("api=") + api, realRecord, vulkanRecord});
        ASSERT_EQ(r.status, 0) << r.errors;
        const auto rows = caseRows(r.output);
        ASSERT_FALSE(rows.empty()) << api;
        for (const auto& row : rows) {
            EXPECT_EQ(row[0].rfind("vulkan ", 0) == 0, std::string(api) == "vulkan") << row[0];
        }
    }
}

// The record of every version side by side: the API's names come from the records, whatever the
// API, and the version that holds each API's lines reads beside those before it.
TEST(CompareSweep, recordsOfEveryVersionReadSideBySide) {
    const std::string third = fixtures + "/sweep-v3.json";
    const std::string vulkanRecord = fixtures + "/sweep-vulkan.json";
    const Result all = compare({realRecord, vulkanRecord, third});
    ASSERT_EQ(all.status, 0) << all.errors;
    const Result vulkan = compare({"--filter", "api=vulkan", vulkanRecord, third});
    ASSERT_EQ(vulkan.status, 0) << vulkan.errors;
    const auto rows = caseRows(vulkan.output);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_EQ(row[0].rfind("vulkan ", 0), 0u) << row[0];
    }
}

TEST(CompareSweep, filterThresholdAndSortChooseAndOrderTheCases) {
    const Pair p = makePair();
    // The cases a filter keeps, as the table orders them: a status change first.
    auto chosen = [&](const std::function<bool(const json&)>& keep) {
        std::vector<std::string> names;
        for (const json& c : p.base["cases"]) {
            if (keep(c)) {
                names.insert(c["name"] == p.broken ? names.begin() : names.end(), c["name"]);
            }
        }
        return names;
    };
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> rows; // every row's case, or the first rows' with `all` unset
        bool all;
    };
    const Case cases[] = {
        {{"--filter", "source=back,method=sync"},
         chosen([](const json& c) { return c["source"] == "back" && c["method"] == "sync"; }),
         true},
        // Alternatives of one key, and values in any case.
        {{"--filter", "method=SYNC,method=pbo-ring-2,load=idle"},
         chosen([](const json& c) {
             return (c["method"] == "sync" || c["method"] == "pbo-ring-2") && c["load"] == "idle";
         }),
         true},
        {{"--filter", "size=255x255,alignment=1"},
         chosen([](const json& c) { return c["width"] == 255 && c["alignment"] == 1; }),
         true},
        {{"--filter", "status=wrong"}, {p.broken}, true},
        {{"--threshold", "10"}, {p.broken, p.slowed}, true},
        {{"--sort", "change"}, {p.broken, p.slowed}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(p.basePath);
        arguments.push_back(p.changedPath);
        const Result r = compare(arguments);
        const std::string what = c.options[0] + " " + c.options[1];
        ASSERT_EQ(r.status, 0) << what << ": " << r.errors;
        std::vector<std::string> names;
        for (const auto& row : caseRows(r.output)) {
            names.push_back(row[0]);
        }
        if (c.all) {
            EXPECT_EQ(names, c.rows) << what;
        } else {
            ASSERT_GE(names.size(), c.rows.size()) << what;
            names.resize(c.rows.size());
            EXPECT_EQ(names, c.rows) << what;
        }
    }
    // What --threshold hides, it says it hid.
    const Result r = compare({"--threshold", "10", p.basePath, p.changedPath});
    EXPECT_NE(r.output.find(std::to_string(p.base["cases"].size() - 2) +
                            " cases with every change below the threshold not shown\n"),
              std::string::npos);

    // Wrong values, and options that only records take: one line, status 2, no table.
    const std::string report = fixtures + "/full.txt";
    const std::vector<std::vector<std::string>> wrong = {
        {"--filter", "colour=red", p.basePath},
        {"--filter", "source", p.basePath},
        {"--filter", "source=back,,", p.basePath},
        {"--threshold", "-1", p.basePath},
        {"--sort", "name", p.basePath},
        {"--filter", "source=back", report},
        {"--threshold", "5", report},
    };
    for (const auto& arguments : wrong) {
        const Result bad = compare(arguments);
        EXPECT_EQ(bad.status, 2) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(bad.output, "");
        EXPECT_EQ(countOf(bad.errors, "\n"), 1) << bad.errors;
        EXPECT_EQ(bad.errors.rfind("kestro-compare: ", 0), 0u) << bad.errors;
    }
}

TEST(CompareSweep, groupGathersTheRoundsOfEachImplementationsRecords) {
    Pair p = makePair();
    // The changed records as another implementation's, each run twice.
    p.changed["environment"]["renderer"] = "llvmpipe, changed";
    writeFile(p.changedPath, text(p.changed));
    const std::string dir = makeTempDir();
    writeFile(dir + "/base-again.json", text(p.base));
    writeFile(dir + "/changed-again.json", text(p.changed));
    Result r = compare({"--group", p.basePath, p.changedPath, dir + "/base-again.json",
                        dir + "/changed-again.json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> lines = linesOf(r.output);
    ASSERT_GT(lines.size(), 4u);
    // Heading rows start with the case column's empty cell.
    EXPECT_EQ(cellsOf(lines[0]), (std::vector<std::string>{"", p.base["environment"]["renderer"],
                                                           "llvmpipe, changed"}));
    EXPECT_EQ(cellsOf(lines[3]), (std::vector<std::string>{"", "2 records", "2 records"}));
    std::size_t slowedRounds = 0;
    for (const json& c : p.base["cases"]) {
        slowedRounds += c["name"] == p.slowed ? c["mpix_per_s"].size() : 0;
    }
    const auto rows = caseRows(r.output);
    ASSERT_EQ(rows.size(), p.base["cases"].size());
    EXPECT_EQ(rows[0][0], p.broken);
    EXPECT_EQ(rows[0][3], "ok \u2192 wrong");
    for (const auto& row : rows) {
        if (row[0] == p.slowed) {
            EXPECT_EQ(row[3].rfind("-50.0% (p=", 0), 0u) << row[3];
            EXPECT_NE(row[3].find(" n=" + std::to_string(2 * slowedRounds) + ")"),
                      std::string::npos)
                << row[3];
        }
    }

    // One implementation whose case broke in one of its runs: the group has it broken.
    p.changed["environment"]["renderer"] = p.base["environment"]["renderer"];
    writeFile(p.changedPath, text(p.changed));
    r = compare({"--group", p.basePath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const auto& row : caseRows(r.output)) {
        if (row[0] == p.broken) {
            EXPECT_EQ(row[1], "wrong");
        }
    }
    EXPECT_NE(linesOf(r.output)[3].find("2 records"), std::string::npos) << r.output;
}

// Markdown's escapes of a case name: its underscores.
std::string markdownName(std::string name) {
    for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 2)) {
        name.insert(at, "\\");
    }
    return name;
}

TEST(CompareSweep, markdownAndCsvCarryTheSameComparison) {
    const Pair p = makePair();
    Result r = compare({"--markdown", p.basePath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> lines = linesOf(r.output);
    ASSERT_GT(lines.size(), 3u);
    const std::string renderer = p.base["environment"]["renderer"];
    const std::string version = p.base["environment"]["version"];
    const std::string column = renderer + ", " + version + ", glx";
    // Both records come from one renderer: the file names tell them apart.
    EXPECT_EQ(lines[0], "| case | " + column + " (" + p.basePath + ") | " + column + " (" +
                            p.changedPath + ") | vs base |");
    EXPECT_EQ(lines[1], "| --- | ---: | ---: | ---: |");
    EXPECT_EQ(lines[2].rfind("| " + markdownName(p.broken) + " | ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" | wrong | ok \u2192 wrong |"), std::string::npos) << lines[2];
    EXPECT_NE(r.output.find("\n| " + markdownName(p.slowed) + " | "), std::string::npos);

    r = compare({"--csv", p.basePath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    lines = linesOf(r.output);
    ASSERT_EQ(lines.size(), 1 + 2 * p.base["cases"].size());
    const std::vector<std::string> header = csvFields(lines[0]);
    EXPECT_EQ(lines[0], "case,path,source,format,type,preferred,method,width,height,alignment,"
                        "load,file,renderer,version,platform,status,rounds,median_mpix_per_s,"
                        "low_mpix_per_s,high_mpix_per_s,change_percent,p_value,significant");
    auto field = [&](const std::vector<std::string>& fields, const std::string& name) {
        const auto at = std::find(header.begin(), header.end(), name) - header.begin();
        return static_cast<std::size_t>(at) < fields.size() ? fields[at] : "?";
    };
    int slowedLines = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = csvFields(lines[i]);
        ASSERT_EQ(fields.size(), header.size()) << lines[i];
        EXPECT_EQ(field(fields, "renderer"), renderer);
        const bool changedFile = field(fields, "file") == p.changedPath;
        if (fields[0] == p.slowed) {
            ++slowedLines;
            EXPECT_EQ(field(fields, "change_percent"), changedFile ? "-50.00" : "");
            EXPECT_EQ(field(fields, "significant"), changedFile ? "yes" : "");
        } else if (fields[0] == p.broken) {
            EXPECT_EQ(field(fields, "status"), changedFile ? "wrong" : "ok");
            EXPECT_EQ(field(fields, "change_percent"), "");
        } else if (changedFile && !field(fields, "change_percent").empty()) {
            EXPECT_EQ(field(fields, "change_percent"), "0.00") << fields[0];
            EXPECT_EQ(field(fields, "significant"), "no") << fields[0];
        }
    }
    EXPECT_EQ(slowedLines, 2);
}

TEST(CompareSweep, answersSideBySideWithWhetherTheyChanged) {
    Pair p = makePair();
    // One answer now names a case it had tied, another one it had not.
    json& answers = p.changed["answer"];
    ASSERT_GE(answers.size(), 2u);
    std::string tiedBefore;
    std::size_t withTie = answers.size();
    for (std::size_t i = 0; i < answers.size() && withTie == answers.size(); ++i) {
        if (!answers[i]["tied"].empty()) {
            withTie = i;
            tiedBefore = answers[i]["tied"][0];
        }
    }
    ASSERT_LT(withTie, answers.size()) << "no answer of the real sweep has a tie";
    answers[withTie]["fastest"] = tiedBefore;
    const std::size_t other = withTie == 0 ? 1 : 0;
    answers[other]["fastest"] = p.slowed + " elsewhere";
    writeFile(p.changedPath, text(p.changed));

    const Result r = compare({p.basePath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string section = r.output.substr(r.output.find("\nAnswers"));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const json& a = p.base["answer"][i];
        const std::string question = a["question"].get<std::string>() + " " +
                                     a["size"].get<std::string>() + " " +
                                     a["load"].get<std::string>();
        const std::vector<std::string> cells = cellsOf(lineStarting(section, question + "   "));
        ASSERT_EQ(cells.size(), 4u) << question;
        EXPECT_EQ(cells[1].rfind(a["fastest"].get<std::string>(), 0), 0u) << cells[1];
        EXPECT_EQ(cells[2].rfind(answers[i]["fastest"].get<std::string>(), 0), 0u) << cells[2];
        EXPECT_EQ(cells[3], i == withTie ? "changed, tied before"
                            : i == other ? "changed"
                                         : "same")
            << question;
    }
}

TEST(CompareSweep, chartShowsEachComparedCaseSlowestFirstAndEachPathForMore) {
    const Pair p = makePair();
    const std::string dir = makeTempDir();
    Result r = compare({"--svg", dir + "/two.svg", p.basePath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string two = readFile(dir + "/two.svg");
    std::size_t compared = 0;
    for (const json& c : p.base["cases"]) {
        compared += okWithFigures(c) && c["name"] != p.broken ? 1 : 0;
    }
    EXPECT_EQ(static_cast<std::size_t>(countOf(two, "<circle ")), compared);
    // The broken case is named with its statuses above the others; the slowed one comes first.
    const std::size_t broken = two.find(">" + p.broken + "</text>");
    const std::size_t status = two.find(">ok \u2192 wrong</text>");
    const std::size_t firstMark = two.find("<circle ");
    ASSERT_NE(broken, std::string::npos);
    ASSERT_NE(status, std::string::npos);
    EXPECT_LT(status, firstMark);
    EXPECT_EQ(two.find("<title>" + p.slowed + ": -50.0%</title>"), two.find("<title>", firstMark));

    // Three records: one line per path, a mark per record after the first.
    r = compare({"--svg", dir + "/three.svg", p.basePath, p.changedPath, p.changedPath});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string three = readFile(dir + "/three.svg");
    std::vector<std::string> paths;
    for (const json& c : p.base["cases"]) {
        if (okWithFigures(c) && c["name"] != p.broken &&
            std::find(paths.begin(), paths.end(), c["path"]) == paths.end()) {
            paths.push_back(c["path"]);
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(countOf(three, "<circle ")), 2 * paths.size());
    for (const std::string& svg : {dir + "/two.svg", dir + "/three.svg"}) {
        std::string output;
        std::string errors;
        EXPECT_EQ(runCommand({"/usr/bin/xmllint", "--noout", svg}, output, errors), 0) << errors;
    }
}

struct BadRecord {
    const char* what;
    std::string content;
    std::string error; // after "PATH:"
};

TEST(CompareSweep, refusesWhatIsNotARecordWithOneLine) {
    const std::string real = readFile(realRecord);
    const json record = parsed(real);
    auto changed = [&](const std::function<void(json&)>& change) {
        json copy = record;
        change(copy);
        return text(copy);
    };
    const std::string cut = real.substr(0, real.size() / 2);
    const std::string firstName = record["cases"][0]["name"];
    const BadRecord cases[] = {
        {"JSON, not a record", "{\"hello\": [1, 2]}\n",
         "0: expected a sweep record (kestro-sweep --json), found JSON without \"environment\" "
         "and \"cases\""},
        {"a list", "[1, 2]",
         "0: expected a sweep record (kestro-sweep --json), found JSON holding a list"},
        {"cut short", cut,
         std::to_string(countOf(cut, "\n") + 1) + ": expected JSON, found the end of the file"},
        {"not JSON after all", "{\n \"environment\": tru,\n}",
         "2: expected JSON, found \" \"environment\": tru,\""},
        {"bytes that are not UTF-8", "{\"environment\": \"\xff\"}",
         "1: expected JSON, found \"{\"environment\": \"\\xff\""},
        {"a string where the figures belong",
         changed([](json& r) { r["cases"][0]["mpix_per_s"] = "fast"; }),
         "0: expected a list of numbers at cases[0].mpix_per_s, found a string"},
        {"a figure that is not one",
         changed([](json& r) { r["cases"][1]["seconds_per_read"][0] = nullptr; }),
         "0: expected a number above zero at cases[1].seconds_per_read[0], found null"},
        {"a status of no known kind", changed([](json& r) { r["cases"][2]["status"] = "fine"; }),
         "0: expected ok, wrong, undefined or unsupported at cases[2].status, found \"fine\""},
        {"a renderer of two lines",
         changed([](json& r) { r["environment"]["renderer"] = "llvm\npipe"; }),
         "0: expected a string without control characters at environment.renderer, found one "
         "with them"},
        {"no renderer", changed([](json& r) { r["environment"].erase("renderer"); }),
         "0: expected a string at environment.renderer, found it missing"},
        {"a case twice", changed([](json& r) { r["cases"][3]["name"] = r["cases"][0]["name"]; }),
         "0: expected each case once at cases[3].name, found \"" + firstName + "\" again"},
        {"a size that is no size", changed([](json& r) { r["cases"][0]["width"] = 2.5; }),
         "0: expected a whole number from 1 to 65536 at cases[0].width, found 2.5"},
        {"figures that do not pair up",
         changed([](json& r) { r["cases"][0]["seconds_per_read"].push_back(1.0); }),
         "0: expected as many figures as mpix_per_s has (" +
             std::to_string(record["cases"][0]["mpix_per_s"].size()) +
             ") at cases[0].seconds_per_read, found " +
             std::to_string(record["cases"][0]["mpix_per_s"].size() + 1)},
        {"answers of the wrong kind", changed([](json& r) { r["answer"][0] = "fastest"; }),
         "0: expected an answer at answer[0], found a string"},
        {"empty", "", "1: expected JSON, found the end of the file"},
    };
    const std::string dir = makeTempDir();
    for (const BadRecord& c : cases) {
        const std::string path = dir + "/record.json";
        writeFile(path, c.content);
        const Result r = compare({realRecord, path});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(r.errors, path + ":" + c.error + "\n") << c.what;
    }

    // A report and a record in one call.
    const std::string report = fixtures + "/full.txt";
    for (const auto& files : {std::vector<std::string>{report, realRecord},
                              std::vector<std::string>{realRecord, report}}) {
        const Result r = compare(files);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors, "kestro-compare: " + report + " is a report and " + realRecord +
                                " a sweep record; compare reports with reports and records "
                                "with records\n");
    }
}

// The sweep as it is built now: what it writes, kestro-compare reads, and the fits it shows are
// those the sweep printed, which the record holds (format_version 4).
TEST(CompareSweepLive, aQuickSweepsRecordComesBackWithItsFitsAndAnswer) {
    startPrivateXServer();
    const std::string dir = makeTempDir();
    std::string output;
    std::string errors;
    const int status = runCommand(
        {std::string(KESTRO_BUILD_DIR) + "/kestro-sweep", "--quick", "--json", dir + "/sweep.json"},
        output, errors);
    ASSERT_EQ(status, 0) << errors;
    const Result r = compare({dir + "/sweep.json", dir + "/sweep.json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const json record = parsed(readFile(dir + "/sweep.json"));
    ASSERT_FALSE(record.is_discarded());
    const auto rows = caseRows(r.output);
    EXPECT_EQ(rows.size(), record["cases"].size());
    for (const auto& row : rows) {
        if (row.size() == 4) {
            EXPECT_EQ(row[3].rfind("~ (p=1.000", 0), 0u) << row[0] << ": " << row[3];
        }
    }
    for (const json& a : record["answer"]) {
        EXPECT_NE(r.output.find("   " + a["fastest"].get<std::string>()), std::string::npos);
    }
    // "  back BGRA/UNSIGNED_BYTE sync draw   31.4 us   940 MB/s   1%" in the sweep's answer:
    // the same path's fixed cost and bandwidth in kestro-compare's fits.
    const std::size_t fits = output.find("\nFits of time per read");
    ASSERT_NE(fits, std::string::npos) << output;
    const std::regex fitLine(R"(^  (\S.*\S) +(\S+ us) +(\S+ MB/s) +\S+%$)");
    int found = 0;
    for (const std::string& line : linesOf(output.substr(fits + 1))) {
        std::smatch m;
        if (!std::regex_match(line, m, fitLine)) {
            continue;
        }
        ++found;
        const std::string expected = m[2].str() + ", " + m[3].str();
        const std::vector<std::string> ours = cellsOf(lineStarting(r.output, m[1].str() + "   "));
        ASSERT_EQ(ours.size(), 3u) << m[1];
        EXPECT_EQ(ours[1].rfind(expected, 0), 0u) << ours[1] << " against " << expected;
        // The record holds the fit that kestro-compare showed.
        const json& fitsHeld = record["fits"];
        EXPECT_TRUE(std::any_of(fitsHeld.begin(), fitsHeld.end(), [&](const json& f) {
            return f["path"] == m[1].str();
        })) << m[1];
    }
    EXPECT_GT(found, 0) << output;
    EXPECT_EQ(record["format_version"], 4);
}

} // namespace
