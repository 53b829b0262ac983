// A stand-in worker for the tests of the workers' transport (sweep_workers_test): it takes its
// channel and says hello as a worker does, and then does what its one argument says with the first
// order: "echo" answers every order (writing junk to standard output first, which must never reach
// its replies), "segv" and "abort" crash, "hang" stops answering, "garbage" answers with a line
// that is not a message, "long" with a line past the bound, and "exit" ends with status 3 before
// its hello.
#include "sweep/core/workers/messages.h"
#include "sweep/core/workers/process.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The cases of the grid the tests' orders seat.
const int childCaseCount = 64;
const int earlyExitStatus = 3;

// Junk as a driver prints it: by stdio, unflushed, and straight to the descriptor's FILE.
void printJunk(const char* when) {
    std::printf("junk on standard output %s\n", when);
    std::fflush(stdout);
    std::fputs("more junk, unflushed\n", stdout);
}

// The answer to an order: a case a seat's case, each with a run a seat (its own and its twin's)
// whose figures come from the order, and the order as this side writes it again in the first
// case's detail.
WorkerDone answerTo(const WorkerOrder& order) {
    WorkerDone done;
    done.block = order.block;
    for (const WorkerSeat& seat : order.seats) {
        WorkerRun run;
        run.round = order.round;
        run.block = order.block;
        run.twin = seat.twin;
        run.reads = static_cast<long long>(order.order % 1000);
        run.secondsPerRead = order.seconds / 1000.0;
        run.blockedPerRead = order.seconds / 4000.0;
        WorkerCase* seated = nullptr;
        for (WorkerCase& c : done.cases) {
            seated = c.caseIndex == seat.caseIndex ? &c : seated;
        }
        if (seated == nullptr) {
            done.cases.emplace_back();
            seated = &done.cases.back();
            seated->caseIndex = seat.caseIndex;
            seated->status = seat.caseIndex % 4;
            seated->detail = done.cases.size() == 1 ? workerMessageText(order) : "";
            seated->gpuCopyPerRead = {order.seconds};
            seated->memcpyBytesPerSecond = 1e10;
        }
        seated->windowError += seat.twin ? "a twin" : "";
        seated->runs.push_back(run);
    }
    return done;
}

// What the mode does with an order to run; returns the line to answer with.
std::string misbehave(const std::string& mode, const WorkerOrder& order) {
    if (mode == "segv") {
        std::raise(SIGSEGV);
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "hang") {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    } else if (mode == "garbage") {
        return "{\"v\":1,\"kind\":\"done\",\"block\": oops";
    } else if (mode == "long") {
        return std::string(maxWorkerLineBytes + 10, 'x');
    }
    printJunk("before an answer");
    return workerMessageText(answerTo(order));
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "echo";
    if (mode == "exit") {
        return earlyExitStatus;
    }
    WorkerChannel channel;
    if (!takeWorkerChannel(channel)) {
        std::fputs("workerchild: no channel\n", stderr);
        return 1;
    }
    printJunk("before the hello");
    WorkerHello hello;
    hello.process = getpid();
    hello.readySeconds = 0.25;
    hello.facts = {{"mode", mode}, {"quoted", "say \"hi\"\nthen \xc3\xa9 \xf0\x9d\x84\x9e"}};
    if (!writeChannelLine(channel, workerMessageText(hello))) {
        return 1;
    }
    std::string line;
    while (readChannelLine(channel, line)) {
        WorkerOrder order;
        std::string why;
        if (!readWorkerOrder(line, childCaseCount, order, why)) {
            std::fprintf(stderr, "workerchild: %s\n", why.c_str());
            return 2;
        }
        if (order.kind == orderQuit) {
            return 0;
        }
        if (!writeChannelLine(channel, misbehave(mode, order))) {
            return 1;
        }
    }
    return 0;
}
