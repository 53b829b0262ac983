// Writes the reports bench/fleet.sh times kestro-compare on: whole runs of 40 implementations as
// the benchmark writes them, each with an extension list of some 6,000 characters and figures
// that vary from run to run.
#include "reportformat/reportformat.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Each run n uses implementation n % 40, so implementation numbers run 0 to 39 and run 40 writes
// implementation 0 again.
static const int implementations = 40;
// The implementation whose BGR reads are refused, with an error line ahead of their results.
static const int refusingImplementation = 7;

// Builds one whole report: the intro, three identity lines, a line end, the extension block, then
// the back-buffer heading with formatCount results, then the front-buffer heading with formatCount
// more.
static std::string reportOf(int implementation, const std::string& extensions,
                            std::mt19937& random) {
    std::uniform_real_distribution<double> spread(0.85, 1.15);
    const std::string vendor = "Vendor " + std::to_string(implementation % 5);
    const std::string version = "4." + std::to_string(implementation % 3);
    const std::string renderer = "Renderer " + std::to_string(implementation);
    std::string text = reportIntro() + identityLine(vendorLabel, vendor.c_str()) +
                       identityLine(versionLabel, version.c_str()) +
                       identityLine(rendererLabel, renderer.c_str()) + reportLineEnd +
                       extensionsBlock(extensions.c_str()) + phaseHeading(0);
    // m below formatCount is the back phase; at m == formatCount the front heading goes in just
    // ahead of the first front result.
    for (int m = 0; m < 2 * formatCount; ++m) {
        const FormatEntry& format = formatTable[m % formatCount];
        if (m == formatCount) {
            text += phaseHeading(1);
        }
        // The error line sits ahead of the third format's result in both phases.
        if (implementation == refusingImplementation && m % formatCount == 2) {
            text += errorLine(1280);
        }
        // For implementation 3 in the front phase the base is (100 + 30) * 4 = 520, and the spread
        // puts the figure between 442 and 598; the second figure is that times the format's bytes
        // per pixel.
        const double mpix =
            (100.0 + 10.0 * implementation) * (m < formatCount ? 1 : 4) * spread(random);
        text += resultStart(format.number) +
                resultFigures(reportFigure(mpix), reportFigure(mpix * format.bytesPerPixel));
    }
    return text;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestro-fleet-reports DIR COUNT\n");
        return 2;
    }
    const std::string dir = argv[1];
    // A count that is not a number reads as 0, and the loop then writes no files.
    const int count = std::atoi(argv[2]);
    std::string extensions;
    // 300 names of 19, 20 or 21 characters with their spaces give 6,190 characters.
    for (int i = 0; i < 300; ++i) {
        extensions += "GL_EXT_extension_" + std::to_string(i) + " ";
    }
    // The fixed seed makes a given COUNT write the same files every time.
    std::mt19937 random(7);
    for (int n = 1; n <= count; ++n) {
        char name[32];
        // Run 1 becomes "/run-00001.txt", appended to DIR.
        std::snprintf(name, sizeof name, "/run-%05d.txt", n);
        // Binary mode keeps the report's line ends byte for byte.
        std::FILE* file = std::fopen((dir + name).c_str(), "wb");
        if (file == nullptr) {
            std::perror((dir + name).c_str());
            return 1;
        }
        const std::string text = reportOf(n % implementations, extensions, random);
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // The file is closed even after a short write, and either failure ends the program with
        // status 1.
        if (std::fclose(file) != 0 || !written) {
            std::perror((dir + name).c_str());
            return 1;
        }
    }
    return 0;
}
