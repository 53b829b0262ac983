// Beside the Windows program under Wine: arms the program's watchdog for 2 seconds, then
// holds on, as a hung GL driver would; or disarms it first and ends normally.
#include "app/app.h"
#include "watchdog/watchdog.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    static const char message[] = "the watchdog ended a call that did not return\n";
    armWatchdog(2, message, watchdogExitStatus);
    // The test tells by this line that Wine started the program at all.
    std::puts("armed");
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "--disarm") == 0) {
        disarmWatchdog();
        Sleep(4000);
        return 0;
    }
    // Far past the limit: a watchdog that does not fire shows as a normal end.
    Sleep(30000);
    return 0;
}
