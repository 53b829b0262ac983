// The workers' messages written and read, a struct a kind, each field under its own name. What the
// writers write, the readers take back to the bit; nothing else.
#include "sweep/core/workers/messages.h"

#include "sweep/core/measuring/results.h"
#include "sweep/core/workers/messagefields.h"

#include <limits>
#include <set>

// Every writer puts this into "v" through messageStart, and every reader checks a line's "v"
// against it in readMessageHead.
const int workerMessageVersion = 1;
const std::size_t maxWorkerListItems = 4096;
const std::size_t maxWorkerTextBytes = 16384;

namespace {

// The largest round or block a message names, and the longest time an order gives a seat or a
// worker takes to start: far past any sweep, and far from where an int's sums overflow.
const int mostRounds = 1 << 30;
// The upper bound for "ready_seconds" in a hello and for "seconds" in an order.
const double mostSeconds = 1e6;
// Used as the upper bound for figures whose only real limit is being finite and not negative.
const double mostFigure = std::numeric_limits<double>::max();
const long long mostWhole = std::numeric_limits<long long>::max();

// The order's kinds as a line names them, in WorkerOrderKind's order.
const char* const orderKindNames[] = {"round", "block", "quit"};
// Must equal the length of orderKindNames. A kind's index in that array is its WorkerOrderKind
// value: round 0, block 1, quit 2.
const int orderKindCount = 3;

// With ordered_json, "v" and "kind" come first on every line, ahead of the fields the caller adds
// after this returns.
MessageJson messageStart(const char* kind) {
    MessageJson message = MessageJson::object();
    message["v"] = workerMessageVersion;
    message["kind"] = kind;
    return message;
}

// An indent of -1 writes the object with no line breaks, so a message is always one line.
// ensure_ascii is false, so valid UTF-8 text passes through unescaped.
std::string messageLine(const MessageJson& message) {
    // Bytes that are not UTF-8 (a driver's text) replaced, where nlohmann would throw.
    return message.dump(-1, ' ', false, MessageJson::error_handler_t::replace);
}

// A NaN or an infinity in `figures` is written as null, and readFigureList refuses null, so such a
// case fails on the reading side.
MessageJson figureList(const std::vector<double>& figures) {
    MessageJson list = MessageJson::array();
    for (const double x : figures) {
        list.push_back(x);
    }
    return list;
}

// These keys and their order match readCase's onlyFields list and readRun's. A key added here must
// be added there too, or every "done" message is refused.
MessageJson caseObject(const WorkerCase& c) {
    MessageJson runs = MessageJson::array();
    for (const WorkerRun& r : c.runs) {
        MessageJson run = MessageJson::object();
        run["round"] = r.round;
        run["block"] = r.block;
        run["twin"] = r.twin;
        run["reads"] = r.reads;
        run["seconds_per_read"] = r.secondsPerRead;
        run["blocked_per_read"] = r.blockedPerRead;
        runs.push_back(std::move(run));
    }
    MessageJson object = MessageJson::object();
    object["case"] = c.caseIndex;
    object["status"] = c.status;
    object["detail"] = c.detail;
    object["window_error"] = c.windowError;
    object["runs"] = std::move(runs);
    object["gpu_copy_per_read"] = figureList(c.gpuCopyPerRead);
    object["host_copy_per_read"] = figureList(c.hostCopyPerRead);
    object["memcpy_bytes_per_s"] = c.memcpyBytesPerSecond;
    return object;
}

// The draw, written as decimal text: a JSON number past 2^53 is not exact in every reader.
bool readDraw(MessageCheck& check, const MessageJson& message, std::uint64_t& out) {
    // allowEmpty is false, so an empty "order" is refused before any digit is parsed.
    std::string text;
    if (!readTextField(check, message, "order", "", false, text)) {
        return false;
    }
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    // A leading zero is refused unless the text is exactly "0", so each value has the one spelling
    // std::to_string gives it. Twenty characters is the length of 2^64 - 1.
    bool fits = text.size() <= 20 && (text.size() == 1 || text[0] != '0');
    for (std::size_t i = 0; fits && i < text.size(); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Before each step the check ensures value * 10 + digit stays at or below the maximum. For
        // "18446744073709551616", the last step has value 1844674407370955161 and digit 6. (most -
        // 6) / 10 is 1844674407370955160, so the text is refused. With a last digit of 5 the bound
        // is 1844674407370955161, and the text fits.
        fits = text[i] >= '0' && text[i] <= '9' && value <= (most - digit) / 10;
        value = value * 10 + digit;
    }
    // `out` is only written when every character passed, so a refused draw leaves it as it was.
    if (!fits) {
        return refuseField(check, "a whole number from 0 to 2^64 - 1 in decimal digits", "order",
                           &*message.find("order"));
    }
    out = value;
    return true;
}

// The writer's "unknown", used for an out-of-range kind, matches no name, so it is refused here.
bool readOrderKind(MessageCheck& check, const MessageJson& message, int& out) {
    std::string name;
    if (!readTextField(check, message, "order_kind", "", false, name)) {
        return false;
    }
    for (int k = 0; k < orderKindCount; ++k) {
        if (name == orderKindNames[k]) {
            out = k;
            return true;
        }
    }
    // A kind name that is not listed, or is spelled in another case, ends up here.
    return refuseField(check, "round, block or quit", "order_kind", &*message.find("order_kind"));
}

// The && chain stops at the first failing check. That check has already set the one line of `why`,
// so later fields are not read.
bool readRun(MessageCheck& check, const MessageJson& x, const std::string& where, WorkerRun& r) {
    return onlyFields(
               check, x, where,
               {"round", "block", "twin", "reads", "seconds_per_read", "blocked_per_read"}) &&
           readIntField(check, x, "round", where, 0, mostRounds, r.round) &&
           readIntField(check, x, "block", where, 0, mostRounds, r.block) &&
           readFlagField(check, x, "twin", where, r.twin) &&
           readWholeField(check, x, "reads", where, 0, mostWhole, r.reads) &&
           readFiniteField(check, x, "seconds_per_read", where, 0.0, mostFigure,
                           r.secondsPerRead) &&
           readFiniteField(check, x, "blocked_per_read", where, 0.0, mostFigure, r.blockedPerRead);
}

bool readCase(MessageCheck& check, const MessageJson& x, const std::string& where, int caseCount,
              WorkerCase& c) {
    // If caseCount is 0, the range is 0 to -1, so no "case" value passes and no case can be read.
    return onlyFields(check, x, where,
                      {"case", "status", "detail", "window_error", "runs", "gpu_copy_per_read",
                       "host_copy_per_read", "memcpy_bytes_per_s"}) &&
           readIntField(check, x, "case", where, 0, caseCount - 1, c.caseIndex) &&
           readIntField(check, x, "status", where, statusGood, statusUnsupported, c.status) &&
           readTextField(check, x, "detail", where, true, c.detail) &&
           readTextField(check, x, "window_error", where, true, c.windowError) &&
           readObjectList(check, x, "runs", where, "a run", c.runs,
                          [&](const MessageJson& run, const std::string& place, WorkerRun& r) {
                              // The place passed in already names the run's list index, for
                              // example "cases[1].runs[0]".
                              return readRun(check, run, place, r);
                          }) &&
           readFigureList(check, x, "gpu_copy_per_read", where, c.gpuCopyPerRead) &&
           readFigureList(check, x, "host_copy_per_read", where, c.hostCopyPerRead) &&
           readFiniteField(check, x, "memcpy_bytes_per_s", where, 0.0, mostFigure,
                           c.memcpyBytesPerSecond);
}

// No case twice in one answer: its runs would be kept twice.
bool eachCaseOnce(MessageCheck& check, const std::vector<WorkerCase>& cases) {
    // This runs only after every case has been read. For indices 3, 5, 3 it reports "done: case 3
    // a second time at cases[2]".
    std::set<int> seen;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!seen.insert(cases[i].caseIndex).second) {
            check.why = std::string(check.kind) + ": case " + std::to_string(cases[i].caseIndex) +
                        " a second time at cases[" + std::to_string(i) + "]";
            return false;
        }
    }
    return true;
}

} // namespace

