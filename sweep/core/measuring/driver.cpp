// The case driver, one for every API: a case's run made through its backend, warmed up, timed,
// checked and judged, alone or side by side with others in a block, and memcpy's ceiling.
#include "sweep/core/measuring/backend.h"
#include "sweep/core/apis/api.h"

#include "sweep/core/measuring/duel.h"

#include <algorithm>

namespace {

// A case's run as the driver holds it: the backend that made it and what they share.
struct Held {
    const SweepBackend* backend = nullptr;
    CaseRun run;
};

// The frame whose pixels the read of frame `frame` should hold: without drawing, the first one.
long long frameShown(const CaseRun& run, long long frame) {
    return run.c.load == loadIdle ? 0 : frame;
}

// What failed in a run: a call its frames stopped at, or the errors its API kept since last asked.
std::string failure(Held& held) {
    if (!held.run.failed.empty()) {
        return held.run.failed;
    }
    return held.backend->takeCallErrors != nullptr ? held.backend->takeCallErrors() : "";
}

// The first pixel of a frame a ring handed over, where its number shows: a stale frame is kept
// as the run's first wrong one, with what the whole check says of it.
void checkFrameNumber(CaseRun& run) {
    const int shown = static_cast<int>(frameShown(run, run.mappedFrame));
    if (!run.wrongFrame.empty() ||
        frameNumberMatches(run.c, formatOf(run), run.target, shown, run.destination.data())) {
        return;
    }
    const CheckResult check =
        checkRead(run.c, formatOf(run), run.target, shown, run.destination.data());
    run.wrongFrame =
        "frame " + std::to_string(run.mappedFrame) + " as mapped from the ring: " + check.what;
}

// One frame, drawn and read by the backend; what a ring hands over has its number checked.
void oneFrame(void* h) {
    Held& held = *static_cast<Held*>(h);
    CaseRun& run = held.run;
    const long long before = run.mappedFrame;
    held.backend->frame(run, run.frame++);
    if (run.ringSize > 1 && run.mappedFrame != before) {
        checkFrameNumber(run);
    }
}

bool stopped(void* h) {
    return !static_cast<Held*>(h)->run.failed.empty();
}

void markUnsupported(CaseResult& result, const std::string& why) {
    result.status = statusUnsupported;
    result.detail = why;
}

// The case's run made by its backend, timed by the options' clock; "" or why it cannot run.
std::string makeRun(const ApiInUse& api, Held& held, const CaseResult& result,
                    const MeasureOptions& options) {
    held.backend = api.backend;
    CaseRun& run = held.run;
    const Case& c = result.c;
    run.c = c;
    run.clock = options.clock;
    run.preferred = result.preferred;
    run.layout = readLayout(c, formatOf(run));
    run.destination.assign(run.layout.totalBytes, fillByte);
    run.ringSize = methodOf(c).buffers;
    return api.backend->make(api.context, run);
}

// Warms a case up (a ring full, the driver's paths taken, unless `taken` says frames before did
// both); the time a frame took, or a negative time after a failure, which the result then holds.
double warmUp(Held& held, double seconds, CaseResult& result, bool taken) {
    const int first = taken ? 0 : std::max(held.run.ringSize, 1);
    const double perFrame = warmUpFrames(first, seconds, oneFrame, stopped, &held, held.run.clock);
    const std::string problem = failure(held);
    if (!problem.empty()) {
        markUnsupported(result, problem);
        return -1.0;
    }
    return perFrame;
}

// The timed reads of one round: whole batches until `seconds` have passed, or a failed call.
RunFigures timedRun(Held& held, double seconds, long long batch) {
    CaseRun& run = held.run;
    run.blocked = 0.0;
    if (held.backend->takeSplit != nullptr) {
        held.backend->takeSplit(run, nullptr, 0);
    }
    RunFigures timed;
    const double start = clockSeconds(run.clock);
    double elapsed = 0.0;
    do {
        for (long long i = 0; i < batch && run.failed.empty(); ++i) {
            oneFrame(&held);
        }
        timed.reads += batch;
        elapsed = clockSeconds(run.clock) - start;
    } while (elapsed < seconds && run.failed.empty());
    timed.secondsPerRead = elapsed / static_cast<double>(timed.reads);
    timed.blockedPerRead = run.blocked / static_cast<double>(timed.reads);
    return timed;
}

// One more frame, outside the timing, with every byte it may touch filled first, checked whole.
CheckResult checkedFrame(Held& held) {
    CaseRun& run = held.run;
    run.copyAll = true;
    std::fill(run.destination.begin(), run.destination.end(), fillByte);
    held.backend->refill(run);
    run.ringStart = run.frame;
    const long long before = run.mappedFrame;
    for (int i = 0; i < std::max(1, run.ringSize); ++i) {
        oneFrame(&held);
    }
    run.copyAll = false;
    if (run.mappedFrame == before) {
        CheckResult nothing;
        nothing.good = false;
        nothing.what = "no frame came out of the buffers";
        return nothing;
    }
    return checkRead(run.c, formatOf(run), run.target,
                     static_cast<int>(frameShown(run, run.mappedFrame)), run.destination.data());
}

// The case's status after a run: a failed call or an API error, a stale frame from a ring, a bad
// checked frame.
void judge(Held& held, const CheckResult& check, CaseResult& result) {
    const std::string problem = failure(held);
    const CaseRun& run = held.run;
    if (!problem.empty()) {
        markUnsupported(result, problem);
    } else if (run.presented && (!run.wrongFrame.empty() || !check.good)) {
        // The window system may keep the shown frame elsewhere: not a fault of the read.
        result.status = statusUndefined;
        result.detail = "the front buffer does not hold the frame shown: " +
                        (run.wrongFrame.empty() ? check.what : run.wrongFrame);
    } else if (!run.wrongFrame.empty()) {
        result.status = statusWrong;
        result.detail = run.wrongFrame;
    } else if (!check.good) {
        result.status = statusWrong;
        result.detail = check.what;
    }
}

void measure(Held& held, const MeasureOptions& options, CaseResult& result, int round, bool twin,
             int block) {
    // The whole frame is checked on the case's first run, before its timed reads: the checked
    // frames fill a ring and take the driver's paths, as a warm-up's first frames would, and the
    // screening of some 250 long frames pays for them once. A ring's frame numbers are checked on
    // every frame of every run.
    const bool first = result.rounds.empty();
    CheckResult check;
    if (first) {
        check = checkedFrame(held);
    }
    const double perFrame = warmUp(held, options.seconds, result, first);
    if (perFrame < 0.0) {
        return;
    }
    // About ten batches a round, so that the clock is read rarely.
    const long long batch =
        std::max(1LL, static_cast<long long>(options.seconds / 10.0 / std::max(perFrame, 1e-9)));
    const RunFigures timed = timedRun(held, options.seconds, batch);
    keepFigures(result, round, twin, block, timed);
    if (!twin && held.backend->takeSplit != nullptr) {
        held.backend->takeSplit(held.run, &result, timed.reads);
    }
    judge(held, check, result);
}

// The bytes memcpy's ceiling copies: width x height x bytes a pixel, those the case's MB/s count.
// Not the padded image: its row padding is no part of what a read hands over (it must leave it
// alone), and "share of memcpy" is the case's MB/s over memcpy's rate for the same bytes, so that
// the cases of one size and format, whatever their alignment, share one ceiling and differ only
// in their reads. OpenGL's backend took these bytes and Vulkan's the padded image, by accident.
std::size_t ceilingBytes(const CaseResult& result) {
    const Case& c = result.c;
    return static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) *
           static_cast<std::size_t>(formatOf(result.preferred, c.format).bytesPerPixel);
}

