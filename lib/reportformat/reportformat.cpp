// The report's texts, line shapes and pixel formats.
#include "reportformat/reportformat.h"

#ifdef _WIN32
#include <windows.h> // the GL header needs its calling conventions
#endif
#include <GL/gl.h>

#include <cstdio>

#ifndef GL_BGR_EXT
// Defined only where the GL header lacks it, so the table below builds against headers without the
// extension.
#define GL_BGR_EXT 0x80E0
#endif
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

const FormatEntry formatTable[] = {
    {1, "RGB", GL_RGB, GL_UNSIGNED_BYTE, 3},
    {2, "RGBA", GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {3, "BGR", GL_BGR_EXT, GL_UNSIGNED_BYTE, 3},
    {4, "BGRA", GL_BGRA_EXT, GL_UNSIGNED_BYTE, 4},
};
// The count comes from the array's size, so entries can be added to the table alone.
const int formatCount = sizeof formatTable / sizeof formatTable[0];

// Every report line ends in CR LF whatever the platform; line() appends it, and blank lines are
// this end written alone.
const char* const reportLineEnd = "\r\n";
const char* const reportTitle = "Kestro's framebuffer read speed test";
const char* const mailLabel = "Mail: ";
const char* const reportMail = "readspeed@kestro.example.org";
const char* const homepageLabel = "Homepage: ";
const char* const reportHomepage = "https://kestro.example.org/readspeed/";
const char* const vendorLabel = "Vendor: ";
const char* const versionLabel = "Version: ";
const char* const rendererLabel = "Renderer: ";
const char* const reportSeparator = "---------------------------------";
const char* const extensionsHeading = "OpenGL extensions:";
const char* const backHeading = "Frontbuffer reading speed (back)";
const char* const frontHeading = "Frontbuffer reading speed (front)";
const char* const errorLabel = "ERROR ";
const char* const speedLabel = "Speed:  ";
const char* const mpixUnit = " Mpix/s";
const char* const figureGap = "  ";
const char* const mbUnit = " MB/s";

static std::string line(const std::string& text) {
    return text + reportLineEnd;
}

// The title, mail and homepage lines are followed by one empty line.
std::string reportIntro() {
    return line(reportTitle) + line(std::string(mailLabel) + reportMail) +
           line(std::string(homepageLabel) + reportHomepage) + reportLineEnd;
}

std::string identityLine(const char* label, const char* value) {
    return line(std::string(label) + value);
}

std::string extensionsBlock(const char* extensions) {
    return line(reportSeparator) + line(extensionsHeading) + line(extensions) +
           line(reportSeparator) + reportLineEnd;
}

// Phase 0 takes the back heading and any other phase the front heading; every phase after the
// first is set off by two blank lines, and each heading ends with the separator and one blank
// line.
std::string phaseHeading(int phase) {
    const std::string blankLines = phase == 0 ? "" : std::string(reportLineEnd) + reportLineEnd;
    return blankLines + line(phase == 0 ? backHeading : frontHeading) + line(reportSeparator) +
           reportLineEnd;
}

// The format number is zero-padded to two digits, so format 3 starts "Format: 03 - ".
std::string resultStart(int formatNumber) {
    char text[32];
    std::snprintf(text, sizeof text, "Format: %02d - ", formatNumber);
    return text;
}

// %g keeps six significant digits and drops trailing zeros: 12.5 prints as 12.5 and 1234567 as
// 1.23457e+06.
std::string reportFigure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The Mpix/s and MB/s figures share one line, two spaces apart, followed by a blank line.
std::string resultFigures(const std::string& mpix, const std::string& mb) {
    return line(speedLabel + mpix + mpixUnit + figureGap + mb + mbUnit) + reportLineEnd;
}

std::string errorLine(unsigned int error) {
    return line(errorLabel + std::to_string(error));
}
