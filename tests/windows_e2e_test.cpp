// The Windows build run by Wine on a private X server: report, console, Notepad, Escape, the
// watchdog, compare, and the libraries the programs import.
#include "watchdog/watchdog.h"

#include "support.h"
#include "windowswine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Vendor, version and renderer must match the Linux run character for character.
TEST_F(Windows, wineShowsMesaWithItsOwnExtensionNamesAdded) {
    EXPECT_EQ(strings.vendor, linuxStrings.vendor);
    EXPECT_EQ(strings.version, linuxStrings.version);
    EXPECT_EQ(strings.renderer, linuxStrings.renderer);
    // Wine hands GL's extension string through and adds the WGL extensions it implements itself;
    // the report shows the string as the program's own GL gives it, WGL names included.
    std::istringstream names(strings.extensions);
    std::string name;
    std::string glNames;
    int wglNames = 0;
    // Splits on whitespace and removes the WGL_ names. The rest is rejoined with single spaces, so
    // only the names and their order are compared, not the spacing.
    while (names >> name) {
        if (name.rfind("WGL_", 0) == 0) {
            ++wglNames;
        } else {
            glNames += (glNames.empty() ? "" : " ") + name;
        }
    }
    EXPECT_GT(wglNames, 0);
    // The Linux string is normalised the same way before the comparison.
    std::istringstream linuxNames(linuxStrings.extensions);
    std::string linuxJoined;
    while (linuxNames >> name) {
        linuxJoined += (linuxJoined.empty() ? "" : " ") + name;
    }
    EXPECT_EQ(glNames, linuxJoined);
}

TEST_F(Windows, aWholeRunWritesTheReportAndOpensItInNotepad) {
    // The report, the console and Notepad need every result, not whole measurements: Linux's
    // whole run keeps the real three seconds.
    ProgramRun run = startWindowsProgram({shortMeasurements});
    const int status = waitForExit(run.pid, 300.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);

    const std::string report = readFile(run.workDir + "/KestroReadSpeed.txt");
    std::string tail;
    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(report, expectedHeader(strings, true), results, &tail));
    // A whole run gives 8 results.
    ASSERT_EQ(results.size(), 8u);
    // Indexed by format - 1, so formats 1 to 4 take 3, 4, 3 and 4 bytes per pixel. For format 2
    // with mpix 10, mb must be 40 within 40 × 2e-5 = 0.0008.
    const int bytesPerPixel[] = {3, 4, 3, 4};
    for (const Result& r : results) {
        EXPECT_EQ(r.error, 0);
        EXPECT_GT(r.mpix, 0.0);
        EXPECT_NEAR(r.mb, bytesPerPixel[r.format - 1] * r.mpix, r.mb * 2e-5);
    }
    // The console gets the report's bytes, CR LF and all, without the extension block.
    const std::string console = readFile(run.consolePath);
    EXPECT_EQ(console, expectedHeader(strings, false) + tail);
    // A doubled CR would show that line ends were converted twice.
    EXPECT_EQ(countOf(console, "\r\r"), 0);

    // The copy appears under this name only once it is complete, so its existence means every byte
    // can be read.
    ASSERT_TRUE(waitUntil([&] { return fileExists(run.viewedCopy); }, 120.0))
        << "viewer log: \"" << readFile(run.viewerLog)
        << "\", errors: " << readFile(run.errorsPath);
    // Notepad must be started with the bare report name, in the work directory as Wine names it,
    // after the report was closed.
    EXPECT_EQ(readFile(run.viewerLog), "command=notepad KestroReadSpeed.txt\ncwd=" +
                                           wineDrivePath(run.workDir) + "\nreport-closed=1\n");
    EXPECT_EQ(readFile(run.viewedCopy), report);
}

TEST_F(Windows, escapeEndsTheRunWithoutNotepad) {
    ProgramRun run = startWindowsProgram();
    ASSERT_TRUE(waitForFirstResult(run, 120.0));
    sendKey("Escape", "kestro-readspeed");
    const int status = waitForExit(run.pid, 120.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(run.errorsPath);

    std::string tail;
    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(readFile(run.workDir + "/KestroReadSpeed.txt"),
                             expectedHeader(strings, true), results, &tail));
    // Escape comes after the first result, so between one and three results are written before the
    // run ends.
    EXPECT_GE(results.size(), 1u);
    EXPECT_LE(results.size(), 3u);
    EXPECT_EQ(readFile(run.consolePath), expectedHeader(strings, false) + tail);
    // A missing viewer log means Notepad never ran.
    EXPECT_FALSE(fileExists(run.viewerLog));
}

