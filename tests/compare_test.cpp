// Reading reports for comparison: what it accepts, the exact error for what it refuses, and the
// table and CSV it makes of real reports.
#include "compare/reports/csv.h"
#include "compare/reports/reader.h"
#include "compare/reports/series.h"
#include "compare/reports/table.h"
#include "reportformat/reportformat.h"

#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#ifndef KESTRO_FIXTURES
#error KESTRO_FIXTURES names the folder of captured reports
#endif

namespace {

// Set by the build; the three fixtures full.txt, escape.txt and rejected.txt are loaded from this
// folder, and the command tests name them by this path as well.
const std::string fixtures = KESTRO_FIXTURES;

const char* const vendor = "Mesa/X.org";
// The version contains no comma or quote, so the CSV tests expect it unquoted, while the renderer
// is quoted.
const char* const version = "4.5 (Compatibility Profile) Mesa 22.3.6";

// The header the benchmark writes, without its extension block: results start on line 12.
const std::string header = reportHeaderText(vendor, version, "llvmpipe (LLVM 15.0.6, 256 bits)");

// Figures are passed as text so that malformed ones such as "12,5" or "1e999" can be written;
// result(1, "300", "900") is quoted back by the reader as "Format: 01 - Speed:  300 Mpix/s  900
// MB/s".
std::string result(int format, const char* mpix, const char* mb) {
    return resultText(format, mpix, mb);
}

// One refused report: `what` labels the failure in the test output, and `error` is the message
// expected after the path, beginning with the line number.
struct BadInput {
    const char* what;
    std::string content;
    const char* error; // after "PATH:"
};

TEST(CompareReader, refusesWhatIsNotAReportWithOneExactLine) {
    const std::string twoResults = header + result(1, "300", "900") + result(2, "310", "1240");
    const BadInput cases[] = {
        {"empty file", "",
         "1: expected the title \"Kestro's framebuffer read speed test\", found an empty file"},
        {"another text", "hello\nworld\n",
         "1: expected \"Kestro's framebuffer read speed test\", found \"hello\""},
        {"binary garbage",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "1: expected text, found binary data in \"\\x7f\""},
        {"binary inside", header + resultStart(1).substr(0, 11) + std::string(1, '\0'),
         "12: expected text, found binary data in \"Format: 01 \\x00\""},
        {"header cut short", reportIntro().substr(0, reportIntro().find(homepageLabel)),
         "3: expected a line starting \"Homepage: \", found the end of the file"},
        {"result out of order", header + result(2, "300", "1200"),
         "12: expected a result line \"Format: 01 - Speed:  ...\", found \"Format: 02 - Speed:  "
         "300 Mpix/s  1200 MB/s\""},
        {"malformed figure", header + result(1, "12,5", "37.5"),
         "12: expected a number for Mpix/s in the result of format 1, found \"Format: 01 - "
         "Speed:  12,5 Mpix/s  37.5 MB/s\""},
        {"figure not finite", header + result(1, "300", "inf"),
         "12: expected a finite number for MB/s in the result of format 1, found \"Format: 01 - "
         "Speed:  300 Mpix/s  inf MB/s\""},
        {"figure too large", header + result(1, "1e999", "3e999"),
         "12: expected a finite number for Mpix/s in the result of format 1, found \"Format: 01 "
         "- Speed:  1e999 Mpix/s  3e999 MB/s\""},
        {"negative figure", header + result(1, "-429.5", "-1288.5"),
         "12: expected a number of zero or more for Mpix/s in the result of format 1, found "
         "\"Format: 01 - Speed:  -429.5 Mpix/s  -1288.5 MB/s\""},
        {"error value not a number",
         header + errorLabel + "x" + reportLineEnd + result(1, "300", "900"),
         "12: expected \"ERROR\" and a GL error value, found \"ERROR x\""},
        {"no front heading",
         header + twoResults.substr(header.size()) + result(3, "1", "3") + result(4, "1", "4") +
             result(1, "1", "3"),
         "20: expected \"Frontbuffer reading speed (front)\", found \"Format: 01 - Speed:  1 "
         "Mpix/s  3 MB/s\""},
        {"text after an early end", twoResults + resultStart(3) + "\r\nmore\r\n",
         "16: expected a result line \"Format: 03 - Speed:  ...\", found \"Format: 03 - \""},
    };
    // Every case writes to the same path, overwriting the last one, so each expected message is
    // built from that one path.
    const std::string dir = makeTempDir();
    for (const BadInput& c : cases) {
        const std::string path = dir + "/report.txt";
        writeFile(path, c.content);
        // A fresh Report for each case, so figures read by an earlier case cannot leak into the
        // next one.
        Report report;
        std::string error;
        EXPECT_FALSE(loadReport(path, report, error)) << c.what;
        // The whole message must match: path, colon, line number, then the single expected
        // sentence, with nothing else.
        EXPECT_EQ(error, path + ":" + c.error) << c.what;
    }
}

TEST(CompareReader, refusesFilesItCannotOrShouldNotRead) {
    const std::string dir = makeTempDir();
    Report report;
    std::string error;
    EXPECT_FALSE(loadReport(dir + "/missing.txt", report, error));
    EXPECT_EQ(error, dir + "/missing.txt:0: expected a report file, found no such file");

    // The temporary folder itself is passed as a report path, so it exists but is not a regular
    // file.
    EXPECT_FALSE(loadReport(dir, report, error));
    EXPECT_EQ(error, dir + ":0: expected a report file, found something that is not a file");

    // A huge file is refused by its size, before it is read.
    const std::string huge = dir + "/huge.txt";
    writeFile(huge, header + std::string(2 * 1024 * 1024, 'x'));
    EXPECT_FALSE(loadReport(huge, report, error));
    // The message gives the exact byte count, header size plus 2 097 152, so the limit is checked
    // against the file's full size.
    EXPECT_EQ(error, huge + ":0: expected a report of at most 1 MiB, found " +
                         std::to_string(header.size() + 2 * 1024 * 1024) + " bytes");
}

// CR LF or LF line ends, a final line end or none: the same report.
TEST(CompareReader, acceptsReportsAsMailAndForumsDeliverThem) {
    // The fixture uses CR LF line ends; the LF-only form below is made from it by dropping every
    // CR.
    const std::string full = readFile(fixtures + "/full.txt");
    Report original;
    std::string error;
    ASSERT_TRUE(parseReport("full.txt", full, original, error)) << error;
    std::string lf;
    for (const char c : full) {
        if (c != '\r') {
            lf += c;
        }
    }
    // All trailing line ends are removed, so this variant ends with no final line end at all.
    while (!lf.empty() && lf.back() == '\n') {
        lf.pop_back();
    }
    // The second variant is the fixture without its last four bytes; the loop below expects all
    // measurements present with equal figures, so those bytes must hold nothing the reader keeps.
    for (const std::string& text : {lf, full.substr(0, full.size() - 4)}) {
        Report again;
        ASSERT_TRUE(parseReport("full.txt", text, again, error)) << error;
        EXPECT_EQ(again.renderer, original.renderer);
        // The figures are compared exactly, since the same digits parsed from different line ends
        // must give identical doubles.
        for (int m = 0; m < measurementCount; ++m) {
            EXPECT_TRUE(again.measurements[m].present);
            EXPECT_EQ(again.measurements[m].mpix, original.measurements[m].mpix);
            EXPECT_EQ(again.measurements[m].mb, original.measurements[m].mb);
        }
    }
}

TEST(CompareReader, aRunEndedEarlyHoldsWhatItFinished) {
    // The ERROR line comes before format 2's result and is expected on measurements[1], so an
    // error belongs to the result that follows it. The unfinished start of format 3 at the very
    // end is accepted here, whereas the same start followed by more text is refused above.
    const std::string partial = header + result(1, "300", "900") + errorLine(1280) +
                                result(2, "310", "1240") + resultStart(3);
    Report report;
    std::string error;
    ASSERT_TRUE(parseReport("partial.txt", partial, report, error)) << error;
    EXPECT_TRUE(report.measurements[0].present);
    EXPECT_EQ(report.measurements[0].mpix, 300.0);
    EXPECT_EQ(report.measurements[1].error, 1280u);
    for (int m = 2; m < measurementCount; ++m) {
        EXPECT_FALSE(report.measurements[m].present) << m;
    }
}

// The order matters: the first report is the base of every ratio in the table test.
std::vector<Report> fixtureReports() {
    std::vector<Report> reports(3);
    const char* names[] = {"full.txt", "escape.txt", "rejected.txt"};
    for (int i = 0; i < 3; ++i) {
        std::string error;
        EXPECT_TRUE(loadReport(fixtures + "/" + names[i], reports[i], error)) << error;
        // The bare name replaces whatever loadReport stored, so the table and CSV show "full.txt"
        // and not the fixture path.
        reports[i].file = names[i];
    }
    return reports;
}

// Expected cells are formatted through the same numberText as the output, so rounding cannot make
// the two differ.
std::string figure(const char* format, double value) {
    return numberText(format, value);
}

TEST(CompareTable, putsRealRunsSideBySideWithRatiosToTheFirst) {
    const std::vector<Report> reports = fixtureReports();
    // The table rows are the renderer row, a second identity row, the file-name row, then one row
    // per measurement, which gives 3 + measurementCount lines.
    const std::vector<std::string> lines = linesOf(comparisonTable(seriesOfReports(reports)));
    ASSERT_EQ(lines.size(), 3u + measurementCount);
    // All three come from one renderer and version: the file names tell them apart.
    EXPECT_EQ(cellsOf(lines[0]),
              (std::vector<std::string>{"measurement", reports[0].renderer, reports[1].renderer,
                                        reports[2].renderer}));
    EXPECT_EQ(cellsOf(lines[2]),
              (std::vector<std::string>{"", "full.txt", "escape.txt", "rejected.txt"}));
    for (int m = 0; m < measurementCount; ++m) {
        const std::vector<std::string> cells = cellsOf(lines[3 + m]);
        ASSERT_EQ(cells.size(), 4u) << lines[3 + m];
        EXPECT_EQ(cells[0], measurementName(m));
        // The first report's Mpix/s is the base; a cell holds the figure and its ratio to it, so
        // 600 against a base of 300 reads "600.0  x2.00".
        const double first = reports[0].measurements[m].mpix;
        EXPECT_EQ(cells[1], figure("%.1f", first));
        // The run ended by Escape holds only its first results.
        const Measurement& early = reports[1].measurements[m];
        EXPECT_EQ(cells[2], early.present ? figure("%.1f", early.mpix) + "  x" +
                                                figure("%.2f", early.mpix / first)
                                          : "-");
        // BGR was refused in both phases of the third.
        const Measurement& refused = reports[2].measurements[m];
        // A measurement index m is the buffer m / 4 (back, then front) and the format m % 4; index
        // 2 and index 6 are BGR, refused with GL error 1280 in rejected.txt.
        EXPECT_EQ(cells[3], m % 4 == 2 ? "ERROR 1280"
                                       : figure("%.1f", refused.mpix) + "  x" +
                                             figure("%.2f", refused.mpix / first));
    }
    // Index 2 is back BGR, which the run ended by Escape never reached.
    EXPECT_EQ(cellsOf(lines[3 + 2])[2], "-") << "the early end has no BGR result";
}

TEST(CompareCsv, oneQuotedLinePerReportAndMeasurement) {
    const std::vector<Report> reports = fixtureReports();
    const std::vector<std::string> lines = linesOf(comparisonCsv(reports));
    // There is one header line, then one row per measurement for each report in turn, so row 1 + r
    // × measurementCount + m is report r, measurement m.
    ASSERT_EQ(lines.size(), 1u + 3 * measurementCount);
    EXPECT_EQ(lines[0], "file,vendor,renderer,version,buffer,format,mpix_per_s,mb_per_s,error");
    const std::string identity =
        ",Mesa/X.org,\"" + reports[0].renderer + "\"," + reports[0].version + ",";
    // This confirms that the fixture renderer really holds a comma, so the quoting in `identity`
    // is exercised rather than assumed.
    ASSERT_NE(reports[0].renderer.find(','), std::string::npos);
    EXPECT_EQ(lines[1], "full.txt" + identity + "back,RGB," +
                            figure("%.6g", reports[0].measurements[0].mpix) + "," +
                            figure("%.6g", reports[0].measurements[0].mb) + ",");
    // Front BGRA, index 7, is missing from escape.txt, so both figures and the error are empty.
    EXPECT_EQ(lines[1 + measurementCount + 7], "escape.txt" + identity + "front,BGRA,,,");
    // Row 2 of rejected.txt is back BGR: the file name starts the row and the error 1280 ends it.
    EXPECT_EQ(lines[1 + 2 * measurementCount + 2].substr(0, 13), "rejected.txt,");
    EXPECT_EQ(
        lines[1 + 2 * measurementCount + 2].substr(lines[1 + 2 * measurementCount + 2].size() - 5),
        ",1280");
}

TEST(CompareCsv, quotesQuotesAndCommas) {
    const std::string text = reportHeaderText(vendor, version, "\"Fast\", GPU");
    Report report;
    std::string error;
    // A header with no results still parses, and it still yields measurement rows in the CSV.
    ASSERT_TRUE(parseReport("a,b.txt", text, report, error)) << error;
    const std::vector<std::string> lines = linesOf(comparisonCsv({report}));
    // rfind at position 0 tests for a prefix. The comma in the file name forces quotes, and each
    // quote in the renderer is doubled inside the quoted field.
    EXPECT_EQ(lines[1].rfind("\"a,b.txt\",Mesa/X.org,\"\"\"Fast\"\", GPU\",4.5 (Compat", 0), 0u)
        << lines[1];
}

TEST(CompareCommand, refusesABadReportWithOneLineAndNoTable) {
    const std::string dir = makeTempDir();
    writeFile(dir + "/bad.txt", "hello\n");
    std::string output;
    std::string errors;
    // The first file is good, yet the expected output is empty, so every file is read before
    // anything is printed.
    const int status = runCommand({std::string(KESTRO_BUILD_DIR) + "/kestro-compare",
                                   fixtures + "/full.txt", dir + "/bad.txt"},
                                  output, errors);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 2 marks a refused report, and the one error line goes to standard error with a
    // final newline.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, dir + "/bad.txt:1: expected \"Kestro's framebuffer read speed test\", "
                            "found \"hello\"\n");
}

