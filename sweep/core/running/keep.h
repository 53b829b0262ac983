// Every way the sweep can stop leaves its files whole, with every case run that finished: their
// texts are kept in memory as of the last finished run, and the stops that come from outside the
// sweep's own course (the watchdog, a crash inside the driver, SIGINT, SIGTERM) write them with
// only what a signal handler may call.
#pragma once

#include <array>
#include <string>

// The files, each one output (outputs.h), in the order of its table.
enum KeptFile { keptCsv, keptJson, keptSvg, keptFileCount };

// The files asked for, by KeptFile ("" for one not asked for); before anything is kept.
void keepFilesAt(const std::array<std::string, keptFileCount>& files);
// Tries every file asked for: "" or one line saying which cannot be written.
std::string tryKeptFiles();
// From now on every stop writes these texts; they are moved from.
void keepTexts(std::string (&next)[keptFileCount]);
// Every file asked for, written from the texts kept last, each whole: to FILE.part, then renamed.
// False, with a line on standard error for each file that cannot be written, when any fails.
bool writeKeptFiles();

// What the sweep is doing now, for the line a stop prints and the watchdog's: a case's label, or
// what else holds the API or the window system ("making the window and its context"), and the
// API whose implementation it is in, as the lines name it ("OpenGL": "the OpenGL implementation
// crashed"). Arms the watchdog anew for it.
void nowDoing(const std::string& what, const char* api);
// From now on a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) prints a line naming the signal
// and what was running, writes the files kept and ends the process with crashExitStatus; SIGINT
// and SIGTERM print a line, write the files and end it as the signal would. The watchdog writes
// the files too.
void catchStops();
// Ends the sweep for a cause from outside it, such as the X server's connection lost: a line with
// `why` and what was running, the files written, then crashExitStatus (the sweep's own status once
// every file was written at the end). Only what a signal handler may call.
[[noreturn]] void stopBecause(const char* why);
// Once every file is written at the end: a crash in the driver's teardown is named as such and
// the process ends with `status`, the sweep's own.
void finishedWith(int status);

extern const int crashExitStatus;
