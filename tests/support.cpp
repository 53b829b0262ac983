// Helpers for tests that run the real program: a private X server, processes, files, captures.
#include "support.h"

#include "reportformat/reportformat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#ifndef KESTRO_BUILD_DIR
#error KESTRO_BUILD_DIR names the build directory
#endif

// The Xvfb child's pid, or -1 when none is tracked. startPrivateXServer, stopPrivateXServer and
// the atexit hook all share it, and each start first stops the previous server.
static pid_t xServerPid = -1;

// Sends SIGTERM, then reaps the child, so the server is gone and leaves no zombie before this
// returns. Resetting the pid makes a second call do nothing, such as the atexit call after a test
// has already stopped the server.
void stopPrivateXServer() {
    if (xServerPid > 0) {
        kill(xServerPid, SIGTERM);
        waitpid(xServerPid, nullptr, 0);
        xServerPid = -1;
    }
}

// With -displayfd, Xvfb picks a free display and writes its number and a newline to the given
// descriptor. The parent reads that number through the pipe, so this call returns only after the
// server has announced itself.
void startPrivateXServer(const std::vector<std::string>& options) {
    stopPrivateXServer(); // a test that tries again starts afresh
    int fds[2];
    if (pipe(fds) != 0) {
        std::abort();
    }
    xServerPid = fork();
    if (xServerPid == 0) {
        close(fds[0]);
        // Drops LD_PRELOAD so that a preload set in this process's environment does not reach the
        // X server.
        unsetenv("LD_PRELOAD");
        int devNull = open("/dev/null", O_RDWR);
        // Xvfb's own messages go to /dev/null so they do not mix into the test's output.
        dup2(devNull, 1);
        dup2(devNull, 2);
        std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "1024x768x24",
                                         "-nolisten", "tcp"};
        // Caller options are appended after the defaults, e.g. {"+iglx"}.
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> args;
        for (std::string& a : argv) {
            // execvp wants non-const char*. The strings live in argv, which stays alive until exec
            // replaces the process.
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit with 127 marks a failed exec. It skips the atexit handlers and stdio buffers
        // copied from the parent, so the child never runs stopPrivateXServer itself.
        _exit(127);
    }
    // The parent closes its write end. If Xvfb dies without writing, read then sees end-of-file
    // instead of blocking for ever.
    close(fds[1]);
    std::string number;
    char c = 0;
    // Reads byte by byte up to the newline. For example, "3\n" gives number "3" and DISPLAY ":3".
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    // An empty number means exec failed or the server died before writing.
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        std::abort();
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Asks Mesa for its software renderer, as the virtual server has no GPU.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The static local registers the atexit hook only on the first call, however often tests
    // restart the server.
    static const bool stopAtExit = std::atexit(stopPrivateXServer) == 0;
    (void)stopAtExit;
}

// Reads in binary so CR LF endings survive. A file that is missing or not yet written gives an
// empty string, which the wait loops treat as not ready.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and writes in binary. Mode 0755 lets the file run as a program, as the fake xdg-open
// must.
void writeFile(const std::string& path, const std::string& text, bool executable) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable) {
        chmod(path.c_str(), 0755);
    }
}

// True for any entry stat can reach, directories included.
bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Folders to remove when the current test ends, and when the test program ends.
static std::vector<std::string> testDirs;
static std::vector<std::string> programDirs;

// Folders are reported, not removed, when KESTRO_KEEP_TEST_DIRS is set to anything but empty or
// "0": "1" keeps them, "0" removes them. Each folder otherwise gets up to 50 attempts 100 ms
// apart, about five seconds.
static void removeDirs(std::vector<std::string>& dirs, const std::string& madeBy) {
    const char* keep = std::getenv("KESTRO_KEEP_TEST_DIRS");
    for (const std::string& dir : dirs) {
        if (keep != nullptr && *keep != '\0' && std::string(keep) != "0") {
            std::fprintf(stderr, "KESTRO_KEEP_TEST_DIRS: kept %s, made by %s\n", dir.c_str(),
                         madeBy.c_str());
            continue;
        }
        // A helper the test started (a browser, Wine) may still be writing its last files.
        for (int attempt = 0; attempt < 50 && fileExists(dir); ++attempt) {
            // The error_code overload keeps remove_all from throwing when entries change
            // underneath it; the loop simply checks again.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
            if (fileExists(dir)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (fileExists(dir)) {
            std::fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }
    // Clearing the list stops the program-end pass from handling the same folders a second time.
    dirs.clear();
}

namespace {

class TempDirRemover : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        // The label "Suite.Name" tells a kept folder's reader which test made it.
        removeDirs(testDirs, std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        // testDirs is swept again at program end for any folders still listed.
        removeDirs(testDirs, "the test program");
        removeDirs(programDirs, "the test program");
    }
};

// Installed as the test program starts, by any test program that can make a folder.
const bool tempDirRemoverInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempDirRemover);
    // gtest's listener list takes ownership of the appended object. makeTempDir reads this flag;
    // before it is initialised it is false, and folders go to programDirs.
    return true;
}();

} // namespace

