// The workers on POSIX: fork and execv with two pipes, poll for the replies, waitpid for the end,
// and the worker's own descriptors moved aside.
#include "sweep/core/workers/process.h"

#include "sweep/core/measuring/results.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// How long a worker whose pipes are closed has to end before it is killed, and how long a killed
// one has to be gone (one stuck inside a driver's kernel call ends only when the call returns).
const double endGraceSeconds = 5.0;
// What one read of a worker's output asks for.
const std::size_t workerChunk = 1 << 16;

struct SignalName {
    int number;
    const char* name;
};
// The signals a worker dies of, by the names a reader looks up: strsignal's text is the C
// library's own ("Segmentation fault") and differs from one to another.
const SignalName signalNames[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
    {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},   {SIGKILL, "SIGKILL"},
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
};

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// A pipe whose ends are closed on exec and lie above standard error: the child's dup2 onto 0 and 1
// can then overwrite none of them, and each new descriptor it makes is open across the exec.
bool openPipe(int (&ends)[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    for (int& end : ends) {
        if (end <= 2) {
            const int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
            close(end);
            end = moved;
        }
    }
    if (ends[0] < 0 || ends[1] < 0) {
        closeFd(ends[0]);
        closeFd(ends[1]);
        return false;
    }
    return true;
}

// The child, between fork and exec: only what is safe after a fork in a program with threads (no
// allocation, no locks). exec's failure goes to the parent as errno on `report`.
[[noreturn]] void becomeWorker(char* const* args, int input, int output, int report) {
    // A worker dies of a broken pipe as any program does, whatever its parent set up, and no
    // signal the parent held back stays held.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(input, 0) >= 0 && dup2(output, 1) >= 0) {
        execv(args[0], args);
    }
    const int error = errno;
    const ssize_t written = write(report, &error, sizeof error);
    static_cast<void>(written);
    _exit(127);
}

// errno of a failed exec, or 0 once the exec closed the report pipe.
int execError(int report) {
    int error = 0;
    for (;;) {
        const ssize_t got = read(report, &error, sizeof error);
        if (got >= 0 || errno != EINTR) {
            return got == static_cast<ssize_t>(sizeof error) ? error : 0;
        }
    }
}

// Waits up to `seconds` for the process to end; false when it has not.
bool reapWithin(pid_t pid, double seconds, int& status) {
    const double deadline = machineSeconds() + seconds;
    long nap = 200000; // nanoseconds, doubled to 20 ms: most workers end within a millisecond
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return true;
        }
        if (machineSeconds() >= deadline) {
            return false;
        }
        const timespec pause = {0, nap};
        nanosleep(&pause, nullptr);
        nap = nap < 20000000 ? nap * 2 : nap;
    }
}

std::string signalText(int number) {
    for (const SignalName& s : signalNames) {
        if (s.number == number) {
            return s.name;
        }
    }
    const char* text = strsignal(number);
    return text != nullptr ? text : "unknown";
}

// How a wait status says the worker ended; a SIGKILL we sent is "killed".
std::string endingOf(int status, bool killed) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return code == 0 ? "" : "exited with status " + std::to_string(code);
    }
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        if (killed && number == SIGKILL) {
            return "killed";
        }
        return "crashed: signal " + std::to_string(number) + " (" + signalText(number) + ")";
    }
    return "ended with wait status " + std::to_string(status);
}

