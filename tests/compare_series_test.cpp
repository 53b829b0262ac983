// Comparing many runs: grouping by implementation, medians, the turned table, Markdown, 8-bit
// names, and the command line as people use it.
#include "compare/reports/chart.h"
#include "compare/reports/csv.h"
#include "compare/reports/reader.h"
#include "compare/reports/series.h"
#include "compare/reports/table.h"
#include "reportformat/reportformat.h"

#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

// Both paths come from build-time macros, so the tests read the fixtures and run the
// kestro-compare binary of the same build that compiled them.
const std::string fixtures = KESTRO_FIXTURES;
const std::string program = std::string(KESTRO_BUILD_DIR) + "/kestro-compare";

// A report of `renderer` whose results are `cells`, in the order measured: a figure in Mpix/s,
// or "ERROR n figure" for one with an error line ahead of it. Fewer than eight: a run ended early.
std::string reportText(const std::string& renderer, const std::vector<std::string>& cells,
                       const std::string& version = "4.5 Mesa 22.3.6") {
    std::string text = reportHeaderText("Mesa/X.org", version, renderer);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Once the cells run past formatCount, a second phase heading starts, and from there cell
        // i reuses format i % formatCount; so the same format is measured again under the next
        // heading.
        if (i == static_cast<std::size_t>(formatCount)) {
            text += phaseHeading(1);
        }
        std::string figure = cells[i];
        // An rfind from position 0 is a prefix test. For "ERROR 1280 9", the code is the text from
        // index 6 up to the next space, "1280". errorLine(1280) is written ahead of the result,
        // and the figure becomes "9".
        if (figure.rfind("ERROR ", 0) == 0) {
            const std::size_t space = figure.find(' ', 6);
            text += errorLine(static_cast<unsigned int>(std::stoul(figure.substr(6, space - 6))));
            figure = figure.substr(space + 1);
        }
        // The measurement's number comes from formatTable at i % formatCount, so the cells are
        // always taken in table order.
        text += resultText(formatTable[i % formatCount].number, figure, figure);
    }
    return text;
}

// EXPECT rather than ASSERT: a report that fails to parse records a failure with the parser's
// message, but the test still goes on with whatever the report holds.
Report parsed(const std::string& text, const std::string& file = "run.txt") {
    Report report;
    std::string error;
    EXPECT_TRUE(parseReport(file, text, report, error)) << error;
    return report;
}

// Runs are added in the order given, and addRun decides which implementation each one joins. The
// tests rely on texts with the same renderer and version landing in one series, for example three
// "Fast GPU" runs becoming one column of 3 runs.
std::vector<Series> grouped(const std::vector<std::string>& texts) {
    std::vector<Implementation> implementations;
    for (const std::string& text : texts) {
        addRun(implementations, parsed(text));
    }
    return seriesOfImplementations(implementations);
}

struct GroupCase {
    const char* what;
    // Each inner vector is one run; an empty one is a run that measured nothing, and it still
    // counts as a run.
    std::vector<std::vector<std::string>> runs; // the first measurement's cell of each run
    std::string cell;                           // what the table shows for it
};

TEST(CompareGroup, aCellShowsTheMedianAndTheSpreadOfTheRuns) {
    const std::vector<GroupCase> cases = {
        {"odd number of runs", {{"310"}, {"279.7"}, {"349.6"}}, "310.0 (279.7-349.6)"},
        {"even number: mean of the middle two",
         {{"100"}, {"400"}, {"200"}, {"300"}},
         "250.0 (100.0-400.0)"},
        {"a single run", {{"300"}}, "300.0"},
        {"missing in some runs", {{"300", "1"}, {}, {"320", "1"}}, "310.0 (300.0-320.0)"},
        {"an error in one run",
         {{"300"}, {"ERROR 1280 9"}, {"320"}},
         "310.0 (300.0-320.0)  ERROR 1280"},
        {"an error in every run", {{"ERROR 1282 9"}, {"ERROR 1282 8"}}, "ERROR 1282"},
        {"in no run", {{}, {}}, "-"},
    };
    // Every run uses the renderer "GPU", so grouping must give exactly one series. For the even
    // case the sorted figures are 100, 200, 300 and 400, and the median is (200+300)/2 = 250.0. In
    // "in no run", runs is 2 while the cell is "-".
    for (const GroupCase& c : cases) {
        std::vector<std::string> texts;
        for (const auto& cells : c.runs) {
            texts.push_back(reportText("GPU", cells));
        }
        const std::vector<Series> series = grouped(texts);
        ASSERT_EQ(series.size(), 1u) << c.what;
        // runs counts every report added, including ones with no result for this measurement.
        EXPECT_EQ(series[0].runs, static_cast<int>(c.runs.size())) << c.what;
        EXPECT_EQ(figureText(series[0].figures[0], series[0].figures[0], false), c.cell) << c.what;
    }
}

