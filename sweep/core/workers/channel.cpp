// Lines on the workers' pipes: the splitting both sides share, what the parent's reads share on
// both systems, and the worker's reads and writes on its channel, the same on both systems
// through the C runtime's descriptors.
#include "sweep/core/workers/process.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

const std::size_t maxWorkerLineBytes = 1 << 20;

namespace {

// What one read of the channel asks for.
const unsigned int channelChunk = 1 << 14;

long readChannelBytes(int fd, char* bytes, unsigned int size) {
#ifdef _WIN32
    return _read(fd, bytes, size);
#else
    for (;;) {
        const ssize_t got = read(fd, bytes, size);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
#endif
}

long writeChannelBytes(int fd, const char* bytes, std::size_t size) {
#ifdef _WIN32
    return _write(fd, bytes, static_cast<unsigned int>(size));
#else
    for (;;) {
        const ssize_t put = write(fd, bytes, size);
        if (put >= 0 || errno != EINTR) {
            return static_cast<long>(put);
        }
    }
#endif
}

} // namespace

bool takeBufferedLine(std::string& buffer, std::string& line, bool& tooLong) {
    const std::size_t end = buffer.find('\n');
    if (end == std::string::npos) {
        tooLong = buffer.size() > maxWorkerLineBytes;
        return false;
    }
    if (end > maxWorkerLineBytes) {
        tooLong = true;
        return false;
    }
    line.assign(buffer, 0, end);
    buffer.erase(0, end + 1);
    tooLong = false;
    return true;
}

WorkerRead lineReadAlready(WorkerProcess& worker, std::string& line) {
    bool tooLong = false;
    if (takeBufferedLine(worker.buffer, line, tooLong)) {
        return workerLine;
    }
    if (tooLong) {
        worker.problem =
            "it wrote a line longer than " + std::to_string(maxWorkerLineBytes) + " bytes";
        return workerGone;
    }
    return workerTimedOut;
}

std::string outputEnded(const WorkerProcess& worker) {
    return worker.buffer.empty() ? "its output ended" : "its output ended within a line";
}

bool readChannelLine(WorkerChannel& channel, std::string& line) {
    bool tooLong = false;
    while (!takeBufferedLine(channel.buffer, line, tooLong)) {
        if (tooLong) {
            return false;
        }
        char bytes[channelChunk];
        const long got = readChannelBytes(channel.requests, bytes, channelChunk);
        if (got <= 0) {
            return false;
        }
        channel.buffer.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
}

bool writeChannelLine(WorkerChannel& channel, const std::string& line) {
    // One write where the pipe takes it whole: the parent reads a reply as soon as it is there.
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const long put = writeChannelBytes(channel.replies, text.data() + done, text.size() - done);
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}
