// Whole sweeps through the core's rounds on made-up APIs: each API's preferred pair, a round of
// duels past the budget, cases that cannot run beside another, the user's frame's short first
// round, and seeded sweeps of the simulated API.
#include "sweep/core/deciding/answer.h"
#include "sweep/core/outputs/text.h"
#include "sweep/core/running/run.h"
#include "sweep/gl/gl.h"
#include "sweep/simulated/simulated.h"
#include "sweeprecord/sweeprecord.h"
#include "watchdog/watchdog.h"

#include "support.h"
#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The made-up API of sweepfixtures.h, naming RGB bytes its preferred pair (three bytes a pixel
// where the table's last row has four, BGRA's), and logging the bytes a pixel of each run it
// makes.
std::vector<int> bytesMade;
constexpr SweepBackend rgbPreferringRow() {
    SweepBackend row = madeUpBackend("rgb-preferring");
    row.prepare = [](void*, PreferredFormat& preferred) {
        preferred = preferredPair(channelsRgb, storageByte, "", "");
        return static_cast<void*>(nullptr);
    };
    row.make = [](void*, CaseRun& run) {
        bytesMade.push_back(formatOf(run).bytesPerPixel);
        return std::string();
    };
    return row;
}
constexpr SweepBackend rgbPreferringBackend = rgbPreferringRow();
const GraphicsApi rgbPreferringApi = apiWith(rgbPreferringBackend);
const GraphicsApi namingNoneApi = apiWith(madeUpApi);

// Each API's preferred pair is its own, as its prepare named it, held by the run: the cases of an
// API that names RGB bytes are labelled, laid out, read, checked and counted as three bytes a
// pixel, and in the same run those of an API that names none stay "preferred", four bytes.
TEST(SweepPreferred, eachApisCasesReadTheirOwnApisPair) {
    SweepOptions options;
    for (const GraphicsApi* api : {&rgbPreferringApi, &namingNoneApi}) {
        for (const char* format : {"preferred", "bgra"}) {
            Case c = caseOf(format, 5, 4, 8);
            c.api = api;
            c.source = sourceFbo;
            c.method = methodSync;
            options.cases.push_back(c);
        }
    }
    options.measure.seconds = 0.002;
    options.screeningRounds = 1;
    options.mostRounds = 1;
    options.budget = 1.0;
    EXPECT_EQ(countOf(gridListing(options.cases), " preferred sync 5x4/8 draw\n"), 2);
    bytesMade.clear();
    SweepRun run;
    startSweep(run, options, {});
    while (runNextCase(run)) {
    }
    disarmWatchdog();
    ASSERT_EQ(run.results.size(), 4u);
    const CaseResult& rgb = run.results[0];
    const CaseResult& none = run.results[2];
    ASSERT_EQ(rgb.c.api, &rgbPreferringApi);
    ASSERT_EQ(none.c.api, &namingNoneApi);
    for (const CaseResult& r : run.results) {
        EXPECT_EQ(r.status, statusGood) << caseLabel(r) << ": " << r.detail;
        EXPECT_FALSE(r.rounds.empty()) << caseLabel(r);
    }
    EXPECT_EQ(caseLabel(rgb), "fbo RGB/UNSIGNED_BYTE(preferred) sync 5x4/8 draw");
    EXPECT_EQ(caseLabel(none), "fbo preferred sync 5x4/8 draw");
    EXPECT_EQ(caseLabel(run.results[1]), "fbo BGRA/UNSIGNED_BYTE sync 5x4/8 draw");
    EXPECT_EQ(std::set<int>(bytesMade.begin(), bytesMade.end()), (std::set<int>{3, 4}));
    EXPECT_EQ(std::string(formatOf(rgb).image), "8-bit RGB");
    EXPECT_EQ(std::string(formatOf(none).image), "8-bit RGBA");
    EXPECT_EQ(rgb.memcpyBytesPerSecond, memcpyRate(5 * 4 * 3, options.measure));

    const CaseView rgbView = caseViewOf(rgb);
    EXPECT_EQ(rgbView.format, "RGB/UNSIGNED_BYTE(preferred)");
    EXPECT_EQ(rgbView.record.bytesPerPixel, 3);
    EXPECT_EQ(rgbView.record.path, "fbo RGB/UNSIGNED_BYTE(preferred) sync draw");
    EXPECT_NEAR(rgbView.figures.mb.median, 3.0 * rgbView.figures.mpix.median,
                1e-9 * rgbView.figures.mb.median);
    EXPECT_EQ(csvRows(rgbView).rfind("fbo,RGB,UNSIGNED_BYTE,yes,sync,5,4,8,draw,", 0), 0u)
        << csvRows(rgbView);
    const CaseView noneView = caseViewOf(none);
    EXPECT_EQ(noneView.format, "preferred");
    EXPECT_EQ(noneView.record.bytesPerPixel, 4);
}

