// libFuzzer target: any bytes given to the three readers of the workers' messages, as one line,
// with a grid of 64 cases and of none. They must neither crash nor hang; a refusal is one line;
// and a message taken is written back as one line that reads back to the same text.
#include "sweep/core/workers/messages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The grid the case indices must lie in.
const int fuzzCases = 64;

void requireOneLine(const std::string& why) {
    if (why.empty() || why.find('\n') != std::string::npos || why.find('\r') != std::string::npos) {
        std::abort();
    }
}

// The line read by `read`: refused in one line, or taken, written and read again to the same
// text, on one line.
template <typename Message, typename Read> void readAndCheck(const std::string& line, Read read) {
    Message message;
    std::string why;
    if (!read(line, message, why)) {
        requireOneLine(why);
        return;
    }
    const std::string text = workerMessageText(message);
    Message again;
    if (text.find('\n') != std::string::npos || !read(text, again, why) ||
        workerMessageText(again) != text) {
        std::abort();
    }
}

void readEach(const std::string& line, int caseCount) {
    readAndCheck<WorkerHello>(line, [](const std::string& text, WorkerHello& m, std::string& why) {
        return readWorkerHello(text, m, why);
    });
    readAndCheck<WorkerOrder>(line, [&](const std::string& text, WorkerOrder& m, std::string& why) {
        return readWorkerOrder(text, caseCount, m, why);
    });
    readAndCheck<WorkerDone>(line, [&](const std::string& text, WorkerDone& m, std::string& why) {
        return readWorkerDone(text, caseCount, m, why);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    readEach(line, fuzzCases);
    readEach(line, 0);
    return 0;
}
