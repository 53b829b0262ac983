// The Windows build's files and runs under Wine, and the fixture of its tests (windowswine.h).
#include "windowswine.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#ifndef KESTRO_WINDOWS_BUILD
#error KESTRO_WINDOWS_BUILD names the Windows build directory
#endif

namespace {

const std::string windowsBuild = KESTRO_WINDOWS_BUILD;

} // namespace

std::string windowsPath(const std::string& name) {
    return windowsBuild + "/" + name;
}

std::string wineDrivePath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

std::string withoutCarriageReturns(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

int runUnderWine(std::vector<std::string> command, std::string& output, std::string& errors) {
    command.insert(command.begin(), "/usr/bin/wine");
    const int status = runCommand(command, output, errors);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Windows::SetUpTestSuite() {
    startPrivateXServer();
    const std::string shared = makeTempDir();
    prefix = shared + "/wine";
    setenv("WINEPREFIX", prefix.c_str(), 1);
    // Wine's server keeps its socket in a folder of its own under TMPDIR, and leaves it there:
    // it goes with the prefix. The tests' own folders stay where they were.
    const std::string wineTemp = shared + "/tmp";
    ASSERT_EQ(mkdir(wineTemp.c_str(), 0700), 0);
    setenv("TMPDIR", wineTemp.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    // No Mono or Gecko installer: the programs need neither.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    ASSERT_EQ(std::system("wineboot --init >/dev/null 2>&1 && wineserver --wait"), 0);
    strings = queryGlStrings("wine " + windowsPath("tests/windows/glstrings.exe") + " 2>/dev/null");
    linuxStrings = queryGlStrings();
}

void Windows::TearDownTestSuite() {
    // A server already gone is no fault of the tests.
    const int killed = std::system("wineserver --kill >/dev/null 2>&1");
    static_cast<void>(killed);
}

ProgramRun Windows::startWindowsProgram(const std::vector<std::string>& environment) {
    return startRun(
        [](const std::string& bin) {
            writeFile(bin + "/kestro-readspeed.exe", readFile(windowsPath("kestro-readspeed.exe")));
            writeFile(bin + "/notepad.exe", readFile(windowsPath("tests/windows/notepad.exe")));
            return std::vector<std::string>{"wine", bin + "/kestro-readspeed.exe"};
        },
        environment);
}

std::string Windows::prefix;
GlStrings Windows::strings;
GlStrings Windows::linuxStrings;