TEST(CompareCommand, writesTheTableCsvAndChart) {
    const std::string dir = makeTempDir();
    const std::string program = std::string(KESTRO_BUILD_DIR) + "/kestro-compare";
    std::string output;
    std::string errors;
    int status = runCommand(
        {program, "--svg", dir + "/chart.svg", fixtures + "/full.txt", fixtures + "/rejected.txt"},
        output, errors);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(output.rfind("measurement", 0), 0u);
    const std::string svg = readFile(dir + "/chart.svg");
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_EQ(countOf(svg, "<rect x="), 1 + 8 + 6 + 2) << "background, bars, legend";
    // The same `output` is reused; the prefix check passes only if runCommand replaces its
    // contents rather than appending to them.
    status = runCommand({program, "--csv", fixtures + "/escape.txt"}, output, errors);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(output.rfind("file,vendor,", 0), 0u);
}

// An implementation whose GL strings are all empty, as indirect GLX gives them.
std::string withEmptyGlStrings(std::string text) {
    for (const char* field : {"Vendor: ", "Version: ", "Renderer: "}) {
        const std::size_t at = text.find(field) + std::string(field).size();
        // The value between the label and the next CR LF is erased, leaving "Vendor: \r\n", so the
        // input must have CR LF line ends.
        text.erase(at, text.find("\r\n", at) - at);
    }
    return text;
}

