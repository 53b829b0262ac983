// The README and the documents in docs/: every relative link names a file of the repository, and
// every link to a heading names one that is there; the sweep's promise is the program's own
// sentence wherever it is given.
#include "support.h"

#include "sweep/core/deciding/answer.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string sourceDir = KESTRO_SOURCE_DIR;

// The documents, as paths below the source folder.
std::vector<std::string> documents() {
    std::vector<std::string> paths = {"README.md"};
    DIR* dir = opendir((sourceDir + "/docs").c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << "no docs folder";
        return paths;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) {
            paths.push_back("docs/" + name);
        }
    }
    closedir(dir);
    return paths;
}

// A heading's anchor as GitHub makes it: lower case, spaces to dashes, other punctuation gone.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '-' || c == '_' || u >= 0x80) {
            anchor += static_cast<char>(std::tolower(u));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

std::set<std::string> anchorsOf(const std::string& text) {
    std::set<std::string> anchors;
    bool fence = false;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("```", 0) == 0) {
            fence = !fence;
        }
        const std::size_t hashes = line.find_first_not_of('#');
        if (!fence && hashes > 0 && hashes != std::string::npos && line[hashes] == ' ') {
            anchors.insert(anchorOf(line.substr(hashes + 1)));
        }
    }
    return anchors;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

TEST(Documents, everyRelativeLinkNamesAFileAndHeadingThatAreThere) {
    static const std::regex link(R"(\]\(([^)\s]+)\))");
    int links = 0;
    for (const std::string& document : documents()) {
        const std::string text = readFile(sourceDir + "/" + document);
        for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m) {
            const std::string target = (*m)[1];
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) {
                continue;
            }
            ++links;
            const std::size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const std::string path = file.empty() ? document : folderOf(document) + file;
            ASSERT_TRUE(fileExists(sourceDir + "/" + path))
                << document << " links to " << target << ", which is not there";
            if (hash != std::string::npos) {
                const std::set<std::string> anchors = anchorsOf(readFile(sourceDir + "/" + path));
                EXPECT_EQ(anchors.count(target.substr(hash + 1)), 1u)
                    << document << " links to " << target << ": no such heading in " << path;
            }
        }
    }
    // The README lists every document.
    const std::string readme = readFile(sourceDir + "/README.md");
    for (const std::string& document : documents()) {
        if (document != "README.md") {
            EXPECT_NE(readme.find("](" + document + ")"), std::string::npos) << document;
        }
    }
    EXPECT_GE(links, 10);
}

// The answer's promise, word for word as the program prints it, in docs/sweep.md, the manual page
// and kestro-sweep's --help: each says it once, and none says it in other words.
TEST(Documents, theSweepsPromiseIsTheProgramsSentenceWordForWord) {
    const std::string promise = answerPromise;
    ASSERT_GT(promise.size(), 100u);
    for (const char* document : {"docs/sweep.md", "man/kestro-sweep.1.in"}) {
        EXPECT_EQ(countOf(readFile(sourceDir + "/" + document), promise), 1) << document;
    }
    std::string output;
    std::string errors;
    ASSERT_EQ(
        runCommand({std::string(KESTRO_BUILD_DIR) + "/kestro-sweep", "--help"}, output, errors), 0)
        << errors;
    EXPECT_EQ(countOf(output, promise), 1) << output;
}

} // namespace