// A round of duels that the budget cannot hold whole still runs the blocks that fit: those of the
// A/A control first, then the contenders that have duelled least, so that the next such round
// takes the others first.
TEST(SweepRounds, aRoundOfDuelsPastTheBudgetRunsThoseThatFit) {
    SweepOptions options;
    for (const int method : {methodSync, methodPbo, methodRing2, methodRing3, methodGetBuffer}) {
        Case c = caseOf("rgba", 64, 64, 4);
        c.api = &closeApi;
        c.source = sourceFbo;
        c.method = method;
        options.cases.push_back(c);
    }
    options.measure.seconds = 0.01;
    SweepRun run;
    run.driver = &closeDriver;
    startSweep(run, options, {});
    while (run.roundNumber < options.screeningRounds || !run.turns.empty()) {
        ASSERT_TRUE(runNextCase(run));
    }
    // Each seat of a block as if it had taken 10 s. The first round of duels wants three A/A
    // blocks and four contenders: two blocks of the fastest and its twin (20 s each), and one of
    // them with the four (60 s); 95 s hold the two and the third with three contenders. The next
    // wants one A/A block, and 55 s hold it with three contenders: the one left out first.
    const struct {
        double left;
        int blocks; // the fastest's runs, one a block
        int contenders;
    } partials[] = {{95.0, 3, 3}, {55.0, 1, 3}};
    std::vector<int> duels(options.cases.size(), 0);
    for (const auto& partial : partials) {
        std::fill(run.lastRunSeconds.begin(), run.lastRunSeconds.end(), 10.0);
        run.options.budget =
            clockSeconds(run.options.measure.clock) - run.sweepStart + partial.left;
        ASSERT_TRUE(runNextCase(run));
        EXPECT_EQ(run.turnsInRound, partial.blocks) << "round " << run.roundNumber;
        while (!run.turns.empty()) {
            ASSERT_TRUE(runNextCase(run));
        }
        std::vector<int> ran;
        for (const CaseResult& r : run.results) {
            ran.push_back(
                static_cast<int>(std::count(r.rounds.begin(), r.rounds.end(), run.roundNumber)));
        }
        EXPECT_EQ(ran[0], partial.blocks) << "round " << run.roundNumber;
        EXPECT_EQ(std::count(ran.begin() + 1, ran.end(), 1), partial.contenders)
            << "round " << run.roundNumber;
        EXPECT_EQ(std::count(ran.begin() + 1, ran.end(), 0), 4 - partial.contenders)
            << "round " << run.roundNumber;
        for (std::size_t i = 1; i < ran.size(); ++i) {
            duels[i] += ran[i];
        }
    }
    // Over both rounds every contender ran, none a second time before the others' first.
    for (std::size_t i = 1; i < duels.size(); ++i) {
        EXPECT_GE(duels[i], 1) << "case " << i;
        EXPECT_LE(duels[i], 2) << "case " << i;
    }
    disarmWatchdog();
}