TEST(CompareCommand, showsAndGroupsEmptyGlStringsByName) {
    const std::string dir = makeTempDir();
    const std::string empty = withEmptyGlStrings(readFile(fixtures + "/full.txt"));
    ASSERT_NE(empty.find("Vendor: \r\nVersion: \r\nRenderer: \r\n"), std::string::npos);
    writeFile(dir + "/iglx-1.txt", empty);
    writeFile(dir + "/iglx-2.txt", empty);
    const std::string program = std::string(KESTRO_BUILD_DIR) + "/kestro-compare";
    // The two copies are identical apart from their paths, which makes them one implementation
    // when grouped.
    const std::vector<std::string> files = {fixtures + "/full.txt", dir + "/iglx-1.txt",
                                            dir + "/iglx-2.txt"};
    // Options go before the file names, and every run must exit with status 0.
    auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), files.begin(), files.end());
        std::string output;
        std::string errors;
        EXPECT_EQ(runCommand(argv, output, errors), 0) << errors;
        return output;
    };

    std::vector<std::string> lines = linesOf(run({}));
    // Cell 0 is the row label and cell 1 is full.txt, so cell 2 is the first copy with empty
    // strings.
    EXPECT_EQ(cellsOf(lines[0])[2], "(empty renderer)") << lines[0];
    EXPECT_EQ(cellsOf(lines[1])[2], "(empty version)") << lines[1];
    // Ungrouped, the file row shows the path exactly as it was given on the command line.
    EXPECT_NE(lines[2].find(dir + "/iglx-1.txt"), std::string::npos) << lines[2];

    lines = linesOf(run({"--group"}));
    // Grouping merges the two copies, leaving the label, llvmpipe and the empty-string
    // implementation; the third row then counts its runs.
    ASSERT_EQ(cellsOf(lines[0]).size(), 3u) << "llvmpipe and the empty one: " << lines[0];
    EXPECT_EQ(cellsOf(lines[0])[2], "(empty renderer)");
    EXPECT_EQ(cellsOf(lines[2])[2], "2 runs");

    EXPECT_NE(
        run({"--markdown"}).find("| (empty renderer), (empty version) (" + dir + "/iglx-1.txt) |"),
        std::string::npos);
    lines = linesOf(run({"--csv"}));
    // Row 1 + measurementCount is the first measurement of the second report, the first copy, and
    // it shows a placeholder for each empty string.
    EXPECT_EQ(lines[1 + measurementCount].rfind(
                  dir + "/iglx-1.txt,(empty vendor),(empty renderer),(empty version),back,RGB,", 0),
              0u)
        << lines[1 + measurementCount];
    lines = linesOf(run({"--group", "--csv"}));
    // Grouped CSV rows have no file column but a run count after the version; the empty group
    // follows llvmpipe's measurementCount rows.
    EXPECT_EQ(lines[1 + measurementCount].rfind(
                  "(empty vendor),(empty renderer),(empty version),2,back,RGB,", 0),
              0u)
        << lines[1 + measurementCount];

    run({"--group", "--svg", dir + "/chart.svg"});
    EXPECT_NE(readFile(dir + "/chart.svg").find(">(empty renderer), (empty version)"),
              std::string::npos);
}

} // namespace