// poll's wait for what is left until `deadline`, in whole milliseconds rounded up.
int pollMilliseconds(double deadline) {
    const double left = std::ceil((deadline - machineSeconds()) * 1000.0);
    return left <= 0.0 ? 0 : left >= INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Whatever the worker wrote, appended to its buffer; false, with `problem` set, when its output
// ended or broke.
bool readMore(WorkerProcess& worker) {
    char bytes[workerChunk];
    for (;;) {
        const ssize_t got = read(worker.fromWorker, bytes, sizeof bytes);
        if (got > 0) {
            worker.buffer.append(bytes, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        worker.problem = got < 0 ? systemError("reading its output failed") : outputEnded(worker);
        return false;
    }
}

// Writes all of `text`; false, with errno, when the pipe broke.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

bool startWorker(const std::vector<std::string>& argv, WorkerProcess& worker, std::string& why) {
    worker = WorkerProcess();
    if (argv.empty()) {
        why = "no program to start";
        return false;
    }
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int report[2] = {-1, -1};
    if (!openPipe(input) || !openPipe(output) || !openPipe(report)) {
        why = systemError("cannot make a pipe");
        for (int* ends : {input, output, report}) {
            closeFd(ends[0]);
            closeFd(ends[1]);
        }
        return false;
    }
    // Made before the fork: the child may not allocate.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const double started = machineSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        becomeWorker(args.data(), input[0], output[1], report[1]);
    }
    const int forkError = errno;
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(report[1]);
    const int error = pid < 0 ? forkError : execError(report[0]);
    closeFd(report[0]);
    if (pid < 0 || error != 0) {
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        why = std::string(pid < 0 ? "cannot fork" : "cannot run " + argv[0]) + ": " +
              std::strerror(error);
        closeFd(input[1]);
        closeFd(output[0]);
        return false;
    }
    worker.pid = pid;
    worker.toWorker = input[1];
    worker.fromWorker = output[0];
    worker.id = pid;
    worker.startedAt = started;
    return true;
}

WorkerRead readWorkerLine(WorkerProcess& worker, double seconds, std::string& line) {
    const double deadline = machineSeconds() + seconds;
    for (;;) {
        const WorkerRead already = lineReadAlready(worker, line);
        if (already != workerTimedOut) {
            return already;
        }
        if (worker.fromWorker < 0) {
            worker.problem = "it is not running";
            return workerGone;
        }
        pollfd ready = {worker.fromWorker, POLLIN, 0};
        const int count = poll(&ready, 1, pollMilliseconds(deadline));
        if (count < 0 && errno != EINTR) {
            worker.problem = systemError("waiting for its output failed");
            return workerGone;
        }
        if (count > 0 && !readMore(worker)) {
            return workerGone;
        }
        if (count == 0 && machineSeconds() >= deadline) {
            return workerTimedOut;
        }
    }
}

bool writeWorkerLine(WorkerProcess& worker, const std::string& line) {
    if (worker.toWorker < 0) {
        worker.problem = "it is not running";
        return false;
    }
    // SIGPIPE would end the parent when the worker is gone: held back in this thread for the
    // write, and the one the write raised taken, unless one was waiting already (that one is not
    // ours). A pipe has no MSG_NOSIGNAL, and ignoring the signal for the whole process would change
    // how the rest of the program dies on a closed output.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool waiting = sigismember(&pending, SIGPIPE) == 1;
    const bool written = writeAll(worker.toWorker, line + "\n");
    const int error = errno;
    if (!written && error == EPIPE && !waiting) {
        const timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!written) {
        worker.problem = error == EPIPE ? "it closed its input" : "writing to it failed";
    }
    return written;
}

std::string endWorker(WorkerProcess& worker, bool kill) {
    const pid_t pid = worker.pid;
    // Killed before its pipes close: one that stopped answering must not see its input end and go
    // on to do more.
    if (kill && pid > 0) {
        ::kill(pid, SIGKILL);
    }
    closeFd(worker.toWorker);
    closeFd(worker.fromWorker);
    worker.buffer.clear();
    worker.pid = -1;
    if (pid <= 0) {
        return "it was not running";
    }
    int status = 0;
    if (reapWithin(pid, endGraceSeconds, status)) {
        return endingOf(status, kill);
    }
    const std::string grace = std::to_string(static_cast<int>(endGraceSeconds)) + " s";
    if (kill) {
        return "killed, and still not gone " + grace + " later";
    }
    ::kill(pid, SIGKILL);
    const std::string late = "killed: still running " + grace + " after its pipes closed";
    return reapWithin(pid, endGraceSeconds, status) ? late : late + ", and not gone since";
}

bool takeWorkerChannel(WorkerChannel& channel) {
    std::fflush(stdout);
    channel.requests = fcntl(0, F_DUPFD_CLOEXEC, 3);
    channel.replies = fcntl(1, F_DUPFD_CLOEXEC, 3);
    int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Standard output to nothing where there is no standard error to point it at.
    const bool pointed = channel.requests >= 0 && channel.replies >= 0 && nothing >= 0 &&
                         (dup2(2, 1) >= 0 || dup2(nothing, 1) >= 0) && dup2(nothing, 0) >= 0;
    closeFd(nothing);
    if (!pointed) {
        closeFd(channel.requests);
        closeFd(channel.replies);
    }
    return pointed;
}

std::string thisProgram() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}
