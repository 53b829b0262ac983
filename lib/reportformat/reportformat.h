// The report's format, owned here alone: its texts, the shapes of its lines and the pixel formats
// it counts, for the benchmark that writes reports and kestro-compare that reads them.
#pragma once

#include <string>

// One pixel format the benchmark reads, in the order measured.
struct FormatEntry {
    int number;            // 1-based, as the report and the status screen count
    const char* name;      // "RGB" .. "BGRA", as kestro-compare and the bench name it
    unsigned int glFormat; // a GLenum
    unsigned int glType;   // a GLenum
    int bytesPerPixel;     // client-side, for the MB/s figure
};

extern const FormatEntry formatTable[];
extern const int formatCount;

// The texts of the report, each without its line end; every line ends in reportLineEnd.
extern const char* const reportLineEnd;
extern const char* const reportTitle;
extern const char* const mailLabel;
extern const char* const reportMail;
extern const char* const homepageLabel;
extern const char* const reportHomepage;
extern const char* const vendorLabel;
extern const char* const versionLabel;
extern const char* const rendererLabel;
extern const char* const reportSeparator;
extern const char* const extensionsHeading;
extern const char* const backHeading;
extern const char* const frontHeading;
// What stands before a GL error value, and the parts of a result line after resultStart:
// speedLabel, the Mpix/s figure, mpixUnit, figureGap, the MB/s figure, mbUnit.
extern const char* const errorLabel;
extern const char* const speedLabel;
extern const char* const mpixUnit;
extern const char* const figureGap;
extern const char* const mbUnit;

// The report's lines as the benchmark writes them, line ends included.
// Title, mail and homepage, and a blank line.
std::string reportIntro();
// "Vendor: VALUE" and the like.
std::string identityLine(const char* label, const char* value);
// The extension list between two separators, and a blank line; in the report file only.
std::string extensionsBlock(const char* extensions);
// The heading of phase 0 (back buffer) or 1 (front buffer, after two blank lines), its separator
// and a blank line.
std::string phaseHeading(int phase);
// "Format: 01 - ", without a line end: written ahead of the measurement's figures.
std::string resultStart(int formatNumber);
// A figure as the report writes it, in %g notation: "308.063".
std::string reportFigure(double value);
// The rest of a result line after resultStart, given its two figures, and a blank line.
std::string resultFigures(const std::string& mpix, const std::string& mb);
// "ERROR 1280": a GL error value in decimal, ahead of its result.
std::string errorLine(unsigned int error);
