// The transport of the sweep's worker processes: a stand-in worker (workerchild) started, spoken
// to and ended, each way a worker can fail named, and the messages written and read back exactly,
// every malformed one refused with its reason in one line.
#include "sweep/core/workers/messages.h"
#include "sweep/core/workers/process.h"

#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The cases of workerchild's grid.
const int childCases = 64;
// Time enough for a worker's start or answer on a loaded machine: nothing here is timed.
const double patience = 60.0;

// Starts workerchild in `mode` and reads its hello; its standard error goes to `errorsPath` when
// one is given.
void startChild(const std::string& mode, WorkerProcess& worker, WorkerHello& hello,
                const std::string& errorsPath = "") {
    // The worker takes whatever descriptor 2 is when startWorker runs, so this process's standard
    // error is kept here and pointed at the file only around that call.
    const int saved = dup(2);
    if (!errorsPath.empty()) {
        // O_TRUNC starts each run with an empty file, so the counts the echo test makes are exact;
        // O_CLOEXEC keeps this descriptor itself out of the worker, which gets the file only
        // through descriptor 2.
        const int file = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        // The copy dup2 makes has no close-on-exec flag, so it is inherited, and the original
        // descriptor can be closed at once.
        dup2(file, 2);
        close(file);
    }
    std::string why;
    const bool started = startWorker({helperPath("workerchild"), mode}, worker, why);
    // Standard error is restored before any ASSERT below can return from this function, so a
    // failed start does not leave the rest of the tests writing into the file.
    dup2(saved, 2);
    close(saved);
    ASSERT_TRUE(started) << why;
    std::string line;
    // The hello must be the first line the worker writes; anything other than workerLine (gone or
    // timed out) leaves the reason in worker.problem.
    ASSERT_EQ(readWorkerLine(worker, patience, line), workerLine) << worker.problem;
    ASSERT_TRUE(readWorkerHello(line, hello, why)) << why;
}

// An order with the largest draw, 2^64 - 1, and three seats: case 3, case 9, then case 3 again
// marked as a twin, so the echo worker's answer holds two cases, case 3 with two runs (the second
// a twin) and case 9 with one.
WorkerOrder anOrder() {
    WorkerOrder order;
    order.kind = orderBlock;
    order.round = 4;
    order.block = 17;
    order.seconds = 0.5;
    order.order = std::numeric_limits<std::uint64_t>::max();
    order.seats = {{3, false}, {9, false}, {3, true}};
    return order;
}

// Only the kind is set; the other fields keep their defaults.
WorkerOrder quitOrder() {
    WorkerOrder quit;
    quit.kind = orderQuit;
    return quit;
}

// Hands the worker an order and gives what came back.
WorkerRead orderAndRead(WorkerProcess& worker, double seconds, std::string& line) {
    // EXPECT rather than ASSERT, because this helper returns a value; after a failed write the
    // read still reports how the worker ended.
    EXPECT_TRUE(writeWorkerLine(worker, workerMessageText(anOrder()))) << worker.problem;
    return readWorkerLine(worker, seconds, line);
}