std::string workerMessageText(const WorkerHello& hello) {
    MessageJson facts = MessageJson::array();
    // Facts are written as a list of key and value objects, so their order and any repeated keys
    // survive. A JSON object would not keep both.
    for (const std::pair<std::string, std::string>& fact : hello.facts) {
        MessageJson item = MessageJson::object();
        item["key"] = fact.first;
        item["value"] = fact.second;
        facts.push_back(std::move(item));
    }
    MessageJson message = messageStart("hello");
    message["process"] = hello.process;
    message["ready_seconds"] = hello.readySeconds;
    message["facts"] = std::move(facts);
    return messageLine(message);
}

std::string workerMessageText(const WorkerOrder& order) {
    MessageJson seats = MessageJson::array();
    for (const WorkerSeat& s : order.seats) {
        MessageJson seat = MessageJson::object();
        seat["case"] = s.caseIndex;
        seat["twin"] = s.twin;
        seats.push_back(std::move(seat));
    }
    MessageJson message = messageStart("order");
    // A kind outside WorkerOrderKind is still written, as "unknown". The reader then refuses the
    // whole order.
    const bool named = order.kind >= 0 && order.kind < orderKindCount;
    message["order_kind"] = named ? orderKindNames[order.kind] : "unknown";
    message["round"] = order.round;
    message["block"] = order.block;
    message["seconds"] = order.seconds;
    // Written as decimal text for readDraw, which accepts only the spelling std::to_string
    // produces.
    message["order"] = std::to_string(order.order);
    message["seats"] = std::move(seats);
    return messageLine(message);
}

