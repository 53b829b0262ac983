// scripts/install-deps.sh when another package manager holds apt's lock, with apt-get, dpkg-query
// and id stood in for by small scripts first on PATH: it waits and says so, goes on once the lock
// is free, and fails in one line when it is not freed in time.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

struct Install {
    int status = -1;
    std::string errors;
    std::string calls; // apt-get's arguments, a line a call
};

// Runs install-deps.sh with apt's lock held for the first `lockedCalls` calls of apt-get, which
// then fails with `failure` ("" for none).
Install installWithLock(int lockedCalls, const std::string& wait, const std::string& failure) {
    const std::string bin = makeTempDir();
    const std::string log = bin + "/calls";
    writeFile(bin + "/dpkg-query", "#!/bin/sh\nexit 1\n", true); // nothing is installed
    writeFile(bin + "/id", "#!/bin/sh\necho 0\n", true);         // as root
    writeFile(
        bin + "/apt-get",
        "#!/bin/sh\n"
        "echo \"$*\" >>'" +
            log +
            "'\n"
            "calls=$(wc -l <'" +
            log +
            "')\n"
            "if [ \"$calls\" -le " +
            std::to_string(lockedCalls) +
            " ]; then\n"
            "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process "
            "4242 (unattended-upgr)' >&2\n"
            "  exit 100\n"
            "fi\n" +
            (failure.empty() ? "" : "echo '" + failure + "' >&2\nexit 100\n"),
        true);
    Install install;
    std::string output;
    install.status = runCommand(
        {"/usr/bin/env", "PATH=" + bin + ":/usr/bin:/bin", "KESTRO_APT_LOCK_WAIT=" + wait,
         "/bin/bash", std::string(KESTRO_SOURCE_DIR) + "/scripts/install-deps.sh", "run"},
        output, install.errors);
    install.calls = readFile(log);
    return install;
}

const char* const waiting = "install-deps: waiting up to ";

TEST(InstallDeps, waitsForAnotherPackageManagerThenInstalls) {
    const Install install = installWithLock(2, "300", "");
    ASSERT_TRUE(WIFEXITED(install.status));
    EXPECT_EQ(WEXITSTATUS(install.status), 0) << install.errors;
    EXPECT_EQ(countOf(install.errors, waiting), 1) << install.errors;
    EXPECT_NE(install.errors.find("seconds for another package manager (held by process 4242 "
                                  "(unattended-upgr)) to release apt's lock"),
              std::string::npos)
        << install.errors;
    // The update is tried until the lock is free, then the install.
    const std::vector<std::string> calls = linesOf(install.calls);
    ASSERT_EQ(calls.size(), 4u) << install.calls;
    EXPECT_EQ(calls[2], "update -qq");
    EXPECT_EQ(calls[3].rfind("install -y -qq --no-install-recommends g++ ", 0), 0u) << calls[3];
}

TEST(InstallDeps, failsInOneLineWhenTheLockIsNotFreedInTime) {
    const Install install = installWithLock(1000, "1", "");
    ASSERT_TRUE(WIFEXITED(install.status));
    EXPECT_EQ(WEXITSTATUS(install.status), 1);
    EXPECT_EQ(linesOf(install.errors).back(),
              "install-deps: another package manager (held by process 4242 (unattended-upgr)) has "
              "held apt's lock for 1 seconds; run this again once it is done");
    EXPECT_EQ(install.calls.find("install "), std::string::npos) << install.calls;
}

// Any other failure of apt-get is its own, shown at once, and not waited on.
TEST(InstallDeps, otherFailuresEndItAtOnce) {
    const Install install = installWithLock(0, "300", "E: Unable to locate package g++");
    ASSERT_TRUE(WIFEXITED(install.status));
    EXPECT_EQ(WEXITSTATUS(install.status), 100);
    EXPECT_EQ(install.errors.find(waiting), std::string::npos) << install.errors;
    EXPECT_NE(install.errors.find("E: Unable to locate package g++"), std::string::npos);
    EXPECT_EQ(linesOf(install.calls).size(), 1u) << install.calls;
}

} // namespace