// After a run: its memcpy ceiling once, or no figures at all for a read found unsupported.
void afterRun(CaseResult& result, const MeasureOptions& options) {
    if (result.status == statusUnsupported) {
        dropFigures(result);
    } else if (result.memcpyBytesPerSecond <= 0.0 && !result.rounds.empty()) {
        result.memcpyBytesPerSecond = memcpyRate(ceilingBytes(result), options);
    }
}

void measureRound(const ApiInUse& api, CaseResult& result, int round, const MeasureOptions& options,
                  bool twin, int block) {
    if (result.status != statusGood) {
        return;
    }
    Held held;
    const std::string problem = makeRun(api, held, result, options);
    if (!problem.empty()) {
        markUnsupported(result, problem);
    } else {
        measure(held, options, result, round, twin, block);
    }
    api.backend->releaseRun(held.run);
    afterRun(result, options);
}

// A block's seat made and warmed up, its time a frame in `perFrame`; a case that cannot run gets
// its status.
void makeDuelRun(const ApiInUse& api, Held& held, CaseResult& result, const MeasureOptions& options,
                 double& perFrame) {
    const std::string problem = makeRun(api, held, result, options);
    if (!problem.empty()) {
        markUnsupported(result, problem);
        return;
    }
    perFrame = warmUp(held, options.seconds, result, false);
}

void activate(void* h) {
    Held& held = *static_cast<Held*>(h);
    held.backend->activate(held.run);
}