TEST(SweepWorkers, aWorkerSaysHelloAnswersItsOrdersAndQuits) {
    const std::string errorsPath = makeTempDir() + "/errors";
    WorkerProcess worker;
    WorkerHello hello;
    startChild("echo", worker, hello, errorsPath);
    // The hello's process matches the id startWorker recorded for the child.
    EXPECT_EQ(hello.process, worker.id);
    EXPECT_GT(worker.startedAt, 0.0);
    // An exact comparison holds, since 0.25 is a binary fraction and the messages keep doubles to
    // the bit.
    EXPECT_EQ(hello.readySeconds, 0.25);
    ASSERT_EQ(hello.facts.size(), 2u);
    EXPECT_EQ(hello.facts[0], (std::pair<std::string, std::string>("mode", "echo")));
    // A value with quotes, a newline and multi-byte UTF-8 comes through the one-line message
    // unchanged.
    EXPECT_EQ(hello.facts[1].second, "say \"hi\"\nthen \xc3\xa9 \xf0\x9d\x84\x9e");
    // Three orders in turn on the same worker; the junk counts checked at the end follow from this
    // loop's three answers and the one hello.
    for (int i = 0; i < 3; ++i) {
        std::string line;
        ASSERT_EQ(orderAndRead(worker, patience, line), workerLine) << worker.problem;
        WorkerDone done;
        std::string why;
        ASSERT_TRUE(readWorkerDone(line, childCases, done, why)) << why;
        EXPECT_EQ(done.block, 17);
        ASSERT_EQ(done.cases.size(), 2u);
        // The worker read the order and wrote it again to the byte.
        EXPECT_EQ(done.cases[0].detail, workerMessageText(anOrder()));
        EXPECT_EQ(done.cases[0].windowError, "a twin");
        ASSERT_EQ(done.cases[0].runs.size(), 2u);
        EXPECT_TRUE(done.cases[0].runs[1].twin);
        ASSERT_EQ(done.cases[1].runs.size(), 1u);
        EXPECT_EQ(done.cases[1].caseIndex, 9);
        EXPECT_EQ(done.cases[1].status, 1);
        EXPECT_EQ(done.cases[1].runs[0].round, 4);
        // The reads come from the order's draw, so they show that the 64-bit value reached the
        // worker intact.
        EXPECT_EQ(done.cases[1].runs[0].reads, 615); // 2^64 - 1 ends in ...615
        EXPECT_EQ(done.cases[1].runs[0].secondsPerRead, 0.0005);
    }
    // After a quit order the worker ends on its own: the next read finds its output closed, and
    // endWorker without a kill reports "" for a clean exit.
    ASSERT_TRUE(writeWorkerLine(worker, workerMessageText(quitOrder())));
    std::string line;
    EXPECT_EQ(readWorkerLine(worker, patience, line), workerGone);
    EXPECT_EQ(worker.problem, "its output ended");
    EXPECT_EQ(endWorker(worker, false), "");
    // What it printed went to standard error, all of it.
    const std::string errors = readFile(errorsPath);
    EXPECT_EQ(countOf(errors, "junk on standard output before the hello\n"), 1) << errors;
    EXPECT_EQ(countOf(errors, "junk on standard output before an answer\n"), 3) << errors;
    EXPECT_EQ(countOf(errors, "more junk, unflushed\n"), 4) << errors;
}

// Ending the worker closes its input, which is enough for the echo worker to exit; a second
// endWorker finds nothing to end and says so instead of reporting an exit.
TEST(SweepWorkers, aWorkerWhoseInputClosesEndsCleanly) {
    WorkerProcess worker;
    WorkerHello hello;
    startChild("echo", worker, hello);
    EXPECT_EQ(endWorker(worker, false), "");
    EXPECT_EQ(endWorker(worker, false), "it was not running");
}

// The signal appears both by number and by name in what endWorker returns.
TEST(SweepWorkers, aCrashIsNamedByItsSignal) {
    for (const auto& [mode, ending] :
         {std::pair<std::string, std::string>("segv", "crashed: signal 11 (SIGSEGV)"),
          std::pair<std::string, std::string>("abort", "crashed: signal 6 (SIGABRT)")}) {
        WorkerProcess worker;
        WorkerHello hello;
        startChild(mode, worker, hello);
        std::string line;
        EXPECT_EQ(orderAndRead(worker, patience, line), workerGone) << mode;
        EXPECT_EQ(worker.problem, "its output ended");
        EXPECT_EQ(endWorker(worker, false), ending);
    }
}

TEST(SweepWorkers, aHungWorkerTimesOutAndIsKilled) {
    WorkerProcess worker;
    WorkerHello hello;
    startChild("hang", worker, hello);
    std::string line;
    // The hanging worker takes the order but never answers, so a one-second read times out.
    EXPECT_EQ(orderAndRead(worker, 1.0, line), workerTimedOut);
    // A zero-second read only polls; it still times out, so the worker is not taken for gone just
    // because it is slow.
    EXPECT_EQ(readWorkerLine(worker, 0.0, line), workerTimedOut);
    // Passing true kills the worker, and endWorker reports that, not a signal or a status.
    EXPECT_EQ(endWorker(worker, true), "killed");
}

