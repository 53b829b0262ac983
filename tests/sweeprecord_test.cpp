// The sweep record's owner: a record written and read back whole, a version 1 record (no
// format_version, no fits) read as before, the records of every version written back as they
// were, "about" and the intervals of version 4 with kestro-compare's view of them,
// kestro-compare taking the fits a record holds, and a file that is not a record refused in one
// line.
#include "support.h"
#include "sweeprecord/sweeprecord.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef KESTRO_FIXTURES
#error KESTRO_FIXTURES names the folder of captured reports and records
#endif

namespace {

// A quick sweep's record from llvmpipe, written before the record had a version or fits.
const std::string olderRecord = std::string(KESTRO_FIXTURES) + "/sweep-quick.json";

// An environment with every key set to something other than its default.
RecordEnvironment madeUpEnvironment() {
    RecordEnvironment e;
    e.vendor = "Mesa";
    e.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    e.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    e.platform = "egl-device";
    e.device = "software";
    e.deviceNumber = 0;
    e.direct = false;
    e.date = "2026-12-13T05:00:00Z";
    e.programVersion = "1.1.0";
    e.seed = 18446744073709551615ULL;
    e.quick = true;
    e.sources = "fbo";
    e.sizes = "16,64,256,1024";
    e.cases = 5;
    e.screeningRounds = 3;
    e.secondsPerRound = 0.02;
    e.budgetSeconds = 20.0;
    e.forFrame = "1920x1080:rgba";
    e.fps = 60.0;
    e.apiLines = {{"gl", {{"Vendor", "Mesa"}, {"Platform", "egl-device, device 0 of 1: software"}}},
                  {"simulated", {{"Noise", "steady"}}}};
    e.tieMargin = 0.05;
    e.significanceLevel = 0.05;
    e.tieTest = "Wilcoxon";
    return e;
}

// One path at `side` x `side` in four rounds, 20 us and 1 ns a pixel swung by the noise of each.
RecordCase madeUpCase(int side) {
    RecordCase c;
    c.path = "fbo RGBA/UNSIGNED_BYTE sync draw";
    c.name = "fbo RGBA/UNSIGNED_BYTE sync " + std::to_string(side) + "x" + std::to_string(side) +
             "/4 draw";
    c.source = "fbo";
    c.format = "RGBA";
    c.type = "UNSIGNED_BYTE";
    c.method = "sync";
    c.load = "draw";
    c.preferred = side == 64;
    c.width = c.height = side;
    c.alignment = 4;
    c.bytesPerPixel = 4;
    c.rounds = {1, 2, 3, 4};
    c.blocks = {0, 0, 0, 7};
    c.reads = {10, 12, 9000000000LL, 11};
    const double pixels = static_cast<double>(side) * side;
    for (const double noise : {1.0, 1.25, 0.75, 1.5}) {
        const double seconds = (20e-6 + pixels * 1e-9) * noise;
        c.seconds.push_back(seconds);
        c.mpix.push_back(pixels / seconds / 1e6);
        c.blockedSeconds.push_back(seconds / 2.0);
        c.blockedShare.push_back(0.5);
    }
    c.memcpyBytesPerSecond = 1e10;
    return c;
}

// The first case turned wrong in its one round, under a name of its own.
RecordCase madeUpWrongCase(const RecordCase& first) {
    RecordCase wrong = first;
    wrong.name = "fbo BGRA/UNSIGNED_BYTE sync 16x16/4 draw";
    wrong.path = "fbo BGRA/UNSIGNED_BYTE sync draw";
    wrong.status = recordWrong;
    wrong.detail = "first bad pixel (3,4): expected 01 02 03 04, read 04 03 02 01";
    wrong.rounds = {1};
    wrong.blocks.clear();
    wrong.reads = {1};
    wrong.mpix.clear();
    wrong.seconds.clear();
    wrong.blockedSeconds.clear();
    wrong.blockedShare.clear();
    return wrong;
}

// A record with every key set to something other than its default.
SweepRecord madeUpRecord() {
    SweepRecord r;
    r.environment = madeUpEnvironment();
    r.roundsRun = 4;
    for (const int side : {16, 64, 256, 1024}) {
        r.cases.push_back(madeUpCase(side));
    }
    r.cases.push_back(madeUpWrongCase(r.cases[0]));
    RecordAnswer a;
    a.question = "throughput";
    a.load = "draw";
    a.size = "1024x1024";
    a.image = "8-bit RGBA";
    a.fastest = r.cases[3].name;
    a.tied = {r.cases[2].name};
    a.undecided = {r.cases[2].name};
    a.rounds = 4;
    a.others = {{r.cases[2].name, recordUndecided, 1.02, 4, 0.5, 0.25},
                {r.cases[1].name, recordOut, 3.0, 3, 0.01, 1.0}};
    r.answers.push_back(a);
    r.noise.push_back({"throughput", "draw", {0.9, 1.1, 1.0}, true, 1.0, 0.9, 1.1, 0.95, 1.05});
    r.noise.push_back({"latency", "draw", {}, false, 1.0, 1.0, 1.0, 1.0, 1.0});
    r.effects.push_back({"load", "draw", "idle", 5.82, 5.25, 7.11, 219, false});
    r.fits = pathFitsOf(r.cases);
    return r;
}

bool readText(const std::string& text, SweepRecord& record, std::string& error) {
    return readRecord("record.json", text, record, error);
}

struct Outcome {
    int status = -1;
    std::string output, errors;
};

Outcome compare(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{std::string(KESTRO_BUILD_DIR) + "/kestro-compare"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Outcome r;
    const int status = runCommand(argv, r.output, r.errors);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string lineStarting(const std::string& output, const std::string& start) {
    for (const std::string& line : linesOf(output)) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return "";
}

TEST(SweepRecord, whatIsWrittenReadsBackWhole) {
    const SweepRecord written = madeUpRecord();
    ASSERT_EQ(written.fits.size(), 1u);
    EXPECT_TRUE(written.fits[0].valid);
    // The medians are 1.125 times 20 us and 1 ns a pixel; 4 bytes a pixel.
    EXPECT_NEAR(written.fits[0].fixedSeconds, 22.5e-6, 1e-10);
    EXPECT_NEAR(written.fits[0].bytesPerSecond, 4.0 / 1.125e-9, 1e3);
    EXPECT_NEAR(written.fits[0].memcpyShare, 4.0 / 1.125e-9 / 1e10, 1e-6);
    const std::string text = recordText(written);
    EXPECT_NE(text.find("\n \"format_version\": 5,\n"), std::string::npos) << text;
    SweepRecord read;
    std::string error;
    ASSERT_TRUE(readText(text, read, error)) << error;
    // Every key the writer knows comes back: written again, the text is the same.
    EXPECT_EQ(recordText(read), text);
    EXPECT_EQ(read.formatVersion, 5);
    EXPECT_TRUE(read.hasFits);
    // Each API's lines, in their order, whatever the API.
    ASSERT_EQ(read.environment.apiLines.size(), 2u);
    EXPECT_EQ(read.environment.apiLines[1].api, "simulated");
    ASSERT_EQ(read.environment.apiLines[0].lines.size(), 2u);
    EXPECT_EQ(read.environment.apiLines[0].lines[1].first, "Platform");
    EXPECT_EQ(read.environment.apiLines[0].lines[1].second, "egl-device, device 0 of 1: software");
    EXPECT_EQ(read.environment.seed, written.environment.seed);
    EXPECT_EQ(read.environment.forFrame, "1920x1080:rgba");
    EXPECT_EQ(read.environment.deviceNumber, 0);
    EXPECT_FALSE(read.environment.direct);
    ASSERT_EQ(read.cases.size(), 5u);
    EXPECT_EQ(read.cases[2].reads[2], 9000000000LL);
    EXPECT_EQ(read.cases[2].blocks, (std::vector<int>{0, 0, 0, 7}));
    EXPECT_EQ(read.cases[2].seconds, written.cases[2].seconds);
    EXPECT_EQ(read.cases[4].status, recordWrong);
    EXPECT_EQ(read.cases[4].detail, written.cases[4].detail);
    ASSERT_EQ(read.answers.size(), 1u);
    EXPECT_EQ(read.answers[0].image, "8-bit RGBA");
    ASSERT_EQ(read.answers[0].others.size(), 2u);
    EXPECT_EQ(read.answers[0].others[1].verdict, recordOut);
    ASSERT_EQ(read.fits.size(), 1u);
    EXPECT_EQ(read.fits[0].sides, (std::vector<int>{16, 64, 256, 1024}));
    EXPECT_EQ(read.fits[0].fixedSeconds, written.fits[0].fixedSeconds);
    EXPECT_EQ(read.fits[0].bytesPerSecond, written.fits[0].bytesPerSecond);

    // Nulls where nothing was chosen, and back to nothing.
    SweepRecord plain = written;
    plain.environment.device.clear();
    plain.environment.deviceNumber = -1;
    plain.environment.forFrame.clear();
    plain.environment.fps = 0.0;
    plain.answers[0].image.clear();
    const std::string plainText = recordText(plain);
    for (const char* key : {"device", "device_number", "for", "fps", "image"}) {
        EXPECT_NE(plainText.find("\"" + std::string(key) + "\": null"), std::string::npos) << key;
    }
    ASSERT_TRUE(readText(plainText, read, error)) << error;
    EXPECT_EQ(recordText(read), plainText);
}

// Vulkan's device in the environment and its cases' API and split of a read come back; records
// from before Vulkan read as OpenGL's, without a device.
TEST(SweepRecord, vulkanCasesAndDeviceReadBack) {
    SweepRecord written = madeUpRecord();
    RecordVulkan& v = written.environment.vulkan;
    v.device = "llvmpipe (LLVM 15.0.6, 256 bits)";
    v.deviceType = "cpu";
    v.deviceNumber = 0;
    v.devices = 1;
    v.driver = "llvmpipe";
    v.driverInfo = "Mesa 22.3.6 (LLVM 15.0.6)";
    v.driverVersion = "0.0.1";
    v.apiVersion = "1.3.230";
    v.memoryType = 0;
    v.memoryFlags = "device-local, host-visible, host-coherent, host-cached";
    v.timestamps = true;
    v.treatedAsNonCoherent = true;
    written.environment.apis = "gl,vulkan";
    written.cases[1].api = "vulkan";
    written.cases[1].gpuCopySeconds = 1.5e-4;
    written.cases[1].hostCopySeconds = 2.5e-5;
    const std::string text = recordText(written);
    SweepRecord read;
    std::string error;
    ASSERT_TRUE(readText(text, read, error)) << error;
    EXPECT_EQ(recordText(read), text);
    EXPECT_EQ(read.environment.vulkan.device, v.device);
    EXPECT_EQ(read.environment.vulkan.memoryFlags, v.memoryFlags);
    EXPECT_TRUE(read.environment.vulkan.treatedAsNonCoherent);
    EXPECT_EQ(read.environment.apis, "gl,vulkan");
    EXPECT_EQ(read.cases[1].api, "vulkan");
    EXPECT_EQ(read.cases[1].gpuCopySeconds, 1.5e-4);
    EXPECT_EQ(read.cases[0].api, "gl");
    EXPECT_LT(read.cases[0].gpuCopySeconds, 0.0);
    EXPECT_NE(text.find("\"gpu_copy_seconds\": null"), std::string::npos);

    SweepRecord older;
    ASSERT_TRUE(readText(readFile(olderRecord), older, error)) << error;
    EXPECT_TRUE(older.environment.vulkan.device.empty());
    for (const RecordCase& c : older.cases) {
        EXPECT_EQ(c.api, "gl") << c.name;
    }
    // A round past what an int holds is refused, not cast.
    std::string huge = text;
    const std::size_t rounds = huge.find("\"rounds\": [");
    ASSERT_NE(rounds, std::string::npos);
    huge.insert(rounds + 11, "4675440000, ");
    EXPECT_FALSE(readText(huge, read, error));
    EXPECT_NE(error.find("rounds"), std::string::npos) << error;
    // A device that is not an object is refused in one line.
    std::string bad = text;
    bad.replace(bad.find("\"vulkan\": {"), 12, "\"vulkan\": 7, \"x\": {");
    EXPECT_FALSE(readText(bad, read, error));
    EXPECT_NE(error.find("environment.vulkan"), std::string::npos) << error;
}

// Each version reads, a real sweep's each: version 3 with each API's lines as its header printed
// them, in its order; version 2 (Vulkan's device in its own object) and 1 without any.
TEST(SweepRecord, everyVersionReadsAndTheThirdHoldsEachApisLines) {
    const std::string fixtures = KESTRO_FIXTURES;
    SweepRecord third;
    std::string error;
    ASSERT_TRUE(readText(readFile(fixtures + "/sweep-v3.json"), third, error)) << error;
    EXPECT_EQ(third.formatVersion, 3);
    ASSERT_EQ(third.environment.apiLines.size(), 2u);
    EXPECT_EQ(third.environment.apiLines[0].api, "gl");
    EXPECT_EQ(third.environment.apiLines[1].api, "vulkan");
    std::vector<std::string> keys;
    for (const RecordApiLines& api : third.environment.apiLines) {
        for (const auto& line : api.lines) {
            keys.push_back(line.first);
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Vendor", "Version", "Renderer", "Platform", "Vulkan",
                                              "Staging"}));
    // What the record has always held of each API stays where an older reader looks.
    EXPECT_EQ(third.environment.apiLines[0].lines[2].second, third.environment.renderer);
    EXPECT_NE(third.environment.apiLines[1].lines[0].second.find(third.environment.vulkan.device),
              std::string::npos);
    EXPECT_EQ(recordText(third).find("\"api_lines\""),
              readFile(fixtures + "/sweep-v3.json").find("\"api_lines\""));
    for (const char* older : {"/sweep-vulkan.json", "/sweep-quick.json"}) {
        SweepRecord read;
        ASSERT_TRUE(readText(readFile(fixtures + older), read, error)) << older << ": " << error;
        EXPECT_TRUE(read.environment.apiLines.empty()) << older;
        EXPECT_EQ(recordText(read).find("api_lines"), std::string::npos) << older;
    }
}

// Version 5: each run's process, a case crashed or hung, the verdict "cannot-tell" with its band
// and p_out, and the test each answer took come back; written as version 4, none of them.
TEST(SweepRecord, theFifthHoldsProcessesWorkersFatesAndWhatTheMachineCannotTell) {
    SweepRecord written = madeUpRecord();
    RecordCase& crashed = written.cases[0];
    crashed.status = recordCrashed;
    crashed.detail = "worker 3 crashed: signal 11 (SIGSEGV)";
    written.cases[1].processes.assign(written.cases[1].rounds.size(), 7);
    RecordAnswer& a = written.answers[0];
    a.test = "trimmed t";
    a.others[0].verdict = recordCannotTell;
    a.others[0].pOut = 0.5;
    a.others[0].bandLow = 0.97;
    a.others[0].bandHigh = 1.14;
    const std::string text = recordText(written);
    for (const char* key :
         {"\"status\": \"crashed\"", "\"verdict\": \"cannot-tell\"", "\"band_high\": 1.14",
          "\"p_out\": 0.5", "\"test\": \"trimmed t\"", "\"processes\": ["}) {
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    }
    SweepRecord read;
    std::string error;
    ASSERT_TRUE(readText(text, read, error)) << error;
    EXPECT_EQ(recordText(read), text);
    EXPECT_EQ(read.cases[0].status, recordCrashed);
    EXPECT_EQ(read.cases[1].processes, written.cases[1].processes);
    EXPECT_EQ(read.answers[0].test, "trimmed t");
    EXPECT_EQ(read.answers[0].others[0].verdict, recordCannotTell);
    EXPECT_EQ(read.answers[0].others[0].bandHigh, 1.14);
    SweepRecord fourth = read;
    fourth.formatVersion = 4;
    fourth.cases[0].status = recordOk;
    fourth.answers[0].others[0].verdict = recordUndecided;
    fourth.cases[1].processes.clear();
    const std::string older = recordText(fourth);
    for (const char* key : {"band_low", "p_out", "\"test\"", "processes"}) {
        EXPECT_EQ(older.find(key), std::string::npos) << key << "\n" << older;
    }
}

// Version 4: each candidate's interval and the fastest's, and the verdict "about", come back;
// an older version written again holds none of them.
TEST(SweepRecord, theFourthHoldsTheIntervalsAndAboutFivePerCent) {
    SweepRecord written = madeUpRecord();
    RecordAnswer& a = written.answers[0];
    a.fastestLow = 0.00125;
    a.fastestHigh = 0.0015;
    a.others[0].verdict = recordAbout;
    a.others[0].low = 1.03;
    a.others[0].high = 1.07;
    a.others[1].low = 2.5;
    a.others[1].high = 3.5;
    const std::string text = recordText(written);
    EXPECT_NE(text.find("\"verdict\": \"about\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"fastest_low\": 0.00125"), std::string::npos) << text;
    SweepRecord read;
    std::string error;
    ASSERT_TRUE(readText(text, read, error)) << error;
    EXPECT_EQ(recordText(read), text);
    ASSERT_EQ(read.answers.size(), 1u);
    EXPECT_EQ(read.answers[0].fastestLow, 0.00125);
    EXPECT_EQ(read.answers[0].fastestHigh, 0.0015);
    ASSERT_EQ(read.answers[0].others.size(), 2u);
    EXPECT_EQ(read.answers[0].others[0].verdict, recordAbout);
    EXPECT_EQ(read.answers[0].others[0].low, 1.03);
    EXPECT_EQ(read.answers[0].others[0].high, 1.07);
    EXPECT_EQ(read.answers[0].others[1].low, 2.5);
    EXPECT_EQ(read.answers[0].others[1].high, 3.5);

    SweepRecord third = written;
    third.formatVersion = 3;
    third.answers[0].others[0].verdict = recordUndecided;
    const std::string older = recordText(third);
    for (const char* key : {"\"low\": 1.03", "\"high\": 3.5", "fastest_low", "fastest_high"}) {
        EXPECT_EQ(older.find(key), std::string::npos) << key;
    }
    ASSERT_TRUE(readText(older, read, error)) << error;
    EXPECT_EQ(read.formatVersion, 3);
    EXPECT_EQ(read.answers[0].others[0].low, 1.0);
    EXPECT_EQ(read.answers[0].fastestLow, 0.0);
}

// A real sweep's record of each version reads as it did: versions 1 to 3 without intervals or
// "about", written back without them; versions 4 and 5, made by this program, with them, written
// back byte for byte.
TEST(SweepRecord, everyVersionReadsAsItWasAndTheFourthWritesBackByteForByte) {
    const std::string fixtures = KESTRO_FIXTURES;
    const struct {
        const char* file;
        int version;
    } records[] = {{"/sweep-quick.json", 1},
                   {"/sweep-vulkan.json", 2},
                   {"/sweep-v3.json", 3},
                   {"/sweep-v4.json", 4},
                   {"/sweep-v5.json", 5}};
    for (const auto& r : records) {
        const std::string text = readFile(fixtures + r.file);
        SweepRecord read;
        std::string error;
        ASSERT_TRUE(readText(text, read, error)) << r.file << ": " << error;
        EXPECT_EQ(read.formatVersion, r.version) << r.file;
        int candidates = 0;
        int about = 0;
        int cannotTell = 0;
        for (const RecordAnswer& a : read.answers) {
            // Unknown before version 4; the fourth's fastest has its interval, about its median.
            EXPECT_EQ(a.fastestLow > 0.0, r.version >= 4) << r.file;
            EXPECT_LE(a.fastestLow, a.fastestHigh) << r.file;
            for (const RecordCandidate& c : a.others) {
                ++candidates;
                about += c.verdict == recordAbout ? 1 : 0;
                cannotTell += c.verdict == recordCannotTell ? 1 : 0;
                if (r.version < 4) {
                    EXPECT_EQ(c.low, 1.0) << r.file;
                    EXPECT_EQ(c.high, 1.0) << r.file;
                } else {
                    EXPECT_LE(c.low, c.ratio) << r.file << ": " << c.name;
                    EXPECT_GE(c.high, c.ratio) << r.file << ": " << c.name;
                }
            }
        }
        // Only the fourth knows "about 5 %": its seeded sweep has the path at 1.05 so; the
        // fifth, measured in workers, says "as fast as this machine can tell" of the paths near
        // the margin instead, and tags every run with its process.
        EXPECT_EQ(about > 0, r.version == 4) << r.file;
        EXPECT_EQ(cannotTell > 0, r.version == 5) << r.file;
        for (const RecordCase& c : read.cases) {
            EXPECT_EQ(c.processes.size(), r.version >= 5 ? c.rounds.size() : 0u) << r.file;
        }
        // Every candidate of the file is read, each with its verdict.
        EXPECT_EQ(candidates, countOf(text, "\"verdict\": ")) << r.file;
        EXPECT_GT(candidates, 0) << r.file;
        const std::string again = recordText(read);
        EXPECT_EQ(again.find("\"fastest_low\"") != std::string::npos, r.version >= 4) << r.file;
        EXPECT_EQ(countOf(again, "\"low\": "), countOf(text, "\"low\": ")) << r.file;
        if (r.version >= 4) {
            EXPECT_EQ(again, text) << r.file;
        }
    }
}

// kestro-compare reads version 4 beside version 3: the answers side by side, the paths about 5 %
// slower counted, and a fastest that the base had about 5 % slower said to be so.
TEST(SweepRecord, kestroCompareShowsAboutFivePerCent) {
    const std::string fixtures = KESTRO_FIXTURES;
    const Outcome both = compare({fixtures + "/sweep-v3.json", fixtures + "/sweep-v4.json"});
    ASSERT_EQ(both.status, 0) << both.errors;
    EXPECT_NE(both.output.find("Answers: the fastest checked case"), std::string::npos)
        << both.output;

    const std::string dir = makeTempDir();
    SweepRecord base;
    std::string error;
    ASSERT_TRUE(readText(readFile(fixtures + "/sweep-v4.json"), base, error)) << error;
    ASSERT_FALSE(base.answers.empty());
    RecordAnswer& a = base.answers[0];
    ASSERT_GE(a.others.size(), 2u);
    a.others[0].verdict = recordAbout;
    a.others[1].verdict = recordAbout;
    a.tied.clear();
    SweepRecord other = base;
    std::swap(other.answers[0].fastest, other.answers[0].others[0].name);
    writeFile(dir + "/base.json", recordText(base));
    writeFile(dir + "/other.json", recordText(other));
    const Outcome shown = compare({dir + "/base.json", dir + "/other.json"});
    ASSERT_EQ(shown.status, 0) << shown.errors;
    const std::string question = a.question + " " + a.size + " " + a.load;
    const std::string row = lineStarting(shown.output, question);
    EXPECT_NE(row.find(a.fastest + " ("), std::string::npos) << shown.output;
    EXPECT_NE(row.find("2 about 5 %)"), std::string::npos) << row;
    EXPECT_NE(row.find("changed, about 5 % before"), std::string::npos) << row;
    EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

TEST(SweepRecord, anOlderRecordReadsAsVersionOneWithoutFits) {
    SweepRecord read;
    std::string error;
    ASSERT_TRUE(readText(readFile(olderRecord), read, error)) << error;
    EXPECT_EQ(read.formatVersion, 1);
    EXPECT_FALSE(read.hasFits);
    EXPECT_EQ(read.cases.size(), 109u);
    EXPECT_EQ(read.answers.size(), 6u);
    EXPECT_EQ(read.noise.size(), 6u);
    // Written again it stays version 1: no format_version and no fits are made up for it.
    const std::string again = recordText(read);
    EXPECT_EQ(again.find("format_version"), std::string::npos);
    EXPECT_EQ(again.find("\"fits\""), std::string::npos);
    SweepRecord reread;
    ASSERT_TRUE(readText(again, reread, error)) << error;
    EXPECT_EQ(recordText(reread), again);
}

// kestro-compare reads the fits a record holds and computes them for one that has none: the
// older record and the same record with the fits it lacked give the same output; fits changed in
// the record show as changed.
TEST(SweepRecord, kestroCompareTakesTheFitsTheRecordHolds) {
    const std::string dir = makeTempDir();
    SweepRecord record;
    std::string error;
    ASSERT_TRUE(readText(readFile(olderRecord), record, error)) << error;
    record.formatVersion = recordFormatVersion;
    record.hasFits = true;
    record.fits = pathFitsOf(record.cases);
    ASSERT_FALSE(record.fits.empty());
    const std::string older = dir + "/older.json";
    const std::string newer = dir + "/newer.json";
    writeFile(older, readFile(olderRecord));
    writeFile(newer, recordText(record));
    const Outcome before = compare({older, older});
    ASSERT_EQ(before.status, 0) << before.errors;
    const Outcome after = compare({newer, newer});
    ASSERT_EQ(after.status, 0) << after.errors;
    std::string expected = before.output;
    for (std::size_t at = expected.find("older.json"); at != std::string::npos;
         at = expected.find("older.json", at)) {
        expected.replace(at, 5, "newer");
    }
    EXPECT_EQ(after.output, expected);
    EXPECT_NE(after.output.find(record.fits[0].path + "   "), std::string::npos) << after.output;

    record.fits[0].fixedSeconds = 0.5;
    const std::string changed = dir + "/changed.json";
    writeFile(changed, recordText(record));
    const Outcome shown = compare({changed});
    ASSERT_EQ(shown.status, 0) << shown.errors;
    const std::vector<std::string> row = cellsOf(lineStarting(shown.output, record.fits[0].path));
    ASSERT_EQ(row.size(), 2u) << shown.output;
    EXPECT_EQ(row[1].rfind("500000 us, ", 0), 0u) << row[1];
}

struct NotARecord {
    const char* what;
    std::string text;
    std::string error;
};

TEST(SweepRecord, whatIsNotARecordIsRefusedInOneLine) {
    std::string version = recordText(madeUpRecord());
    version.replace(version.find("\"format_version\": 5"), 19, "\"format_version\": 6");
    std::string fits = recordText(madeUpRecord());
    fits.replace(fits.find("\"fixed_seconds\": "), 17, "\"fixed_seconds\": \"soon\", \"x\": ");
    const NotARecord cases[] = {
        {"a report", "Vendor: Mesa\n", "record.json:1: expected JSON, found \"V\""},
        {"an object of something else", "{\"cases\": []}",
         "record.json:0: expected a sweep record (kestro-sweep --json), found JSON without "
         "\"environment\" and \"cases\""},
        {"a number", "42",
         "record.json:0: expected a sweep record (kestro-sweep --json), found JSON holding 42"},
        {"a later version", version,
         "record.json:0: expected a whole number from 1 to 5 at format_version, found 6"},
        {"a fit without its fixed cost", fits,
         "record.json:0: expected a number at fits[0].fixed_seconds, found a string"},
    };
    for (const NotARecord& c : cases) {
        SweepRecord record;
        std::string error;
        EXPECT_FALSE(readText(c.text, record, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    SweepRecord record;
    std::string error;
    EXPECT_FALSE(loadRecordFile("/nonexistent/sweep.json", record, error));
    EXPECT_EQ(error, "/nonexistent/sweep.json:0: expected a sweep record, found no such file");
}

} // namespace
