// kestro-compare on what is not a sweep record, each refused in one line, and on a live quick
// sweep's record, whose fits come back as the sweep printed them.
#include "comparesweeprun.h"
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// The text after "PATH:" starts with a line number. Syntax errors give the line where parsing
// stopped, and errors in the structure of JSON that parsed give 0.
struct BadRecord {
    const char* what;
    std::string content;
    std::string error; // after "PATH:"
};

TEST(CompareSweep, refusesWhatIsNotARecordWithOneLine) {
    const std::string real = readFile(realRecord);
    const json record = parsed(real);
    // Each changed case is the real record with exactly one edit, serialised again, so only that
    // edit can cause the refusal.
    auto changed = [&](const std::function<void(json&)>& change) {
        json copy = record;
        change(copy);
        return jsonText(copy);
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
         "0: expected ok, wrong, undefined, unsupported, crashed or hung at cases[2].status, found "
         "\"fine\""},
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
        // The valid record goes first, so each refusal has to come from the second file and name
        // its path.
        const Compared r = compare({realRecord, path});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(r.errors, path + ":" + c.error + "\n") << c.what;
    }

    // A report and a record in one call.
    const std::string report = fixtures + "/full.txt";
    // Mixing a report and a record is refused the same way in either order, and the message names
    // the report first.
    for (const auto& files : {std::vector<std::string>{report, realRecord},
                              std::vector<std::string>{realRecord, report}}) {
        const Compared r = compare(files);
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
    // The sweep needs an X server to run against.
    startPrivateXServer();
    const std::string dir = makeTempDir();
    std::string output;
    std::string errors;
    const int status = runCommand(
        {std::string(KESTRO_BUILD_DIR) + "/kestro-sweep", "--quick", "--json", dir + "/sweep.json"},
        output, errors);
    ASSERT_EQ(status, 0) << errors;
    // Comparing the record with itself makes both sides identical, so every row with figures has
    // to show no change, "~ (p=1.000".
    const Compared r = compare({dir + "/sweep.json", dir + "/sweep.json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const json record = parsed(readFile(dir + "/sweep.json"));
    ASSERT_FALSE(record.is_discarded());
    const auto rows = caseRows(r.output);
    EXPECT_EQ(rows.size(), record["cases"].size());
    for (const auto& row : rows) {
        // Only rows with four cells have a change column; rows without figures on either side have
        // three.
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
    // The captures are the path's name, its fixed cost in microseconds and its bandwidth; the
    // trailing percentage is not checked.
    const std::regex fitLine(R"(^  (\S.*\S) +(\S+ us) +(\S+ MB/s) +\S+%$)");
    int found = 0;
    for (const std::string& line : linesOf(output.substr(fits + 1))) {
        std::smatch m;
        if (!std::regex_match(line, m, fitLine)) {
            continue;
        }
        ++found;
        // kestro-compare's second cell has to start with the sweep's "N us, M MB/s" for the same
        // path.
        const std::string expected = m[2].str() + ", " + m[3].str();
        // The three trailing spaces keep one path's name from matching the start of a longer one.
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
    EXPECT_EQ(record["format_version"], 5);
}

} // namespace