TEST(CompareGroup, oneColumnPerImplementationWithRatiosOfMedians) {
    // Fast GPU has 200, 400 and 300, so its median is 300. Slow GPU has 100 and 50, so its median
    // is 75, and 75/300 gives x0.25. For RGBA the medians are 50 and 20, which gives x0.40.
    // Neither side measured BGR.
    const std::vector<Series> series = grouped({
        reportText("Fast GPU", {"200", "40"}),
        reportText("Slow GPU", {"100", "10"}),
        reportText("Fast GPU", {"400", "60"}),
        reportText("Slow GPU", {"50", "30"}),
        reportText("Fast GPU", {"300", "50"}),
    });
    const std::vector<std::string> lines = linesOf(comparisonTable(series));
    // Three heading lines, then one row per measurement.
    ASSERT_EQ(lines.size(), 3u + measurementCount);
    EXPECT_EQ(lines[0], "measurement   Fast GPU              Slow GPU");
    EXPECT_EQ(lines[2], "              3 runs                2 runs");
    EXPECT_EQ(lines[3], "back RGB      300.0 (200.0-400.0)   75.0 (50.0-100.0)  x0.25");
    EXPECT_EQ(lines[4], "back RGBA     50.0 (40.0-60.0)      20.0 (10.0-30.0)  x0.40");
    EXPECT_EQ(lines[5], "back BGR      -                     -");

    const std::vector<std::string> csv = linesOf(groupedCsv(series));
    // One header, then a block of measurementCount lines for each implementation in turn. That is
    // why Slow GPU's RGBA line sits at 1 + measurementCount + 1.
    ASSERT_EQ(csv.size(), 1u + 2 * measurementCount);
    EXPECT_EQ(csv[0], "vendor,renderer,version,runs,buffer,format,median_mpix_per_s,"
                      "min_mpix_per_s,max_mpix_per_s,measured_runs,error");
    EXPECT_EQ(csv[1], "Mesa/X.org,Fast GPU,4.5 Mesa 22.3.6,3,back,RGB,300,200,400,3,");
    EXPECT_EQ(csv[1 + measurementCount + 1],
              "Mesa/X.org,Slow GPU,4.5 Mesa 22.3.6,2,back,RGBA,20,10,30,2,");
    // An unmeasured cell leaves median, min and max empty and counts 0 measured runs, while runs
    // still says 3.
    EXPECT_EQ(csv[3], "Mesa/X.org,Fast GPU,4.5 Mesa 22.3.6,3,back,BGR,,,,0,");
}

