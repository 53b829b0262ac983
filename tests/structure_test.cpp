// The source tree as a newcomer meets it: the top level shows the three programs, their library
// and the project's own folders; every folder that builds something says how in its own
// CMakeLists.txt; no source file is past 600 lines. And the tests that need a quiet core are
// known to ctest as such.
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path sourceDir = KESTRO_SOURCE_DIR;
const std::size_t longestFile = 600;

// The folders below the top, hidden ones left out, and those a build or a run leaves there.
std::set<std::string> topFolders() {
    std::set<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name[0] != '.' && name.rfind("build", 0) != 0 &&
            name != "dist") {
            folders.insert(name);
        }
    }
    return folders;
}

bool isSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".c";
}

// The program's folders, as CMake lists them, and the bench and the tests with their helpers.
std::vector<std::string> codeFolders() {
    std::vector<std::string> folders =
        linesOf(readFile(std::string(KESTRO_BUILD_DIR) + "/modules.txt"));
    for (const char* folder :
         {"bench", "tests", "tests/fuzz", "tests/sanitizer", "tests/vkfault", "tests/windows"}) {
        folders.push_back(folder);
    }
    return folders;
}

TEST(Structure, theTopLevelShowsTheProgramsAndTheirLibrary) {
    // The benchmark's five folders, kestro-compare, kestro-sweep and lib/, then what is not code.
    const std::set<std::string> expected = {"app",     "measure", "report",  "state",     "status",
                                            "compare", "sweep",   "lib",     "bench",     "tests",
                                            "docs",    "man",     "scripts", "packaging", "cmake"};
    EXPECT_EQ(topFolders(), expected);
}

TEST(Structure, eachProgramAndLibraryFolderBuildsFromItsOwnCMakeLists) {
    const std::vector<std::string> modules =
        linesOf(readFile(std::string(KESTRO_BUILD_DIR) + "/modules.txt"));
    ASSERT_GT(modules.size(), 10u);
    for (const std::string& module : modules) {
        // A library's inner folders (sweep/core/apis) are built by the library's folder.
        const fs::path folder = sourceDir / module;
        const bool inner = fs::path(module).parent_path().has_parent_path();
        const fs::path owner = inner ? folder.parent_path() : folder;
        EXPECT_TRUE(fs::exists(owner / "CMakeLists.txt")) << module;
    }
    for (const char* folder : {"bench", "tests"}) {
        EXPECT_TRUE(fs::exists(sourceDir / folder / "CMakeLists.txt")) << folder;
    }
}

TEST(Structure, noSourceFileIsPastSixHundredLines) {
    int files = 0;
    for (const std::string& folder : codeFolders()) {
        for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir / folder)) {
            if (!entry.is_regular_file() || !isSource(entry.path())) {
                continue;
            }
            ++files;
            const std::vector<std::string> lines = linesOf(readFile(entry.path().string()));
            EXPECT_LE(lines.size(), longestFile) << entry.path().string();
        }
    }
    EXPECT_GT(files, 100);
}

// The tests ctest knows here, each with the properties it was given.
std::map<std::string, nlohmann::json> testsOfThisBuild() {
    std::string output;
    std::string errors;
    EXPECT_EQ(
        runCommand({KESTRO_CTEST, "--test-dir", KESTRO_BUILD_DIR, "-N", "--show-only=json-v1"},
                   output, errors),
        0)
        << errors;
    std::map<std::string, nlohmann::json> tests;
    const nlohmann::json listing = nlohmann::json::parse(output, nullptr, false);
    if (listing.is_discarded()) {
        ADD_FAILURE() << "ctest's listing is not JSON";
        return tests;
    }
    for (const nlohmann::json& test : listing["tests"]) {
        nlohmann::json properties = nlohmann::json::object();
        for (const nlohmann::json& property : test.value("properties", nlohmann::json::array())) {
            properties[property["name"].get<std::string>()] = property["value"];
        }
        tests[test["name"].get<std::string>()] = properties;
    }
    return tests;
}

// The quiet and long tests are named by hand: a name that no longer names a test would let its
// test run beside another, so each must be there, with what it was given.
TEST(Structure, theTestsThatNeedAQuietCoreAreThereAndLocked) {
    const std::map<std::string, nlohmann::json> tests = testsOfThisBuild();
    ASSERT_GT(tests.size(), 100u);
    static const std::regex line(R"(set_tests_properties\((\S+) PROPERTIES (\w+) (\w+)\))");
    const std::string schedule = readFile(std::string(KESTRO_BUILD_DIR) + "/tests/schedule.cmake");
    int named = 0;
    for (std::sregex_iterator it(schedule.begin(), schedule.end(), line), end; it != end; ++it) {
        ++named;
        const std::string name = (*it)[1];
        const auto test = tests.find(name);
        ASSERT_NE(test, tests.end()) << name << " is no test of this build";
        ASSERT_TRUE(test->second.contains((*it)[2].str())) << name;
    }
    EXPECT_GE(named, 10);
    for (const auto& [name, properties] : tests) {
        if (properties.contains("RESOURCE_LOCK")) {
            EXPECT_EQ(properties["RESOURCE_LOCK"], nlohmann::json::array({"quietcore"})) << name;
        }
    }
}

} // namespace