TEST(SweepWorkers, aMalformedReplyIsRefusedWithItsReason) {
    WorkerProcess worker;
    WorkerHello hello;
    startChild("garbage", worker, hello);
    std::string line;
    // The transport delivers a garbage line as an ordinary line; refusing it is the reader's job,
    // not readWorkerLine's.
    ASSERT_EQ(orderAndRead(worker, patience, line), workerLine);
    WorkerDone done;
    std::string why;
    EXPECT_FALSE(readWorkerDone(line, childCases, done, why));
    EXPECT_EQ(why, "done: expected one JSON object, found text that is not JSON");
    EXPECT_EQ(endWorker(worker, true), "killed");
}

TEST(SweepWorkers, aLinePastTheBoundTakesTheWorkerForGone) {
    WorkerProcess worker;
    WorkerHello hello;
    startChild("long", worker, hello);
    std::string line;
    // A line over the bound is not handed back in part: the worker is taken for gone, with the
    // bound named in worker.problem.
    EXPECT_EQ(orderAndRead(worker, patience, line), workerGone);
    EXPECT_EQ(worker.problem, "it wrote a line longer than 1048576 bytes");
    EXPECT_EQ(endWorker(worker, true), "killed");
}

TEST(SweepWorkers, anEarlyExitGivesItsStatusAndWritesToItFail) {
    WorkerProcess worker;
    std::string why;
    // No hello is read: this worker exits with status 3 at once, and startWorker still succeeds
    // because the program did run.
    ASSERT_TRUE(startWorker({helperPath("workerchild"), "exit"}, worker, why)) << why;
    std::string line;
    EXPECT_EQ(readWorkerLine(worker, patience, line), workerGone);
    EXPECT_EQ(worker.problem, "its output ended");
    // Its input closes (a moment after its output may: the kernel releases them in turn); the
    // write fails then, and SIGPIPE does not end this process.
    EXPECT_TRUE(waitUntil([&] { return !writeWorkerLine(worker, "{}"); }, patience));
    EXPECT_EQ(worker.problem, "it closed its input");
    EXPECT_EQ(endWorker(worker, false), "exited with status 3");
}

TEST(SweepWorkers, aProgramThatCannotRunIsRefusedWithTheReason) {
    WorkerProcess worker;
    std::string why;
    // The reason carries the system's text for the failed exec, after the program's path.
    EXPECT_FALSE(startWorker({"/nonexistent/kestro-worker"}, worker, why));
    EXPECT_EQ(why, "cannot run /nonexistent/kestro-worker: No such file or directory");
    // An empty argument list is refused before anything is run.
    EXPECT_FALSE(startWorker({}, worker, why));
    EXPECT_EQ(why, "no program to start");
}

WorkerHello aHello() {
    WorkerHello hello;
    hello.process = 4242;
    hello.readySeconds = 0.125;
    // An empty value is allowed in a fact; only an empty key is refused, as one of the malformed
    // messages shows.
    hello.facts = {{"renderer", "llvmpipe (LLVM 15.0.6, 256 bits)"}, {"empty", ""}};
    return hello;
}

// Two cases, 3 and 5, both under childCases, each with a plain run and a twin run, a status of 2
// within the reader's 0 to 3, and one value in each copy list.
WorkerDone aDone() {
    WorkerDone done;
    done.block = 2;
    for (const int index : {3, 5}) {
        WorkerCase c;
        c.caseIndex = index;
        c.status = 2;
        c.detail = "why";
        c.runs = {{1, 2, false, 1000, 0.002, 0.001}, {1, 2, true, 999, 0.0021, 0.0011}};
        c.gpuCopyPerRead = {0.0005};
        c.hostCopyPerRead = {0.0004};
        c.memcpyBytesPerSecond = 1.5e10;
        done.cases.push_back(c);
    }
    return done;
}

using Json = nlohmann::ordered_json;

// A message's line with one change made to its JSON.
std::string changed(const std::string& line, const std::function<void(Json&)>& change) {
    // Parsed without exceptions; the lines given here are all well formed. ordered_json keeps the
    // keys in their written order, so the dump differs from the input only by the change.
    Json message = Json::parse(line, nullptr, false);
    change(message);
    return message.dump();
}

enum Reader { readHello, readOrder, readDone };

