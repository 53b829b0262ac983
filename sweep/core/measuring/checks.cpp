// The frame built on the CPU, the client bytes each format and type should read, the checks.
#include "sweep/core/measuring/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

const int frameImages = 4;
const unsigned char fillByte = 0xA5;
const std::size_t guardBytes = 64;

// The precision of a depth as the rasterizer interpolates it, as a count of steps from 0 to 1.
static const double interpolatedDepth = 1048576.0;

// Each frame's number shifts every channel by this much: far more than a 5-bit channel's step.
static const int frameShift = 37;

Rgba8 patternColour(int x, int y, int frame) {
    // Channels differ from each other and run at different slopes along x and y, so that a
    // swapped channel, a transposed or a flipped image reads differently.
    const int shift = frameShift * (frame % frameImages);
    return {static_cast<unsigned char>((5 * x + 3 * y + shift) & 0xFF),
            static_cast<unsigned char>((2 * x + 9 * y + 101 + shift) & 0xFF),
            static_cast<unsigned char>((11 * x + 4 * y + 53 + shift) & 0xFF),
            static_cast<unsigned char>((7 * x + 13 * y + 200 + shift) & 0xFF)};
}

// The depth plane's slopes are per pixel, the same at every size: the rasterizer's error grows
// with the slope, and a plane as steep across 1 pixel as across 1024 is off by far more.
static const double depthSpan = 2048.0;

double patternCornerDepth(double x, double y, int frame) {
    return 0.25 + 0.3 * x / depthSpan + 0.2 * y / depthSpan + 0.05 * (frame % frameImages);
}

double patternDepth(int x, int y, int frame) {
    // A plane through the corners, sampled at the pixel's centre as GL rasterises it.
    return patternCornerDepth(x + 0.5, y + 0.5, frame);
}

std::vector<unsigned char> patternImage(int width, int height, int frame) {
    std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * 4);
    unsigned char* p = image.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            const Rgba8 c = patternColour(x, y, frame);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return image;
}

Layout readLayout(const Case& c, const PixelFormat& format) {
    Layout layout;
    const std::size_t packed = static_cast<std::size_t>(c.width) * format.bytesPerPixel;
    const auto alignment = static_cast<std::size_t>(c.alignment);
    layout.rowBytes = (packed + alignment - 1) / alignment * alignment;
    layout.imageBytes = layout.rowBytes * c.height;
    layout.totalBytes = layout.imageBytes + guardBytes;
    return layout;
}

