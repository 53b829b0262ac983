// The sweep's files kept whole at every stop, and the stops caught: a crash inside the driver,
// SIGINT, SIGTERM and the watchdog.
#include "sweep/core/running/keep.h"

#include "watchdog/watchdog.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

const int crashExitStatus = 4;

namespace {

// At file scope, unlike the state of the sweep's cases and backends, which the run holds: a signal
// handler and the watchdog's thread reach what follows with no run handed to them, and may call
// no more than what is safe there, so the texts are ready before a stop comes.

// File scope, for a stop's handler: the files asked for.
std::string paths[keptFileCount];
// File scope, for a stop's handler: where each is written before it is renamed.
std::string parts[keptFileCount];

// Two sets of texts: a stop writes the published one while the next is filled. Once a stop has
// begun, no set is filled again (see keepTexts).
// File scope, for a stop's handler: the texts it writes.
std::string texts[2][keptFileCount];
// File scope, for a stop's handler: which set it writes.
std::atomic<int> published{0};
// File scope, for every stop's handler and the watchdog: a stop has begun.
std::atomic<bool> stopping{false};

// What is running, and the watchdog's line for it, two of each for the same reason.
const std::size_t lineSize = 512;
// File scope, for a stop's handler: what is running, for its line.
char doing[2][lineSize];
// The API whose implementation the work is in, as the lines name it ("OpenGL"), beside each;
// before any work is named, none in particular.
const int titleSize = 32;
// File scope, for a stop's handler: the API of the work running, for its line.
char doingApi[2][titleSize] = {"graphics", "graphics"};
// File scope, for the watchdog's thread: its line, ready before it fires.
char watchdogLines[2][lineSize];
// File scope, for a stop's handler: which of each two it reads.
std::atomic<int> doingNow{0};

// The sweep's exit status once every file is written at the end; -1 before.
// File scope, for a stop's handler: a crash in the teardown ends with the sweep's own status.
std::atomic<int> finishedStatus{-1};

// What differs between systems: writing and replacing a file with calls a signal handler may make.
#ifdef _WIN32
int openForWriting(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// Bytes written, at most a gigabyte at a time; 0 or less when none could be.
long long writeSome(int file, const char* data, std::size_t size) {
    return _write(file, data, size > 1u << 30 ? 1u << 30 : static_cast<unsigned>(size));
}

bool closeFile(int file) {
    return _close(file) == 0;
}

bool replaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeFile(const char* path) {
    _unlink(path);
}
#else
int openForWriting(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

long long writeSome(int file, const char* data, std::size_t size) {
    return write(file, data, size);
}

bool closeFile(int file) {
    return close(file) == 0;
}

bool replaceFile(const char* from, const char* to) {
    return rename(from, to) == 0;
}

void removeFile(const char* path) {
    unlink(path);
}
#endif

bool writeAll(int file, const char* data, std::size_t size) {
    while (size > 0) {
        const long long written = writeSome(file, data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void say(const char* text) {
    writeAll(2, text, std::strlen(text));
}

bool writeWhole(int file) {
    const std::string& text = texts[published.load()][file];
    if (text.empty()) {
        return true; // nothing kept yet: the sweep has not begun
    }
    const int out = openForWriting(parts[file].c_str());
    if (out < 0) {
        return false;
    }
    const bool written = writeAll(out, text.data(), text.size());
    if (!closeFile(out) || !written || !replaceFile(parts[file].c_str(), paths[file].c_str())) {
        removeFile(parts[file].c_str());
        return false;
    }
    return true;
}

// The stopping path's writing: a line for a file that cannot be written.
void writeFilesNow() {
    for (int file = 0; file < keptFileCount; ++file) {
        if (!paths[file].empty() && !writeWhole(file)) {
            say("kestro-sweep: ");
            say(paths[file].c_str());
            say(" cannot be written\n");
        }
    }
}

// The first stop goes on; a second, from another thread, waits for the first to end the process
// rather than write the same files at the same time.
void firstStop() {
    if (!stopping.exchange(true)) {
        return;
    }
    for (;;) {
#ifdef _WIN32
        Sleep(1000);
#else
        pause();
#endif
    }
}

void sayDoing() {
    say(doing[doingNow.load()]);
}

} // namespace

void stopBecause(const char* why) {
    firstStop();
    const int finished = finishedStatus.load();
    say("kestro-sweep: ");
    say(why);
    if (finished >= 0) {
        say(" while closing, after every file was written\n");
        _exit(finished);
    }
    say(" in ");
    sayDoing();
    say("; the sweep ends\n");
    writeFilesNow();
    _exit(crashExitStatus);
}

namespace {

// A crash: named with its signal. In the driver's teardown after every file was written, the
// sweep's own status stands.
void crashed(const char* name) {
    char why[128] = "the ";
    std::strncat(why, doingApi[doingNow.load()], sizeof why - std::strlen(why) - 1);
    std::strncat(why, " implementation crashed (", sizeof why - std::strlen(why) - 1);
    std::strncat(why, name, sizeof why - std::strlen(why) - 2);
    std::strcat(why, ")");
    stopBecause(why);
}

void interrupted(const char* name) {
    firstStop();
    say("kestro-sweep: ");
    say(name);
    say(" during ");
    sayDoing();
    say("; the sweep ends with the files of what finished\n");
    if (finishedStatus.load() < 0) {
        writeFilesNow();
    }
}

#ifdef _WIN32
LONG WINAPI crashFilter(EXCEPTION_POINTERS* exception) {
    char name[32];
    std::snprintf(name, sizeof name, "exception 0x%08lX",
                  static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    crashed(name);
    return EXCEPTION_CONTINUE_SEARCH;
}

void stopSignal(int signal) {
    if (signal == SIGABRT) {
        crashed("SIGABRT");
    }
    interrupted(signal == SIGINT ? "SIGINT" : "SIGTERM");
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
}
#else
const struct {
    int signal;
    const char* name;
} crashSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"},
};

void crashSignal(int signal) {
    for (const auto& s : crashSignals) {
        if (s.signal == signal) {
            crashed(s.name);
        }
    }
    crashed("a signal");
}

// The handler is reset as it starts, so that raising the signal again ends the process as the
// signal would: a shell sees the sweep interrupted.
void stopSignal(int signal) {
    interrupted(signal == SIGINT ? "SIGINT" : "SIGTERM");
    raise(signal);
}

void handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}
#endif

} // namespace

void keepFilesAt(const std::array<std::string, keptFileCount>& files) {
    for (int file = 0; file < keptFileCount; ++file) {
        paths[file] = files[file];
        parts[file] = files[file] + ".part";
    }
}

void keepTexts(std::string (&next)[keptFileCount]) {
    const int set = 1 - published.load();
    // A stop that has begun may be writing either set: this thread waits for it to end the
    // process. (A stop that begins after this check reads the published set, which the next
    // call checks again before it fills it.)
    if (stopping.load()) {
        firstStop();
    }
    for (int file = 0; file < keptFileCount; ++file) {
        texts[set][file].swap(next[file]);
    }
    published.store(set);
}

std::string tryKeptFiles() {
    for (int file = 0; file < keptFileCount; ++file) {
        if (paths[file].empty()) {
            continue;
        }
        const int out = openForWriting(parts[file].c_str());
        if (out < 0) {
            return "kestro-sweep: " + paths[file] + " cannot be written";
        }
        closeFile(out);
        removeFile(parts[file].c_str());
    }
    return "";
}

bool writeKeptFiles() {
    bool good = true;
    for (int file = 0; file < keptFileCount; ++file) {
        if (!paths[file].empty() && !writeWhole(file)) {
            std::fprintf(stderr, "kestro-sweep: %s cannot be written\n", paths[file].c_str());
            good = false;
        }
    }
    return good;
}

void nowDoing(const std::string& what, const char* api) {
    const int next = 1 - doingNow.load();
    std::snprintf(doing[next], lineSize, "%s", what.c_str());
    std::snprintf(doingApi[next], titleSize, "%s", api);
    const int limit = watchdogLimit();
    std::snprintf(watchdogLines[next], lineSize,
                  "kestro-sweep: the %s implementation has not returned from %s in %d "
                  "seconds; the sweep ends\n",
                  api, what.c_str(), limit);
    doingNow.store(next);
    armWatchdog(limit, watchdogLines[next], watchdogExitStatus);
}

void finishedWith(int status) {
    finishedStatus.store(status);
}

void catchStops() {
    setWatchdogLastWords([] {
        if (finishedStatus.load() < 0 && !stopping.exchange(true)) {
            writeFilesNow();
        }
    });
#ifdef _WIN32
    SetUnhandledExceptionFilter(crashFilter);
    for (const int signal : {SIGABRT, SIGINT, SIGTERM}) {
        std::signal(signal, stopSignal);
    }
#else
    // A crash may come of a stack run out: the handler has a stack of its own, which outlives the
    // call that installs it (static, for the process's handlers).
    static char alternateStack[64 * 1024];
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    for (const auto& s : crashSignals) {
        handle(s.signal, crashSignal, SA_ONSTACK);
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        handle(signal, stopSignal, SA_RESETHAND | SA_NODEFER);
    }
#endif
}
