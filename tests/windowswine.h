// What the Wine tests of the Windows build (windows_e2e_test) share: the build's files, Wine's
// paths, runs under Wine, and the fixture that keeps one Wine prefix for the whole test program.
#pragma once

#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A file of the Windows build.
std::string windowsPath(const std::string& name);
// Wine's name for a Unix path: drive Z: is the root.
std::string wineDrivePath(const std::string& unixPath);
std::string withoutCarriageReturns(std::string text);
// Runs `wine PROGRAM ARGS...`; returns the exit code, or -1 when it did not exit normally.
int runUnderWine(std::vector<std::string> command, std::string& output, std::string& errors);

class Windows : public ::testing::Test {
  protected:
    // One Wine prefix for the whole test run: Wine's first start takes several seconds.
    static void SetUpTestSuite();
    // The prefix goes with its folder when the test program ends.
    static void TearDownTestSuite();

    // Starts kestro-readspeed.exe by Wine, with the stand-in Notepad beside it and `environment`'s
    // entries added to its environment.
    static ProgramRun startWindowsProgram(const std::vector<std::string>& environment = {});

    static std::string prefix;
    static GlStrings strings;      // as a Windows program sees them through Wine
    static GlStrings linuxStrings; // as a Linux program sees them from the same Mesa
};
