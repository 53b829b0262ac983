// Helpers for tests that run the real program: a private X server, processes, files, captures.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starts Xvfb on a free display and points DISPLAY at it; stopped when the test process ends.
// `options` go to Xvfb as well (+iglx, say).
void startPrivateXServer(const std::vector<std::string>& options = {});
// Mesa's indirect GLX client crashes now and then in a read, or never returns from making a
// context, on a busy machine: about one run in a hundred (bench/sweep-indirect.sh counts them).
// Tests of indirect GLX give a run so ended this many tries, each on a fresh X server.
constexpr int indirectGlxTries = 3;
// Stops it now, as an X server that goes away under its clients.
void stopPrivateXServer();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, bool executable = false);
bool fileExists(const std::string& path);
// A new empty directory under the system's temporary folder ($TMPDIR, or /tmp), named
// kestro-test-*. It is removed with all it holds when the test that made it ends, passed or
// failed; one made outside a test (a suite's set-up), when the test program ends. With
// KESTRO_KEEP_TEST_DIRS=1 in the environment it is kept, and standard error says where.
std::string makeTempDir();
// The same, kept until the test program ends: for what the tests of one program share.
std::string makeSharedTempDir();

struct ProgramRun {
    std::string workDir;     // the program's working directory, where the report lands
    std::string consolePath; // where its standard output goes, outside workDir
    std::string errorsPath;  // where its standard error goes
    std::string viewerLog;   // what the fake text viewer recorded
    std::string viewedCopy;  // the copy of the file the fake viewer was given
    pid_t pid = -1;
};

// Starts a program in a fresh working directory `workDir`, beside an empty folder `bin` that comes
// first on PATH: `install(bin)` puts a text viewer (and whatever else the run needs) there and
// returns the command line to run. `environment` adds NAME=VALUE entries; `prepare` may put files
// into the working directory first.
ProgramRun startRun(const std::function<std::vector<std::string>(const std::string&)>& install,
                    const std::vector<std::string>& environment = {},
                    const std::function<void(const std::string&)>& prepare = nullptr);
// Starts kestro-readspeed in a fresh working directory, with a fake xdg-open first on PATH.
// `environment` adds NAME=VALUE entries (LD_PRELOAD, for instance); `prepare` may put files
// into the working directory first.
ProgramRun startProgram(const std::vector<std::string>& environment = {},
                        const std::function<void(const std::string&)>& prepare = nullptr);
// The environment entry that makes each measurement a fifth of a second instead of three, for the
// whole runs whose checks need no whole measurement (their count, texts and faults).
extern const char* const shortMeasurements;
// Waits for the process to end; returns its wait status, or -1 after `seconds`.
int waitForExit(pid_t pid, double seconds);
// Polls until `ready` holds or `seconds` pass; returns whether it held.
bool waitUntil(const std::function<bool()>& ready, double seconds);
// Runs "xdotool COMMAND WINDOW AFTER" on the window whose name matches `windowName`, once it
// exists; gives what xdotool printed.
std::string xdotool(const std::string& command, const std::string& windowName = "kestro-readspeed$",
                    const std::string& after = "");
// Sends a key by xdotool to the window whose name matches `windowName`, the program's by default.
void sendKey(const std::string& key, const std::string& windowName = "kestro-readspeed$");

// A run's standard error without the lines that name a measurement whose reads were not the
// frame drawn (llvmpipe's front buffer gives one for each front measurement).
std::string withoutReadChecks(const std::string& errors);

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);
// A table's cells: runs of text three or more spaces apart.
std::vector<std::string> cellsOf(const std::string& row);
// The fields of one CSV line, unquoted.
std::vector<std::string> csvFields(const std::string& line);

// How many times `needle` occurs in `haystack`.
int countOf(const std::string& haystack, const std::string& needle);

struct Capture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // row-major from the top-left, 3 bytes a pixel
    // Colour at window coordinates with the origin at the bottom-left, as the program draws.
    const unsigned char* at(int x, int yFromBottom, int windowHeight = 300) const;
};
// The top-left corner of the screen, where the window sits, captured with xwd.
Capture captureScreen();

// What a context made as the program makes it reports.
struct GlStrings {
    std::string vendor, version, renderer, extensions;
};
// `command` runs the helper that prints them; by default the Linux one.
GlStrings queryGlStrings(const std::string& command = "");
// The report's header as the program writes it to the file (with the extension block) or to
// the console (without it). This and parseResults spell the report's text out themselves: they
// are what checks, byte for byte, that the format's owner (reportformat/) writes it unchanged.
std::string expectedHeader(const GlStrings& strings, bool withExtensions);

// Reports built from the report's own format (reportformat/), for tests that only need a valid
// report to feed kestro-compare: the header without the extension block, up to the back-buffer
// heading; and one result line, with figures given as text as a report would show them.
std::string reportHeaderText(const std::string& vendor, const std::string& version,
                             const std::string& renderer);
std::string resultText(int formatNumber, const std::string& mpix, const std::string& mb);

// One result as the report shows it.
struct Result {
    int phase;       // 0 back buffer, 1 front buffer
    int format;      // 1..4
    int error;       // the ERROR line ahead of it, or 0
    double mpix, mb; // the two figures
};
// Splits a report or console text at the header; fails when the header is not exact.
::testing::AssertionResult afterHeader(const std::string& text, const std::string& header,
                                       std::string& tail);
// Afterwards: the results that follow an exact `header` in `text`, and the text after the header.
::testing::AssertionResult resultsAfter(const std::string& text, const std::string& header,
                                        std::vector<Result>& results, std::string* tail = nullptr);
// Waits until the run's report holds its first result.
bool waitForFirstResult(const ProgramRun& run, double seconds);
// Reads the results that follow the header, one after the other, with the front-buffer heading
// between the fourth and the fifth. Fails on anything else, an unfinished line included.
::testing::AssertionResult parseResults(const std::string& tail, std::vector<Result>& results);

// Sends this process's standard output to `path`; returns what restoreStdout puts back.
int redirectStdout(const std::string& path);
void restoreStdout(int saved);

// Runs a program to its end; returns its wait status, with its output and errors.
int runCommand(const std::vector<std::string>& argv, std::string& output, std::string& errors);

// Paths of what the build made.
std::string programPath();
std::string helperPath(const std::string& name);