namespace {

// The components of a format in client order, as values from 0 to 1, and their count.
int components(int channels, const Target& target, Rgba8 colour, double depth, double* out) {
    const double r = colour.r / 255.0;
    const double g = colour.g / 255.0;
    const double b = colour.b / 255.0;
    // A target without alpha bits reads alpha as 1.
    const double a = target.alphaBits > 0 ? colour.a / 255.0 : 1.0;
    switch (channels) {
    case channelsRgb:
        out[0] = r, out[1] = g, out[2] = b;
        return 3;
    case channelsRgba:
        out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        return 4;
    case channelsBgr:
        out[0] = b, out[1] = g, out[2] = r;
        return 3;
    case channelsBgra:
        out[0] = b, out[1] = g, out[2] = r, out[3] = a;
        return 4;
    case channelsRed:
        out[0] = r;
        return 1;
    case channelsDepth:
        out[0] = depth;
        return 1;
    case channelsAbgr:
        out[0] = a, out[1] = b, out[2] = g, out[3] = r;
        return 4;
    default:
        return 0;
    }
}

// Bits of each field of a packed type, the first component first; 0 for a type of whole bytes
// or floats.
struct Packing {
    int fields;
    int bits[4];
    bool reversed; // the first component in the lowest bits
    int bytes;     // of the packed value
};

bool packingOf(int storage, Packing& packing) {
    switch (storage) {
    case storageInt8888:
        packing = {4, {8, 8, 8, 8}, false, 4};
        return true;
    case storageInt8888Rev:
        packing = {4, {8, 8, 8, 8}, true, 4};
        return true;
    case storageShort565:
        packing = {3, {5, 6, 5, 0}, false, 2};
        return true;
    case storageShort565Rev:
        packing = {3, {5, 6, 5, 0}, true, 2};
        return true;
    case storageInt2101010Rev:
        packing = {4, {10, 10, 10, 2}, true, 4};
        return true;
    default:
        return false;
    }
}

// The field values of a packed value, first component first.
void unpackFields(const Packing& packing, std::uint32_t value, std::uint32_t* fields) {
    int shift = 0;
    for (int i = 0; i < packing.fields; ++i) {
        const int f = packing.reversed ? i : packing.fields - 1 - i;
        fields[f] = (value >> shift) & ((1u << packing.bits[f]) - 1u);
        shift += packing.bits[f];
    }
}

std::uint32_t loadPacked(const unsigned char* bytes, int size) {
    if (size == 2) {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes, 2);
        return value;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The values a read holds, as numbers from 0 to 1, and the step of each one's precision.
int decoded(const PixelFormat& f, const Target& target, const unsigned char* bytes, double* values,
            double* steps) {
    double scratch[4];
    const int count = components(f.channels, target, Rgba8{}, 0.0, scratch);
    const bool depth = f.channels == channelsDepth;
    // A depth is a plane the rasterizer interpolates, with a precision GL leaves to it: llvmpipe
    // is off by up to 4 steps of a 24-bit buffer. One step of 20 bits covers that; a stale,
    // flipped or transposed depth image is off by far more.
    const double depthStep =
        std::max(1.0 / (std::pow(2.0, target.depthBits) - 1.0), 1.0 / interpolatedDepth);
    Packing packing{};
    if (packingOf(f.storage, packing)) {
        std::uint32_t fields[4] = {0, 0, 0, 0};
        unpackFields(packing, loadPacked(bytes, packing.bytes), fields);
        for (int i = 0; i < packing.fields; ++i) {
            const double top = (1u << packing.bits[i]) - 1u;
            values[i] = fields[i] / top;
            steps[i] = 1.0 / top;
        }
        return packing.fields;
    }
    for (int i = 0; i < count; ++i) {
        if (f.storage == storageFloat) {
            float value = 0.0f;
            std::memcpy(&value, bytes + static_cast<std::size_t>(4) * i, 4);
            values[i] = value;
            // The colour buffer holds 8 bits a channel.
            steps[i] = depth ? depthStep : 1.0 / 255.0;
        } else if (f.storage == storageUnsignedInt) {
            std::uint32_t value = 0;
            std::memcpy(&value, bytes + static_cast<std::size_t>(4) * i, 4);
            values[i] = value / 4294967295.0;
            steps[i] = depth ? depthStep : 1.0 / 4294967295.0;
        } else {
            values[i] = bytes[i] / 255.0;
            steps[i] = 1.0 / 255.0;
        }
    }
    return count;
}

// Whether a type holds 8 bits a channel, whole or packed: its bytes are the channels' own.
bool exactType(int channels, int storage) {
    return channels != channelsDepth &&
           (storage == storageByte || storage == storageInt8888 || storage == storageInt8888Rev);
}

// Whether a read must match to the bit: 8 bits a channel, and the 10-bit and half-float reads of
// surfaces that hold those, whose every value GL rounds one way only (a step off is a fault).
bool readExactly(int channels, int storage) {
    return exactType(channels, storage) ||
           (channels != channelsDepth &&
            (storage == storageInt2101010Rev || storage == storageHalf));
}

// A value from 0 to 1 as a 16-bit half float, rounded to the nearest (ties to even), as GL
// converts what a shader writes to a half-float surface.
std::uint16_t halfOf(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent
    const int halfExponent = exponent - 1 + 15;
    if (halfExponent < 1) {
        // Below the smallest normal half: steps of 2^-24. A value that rounds up to 2^-14 carries
        // into the exponent's field as the normal it is.
        return static_cast<std::uint16_t>(std::nearbyint(std::ldexp(value, 24)));
    }
    // Ten bits of fraction after the leading one; a fraction that rounds up to 1024 carries into
    // the exponent, as it should.
    const auto fraction =
        static_cast<unsigned>(std::nearbyint(std::ldexp(2.0 * mantissa - 1.0, 10)));
    return static_cast<std::uint16_t>((static_cast<unsigned>(halfExponent) << 10) + fraction);
}

std::string hexBytes(const unsigned char* bytes, int count) {
    std::string text;
    char hex[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%s%02x", i == 0 ? "" : " ", bytes[i]);
        text += hex;
    }
    return text;
}

} // namespace

int expectedPixel(const PixelFormat& f, const Target& target, Rgba8 colour, double depth,
                  unsigned char* bytes) {
    double values[4];
    const int count = components(f.channels, target, colour, depth, values);
    if (count == 0) {
        return 0;
    }
    Packing packing{};
    if (packingOf(f.storage, packing)) {
        if (packing.fields != count) {
            return 0;
        }
        std::uint32_t value = 0;
        int shift = 0;
        for (int i = 0; i < count; ++i) {
            const int field = packing.reversed ? i : count - 1 - i;
            const double top = (1u << packing.bits[field]) - 1u;
            value |= static_cast<std::uint32_t>(std::lround(values[field] * top)) << shift;
            shift += packing.bits[field];
        }
        if (packing.bytes == 2) {
            const auto half = static_cast<std::uint16_t>(value);
            std::memcpy(bytes, &half, 2);
        } else {
            std::memcpy(bytes, &value, 4);
        }
        return packing.bytes;
    }
    for (int i = 0; i < count; ++i) {
        if (f.storage == storageFloat) {
            const auto value = static_cast<float>(values[i]);
            std::memcpy(bytes + static_cast<std::size_t>(4) * i, &value, 4);
        } else if (f.storage == storageUnsignedInt) {
            const auto value = static_cast<std::uint32_t>(std::llround(values[i] * 4294967295.0));
            std::memcpy(bytes + static_cast<std::size_t>(4) * i, &value, 4);
        } else if (f.storage == storageByte) {
            bytes[i] = static_cast<unsigned char>(std::lround(values[i] * 255.0));
        } else if (f.storage == storageHalf) {
            const std::uint16_t value = halfOf(values[i]);
            std::memcpy(bytes + static_cast<std::size_t>(2) * i, &value, 2);
        } else {
            return 0;
        }
    }
    return f.storage == storageByte ? count : f.storage == storageHalf ? 2 * count : 4 * count;
}

bool pixelMatches(const PixelFormat& f, const Target& target, const unsigned char* expected,
                  const unsigned char* read) {
    if (readExactly(f.channels, f.storage)) {
        return std::memcmp(expected, read, f.bytesPerPixel) == 0;
    }
    double want[4];
    double got[4];
    double steps[4];
    const int count = decoded(f, target, expected, want, steps);
    decoded(f, target, read, got, steps);
    for (int i = 0; i < count; ++i) {
        // Within one step, and a hair for the rounding of the comparison itself.
        if (!(std::fabs(got[i] - want[i]) <= steps[i] * 1.0001)) {
            return false;
        }
    }
    return true;
}

static void expectedAt(const PixelFormat& format, const Target& target, int frame, int x, int y,
                       unsigned char* bytes) {
    expectedPixel(format, target, patternColour(x, y, frame), patternDepth(x, y, frame), bytes);
}

namespace {

const int rgbaChannels = 4;
// The most bytes a pixel of any format and type reads as (float RGBA).
const int mostPixelBytes = 16;

// Where an 8-bit format puts a pixel's channels: for each client byte, the place of its value in
// the pixel's values, the RGBA channels (0 to 3) then the constants (the alpha of a target without
// alpha bits).
struct ByteMap {
    int count = 0;
    int source[mostPixelBytes] = {};
    unsigned char constant[mostPixelBytes] = {};
};

// The map learnt from expectedPixel itself with two colours, so that each packing is written
// once; false for a converting format, whose bytes are no channel as it is.
bool byteMapOf(const PixelFormat& format, const Target& target, ByteMap& map) {
    if (!exactType(format.channels, format.storage)) {
        return false;
    }
    unsigned char first[mostPixelBytes];
    unsigned char second[mostPixelBytes];
    map.count = expectedPixel(format, target, Rgba8{1, 2, 3, 4}, 0.0, first);
    if (map.count <= 0 ||
        expectedPixel(format, target, Rgba8{5, 6, 7, 8}, 0.0, second) != map.count) {
        return false;
    }
    for (int i = 0; i < map.count; ++i) {
        if (first[i] == second[i]) {
            map.source[i] = rgbaChannels + i;
            map.constant[i] = first[i];
        } else if (first[i] >= 1 && first[i] <= rgbaChannels &&
                   second[i] == first[i] + rgbaChannels) {
            map.source[i] = first[i] - 1;
        } else {
            return false;
        }
    }
    return true;
}

// The client bytes of row y, without padding: from the map for an 8-bit format, a few
// nanoseconds a pixel; else pixel by pixel through expectedPixel.
void expectedRow(const Case& c, const PixelFormat& format, const Target& target, const ByteMap* map,
                 int frame, int y, unsigned char* row) {
    const int bpp = format.bytesPerPixel;
    if (map == nullptr) {
        for (int x = 0; x < c.width; ++x, row += bpp) {
            expectedAt(format, target, frame, x, y, row);
        }
        return;
    }
    unsigned char values[rgbaChannels + mostPixelBytes];
    std::memcpy(values + rgbaChannels, map->constant, sizeof map->constant);
    for (int x = 0; x < c.width; ++x, row += bpp) {
        const Rgba8 colour = patternColour(x, y, frame);
        values[0] = colour.r;
        values[1] = colour.g;
        values[2] = colour.b;
        values[3] = colour.a;
        for (int i = 0; i < map->count; ++i) {
            row[i] = values[map->source[i]];
        }
    }
}

// The first byte from `from` to `to` that is not the fill byte, or `to`.
std::size_t firstWritten(const unsigned char* data, std::size_t from, std::size_t to) {
    while (from < to && data[from] == fillByte) {
        ++from;
    }
    return from;
}

} // namespace

std::vector<unsigned char> patternImageAs(const PixelFormat& format, int width, int height,
                                          int frame) {
    const auto bpp = static_cast<std::size_t>(format.bytesPerPixel);
    std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * bpp);
    const Target withAlpha;
    unsigned char* p = image.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += bpp) {
            expectedPixel(format, withAlpha, patternColour(x, y, frame), patternDepth(x, y, frame),
                          p);
        }
    }
    return image;
}

