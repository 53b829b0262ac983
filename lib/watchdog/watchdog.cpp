// The watchdog both programs arm around GL work that may never return: a timer that ends the
// process from outside the stuck thread.
#include "watchdog/watchdog.h"

#include <cstdlib>

static const char* watchdogMessage = "";
static int watchdogStatus = 0;
static void (*watchdogLastWords)() = nullptr;

void setWatchdogLastWords(void (*lastWords)()) {
    watchdogLastWords = lastWords;
}

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

static HANDLE watchdogTimer = nullptr;

static void CALLBACK watchdogExpired(void*, BOOLEAN) {
    std::fputs(watchdogMessage, stderr);
    std::fflush(stderr);
    if (watchdogLastWords != nullptr) {
        watchdogLastWords();
    }
    // Not ExitProcess: the GL driver's DLLs would be detached while one of our threads is stuck
    // inside them.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(watchdogStatus));
}

void armWatchdog(int seconds, const char* message, int status) {
    disarmWatchdog();
    watchdogMessage = message;
    watchdogStatus = status;
    CreateTimerQueueTimer(&watchdogTimer, nullptr, watchdogExpired, nullptr,
                          static_cast<DWORD>(seconds) * 1000, 0, WT_EXECUTEONLYONCE);
}

void disarmWatchdog() {
    if (watchdogTimer != nullptr) {
        DeleteTimerQueueTimer(nullptr, watchdogTimer, nullptr);
        watchdogTimer = nullptr;
    }
}
#else
#include <signal.h>
#include <unistd.h>

#include <cstring>

static void watchdogExpired(int) {
    // Only what a signal handler may call: the process may be stuck anywhere inside GL.
    const ssize_t written = write(2, watchdogMessage, std::strlen(watchdogMessage));
    static_cast<void>(written);
    if (watchdogLastWords != nullptr) {
        watchdogLastWords();
    }
    _exit(watchdogStatus);
}

void armWatchdog(int seconds, const char* message, int status) {
    alarm(0);
    watchdogMessage = message;
    watchdogStatus = status;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = watchdogExpired;
    sigaction(SIGALRM, &action, nullptr);
    alarm(static_cast<unsigned int>(seconds));
}

void disarmWatchdog() {
    alarm(0);
}
#endif

const int watchdogSeconds = 60;
const int watchdogExitStatus = 3;

int watchdogLimit() {
    const char* text = std::getenv("KESTRO_WATCHDOG_SECONDS");
    if (text == nullptr || *text == '\0') {
        return watchdogSeconds;
    }
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (*end != '\0' || seconds < 1 || seconds > watchdogSeconds) {
        return watchdogSeconds;
    }
    return static_cast<int>(seconds);
}