// Cases that cannot hold their surfaces beside another's: each seat of a block runs half a round's
// run on its own, in a random order and then its reverse, all with the block's number.
using SeatTurn = std::pair<int, bool>; // method, twin
std::vector<SeatTurn> besidelessTurns;
std::vector<int> besidelessBlocks;
std::vector<double> besidelessSeconds;

void measureBesideless(const ApiInUse&, CaseResult& result, int round,
                       const MeasureOptions& options, bool twin, int block) {
    if (round > 3) {
        besidelessTurns.emplace_back(result.c.method, twin);
        besidelessBlocks.push_back(block);
        besidelessSeconds.push_back(options.seconds);
    }
    RunFigures figures;
    figures.reads = 1;
    figures.secondsPerRead =
        0.01 * (1 + 0.001 * result.c.method) * closeStray(round, result.c.method);
    figures.blockedPerRead = 0.001 * closeStray(round, result.c.method);
    keepFigures(result, round, twin, block, figures);
}

const CaseDriver besidelessDriver = {measureBesideless, blockFake};
constexpr SweepBackend besidelessRow() {
    SweepBackend row = emptyBackend("besideless");
    row.canRunBeside = [](const Case&) { return false; };
    return row;
}
constexpr SweepBackend besidelessBackend = besidelessRow();
const GraphicsApi besidelessApi = apiWith(besidelessBackend);

TEST(SweepRounds, casesThatCannotRunBesideTakeTurnsInARandomOrderAndItsReverse) {
    SweepOptions options;
    for (const int method : {methodSync, methodPbo, methodRing2, methodRing3}) {
        Case c = caseOf("rgba", 64, 64, 4);
        c.api = &besidelessApi;
        c.source = sourceFbo;
        c.method = method;
        options.cases.push_back(c);
    }
    options.measure.seconds = 0.01;
    besidelessTurns.clear();
    besidelessBlocks.clear();
    besidelessSeconds.clear();
    SweepRun run;
    run.driver = &besidelessDriver;
    startSweep(run, options, {});
    while (run.roundNumber <= options.screeningRounds || !run.turns.empty()) {
        ASSERT_TRUE(runNextCase(run));
    }
    disarmWatchdog();
    // The first round of duels: two blocks of the fastest and its twin, one of them with the three
    // contenders; each block's turns back to back.
    std::vector<std::vector<SeatTurn>> blocks;
    for (std::size_t t = 0; t < besidelessTurns.size(); ++t) {
        EXPECT_NE(besidelessBlocks[t], 0);
        EXPECT_EQ(besidelessSeconds[t], 0.005);
        if (t == 0 || besidelessBlocks[t] != besidelessBlocks[t - 1]) {
            blocks.emplace_back();
        }
        blocks.back().push_back(besidelessTurns[t]);
    }
    ASSERT_EQ(blocks.size(), 3u);
    std::size_t largest = 0;
    for (const auto& turns : blocks) {
        const std::size_t n = turns.size() / 2;
        ASSERT_EQ(turns.size(), 2 * n);
        const std::vector<SeatTurn> there(turns.begin(), turns.begin() + n);
        EXPECT_EQ(std::set<SeatTurn>(there.begin(), there.end()).size(), n);
        EXPECT_EQ(std::vector<SeatTurn>(turns.begin() + n, turns.end()),
                  std::vector<SeatTurn>(there.rbegin(), there.rend()));
        EXPECT_EQ(std::count(there.begin(), there.end(), SeatTurn(methodSync, true)), 1);
        largest = std::max(largest, n);
    }
    EXPECT_EQ(largest, 5u); // the fastest, its twin and the three contenders
}

// A whole sweep of the simulated API, seeded, through the rounds, the duels and the answer as any
// API's: its results, and each answer's fastest case and verdicts.
struct SimulatedSweep {
    std::vector<CaseResult> results;
    std::vector<QuestionAnswer> answers;
};