CheckResult checkRead(const Case& c, const PixelFormat& format, const Target& target, int frame,
                      const unsigned char* data) {
    const Layout layout = readLayout(c, format);
    const int bpp = format.bytesPerPixel;
    const std::size_t packed = static_cast<std::size_t>(c.width) * bpp;
    ByteMap map;
    const bool exact = byteMapOf(format, target, map);
    // Whole rows are compared at once: a 2-megapixel frame pixel by pixel took 70 ms a case.
    std::vector<unsigned char> expected(packed);
    CheckResult result;
    // Row by row as stored, and the pixels named as the API numbers them.
    for (int stored = 0; stored < c.height; ++stored) {
        const int y = target.rowsFromTop ? c.height - 1 - stored : stored;
        const unsigned char* row = data + layout.rowBytes * static_cast<std::size_t>(stored);
        expectedRow(c, format, target, exact ? &map : nullptr, frame, y, expected.data());
        if (std::memcmp(expected.data(), row, packed) != 0) {
            // A converting format may differ in a byte and still be within its step: the first
            // pixel that is not is the fault.
            for (int x = 0; x < c.width; ++x) {
                const std::size_t at = static_cast<std::size_t>(x) * bpp;
                if (!pixelMatches(format, target, expected.data() + at, row + at)) {
                    result.good = false;
                    result.what = "first bad pixel (" + std::to_string(x) + "," +
                                  std::to_string(stored) + "): expected " +
                                  hexBytes(expected.data() + at, bpp) + ", read " +
                                  hexBytes(row + at, bpp);
                    return result;
                }
            }
        }
        const std::size_t i = firstWritten(row, packed, layout.rowBytes);
        if (i < layout.rowBytes) {
            result.good = false;
            result.what = "row " + std::to_string(stored) + "'s padding written at byte " +
                          std::to_string(i) + ": " + hexBytes(row + i, 1);
            return result;
        }
    }
    const std::size_t i = firstWritten(data, layout.imageBytes, layout.totalBytes);
    if (i < layout.totalBytes) {
        result.good = false;
        result.what = "written past the end, at byte " + std::to_string(i - layout.imageBytes) +
                      " of the guard zone: " + hexBytes(data + i, 1);
    }
    return result;
}

bool frameNumberMatches(const Case& c, const PixelFormat& format, const Target& target, int frame,
                        const unsigned char* data) {
    unsigned char expected[mostPixelBytes];
    // The first pixel stored: the bottom row's, or the top row's.
    expectedAt(format, target, frame, 0, target.rowsFromTop ? c.height - 1 : 0, expected);
    return pixelMatches(format, target, expected, data);
}
