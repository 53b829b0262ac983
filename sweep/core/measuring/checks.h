// The frame the sweep draws, built on the CPU, and the checks of every read against it.
#pragma once

#include "sweep/core/cases/grid.h"

#include <cstddef>
#include <string>
#include <vector>

// Frames are drawn from this many images in turn; the frame's number (modulo this) is part of
// every pixel, so that a stale frame handed back by a buffer ring shows.
extern const int frameImages;
// Every byte of a destination, its row padding and its guard zone holds this before a read.
extern const unsigned char fillByte;
// Bytes past the end of the image that a read must leave alone.
extern const std::size_t guardBytes;

struct Rgba8 {
    unsigned char r, g, b, a;
};

// The colour of pixel (x, y), counted from the lower-left corner, in frame `frame`.
Rgba8 patternColour(int x, int y, int frame);
// The depth of pixel (x, y) in frame `frame`, from 0 to 1: a plane sampled at the pixel's centre.
double patternDepth(int x, int y, int frame);
// The plane's depth at any point, such as the rectangle's corners it is drawn through.
double patternCornerDepth(double x, double y, int frame);
// The whole colour image of a frame, rows from the bottom up, RGBA 8 bits a channel.
std::vector<unsigned char> patternImage(int width, int height, int frame);
// The same as a read of `format` from a surface with alpha hands it over, rows unpadded: what a
// surface of that precision is drawn from.
std::vector<unsigned char> patternImageAs(const PixelFormat& format, int width, int height,
                                          int frame);

// What the target holds: its alpha and depth bits decide the expected alpha and depth steps.
// Where its rows start: OpenGL hands them over from the bottom up, Vulkan from the top down.
struct Target {
    int alphaBits = 8;
    int depthBits = 24;
    bool rowsFromTop = false;
};

// Layout of a read in client memory. Here and below, `format` is the case's as its API reads it
// (formatOf): the preferred pair is the API's.
struct Layout {
    std::size_t rowBytes = 0;   // a row with its padding
    std::size_t imageBytes = 0; // all rows, the last one padded too
    std::size_t totalBytes = 0; // with the guard zone
};
Layout readLayout(const Case& c, const PixelFormat& format);

// The client bytes one pixel should read as, with their count, for a format and type.
int expectedPixel(const PixelFormat& format, const Target& target, Rgba8 colour, double depth,
                  unsigned char* bytes);
// Whether `read` equals `expected` for that format: exactly for 8-bit reads and for 10-bit and
// half-float ones (GL rounds each value one way), within one step of the precision for converting
// ones (5-6-5, float, depth).
bool pixelMatches(const PixelFormat& format, const Target& target, const unsigned char* expected,
                  const unsigned char* read);

struct CheckResult {
    bool good = true;
    std::string what; // what was wrong, with the first bad pixel or byte
};

// Checks a whole read of frame `frame` in `data` (Layout::totalBytes long): every pixel, the
// padding of every row and the guard zone.
CheckResult checkRead(const Case& c, const PixelFormat& format, const Target& target, int frame,
                      const unsigned char* data);
// Checks only the first pixel, where a frame's number shows: for each frame a ring maps.
bool frameNumberMatches(const Case& c, const PixelFormat& format, const Target& target, int frame,
                        const unsigned char* data);
