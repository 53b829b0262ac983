// Report file, console echo and the report header.
#include "report/report.h"

#include "reportformat/reportformat.h"

#ifdef _WIN32
#include <windows.h> // the GL header needs its calling conventions
#endif
#include <GL/gl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const reportFileName = "KestroReadSpeed.txt";
std::FILE* reportFile = nullptr;

static char lineBuffer[1000];

// Says on standard error why the report takes no more, once: the console still gets everything.
static void reportFileLost(const char* what, int error) {
    std::fprintf(stderr, "%s: %s (%s); the results go on to the console only\n", reportFileName,
                 what, std::strerror(error));
    std::fflush(stderr);
}

static void writeFile(const char* text, std::size_t length) {
    if (reportFile == nullptr) {
        return;
    }
    // Flushed line by line so that a run a driver crashes still leaves its results.
    if (std::fwrite(text, 1, length, reportFile) != length || std::fflush(reportFile) != 0) {
        // A full disk or a quota: the report keeps what it has, and nothing more is tried.
        const int error = errno;
        std::fclose(reportFile);
        reportFile = nullptr;
        reportFileLost("cannot be written", error);
    }
}

static void writeBoth(const char* text, std::size_t length) {
    writeFile(text, length);
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

static void writeBoth(const std::string& text) {
    writeBoth(text.data(), text.size());
}

void reportLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(lineBuffer, sizeof lineBuffer, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof lineBuffer) {
        writeBoth(lineBuffer, static_cast<std::size_t>(length));
    } else {
        // A renderer string can outgrow the line buffer: format the whole line on the heap.
        char* longLine = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
        if (longLine != nullptr) {
            std::vsnprintf(longLine, static_cast<std::size_t>(length) + 1, format, again);
            writeBoth(longLine, static_cast<std::size_t>(length));
            std::free(longLine);
        }
    }
    va_end(again);
}

void reportFileText(const char* text) {
    writeFile(text, std::strlen(text));
}

void openReport() {
    reportFile = std::fopen(reportFileName, "wb");
    if (reportFile == nullptr) {
        reportFileLost("cannot be created", errno);
    }
}

void closeReport() {
    if (reportFile != nullptr) {
        std::fclose(reportFile);
        reportFile = nullptr;
    }
}

static const char* glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "(null)";
}

void writeReportHeader() {
    openReport();
    writeBoth(reportIntro());
    writeBoth(identityLine(vendorLabel, glText(GL_VENDOR)));
    writeBoth(identityLine(versionLabel, glText(GL_VERSION)));
    writeBoth(identityLine(rendererLabel, glText(GL_RENDERER)));
    writeBoth(reportLineEnd);
    if (reportFile != nullptr) {
        const GLubyte* extensions = glGetString(GL_EXTENSIONS);
        reportFileText(
            extensionsBlock(extensions != nullptr ? reinterpret_cast<const char*>(extensions) : "")
                .c_str());
    }
    writeBoth(phaseHeading(0));
}

void reportFrontBufferHeading() {
    writeBoth(phaseHeading(1));
}

void reportResult(int formatNumber, double rate, int bytesPerPixel) {
    // The format's number first, alone: a run that ends during the measurement still shows it.
    writeBoth(resultStart(formatNumber));
    writeBoth(resultFigures(reportFigure(rate * 0.000001),
                            reportFigure(bytesPerPixel * rate * 0.000001)));
}

void reportGlError(unsigned int error) {
    writeBoth(errorLine(error));
}