// A held run as a side of a block, its slices timed by runBlockSlices' turns.
DuelSide duelSide(Held& held, double perFrame) {
    DuelSide side;
    side.run = &held;
    side.perFrame = perFrame;
    side.activate = held.backend->activate != nullptr ? activate : nullptr;
    side.frame = oneFrame;
    side.finish = [](void* h) {
        Held& held = *static_cast<Held*>(h);
        held.backend->finish(held.run);
    };
    side.takeBlocked = [](void* h) {
        CaseRun& run = static_cast<Held*>(h)->run;
        const double blocked = run.blocked;
        run.blocked = 0.0;
        return blocked;
    };
    side.problem = [](void* h) { return failure(*static_cast<Held*>(h)); };
    return side;
}

// A side's status after the block, its surfaces bound again first.
void judgeDuelRun(Held& held, CaseResult& result) {
    if (held.backend->activate != nullptr) {
        held.backend->activate(held.run);
    }
    judge(held, CheckResult(), result);
}

// The slices of a block whose seats `in` are made, and each seat's figures and status.
void runBlock(std::vector<Held>& held, const std::vector<BlockSeat>& seats,
              const std::vector<std::size_t>& in, const std::vector<double>& perFrame, int round,
              const MeasureOptions& options, int block, std::uint64_t order) {
    std::vector<DuelSide> sides;
    sides.reserve(in.size());
    for (const std::size_t k : in) {
        sides.push_back(duelSide(held[k], perFrame[k]));
        const CaseResult& result = *seats[k].result;
        if (result.memcpyBytesPerSecond > 0.0) {
            sides.back().copySeconds =
                static_cast<double>(ceilingBytes(result)) / result.memcpyBytesPerSecond;
        }
    }
    std::vector<RunFigures> figures;
    int failed = 0;
    std::string why;
    if (!runBlockSlices(sides, options, order, figures, failed, why)) {
        markUnsupported(*seats[in[static_cast<std::size_t>(failed)]].result, why);
    }
    // A seat that failed stopped the slices: the others' are fewer than the block's, and kept by
    // none.
    const bool whole = std::all_of(
        in.begin(), in.end(), [&](std::size_t k) { return seats[k].result->status == statusGood; });
    for (std::size_t i = 0; i < in.size() && whole; ++i) {
        const BlockSeat& seat = seats[in[i]];
        keepFigures(*seat.result, round, seat.twin, block, figures[i]);
    }
    for (const std::size_t k : in) {
        judgeDuelRun(held[k], *seats[k].result);
    }
}

void measureBlock(const std::vector<BlockSeat>& seats, int round, const MeasureOptions& options,
                  int block, std::uint64_t order) {
    const std::size_t n = seats.size();
    std::vector<Held> held(n);
    std::vector<bool> made(n, false);
    std::vector<double> perFrame(n, 0.0);
    // Made in the seats' order, which the sequencer shuffles: no case takes the memory the block
    // before freed in every block (where a surface lands shows at some sizes).
    for (std::size_t k = 0; k < n; ++k) {
        if (seats[k].result->status == statusGood) {
            made[k] = true;
            makeDuelRun(seats[k].api, held[k], *seats[k].result, options, perFrame[k]);
        }
    }
    // A case that cannot run leaves the block; the others run without it.
    std::vector<std::size_t> in;
    for (std::size_t k = 0; k < n; ++k) {
        if (made[k] && seats[k].result->status == statusGood) {
            in.push_back(k);
        }
    }
    if (in.size() >= 2) {
        runBlock(held, seats, in, perFrame, round, options, block, order);
    }
    for (std::size_t k = n; k-- > 0;) {
        if (made[k]) {
            seats[k].api.backend->releaseRun(held[k].run);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        const bool again =
            std::any_of(seats.begin(), seats.begin() + static_cast<std::ptrdiff_t>(k),
                        [&](const BlockSeat& s) { return s.result == seats[k].result; });
        if (!again) {
            afterRun(*seats[k].result, options);
        }
    }
}

} // namespace

const CaseDriver caseDriver = {measureRound, measureBlock};

const PixelFormat& formatOf(const CaseRun& run) {
    return formatOf(run.preferred, run.c.format);
}

bool frameToHandOver(const CaseRun& run, long long frame, int slot, long long& read,
                     int& readSlot) {
    read = frame;
    readSlot = slot;
    if (run.ringSize > 1) {
        read = frame - (run.ringSize - 1);
        if (read < run.ringStart) {
            return false;
        }
        readSlot = static_cast<int>(read % run.ringSize);
    }
    return true;
}