// The order and done readers take childCases as the size of the grid, so the case indices they
// accept run from 0 to 63.
bool readAs(Reader reader, const std::string& line, std::string& why) {
    WorkerHello hello;
    WorkerOrder order;
    WorkerDone done;
    return reader == readHello   ? readWorkerHello(line, hello, why)
           : reader == readOrder ? readWorkerOrder(line, childCases, order, why)
                                 : readWorkerDone(line, childCases, done, why);
}

struct Malformed {
    const char* name;
    std::string line;
    Reader reader;
    std::string why;
};

// The ways a message can be wrong that the readers tell apart, each with its one line.
std::vector<Malformed> malformedMessages() {
    // The malformed lines below are built from the writer's own output, so each differs from a
    // valid message by one change.
    const std::string hello = workerMessageText(aHello());
    const std::string order = workerMessageText(anOrder());
    const std::string done = workerMessageText(aDone());
    // The writer puts NaN and infinity out as null; the reader names the first null it meets, so
    // the second entry below sets case 0's NaN back to a number to reach the infinity in case 1.
    WorkerDone notFinite = aDone();
    notFinite.cases[0].runs[1].secondsPerRead = std::nan("");
    notFinite.cases[1].gpuCopyPerRead[0] = std::numeric_limits<double>::infinity();
    WorkerOrder crowded = anOrder();
    // One seat over the limit: 4096 items allowed, 4097 written.
    crowded.seats.resize(maxWorkerListItems + 1);
    std::string notUtf8 = done;
    // The first "why" in the text becomes bytes that end in 0xff, which is never valid UTF-8; the
    // line is otherwise unchanged, so the reader has only the encoding to refuse.
    notUtf8.replace(notUtf8.find("why"), 3, "wh\xff");
    // The start shared by the messages for whole numbers out of range; each entry adds its own
    // upper bound.
    const std::string whole = "a whole number from 0 to ";
    return {
        {"another version", changed(order, [](Json& m) { m["v"] = 2; }), readOrder,
         "message version 2, this program speaks 1"},
        {"its version as text", changed(order, [](Json& m) { m["v"] = "1"; }), readOrder,
         "order: expected the message version at v, found \"1\""},
        {"another kind", hello, readOrder, "order: expected \"order\" at kind, found \"hello\""},
        {"a field missing", changed(order, [](Json& m) { m.erase("seconds"); }), readOrder,
         "order: expected a finite number from 0 to 1e+06 at seconds, found it missing"},
        {"a field of another type", changed(order, [](Json& m) { m["round"] = "4"; }), readOrder,
         "order: expected " + whole + "1073741824 at round, found \"4\""},
        {"a whole number with a fraction",
         changed(done, [](Json& m) { m["cases"][0]["runs"][1]["reads"] = 1.5; }), readDone,
         "done: expected " + whole + "9223372036854775807 at cases[0].runs[1].reads, found 1.5"},
        {"a status past the last", changed(done, [](Json& m) { m["cases"][1]["status"] = 4; }),
         readDone, "done: expected " + whole + "3 at cases[1].status, found 4"},
        {"a case past the grid", changed(order, [](Json& m) { m["seats"][1]["case"] = 64; }),
         readOrder, "order: expected " + whole + "63 at seats[1].case, found 64"},
        {"a case below zero", changed(done, [](Json& m) { m["cases"][0]["case"] = -1; }), readDone,
         "done: expected " + whole + "63 at cases[0].case, found -1"},
        {"a case twice", changed(done, [](Json& m) { m["cases"][1]["case"] = 3; }), readDone,
         "done: case 3 a second time at cases[1]"},
        {"NaN, written as null", workerMessageText(notFinite), readDone,
         "done: expected a finite number from 0 to 1.79769e+308 at "
         "cases[0].runs[1].seconds_per_read, found null"},
        {"infinity, written as null",
         changed(workerMessageText(notFinite),
                 [](Json& m) { m["cases"][0]["runs"][1]["seconds_per_read"] = 0.5; }),
         readDone,
         "done: expected a finite number of zero or more at cases[1].gpu_copy_per_read[0], "
         "found null"},
        {"a time below zero", changed(order, [](Json& m) { m["seconds"] = -0.5; }), readOrder,
         "order: expected a finite number from 0 to 1e+06 at seconds, found -0.5"},
        {"a string that is not UTF-8", notUtf8, readDone,
         "done: expected one JSON object, found bytes that are not UTF-8"},
        {"a list too long", workerMessageText(crowded), readOrder,
         "order: expected a list of at most 4096 items at seats, found a list of 4097"},
        {"a draw past 2^64", changed(order, [](Json& m) { m["order"] = "18446744073709551616"; }),
         readOrder,
         "order: expected a whole number from 0 to 2^64 - 1 in decimal digits at order, found "
         "\"18446744073709551616\""},
        {"a draw with a leading zero", changed(order, [](Json& m) { m["order"] = "012"; }),
         readOrder,
         "order: expected a whole number from 0 to 2^64 - 1 in decimal digits at order, found "
         "\"012\""},
        {"a draw as a number", changed(order, [](Json& m) { m["order"] = 12; }), readOrder,
         "order: expected a string at order, found 12"},
        {"an order of no kind", changed(order, [](Json& m) { m["order_kind"] = "measure"; }),
         readOrder, "order: expected round, block or quit at order_kind, found \"measure\""},
        {"a key too many", changed(order, [](Json& m) { m["extra"] = 1; }), readOrder,
         "order: unexpected key \"extra\" in the message"},
        {"a key too many in a seat", changed(order, [](Json& m) { m["seats"][2]["x"] = 1; }),
         readOrder, "order: unexpected key \"x\" in seats[2]"},
        {"a fact without a key", changed(hello, [](Json& m) { m["facts"][1]["key"] = ""; }),
         readHello,
         "hello: expected a string of 1 to 16384 bytes at facts[1].key, found one that is empty"},
        {"a string too long",
         changed(done, [](Json& m) { m["cases"][0]["detail"] = std::string(16385, 'a'); }),
         readDone,
         "done: expected a string of 0 to 16384 bytes at cases[0].detail, found one of 16385 "
         "bytes"},
        {"a process of zero", changed(hello, [](Json& m) { m["process"] = 0; }), readHello,
         "hello: expected a whole number from 1 to 9223372036854775807 at process, found 0"},
        {"a seat that is no object", changed(order, [](Json& m) { m["seats"][0] = 3; }), readOrder,
         "order: expected a seat at seats[0], found 3"},
        {"not JSON", "hello", readHello,
         "hello: expected one JSON object, found text that is not JSON"},
        {"an empty line", "", readDone,
         "done: expected one JSON object, found text that is not JSON"},
        {"two messages on a line", hello + hello, readHello,
         "hello: expected one JSON object, found text that is not JSON"},
        {"a list", "[1, 2]", readHello, "hello: expected one JSON object, found a list of 2"},
        {"a line past the bound", std::string(maxWorkerLineBytes, ' ') + hello, readHello,
         "hello: a line of " + std::to_string(maxWorkerLineBytes + hello.size()) +
             " bytes, longer than a message may be"},
    };
}

