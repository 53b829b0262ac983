// Each verdict as the sweep's outputs show it, from an answer made by hand: the text with its
// promise and groups, the CSV's verdict columns, the record's verdicts and intervals, and the
// chart as headless Chromium draws it.
#include "sweep/core/cases/grid.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/outputs/files.h"
#include "sweep/core/outputs/text.h"
#include "sweep/simulated/simulated.h"
#include "sweeprecord/sweeprecord.h"

#include "chartlayout.h"
#include "support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int formatNamed(const char* name) {
    for (int f = 0; f < pixelFormatCount; ++f) {
        if (std::string(pixelFormats[f].name) == name) {
            return f;
        }
    }
    ADD_FAILURE() << "no format " << name;
    return 0;
}

// A simulated case at 1024 x 1024 whose every run took `seconds` a read.
CaseResult caseAt(int method, double seconds) {
    CaseResult r;
    r.c.api = &simulatedApi;
    r.c.source = 0;
    r.c.format = formatNamed("rgba");
    r.c.method = method;
    r.c.width = 1024;
    r.c.height = 1024;
    r.c.alignment = 4;
    for (int round = 1; round <= 4; ++round) {
        r.rounds.push_back(round);
        r.blocks.push_back(0);
        r.reads.push_back(100);
        r.secondsPerRead.push_back(seconds);
        r.blockedPerRead.push_back(seconds / 4.0);
    }
    r.memcpyBytesPerSecond = 1e10;
    return r;
}

// One row of the table below: a case, its verdict, its ratio and interval, and how each output
// names it.
struct Row {
    int method;
    Verdict verdict;
    double ratio, low, high;
    double bandLow, bandHigh; // what the machine's spreads allow around the margin
    double pOut;
    const char* group;   // the text's group, "" where it lists none
    const char* shown;   // what the text says after the figure
    const char* csvName; // the CSV's and the record's name
};
const Row rows[] = {
    {methodPlus2, verdictWithin, 1.01, 0.99, 1.03, 0.97, 1.13, 1.0, "  as fast",
     "1.01x the fastest's time, within 5 %", "within"},
    {methodPlus5, verdictCannotTell, 1.05, 1.03, 1.07, 0.98, 1.12, 1.0, "  can't tell",
     "1.05x the fastest's time (1.03 to 1.07), as fast as this machine can tell: its spreads "
     "allow no finer than 0.98 to 1.12",
     "cannot-tell"},
    {methodPlus7, verdictUndecided, 1.07, 1.01, 1.12, 0.99, 1.11, 0.9, "  probably slower",
     "1.07x the fastest's time, undecided after 4 duels", "undecided"},
    {methodPlus30, verdictSlower, 1.30, 1.20, 1.40, 0.97, 1.13, 0.2, "", "", "slower"},
    {methodTriple, verdictOut, 1.60, 1.50, 1.70, 0.97, 1.13, 0.001, "", "", "out"},
};

struct Made {
    std::vector<CaseResult> results;
    std::vector<QuestionAnswer> answers;
};

// The fastest (x1.00) and a case of each verdict in the throughput question of an image.
Made madeAnswer() {
    Made m;
    m.results.push_back(caseAt(methodFastest, 0.001));
    QuestionAnswer a;
    a.question = questionThroughput;
    a.load = loadDraw;
    a.width = 1024;
    a.height = 1024;
    a.image = "8-bit RGBA";
    a.fastest = 0;
    a.rounds = 4;
    a.looks = 8;
    a.fastestLow = 0.0009;
    a.fastestHigh = 0.0011;
    a.noiseRatios = {0.98, 0.99, 1.0, 1.01, 1.02};
    a.noise = {1.0, 0.98, 1.02};
    a.noiseQuarter = 0.99;
    a.noiseThreeQuarters = 1.01;
    for (const Row& row : rows) {
        m.results.push_back(caseAt(row.method, 0.001 * row.ratio));
        Candidate c;
        c.result = static_cast<int>(m.results.size()) - 1;
        c.verdict = row.verdict;
        c.ratio = row.ratio;
        c.low = row.low;
        c.high = row.high;
        c.bandLow = row.bandLow;
        c.bandHigh = row.bandHigh;
        c.pOut = row.pOut;
        c.sharedRounds = 4;
        a.others.push_back(c);
    }
    m.answers.push_back(a);
    return m;
}

