// What the sweep and its workers say to each other, one JSON object a line, each with the version
// of the messages ("v") and its kind: the worker says hello once its API is open; the parent hands
// it orders (run a round's or a block's seats, or quit); the worker answers each order to run with
// what its cases did. The readers take a message only as the writers write it, every field there,
// of its kind and in range, and say in one line what was wrong with any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The version both sides speak: a message of another is refused, never half understood.
extern const int workerMessageVersion;
// The most items a list of a message holds (seats, cases, runs, figures, facts), and the longest
// string.
extern const std::size_t maxWorkerListItems;
extern const std::size_t maxWorkerTextBytes;

// Kind "hello": the worker is ready.
struct WorkerHello {
    long long process = 0;     // its process id
    double readySeconds = 0.0; // from its start until its API was open
    // What it found of its API (renderer, driver version, ...), as key and value, in its order.
    std::vector<std::pair<std::string, std::string>> facts;
};

enum WorkerOrderKind { orderRound, orderBlock, orderQuit };
// A case to run: its index in the sweep's grid, and whether this run is its A/A twin.
struct WorkerSeat {
    int caseIndex = 0;
    bool twin = false;
};
// Kind "order": what the parent wants next.
struct WorkerOrder {
    int kind = orderRound; // WorkerOrderKind
    int round = 0;
    int block = 0;           // the duel's block, 0 for a round's own runs
    double seconds = 0.0;    // timed reads a seat
    std::uint64_t order = 0; // the parent's random draw for the order, kept to the bit
    std::vector<WorkerSeat> seats;
};

// One timed run of a case.
struct WorkerRun {
    int round = 0;
    int block = 0;
    bool twin = false;
    long long reads = 0;
    double secondsPerRead = 0.0;
    double blockedPerRead = 0.0; // CPU time inside the API's calls
};
// What a case did in the order: its status (Status), why when not good, the window system's error,
// its runs, and the API's split of a read where it has one.
struct WorkerCase {
    int caseIndex = 0;
    int status = 0;
    std::string detail;
    std::string windowError;
    std::vector<WorkerRun> runs;
    std::vector<double> gpuCopyPerRead;
    std::vector<double> hostCopyPerRead;
    double memcpyBytesPerSecond = 0.0;
};
// Kind "done": the answer to an order to run, a case each.
struct WorkerDone {
    int block = 0;
    std::vector<WorkerCase> cases;
};

// A message as one line of JSON, without its line feed. Bytes that are not UTF-8 are written as
// U+FFFD; a number that is not finite as null, which no reader takes.
std::string workerMessageText(const WorkerHello& hello);
std::string workerMessageText(const WorkerOrder& order);
std::string workerMessageText(const WorkerDone& done);

// A line read as a message of its kind; false, with why in one line, for anything else. A case
// index must lie below `caseCount`, the cases of the sweep's grid.
bool readWorkerHello(const std::string& line, WorkerHello& hello, std::string& why);
bool readWorkerOrder(const std::string& line, int caseCount, WorkerOrder& order, std::string& why);
bool readWorkerDone(const std::string& line, int caseCount, WorkerDone& done, std::string& why);