// Each entry must be refused and its reason must match word for word, so a reason that names the
// wrong field or value fails the test.
TEST(SweepWorkerMessages, malformedMessagesAreRefusedEachWithItsReasonInOneLine) {
    for (const Malformed& m : malformedMessages()) {
        std::string why;
        EXPECT_FALSE(readAs(m.reader, m.line, why)) << m.name;
        EXPECT_EQ(why, m.why) << m.name;
    }
}

TEST(SweepWorkerMessages, aHelloComesBackAsItWasWritten) {
    WorkerHello hello = aHello();
    // Quotes, a backslash, a newline, a tab, a control byte and multi-byte UTF-8 characters, which
    // the writer must escape and the reader must restore.
    hello.facts.emplace_back("awkward", "\"quoted\"\\ \n\t\x01 \xe2\x80\xa8 \xf0\x9f\x98\x80");
    WorkerHello back;
    std::string why;
    ASSERT_TRUE(readWorkerHello(workerMessageText(hello), back, why)) << why;
    EXPECT_EQ(back.process, hello.process);
    EXPECT_EQ(back.readySeconds, hello.readySeconds);
    EXPECT_EQ(back.facts, hello.facts);
    // The message holds no newline even with one in a value, so one message stays one line for the
    // transport.
    EXPECT_EQ(workerMessageText(hello).find('\n'), std::string::npos);
}

