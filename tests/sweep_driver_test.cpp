// The core's case driver on made-up APIs: a slice's length, every API's reads timed, checked and
// judged alike, a block's slices in a random order and its reverse, and each block placed anew in
// the memory kept.
#include "sweep/core/measuring/backend.h"
#include "sweep/core/measuring/duel.h"
#include "sweep/core/running/run.h"
#include "sweep/gl/gl.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A slice lasts 32 copies of the block's largest frame where the block's time allows: a read of
// 1920x1080 without a draw, 0.3 ms a frame and 0.26 ms a copy, gets 21 frames a slice where it got
// 10; a drawn 256x256 frame, longer than 32 of its copies, keeps its three.
TEST(SweepDuel, aSliceLastsThirtyTwoCopiesOfABigFrame) {
    const struct {
        double perFrame;
        double copySeconds;
        long long reads; // each side's, over its eight slices
    } rows[] = {
        {0.0003, 0.0, 80},
        {0.0003, 0.00026, 168},
        {0.001, 0.0000087, 24},
    };
    for (const auto& row : rows) {
        DuelSide side;
        side.run = nullptr;
        side.perFrame = row.perFrame;
        side.copySeconds = row.copySeconds;
        side.activate = nullptr;
        side.frame = [](void*) {};
        side.finish = [](void*) {};
        side.takeBlocked = [](void*) { return 0.0; };
        side.problem = [](void*) { return std::string(); };
        std::vector<RunFigures> figures;
        int failed = 0;
        std::string why;
        MeasureOptions options;
        options.seconds = 0.05;
        ASSERT_TRUE(runBlockSlices({side, side}, options, 7, figures, failed, why));
        for (const RunFigures& f : figures) {
            EXPECT_EQ(f.reads, row.reads)
                << row.perFrame << " s a frame, " << row.copySeconds << " s a copy";
        }
    }
}

// Every API's reads are timed, checked and judged alike by the core's driver, and their share of
// memcpy is over memcpy's rate for the bytes their figures count, not the padded image's.
TEST(SweepDriver, rightReadsAreGoodAndTheirCeilingIsOnThePixelsBytes) {
    ApiInUse api;
    api.backend = &madeUpApi;
    MeasureOptions options;
    options.seconds = 0.002;
    for (const int method : {methodSync, methodPbo, methodRing3}) {
        CaseResult result;
        result.c = caseOf("rgb", 5, 4, 8); // rows of 15 bytes padded to 16
        result.c.method = method;
        ASSERT_NE(readLayout(result.c, pixelFormats[result.c.format]).imageBytes, 5u * 4 * 3);
        caseDriver.round(api, result, 1, options, false, 0);
        EXPECT_EQ(result.status, statusGood) << result.detail;
        EXPECT_EQ(result.rounds, std::vector<int>{1});
        EXPECT_EQ(result.memcpyBytesPerSecond, memcpyRate(5 * 4 * 3, options));
        CaseResult other = result;
        other.c.alignment = 1;
        caseDriver.block({{api, &result, false}, {api, &other, false}}, 2, options, 7, 1);
        EXPECT_EQ(result.status, statusGood) << result.detail;
        EXPECT_EQ(other.status, statusGood) << other.detail;
        EXPECT_EQ(result.blocks.back(), 7);
        EXPECT_EQ(other.blocks.back(), 7);
        EXPECT_EQ(other.memcpyBytesPerSecond, result.memcpyBytesPerSecond);
    }
}

TEST(SweepDriver, aRingsWrongFrameIsWrongAndAFailedCallUnsupported) {
    ApiInUse api;
    api.backend = &madeUpApi;
    MeasureOptions options;
    options.seconds = 0.002;
    CaseResult ring;
    ring.c = caseOf("rgba", 8, 8, 4);
    ring.c.method = methodRing2;
    ringHandsOverAnotherFrame = true;
    caseDriver.round(api, ring, 1, options, false, 0);
    ringHandsOverAnotherFrame = false;
    EXPECT_EQ(ring.status, statusWrong);
    EXPECT_EQ(ring.detail.rfind("frame ", 0), 0u) << ring.detail;
    EXPECT_NE(ring.detail.find(" as mapped from the ring: "), std::string::npos) << ring.detail;

    for (const bool duel : {false, true}) {
        CaseResult failing;
        failing.c = caseOf("rgba", 8, 8, 4);
        everyCallFails = "vkQueueSubmit failed: VK_ERROR_DEVICE_LOST";
        if (duel) {
            CaseResult good = failing;
            good.c.alignment = 1;
            caseDriver.block({{api, &failing, false}, {api, &good, false}}, 1, options, 1, 1);
        } else {
            caseDriver.round(api, failing, 1, options, false, 0);
        }
        everyCallFails.clear();
        EXPECT_EQ(failing.status, statusUnsupported);
        EXPECT_EQ(failing.detail, "vkQueueSubmit failed: VK_ERROR_DEVICE_LOST");
        EXPECT_TRUE(failing.rounds.empty());
        EXPECT_EQ(failing.memcpyBytesPerSecond, 0.0);
    }
}

// The made-up API of sweepfixtures.h, its seats logged as the driver makes them (with their
// method) and as it turns to them (each slice starts by binding the seat's surfaces again).
std::vector<std::pair<const CaseRun*, int>> madeRuns;
std::vector<const CaseRun*> activated;