SimulatedSweep simulatedSweep(const char* noise, std::uint64_t seed) {
    ApiOptionValues values;
    for (int o = 0; o < simulatedApi.optionCount; ++o) {
        ApiOptionValue value = defaultOptionValue(simulatedApi.options[o]);
        value.word = noise;
        value.given = true;
        values.values.push_back(value);
    }
    std::string why;
    void* simulation = simulatedApi.open(values, why);
    EXPECT_EQ(why, "");
    SweepOptions options;
    options.cases = buildGrid(true, Selection{}, {&simulatedApi}, values);
    options.measure.seconds = quickSeconds;
    options.budget = quickBudget;
    options.environment.seed = seed;
    int argc = 0;
    EXPECT_EQ(simulatedApi.start(simulation, options, argc, nullptr), "");
    SweepRun run;
    startSweep(run, options, {{&simulatedApi, simulation}});
    while (runNextCase(run)) {
    }
    // The simulation, whose clock the sweep ran on, freed with the run's context.
    simulatedApi.backend->release(run.contexts[0]);
    disarmWatchdog();
    return {run.results, answerOf(run.results, options.screeningRounds)};
}

// Whether the answer counts the case as fast as the fastest: within the margin, or as fast as
// this machine can tell.
bool namedAsFast(const Candidate& c) {
    return c.verdict == verdictWithin || c.verdict == verdictCannotTell;
}

// On known true times, whatever the noise, the answer names a fastest path truly within the
// margin of x1.00, never x1.30 or x3.00, and never counts either of them as fast. In one process
// each path reads at that process's own pace (3 % apart), which one sweep cannot tell from the
// path's: it may name x1.045 where that process read it faster than x1.00, and nothing here holds
// it to x1.00 itself. The same seed gives the same sweep.
TEST(SweepSimulated, aSeededSweepNamesAPathWithinTheMarginAndNeverOneFarSlower) {
    for (const char* noise : {"steady", "bursty", "bimodal"}) {
        for (const std::uint64_t seed : {1u, 2u, 3u}) {
            const SimulatedSweep sweep = simulatedSweep(noise, seed);
            const std::string what = std::string(noise) + ", seed " + std::to_string(seed);
            ASSERT_EQ(sweep.results.size(), static_cast<std::size_t>(simulatedMethodCount));
            ASSERT_FALSE(sweep.answers.empty()) << what;
            for (const QuestionAnswer& a : sweep.answers) {
                ASSERT_GE(a.fastest, 0) << what;
                const Case& fastest = sweep.results[a.fastest].c;
                EXPECT_EQ(fastest.api, &simulatedApi);
                EXPECT_LE(simulatedRatios[fastest.method], 1.0 + tieMargin)
                    << what << ": " << caseLabel(fastest);
                for (const Candidate& c : a.others) {
                    const int method = sweep.results[c.result].c.method;
                    if (method == methodTriple || method == methodPlus30) {
                        EXPECT_FALSE(namedAsFast(c))
                            << what << ": " << caseLabel(sweep.results[c.result].c) << " "
                            << recordVerdictNames[c.verdict];
                    }
                }
            }
        }
    }
    const SimulatedSweep first = simulatedSweep("bimodal", 7);
    const SimulatedSweep again = simulatedSweep("bimodal", 7);
    ASSERT_EQ(first.results.size(), again.results.size());
    for (std::size_t i = 0; i < first.results.size(); ++i) {
        EXPECT_EQ(first.results[i].secondsPerRead, again.results[i].secondsPerRead);
        EXPECT_EQ(first.results[i].blocks, again.results[i].blocks);
    }
    ASSERT_EQ(first.answers.size(), again.answers.size());
    for (std::size_t q = 0; q < first.answers.size(); ++q) {
        EXPECT_EQ(first.answers[q].fastest, again.answers[q].fastest);
        ASSERT_EQ(first.answers[q].others.size(), again.answers[q].others.size());
        for (std::size_t k = 0; k < first.answers[q].others.size(); ++k) {
            EXPECT_EQ(first.answers[q].others[k].verdict, again.answers[q].others[k].verdict);
        }
    }
    EXPECT_NE(simulatedSweep("bimodal", 8).results[0].secondsPerRead,
              first.results[0].secondsPerRead);
}