// mkdtemp replaces the XXXXXX in place and creates the folder; failure aborts the test program.
// The path is recorded in `owner` before being returned, so it is always cleaned up.
static std::string newTempDir(std::vector<std::string>& owner) {
    // Taken once: a test may point TMPDIR elsewhere for the programs it starts.
    static const std::string base =
        std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = base + "/kestro-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    owner.push_back(pattern);
    return pattern;
}

// current_test_info is null outside a running test, e.g. in a suite's set-up, so such folders last
// until the program ends.
std::string makeTempDir() {
    const bool inTest = ::testing::UnitTest::GetInstance()->current_test_info() != nullptr;
    return newTempDir(inTest && tempDirRemoverInstalled ? testDirs : programDirs);
}

// Goes to programDirs whether or not a test is running, so the folder outlives the test that made
// it.
std::string makeSharedTempDir() {
    return newTempDir(programDirs);
}

// Records its arguments and working directory, whether the report was still open in the
// process that started it, and keeps a copy of the file it was given.
static const char* const fakeViewer = R"sh(#!/bin/sh
here=$(dirname "$0")
open=0
for fd in /proc/$PPID/fd/*; do
  case "$(readlink "$fd" 2>/dev/null)" in *KestroReadSpeed.txt) open=1 ;; esac
done
{
  echo "argc=$#"
  for a in "$@"; do echo "arg=$a"; done
  echo "cwd=$(pwd)"
  echo "report-open=$open"
} >> "$here/viewer.log"
# The copy lands under its name whole: a test that sees the name reads every byte.
[ -f "$1" ] && cp "$1" "$here/viewed.tmp" 2>/dev/null && mv "$here/viewed.tmp" "$here/viewed.txt"
exit 0
)sh";

// The order matters: the folders are made, `install` fills bin, and `prepare` fills workDir, all
// before the fork, so the child sees every file. The console and error files sit beside workDir,
// so the working directory holds only what the program writes. The call does not wait; callers
// pair it with waitForExit.
ProgramRun startRun(const std::function<std::vector<std::string>(const std::string&)>& install,
                    const std::vector<std::string>& environment,
                    const std::function<void(const std::string&)>& prepare) {
    ProgramRun run;
    const std::string base = makeTempDir();
    run.workDir = base + "/work";
    const std::string bin = base + "/bin";
    mkdir(run.workDir.c_str(), 0755);
    mkdir(bin.c_str(), 0755);
    const std::vector<std::string> command = install(bin);
    run.consolePath = base + "/console.txt";
    run.errorsPath = base + "/errors.txt";
    // These paths are in bin because the fake viewer writes beside its own script.
    run.viewerLog = bin + "/viewer.log";
    run.viewedCopy = bin + "/viewed.txt";
    if (prepare) {
        prepare(run.workDir);
    }

    // Computed before the fork, with bin first so the installed viewer shadows any system one.
    // When PATH is unset, /usr/bin follows bin.
    const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    run.pid = fork();
    if (run.pid == 0) {
        // Exit status 126 marks a failed chdir, distinct from 127 for a failed exec.
        if (chdir(run.workDir.c_str()) != 0) {
            _exit(126);
        }
        int console = open(run.consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(console, 1);
        int errors = open(run.errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, 2);
        setenv("PATH", path.c_str(), 1);
        // putenv keeps the pointer it is given, so each entry is duplicated. Entries are applied
        // after PATH is set, so a PATH= entry replaces the computed one.
        for (const std::string& entry : environment) {
            putenv(strdup(entry.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : command) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        // execvp searches the new PATH, so a bare command name resolves to a file `install` put in
        // bin.
        execvp(args[0], args.data());
        _exit(127);
    }
    return run;
}

// Installs fakeViewer as bin/xdg-open, so the program's attempt to open its report is logged
// instead of starting a real viewer.
ProgramRun startProgram(const std::vector<std::string>& environment,
                        const std::function<void(const std::string&)>& prepare) {
    return startRun(
        [](const std::string& bin) {
            writeFile(bin + "/xdg-open", fakeViewer, true);
            return std::vector<std::string>{programPath()};
        },
        environment, prepare);
}

// Polls with WNOHANG. On timeout the child is killed with SIGKILL and reaped, and -1 is returned,
// so a hung program fails the test instead of stalling it. Otherwise the raw wait status is
// returned, for WIFEXITED and WEXITSTATUS.
int waitForExit(pid_t pid, double seconds) {
    int status = -1;
    const bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return status;
}

bool waitUntil(const std::function<bool()>& ready, double seconds) {
    // steady_clock ignores wall-clock changes. `ready` is always called at least once, even with
    // zero seconds; 10 seconds gives about 500 polls at 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// popen runs the command through /bin/sh, and the output is read to end-of-file. If popen fails,
// the result is empty; the command's exit status is not returned.
static std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[256];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, got);
        }
        pclose(pipe);
    }
    return output;
}

std::string xdotool(const std::string& command, const std::string& windowName,
                    const std::string& after) {
    // The window is titled with the program's path; each test has an X server of its own.
    std::string window;
    waitUntil(
        [&] {
            std::istringstream ids(
                commandOutput("xdotool search --name '" + windowName + "' 2>/dev/null"));
            // Takes the first whitespace-separated id that the search printed. Extraction fails,
            // and polling continues, while none exists.
            return static_cast<bool>(ids >> window);
        },
        10.0);
    // 2>&1 puts xdotool's errors into the returned text, where a failing test can show them.
    return commandOutput("xdotool " + command + " " + window + " " + after + " 2>&1");
}

void sendKey(const std::string& key, const std::string& windowName) {
    // Produces "xdotool key --window ID KEY".
    xdotool("key --window", windowName, key);
}

std::string withoutReadChecks(const std::string& errors) {
    std::istringstream lines(errors);
    std::string kept;
    // Every kept line gets a "\n", even a last line that had none.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("; this figure does not measure a real read") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

// getline strips "\n" but not "\r". A trailing newline adds no empty last line: "a\nb\n" gives
// {"a","b"}, while "a\n\nb" gives {"a","","b"}.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// The most significant byte comes first: bytes 00 00 04 00 give 1024. Callers check that the four
// bytes exist.
static unsigned int bigEndian32(const std::string& data, std::size_t offset) {
    unsigned int value = 0;
    for (int i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(data[offset + i]);
    }
    return value;
}

// Returns the position of the lowest set bit: a mask of 0xff0000 gives 16, and a zero mask gives
// 0.
static int lowestBit(unsigned int mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

Capture captureScreen() {
    const std::string data = commandOutput("xwd -root -silent");
    Capture capture;
    // Without xwd or a server the output is short or empty, and the capture stays 0 by 0. The
    // fixed fields read below all end before byte 100.
    if (data.size() < 100) {
        return capture;
    }
    // The XWD header: big-endian 32-bit fields, then a colour map of 12-byte entries.
    const unsigned int headerSize = bigEndian32(data, 0);
    const unsigned int width = bigEndian32(data, 16);
    const unsigned int height = bigEndian32(data, 20);
    const unsigned int byteOrder = bigEndian32(data, 28);
    const unsigned int bitsPerPixel = bigEndian32(data, 44);
    const unsigned int bytesPerLine = bigEndian32(data, 48);
    const unsigned int masks[3] = {bigEndian32(data, 56), bigEndian32(data, 60),
                                   bigEndian32(data, 64)};
    const unsigned int colours = bigEndian32(data, 76);
    // Pixels start after the header, whose size is read from the file, and the colour map. A
    // 104-byte header with 256 colours puts them at 104 + 3072 = 3176.
    const std::size_t pixels = headerSize + colours * 12;
    const unsigned int bytesPerPixel = bitsPerPixel / 8;
    // The whole pixel area must be present before any byte of it is read.
    if (data.size() < pixels + static_cast<std::size_t>(bytesPerLine) * height) {
        return capture;
    }
    capture.width = static_cast<int>(width);
    capture.height = static_cast<int>(height);
    // Always three bytes per pixel, whatever depth the server uses.
    capture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            const std::size_t at = pixels + static_cast<std::size_t>(y) * bytesPerLine +
                                   static_cast<std::size_t>(x) * bytesPerPixel;
            unsigned int pixel = 0;
            for (unsigned int b = 0; b < bytesPerPixel; ++b) {
                const unsigned int byte = static_cast<unsigned char>(data[at + b]);
                // byte_order 0 means least significant byte first. The 32-bit bytes 10 20 30 00
                // give 0x00302010 that way, and 0x10203000 the other way.
                pixel |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytesPerPixel - 1 - b));
            }
            for (int c = 0; c < 3; ++c) {
                // Each channel is masked and shifted down: with a red mask of 0xff0000, pixel
                // 0x00302010 gives red 0x30. Only the low 8 bits are kept.
                capture.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<unsigned char>((pixel & masks[c]) >> lowestBit(masks[c]));
            }
        }
    }
    return capture;
}

const unsigned char* Capture::at(int x, int yFromBottom, int windowHeight) const {
    // Flips the vertical axis: with the default height of 300, yFromBottom 0 reads screen row 299.
    // The window's top-left corner is taken to be the screen's.
    const int y = windowHeight - 1 - yFromBottom;
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
}

int redirectStdout(const std::string& path) {
    // Flushing first sends text already buffered to the old target. dup keeps the original, and
    // the file descriptor is closed once fd 1 refers to the file.
    std::fflush(stdout);
    const int saved = dup(1);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    close(file);
    return saved;
}

void restoreStdout(int saved) {
    // Flushes what was written while redirected into the file before fd 1 is switched back. The
    // saved descriptor is closed, so each value from redirectStdout can be restored only once.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

// execv does no PATH search, so argv[0] must be a path. The output files live in a temporary
// folder, and waitpid blocks until the program ends, with no time limit.
int runCommand(const std::vector<std::string>& argv, std::string& output, std::string& errors) {
    const std::string dir = makeTempDir();
    const pid_t pid = fork();
    if (pid == 0) {
        int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    output = readFile(dir + "/out");
    errors = readFile(dir + "/err");
    return status;
}

GlStrings queryGlStrings(const std::string& command) {
    // Reads four lines in order: vendor, version, renderer, extensions. Lines the helper did not
    // print leave their fields empty.
    std::istringstream lines(commandOutput(command.empty() ? helperPath("glstrings") : command));
    GlStrings strings;
    for (std::string* field :
         {&strings.vendor, &strings.version, &strings.renderer, &strings.extensions}) {
        std::getline(lines, *field);
        // A Windows helper's console ends its lines with CR LF.
        if (!field->empty() && field->back() == '\r') {
            field->pop_back();
        }
    }
    return strings;
}

// Written out by hand with CR LF endings. The extension block sits between the renderer line and
// the back-buffer heading only in the file form.
std::string expectedHeader(const GlStrings& strings, bool withExtensions) {
    const std::string separator = "---------------------------------\r\n";
    std::string header = "Kestro's framebuffer read speed test\r\n"
                         "Mail: readspeed@kestro.example.org\r\n"
                         "Homepage: https://kestro.example.org/readspeed/\r\n\r\n"
                         "Vendor: " +
                         strings.vendor + "\r\nVersion: " + strings.version +
                         "\r\nRenderer: " + strings.renderer + "\r\n\r\n";
    if (withExtensions) {
        header +=
            separator + "OpenGL extensions:\r\n" + strings.extensions + "\r\n" + separator + "\r\n";
    }
    // Both forms end after the heading's underline and a blank line, so the tail begins at the
    // first result.
    return header + "Frontbuffer reading speed (back)\r\n" + separator + "\r\n";
}

std::string reportHeaderText(const std::string& vendor, const std::string& version,
                             const std::string& renderer) {
    // Composed from the format's own pieces, so it follows any change there, unlike
    // expectedHeader.
    return reportIntro() + identityLine(vendorLabel, vendor.c_str()) +
           identityLine(versionLabel, version.c_str()) +
           identityLine(rendererLabel, renderer.c_str()) + reportLineEnd + phaseHeading(0);
}

std::string resultText(int formatNumber, const std::string& mpix, const std::string& mb) {
    return resultStart(formatNumber) + resultFigures(mpix, mb);
}

::testing::AssertionResult afterHeader(const std::string& text, const std::string& header,
                                       std::string& tail) {
    // compare checks only the first header.size() characters, so a shorter text fails too. `tail`
    // is set only on success.
    if (text.compare(0, header.size(), header) != 0) {
        return ::testing::AssertionFailure() << "header differs: \"" << text.substr(0, 400) << "\"";
    }
    tail = text.substr(header.size());
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult parseResults(const std::string& tail, std::vector<Result>& results) {
    // Matches an optional "ERROR n" line, a format from 01 to 04, and two figures; the character
    // class admits signs, exponents, "nan" and "inf". Each result ends with a blank line.
    static const std::regex resultLine(
        "(?:ERROR ([0-9]+)\r\n)?Format: (0[1-4]) - Speed:  ([-0-9.e+naif]+) Mpix/s  "
        "([-0-9.e+naif]+) MB/s\r\n\r\n");
    static const std::string frontHeading = "\r\n\r\nFrontbuffer reading speed (front)\r\n"
                                            "---------------------------------\r\n\r\n";
    results.clear();
    std::size_t at = 0;
    // An empty tail succeeds with no results.
    while (at < tail.size()) {
        // The front heading is accepted only right after the fourth result.
        if (results.size() == 4 && tail.compare(at, frontHeading.size(), frontHeading) == 0) {
            at += frontHeading.size();
            continue;
        }
        std::smatch match;
        const std::string rest = tail.substr(at);
        // match_continuous anchors the match at `at`, so no text can be skipped. A half-written
        // last line fails here.
        if (!std::regex_search(rest, match, resultLine, std::regex_constants::match_continuous)) {
            return ::testing::AssertionFailure()
                   << "after " << results.size() << " results, unexpected text: \""
                   << rest.substr(0, 80) << "\"";
        }
        Result result;
        // Results 1 to 4 are the back buffer and 5 to 8 the front.
        result.phase = results.size() < 4 ? 0 : 1;
        result.format = std::stoi(match[2]);
        result.error = match[1].matched ? std::stoi(match[1]) : 0;
        result.mpix = std::strtod(match[3].str().c_str(), nullptr);
        result.mb = std::strtod(match[4].str().c_str(), nullptr);
        // Formats cycle from 1 to 4: the sixth result, found when size is 5, must be format 2. The
        // size check rejects a ninth result.
        const int expectedFormat = static_cast<int>(results.size() % 4) + 1;
        if (result.format != expectedFormat || results.size() == 8) {
            return ::testing::AssertionFailure()
                   << "result " << results.size() + 1 << " is format " << result.format;
        }
        // Looks back from `at` to make sure the fifth result directly follows the heading.
        if (results.size() == 4 &&
            tail.compare(at - frontHeading.size(), frontHeading.size(), frontHeading) != 0) {
            return ::testing::AssertionFailure() << "no front-buffer heading before result 5";
        }
        results.push_back(result);
        // The whole match is consumed, trailing blank line included.
        at += static_cast<std::size_t>(match.length(0));
    }
    return ::testing::AssertionSuccess();
}

std::string programPath() {
    // The build directory is fixed at compile time; the #error above stops a build without it.
    return std::string(KESTRO_BUILD_DIR) + "/kestro-readspeed";
}

// A NAME=VALUE entry, ready for startRun's environment list.
const char* const shortMeasurements = "KESTRO_MEASURE_SECONDS=0.2";

std::string helperPath(const std::string& name) {
    return std::string(KESTRO_BUILD_DIR) + "/tests/" + name;
}

::testing::AssertionResult resultsAfter(const std::string& text, const std::string& header,
                                        std::vector<Result>& results, std::string* tail) {
    std::string rest;
    ::testing::AssertionResult split = afterHeader(text, header, rest);
    if (!split) {
        return split;
    }
    // The tail is handed back even when parsing then fails, for the test to show.
    if (tail != nullptr) {
        *tail = rest;
    }
    return parseResults(rest, results);
}

bool waitForFirstResult(const ProgramRun& run, double seconds) {
    const std::string report = run.workDir + "/KestroReadSpeed.txt";
    // Rereads the whole report every 20 ms until any result line has appeared.
    return waitUntil([&] { return readFile(report).find("Speed:") != std::string::npos; }, seconds);
}

std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < row.size()) {
        // Only runs of three or more spaces split cells: "a   b    c" gives {"a","b","c"}, and "a
        // b" stays one cell. Leading spaces stay in the first cell.
        const std::size_t gap = row.find("   ", at);
        cells.push_back(row.substr(at, gap - at));
        if (gap == std::string::npos) {
            break;
        }
        // find_first_not_of skips the rest of the gap. On trailing spaces it gives npos, which
        // ends the loop: "a   " gives {"a"}.
        at = row.find_first_not_of(' ', gap);
    }
    return cells;
}

std::vector<std::string> csvFields(const std::string& line) {
    // Starts with one empty field, so an empty line gives {""} and "a,b," gives {"a","b",""}.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes, a doubled quote is a literal one: a,"b,""c""" gives {"a", b,"c"}. Any
        // other quote toggles quoting, and carriage returns are kept.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}
