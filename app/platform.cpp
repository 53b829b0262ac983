// What differs between systems: the console's line ends and starting the text viewer.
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

#else
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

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

#endif