TEST(CompareTable, moreThanFourColumnsTurnTheTable) {
    std::vector<Report> reports;
    // Five reports turn the table: reports become rows and measurements become columns. The ratios
    // are taken against the first row, so 500/100 gives x5.00 and 7/7 gives x1.00.
    for (int i = 1; i <= 5; ++i) {
        reports.push_back(
            parsed(reportText("GPU " + std::to_string(i), {std::to_string(100 * i), "7"})));
    }
    const std::vector<std::string> lines = linesOf(comparisonTable(seriesOfReports(reports)));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("report                   back RGB       back RGBA    back BGR", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("GPU 1, 4.5 Mesa 22.3.6   100.0          7.0          -", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[5].rfind("GPU 5, 4.5 Mesa 22.3.6   500.0  x5.00   7.0  x1.00   -", 0), 0u)
        << lines[5];

    // Grouped, the runs stand beside each label.
    std::vector<std::string> texts;
    for (int i = 1; i <= 5; ++i) {
        texts.push_back(reportText("GPU " + std::to_string(i), {"100"}));
    }
    // A second run for GPU 1 keeps five implementations, so the grouped table stays turned. GPU 1
    // then shows 2 runs with the median of 100 and 300, which is 200.0.
    texts.push_back(reportText("GPU 1", {"300"}));
    const std::vector<std::string> turned = linesOf(comparisonTable(grouped(texts)));
    ASSERT_EQ(turned.size(), 6u);
    EXPECT_EQ(turned[0].rfind("implementation           runs   back RGB", 0), 0u) << turned[0];
    EXPECT_EQ(turned[1].rfind("GPU 1, 4.5 Mesa 22.3.6   2      200.0 (100.0-300.0)   -", 0), 0u)
        << turned[1];
}

TEST(CompareMarkdown, aTableWithHeadingSeparatorAndEscapedCells) {
    // The pipe in "A|B" and the underscore in "C_D" come out backslash-escaped, so they can't
    // split a Markdown cell or start emphasis. The second report has no RGBA result, so that cell
    // is "-" with no ratio, while 150/300 gives x0.50.
    const std::vector<Report> reports = {parsed(reportText("A|B GPU", {"300", "ERROR 1280 5"})),
                                         parsed(reportText("C_D GPU", {"150"}))};
    const std::vector<std::string> lines = linesOf(comparisonMarkdown(seriesOfReports(reports)));
    ASSERT_EQ(lines.size(), 2u + measurementCount);
    EXPECT_EQ(lines[0],
              "| measurement | A\\|B GPU, 4.5 Mesa 22.3.6 | C\\_D GPU, 4.5 Mesa 22.3.6 |");
    EXPECT_EQ(lines[1], "| --- | ---: | ---: |");
    EXPECT_EQ(lines[2], "| back RGB | 300.0 | 150.0  x0.50 |");
    EXPECT_EQ(lines[3], "| back RGBA | ERROR 1280 | - |");

    const std::vector<std::string> groupedLines =
        linesOf(comparisonMarkdown(grouped({reportText("GPU", {"1"}), reportText("GPU", {"3"})})));
    // When grouped, the run count goes into the column heading rather than a row of its own; the
    // median of 1 and 3 is 2.0.
    EXPECT_EQ(groupedLines[0], "| measurement | GPU, 4.5 Mesa 22.3.6 (2 runs) |");
    EXPECT_EQ(groupedLines[2], "| back RGB | 2.0 (1.0-3.0) |");
}

TEST(CompareText, eightBitNamesBecomeUtf8AndColumnsLineUpByCharacters) {
    // Windows-1252 "Radeon® HD ™ Series", and the same name already in UTF-8.
    const Report cp1252 = parsed(reportText("Radeon\xAE HD \x99 Series", {"300"}), "a.txt");
    const Report utf8 = parsed(reportText("Radeon\u00AE HD \u2122 Series", {"150"}), "b.txt");
    const Report wide = parsed(reportText("\u56FE\u5F62 GPU", {"75"}), "c.txt");
    EXPECT_EQ(cp1252.renderer, "Radeon\u00AE HD \u2122 Series");
    // Either spelling of the name gives the same renderer string, so the same GPU named both ways
    // counts as one.
    EXPECT_EQ(utf8.renderer, cp1252.renderer);
    EXPECT_EQ(utf8Text("\x81\xFF"), "\uFFFD\u00FF") << "unassigned bytes and Latin-1 letters";

    const std::vector<Report> reports = {cp1252, wide};
    const std::vector<std::string> lines = linesOf(comparisonTable(seriesOfReports(reports)));
    // The second column starts at the same terminal column in every row.
    EXPECT_EQ(lines[0], "measurement   Radeon\u00AE HD \u2122 Series   \u56FE\u5F62 GPU");
    EXPECT_EQ(lines[2], "back RGB      300.0                 75.0  x0.25");
    // The prefixes before the second column are compared by displayWidth, not by byte count,
    // because the UTF-8 names hold multi-byte characters.
    EXPECT_EQ(displayWidth(lines[0].substr(0, lines[0].find("\u56FE"))),
              displayWidth(lines[2].substr(0, lines[2].find("75.0"))));

    // comparisonCsv takes the reports themselves rather than series.
    const std::string csv = comparisonCsv({cp1252});
    EXPECT_NE(csv.find(",Radeon\u00AE HD \u2122 Series,"), std::string::npos) << csv;
    EXPECT_NE(comparisonMarkdown(seriesOfReports(reports)).find("Radeon\u00AE HD \u2122"),
              std::string::npos);
}

TEST(CompareText, theChartIsWellFormedXmlWhateverTheReportHolds) {
    // The renderer holds XML's special characters and raw 8-bit bytes, and one file name holds an
    // ampersand; the chart has to stay parseable all the same.
    const std::vector<Report> reports = {
        parsed(reportText("<GPU> & \"Co\" \xAE\xFF", {"300"}), "a&b.txt"),
        parsed(reportText("\xEF\xBF\xBF \u2122", {"100"}), "c.txt")};
    const std::string dir = makeTempDir();
    // The same file is overwritten on each pass, so both the ungrouped and the grouped chart are
    // checked. xmllint --noout exits with 0 only when the file parses.
    for (const bool group : {false, true}) {
        std::vector<Implementation> implementations;
        for (const Report& r : reports) {
            addRun(implementations, r);
        }
        writeFile(dir + "/chart.svg", comparisonSvg(group ? seriesOfImplementations(implementations)
                                                          : seriesOfReports(reports)));
        std::string output;
        std::string errors;
        EXPECT_EQ(runCommand({"/usr/bin/xmllint", "--noout", dir + "/chart.svg"}, output, errors),
                  0)
            << errors;
    }
}

TEST(CompareCommand, helpVersionAndAWrongOption) {
    std::string output;
    std::string errors;
    // Help goes to standard output with status 0, writes nothing to standard error, and must name
    // every option.
    int status = runCommand({program, "--help"}, output, errors);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(errors, "");
    for (const char* option : {"--csv", "--markdown", "--group", "--svg", "--help", "--version"}) {
        EXPECT_NE(output.find(option), std::string::npos) << option;
    }

    status = runCommand({program, "--version"}, output, errors);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output, std::string(KESTRO_VERSION) + "\n");

    // An unknown option, no files at all, and two output formats at once each end with status 2,
    // empty output and a single error line prefixed with the program's name.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{program, "--bogus", fixtures + "/full.txt"},
          std::vector<std::string>{program},
          std::vector<std::string>{program, "--csv", "--markdown", fixtures + "/full.txt"}}) {
        status = runCommand(wrong, output, errors);
        ASSERT_TRUE(WIFEXITED(status));
        // The argument count is printed to tell the three cases apart on failure.
        EXPECT_EQ(WEXITSTATUS(status), 2) << wrong.size();
        EXPECT_EQ(output, "");
        EXPECT_EQ(countOf(errors, "\n"), 1) << errors;
        EXPECT_EQ(errors.rfind("kestro-compare: ", 0), 0u) << errors;
    }
}

TEST(CompareCommand, groupsRepeatedRunsFromTheCommandLine) {
    std::string output;
    std::string errors;
    // All three fixtures must share one implementation, since the table has a single column of 3
    // runs.
    const int status = runCommand({program, "--group", fixtures + "/full.txt",
                                   fixtures + "/escape.txt", fixtures + "/rejected.txt"},
                                  output, errors);
    ASSERT_EQ(status, 0) << errors;
    const std::vector<std::string> lines = linesOf(output);
    ASSERT_EQ(lines.size(), 3u + measurementCount);
    EXPECT_EQ(lines[2], "              3 runs");
    // back BGR: the whole run's figure stands; the refused run's error is shown beside it.
    EXPECT_NE(lines[3 + 2].find("  ERROR 1280"), std::string::npos) << lines[3 + 2];
}

} // namespace
