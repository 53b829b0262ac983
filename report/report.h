// The report channel: every line to the report file and the console alike.
#pragma once

#include <cstdio>

// Lets GCC and Clang check reportLine's arguments against its format; other compilers skip it.
#if defined(__GNUC__)
#define KESTRO_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define KESTRO_PRINTF_FORMAT
#endif

extern const char* const reportFileName;
// Null when the report could not be created, or after a write to it failed: from then on the
// results go to the console only, and one line on standard error said why.
extern std::FILE* reportFile;

// Formats like printf; writes to the report file when open and always to standard output.
void reportLine(const char* format, ...) KESTRO_PRINTF_FORMAT;
// Writes text to the report file only.
void reportFileText(const char* text);

// Creates (or truncates) the report file; on failure reportFile stays null.
void openReport();
void closeReport();
// Opens the report and writes the header that identifies the GL implementation.
void writeReportHeader();
// Heading of the front-buffer phase, between the fourth and the fifth result.
void reportFrontBufferHeading();
// One result line: the format's number and its rate in Mpix/s and MB/s.
void reportResult(int formatNumber, double rate, int bytesPerPixel);
// An error GL recorded during a measurement, written ahead of its result.
void reportGlError(unsigned int error);