TEST_F(Windows, theWatchdogEndsACallThatNeverReturnsAndOnlyThat) {
    const std::string message = "the watchdog ended a call that did not return";
    std::string output;
    std::string errors;
    // Under load Wine has been seen to end at once with status 1, the program never started, right
    // after the process before it was terminated: that start is tried again, and only that.
    const auto run = [&](std::vector<std::string> command) {
        int status = -1;
        output.clear();
        // Retries only while "armed" is missing, at most 3 tries; the last try's status is
        // returned.
        for (int tries = 0; tries < 3 && output.find("armed") == std::string::npos; ++tries) {
            status = runUnderWine(command, output, errors);
        }
        EXPECT_NE(output.find("armed"), std::string::npos) << errors;
        return status;
    };
    // The armed program must be ended by the watchdog with its status and message, and the
    // disarmed one must end normally with no message.
    EXPECT_EQ(run({windowsPath("tests/windows/watchdog.exe")}), watchdogExitStatus) << errors;
    EXPECT_NE(errors.find(message), std::string::npos) << errors;
    EXPECT_EQ(run({windowsPath("tests/windows/watchdog.exe"), "--disarm"}), 0) << errors;
    EXPECT_EQ(errors.find(message), std::string::npos) << errors;
}

TEST_F(Windows, compareGivesTheSameTableAsOnLinux) {
    const std::string fixtures = KESTRO_FIXTURES;
    const std::vector<std::string> reports = {fixtures + "/full.txt", fixtures + "/escape.txt",
                                              fixtures + "/rejected.txt"};
    std::string linuxOutput;
    std::string linuxErrors;
    std::vector<std::string> linuxCommand = {std::string(KESTRO_BUILD_DIR) + "/kestro-compare"};
    linuxCommand.insert(linuxCommand.end(), reports.begin(), reports.end());
    ASSERT_EQ(runCommand(linuxCommand, linuxOutput, linuxErrors), 0) << linuxErrors;

    std::string output;
    std::string errors;
    std::vector<std::string> command = {windowsPath("kestro-compare.exe")};
    command.insert(command.end(), reports.begin(), reports.end());
    ASSERT_EQ(runUnderWine(command, output, errors), 0) << errors;
    // The only allowed difference from the Linux output is the CR at each line end.
    EXPECT_EQ(withoutCarriageReturns(output), linuxOutput);
}

TEST_F(Windows, compareRefusesABadReportAsOnLinux) {
    const std::string bad = makeTempDir() + "/bad.txt";
    writeFile(bad, "hello\r\n");
    std::string linuxOutput;
    std::string linuxErrors;
    const int linuxStatus = runCommand({std::string(KESTRO_BUILD_DIR) + "/kestro-compare", bad},
                                       linuxOutput, linuxErrors);
    ASSERT_TRUE(WIFEXITED(linuxStatus));
    // The Windows build must give the same status 2 as Linux, nothing on standard output, and the
    // same errors apart from CRs.
    ASSERT_EQ(WEXITSTATUS(linuxStatus), 2);

    std::string output;
    std::string errors;
    EXPECT_EQ(runUnderWine({windowsPath("kestro-compare.exe"), bad}, output, errors), 2);
    EXPECT_EQ(output, "");
    EXPECT_EQ(withoutCarriageReturns(errors), linuxErrors);
}

TEST_F(Windows, programsImportOnlyWindowsOwnLibraries) {
    const std::vector<std::string> system = {"advapi32.dll", "gdi32.dll",    "kernel32.dll",
                                             "msvcrt.dll",   "opengl32.dll", "user32.dll",
                                             "winmm.dll",    "shell32.dll",  "ole32.dll"};
    for (const std::string program :
         {"kestro-readspeed.exe", "kestro-compare.exe", "kestro-sweep.exe"}) {
        std::string dump;
        std::string errors;
        ASSERT_EQ(runCommand({"/usr/bin/x86_64-w64-mingw32-objdump", "-p", windowsPath(program)},
                             dump, errors),
                  0)
            << errors;
        std::istringstream lines(dump);
        std::string line;
        int imports = 0;
        while (std::getline(lines, line)) {
            // objdump -p lists each import as "DLL Name: " followed by the name; the 10 skipped
            // characters are that prefix.
            const std::size_t at = line.find("DLL Name: ");
            if (at == std::string::npos) {
                continue;
            }
            std::string dll = line.substr(at + 10);
            for (char& c : dll) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            ++imports;
            EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end())
                << program << " imports " << dll;
        }
        // At least one import is required, so a dump with no import lines fails instead of passing
        // unchecked.
        EXPECT_GT(imports, 0) << program;
    }
}

} // namespace