std::string nameOf(const CaseResult& r) {
    return caseViewOf(r).record.name;
}

// The line of the text that names the case, "" where none does.
std::string lineNaming(const std::string& text, const std::string& path) {
    for (const std::string& line : linesOf(text)) {
        if (line.find(" " + path + " ") != std::string::npos) {
            return line;
        }
    }
    return "";
}

TEST(SweepVerdicts, theTextStatesThePromiseOnceAndListsEachVerdictInItsGroup) {
    const Made m = madeAnswer();
    const std::string text = answerText(m.results, m.answers, 4);
    EXPECT_EQ(countOf(text, answerPromise), 1) << text;
    EXPECT_EQ(text.find("Wilcoxon"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + std::string(answerPromise) + "\n"), std::string::npos) << text;
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& row = rows[i];
        const std::string path = caseViewOf(m.results[i + 1]).record.path;
        const std::string line = lineNaming(text, path);
        if (row.group[0] == '\0') {
            EXPECT_EQ(line, "") << row.csvName << " is listed:\n" << text;
            continue;
        }
        EXPECT_EQ(line.rfind(std::string(row.group) + " ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - std::string(row.shown).size()), row.shown) << line;
    }
    // The groups in their order: as fast, can't tell, probably slower.
    const std::size_t asFast = text.find("\n  as fast ");
    const std::size_t cannotTell = text.find("\n  can't tell ");
    const std::size_t slower = text.find("\n  probably slower ");
    EXPECT_LT(asFast, cannotTell);
    EXPECT_LT(cannotTell, slower);
    EXPECT_NE(slower, std::string::npos);
    EXPECT_EQ(text.find("about 5 %"), std::string::npos) << text;
    // The one undecided case is short of the duels its test may take.
    EXPECT_NE(text.find("  undecided after 4 duels of the 8 a test may take; a longer --budget "
                        "gives them more\n"),
              std::string::npos)
        << text;
    // The noise line names the test the question took.
    // Measured in one process (no run tagged with a worker): the test assumes no spread between
    // processes, and the answer says whom its verdicts hold for.
    EXPECT_NE(text.find(std::string(oneProcessNote) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  test: trimmed-mean t on the pooled scale\n"), std::string::npos) << text;
    // Slower and out are counted; can't tell is not among them.
    EXPECT_NE(text.find("  2 other checked cases slower by more than 5 %\n"), std::string::npos)
        << text;
    // The verdict line of the frame names the leader's interval in Mpix/s: 1024 x 1024 pixels
    // in 1.1 ms to 0.9 ms.
    EXPECT_NE(text.find("; the leader's interval 953 to 1165 Mpix/s), "), std::string::npos)
        << text;
    // Without an interval (0: unknown) it says nothing of one.
    Made unknown = madeAnswer();
    unknown.answers[0].fastestLow = 0.0;
    unknown.answers[0].fastestHigh = 0.0;
    EXPECT_EQ(answerText(unknown.results, unknown.answers, 4).find("leader's interval"),
              std::string::npos);
}

TEST(SweepVerdicts, theCsvAndTheRecordCarryEachVerdictWithItsInterval) {
    const Made m = madeAnswer();
    const Environment environment;
    const SweepModel model = sweepModelOf(m.results, m.answers, environment, 4);
    std::vector<std::string> parts;
    for (const CaseResult& r : m.results) {
        parts.push_back(csvOutput.casePart(r));
    }
    const std::string csv = csvOutput.whole(model, parts);
    const std::vector<std::string> lines = linesOf(csv);
    ASSERT_EQ(lines.size(), 1 + 4 * m.results.size()) << csv;
    const std::vector<std::string> header = csvFields(lines[0]);
    ASSERT_EQ(header.size(), 23u);
    EXPECT_EQ(header[20], "throughput_verdict");
    EXPECT_EQ(header[21], "latency_verdict");
    EXPECT_EQ(header[22], "blocked_verdict");
    for (std::size_t line = 1; line < lines.size(); ++line) {
        const std::vector<std::string> fields = csvFields(lines[line]);
        ASSERT_EQ(fields.size(), header.size()) << lines[line];
        const std::size_t result = (line - 1) / 4;
        const std::string expected = result == 0 ? "fastest" : rows[result - 1].csvName;
        EXPECT_EQ(fields[4], caseViewOf(m.results[result]).method) << lines[line];
        EXPECT_EQ(fields[20], expected) << lines[line];
        EXPECT_EQ(fields[21], "") << lines[line];
        EXPECT_EQ(fields[22], "") << lines[line];
    }

    const std::string json = recordJson(m.results, m.answers, environment, 4);
    EXPECT_NE(json.find("\n \"format_version\": 5,\n"), std::string::npos);
    SweepRecord record;
    std::string error;
    ASSERT_TRUE(readRecord("sweep.json", json, record, error)) << error;
    EXPECT_EQ(record.environment.tieTest,
              "Yuen's trimmed-mean t on per-block log ratios, its scale pooled over the question "
              "and the spread between processes allowed for, or the sign test where the A/A "
              "pairs show two modes; one-sided, looks at 3 to 64 duels with the level split over "
              "them; Holm for as fast, Benjamini-Hochberg for slower and out");
    ASSERT_EQ(record.answers.size(), 1u);
    const RecordAnswer& a = record.answers[0];
    EXPECT_EQ(a.fastest, nameOf(m.results[0]));
    EXPECT_EQ(a.test, "trimmed t");
    EXPECT_DOUBLE_EQ(a.fastestLow, 0.0009);
    EXPECT_DOUBLE_EQ(a.fastestHigh, 0.0011);
    ASSERT_EQ(a.others.size(), sizeof rows / sizeof rows[0]);
    for (std::size_t i = 0; i < a.others.size(); ++i) {
        const RecordCandidate& c = a.others[i];
        EXPECT_EQ(c.name, nameOf(m.results[i + 1]));
        EXPECT_EQ(std::string(recordVerdictNames[c.verdict]), rows[i].csvName);
        EXPECT_DOUBLE_EQ(c.ratio, rows[i].ratio);
        EXPECT_DOUBLE_EQ(c.low, rows[i].low);
        EXPECT_DOUBLE_EQ(c.high, rows[i].high);
        EXPECT_DOUBLE_EQ(c.bandLow, rows[i].bandLow);
        EXPECT_DOUBLE_EQ(c.bandHigh, rows[i].bandHigh);
        EXPECT_DOUBLE_EQ(c.pOut, rows[i].pOut);
    }
    // Can't tell is tied, as a path this machine cannot part from the fastest, not undecided.
    EXPECT_EQ(a.tied, (std::vector<std::string>{nameOf(m.results[1]), nameOf(m.results[2]),
                                                nameOf(m.results[3])}));
    EXPECT_EQ(a.undecided, (std::vector<std::string>{nameOf(m.results[3])}));

    // A record of version 4, whose "about 5 %" this version no longer gives, reads and writes
    // back as it was: "about" stays, and none of version 5's keys is added.
    SweepRecord older = record;
    older.formatVersion = 4;
    older.answers[0].others[1].verdict = recordAbout;
    const std::string olderText = recordText(older);
    EXPECT_NE(olderText.find("\"verdict\": \"about\""), std::string::npos) << olderText;
    for (const char* key : {"\"band_low\"", "\"p_out\"", "\"test\"", "cannot-tell"}) {
        EXPECT_EQ(olderText.find(key), std::string::npos) << key;
    }
    SweepRecord reread;
    ASSERT_TRUE(readRecord("older.json", olderText, reread, error)) << error;
    EXPECT_EQ(reread.formatVersion, 4);
    ASSERT_EQ(reread.answers.size(), 1u);
    EXPECT_EQ(reread.answers[0].others[1].verdict, recordAbout);
    EXPECT_EQ(recordText(reread), olderText);
}

// The chart as a browser shows it.

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    unsigned int at(double x, double y) const {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        if (px < 0 || py < 0 || px >= width || py >= height) {
            return 0xffffffffu;
        }
        const unsigned char* p = &rgb[(static_cast<std::size_t>(py) * width + px) * 3];
        return static_cast<unsigned int>(p[0]) << 16 | static_cast<unsigned int>(p[1]) << 8 | p[2];
    }
};

Image loadPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return image;
    }
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        image.rgb.clear();
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

// Chromium as it takes the chart's picture: no scroll bars, a pixel a pixel.
const std::string chromium =
    std::string(headlessChromium) + "--hide-scrollbars --force-device-scale-factor=1 ";

// The number in the attribute `name="..."` at or after `from`.
double attribute(const std::string& svg, std::size_t from, const std::string& name) {
    const std::size_t at = svg.find(" " + name + "=\"", from);
    return at == std::string::npos ? -1.0 : std::stod(svg.substr(at + name.size() + 3));
}

// The colour "#rrggbb" of the attribute `name` nearest before `before`.
unsigned int colourBefore(const std::string& svg, std::size_t before, const std::string& name) {
    const std::size_t at = svg.rfind(" " + name + "=\"#", before);
    return at == std::string::npos ? 0xffffffffu
                                   : static_cast<unsigned int>(std::strtoul(
                                         svg.substr(at + name.size() + 4, 6).c_str(), nullptr, 16));
}

// The same colour, but for a step or two of Chromium's antialiasing in each channel.
bool near(unsigned int shown, unsigned int colour) {
    for (const int shift : {0, 8, 16}) {
        const int a = static_cast<int>((shown >> shift) & 0xff);
        const int b = static_cast<int>((colour >> shift) & 0xff);
        if (a - b > 3 || b - a > 3) {
            return false;
        }
    }
    return shown <= 0xffffffu;
}

// Chromium's picture of the chart, at the size the chart says it is.
::testing::AssertionResult pictureOf(const std::string& svg, const std::string& dir, int width,
                                     int height, Image& image) {
    writeFile(dir + "/chart.svg", svg);
    const std::string command = chromium + "--user-data-dir=" + dir +
                                "/profile --window-size=" + std::to_string(width) + "," +
                                std::to_string(height) + " --screenshot=" + dir +
                                "/chart.png file://" + dir + "/chart.svg >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        return ::testing::AssertionFailure() << "Chromium ended with status " << status;
    }
    image = loadPng(dir + "/chart.png");
    return ::testing::AssertionSuccess();
}

