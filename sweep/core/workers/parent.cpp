// The sweep's side of its workers: a turn handed over as an order and its answer kept as if
// measured here; a fresh worker after each one's share of the sweep; a crash or a hang costs the
// turn, and a block's cases then run alone until the one that crashes alone is found.
#include "sweep/core/workers/parent.h"

#include "sweep/core/running/keep.h"
#include "sweep/core/workers/messages.h"

#include "watchdog/watchdog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Beyond the watchdog's limit, which ends a worker whose API never returns, the parent waits this
// much longer before it takes the worker for hung: the worker's own watchdog says so first.
const double answerSlack = 10.0;
// Seconds of a worker's life a minute of budget buys, at least: six workers in a minute.
const double workerShare = 10.0;
const int fewestWorkers = 6;
// A worker serves this many blocks of duels at most: a path's duels then spread over a fresh
// process every few, and the spread between processes is measured, and averaged, within a minute.
const int blocksPerWorker = 4;
// A run with its warm-up, a quarter of its time: what a turn takes on an API's own clock.
const double warmedRun = 1.25;

double waitLimit(double seats, double seconds) {
    return watchdogLimit() + answerSlack + 4.0 * seats * seconds;
}

// The worker serving now told to quit and waited for; "" or how it ended otherwise.
std::string retire(WorkerPool& pool) {
    WorkerOrder quit;
    quit.kind = orderQuit;
    writeWorkerLine(pool.worker, workerMessageText(quit));
    pool.running = false;
    return endWorker(pool.worker, false);
}

// A fresh worker, ready: false with why when it could not start or said no hello.
bool startNext(SweepRun& run, std::string& why) {
    WorkerPool& pool = run.pool;
    ++pool.process;
    std::vector<std::string> command = run.options.workerCommand;
    command.push_back("--worker");
    command.push_back(std::to_string(pool.process));
    if (!startWorker(command, pool.worker, why)) {
        return false;
    }
    pool.running = true;
    std::string line;
    WorkerHello hello;
    const WorkerRead read = readWorkerLine(pool.worker, waitLimit(0.0, 0.0), line);
    if (read != workerLine || !readWorkerHello(line, hello, why)) {
        why = "worker " + std::to_string(pool.process) +
              " said no hello: " + (read == workerLine ? why : pool.worker.problem);
        const std::string ended = endWorker(pool.worker, read == workerTimedOut);
        why += ended.empty() ? "" : " (" + ended + ")";
        pool.running = false;
        return false;
    }
    const std::string cases = std::to_string(run.results.size());
    if (hello.facts.empty() || hello.facts[0].second != cases) {
        why = "worker " + std::to_string(pool.process) + " made another grid than " + cases +
              " cases";
        retire(pool);
        return false;
    }
    pool.readySeconds.push_back(hello.readySeconds);
    pool.startedOn = sweepSeconds(run);
    pool.blocksServed = 0;
    return true;
}

WorkerOrder orderOf(const SweepRun& run, const SweepTurn& turn, double seconds) {
    WorkerOrder order;
    order.kind = turn.seats.empty() ? orderRound : orderBlock;
    order.round = run.roundNumber;
    order.block = turn.block;
    order.seconds = seconds;
    order.order = turn.order;
    if (turn.seats.empty()) {
        order.seats.push_back({turn.result, turn.twin});
    }
    for (const SweepSeat& seat : turn.seats) {
        order.seats.push_back({seat.result, seat.twin});
    }
    return order;
}

// What a case's runs in the worker gave, kept as if measured here, tagged with its process.
void keepCase(SweepRun& run, const WorkerCase& c) {
    CaseResult& r = run.results[c.caseIndex];
    if (c.status != statusGood) {
        if (r.status == statusGood) {
            r.status = static_cast<Status>(c.status);
            r.detail = c.detail;
            dropFigures(r);
        }
    } else {
        for (const WorkerRun& w : c.runs) {
            RunFigures f;
            f.process = run.pool.process;
            f.reads = w.reads;
            f.secondsPerRead = w.secondsPerRead;
            f.blockedPerRead = w.blockedPerRead;
            keepFigures(r, w.round, w.twin, w.block, f);
        }
        r.gpuCopyPerRead.insert(r.gpuCopyPerRead.end(), c.gpuCopyPerRead.begin(),
                                c.gpuCopyPerRead.end());
        r.hostCopyPerRead.insert(r.hostCopyPerRead.end(), c.hostCopyPerRead.begin(),
                                 c.hostCopyPerRead.end());
        r.memcpyBytesPerSecond =
            c.memcpyBytesPerSecond > 0.0 ? c.memcpyBytesPerSecond : r.memcpyBytesPerSecond;
    }
    keepRun(run, c.caseIndex, c.windowError);
}