constexpr SweepBackend loggedRow() {
    SweepBackend row = madeUpBackend("logged");
    row.make = [](void*, CaseRun& run) {
        madeRuns.emplace_back(&run, run.c.method);
        return std::string();
    };
    row.activate = [](CaseRun& run) { activated.push_back(&run); };
    return row;
}
constexpr SweepBackend loggedApi = loggedRow();

// A block's seats are made in their order; its slices run in a random order of the seats and then
// its reverse, a fresh order each pass, as many for every seat (the twin's too), and each seat's
// figures are kept with the block, the twin's as the twin's.
TEST(SweepDriver, aBlocksSlicesRunInARandomOrderAndItsReverseAsManyForEverySeat) {
    ApiInUse api;
    api.backend = &loggedApi;
    MeasureOptions options;
    options.seconds = 0.002;
    std::vector<CaseResult> results(3);
    const int methods[] = {methodSync, methodPbo, methodRing2};
    for (int i = 0; i < 3; ++i) {
        results[i].c = caseOf("rgba", 8, 8, 4);
        results[i].c.method = methods[i];
    }
    std::vector<std::vector<int>> orders;
    for (const std::uint64_t order : {1u, 2u}) {
        madeRuns.clear();
        activated.clear();
        const std::vector<BlockSeat> seats = {{api, &results[2], false},
                                              {api, &results[0], false},
                                              {api, &results[0], true},
                                              {api, &results[1], false}};
        caseDriver.block(seats, 4, options, 9, order);
        ASSERT_EQ(madeRuns.size(), seats.size());
        for (std::size_t k = 0; k < seats.size(); ++k) {
            EXPECT_EQ(madeRuns[k].second, seats[k].result->c.method) << "seat " << k;
        }
        // Each seat bound again before each of its slices, and once more to be judged.
        ASSERT_GT(activated.size(), seats.size());
        const std::size_t turns = activated.size() - seats.size();
        std::vector<int> seatOf;
        for (std::size_t t = 0; t < turns; ++t) {
            const auto seat = std::find_if(
                madeRuns.begin(), madeRuns.end(),
                [&](const std::pair<const CaseRun*, int>& m) { return m.first == activated[t]; });
            ASSERT_NE(seat, madeRuns.end());
            seatOf.push_back(static_cast<int>(seat - madeRuns.begin()));
        }
        const std::size_t n = seats.size();
        ASSERT_EQ(turns % (2 * n), 0u) << turns << " slices";
        for (std::size_t pass = 0; pass < turns / (2 * n); ++pass) {
            const std::vector<int> there(seatOf.begin() + static_cast<std::ptrdiff_t>(2 * n * pass),
                                         seatOf.begin() +
                                             static_cast<std::ptrdiff_t>(2 * n * pass + n));
            const std::vector<int> back(
                seatOf.begin() + static_cast<std::ptrdiff_t>(2 * n * pass + n),
                seatOf.begin() + static_cast<std::ptrdiff_t>(2 * n * (pass + 1)));
            EXPECT_EQ(std::set<int>(there.begin(), there.end()).size(), n) << "pass " << pass;
            EXPECT_EQ(back, std::vector<int>(there.rbegin(), there.rend())) << "pass " << pass;
        }
        for (int k = 0; k < static_cast<int>(n); ++k) {
            EXPECT_EQ(std::count(seatOf.begin(), seatOf.end(), k), static_cast<long>(turns / n))
                << "seat " << k;
        }
        for (const CaseResult& r : results) {
            EXPECT_EQ(r.status, statusGood) << r.detail;
            EXPECT_EQ(r.rounds.back(), 4);
            EXPECT_EQ(r.blocks.back(), 9);
        }
        EXPECT_EQ(results[0].twinBlocks.back(), 9);
        EXPECT_EQ(results[0].twinRounds.back(), 4);
        orders.push_back(seatOf);
    }
    EXPECT_NE(orders[0], orders[1]);
    // The order in itself: passes of an order and its reverse, the same for the same seed.
    const std::vector<int> order = sliceOrder(5, 6, 11);
    ASSERT_EQ(order.size(), 30u);
    EXPECT_EQ(order, sliceOrder(5, 6, 11));
    for (std::size_t pass = 0; pass < 3; ++pass) {
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(order[10 * pass + k], order[10 * pass + 9 - k]);
        }
    }
}

// Blocks of duels reuse the memory the cases before them freed, each placed anew: what a block
// allocates after its spacer lands elsewhere from one block to the next, and the same seed's
// block lands where it did.
TEST(SweepPlacement, eachBlockLandsElsewhereInTheMemoryKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator places every allocation itself";
#endif
    keepFreedMemory();
    const std::size_t frameBytes = 1920u * 1080u * 4u;
    auto landsAt = [&](std::uint64_t draw) {
        BlockPlacement placement;
        placeBlock(placement, &draw);
        void* frame = std::malloc(frameBytes);
        const auto at = reinterpret_cast<std::uintptr_t>(frame);
        std::free(frame);
        placeBlock(placement, nullptr);
        return at;
    };
    std::set<std::uintptr_t> places;
    for (std::uint64_t block = 1; block <= 8; ++block) {
        places.insert(landsAt(block));
    }
    EXPECT_GE(places.size(), 6u);
    EXPECT_EQ(landsAt(5), landsAt(5));
}

} // namespace
