// The pixel formats and the timed draw-and-read of one of them.
#pragma once

#ifdef _WIN32
#include <windows.h> // the GL header needs its calling conventions
#endif
#include <GL/gl.h>

// The formats it reads are the report's: formatTable and formatCount.
#include "reportformat/reportformat.h"

#include <cstddef>

// Size of the read rectangle at the window's lower-left corner, and of the source texture.
extern const int readWidth;
extern const int readHeight;

// Where the measurement obtains its two buffers; std::malloc unless a test replaces it.
// Buffers are given back with std::free.
extern void* (*obtainBuffer)(std::size_t size);

// Times at least measuringSeconds() of triangle-and-read for formatTable[formatIndex], from the
// back buffer (phase 0) or the front buffer (phase 1), and leaves the rate in pixelsPerSecond.
void measureReadSpeed();

// How long each measurement lasts at least: 3 seconds, or less where KESTRO_MEASURE_SECONDS
// names a number from 0.1 to 3 (the tests that do not need whole measurements take shorter ones).
double measuringSeconds();

// Pixels per second of `iterations` reads of the rectangle in `elapsed` seconds.
double readRate(long long iterations, double elapsed);
