// A worker's side of the sweep: hello, then each order measured here as the sweep measures a turn
// in its own process, and what each case's runs added sent back.
#include "sweep/core/workers/serve.h"

#include "sweep/core/deciding/answerfigures.h"
#include "sweep/core/running/keep.h"
#include "sweep/core/workers/messages.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a case held before the order: only what the order added goes back.
struct Held {
    std::size_t runs = 0;
    std::size_t twins = 0;
    std::size_t gpu = 0;
    std::size_t host = 0;
};

// The four sizes are taken before the order is measured, so that caseDone can send back only the
// entries this order appended: rounds of size 5 before and 8 after send back rounds 5, 6 and 7.
Held heldBy(const CaseResult& r) {
    return {r.rounds.size(), r.twinRounds.size(), r.gpuCopyPerRead.size(),
            r.hostCopyPerRead.size()};
}

// Status, detail and the memcpy rate go back whole as the case holds them now; the per-run vectors
// go back only from the held counts on.
WorkerCase caseDone(const CaseResult& r, int index, const Held& held) {
    WorkerCase c;
    c.caseIndex = index;
    c.status = r.status;
    c.detail = r.detail;
    c.memcpyBytesPerSecond = r.memcpyBytesPerSecond;
    // Plain runs go first, with their twin flag false and their read count, then twin runs with
    // the flag true and 0 in the reads slot.
    for (std::size_t i = held.runs; i < r.rounds.size(); ++i) {
        c.runs.push_back({r.rounds[i], blockOf(r.blocks, i), false, r.reads[i], r.secondsPerRead[i],
                          r.blockedPerRead[i]});
    }
    for (std::size_t i = held.twins; i < r.twinRounds.size(); ++i) {
        c.runs.push_back({r.twinRounds[i], blockOf(r.twinBlocks, i), true, 0,
                          r.twinSecondsPerRead[i], r.twinBlockedPerRead[i]});
    }
    // std::min keeps the start inside the vector, so a vector no longer than what was held sends
    // back nothing.
    c.gpuCopyPerRead.assign(r.gpuCopyPerRead.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                           held.gpu, r.gpuCopyPerRead.size())),
                            r.gpuCopyPerRead.end());
    c.hostCopyPerRead.assign(r.hostCopyPerRead.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             held.host, r.hostCopyPerRead.size())),
                             r.hostCopyPerRead.end());
    return c;
}

// The order as the turn the sweep planned.
SweepTurn turnOf(const WorkerOrder& order) {
    SweepTurn turn;
    // The turn's result and twin come from the first seat alone; serveNextOrder never calls this
    // with no seats.
    turn.result = order.seats.empty() ? 0 : order.seats[0].caseIndex;
    turn.twin = !order.seats.empty() && order.seats[0].twin;
    turn.block = order.block;
    turn.order = order.order;
    // Only a block order carries every seat into turn.seats; any other kind runs the first seat's
    // case alone.
    if (order.kind == orderBlock) {
        for (const WorkerSeat& seat : order.seats) {
            turn.seats.push_back({seat.caseIndex, seat.twin});
        }
    }
    return turn;
}

// The cases of the order, each once, in the order they come.
std::vector<int> casesOf(const WorkerOrder& order) {
    std::vector<int> cases;
    for (const WorkerSeat& seat : order.seats) {
        // A linear search keeps the first appearance of each case: seats for cases 3, 1, 3 give 3,
        // 1.
        if (std::find(cases.begin(), cases.end(), seat.caseIndex) == cases.end()) {
            cases.push_back(seat.caseIndex);
        }
    }
    return cases;
}

} // namespace

bool startServing(SweepRun& run, WorkerChannel& channel, double readySeconds) {
    // This must come before serveNextOrder, which reads and writes through run.channel as set
    // here.
    if (!takeWorkerChannel(channel)) {
        std::fprintf(stderr, "kestro-sweep: worker %d: no pipes to the sweep\n",
                     run.options.workerNumber);
        return false;
    }
    run.channel = &channel;
    WorkerHello hello;
    hello.process = run.options.workerNumber;
    hello.readySeconds = readySeconds;
    // The hello's one fact is how many cases this worker holds.
    hello.facts = {{"cases", std::to_string(run.results.size())}};
    return writeChannelLine(channel, workerMessageText(hello));
}

bool serveNextOrder(SweepRun& run) {
    nowDoing("waiting for the sweep's next order", "the sweep's");
    std::string line;
    // A failed read ends the serving loop without a message.
    if (!readChannelLine(*run.channel, line)) {
        return false;
    }
    WorkerOrder order;
    std::string why;
    if (!readWorkerOrder(line, static_cast<int>(run.results.size()), order, why)) {
        std::fprintf(stderr, "kestro-sweep: worker %d: %s\n", run.options.workerNumber,
                     why.c_str());
        return false;
    }
    // Quit and an order with no seats both end the loop, as the end of the input does.
    if (order.kind == orderQuit || order.seats.empty()) {
        return false;
    }
    // The snapshot must come before measureHere, which appends to the cases' results.
    const std::vector<int> cases = casesOf(order);
    std::vector<Held> held;
    held.reserve(cases.size());
    for (const int c : cases) {
        held.push_back(heldBy(run.results[c]));
    }
    run.roundNumber = order.round;
    measureHere(run, turnOf(order), order.seconds);
    WorkerDone done;
    done.block = order.block;
    // One WorkerCase per distinct case, in casesOf's order; held[k] belongs to cases[k].
    for (std::size_t k = 0; k < cases.size(); ++k) {
        done.cases.push_back(caseDone(run.results[cases[k]], cases[k], held[k]));
    }
    return writeChannelLine(*run.channel, workerMessageText(done));
}