// Each verdict's point in the colour its legend gives it, and its interval's bar too.
void expectEachVerdictInItsColour(const std::string& svg, const Image& image) {
    const std::size_t legend = svg.find("class=\"legend\"");
    ASSERT_NE(legend, std::string::npos);
    std::vector<unsigned int> seen;
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const char* names[] = {"as fast", "can't tell", "undecided", "slower", "out"};
        const std::size_t key = svg.find(">" + std::string(names[i]) + "</text>", legend);
        ASSERT_NE(key, std::string::npos) << names[i];
        const unsigned int colour = colourBefore(svg, key, "fill");
        EXPECT_EQ(std::count(seen.begin(), seen.end(), colour), 0) << names[i];
        seen.push_back(colour);
        const std::size_t mark = svg.find("class=\"verdict " + std::string(rows[i].csvName) + "\"");
        ASSERT_NE(mark, std::string::npos) << rows[i].csvName;
        const double cx = attribute(svg, mark, "cx");
        const double cy = attribute(svg, mark, "cy");
        EXPECT_TRUE(near(image.at(cx, cy), colour)) << rows[i].csvName << " at " << cx << "," << cy;
        const std::size_t bar = svg.rfind("class=\"interval\"", mark);
        ASSERT_NE(bar, std::string::npos);
        const double x1 = attribute(svg, bar, "x1");
        EXPECT_LT(x1, cx - 6.0) << rows[i].csvName;
        EXPECT_TRUE(near(image.at(x1 + 1.5, cy), colour)) << rows[i].csvName << " bar";
    }
}