TEST(SweepWorkerMessages, everyOrderComesBackToTheBit) {
    // The draw is carried as a decimal string: 2^53 + 1 is the first whole number a double cannot
    // hold, and 2^64 - 1 is the largest a draw may be.
    for (const std::uint64_t draw : {std::uint64_t{0}, std::uint64_t{1} << 53 | 1,
                                     std::numeric_limits<std::uint64_t>::max()}) {
        for (const int kind : {orderRound, orderBlock, orderQuit}) {
            WorkerOrder order = anOrder();
            order.kind = kind;
            order.order = draw;
            // The sign of zero must survive too: -0.0 for quit and a tiny 1e-300 for the others,
            // told apart below by signbit.
            order.seconds = kind == orderQuit ? -0.0 : 1e-300;
            WorkerOrder back;
            std::string why;
            ASSERT_TRUE(readWorkerOrder(workerMessageText(order), childCases, back, why)) << why;
            EXPECT_EQ(back.kind, kind);
            EXPECT_EQ(back.order, draw);
            EXPECT_EQ(back.seconds, order.seconds);
            EXPECT_EQ(std::signbit(back.seconds), kind == orderQuit);
            ASSERT_EQ(back.seats.size(), 3u);
            EXPECT_TRUE(back.seats[2].twin);
            // Writing what was read gives the same text, so writing is deterministic.
            EXPECT_EQ(workerMessageText(back), workerMessageText(order));
        }
    }
}

TEST(SweepWorkerMessages, aDoneComesBackToTheBitWithAwkwardValues) {
    WorkerDone done = aDone();
    WorkerCase& c = done.cases[0];
    // The largest long long is the upper bound the reader allows for reads.
    c.runs[0].reads = std::numeric_limits<long long>::max();
    c.runs[0].secondsPerRead = std::numeric_limits<double>::denorm_min();
    // A negative zero, which must come back with its sign, checked below.
    c.runs[0].blockedPerRead = -0.0;
    c.runs[1].secondsPerRead = std::numeric_limits<double>::max();
    // 0.1 + 0.2 is not the double nearest 0.3, so an exact match shows no digits were lost.
    c.runs[1].blockedPerRead = 0.1 + 0.2;
    c.gpuCopyPerRead = {std::numeric_limits<double>::min(), 1e308};
    // An empty copy list and, below, a case with no runs must both come back empty rather than
    // missing.
    c.hostCopyPerRead.clear();
    c.detail = "line one\nline \"two\" with \\ and \xe6\x97\xa5\xe6\x9c\xac";
    c.windowError = "BadMatch (invalid parameter attributes)";
    done.cases[1].runs.clear();
    WorkerDone back;
    std::string why;
    ASSERT_TRUE(readWorkerDone(workerMessageText(done), childCases, back, why)) << why;
    ASSERT_EQ(back.cases.size(), 2u);
    const WorkerCase& b = back.cases[0];
    EXPECT_EQ(b.runs[0].reads, c.runs[0].reads);
    EXPECT_EQ(b.runs[0].secondsPerRead, c.runs[0].secondsPerRead);
    EXPECT_TRUE(std::signbit(b.runs[0].blockedPerRead));
    EXPECT_EQ(b.runs[1].secondsPerRead, c.runs[1].secondsPerRead);
    EXPECT_EQ(b.runs[1].blockedPerRead, c.runs[1].blockedPerRead);
    EXPECT_EQ(b.gpuCopyPerRead, c.gpuCopyPerRead);
    EXPECT_EQ(b.detail, c.detail);
    EXPECT_TRUE(back.cases[1].runs.empty());
    EXPECT_EQ(workerMessageText(back), workerMessageText(done));
}

// The writer replaces a byte that is not UTF-8 with the three bytes of U+FFFD, so the line reads
// back; raw bytes of that kind placed straight into a line are refused, as the malformed messages
// show.
TEST(SweepWorkerMessages, bytesThatAreNotUtf8AreWrittenAsReplacements) {
    WorkerDone done = aDone();
    done.cases[0].detail = "a\xff"
                           "b";
    WorkerDone back;
    std::string why;
    ASSERT_TRUE(readWorkerDone(workerMessageText(done), childCases, back, why)) << why;
    EXPECT_EQ(back.cases[0].detail, "a\xef\xbf\xbd"
                                    "b");
}

} // namespace
