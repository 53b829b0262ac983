// kestro-compare on sweep records: two records made from one real quick sweep and changed in
// chosen ways (one path twice as slow, one turned wrong), read back through the real program as
// a table, Markdown, CSV and chart, with its options; and records of every version side by side.
#include "comparesweeprun.h"
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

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
    writeFile(p.basePath, jsonText(p.base));
    writeFile(p.changedPath, jsonText(p.changed));
    return p;
}

// The case rows of a table: after the heading row that starts with "case", up to "geomean".

std::string percent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f%%", (ratio - 1.0) * 100.0);
    return text;
}

TEST(CompareSweep, showsTheBrokenPathFirstTheSlowedOneAndTildeElsewhere) {
    const Pair p = makePair();
    const Compared r = compare({p.basePath, p.changedPath});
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
    const Compared both = compare({realRecord, vulkanRecord});
    ASSERT_EQ(both.status, 0) << both.errors;
    int vulkanRows = 0;
    for (const auto& row : caseRows(both.output)) {
        vulkanRows += row[0].rfind("vulkan ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(vulkanRows, 0) << both.output;
    for (const char* api : {"vulkan", "gl"}) {
        const Compared r =
            compare({"--filter", std::string("api=") + api, realRecord, vulkanRecord});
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
    const Compared all = compare({realRecord, vulkanRecord, third});
    ASSERT_EQ(all.status, 0) << all.errors;
    const Compared vulkan = compare({"--filter", "api=vulkan", vulkanRecord, third});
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
        const Compared r = compare(arguments);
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
    const Compared r = compare({"--threshold", "10", p.basePath, p.changedPath});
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
        const Compared bad = compare(arguments);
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
    writeFile(p.changedPath, jsonText(p.changed));
    const std::string dir = makeTempDir();
    writeFile(dir + "/base-again.json", jsonText(p.base));
    writeFile(dir + "/changed-again.json", jsonText(p.changed));
    Compared r = compare({"--group", p.basePath, p.changedPath, dir + "/base-again.json",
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
    writeFile(p.changedPath, jsonText(p.changed));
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
    Compared r = compare({"--markdown", p.basePath, p.changedPath});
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
    writeFile(p.changedPath, jsonText(p.changed));

    const Compared r = compare({p.basePath, p.changedPath});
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
    Compared r = compare({"--svg", dir + "/two.svg", p.basePath, p.changedPath});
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

} // namespace