// A seeded simulated sweep's blocks: each holds a case that led a question when its round was
// planned, each case once, and several contenders, which have ratios against each other from the
// blocks they shared; the fastest's twin rides in the first round of duels' three blocks or more.
TEST(SweepSimulated, blocksHoldTheFastestAndSeveralContendersSideBySide) {
    const SimulatedSweep sweep = simulatedSweep("steady", 1);
    ASSERT_FALSE(sweep.answers.empty());
    const int fastest = sweep.answers[0].fastest;
    ASSERT_GE(fastest, 0);
    EXPECT_LE(simulatedRatios[sweep.results[fastest].c.method], 1.0 + tieMargin);
    EXPECT_NE(sweep.results[fastest].led, 0U);
    std::map<int, std::vector<int>> members;
    std::set<int> twinBlocks;
    for (std::size_t i = 0; i < sweep.results.size(); ++i) {
        const CaseResult& r = sweep.results[i];
        for (const int block : r.blocks) {
            if (block != 0) {
                members[block].push_back(static_cast<int>(i));
            }
        }
        twinBlocks.insert(r.twinBlocks.begin(), r.twinBlocks.end());
    }
    ASSERT_FALSE(members.empty());
    EXPECT_GE(twinBlocks.size(), 3u);
    std::size_t mostContenders = 0;
    for (const auto& [block, cases] : members) {
        EXPECT_EQ(std::set<int>(cases.begin(), cases.end()).size(), cases.size())
            << "block " << block;
        const auto leaders = std::count_if(cases.begin(), cases.end(),
                                           [&](int i) { return sweep.results[i].led != 0U; });
        EXPECT_GE(leaders, 1) << "block " << block;
        EXPECT_GE(cases.size() + twinBlocks.count(block), 2u) << "block " << block;
        mostContenders = std::max(mostContenders, cases.size() - 1);
    }
    // After the screening x1.02 to x1.10 are within reach: one block holds several of them.
    EXPECT_GE(mostContenders, 3u);
}

TEST(SweepRounds, theUsersFrameScreensItsFirstRoundWithRunsAQuarterAsLong) {
    for (const bool forFrame : {false, true}) {
        SweepOptions options;
        for (const int method : {methodSync, methodPbo, methodRing2}) {
            Case c = caseOf("rgba", 64, 64, 4);
            c.api = &fakeApi;
            c.source = sourceFbo;
            c.method = method;
            options.cases.push_back(c);
        }
        options.forFrame = forFrame;
        options.frame = options.cases[0];
        options.measure.seconds = 0.04;
        options.mostRounds = options.screeningRounds; // the screening alone
        runsAsked.clear();
        SweepRun run;
        run.driver = &fakeDriver;
        startSweep(run, options, {});
        while (runNextCase(run)) {
        }
        disarmWatchdog();
        ASSERT_FALSE(runsAsked.empty());
        for (const auto& [round, seconds] : runsAsked) {
            EXPECT_EQ(seconds, forFrame && round == 1 ? 0.01 : 0.04)
                << "round " << round << (forFrame ? " of --for" : "");
        }
        // The header gives the screening's time a case as it is.
        const std::string header = headerText(options);
        EXPECT_NE(header.find(forFrame ? "rounds of 0.01 s a case" : "rounds of 0.04 s a case"),
                  std::string::npos)
            << header;
        EXPECT_EQ(runsAsked.back().first, options.screeningRounds);
    }
}

} // namespace
