// The watchdog: ends the process when GL has not returned from a piece of work in time.
#pragma once

// Ends the process with `status` and `message` (one line) on standard error, unless
// disarmWatchdog comes first, `seconds` from now. Arming again starts the wait anew. `message`
// must stay valid until the watchdog is disarmed or armed again.
void armWatchdog(int seconds, const char* message, int status);
void disarmWatchdog();
// Called when the watchdog fires, after its line and before the process ends, from wherever the
// timer fires (a signal handler on Linux): it may only do what a signal handler may.
void setWatchdogLastWords(void (*lastWords)());

// How long one piece of GL work may take before the program gives up, and the exit status then.
extern const int watchdogSeconds;
extern const int watchdogExitStatus;
// The limit in force: watchdogSeconds, or fewer where KESTRO_WATCHDOG_SECONDS names a whole
// number from 1 to watchdogSeconds (a driver known to hang need not cost a whole minute).
int watchdogLimit();
