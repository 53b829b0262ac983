// The sweep's worker processes, both sides of their pipes: the parent starts a worker (the same
// program with a worker flag), writes it lines on its standard input, reads its replies from its
// standard output with a time limit and ends it, saying how it ended; the worker takes private
// ends of the two pipes and points its own standard output at standard error. One line a message;
// what the lines say is messages.h's. It knows no graphics API.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

// The longest line either side takes: a longer one means the other side is broken.
extern const std::size_t maxWorkerLineBytes;

// A started worker as the parent holds it: plain data, so every worker started is ended by
// endWorker, which alone closes its pipes and waits for it.
struct WorkerProcess {
#ifdef _WIN32
    // HANDLEs: the process, the write end of its standard input, the read end of its output.
    void* processHandle = nullptr;
    void* toWorkerHandle = nullptr;
    void* fromWorkerHandle = nullptr;
#else
    pid_t pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
#endif
    std::string buffer;     // what was read past the last whole line
    std::string problem;    // why the last read or write took the worker for gone
    long long id = 0;       // the operating system's process id
    double startedAt = 0.0; // machineSeconds() when it was started
};

// This program's own file, as a worker is started from: "" where it cannot be known.
std::string thisProgram();
// Starts argv[0] (a path: no search, no shell) with argv as its arguments, its standard input a
// pipe from us, its standard output a pipe to us, its standard error ours. False, with why in one
// line, when it could not be started.
bool startWorker(const std::vector<std::string>& argv, WorkerProcess& worker, std::string& why);

enum WorkerRead { workerLine, workerTimedOut, workerGone };
// One line from the worker, without its line feed, within `seconds`. workerGone when its output
// ended or broke, or a line ran past maxWorkerLineBytes: `problem` says which. A line that timed
// out may still come whole later: what came of it so far is kept.
WorkerRead readWorkerLine(WorkerProcess& worker, double seconds, std::string& line);
// Writes `line` and a line feed; false, with `problem` set, when the worker is gone. Never raises
// SIGPIPE in the parent.
bool writeWorkerLine(WorkerProcess& worker, const std::string& line);
// Closes the pipes (a worker reading its input then sees it end), kills the worker first when
// `kill` is set, waits for it, and says how it ended: "" for a clean exit with status 0, "exited
// with status N", "crashed: signal 11 (SIGSEGV)" (POSIX), "crashed: exception 0xC0000005 (access
// violation)" (Windows, where abort() exits with status 3, which the text names too), or
// "killed". A worker still there a few seconds after its pipes closed is killed, and says so.
std::string endWorker(WorkerProcess& worker, bool kill);

// The worker's own side: its private ends of the pipes (C runtime file descriptors on both
// systems), and what was read past the last line.
struct WorkerChannel {
    int requests = -1;
    int replies = -1;
    std::string buffer;
};
// Takes standard input and output for the channel and then points standard output at standard
// error and standard input at nothing, so that whatever a driver or a library prints or reads can
// never touch a message. False when the descriptors could not be had.
bool takeWorkerChannel(WorkerChannel& channel);
// The next line of requests, without its line feed; blocks until it comes. False at the end of the
// input, or when a line runs past maxWorkerLineBytes.
bool readChannelLine(WorkerChannel& channel, std::string& line);
// Writes `line` and a line feed to the parent at once; false when the parent is gone (on POSIX,
// SIGPIPE ends the worker first unless it is ignored: without its parent it has nothing to do).
bool writeChannelLine(WorkerChannel& channel, const std::string& line);

// Both sides' line splitting: takes the first whole line out of `buffer` into `line`. False when
// there is none yet; `tooLong` is then set when no line feed can come in time.
bool takeBufferedLine(std::string& buffer, std::string& line, bool& tooLong);
// For the two systems' readWorkerLine: the next line already read (workerLine), none yet
// (workerTimedOut), or, with `problem` set, a line past the bound (workerGone).
WorkerRead lineReadAlready(WorkerProcess& worker, std::string& line);
// Why the worker's output ended, for `problem`.
std::string outputEnded(const WorkerProcess& worker);
