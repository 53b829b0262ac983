// What differs between systems: the console's line ends, starting the text viewer, the watchdog.
#include "app/app.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

void keepConsoleBytes() {
    // In text mode the C runtime would turn the report's "\r\n" into "\r\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
}

void startTextViewer(const char* fileName) {
    const std::string commandLine = std::string("notepad ") + fileName;
    WinExec(commandLine.c_str(), SW_SHOW);
}

static HANDLE watchdogTimer = nullptr;
static const char* watchdogMessage = "";
static int watchdogStatus = 0;

static void CALLBACK watchdogExpired(void*, BOOLEAN) {
    std::fputs(watchdogMessage, stderr);
    std::fflush(stderr);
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
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

void keepConsoleBytes() {}

void startTextViewer(const char* fileName) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    // The viewer may outlive us: it must not hold on to our console or its pipes.
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(fileName), nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
}

static const char* watchdogMessage = "";
static int watchdogStatus = 0;

static void watchdogExpired(int) {
    // Only what a signal handler may call: the process may be stuck anywhere inside GL.
    const ssize_t written = write(2, watchdogMessage, std::strlen(watchdogMessage));
    static_cast<void>(written);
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