std::string workerMessageText(const WorkerDone& done) {
    MessageJson cases = MessageJson::array();
    for (const WorkerCase& c : done.cases) {
        cases.push_back(caseObject(c));
    }
    MessageJson message = messageStart("done");
    message["block"] = done.block;
    message["cases"] = std::move(cases);
    return messageLine(message);
}

// Each reader fills a local message and assigns it to the caller's only after every check passes.
// On failure the output is left untouched and only `why` is set.
bool readWorkerHello(const std::string& line, WorkerHello& hello, std::string& why) {
    MessageJson message;
    if (!readMessageHead(line, "hello", message, why)) {
        return false;
    }
    MessageCheck check{"hello", why};
    WorkerHello read;
    std::vector<std::pair<std::string, std::string>>& facts = read.facts;
    // A process id must be at least 1, so a hello that keeps the default of 0 is refused.
    if (!onlyFields(check, message, "", {"v", "kind", "process", "ready_seconds", "facts"}) ||
        !readWholeField(check, message, "process", "", 1, mostWhole, read.process) ||
        !readFiniteField(check, message, "ready_seconds", "", 0.0, mostSeconds,
                         read.readySeconds) ||
        !readObjectList(check, message, "facts", "", "a fact", facts,
                        [&](const MessageJson& x, const std::string& place,
                            std::pair<std::string, std::string>& fact) {
                            // A fact's key must not be empty, but its value may be.
                            return onlyFields(check, x, place, {"key", "value"}) &&
                                   readTextField(check, x, "key", place, false, fact.first) &&
                                   readTextField(check, x, "value", place, true, fact.second);
                        })) {
        return false;
    }
    hello = std::move(read);
    return true;
}

bool readWorkerOrder(const std::string& line, int caseCount, WorkerOrder& order, std::string& why) {
    MessageJson message;
    if (!readMessageHead(line, "order", message, why)) {
        return false;
    }
    MessageCheck check{"order", why};
    WorkerOrder read;
    // The "v" and "kind" keys must be allowed here even though readMessageHead has already checked
    // them, or onlyFields would refuse them.
    if (!onlyFields(check, message, "",
                    {"v", "kind", "order_kind", "round", "block", "seconds", "order", "seats"}) ||
        !readOrderKind(check, message, read.kind) ||
        !readIntField(check, message, "round", "", 0, mostRounds, read.round) ||
        !readIntField(check, message, "block", "", 0, mostRounds, read.block) ||
        !readFiniteField(check, message, "seconds", "", 0.0, mostSeconds, read.seconds) ||
        !readDraw(check, message, read.order) ||
        !readObjectList(check, message, "seats", "", "a seat", read.seats,
                        [&](const MessageJson& x, const std::string& place, WorkerSeat& s) {
                            // Each seat's case must lie below caseCount. The same case may appear
                            // in more than one seat, for example as itself and as its twin.
                            return onlyFields(check, x, place, {"case", "twin"}) &&
                                   readIntField(check, x, "case", place, 0, caseCount - 1,
                                                s.caseIndex) &&
                                   readFlagField(check, x, "twin", place, s.twin);
                        })) {
        return false;
    }
    order = std::move(read);
    return true;
}

bool readWorkerDone(const std::string& line, int caseCount, WorkerDone& done, std::string& why) {
    MessageJson message;
    if (!readMessageHead(line, "done", message, why)) {
        return false;
    }
    MessageCheck check{"done", why};
    WorkerDone read;
    // These readers run in a fixed order, so when several fields are wrong, `why` names the first
    // failure in this list.
    if (!onlyFields(check, message, "", {"v", "kind", "block", "cases"}) ||
        !readIntField(check, message, "block", "", 0, mostRounds, read.block) ||
        !readObjectList(check, message, "cases", "", "a case", read.cases,
                        [&](const MessageJson& x, const std::string& place, WorkerCase& c) {
                            return readCase(check, x, place, caseCount, c);
                        }) ||
        !eachCaseOnce(check, read.cases)) {
        return false;
    }
    // Replaces the caller's `done` as a whole, with no merging into earlier contents.
    done = std::move(read);
    return true;
}