TEST(SweepVerdicts, theChartDrawsEachPathInItsVerdictsColourAsABrowserShowsIt) {
    Made m = madeAnswer();
    // A size ladder below the forest: two paths at four sizes.
    for (const int method : {methodFastest, methodPlus30}) {
        for (const int side : {16, 64, 256, 512}) {
            CaseResult r = caseAt(method, 20e-6 + side * side * 1e-9 * (method + 1));
            r.c.width = r.c.height = side;
            m.results.push_back(r);
        }
    }
    Environment environment;
    ApiEnvironment part;
    part.api = "simulated";
    part.identity = "simulated memory";
    environment.apiParts.push_back(part);
    const std::string svg = sweepSvg(m.results, m.answers, environment);
    double shownWidth = 0.0;
    double shownHeight = 0.0;
    ASSERT_EQ(std::sscanf(svg.c_str(),
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%lf\" height=\"%lf\"",
                          &shownWidth, &shownHeight),
              2);
    const int width = static_cast<int>(shownWidth);
    const int height = static_cast<int>(shownHeight);
    // Every path of the answer is a row labelled by its case name.
    for (std::size_t i = 0; i <= sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_NE(svg.find(">" + nameOf(m.results[i]) + "</text>"), std::string::npos) << i;
    }
    // The ladder's axis ends where its sizes do, at 1024: no decade past it.
    EXPECT_NE(svg.find(">1024</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">10000</text>"), std::string::npos);

    const std::string dir = makeTempDir();
    Image image;
    ASSERT_TRUE(pictureOf(svg, dir, width, height, image));
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);

    ASSERT_NO_FATAL_FAILURE(expectEachVerdictInItsColour(svg, image));
    // The fastest at the top, at 1; the A/A band shaded, no zone of "about 5 %" any more, the
    // margin's line past 1.
    const std::size_t fastest = svg.find("class=\"verdict fastest\"");
    const std::size_t first = svg.find("class=\"verdict ");
    EXPECT_EQ(fastest, first);
    EXPECT_EQ(svg.find("about-zone"), std::string::npos);
    EXPECT_EQ(svg.find("2 % to 8 %"), std::string::npos);
    const std::size_t band = svg.find("class=\"noise-band\"");
    ASSERT_NE(band, std::string::npos);
    const double bandX = attribute(svg, band, "x");
    const double bandY = attribute(svg, band, "y");
    EXPECT_TRUE(
        near(image.at(bandX + 2.0, bandY + 2.0), colourBefore(svg, svg.find("/>", band), "fill")));
    const std::size_t margin = svg.find("class=\"margin\"");
    ASSERT_NE(margin, std::string::npos);
    EXPECT_GT(attribute(svg, margin, "x1"), attribute(svg, fastest, "cx"));

    // Chromium lays the chart out: no two texts overlap, and every one lies inside the chart.
    ChartTexts laidOut;
    ASSERT_TRUE(layOutChartTexts(svg, dir, chromium, laidOut));
    EXPECT_GE(laidOut.texts, 6 * 2 + 2);
    EXPECT_EQ(laidOut.overlaps, 0);
    EXPECT_EQ(laidOut.outside, 0);
    EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

// Many paths: the forest shows the best 25 rows and says how many more there are.
TEST(SweepVerdicts, theChartCapsTheRowsOfAQuestionAndSaysHowManyMore) {
    Made m = madeAnswer();
    QuestionAnswer& a = m.answers[0];
    for (int i = 0; i < 30; ++i) {
        CaseResult r = caseAt(methodPlus30, 0.0013);
        r.c.width = 1024 + i; // a case of its own
        m.results.push_back(r);
        Candidate c;
        c.result = static_cast<int>(m.results.size()) - 1;
        c.verdict = verdictSlower;
        c.ratio = 1.3 + 0.01 * i;
        a.others.push_back(c);
    }
    const Environment environment;
    const std::string svg = sweepSvg(m.results, m.answers, environment);
    EXPECT_EQ(countOf(svg, "class=\"row-label\""), 25);
    // 35 others: 24 shown beside the fastest, 11 more.
    EXPECT_NE(svg.find(">and 11 more, slower by ratio, not shown"), std::string::npos) << svg;
    // The best by ratio are the ones shown.
    EXPECT_NE(svg.find(">" + nameOf(m.results[6]) + "</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">" + nameOf(m.results.back()) + "</text>"), std::string::npos);
}

} // namespace