// The turn lost with its worker: a block's cases each run alone next, each in a fresh worker; a
// case that was alone crashed (or hung), is not run again, and the sweep goes on.
void lost(SweepRun& run, const SweepTurn& turn, const std::string& why, bool hung) {
    std::fprintf(stderr, "kestro-sweep: %s\n", why.c_str());
    if (!turn.seats.empty()) {
        std::vector<int> alone;
        for (const SweepSeat& seat : turn.seats) {
            if (std::find(alone.begin(), alone.end(), seat.result) == alone.end()) {
                alone.push_back(seat.result);
                SweepTurn solo;
                solo.result = seat.result;
                run.turns.push_back(solo);
            }
        }
        return;
    }
    CaseResult& r = run.results[turn.result];
    r.status = hung ? statusHung : statusCrashed;
    r.detail = why;
    dropFigures(r);
    (hung ? run.pool.hung : run.pool.crashed) = true;
    keepRun(run, turn.result, "");
}

// How the worker ended: hung when its own watchdog ended it or it was killed for not answering.
bool endedHung(const std::string& ended) {
    return ended == "killed" || ended == "exited with status " + std::to_string(watchdogExitStatus);
}

} // namespace

int plannedWorkers(double budget) {
    return std::max(fewestWorkers, static_cast<int>(std::ceil(budget / workerShare)));
}

void measureInWorker(SweepRun& run, const SweepTurn& turn, double seconds) {
    WorkerPool& pool = run.pool;
    pool.lifeSeconds =
        std::min(workerShare, run.options.budget / plannedWorkers(run.options.budget));
    if (pool.running && (sweepSeconds(run) - pool.startedOn > pool.lifeSeconds ||
                         pool.blocksServed >= blocksPerWorker)) {
        retire(pool);
    }
    nowDoing("waiting for a worker", "the sweep's");
    disarmWatchdog();
    std::string why;
    if (!pool.running && !startNext(run, why)) {
        lost(run, turn, why, false);
        return;
    }
    const double start = machineSeconds();
    const WorkerOrder order = orderOf(run, turn, seconds);
    std::string line;
    WorkerRead read = workerGone;
    if (writeWorkerLine(pool.worker, workerMessageText(order))) {
        read = readWorkerLine(pool.worker,
                              waitLimit(static_cast<double>(order.seats.size()), seconds), line);
    }
    // A block whose cases run one at a time is many turns, and one block all the same.
    if (turn.block != 0 && turn.block != pool.lastBlock) {
        ++pool.blocksServed;
        pool.lastBlock = turn.block;
    }
    WorkerDone done;
    std::string malformed;
    if (read != workerLine ||
        !readWorkerDone(line, static_cast<int>(run.results.size()), done, malformed)) {
        const std::string ended = endWorker(pool.worker, read != workerGone);
        pool.running = false;
        why = "worker " + std::to_string(pool.process) + " " +
              (read == workerLine       ? "answered what is not an answer: " + malformed
               : read == workerTimedOut ? "stopped answering"
                                        : ended);
        lost(run, turn, why, read == workerTimedOut || endedHung(ended));
        return;
    }
    // On an API's own clock the worker's turn took its seats' runs and their warm-ups.
    double spent = machineSeconds() - start;
    if (run.options.measure.clock.read != nullptr) {
        spent = warmedRun * seconds * static_cast<double>(order.seats.size());
        pool.clockLead += spent;
    }
    for (const WorkerSeat& seat : order.seats) {
        run.lastRunSeconds[seat.caseIndex] = spent / static_cast<double>(order.seats.size()) *
                                             (turn.seats.empty() && turn.block != 0 ? 2.0 : 1.0);
    }
    for (const WorkerCase& c : done.cases) {
        keepCase(run, c);
    }
}

int endWorkers(SweepRun& run, int status) {
    if (run.pool.running) {
        retire(run.pool);
    }
    if (status != 0) {
        return status;
    }
    return run.pool.crashed ? crashExitStatus : run.pool.hung ? watchdogExitStatus : 0;
}
