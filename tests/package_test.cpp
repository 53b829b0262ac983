// The release packages as a user gets them: the Debian package's files, dependencies and lintian's
// verdict, its programs run from the unpacked package, and the Windows zip.
#include "support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef KESTRO_PACKAGE_DIR
#error KESTRO_PACKAGE_DIR names the folder the packages are in
#endif

namespace {

const std::string version = KESTRO_VERSION;
const std::string deb =
    std::string(KESTRO_PACKAGE_DIR) + "/kestro-readspeed_" + version + "_amd64.deb";
const std::string zip =
    std::string(KESTRO_PACKAGE_DIR) + "/kestro-readspeed-" + version + "-windows-x64.zip";

// Runs a command to its end; fails the test unless it exits with 0.
std::string outputOf(const std::vector<std::string>& command) {
    std::string output;
    std::string errors;
    const int status = runCommand(command, output, errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command[0] << ": " << errors;
    return output;
}

// The files below the repository's docs/, as paths below it, sorted.
std::vector<std::string> documentFiles(const std::string& below = "") {
    std::vector<std::string> files;
    DIR* dir = opendir((std::string(PROJECT_DOCS) + "/" + below).c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << "no " << PROJECT_DOCS << "/" << below;
        return files;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            for (const std::string& inner : documentFiles(below + name + "/")) {
                files.push_back(inner);
            }
        } else {
            files.push_back(below + name);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// The documents' Markdown, which the zip carries as Windows text.
bool isMarkdown(const std::string& path) {
    return path.size() > 3 && path.compare(path.size() - 3, 3, ".md") == 0;
}

// The package unpacked once, into a folder of its own: nothing is installed system-wide.
const std::string& unpacked() {
    static const std::string dir = [] {
        const std::string into = makeSharedTempDir();
        outputOf({"/usr/bin/dpkg-deb", "-x", deb, into});
        return into;
    }();
    return dir;
}

TEST(DebianPackage, holdsTheProgramsManualPagesAndDocumentation) {
    std::vector<std::string> files;
    for (const std::string& line : linesOf(outputOf({"/usr/bin/dpkg-deb", "-c", deb}))) {
        if (line[0] != 'd') {
            files.push_back(line.substr(line.find("./") + 1));
        }
    }
    std::vector<std::string> expected = {
        "/usr/bin/kestro-compare",
        "/usr/bin/kestro-readspeed",
        "/usr/bin/kestro-sweep",
        "/usr/share/doc/kestro-readspeed/README.md",
        "/usr/share/doc/kestro-readspeed/changelog.gz",
        "/usr/share/doc/kestro-readspeed/copyright",
        "/usr/share/man/man1/kestro-compare.1.gz",
        "/usr/share/man/man1/kestro-readspeed.1.gz",
        "/usr/share/man/man1/kestro-sweep.1.gz",
    };
    // The documents the README links to, beside it, as they are in the repository.
    const std::vector<std::string> documents = documentFiles();
    ASSERT_FALSE(documents.empty());
    for (const std::string& document : documents) {
        expected.push_back("/usr/share/doc/kestro-readspeed/docs/" + document);
        EXPECT_EQ(readFile(unpacked() + "/usr/share/doc/kestro-readspeed/docs/" + document),
                  readFile(std::string(PROJECT_DOCS) + "/" + document))
            << document;
    }
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    const std::string copyright =
        readFile(unpacked() + "/usr/share/doc/kestro-readspeed/copyright");
    EXPECT_NE(copyright.find("License: Expat\n MIT License\n .\n Copyright (c) 2026 Kestro\n"),
              std::string::npos)
        << copyright;
}

TEST(DebianPackage, dependsOnWhatTheProgramsLinkAndCarriesTheVersion) {
    EXPECT_EQ(outputOf({"/usr/bin/dpkg-deb", "-f", deb, "Version"}), version + "\n");
    const std::string depends = outputOf({"/usr/bin/dpkg-deb", "-f", deb, "Depends"});
    for (const char* library :
         {"libc6 ", "libstdc++6 ", "libglut3.12 ", "libopengl0", "libglx0", "libegl1"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
}

TEST(DebianPackage, lintianFindsNoErrorOrWarning) {
    std::string output;
    std::string errors;
    // lintian leaves temporary files behind: they go to a folder of the test's own.
    runCommand({"/usr/bin/env", "TMPDIR=" + makeTempDir(), "/usr/bin/lintian",
                "--tag-display-limit", "0", deb},
               output, errors);
    for (const std::string& line : linesOf(output + errors)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    }
}

TEST(DebianPackage, manualPagesFormatWithoutWarnings) {
    for (const std::string page : {"kestro-readspeed", "kestro-compare", "kestro-sweep"}) {
        std::string output;
        std::string errors;
        const int status = runCommand({"/usr/bin/man", "--warnings", "-l",
                                       unpacked() + "/usr/share/man/man1/" + page + ".1.gz"},
                                      output, errors);
        EXPECT_EQ(status, 0) << page;
        EXPECT_EQ(errors, "") << page;
        EXPECT_NE(output.find(page + " - "), std::string::npos) << output.substr(0, 300);
        EXPECT_NE(output.find(version), std::string::npos) << page;
    }
}

TEST(DebianPackage, theUnpackedProgramsRun) {
    const std::string bin = unpacked() + "/usr/bin";
    EXPECT_EQ(outputOf({bin + "/kestro-compare", "--version"}), version + "\n");
    EXPECT_EQ(outputOf({bin + "/kestro-sweep", "--version"}), version + "\n");
    const std::string table =
        outputOf({bin + "/kestro-compare", std::string(KESTRO_FIXTURES) + "/full.txt"});
    EXPECT_EQ(table.rfind("measurement", 0), 0u) << table;

    startPrivateXServer();
    ProgramRun run = startRun(
        [&](const std::string&) { return std::vector<std::string>{bin + "/kestro-readspeed"}; });
    ASSERT_TRUE(waitForFirstResult(run, 120.0));
    sendKey("Escape");
    const int status = waitForExit(run.pid, 120.0);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(run.errorsPath);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<Result> results;
    ASSERT_TRUE(resultsAfter(readFile(run.workDir + "/KestroReadSpeed.txt"),
                             expectedHeader(queryGlStrings(), true), results));
    EXPECT_GE(results.size(), 1u);
}

TEST(WindowsZip, holdsTheProgramsTheReadmeAndTheDocumentsAsWindowsText) {
    std::string listing =
        "kestro-readspeed.exe\nkestro-compare.exe\nkestro-sweep.exe\nREADME.txt\n";
    for (const std::string& document : documentFiles()) {
        listing += "docs/" + document + "\n";
        const std::string inZip = outputOf({"/usr/bin/unzip", "-p", zip, "docs/" + document});
        const std::string original = readFile(std::string(PROJECT_DOCS) + "/" + document);
        if (isMarkdown(document)) {
            EXPECT_EQ(countOf(inZip, "\n"), countOf(inZip, "\r\n")) << document;
            EXPECT_EQ(inZip.size() - countOf(inZip, "\r"), original.size()) << document;
        } else {
            EXPECT_EQ(inZip, original) << document;
        }
    }
    EXPECT_EQ(outputOf({"/usr/bin/zipinfo", "-1", zip}), listing);
    const std::string readme = outputOf({"/usr/bin/unzip", "-p", zip, "README.txt"});
    EXPECT_EQ(readme.rfind("# Kestro read speed\r\n", 0), 0u);
    EXPECT_EQ(countOf(readme, "\n"), countOf(readme, "\r\n"));
    EXPECT_EQ(readme.size() - countOf(readme, "\r"), readFile(PROJECT_README).size());
}

} // namespace
