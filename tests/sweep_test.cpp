// The sweep's CPU side: expected bytes of every format and type, the checks of a read, the
// grid, the least-squares fit, the answer's statistics, and the answer, CSV and chart made of
// made-up results.
#include "stats/stats.h"
#include "sweep/app/apis.h"
#include "sweep/core/deciding/answer.h"
#include "sweep/core/deciding/effects.h"
#include "sweep/core/cases/grid.h"
#include "sweep/core/outputs/text.h"
#include "sweep/core/measuring/checks.h"
#include "sweep/core/measuring/duel.h"
#include "sweep/core/running/run.h"
#include "sweep/gl/gl.h"
#include "sweep/simulated/simulated.h"
#include "sweep/vulkan/vulkan.h"
#include "sweeprecord/sweeprecord.h"
#include "watchdog/watchdog.h"

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

int formatNamed(const char* name) {
    for (int f = 0; f < pixelFormatCount; ++f) {
        if (std::string(pixelFormats[f].name) == name) {
            return f;
        }
    }
    ADD_FAILURE() << "no format " << name;
    return 0;
}

std::vector<unsigned char> floatBytes(std::initializer_list<float> values) {
    std::vector<unsigned char> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct PixelCase {
    const char* format;
    int alphaBits;
    std::vector<unsigned char> bytes; // as the client receives them, little-endian
};

// Red 0x12, green 0x34, blue 0x56, alpha 0x78, depth 0.5.
TEST(SweepPattern, expectedBytesOfEveryFormatAndType) {
    const PixelCase cases[] = {
        {"rgb", 8, {0x12, 0x34, 0x56}},
        {"rgba", 8, {0x12, 0x34, 0x56, 0x78}},
        {"rgba", 0, {0x12, 0x34, 0x56, 0xff}}, // no alpha bits: alpha reads as 1
        {"bgr", 8, {0x56, 0x34, 0x12}},
        {"bgra", 8, {0x56, 0x34, 0x12, 0x78}},
        // 0x78123456: alpha in the top byte, blue in the lowest.
        {"bgra-rev", 8, {0x56, 0x34, 0x12, 0x78}},
        // 0x12345678: red in the top byte.
        {"rgba-8888", 8, {0x78, 0x56, 0x34, 0x12}},
        {"red", 8, {0x12}},
        // red 18 * 31 / 255 -> 2, green 52 * 63 / 255 -> 13, blue 86 * 31 / 255 -> 10:
        // 2 << 11 | 13 << 5 | 10 = 0x11aa.
        {"rgb-565", 8, {0xaa, 0x11}},
        {"rgba-float", 8, floatBytes({18 / 255.0f, 52 / 255.0f, 86 / 255.0f, 120 / 255.0f})},
        {"depth-float", 8, {0x00, 0x00, 0x00, 0x3f}},
        // 0.5 * (2^32 - 1) rounds to 2^31.
        {"depth-uint", 8, {0x00, 0x00, 0x00, 0x80}},
        // 10 bits: red 18 * 1023 / 255 -> 72, green 52 -> 209, blue 86 -> 345, alpha 120 * 3 /
        // 255 -> 1: 1 << 30 | 345 << 20 | 209 << 10 | 72 = 0x55934448, red in the lowest bits.
        {"rgb10a2", 8, {0x48, 0x44, 0x93, 0x55}},
        // Blue in the lowest bits: 1 << 30 | 72 << 20 | 209 << 10 | 345 = 0x44834559.
        {"bgr10a2", 8, {0x59, 0x45, 0x83, 0x44}},
        // No alpha bits: alpha reads as 3 of 3.
        {"rgb10a2", 0, {0x48, 0x44, 0x93, 0xd5}},
        // Half floats of 18/255 (0x2c85), 52/255 (0x3287), 86/255 (0x3565), 120/255 (0x3788).
        {"rgba16f", 8, {0x85, 0x2c, 0x87, 0x32, 0x65, 0x35, 0x88, 0x37}},
        {"abgr", 8, {0x78, 0x56, 0x34, 0x12}},
    };
    for (const PixelCase& c : cases) {
        Target target;
        target.alphaBits = c.alphaBits;
        unsigned char bytes[16] = {};
        const int count = expectedPixel(pixelFormats[formatNamed(c.format)], target,
                                        Rgba8{0x12, 0x34, 0x56, 0x78}, 0.5, bytes);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + count), c.bytes)
            << c.format << " alpha bits " << c.alphaBits;
        EXPECT_EQ(count, pixelFormats[formatNamed(c.format)].bytesPerPixel) << c.format;
    }
}

struct Tolerance {
    const char* format;
    std::vector<unsigned char> expected, read;
    bool matches;
};

TEST(SweepPattern, eightBitReadsMatchExactlyConvertingOnesWithinOneStep) {
    const Tolerance cases[] = {
        {"rgba", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
        {"rgba", {1, 2, 3, 4}, {1, 2, 3, 5}, false},
        {"bgra-rev", {1, 2, 3, 4}, {2, 2, 3, 4}, false},
        {"rgb-565", {0xaa, 0x11}, {0xab, 0x11}, true},  // blue 10 -> 11
        {"rgb-565", {0xaa, 0x11}, {0xac, 0x11}, false}, // blue 10 -> 12
        {"rgb-565", {0xaa, 0x11}, {0xca, 0x11}, true},  // green 13 -> 14
        {"rgb-565", {0xaa, 0x11}, {0xaa, 0x19}, true},  // red 2 -> 3
        {"rgb-565", {0xaa, 0x11}, {0xaa, 0x21}, false}, // red 2 -> 4
        {"rgba-float", floatBytes({0.5f, 0.5f, 0.5f, 1.0f}),
         floatBytes({0.5f + 1 / 255.0f, 0.5f, 0.5f, 1.0f}), true},
        {"rgba-float", floatBytes({0.5f, 0.5f, 0.5f, 1.0f}),
         floatBytes({0.5f, 0.5f + 3 / 255.0f, 0.5f, 1.0f}), false},
        {"depth-float", floatBytes({0.5f}), floatBytes({0.5000005f}), true},
        {"depth-float", floatBytes({0.5f}), floatBytes({0.50001f}), false},
        {"depth-uint", {0x00, 0x00, 0x00, 0x80}, {0x80, 0x02, 0x00, 0x80}, true},
        {"depth-uint", {0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x01, 0x80}, false},
    };
    for (const Tolerance& c : cases) {
        EXPECT_EQ(pixelMatches(pixelFormats[formatNamed(c.format)], Target{}, c.expected.data(),
                               c.read.data()),
                  c.matches)
            << c.format << " read byte 0 " << int(c.read[0]);
    }
}

// 10-bit and half-float reads round one way only, as GL converts: each channel's value is
// round(x * (2^n - 1)) of the 8-bit colour drawn, or the half float nearest it (ties to even), and
// a read one step off either way is wrong.
TEST(SweepPattern, tenBitAndHalfFloatReadsRoundAsGlDoesAndAStepOffIsWrong) {
    const struct {
        const char* format;
        Rgba8 colour;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"rgb10a2", {0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00}},
        {"rgb10a2", {255, 255, 255, 255}, {0xff, 0xff, 0xff, 0xff}},
        // 1 * 1023 / 255 = 4.01 -> 4, 128 -> 513.51 -> 514 (255 is odd: never a tie), 254 ->
        // 1018.99 -> 1019; alpha 42 * 3 / 255 = 0.49 -> 0.
        {"rgb10a2", {1, 128, 254, 42}, {0x04, 0x08, 0xb8, 0x3f}},
        // Alpha 43 * 3 / 255 = 0.506 -> 1, 170 -> 2, 213 -> 2.506 -> 3.
        {"rgb10a2", {0, 0, 0, 43}, {0x00, 0x00, 0x00, 0x40}},
        {"rgb10a2", {0, 0, 0, 170}, {0x00, 0x00, 0x00, 0x80}},
        {"rgb10a2", {0, 0, 0, 213}, {0x00, 0x00, 0x00, 0xc0}},
        {"bgr10a2", {1, 128, 254, 42}, {0xfb, 0x0b, 0x48, 0x00}},
        // 0 and 1 exactly; 1/255 a normal half (0x1c04); 239/255 is 0.498 of a step above
        // 0x3b7f, 9/255 0.518 above 0x2884: the nearest each.
        {"rgba16f", {0, 255, 1, 239}, {0x00, 0x00, 0x00, 0x3c, 0x04, 0x1c, 0x7f, 0x3b}},
        {"rgba16f", {9, 254, 128, 143}, {0x85, 0x28, 0xf8, 0x3b, 0x04, 0x38, 0x7c, 0x38}},
    };
    for (const auto& c : cases) {
        const int format = formatNamed(c.format);
        unsigned char bytes[16] = {};
        const int count = expectedPixel(pixelFormats[format], Target{}, c.colour, 0.0, bytes);
        ASSERT_EQ(std::vector<unsigned char>(bytes, bytes + count), c.bytes) << c.format;
        EXPECT_TRUE(pixelMatches(pixelFormats[format], Target{}, c.bytes.data(), bytes))
            << c.format;
        // One step up or down in each channel: the lowest bit of its field.
        const bool half = pixelFormats[format].storage == storageHalf;
        for (int channel = 0; channel < 4; ++channel) {
            for (const int step : {1, -1}) {
                std::vector<unsigned char> read = c.bytes;
                if (half) {
                    std::uint16_t value = 0;
                    std::memcpy(&value, read.data() + 2 * channel, 2);
                    value = static_cast<std::uint16_t>(value + step);
                    std::memcpy(read.data() + 2 * channel, &value, 2);
                } else {
                    std::uint32_t value = 0;
                    std::memcpy(&value, read.data(), 4);
                    const int shift = 10 * channel;
                    const std::uint32_t mask = channel == 3 ? 3u : 1023u;
                    const std::uint32_t field = (value >> shift) & mask;
                    value = (value & ~(mask << shift)) |
                            (((field + static_cast<std::uint32_t>(step)) & mask) << shift);
                    std::memcpy(read.data(), &value, 4);
                }
                EXPECT_FALSE(
                    pixelMatches(pixelFormats[format], Target{}, c.bytes.data(), read.data()))
                    << c.format << " channel " << channel << " step " << step;
            }
        }
    }
}

TEST(SweepPattern, channelsDifferAlongXAndYAndWithTheFrame) {
    const Rgba8 origin = patternColour(0, 0, 0);
    EXPECT_EQ(origin.r, 0);
    EXPECT_EQ(origin.g, 101);
    EXPECT_EQ(origin.b, 53);
    EXPECT_EQ(origin.a, 200);
    // 5x + 3y + 37, 2x + 9y + 101 + 37, 11x + 4y + 53 + 37, 7x + 13y + 200 + 37 (mod 256).
    const Rgba8 c = patternColour(2, 1, 1);
    EXPECT_EQ(c.r, 50);
    EXPECT_EQ(c.g, 151);
    EXPECT_EQ(c.b, 116);
    EXPECT_EQ(c.a, 8);
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 64; ++y) {
            const Rgba8 p = patternColour(x, y, 0);
            if (x != y) {
                const Rgba8 t = patternColour(y, x, 0);
                EXPECT_TRUE(p.r != t.r || p.g != t.g || p.b != t.b) << x << "," << y;
            }
            for (int frame = 1; frame < frameImages; ++frame) {
                EXPECT_NE(patternColour(x, y, frame).r, p.r);
            }
        }
    }
    EXPECT_NE(patternDepth(1, 0, 0), patternDepth(0, 1, 0));
    EXPECT_GT(patternDepth(0, 0, 1) - patternDepth(0, 0, 0), 0.01);
}

Case caseOf(const char* format, int width, int height, int alignment) {
    Case c;
    c.api = &glApi;
    c.format = formatNamed(format);
    c.width = width;
    c.height = height;
    c.alignment = alignment;
    return c;
}

TEST(SweepPattern, rowsArePaddedToThePackAlignment) {
    struct Row {
        Case c;
        std::size_t rowBytes, imageBytes;
    };
    const Row rows[] = {
        {caseOf("rgb", 255, 255, 1), 765, 765 * 255},
        {caseOf("rgb", 255, 255, 4), 768, 768 * 255},
        {caseOf("red", 1, 1, 4), 4, 4},
        {caseOf("rgb-565", 3, 2, 8), 8, 16},
        {caseOf("rgba-float", 3, 1, 8), 48, 48},
    };
    for (const Row& r : rows) {
        const Layout layout = readLayout(r.c, pixelFormats[r.c.format]);
        EXPECT_EQ(layout.rowBytes, r.rowBytes) << caseLabel(r.c);
        EXPECT_EQ(layout.imageBytes, r.imageBytes) << caseLabel(r.c);
        EXPECT_EQ(layout.totalBytes, r.imageBytes + guardBytes) << caseLabel(r.c);
    }
}

// A correct read of a frame, its padding and guard zone filled, pixel by pixel.
std::vector<unsigned char> goodRead(const Case& c, int frame, const Target& target = Target{}) {
    const Layout layout = readLayout(c, pixelFormats[c.format]);
    const int bpp = pixelFormats[c.format].bytesPerPixel;
    std::vector<unsigned char> data(layout.totalBytes, fillByte);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            expectedPixel(pixelFormats[c.format], target, patternColour(x, y, frame),
                          patternDepth(x, y, frame), data.data() + y * layout.rowBytes + x * bpp);
        }
    }
    return data;
}

struct Damage {
    const char* what;
    void (*apply)(std::vector<unsigned char>& data, const Case& c);
    const char* message; // the start of what the check says
};

TEST(SweepPattern, checkNamesTheFirstBadPixelPaddingOrGuardByte) {
    const Case c = caseOf("rgb", 3, 2, 4); // rows of 9 bytes padded to 12
    const Damage damages[] = {
        {"nothing", [](std::vector<unsigned char>&, const Case&) {}, nullptr},
        {"one byte", [](std::vector<unsigned char>& d, const Case&) { d[4] ^= 1; },
         "first bad pixel (1,0): expected "},
        {"nothing written",
         [](std::vector<unsigned char>& d, const Case&) {
             std::fill(d.begin(), d.end(), fillByte);
         },
         "first bad pixel (0,0): expected 25 8a 5a, read a5 a5 a5"},
        {"red and blue swapped",
         [](std::vector<unsigned char>& d, const Case&) { std::swap(d[12], d[14]); },
         "first bad pixel (0,1): expected "},
        {"rows flipped",
         [](std::vector<unsigned char>& d, const Case&) {
             std::swap_ranges(d.begin(), d.begin() + 12, d.begin() + 12);
         },
         "first bad pixel (0,0): "},
        {"stale frame", [](std::vector<unsigned char>& d, const Case& k) { d = goodRead(k, 0); },
         "first bad pixel (0,0): expected 25 8a 5a, read 00 65 35"},
        {"padding written", [](std::vector<unsigned char>& d, const Case&) { d[21] = 0; },
         "row 1's padding written at byte 9: 00"},
        {"overrun", [](std::vector<unsigned char>& d, const Case&) { d[24 + 5] = 7; },
         "written past the end, at byte 5 of the guard zone: 07"},
    };
    for (const Damage& damage : damages) {
        std::vector<unsigned char> data = goodRead(c, 1);
        damage.apply(data, c);
        const CheckResult check = checkRead(c, pixelFormats[c.format], Target{}, 1, data.data());
        EXPECT_EQ(check.good, damage.message == nullptr) << damage.what;
        if (damage.message != nullptr) {
            EXPECT_EQ(check.what.rfind(damage.message, 0), 0u) << damage.what << ": " << check.what;
        }
    }
    EXPECT_TRUE(frameNumberMatches(c, pixelFormats[c.format], Target{}, 1, goodRead(c, 1).data()));
    EXPECT_FALSE(frameNumberMatches(c, pixelFormats[c.format], Target{}, 1, goodRead(c, 0).data()));
    EXPECT_FALSE(frameNumberMatches(c, pixelFormats[c.format], Target{}, 1, goodRead(c, 3).data()));
}

// Vulkan hands its rows over from the top down: the same check reads them as stored, and names
// a bad pixel by the row it is stored in.
TEST(SweepPattern, rowsFromTheTopAreCheckedAsStored) {
    const Case c = caseOf("rgba", 5, 3, 8); // rows of 20 bytes padded to 24
    const std::vector<unsigned char> bottomUp = goodRead(c, 2);
    const std::size_t row = readLayout(c, pixelFormats[c.format]).rowBytes;
    std::vector<unsigned char> topDown = bottomUp;
    for (int y = 0; y < c.height; ++y) {
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * y), row,
                    topDown.begin() + static_cast<std::ptrdiff_t>(row * (c.height - 1 - y)));
    }
    Target vulkan;
    vulkan.rowsFromTop = true;
    EXPECT_TRUE(checkRead(c, pixelFormats[c.format], vulkan, 2, topDown.data()).good);
    EXPECT_FALSE(checkRead(c, pixelFormats[c.format], Target{}, 2, topDown.data()).good);
    EXPECT_FALSE(checkRead(c, pixelFormats[c.format], vulkan, 2, bottomUp.data()).good);
    std::vector<unsigned char> damaged = topDown;
    damaged[row * 2 + 4] ^= 1; // the second pixel of the last row stored
    EXPECT_EQ(checkRead(c, pixelFormats[c.format], vulkan, 2, damaged.data())
                  .what.rfind("first bad pixel (1,2): ", 0),
              0u)
        << checkRead(c, pixelFormats[c.format], vulkan, 2, damaged.data()).what;
    EXPECT_TRUE(frameNumberMatches(c, pixelFormats[c.format], vulkan, 2, topDown.data()));
    EXPECT_FALSE(frameNumberMatches(c, pixelFormats[c.format], vulkan, 2, bottomUp.data()));
}

// The byte of pixel (x, y) at `byte`, in a read laid out as the case's.
unsigned char& byteAt(std::vector<unsigned char>& data, const Case& c, int x, int y, int byte) {
    return data[readLayout(c, pixelFormats[c.format]).rowBytes * y +
                static_cast<std::size_t>(x) * pixelFormats[c.format].bytesPerPixel + byte];
}

// The check compares whole rows at once and goes pixel by pixel only where a row differs: it must
// name the same fault as the pixel by pixel check, in every format, for 8-bit formats in bytes and
// packed, a target without alpha bits, converting formats (a byte changed within their step is
// no fault), rows padded and not.
TEST(SweepPattern, checkOfWholeRowsNamesTheFirstFaultInEveryFormat) {
    struct Format {
        const char* name;
        int alphaBits;
        int alignment;
        bool exact; // 8 bits a channel: every bit must match
    };
    const Format formats[] = {
        {"rgba", 8, 4, true},        {"rgba", 0, 4, true},        {"bgra", 8, 8, true},
        {"bgra-rev", 8, 4, true},    {"rgba-8888", 0, 8, true},   {"rgb", 8, 1, true},
        {"bgr", 8, 8, true},         {"red", 8, 4, true},         {"rgb-565", 8, 4, false},
        {"rgb-565", 0, 8, false},    {"rgba-float", 8, 4, false}, {"depth-float", 8, 4, false},
        {"depth-uint", 8, 8, false}, {"rgb10a2", 2, 4, true},     {"bgr10a2", 0, 8, true},
        {"rgba16f", 16, 4, true},    {"abgr", 8, 1, true},
    };
    const int frame = 2;
    struct Fault {
        const char* what;
        std::vector<unsigned char> data;
        std::string message; // the start of what the check says; empty: no fault
    };
    for (const Format& f : formats) {
        const Case c = caseOf(f.name, 37, 5, f.alignment);
        Target target;
        target.alphaBits = f.alphaBits;
        const Layout layout = readLayout(c, pixelFormats[c.format]);
        const int bpp = pixelFormats[c.format].bytesPerPixel;
        const std::string label = caseLabel(c) + " alpha bits " + std::to_string(f.alphaBits);
        const std::vector<unsigned char> good = goodRead(c, frame, target);
        std::vector<Fault> faults = {
            {"nothing", good, ""},
            {"two bad pixels in a row and one below", good, "first bad pixel (20,3): "},
            {"the last pixel", good, "first bad pixel (36,4): "},
            {"nothing written", std::vector<unsigned char>(layout.totalBytes, fillByte),
             "first bad pixel (0,0): "},
            {"a stale frame", goodRead(c, frame - 1, target), "first bad pixel (0,0): "},
            {"the lowest bit", good, f.exact ? "first bad pixel (10,1): " : ""},
            {"the lowest bit, then a bad pixel", good,
             f.exact ? "first bad pixel (10,1): " : "first bad pixel (12,1): "},
            {"overrun", good, "written past the end, at byte 63 of the guard zone: 07"},
        };
        // The last byte of a pixel holds a float's sign and exponent, a packed value's top bits
        // or a whole 8-bit channel: far past any step.
        byteAt(faults[1].data, c, 30, 3, bpp - 1) ^= 0x80;
        byteAt(faults[1].data, c, 20, 3, bpp - 1) ^= 0x80;
        byteAt(faults[1].data, c, 5, 4, bpp - 1) ^= 0x80;
        byteAt(faults[2].data, c, 36, 4, bpp - 1) ^= 0x80;
        // The lowest bit of the first byte: one step of 5-6-5 blue, far less than one of a float
        // or a depth; only 8-bit reads must match to the bit.
        byteAt(faults[5].data, c, 10, 1, 0) ^= 1;
        byteAt(faults[6].data, c, 10, 1, 0) ^= 1;
        byteAt(faults[6].data, c, 12, 1, bpp - 1) ^= 0x80;
        faults[7].data[layout.imageBytes + guardBytes - 1] = 7;
        if (layout.rowBytes > static_cast<std::size_t>(c.width) * bpp) {
            faults.push_back({"padding written", good,
                              "row 2's padding written at byte " +
                                  std::to_string(layout.rowBytes - 1) + ": 00"});
            faults.back().data[layout.rowBytes * 3 - 1] = 0;
        }
        for (const Fault& fault : faults) {
            const CheckResult check =
                checkRead(c, pixelFormats[c.format], target, frame, fault.data.data());
            EXPECT_EQ(check.good, fault.message.empty()) << label << ": " << fault.what;
            EXPECT_EQ(check.what.rfind(fault.message, 0), 0u)
                << label << ": " << fault.what << ": " << check.what;
        }
    }
}

TEST(SweepStats, medianWithLowestAndHighest) {
    const Spread odd = spreadOf({3.0, 1.0, 2.0});
    EXPECT_EQ(odd.median, 2.0);
    EXPECT_EQ(odd.low, 1.0);
    EXPECT_EQ(odd.high, 3.0);
    EXPECT_EQ(spreadOf({4.0, 1.0, 3.0, 2.0}).median, 2.5);
}

TEST(SweepStats, leastSquaresOnMadeUpPoints) {
    const LineFit exact = leastSquares({1, 2, 4, 8}, {12, 14, 18, 26}); // 10 + 2x
    ASSERT_TRUE(exact.valid);
    EXPECT_DOUBLE_EQ(exact.fixed, 10.0);
    EXPECT_DOUBLE_EQ(exact.slope, 2.0);
    // Mean x 1.5, mean y 3.5, Sxx 5, Sxy 8: slope 1.6, fixed 3.5 - 2.4.
    const LineFit noisy = leastSquares({0, 1, 2, 3}, {1, 3, 4, 6});
    ASSERT_TRUE(noisy.valid);
    EXPECT_NEAR(noisy.slope, 1.6, 1e-12);
    EXPECT_NEAR(noisy.fixed, 1.1, 1e-12);
    // Weighted: the points of weight 0 do not count.
    const LineFit weighted = leastSquares({0, 1, 2, 3}, {1, 3, 40, 60}, {1, 1, 0, 0});
    ASSERT_TRUE(weighted.valid);
    EXPECT_NEAR(weighted.slope, 2.0, 1e-12);
    EXPECT_NEAR(weighted.fixed, 1.0, 1e-12);
    // Heavier points pull the line: y = 0, 0, 3 at x = 0, 1, 2 with weights 1, 1, 2 gives
    // weighted means x 1.25, y 1.5; Sxx 2.75, Sxy 4.5.
    const LineFit pulled = leastSquares({0, 1, 2}, {0, 0, 3}, {1, 1, 2});
    EXPECT_NEAR(pulled.slope, 4.5 / 2.75, 1e-12);
    EXPECT_NEAR(pulled.fixed, 1.5 - 1.25 * 4.5 / 2.75, 1e-12);
    EXPECT_FALSE(leastSquares({5, 5, 5}, {1, 2, 3}).valid);
    EXPECT_FALSE(leastSquares({5}, {1}).valid);
}

TEST(SweepGrid, sizesAndNamesFromTheCommandLine) {
    std::vector<Case> sizes;
    std::string error;
    ASSERT_TRUE(parseSizes("255/1,64,16x32/8", sizes, error)) << error;
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizeLabel(sizes[0]), "255x255/1");
    EXPECT_EQ(sizeLabel(sizes[1]), "64x64/4");
    EXPECT_EQ(sizeLabel(sizes[2]), "16x32/8");
    EXPECT_FALSE(parseSizes("", sizes, error));
    for (const char* bad : {"0", "17/3", "x", "2049", "64/", "1e3", "-4", "8,,16"}) {
        EXPECT_FALSE(parseSizes(bad, sizes, error)) << bad;
        EXPECT_NE(error.find("bad size"), std::string::npos) << bad << ": " << error;
    }
    std::vector<std::string> names;
    ASSERT_TRUE(parseNameList("pbo,sync", {"sync", "pbo", "copy"}, names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"pbo", "sync"}));
    ASSERT_TRUE(parseNameList("all", {"sync", "copy"}, names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"sync", "copy"}));
    EXPECT_FALSE(parseNameList("sync,blot", {"sync", "blit"}, names, error));
    EXPECT_EQ(error, "unknown value \"blot\" (known: sync, blit, all)");
    std::vector<int> values;
    ASSERT_TRUE(parseNames("all", loadNames, loadCount, values, error));
    EXPECT_EQ(values, (std::vector<int>{loadDraw, loadIdle}));
    EXPECT_FALSE(parseFormats("rgba,argb", values, error));
    EXPECT_EQ(error.rfind("unknown value \"argb\" (known: rgb, rgba,", 0), 0u) << error;
}

// The user's frame: every source, method and load at its size, only the formats that hand over
// the same image (never depth with colour), and of the pack alignments those that lay the rows
// out differently.
// OpenGL's platform as --platform names it, which its grids' main source follows.
void usePlatform(const char* name) {
    for (int o = 0; o < glApi.optionCount; ++o) {
        if (std::string(glApi.options[o].name) == "--platform") {
            *glApi.options[o].word = name;
        }
    }
    EXPECT_EQ(glApi.checkOptions(), "");
}

// The user's frame: every source and method in the image's first packing (RGBA and BGRA bytes),
// its other formats by the plainest method.
TEST(SweepGrid, theUsersFrameHoldsEveryPathOfItsImageAndNoOther) {
    const struct {
        const char* frame;
        std::set<std::string> formats;
        std::set<int> alignments;
    } frames[] = {
        // Rows of 7680 bytes: every alignment lays them out alike.
        {"1920x1080:rgba", {"rgba", "bgra", "bgra-rev", "rgba-8888", "abgr", "preferred"}, {4}},
        {"1920x1080:bgra-rev", {"rgba", "bgra", "bgra-rev", "rgba-8888", "abgr", "preferred"}, {4}},
        // 10-bit and half-float frames are images of their own.
        {"1920x1080:rgb10a2", {"rgb10a2", "bgr10a2"}, {4}},
        {"1920x1080:bgr10a2", {"rgb10a2", "bgr10a2"}, {4}},
        {"1921x3:rgba16f", {"rgba16f"}, {4}},
        // Rows of 5763 bytes: 1, 2 and 4 (5764), 8 (5768).
        {"1921x3:rgb", {"rgb", "bgr"}, {1, 4, 8}},
        {"64x64:depth-uint", {"depth-uint"}, {4}},
    };
    for (const auto& f : frames) {
        Case frame;
        int format = -1;
        std::string error;
        ASSERT_TRUE(parseFrame(f.frame, frame, format, error)) << f.frame << ": " << error;
        const std::vector<Case> cases = gridFor(frame, format, {&glApi, &vulkanApi});
        std::set<std::string> formats;
        std::set<int> alignments;
        std::set<std::string> sources;
        std::set<std::string> methods;
        std::set<int> loads;
        for (const Case& c : cases) {
            EXPECT_EQ(sizeLabel(c).substr(0, sizeLabel(c).find('/')),
                      std::string(f.frame).substr(0, std::string(f.frame).find(':')));
            formats.insert(pixelFormats[c.format].name);
            alignments.insert(c.alignment);
            sources.insert(apiPrefix(c) + sourceOf(c).name);
            methods.insert(apiPrefix(c) + methodOf(c).name);
            loads.insert(c.load);
            // The image's other packings, and ABGR, by each source's plainest method only.
            const std::string name = pixelFormats[c.format].name;
            if (name == "bgra-rev" || name == "rgba-8888" || name == "abgr") {
                EXPECT_EQ(apiPrefix(c) + methodOf(c).name, c.api == &glApi           ? "sync"
                                                           : c.source == sourceImage ? "vulkan copy"
                                                                                     : "vulkan map")
                    << caseLabel(c);
            }
        }
        EXPECT_EQ(formats, f.formats) << f.frame;
        EXPECT_EQ(alignments, f.alignments) << f.frame;
        EXPECT_EQ(sources, (std::set<std::string>{"back", "front", "fbo", "texture", "multisample",
                                                  "vulkan image", "vulkan linear"}))
            << f.frame;
        EXPECT_EQ(static_cast<int>(methods.size()), glMethodCount + vulkanMethodCount) << f.frame;
        EXPECT_EQ(loads.size(), 2u) << f.frame;
    }
    // Without a format, every format, each image answered apart; without a window, the pbuffer
    // in the window's place; one API's paths when asked.
    Case frame;
    int format = 0;
    std::string error;
    ASSERT_TRUE(parseFrame("640x480", frame, format, error)) << error;
    EXPECT_EQ(format, -1);
    std::set<int> formats;
    std::set<int> sources;
    usePlatform("egl-surfaceless");
    for (const Case& c : gridFor(frame, format, {&glApi})) {
        formats.insert(c.format);
        sources.insert(c.source);
    }
    usePlatform("glx");
    EXPECT_EQ(static_cast<int>(formats.size()), pixelFormatCount);
    EXPECT_EQ(sources, (std::set<int>{sourcePbuffer, sourceFbo, sourceTexture, sourceMultisample}));
    for (const char* bad : {"1920x1080:argb", "0x10", "1920x1080:", "x1080:rgba", "64x64/3"}) {
        EXPECT_FALSE(parseFrame(bad, frame, format, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SweepGrid, quickGridHasEverySourceFormatAndMethodAndEachCaseOnce) {
    for (const bool quick : {true, false}) {
        const std::vector<Case> cases = buildGrid(quick, Selection{}, {&glApi, &vulkanApi});
        std::vector<bool> glSources(glSourceCount, false);
        std::vector<bool> vulkanSources(vulkanSourceCount, false);
        std::vector<bool> formats(pixelFormatCount, false);
        std::vector<bool> glMethods(glMethodCount, false);
        std::vector<bool> vulkanMethods(vulkanMethodCount, false);
        std::vector<std::string> labels;
        std::size_t perApi[2] = {};
        for (const Case& c : cases) {
            ASSERT_TRUE(c.api == &glApi || c.api == &vulkanApi);
            const bool vulkan = c.api == &vulkanApi;
            (vulkan ? vulkanSources : glSources)[c.source] = true;
            (vulkan ? vulkanMethods : glMethods)[c.method] = true;
            formats[c.format] = true;
            EXPECT_TRUE(vulkan || c.method != methodGetTex || c.source == sourceTexture)
                << caseLabel(c);
            // Each API's methods read its own sources only.
            EXPECT_TRUE(methodReads(*c.api, c.method, c.source)) << caseLabel(c);
            EXPECT_TRUE(!vulkan || c.method != methodMap || c.source == sourceLinear)
                << caseLabel(c);
            EXPECT_TRUE(!vulkan || c.source != sourceLinear || c.method == methodMap)
                << caseLabel(c);
            EXPECT_EQ(caseLabel(c).rfind("vulkan ", 0) == 0, vulkan);
            ++perApi[vulkan ? 1 : 0];
            labels.push_back(caseLabel(c));
        }
        const std::vector<bool>* everyOne[] = {&glSources, &vulkanSources, &formats, &glMethods,
                                               &vulkanMethods};
        for (const std::vector<bool>* seen : everyOne) {
            EXPECT_EQ(std::count(seen->begin(), seen->end(), false), 0);
        }
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end());
        // OpenGL 4.4 and 4.5's paths and today's formats each run once in the quick grid.
        EXPECT_LE(perApi[0], quick ? 130u : 450u);
        EXPECT_LE(perApi[1], quick ? 30u : 120u);
        // One API's grid is the same cases.
        const std::vector<Case> vulkan = buildGrid(quick, Selection{}, {&vulkanApi});
        EXPECT_EQ(vulkan.size(), perApi[1]);
        for (const Case& c : vulkan) {
            EXPECT_EQ(c.api, &vulkanApi) << caseLabel(c);
        }
    }
    Selection narrow;
    narrow.formats = {formatNamed("bgra")};
    narrow.loads = {loadIdle};
    for (const Case& c : buildGrid(false, narrow, {&glApi, &vulkanApi})) {
        EXPECT_EQ(c.format, formatNamed("bgra"));
        EXPECT_EQ(c.load, loadIdle);
    }
}

CaseResult madeUp(const GraphicsApi& api, int source, const char* format, int method, int side,
                  Status status, std::vector<double> seconds) {
    CaseResult r;
    r.c.api = &api;
    r.c.source = source;
    r.c.format = formatNamed(format);
    r.c.method = method;
    r.c.width = side;
    r.c.height = side;
    r.status = status;
    r.secondsPerRead = seconds;
    for (const double s : seconds) {
        r.rounds.push_back(static_cast<int>(r.rounds.size()) + 1);
        r.reads.push_back(100);
        r.blockedPerRead.push_back(s / 2);
    }
    r.memcpyBytesPerSecond = 1e10;
    return r;
}

// An OpenGL case's.
CaseResult madeUp(int source, const char* format, int method, int side, Status status,
                  std::vector<double> seconds) {
    return madeUp(glApi, source, format, method, side, status, std::move(seconds));
}

// Each factor against its best level over the cases that differ only in it; the API, whose
// sources and methods are its own, by each API's fastest path for the same pixels.
TEST(SweepEffects, pairedRatiosPerFactorAndTheFastestOfEachApi) {
    std::vector<CaseResult> results;
    for (const char* format : {"rgba", "bgra"}) {
        // pbo is twice sync's time; BGRA the same as RGBA.
        results.push_back(madeUp(sourceFbo, format, methodSync, 256, statusGood, {0.002, 0.002}));
        results.push_back(madeUp(sourceFbo, format, methodPbo, 256, statusGood, {0.004, 0.004}));
        // Vulkan's copy takes 1.5 times OpenGL's best, its blit 3 times.
        results.push_back(
            madeUp(vulkanApi, sourceImage, format, methodCopy, 256, statusGood, {0.003}));
        results.push_back(
            madeUp(vulkanApi, sourceImage, format, methodBlit, 256, statusGood, {0.006}));
    }
    // A wrong read has no say.
    results.push_back(
        madeUp(vulkanApi, sourceLinear, "rgba", methodMap, 256, statusWrong, {0.0001}));
    const std::vector<Effect> effects = effectsOf(results);
    const auto find = [&](const std::string& factor, const std::string& level) {
        for (const Effect& e : effects) {
            if (factor == e.factor && e.level == level) {
                return e;
            }
        }
        ADD_FAILURE() << factor << " " << level;
        return Effect();
    };
    const Effect pbo = find("method", "pbo");
    EXPECT_EQ(pbo.against, "sync");
    EXPECT_DOUBLE_EQ(pbo.ratio, 2.0);
    EXPECT_EQ(pbo.n, 2);
    // Each API's methods against its own best.
    EXPECT_EQ(find("method", "blit").against, "copy");
    EXPECT_DOUBLE_EQ(find("method", "blit").ratio, 2.0);
    EXPECT_TRUE(find("format", "BGRA/UNSIGNED_BYTE").noDifference ||
                find("format", "RGBA/UNSIGNED_BYTE").noDifference);
    const Effect api = find("api", "vulkan");
    EXPECT_EQ(api.against, "gl");
    EXPECT_DOUBLE_EQ(api.ratio, 1.5);
    EXPECT_EQ(api.n, 1); // RGBA and BGRA hand over the same image: one cell
    EXPECT_FALSE(api.noDifference);
}

// A persistent ring is set against the ring it stands in for, mapped each frame, besides the
// best method: whether mapping once beats mapping each frame, and by how much.
TEST(SweepEffects, aPersistentRingAgainstTheRingMappedEachFrame) {
    std::vector<CaseResult> results;
    for (const int side : {256, 1024}) {
        const double scale = side == 256 ? 1.0 : 16.0;
        // sync is the best; the persistent ring takes 0.8 of the mapped ring's time.
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, side, statusGood, {0.001 * scale}));
        results.push_back(
            madeUp(sourceFbo, "rgba", methodRing2, side, statusGood, {0.005 * scale}));
        results.push_back(
            madeUp(sourceFbo, "rgba", methodPersistentRing2, side, statusGood, {0.004 * scale}));
    }
    const std::vector<Effect> effects = effectsOf(results);
    std::vector<std::string> lines;
    for (const Effect& e : effects) {
        if (std::string(e.factor) == "method") {
            lines.push_back(e.level + " vs " + e.against);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"pbo-ring-2 vs sync", "persistent-ring-2 vs sync",
                                               "persistent-ring-2 vs pbo-ring-2"}));
    const Effect& paired = effects.back();
    EXPECT_EQ(paired.level, "persistent-ring-2");
    EXPECT_DOUBLE_EQ(paired.ratio, 0.8);
    EXPECT_EQ(paired.n, 2);
    EXPECT_FALSE(paired.noDifference);
    // A factor that does not matter counts its levels, not its lines.
    for (CaseResult& r : results) {
        r.secondsPerRead = {r.c.width == 256 ? 0.001 : 0.016};
    }
    const std::string text = answerText(results, answerOf(results, 3), 3);
    EXPECT_NE(text.find("\n  method: does not matter (3 levels ~)\n"), std::string::npos) << text;
}

TEST(SweepOutput, csvRowsPerCaseAndRound) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "bgra", methodPbo, 256, statusGood, {0.001, 0.002}),
        madeUp(sourceTexture, "depth-float", methodGetTex, 64, statusUnsupported, {}),
    };
    results[1].detail = "the texture holds colour only, no depth to get";
    results[0].c.load = loadIdle;
    EXPECT_EQ(csvText(results),
              std::string(csvHeader) +
                  "\n"
                  "back,BGRA,UNSIGNED_BYTE,no,pbo,256,256,4,idle,ok,1,100,0.001000000,65.536,"
                  "262.144,0.5000,0.0262,,0,gl,,,\n"
                  "back,BGRA,UNSIGNED_BYTE,no,pbo,256,256,4,idle,ok,2,100,0.002000000,32.768,"
                  "131.072,0.5000,0.0131,,0,gl,,,\n"
                  "texture,DEPTH,FLOAT,no,gettex,64,64,4,draw,unsupported,0,,,,,,,"
                  "\"the texture holds colour only, no depth to get\",0,gl,,,\n");
}

// Figures of `rounds` rounds that swing together, as a busy machine's do: round r runs at
// `drift[r % drift.size()]` times the case's own speed, scaled by `factor`.
std::vector<double> drifting(double seconds, double factor, int rounds) {
    static const double drift[] = {1.0, 1.3, 0.8, 1.1, 0.9, 1.6, 1.0, 0.7, 1.2, 1.05, 0.95, 1.4};
    std::vector<double> figures;
    for (int r = 0; r < rounds; ++r) {
        figures.push_back(seconds * factor * drift[r % 12]);
    }
    return figures;
}

// As drifting, each round's ratio to the fastest wobbling by a per cent either way besides.
std::vector<double> wobbled(double factor, int rounds) {
    std::vector<double> figures = drifting(0.001, factor, rounds);
    for (std::size_t r = 0; r < figures.size(); ++r) {
        figures[r] *= r % 2 == 0 ? 1.01 : 0.99;
    }
    return figures;
}

// The latency question of the made-up cases, draw.
const QuestionAnswer& latencyOf(const std::vector<QuestionAnswer>& answers) {
    for (const QuestionAnswer& a : answers) {
        if (a.question == questionLatency && a.load == loadDraw) {
            return a;
        }
    }
    ADD_FAILURE() << "no latency question";
    return answers.front();
}

Verdict verdictOf(const QuestionAnswer& a, int result) {
    for (const Candidate& c : a.others) {
        if (c.result == result) {
            return c.verdict;
        }
    }
    ADD_FAILURE() << "case " << result << " is not a candidate";
    return verdictUndecided;
}

TEST(SweepAnswer, tiesByMarginAndPairedTestAcrossDrift) {
    // Each case's per-round ratio to the fastest wobbles by a per cent either way around its
    // factor, while the machine's drift moves every case by up to 1.6 times together.
    struct Row {
        double factor;
        int rounds;
        Verdict verdict;
    };
    const Row rows[] = {
        {1.00, 12, verdictWithin},   // the fastest's twin in all but name
        {1.03, 12, verdictWithin},   // 3 % slower: nobody picks for that
        {1.12, 12, verdictSlower},   // 12 % slower in every round
        {1.12, 3, verdictUndecided}, // the same, but three rounds cannot show it
        {1.30, 12, verdictSlower},   // faster than the range rule would tell: drift is 2x
        {1.05, 12, verdictAbout},    // on the margin, a per cent either side of it: about 5 %
    };
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 12))};
    for (const Row& row : rows) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood,
                                 wobbled(row.factor, row.rounds)));
        results.back().c.alignment = static_cast<int>(results.size()); // each case its own
    }
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest == 0 || a.fastest == 1, true) << a.fastest;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (index == a.fastest) {
            continue;
        }
        EXPECT_EQ(verdictOf(a, index), rows[i].verdict) << "factor " << rows[i].factor;
    }
    EXPECT_FALSE(a.settled);
    // The case 1.3 times as slow in every round would be tied by overlapping ranges.
    const Spread fastest = spreadOf(results[0].secondsPerRead);
    const Spread slow = spreadOf(results[5].secondsPerRead);
    EXPECT_LT(slow.low, fastest.high);
}

TEST(SweepAnswer, aSlowSpellInOneRoundChangesNothing) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 16)),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 1.5, 16)),
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.02, 16)),
    };
    const std::vector<QuestionAnswer> before = answerOf(results, 3);
    // Round 6 of the fastest falls in a slow spell: eight times its time.
    results[0].secondsPerRead[5] *= 8.0;
    results[0].blockedPerRead[5] *= 8.0;
    const std::vector<QuestionAnswer> after = answerOf(results, 3);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t q = 0; q < before.size(); ++q) {
        EXPECT_EQ(after[q].fastest, before[q].fastest) << questionTitle(after[q]);
        ASSERT_EQ(after[q].others.size(), before[q].others.size());
        for (std::size_t i = 0; i < after[q].others.size(); ++i) {
            EXPECT_EQ(after[q].others[i].verdict, before[q].others[i].verdict)
                << questionTitle(after[q]) << ": case " << after[q].others[i].result;
        }
    }
    const QuestionAnswer& a = latencyOf(after);
    EXPECT_EQ(a.fastest, 0);
    EXPECT_EQ(verdictOf(a, 1), verdictSlower);
    EXPECT_EQ(verdictOf(a, 2), verdictWithin);
    EXPECT_TRUE(a.settled);
}

TEST(SweepAnswer, screeningPutsFarSlowerCasesOutAndSettlesWithoutThem) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 8)),
        // Twice as slow in each of the three screening rounds, never measured after.
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 2.0, 3)),
        // 1.4 times as slow on the median of the paired rounds (1.4, 0.69, 1.5): stays in.
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, {0.0014, 0.0009, 0.0012}),
        // Ahead once, twice as slow in the other two (2, 0.69, 2): two of three rounds past the cut
        // are not three quarters of them, and one round ahead may be the truth: stays in.
        madeUp(sourceBack, "rgba-8888", methodSync, 256, statusGood, {0.002, 0.0009, 0.0016}),
        // Twice as slow in three rounds of four, ahead in one: out.
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.002, 0.0009, 0.0016, 0.0022}),
    };
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 0);
    EXPECT_EQ(verdictOf(a, 1), verdictOut);
    EXPECT_EQ(verdictOf(a, 2), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 3), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 4), verdictOut);
    EXPECT_FALSE(a.settled);
    // The next round: the fastest against itself in three blocks (its band has no ratio yet, and
    // three set the duels' cut), two of them the fastest alone with its twin, then the undecided
    // cases in one block with it, each once though three questions ask it.
    std::mt19937_64 random(1);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 3u);
    for (std::size_t b = 0; b < duels.size(); ++b) {
        EXPECT_EQ(duels[b].leaders, 1) << "block " << b;
        EXPECT_EQ(duels[b].twins, std::vector<int>{0}) << "block " << b;
        std::vector<int> cases = duels[b].cases;
        std::sort(cases.begin() + 1, cases.end());
        EXPECT_EQ(cases, b < 2 ? std::vector<int>{0} : (std::vector<int>{0, 2, 3}))
            << "block " << b;
    }
}

// After the first screening round only a gap no busy spell makes puts a case out, and the next
// screening rounds run every case still in play, and those no question asks about.
TEST(SweepAnswer, afterOneRoundOnlyAFarGapPutsACaseOut) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.001}),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0035}),     // 3.5 times: out
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, {0.0025}), // 2.5 times: in
        madeUp(sourceFbo, "rgba", methodSync, 64, statusGood, {0.01}),         // in no question
    };
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(verdictOf(a, 1), verdictOut);
    EXPECT_EQ(verdictOf(a, 2), verdictUndecided);
    EXPECT_TRUE(stillInPlay(answers, 0));
    EXPECT_FALSE(stillInPlay(answers, 1));
    EXPECT_TRUE(stillInPlay(answers, 2));
    EXPECT_TRUE(stillInPlay(answers, 3));
}

TEST(SweepAnswer, noiseBandFromTheFastestAgainstItself) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 8)),
        // Three rounds cannot tell it from the fastest: the question is not settled.
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, drifting(0.001, 1.1, 3))};
    struct Band {
        std::vector<double> twinFactors; // the second run over the first, per round
        double low, median, high;
        bool tooNoisy;
        const char* text;
    };
    const Band bands[] = {
        {{1.02, 0.97, 1.01, 1.0, 0.99},
         0.97,
         1.0,
         1.02,
         false,
         "0.97 to 1.02, middle half 0.99 to 1.01, median 1.00"},
        // 20 % slower the second time: the machine cannot reproduce a figure within the margin.
        {{1.2, 1.25, 1.18, 1.22, 1.21},
         1.18,
         1.21,
         1.25,
         true,
         "1.18 to 1.25, middle half 1.20 to 1.22, median 1.21"},
        // One round far off, the middle half within the margin: not too noisy.
        {{1.02, 0.5, 1.01, 1.0, 0.99},
         0.5,
         1.0,
         1.02,
         false,
         "0.50 to 1.02, middle half 0.99 to 1.01, median 1.00"},
    };
    for (const Band& band : bands) {
        CaseResult& r = results[0];
        r.twinRounds.clear();
        r.twinSecondsPerRead.clear();
        r.twinBlockedPerRead.clear();
        for (std::size_t t = 0; t < band.twinFactors.size(); ++t) {
            r.twinRounds.push_back(static_cast<int>(t) + 4);
            r.twinSecondsPerRead.push_back(r.secondsPerRead[t + 3] * band.twinFactors[t]);
            r.twinBlockedPerRead.push_back(r.blockedPerRead[t + 3] * band.twinFactors[t]);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.noiseRatios.size(), band.twinFactors.size());
        EXPECT_NEAR(a.noise.low, band.low, 1e-9);
        EXPECT_NEAR(a.noise.median, band.median, 1e-9);
        EXPECT_NEAR(a.noise.high, band.high, 1e-9);
        EXPECT_EQ(a.tooNoisy, band.tooNoisy);
        const std::string text = answerText(results, answerOf(results, 3), 8);
        EXPECT_EQ(text.find("too noisy to decide") != std::string::npos, band.tooNoisy) << text;
        EXPECT_NE(text.find("  noise band (the fastest against itself, 5 rounds): " +
                            std::string(band.text) + "\n"),
                  std::string::npos)
            << text;
    }
}

// A run of a made-up case in a duel's block.
void addRun(CaseResult& r, int round, int block, double seconds, bool twin = false) {
    // The screening rounds' runs belong to no block.
    (twin ? r.twinBlocks : r.blocks).resize((twin ? r.twinRounds : r.rounds).size(), 0);
    (twin ? r.twinRounds : r.rounds).push_back(round);
    (twin ? r.twinBlocks : r.blocks).push_back(block);
    (twin ? r.twinSecondsPerRead : r.secondsPerRead).push_back(seconds);
    (twin ? r.twinBlockedPerRead : r.blockedPerRead).push_back(seconds / 2);
    if (!twin) {
        r.reads.push_back(100);
    }
}

// A round of duels holds every open question's leader once in each block, and the undecided cases
// in blocks of four to six: those with the fewest duels in the first blocks, every question's in
// turn; the A/A twin of each question's fastest in one block.
TEST(SweepAnswer, blocksHoldTheLeadersAndFourToSixContendersTheFewestDuelsFirst) {
    std::vector<CaseResult> results;
    // Case 0 leads throughput and latency, case 1 the CPU time blocked; 2 to 15 are undecided,
    // and the leaders met none of them.
    for (int i = 0; i < 16; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
        for (int d = 0; d < (i < 2 ? 0 : i >= 12 ? 2 : i % 2); ++d) {
            addRun(results.back(), 4 + d, 100 + d, 0.001);
        }
    }
    std::vector<QuestionAnswer> answers(3);
    for (int q = 0; q < 3; ++q) {
        answers[q].question = q;
        answers[q].fastest = q == questionBlocked ? 1 : 0;
        answers[q].noiseRatios = {1.0, 1.0, 1.0};
        for (int i = 2; i < 16; ++i) {
            // The blocked question asks about all; the others about the even cases and 13 to 15.
            if (q == questionBlocked || i % 2 == 0 || i >= 13) {
                Candidate c;
                c.result = i;
                answers[q].others.push_back(c);
            }
        }
    }
    answers[questionBlocked].others[0].verdict = verdictSlower; // case 2 decided there alone
    std::mt19937_64 random(3);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    // 14 contenders: three blocks of 5, 5 and 4, each with both leaders.
    ASSERT_EQ(duels.size(), 3u);
    std::vector<int> seen;
    int twinsOf0 = 0;
    int twinsOf1 = 0;
    for (const Duel& d : duels) {
        ASSERT_EQ(d.leaders, 2);
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.begin() + 2), (std::set<int>{0, 1}));
        const int contenders = static_cast<int>(d.cases.size()) - d.leaders;
        EXPECT_GE(contenders, fewestContenders);
        EXPECT_LE(contenders, mostContenders);
        seen.insert(seen.end(), d.cases.begin() + 2, d.cases.end());
        twinsOf0 += static_cast<int>(std::count(d.twins.begin(), d.twins.end(), 0));
        twinsOf1 += static_cast<int>(std::count(d.twins.begin(), d.twins.end(), 1));
    }
    EXPECT_EQ(twinsOf0, 1);
    EXPECT_EQ(twinsOf1, 1);
    std::vector<int> all = seen;
    std::sort(all.begin(), all.end());
    std::vector<int> expected;
    for (int i = 2; i < 16; ++i) {
        expected.push_back(i);
    }
    ASSERT_EQ(all, expected); // each once, case 2 too: the blocked question decided it alone
    // The fewest duels first: the even cases below 12 (none) before the odd ones (one) before
    // 12 to 15 (two each).
    for (std::size_t k = 1; k < seen.size(); ++k) {
        EXPECT_LE(duelsRun(results[seen[k - 1]]), duelsRun(results[seen[k]])) << "place " << k;
    }
    EXPECT_EQ(duelsRun(results[seen.back()]), 2);
    // Among equals at random: another draw, another order.
    std::mt19937_64 other(4);
    std::vector<int> again;
    for (const Duel& d : duelsToRun(answers, results, other)) {
        again.insert(again.end(), d.cases.begin() + 2, d.cases.end());
    }
    EXPECT_NE(again, seen);
}

// A case that leads a settled question (its twin still wanted for the band) and is undecided in an
// open one holds one seat in a block, never two.
TEST(SweepAnswer, aCaseHoldsOneSeatInABlockWhateverItIs) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 3; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
    }
    std::vector<QuestionAnswer> answers(2);
    answers[0].fastest = 0;
    for (const int other : {1, 2}) {
        Candidate c;
        c.result = other;
        answers[0].others.push_back(c);
    }
    answers[1].question = questionBlocked;
    answers[1].fastest = 1;
    answers[1].settled = true;
    std::mt19937_64 random(5);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 3u); // three A/A blocks, one of them with the contenders
    bool contendersRan = false;
    for (const Duel& d : duels) {
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.end()).size(), d.cases.size());
        EXPECT_EQ(std::set<int>(d.twins.begin(), d.twins.end()), (std::set<int>{0, 1}));
        contendersRan = contendersRan || std::count(d.cases.begin(), d.cases.end(), 2) == 1;
    }
    EXPECT_TRUE(contendersRan);
}

// A new leader met some contenders often and others never: those it never met go first, however
// many duels they ran against the leader before it, since a verdict against it needs two.
TEST(SweepAnswer, contendersTheNewLeaderNeverMetGoFirst) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 14; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
    }
    // Cases 2 to 5 ran three blocks beside case 0, the leader now; 6 to 13 five beside case 1,
    // the leader before.
    for (int d = 0; d < 3; ++d) {
        addRun(results[0], 2 + d, 10 + d, 0.001);
        for (int i = 2; i < 6; ++i) {
            addRun(results[i], 2 + d, 10 + d, 0.001);
        }
    }
    for (int d = 0; d < 5; ++d) {
        addRun(results[1], 5 + d, 20 + d, 0.001);
        for (int i = 6; i < 14; ++i) {
            addRun(results[i], 5 + d, 20 + d, 0.001);
        }
    }
    QuestionAnswer a;
    a.fastest = 0;
    a.noiseRatios = {1.0, 1.0, 1.0};
    for (int i = 1; i < 14; ++i) {
        Candidate c;
        c.result = i;
        c.ratio = 1.02;
        a.others.push_back(c);
    }
    for (const std::uint64_t seed : {7u, 8u, 9u}) {
        std::mt19937_64 random(seed);
        const std::vector<Duel> duels = duelsToRun({a}, results, random);
        ASSERT_EQ(duels.size(), 3u) << seed; // 13 contenders, case 1 among them
        std::vector<int> seen;
        for (const Duel& d : duels) {
            seen.insert(seen.end(), d.cases.begin() + d.leaders, d.cases.end());
        }
        ASSERT_EQ(seen.size(), 13u) << seed;
        // Case 1 and 6 to 13 never met the leader: the first nine seats, 2 to 5 the last four.
        for (std::size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k] >= 2 && seen[k] < 6, k >= 9) << "seed " << seed << " place " << k;
        }
    }
}

// A case faster than the leader past the margin by its median rides in every block of the round
// beside the leader, the fastest such of each question only: it takes the lead or loses its claim
// within a round, and every contender has met it.
TEST(SweepAnswer, theFastestChallengerRidesInEveryBlock) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 16; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
    }
    QuestionAnswer a;
    a.question = questionBlocked;
    a.fastest = 0;
    a.noiseRatios = {1.0, 1.0, 1.0};
    for (int i = 1; i < 16; ++i) {
        Candidate c;
        c.result = i;
        // Case 3 at a hundredth of the leader's time, case 7 at 0.9; case 5, as fast, within
        // the margin.
        c.ratio = i == 3 ? 0.01 : i == 7 ? 0.9 : i == 5 ? 0.97 : 1.2;
        a.others.push_back(c);
    }
    std::mt19937_64 random(6);
    const std::vector<Duel> duels = duelsToRun({a}, results, random);
    ASSERT_EQ(duels.size(), 3u); // 13 contenders
    for (const Duel& d : duels) {
        EXPECT_EQ(d.leaders, 2);
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.begin() + 2), (std::set<int>{0, 3}));
        EXPECT_EQ(std::count(d.cases.begin(), d.cases.end(), 3), 1);
    }
}

// Drawn and idle questions share no case: their blocks are apart, each with the leaders of its own
// load only.
TEST(SweepAnswer, blocksKeepEachLoadApart) {
    std::vector<CaseResult> results;
    for (int i = 0; i < 8; ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001}));
        results.back().c.load = i < 4 ? loadDraw : loadIdle;
    }
    std::vector<QuestionAnswer> answers;
    for (const int load : {loadDraw, loadIdle}) {
        const int first = load == loadDraw ? 0 : 4;
        for (const int question : {questionThroughput, questionBlocked}) {
            QuestionAnswer a;
            a.question = question;
            a.load = load;
            // Each load's two questions led by two cases, each asking about the other two.
            a.fastest = first + (question == questionBlocked ? 1 : 0);
            a.noiseRatios = {1.0, 1.0, 1.0};
            for (const int other : {first + 2, first + 3}) {
                Candidate c;
                c.result = other;
                a.others.push_back(c);
            }
            answers.push_back(a);
        }
    }
    std::mt19937_64 random(2);
    const std::vector<Duel> duels = duelsToRun(answers, results, random);
    ASSERT_EQ(duels.size(), 2u);
    for (const Duel& d : duels) {
        ASSERT_FALSE(d.cases.empty());
        const int load = results[d.cases[0]].c.load;
        const int first = load == loadDraw ? 0 : 4;
        EXPECT_EQ(d.leaders, 2);
        EXPECT_EQ(std::set<int>(d.cases.begin(), d.cases.end()),
                  (std::set<int>{first, first + 1, first + 2, first + 3}));
        EXPECT_EQ(std::set<int>(d.twins.begin(), d.twins.end()), (std::set<int>{first, first + 1}));
    }
}

// After three screening rounds in which the machine's load moved the cases apart (each case's
// round at another moment of the drift), ten rounds of duels: in each block the leader and the
// other run back to back, ABBA, under the same moment of the drift, which moves by up to 3 times
// from block to block. The duels decide what the rounds could not.
TEST(SweepAnswer, duelsSideBySideDecideWhereTheRoundsDriftApart) {
    static const double drift[] = {1.0, 2.1, 0.7, 1.4, 3.0, 0.9, 1.7, 1.1, 2.6, 0.8, 1.3, 1.9};
    auto screened = [](double factor, int phase) {
        std::vector<double> seconds;
        for (int r = 0; r < 3; ++r) {
            seconds.push_back(0.001 * factor * drift[(r + phase) % 12]);
        }
        return seconds;
    };
    struct Row {
        double factor;
        Verdict verdict; // against the leader, case 0
    };
    // The leader against itself strays to 1.035 (and 0.97): the duels' cut is 1.05 times that.
    const Row rows[] = {
        {1.02, verdictWithin}, // 2 % slower: as fast
        {1.12, verdictOut},    // 12 % slower in every duel: past the cut, out of the running
        {1.08, verdictSlower}, // past the margin by 3 %, in every duel, within the cut
        {1.00, verdictWithin}, // the leader's equal
    };
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, screened(1.0, 0))};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood,
                                 screened(rows[i].factor, static_cast<int>(i) * 3 + 2)));
        results.back().c.alignment = static_cast<int>(i) + 1; // each case its own
    }
    int block = 0;
    for (int round = 4; round <= 13; ++round) {
        // A wobble of half a per cent either way, run to run.
        auto at = [&](double factor, int k) {
            return 0.001 * factor * drift[(round + block) % 12] * (k % 2 == 0 ? 1.005 : 0.995);
        };
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            ++block;
            addRun(results[0], round, block, at(1.0, 0));
            addRun(results[i + 1], round, block, at(rows[i].factor, 1));
            addRun(results[i + 1], round, block, at(rows[i].factor, 0));
            addRun(results[0], round, block, at(1.0, 1));
        }
        ++block; // the leader against itself, which strays by a few per cent
        const double stray = round % 2 == 0 ? 1.035 : 0.97;
        addRun(results[0], round, block, at(1.0, 0));
        addRun(results[0], round, block, at(1.0, 1) * stray, true);
        addRun(results[0], round, block, at(1.0, 0) * stray, true);
        addRun(results[0], round, block, at(1.0, 1));
    }
    // The screening rounds alone: the drift between the cases' runs hides every difference.
    std::vector<CaseResult> screening = results;
    for (CaseResult& r : screening) {
        r.rounds.resize(3);
        r.blocks.clear();
        r.secondsPerRead.resize(3);
        r.blockedPerRead.resize(3);
        r.reads.resize(3);
        r.twinRounds.clear();
        r.twinBlocks.clear();
        r.twinSecondsPerRead.clear();
        r.twinBlockedPerRead.clear();
    }
    const std::vector<QuestionAnswer> screeningAnswers = answerOf(screening, 3);
    for (const Candidate& c : latencyOf(screeningAnswers).others) {
        EXPECT_NE(c.verdict, verdictSlower) << "case " << c.result;
        EXPECT_NE(c.verdict, verdictWithin) << "case " << c.result;
    }

    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 0);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(verdictOf(a, static_cast<int>(i) + 1), rows[i].verdict) << rows[i].factor;
    }
    EXPECT_TRUE(a.settled);
    EXPECT_EQ(a.rounds, 13);
    // The A/A band, a ratio a block: the stray only, not the drift.
    ASSERT_EQ(a.noiseRatios.size(), 10u);
    EXPECT_NEAR(a.noise.low, 0.97, 1e-9);
    EXPECT_NEAR(a.noise.high, 1.035, 1e-9);
    EXPECT_NEAR(a.cut, 1.05 * 1.035, 1e-9);
    EXPECT_FALSE(a.tooNoisy);

    // A case faster by more than the margin in its duels leads, though the leader's median was
    // better: the leader it beat is then slower than it.
    for (std::size_t i = 0; i < results[4].secondsPerRead.size(); ++i) {
        if (results[4].blocks[i] != 0) {
            results[4].secondsPerRead[i] *= 0.85;
            results[4].blockedPerRead[i] *= 0.85;
        }
    }
    const std::vector<QuestionAnswer> led = answerOf(results, 3);
    const QuestionAnswer& b = latencyOf(led);
    EXPECT_EQ(b.fastest, 4);
    EXPECT_FALSE(isTied(b.others[0])) << recordVerdictNames[verdictOf(b, 0)];
}

// Case 0 at 1 ms a read, case 1 at 2 ms, case 2 the candidate at `candidate` seconds, each
// screened in three rounds.
std::vector<CaseResult> twoLeadersAndACandidate(double candidate) {
    return {
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0020, 0.0020, 0.0020}),
        madeUp(sourceTexture, "rgba", methodSync, 256, statusGood,
               {candidate, candidate, candidate}),
    };
}

// Case 1 blocks for a twentieth of the others' time in every run, its twin's too: the fastest
// there, marked as its leader, while case 0 is marked as the leader of the time per read.
void caseOneLeadsTheBlocked(std::vector<CaseResult>& results, unsigned caseOneLed) {
    for (std::vector<double>* blocked :
         {&results[1].blockedPerRead, &results[1].twinBlockedPerRead}) {
        for (double& b : *blocked) {
            b = 0.00005;
        }
    }
    results[0].led = (1U << questionThroughput) | (1U << questionLatency);
    results[1].led = caseOneLed;
}

// A candidate's tests allow for each case that led its own question, and only those: the case
// that led the CPU time blocked rode in every block beside it, but no verdict on its latency was
// taken against that case. Seven duels all within the margin show it as fast against one
// leader; against two they do not yet.
TEST(SweepAnswer, aCandidateAllowsForTheLeadersOfItsOwnQuestionOnly) {
    const struct {
        unsigned blockedLeaderLed; // the questions case 1 was marked the fastest of
        Verdict verdict;           // case 2's in the latency question
    } rows[] = {
        {1U << questionBlocked, verdictWithin},
        {(1U << questionBlocked) | (1U << questionLatency), verdictUndecided},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = twoLeadersAndACandidate(0.00101);
        for (int block = 1; block <= 7; ++block) {
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, 0.0020);
            addRun(results[2], 3 + block, block, 0.00101);
            // Each leader's A/A twin, as the sweep seats them.
            addRun(results[block % 2], 3 + block, block, block % 2 == 0 ? 0.0010 : 0.0020, true);
        }
        caseOneLeadsTheBlocked(results, row.blockedLeaderLed);
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& latency = latencyOf(answers);
        ASSERT_EQ(latency.fastest, 0);
        EXPECT_EQ(verdictOf(latency, 2), row.verdict) << row.blockedLeaderLed;
        for (const QuestionAnswer& a : answers) {
            if (a.question == questionBlocked) {
                EXPECT_EQ(a.fastest, 1);
            }
        }
    }
}

// A question's A/A band is its own leaders' against themselves: the case that led the CPU time
// blocked rides with its twin in the same blocks, but its time per read strays by a third from
// life to life (a ring of two modes), and in the latency band it would set the cut past 1.4 and
// keep a path 1.2 times the fastest's time in every duel in the running.
TEST(SweepAnswer, aQuestionsBandIsItsOwnLeadersAgainstThemselves) {
    std::vector<CaseResult> results = twoLeadersAndACandidate(0.0012);
    for (int block = 1; block <= 8; ++block) {
        addRun(results[0], 3 + block, block, 0.0010);
        addRun(results[1], 3 + block, block, 0.0020);
        addRun(results[2], 3 + block, block, 0.0012);
        if (block % 2 == 1) {
            addRun(results[0], 3 + block, block, block % 4 == 1 ? 0.00102 : 0.00099, true);
        } else {
            addRun(results[1], 3 + block, block, block % 4 == 2 ? 0.0027 : 0.00292, true);
        }
    }
    caseOneLeadsTheBlocked(results, 1U << questionBlocked);
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& latency = latencyOf(answers);
    ASSERT_EQ(latency.fastest, 0);
    EXPECT_EQ(latency.noiseRatios.size(), 4u);
    EXPECT_NEAR(latency.noise.high, 1.02, 1e-9);
    EXPECT_NEAR(latency.cut, 1.05 * 1.02, 1e-9);
    EXPECT_EQ(verdictOf(latency, 2), verdictOut);
}

// Below a microsecond a frame the CPU time blocked is the clock's own reads, and the blocked
// question compares times from there up: two mapped images that block 0.18 and 0.19 us a frame,
// each a tenth either way from block to block, are as fast as each other (compared as they were
// measured, half of their duels fall either side of the margin, and they stayed undecided),
// and so is one at 0.9 us. One at 1.3 us blocks for longer than the clock's cost, 30 % longer
// than the least: never as fast. The answer shows the fastest's time as measured.
TEST(SweepAnswer, blockedTimesBelowAMicrosecondAreAlike) {
    const struct {
        double blocked; // seconds a frame, before its wobble
        bool tied;
    } rows[] = {{0.19e-6, true}, {0.9e-6, true}, {1.3e-6, false}};
    std::vector<CaseResult> results = {
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001})};
    for (const auto& row : rows) {
        results.push_back(
            madeUp(sourceTexture, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}));
        results.back().c.alignment = static_cast<int>(results.size()); // each case its own
        for (double& b : results.back().blockedPerRead) {
            b = row.blocked;
        }
    }
    for (double& b : results[0].blockedPerRead) {
        b = 0.18e-6;
    }
    auto blockedOf = [](const std::vector<QuestionAnswer>& answers) {
        const auto a = std::find_if(answers.begin(), answers.end(), [](const QuestionAnswer& q) {
            return q.question == questionBlocked;
        });
        return *a;
    };
    for (int block = 1; block <= 16; ++block) {
        const bool odd = block % 2 == 1;
        for (std::size_t i = 0; i < results.size(); ++i) {
            addRun(results[i], 3 + block, block, 0.001);
            results[i].blockedPerRead.back() =
                i == 0 ? 0.18e-6 * (odd ? 1.0 : 1.1) : rows[i - 1].blocked * (odd ? 1.1 : 0.95);
        }
        addRun(results[0], 3 + block, block, 0.001, true);
        results[0].twinBlockedPerRead.back() = 0.18e-6 * (odd ? 1.1 : 1.0);
    }
    const QuestionAnswer a = blockedOf(answerOf(results, 3));
    ASSERT_EQ(a.fastest, 0);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Verdict v = verdictOf(a, static_cast<int>(i) + 1);
        EXPECT_EQ(v == verdictWithin, rows[i].tied)
            << rows[i].blocked << " " << recordVerdictNames[v];
        EXPECT_NE(v, verdictUndecided) << rows[i].blocked;
    }
    EXPECT_GT(a.fastestLow, 0.17e-6);
    EXPECT_LT(a.fastestHigh, 0.2e-6);
}

// A case faster than the leader by more than the margin in only half of its duels, as the CPU
// time blocked with a draw is when a frame waits for the rasterizer in some blocks and not in
// others, does not take the lead, though its median of four duels is past the margin. One faster
// in most of its duels does, however slow it is in the rest: a ring that blocks for nearly
// nothing in three lives of five is the fastest by its median.
TEST(SweepAnswer, aCaseTakesTheLeadOnlyWhenFasterInMostOfItsDuels) {
    const struct {
        std::vector<double> duels; // the challenger's time in each duel, the leader's 0.0010
        bool leads;
    } rows[] = {
        {{0.0005, 0.0005, 0.0010, 0.0010}, false},
        {{0.0005, 0.0005, 0.0005, 0.0010}, true},
        {{0.0009, 0.0009, 0.0009, 0.0009}, true},
        {{0.00001, 0.0012, 0.00001, 0.0012, 0.00001}, true},
        {{0.00001, 0.0012, 0.0012, 0.0012, 0.00001}, false},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.0011, 0.0011, 0.0011}),
        };
        for (std::size_t duel = 0; duel < row.duels.size(); ++duel) {
            const int block = static_cast<int>(duel) + 1;
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, row.duels[duel]);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        EXPECT_EQ(latencyOf(answers).fastest, row.leads ? 1 : 0)
            << ::testing::PrintToString(row.duels);
    }
}

// A leader whose time has two modes, each for a whole life of its surfaces (near nothing, or
// hundreds of times that): a path always at the slow mode is out, though it matches the leader in
// every block where the leader took that mode, even in its only duel against the leader; a path
// with the same two modes stays in.
TEST(SweepAnswer, aPathFarBehindALeaderWithTwoModesIsOut) {
    const double fast = 0.00002;
    const double slow = 0.0065;
    // Each duel's time: the leader fast in five blocks of eight.
    const double leader[8] = {fast, fast, slow, fast, fast, slow, fast, slow};
    const struct {
        std::vector<double> screening;
        std::vector<double> duels;
        Verdict verdict;
        std::size_t from = 0; // the leader's block the duels begin in
        int apart = 0;        // lives in blocks of other leaders, at 0.005
    } rows[] = {
        // 250 times the leader's usual time in every block.
        {{0.005, 0.005, 0.005},
         {0.005, 0.005, 0.005, 0.005, 0.005, 0.005, 0.005, 0.005},
         verdictOut},
        // Two modes of its own, taken in other blocks than the leader's.
        {{0.000021, 0.000021, 0.000021},
         {0.000021, 0.000021, 0.000021, 0.000021, 0.0066, 0.000021, 0.0066, 0.0066},
         verdictUndecided},
        // Its screening beside two duels, in one of them matched by the leader's slow mode.
        {{0.005, 0.005, 0.005}, {0.005, 0.005, 0.005}, verdictOut},
        // A single duel is enough only with every life past twice the cut.
        {{0.005, 0.005, 0.005}, {0.005}, verdictOut},
        {{0.005, 0.000021, 0.005}, {0.005}, verdictUndecided},
        {{0.005, 0.005}, {0.005}, verdictUndecided}, // three lives
        // Its one duel against the leader in the leader's slow mode, 0.77 times its time there;
        // six lives, every one 250 times the leader's usual: out. With five, or with one of six
        // at the leader's usual time, it may yet be as fast.
        {{0.005, 0.005, 0.005}, {0.005}, verdictOut, 2, 2},
        {{0.005, 0.005, 0.005}, {0.005}, verdictUndecided, 2, 1},
        {{0.005, 0.005, 0.005}, {0.000021}, verdictUndecided, 2, 2},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {fast, slow, fast}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, row.screening),
        };
        for (std::size_t duel = 0; duel < 8; ++duel) {
            const int block = static_cast<int>(duel) + 1;
            addRun(results[0], 3 + block, block, leader[duel]);
            if (duel >= row.from && duel - row.from < row.duels.size()) {
                addRun(results[1], 3 + block, block, row.duels[duel - row.from]);
            }
        }
        for (int k = 0; k < row.apart; ++k) {
            addRun(results[1], 12 + k, 20 + k, 0.005);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.fastest, 0);
        EXPECT_EQ(verdictOf(a, 1), row.verdict) << row.screening[0];
    }
}

// When a case shows itself faster than the screening's fastest in its duels and takes the lead,
// the cases the duels had put out against the first stay out: they are further behind the new
// one. The others are judged against the new fastest.
// Four cases screened at 1.0, 1.1, 1.3 and 1.2 ms a read, the first the screening's fastest.
std::vector<CaseResult> fourScreened() {
    std::vector<CaseResult> results;
    const char* const formats[] = {"rgba", "bgra", "bgra-rev", "rgba-8888"};
    const double seconds[] = {0.0010, 0.0011, 0.0013, 0.0012};
    for (int k = 0; k < 4; ++k) {
        results.push_back(madeUp(sourceFbo, formats[k], methodSync, 256, statusGood,
                                 {seconds[k], seconds[k], seconds[k]}));
    }
    return results;
}

TEST(SweepAnswer, casesOutAgainstTheFirstFastestStayOutWhenTheLeadMoves) {
    // Case 1, 0.9 times the first's time in three duels, leads; case 2, twice the first's time in
    // three duels, is 1.18 times the new fastest's in the screening; case 3 never runs a duel and
    // is judged by the screening against the new fastest.
    std::vector<CaseResult> results = fourScreened();
    int block = 0;
    for (int round = 4; round < 7; ++round) {
        ++block;
        addRun(results[0], round, block, 0.0010);
        addRun(results[1], round, block, 0.0009);
        ++block;
        addRun(results[0], round, block, 0.0010);
        addRun(results[2], round, block, 0.0020);
    }
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 1);
    EXPECT_EQ(verdictOf(a, 2), verdictOut);
    EXPECT_EQ(verdictOf(a, 3), verdictUndecided);
    EXPECT_EQ(verdictOf(a, 0), verdictUndecided);
}

// The candidate's latency verdict once the lead has moved from case 0 (which led) by way of case 1
// (marked as a leader when `secondLed`) to `leader`, which the answer must name.
Verdict verdictAfterTheLeadMoved(std::vector<CaseResult>& results, bool secondLed, int leader,
                                 int candidate) {
    results[0].led = 1U << questionLatency;
    results[1].led = secondLed ? 1U << questionLatency : 0U;
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, leader);
    return verdictOf(a, candidate);
}

// The lead moves twice: a case out against the second leader, which it met alone, stays out when a
// third takes the lead, as long as the second is known to have led the question.
TEST(SweepAnswer, aCaseOutAgainstAnyEarlierLeaderStaysOut) {
    for (const bool secondLed : {true, false}) {
        // Case 1, 0.9 times the first's time in its duels, is the second leader; case 2, twice
        // the second's time in three duels beside it alone, is 1.08 times the third's in the
        // screening; case 3, 0.8 times the first's time in its duels, is the third leader.
        std::vector<CaseResult> results = fourScreened();
        int block = 0;
        for (int round = 4; round < 10; ++round) {
            ++block;
            addRun(results[0], round, block, 0.0010);
            addRun(results[1], round, block, 0.0009);
            if (round >= 7) {
                addRun(results[3], round, block, 0.0008);
            } else {
                ++block;
                addRun(results[1], round, block, 0.0009);
                addRun(results[2], round, block, 0.0020);
            }
        }
        EXPECT_EQ(verdictAfterTheLeadMoved(results, secondLed, 3, 2),
                  secondLed ? verdictOut : verdictUndecided)
            << secondLed;
    }
}

// A leader with two modes, then another faster still: a path hundreds of times behind the first
// one's usual time, met beside it alone, stays out under the new leader, as long as the first is
// known to have led the question.
TEST(SweepAnswer, aPathBehindAnEarlierLeaderWithTwoModesStaysOut) {
    const double fast = 0.00002;
    const double slow = 0.0065;
    const double twoModes[12] = {fast, fast, slow, fast, fast, slow,
                                 fast, slow, fast, fast, fast, fast};
    for (const bool twoModesLed : {true, false}) {
        std::vector<CaseResult> results = {
            // The screening's fastest.
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
            // Two modes in its duels beside the first: the second leader.
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.0015, 0.0015, 0.0015}),
            // Faster than the first in every duel: the leader now.
            madeUp(sourceFbo, "bgra-rev", methodSync, 256, statusGood, {0.0020, 0.0020, 0.0020}),
            // 0.005 in three duels beside the second alone, which took its slow mode in one.
            madeUp(sourceFbo, "rgba-8888", methodSync, 256, statusGood, {0.0011, 0.0011, 0.0011}),
        };
        int block = 0;
        for (int d = 0; d < 12; ++d) {
            ++block;
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, twoModes[d]);
            addRun(results[2], 3 + block, block, 0.00001);
        }
        for (int d = 0; d < 3; ++d) {
            ++block;
            addRun(results[1], 3 + block, block, twoModes[d]);
            addRun(results[3], 3 + block, block, 0.005);
        }
        EXPECT_EQ(verdictAfterTheLeadMoved(results, twoModesLed, 2, 3),
                  twoModesLed ? verdictOut : verdictUndecided)
            << twoModesLed;
    }
}

// A case out of a question when a round was planned stays out of it, though its duels are no
// longer past the cut (the leader's median moved), and only of that question; a case marked only
// when it was far out, or out on three ratios.
TEST(SweepAnswer, aCaseOutWhenARoundWasPlannedStaysOut) {
    const struct {
        double ratio;
        int ratios;
        bool stays;
    } outs[] = {
        {1.46, 2, false}, // a burst's two duels, near the cut
        {1.46, 3, true},
        {300.0, 1, true},
    };
    std::vector<CaseResult> marked(1 + std::size(outs));
    std::vector<QuestionAnswer> planned(1);
    planned[0].question = questionBlocked;
    planned[0].fastest = 0;
    for (const auto& out : outs) {
        Candidate c;
        c.result = static_cast<int>(planned[0].others.size()) + 1;
        c.verdict = verdictOut;
        c.ratio = out.ratio;
        c.sharedRounds = out.ratios;
        planned[0].others.push_back(c);
    }
    markLeaders(planned, marked);
    EXPECT_EQ(marked[0].led, 1U << questionBlocked);
    for (std::size_t k = 0; k < std::size(outs); ++k) {
        EXPECT_EQ(marked[k + 1].outOf, outs[k].stays ? 1U << questionBlocked : 0U)
            << outs[k].ratio << " on " << outs[k].ratios;
    }

    for (const bool wasOut : {true, false}) {
        std::vector<CaseResult> results = {
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0010, 0.0010, 0.0010}),
            madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.0012, 0.0012, 0.0012}),
        };
        for (int block = 1; block <= 2; ++block) {
            addRun(results[0], 3 + block, block, 0.0010);
            addRun(results[1], 3 + block, block, 0.0012);
        }
        results[0].led = 1U << questionLatency;
        results[1].outOf = wasOut ? 1U << questionLatency : 0U;
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        for (const QuestionAnswer& a : answers) {
            ASSERT_EQ(a.fastest, 0);
            const bool out = wasOut && a.question == questionLatency;
            EXPECT_EQ(verdictOf(a, 1), out ? verdictOut : verdictUndecided)
                << wasOut << " " << questionKeys[a.question];
        }
    }
}

// A case the first round put out, and never run again, stays out when a case that was slower then
// leads at the end: against the new leader its one round is no longer a gap that far.
TEST(SweepAnswer, aCaseTheScreeningStoppedStaysOutWhenTheLeadMoves) {
    std::vector<CaseResult> results = {
        // The first round's fastest, three times as slow after it.
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0010, 0.0030, 0.0030}),
        // The fastest of the screening.
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0015, 0.0015, 0.0015}),
        // 3.5 times the first round's fastest: out, and not measured again; 2.3 times the new one.
        madeUp(sourceBack, "bgra-rev", methodSync, 256, statusGood, {0.0035}),
    };
    const std::vector<QuestionAnswer> afterOne =
        answerOf({madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0010}),
                  madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0015}), results[2]},
                 3);
    ASSERT_EQ(verdictOf(latencyOf(afterOne), 2), verdictOut);
    const std::vector<QuestionAnswer> answers = answerOf(results, 3);
    const QuestionAnswer& a = latencyOf(answers);
    EXPECT_EQ(a.fastest, 1);
    EXPECT_EQ(verdictOf(a, 2), verdictOut);
    EXPECT_FALSE(stillInPlay(answers, 2));
    // The first round's fastest ran on, and is judged by its rounds against the new leader.
    EXPECT_EQ(verdictOf(a, 0), verdictUndecided);
}

// The cut knows the noise: a case whose duels put it 1.2 times the leader's time leaves the
// running when the leader against itself stays within a few per cent, and stays in (to be tested
// against the margin) on a machine where the same case strays by a quarter from itself. Out takes
// two duels at least, past the cut in three quarters of them.
TEST(SweepAnswer, theDuelsCutWidensWithTheNoiseBand) {
    struct Row {
        double stray; // the A/A ratio's swing either way
        int duels;
        Verdict verdict;
        double burst = 0.0; // one A/A ratio a burst caught, if any
        double ratio = 1.2; // the case's time against the leader's in its duels
        int bursts = 1;     // the A/A ratios the burst caught, the first ones
    };
    const Row rows[] = {
        {1.02, 3, verdictOut},                 // cut 1.07: out after three duels
        {1.02, 2, verdictOut},                 // and after two, both past it
        {1.02, 1, verdictUndecided, 0.0, 2.5}, // one duel is never enough, however far
        {1.25, 2, verdictUndecided, 0.0, 1.2}, // cut 1.31: in
        {1.25, 2, verdictOut, 0.0, 2.5},       // past 1.31 in both: out
        {1.25, 3, verdictUndecided},           // cut 1.31: in, and three duels decide nothing yet
        {1.25, 10, verdictSlower},             // in, and shown slower than the margin
        {1.60, 10, verdictSlower},             // a band past the rounds' cut: that cut, 1.5, holds
        // One block of ten caught by a burst does not widen the cut: out.
        {1.02, 10, verdictOut, 1.8},
        // Three, the band's ends with one left out at each: the cut is 1.5, and the case in.
        {1.02, 3, verdictUndecided, 1.8},
        // Two blocks of twenty caught: a tenth of the band at each end is left out, the cut
        // stays 1.07, and the case is out; three, and the third sets the cut at 1.5.
        {1.02, 20, verdictOut, 1.8, 1.2, 2},
        {1.02, 20, verdictSlower, 1.8, 1.2, 3},
    };
    for (const Row& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}),
            madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.0011, 0.0012, 0.0011})};
        int block = 0;
        for (int round = 4; round < 4 + std::max(row.duels, 3); ++round) {
            const double stray = round % 2 == 0 ? row.stray : 1.0 / row.stray;
            if (round < 4 + row.duels) {
                ++block;
                addRun(results[0], round, block, 0.001);
                addRun(results[1], round, block, 0.001 * row.ratio);
            }
            ++block;
            const bool caught = row.burst > 0.0 && round < 4 + row.bursts;
            addRun(results[0], round, block, 0.001);
            addRun(results[0], round, block, 0.001 * (caught ? row.burst : stray), true);
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        EXPECT_EQ(a.fastest, 0);
        EXPECT_EQ(verdictOf(a, 1), row.verdict) << "stray " << row.stray << ", " << row.duels
                                                << " duels at " << row.ratio << ", cut " << a.cut;
    }
}

// A slice lasts 32 copies of the block's largest frame where the block's time allows: a read of
// 1920x1080 without a draw, 0.3 ms a frame and 0.26 ms a copy, gets 21 frames a slice where it got
// 10; a drawn 256x256 frame, longer than 32 of its copies, keeps its three.
TEST(SweepDuel, aSliceLastsThirtyTwoCopiesOfABigFrame) {
    const struct {
        double perFrame;
        double copySeconds;
        long long reads; // each side's, over its eight slices
    } rows[] = {
        {0.0003, 0.0, 80},
        {0.0003, 0.00026, 168},
        {0.001, 0.0000087, 24},
    };
    for (const auto& row : rows) {
        DuelSide side;
        side.run = nullptr;
        side.perFrame = row.perFrame;
        side.copySeconds = row.copySeconds;
        side.activate = nullptr;
        side.frame = [](void*) {};
        side.finish = [](void*) {};
        side.takeBlocked = [](void*) { return 0.0; };
        side.problem = [](void*) { return std::string(); };
        std::vector<RunFigures> figures;
        int failed = 0;
        std::string why;
        MeasureOptions options;
        options.seconds = 0.05;
        ASSERT_TRUE(runBlockSlices({side, side}, options, 7, figures, failed, why));
        for (const RunFigures& f : figures) {
            EXPECT_EQ(f.reads, row.reads)
                << row.perFrame << " s a frame, " << row.copySeconds << " s a copy";
        }
    }
}

// A backend without an API, measured by a driver that makes up its figures: each run asked for
// is kept with its round and length, and gives a figure that sets the cases apart by method.
std::vector<std::pair<int, double>> runsAsked;

void measureFake(const ApiInUse&, CaseResult& result, int round, const MeasureOptions& options,
                 bool twin, int block) {
    runsAsked.push_back({round, options.seconds});
    if (!twin) {
        result.rounds.push_back(round);
        result.blocks.push_back(block);
        result.reads.push_back(1);
        result.secondsPerRead.push_back(0.01 * (1 + result.c.method));
        result.blockedPerRead.push_back(0.001);
    }
}

// Blocks: slices of frames that cost nothing, and each seat's figure for the block set by its
// method, within 1 % of each other.
void blockFake(const std::vector<BlockSeat>& seats, int round, const MeasureOptions& options,
               int block, std::uint64_t order) {
    DuelSide side;
    side.run = nullptr;
    side.perFrame = 0.001;
    side.activate = nullptr;
    side.frame = [](void*) {};
    side.finish = [](void*) {};
    side.takeBlocked = [](void*) { return 0.0; };
    side.problem = [](void*) { return std::string(); };
    const std::vector<DuelSide> sides(seats.size(), side);
    std::vector<RunFigures> figures;
    int failed = 0;
    std::string why;
    ASSERT_TRUE(runBlockSlices(sides, options, order, figures, failed, why));
    for (std::size_t k = 0; k < seats.size(); ++k) {
        CaseResult& result = *seats[k].result;
        keepFigures(result, round, seats[k].twin, block, figures[k]);
        std::vector<double>& seconds =
            seats[k].twin ? result.twinSecondsPerRead : result.secondsPerRead;
        std::vector<double>& blocked =
            seats[k].twin ? result.twinBlockedPerRead : result.blockedPerRead;
        seconds.back() = 0.01 * (1 + 0.001 * result.c.method);
        blocked.back() = 0.001 * (1 + 0.001 * result.c.method);
    }
}

const CaseDriver fakeDriver = {measureFake, blockFake};

// Its driver makes no run: the case's row is empty.
const SweepBackend fakeBackend = {
    "fake",
    [](void*, PreferredFormat&) { return static_cast<void*>(nullptr); },
    [](const Case&) { return true; },
    [] { return std::string(); },
    [](void*) {},
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The same, its paths within 1 % of each other: no screening puts one out.
void measureClose(const ApiInUse&, CaseResult& result, int round, const MeasureOptions&, bool twin,
                  int block) {
    if (!twin) {
        result.rounds.push_back(round);
        result.blocks.push_back(block);
        result.reads.push_back(1);
        result.secondsPerRead.push_back(0.01 * (1 + 0.001 * result.c.method));
        result.blockedPerRead.push_back(0.001 * (1 + 0.001 * result.c.method));
    }
}

const CaseDriver closeDriver = {measureClose, blockFake};

// An API made up for the core's driver: each read hands the client the right bytes of its frame,
// the padding and the guard zone left alone, and a ring hands over the frame read N - 1 frames
// before; unless told to hand over another frame's bytes, or to fail every call.
bool ringHandsOverAnotherFrame = false;
std::string everyCallFails;

// The bytes of frame `frame` in the client's rows, from the bottom up.
void writeFrame(CaseRun& run, long long frame) {
    const int shown = run.c.load == loadIdle ? 0 : static_cast<int>(frame);
    const int bpp = formatOf(run).bytesPerPixel;
    for (int y = 0; y < run.c.height; ++y) {
        for (int x = 0; x < run.c.width; ++x) {
            unsigned char bytes[16];
            expectedPixel(formatOf(run), run.target, patternColour(x, y, shown),
                          patternDepth(x, y, shown), bytes);
            std::memcpy(run.destination.data() + run.layout.rowBytes * y +
                            static_cast<std::size_t>(x * bpp),
                        bytes, static_cast<std::size_t>(bpp));
        }
    }
}

void madeUpFrame(CaseRun& run, long long frame) {
    if (!everyCallFails.empty()) {
        run.failed = everyCallFails;
        return;
    }
    const long long handed = frame - std::max(0, run.ringSize - 1);
    if (handed < run.ringStart) {
        return;
    }
    writeFrame(run, handed + (ringHandsOverAnotherFrame && run.ringSize > 1 ? 1 : 0));
    run.mappedFrame = handed;
}

const SweepBackend madeUpApi = {
    "made-up",
    [](void*, PreferredFormat&) { return static_cast<void*>(nullptr); },
    [](const Case&) { return true; },
    [] { return std::string(); },
    [](void*) {},
    [](void*, CaseRun&) { return std::string(); },
    madeUpFrame,
    nullptr,
    [](CaseRun&) {},
    [](CaseRun&) {},
    nullptr,
    nullptr,
    [](CaseRun&) {},
};

// Every API's reads are timed, checked and judged alike by the core's driver, and their share of
// memcpy is over memcpy's rate for the bytes their figures count, not the padded image's.
TEST(SweepDriver, rightReadsAreGoodAndTheirCeilingIsOnThePixelsBytes) {
    ApiInUse api;
    api.backend = &madeUpApi;
    MeasureOptions options;
    options.seconds = 0.002;
    for (const int method : {methodSync, methodPbo, methodRing3}) {
        CaseResult result;
        result.c = caseOf("rgb", 5, 4, 8); // rows of 15 bytes padded to 16
        result.c.method = method;
        ASSERT_NE(readLayout(result.c, pixelFormats[result.c.format]).imageBytes, 5u * 4 * 3);
        caseDriver.round(api, result, 1, options, false, 0);
        EXPECT_EQ(result.status, statusGood) << result.detail;
        EXPECT_EQ(result.rounds, std::vector<int>{1});
        EXPECT_EQ(result.memcpyBytesPerSecond, memcpyRate(5 * 4 * 3, options));
        CaseResult other = result;
        other.c.alignment = 1;
        caseDriver.block({{api, &result, false}, {api, &other, false}}, 2, options, 7, 1);
        EXPECT_EQ(result.status, statusGood) << result.detail;
        EXPECT_EQ(other.status, statusGood) << other.detail;
        EXPECT_EQ(result.blocks.back(), 7);
        EXPECT_EQ(other.blocks.back(), 7);
        EXPECT_EQ(other.memcpyBytesPerSecond, result.memcpyBytesPerSecond);
    }
}

TEST(SweepDriver, aRingsWrongFrameIsWrongAndAFailedCallUnsupported) {
    ApiInUse api;
    api.backend = &madeUpApi;
    MeasureOptions options;
    options.seconds = 0.002;
    CaseResult ring;
    ring.c = caseOf("rgba", 8, 8, 4);
    ring.c.method = methodRing2;
    ringHandsOverAnotherFrame = true;
    caseDriver.round(api, ring, 1, options, false, 0);
    ringHandsOverAnotherFrame = false;
    EXPECT_EQ(ring.status, statusWrong);
    EXPECT_EQ(ring.detail.rfind("frame ", 0), 0u) << ring.detail;
    EXPECT_NE(ring.detail.find(" as mapped from the ring: "), std::string::npos) << ring.detail;

    for (const bool duel : {false, true}) {
        CaseResult failing;
        failing.c = caseOf("rgba", 8, 8, 4);
        everyCallFails = "vkQueueSubmit failed: VK_ERROR_DEVICE_LOST";
        if (duel) {
            CaseResult good = failing;
            good.c.alignment = 1;
            caseDriver.block({{api, &failing, false}, {api, &good, false}}, 1, options, 1, 1);
        } else {
            caseDriver.round(api, failing, 1, options, false, 0);
        }
        everyCallFails.clear();
        EXPECT_EQ(failing.status, statusUnsupported);
        EXPECT_EQ(failing.detail, "vkQueueSubmit failed: VK_ERROR_DEVICE_LOST");
        EXPECT_TRUE(failing.rounds.empty());
        EXPECT_EQ(failing.memcpyBytesPerSecond, 0.0);
    }
}

// The made-up API again, its seats logged as the driver makes them (with their method) and as it
// turns to them (each slice starts by binding the seat's surfaces again).
std::vector<std::pair<const CaseRun*, int>> madeRuns;
std::vector<const CaseRun*> activated;

const SweepBackend loggedApi = {
    "logged",
    [](void*, PreferredFormat&) { return static_cast<void*>(nullptr); },
    [](const Case&) { return true; },
    [] { return std::string(); },
    [](void*) {},
    [](void*, CaseRun& run) {
        madeRuns.emplace_back(&run, run.c.method);
        return std::string();
    },
    madeUpFrame,
    nullptr,
    [](CaseRun&) {},
    [](CaseRun&) {},
    [](CaseRun& run) { activated.push_back(&run); },
    nullptr,
    [](CaseRun&) {},
};

// A block's seats are made in their order; its slices run in a random order of the seats and then
// its reverse, a fresh order each pass, as many for every seat (the twin's too), and each seat's
// figures are kept with the block, the twin's as the twin's.
TEST(SweepDriver, aBlocksSlicesRunInARandomOrderAndItsReverseAsManyForEverySeat) {
    ApiInUse api;
    api.backend = &loggedApi;
    MeasureOptions options;
    options.seconds = 0.002;
    std::vector<CaseResult> results(3);
    const int methods[] = {methodSync, methodPbo, methodRing2};
    for (int i = 0; i < 3; ++i) {
        results[i].c = caseOf("rgba", 8, 8, 4);
        results[i].c.method = methods[i];
    }
    std::vector<std::vector<int>> orders;
    for (const std::uint64_t order : {1u, 2u}) {
        madeRuns.clear();
        activated.clear();
        const std::vector<BlockSeat> seats = {{api, &results[2], false},
                                              {api, &results[0], false},
                                              {api, &results[0], true},
                                              {api, &results[1], false}};
        caseDriver.block(seats, 4, options, 9, order);
        ASSERT_EQ(madeRuns.size(), seats.size());
        for (std::size_t k = 0; k < seats.size(); ++k) {
            EXPECT_EQ(madeRuns[k].second, seats[k].result->c.method) << "seat " << k;
        }
        // Each seat bound again before each of its slices, and once more to be judged.
        ASSERT_GT(activated.size(), seats.size());
        const std::size_t turns = activated.size() - seats.size();
        std::vector<int> seatOf;
        for (std::size_t t = 0; t < turns; ++t) {
            const auto seat = std::find_if(
                madeRuns.begin(), madeRuns.end(),
                [&](const std::pair<const CaseRun*, int>& m) { return m.first == activated[t]; });
            ASSERT_NE(seat, madeRuns.end());
            seatOf.push_back(static_cast<int>(seat - madeRuns.begin()));
        }
        const std::size_t n = seats.size();
        ASSERT_EQ(turns % (2 * n), 0u) << turns << " slices";
        for (std::size_t pass = 0; pass < turns / (2 * n); ++pass) {
            const std::vector<int> there(seatOf.begin() + static_cast<std::ptrdiff_t>(2 * n * pass),
                                         seatOf.begin() +
                                             static_cast<std::ptrdiff_t>(2 * n * pass + n));
            const std::vector<int> back(
                seatOf.begin() + static_cast<std::ptrdiff_t>(2 * n * pass + n),
                seatOf.begin() + static_cast<std::ptrdiff_t>(2 * n * (pass + 1)));
            EXPECT_EQ(std::set<int>(there.begin(), there.end()).size(), n) << "pass " << pass;
            EXPECT_EQ(back, std::vector<int>(there.rbegin(), there.rend())) << "pass " << pass;
        }
        for (int k = 0; k < static_cast<int>(n); ++k) {
            EXPECT_EQ(std::count(seatOf.begin(), seatOf.end(), k), static_cast<long>(turns / n))
                << "seat " << k;
        }
        for (const CaseResult& r : results) {
            EXPECT_EQ(r.status, statusGood) << r.detail;
            EXPECT_EQ(r.rounds.back(), 4);
            EXPECT_EQ(r.blocks.back(), 9);
        }
        EXPECT_EQ(results[0].twinBlocks.back(), 9);
        EXPECT_EQ(results[0].twinRounds.back(), 4);
        orders.push_back(seatOf);
    }
    EXPECT_NE(orders[0], orders[1]);
    // The order in itself: passes of an order and its reverse, the same for the same seed.
    const std::vector<int> order = sliceOrder(5, 6, 11);
    ASSERT_EQ(order.size(), 30u);
    EXPECT_EQ(order, sliceOrder(5, 6, 11));
    for (std::size_t pass = 0; pass < 3; ++pass) {
        for (std::size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(order[10 * pass + k], order[10 * pass + 9 - k]);
        }
    }
}

// OpenGL's row with a backend of the test's: nothing to say of itself, nothing it drives.
GraphicsApi apiWith(const SweepBackend& backend) {
    GraphicsApi api = glApi;
    api.describe = nullptr;
    api.drive = nullptr;
    api.backend = &backend;
    return api;
}
const GraphicsApi closeApi = apiWith(fakeBackend);
const GraphicsApi fakeApi = apiWith(fakeBackend);

// The made-up API again, naming RGB bytes its preferred pair (three bytes a pixel where the
// table's last row has four, BGRA's), and logging the bytes a pixel of each run it makes.
std::vector<int> bytesMade;
const SweepBackend rgbPreferringBackend = {
    "rgb-preferring",
    [](void*, PreferredFormat& preferred) {
        preferred = preferredPair(channelsRgb, storageByte, "", "");
        return static_cast<void*>(nullptr);
    },
    [](const Case&) { return true; },
    [] { return std::string(); },
    [](void*) {},
    [](void*, CaseRun& run) {
        bytesMade.push_back(formatOf(run).bytesPerPixel);
        return std::string();
    },
    madeUpFrame,
    nullptr,
    [](CaseRun&) {},
    [](CaseRun&) {},
    nullptr,
    nullptr,
    [](CaseRun&) {},
};
const GraphicsApi rgbPreferringApi = apiWith(rgbPreferringBackend);
const GraphicsApi namingNoneApi = apiWith(madeUpApi);

// Each API's preferred pair is its own, as its prepare named it, held by the run: the cases of an
// API that names RGB bytes are labelled, laid out, read, checked and counted as three bytes a
// pixel, and in the same run those of an API that names none stay "preferred", four bytes.
TEST(SweepPreferred, eachApisCasesReadTheirOwnApisPair) {
    SweepOptions options;
    for (const GraphicsApi* api : {&rgbPreferringApi, &namingNoneApi}) {
        for (const char* format : {"preferred", "bgra"}) {
            Case c = caseOf(format, 5, 4, 8);
            c.api = api;
            c.source = sourceFbo;
            c.method = methodSync;
            options.cases.push_back(c);
        }
    }
    options.measure.seconds = 0.002;
    options.screeningRounds = 1;
    options.mostRounds = 1;
    options.budget = 1.0;
    EXPECT_EQ(countOf(gridListing(options.cases), " preferred sync 5x4/8 draw\n"), 2);
    bytesMade.clear();
    SweepRun run;
    startSweep(run, options, {});
    while (runNextCase(run)) {
    }
    useClock(nullptr, nullptr);
    disarmWatchdog();
    ASSERT_EQ(run.results.size(), 4u);
    const CaseResult& rgb = run.results[0];
    const CaseResult& none = run.results[2];
    ASSERT_EQ(rgb.c.api, &rgbPreferringApi);
    ASSERT_EQ(none.c.api, &namingNoneApi);
    for (const CaseResult& r : run.results) {
        EXPECT_EQ(r.status, statusGood) << caseLabel(r) << ": " << r.detail;
        EXPECT_FALSE(r.rounds.empty()) << caseLabel(r);
    }
    EXPECT_EQ(caseLabel(rgb), "fbo RGB/UNSIGNED_BYTE(preferred) sync 5x4/8 draw");
    EXPECT_EQ(caseLabel(none), "fbo preferred sync 5x4/8 draw");
    EXPECT_EQ(caseLabel(run.results[1]), "fbo BGRA/UNSIGNED_BYTE sync 5x4/8 draw");
    EXPECT_EQ(std::set<int>(bytesMade.begin(), bytesMade.end()), (std::set<int>{3, 4}));
    EXPECT_EQ(std::string(formatOf(rgb).image), "8-bit RGB");
    EXPECT_EQ(std::string(formatOf(none).image), "8-bit RGBA");
    EXPECT_EQ(rgb.memcpyBytesPerSecond, memcpyRate(5 * 4 * 3, options.measure));

    const CaseView rgbView = caseViewOf(rgb);
    EXPECT_EQ(rgbView.format, "RGB/UNSIGNED_BYTE(preferred)");
    EXPECT_EQ(rgbView.record.bytesPerPixel, 3);
    EXPECT_EQ(rgbView.record.path, "fbo RGB/UNSIGNED_BYTE(preferred) sync draw");
    EXPECT_NEAR(rgbView.figures.mb.median, 3.0 * rgbView.figures.mpix.median,
                1e-9 * rgbView.figures.mb.median);
    EXPECT_EQ(csvRows(rgbView).rfind("fbo,RGB,UNSIGNED_BYTE,yes,sync,5,4,8,draw,", 0), 0u)
        << csvRows(rgbView);
    const CaseView noneView = caseViewOf(none);
    EXPECT_EQ(noneView.format, "preferred");
    EXPECT_EQ(noneView.record.bytesPerPixel, 4);
}

// A round of duels that the budget cannot hold whole still runs the blocks that fit: those of the
// A/A control first, then the contenders that have duelled least, so that the next such round
// takes the others first.
TEST(SweepRounds, aRoundOfDuelsPastTheBudgetRunsThoseThatFit) {
    SweepOptions options;
    for (const int method : {methodSync, methodPbo, methodRing2, methodRing3, methodGetBuffer}) {
        Case c = caseOf("rgba", 64, 64, 4);
        c.api = &closeApi;
        c.source = sourceFbo;
        c.method = method;
        options.cases.push_back(c);
    }
    options.measure.seconds = 0.01;
    SweepRun run;
    run.driver = &closeDriver;
    startSweep(run, options, {});
    while (run.roundNumber < options.screeningRounds || !run.turns.empty()) {
        ASSERT_TRUE(runNextCase(run));
    }
    // Each seat of a block as if it had taken 10 s. The first round of duels wants three A/A
    // blocks and four contenders: two blocks of the fastest and its twin (20 s each), and one of
    // them with the four (60 s); 95 s hold the two and the third with three contenders. The next
    // wants one A/A block, and 55 s hold it with three contenders: the one left out first.
    const struct {
        double left;
        int blocks; // the fastest's runs, one a block
        int contenders;
    } partials[] = {{95.0, 3, 3}, {55.0, 1, 3}};
    std::vector<int> duels(options.cases.size(), 0);
    for (const auto& partial : partials) {
        std::fill(run.lastRunSeconds.begin(), run.lastRunSeconds.end(), 10.0);
        run.options.budget = clockSeconds() - run.sweepStart + partial.left;
        ASSERT_TRUE(runNextCase(run));
        EXPECT_EQ(run.turnsInRound, partial.blocks) << "round " << run.roundNumber;
        while (!run.turns.empty()) {
            ASSERT_TRUE(runNextCase(run));
        }
        std::vector<int> ran;
        for (const CaseResult& r : run.results) {
            ran.push_back(
                static_cast<int>(std::count(r.rounds.begin(), r.rounds.end(), run.roundNumber)));
        }
        EXPECT_EQ(ran[0], partial.blocks) << "round " << run.roundNumber;
        EXPECT_EQ(std::count(ran.begin() + 1, ran.end(), 1), partial.contenders)
            << "round " << run.roundNumber;
        EXPECT_EQ(std::count(ran.begin() + 1, ran.end(), 0), 4 - partial.contenders)
            << "round " << run.roundNumber;
        for (std::size_t i = 1; i < ran.size(); ++i) {
            duels[i] += ran[i];
        }
    }
    // Over both rounds every contender ran, none a second time before the others' first.
    for (std::size_t i = 1; i < duels.size(); ++i) {
        EXPECT_GE(duels[i], 1) << "case " << i;
        EXPECT_LE(duels[i], 2) << "case " << i;
    }
    disarmWatchdog();
}

// Cases that cannot hold their surfaces beside another's: each seat of a block runs half a round's
// run on its own, in a random order and then its reverse, all with the block's number.
using SeatTurn = std::pair<int, bool>; // method, twin
std::vector<SeatTurn> besidelessTurns;
std::vector<int> besidelessBlocks;
std::vector<double> besidelessSeconds;

void measureBesideless(const ApiInUse&, CaseResult& result, int round,
                       const MeasureOptions& options, bool twin, int block) {
    if (round > 3) {
        besidelessTurns.emplace_back(result.c.method, twin);
        besidelessBlocks.push_back(block);
        besidelessSeconds.push_back(options.seconds);
    }
    RunFigures figures;
    figures.reads = 1;
    figures.secondsPerRead = 0.01 * (1 + 0.001 * result.c.method);
    figures.blockedPerRead = 0.001;
    keepFigures(result, round, twin, block, figures);
}

const CaseDriver besidelessDriver = {measureBesideless, blockFake};
const SweepBackend besidelessBackend = {
    "besideless",
    [](void*, PreferredFormat&) { return static_cast<void*>(nullptr); },
    [](const Case&) { return false; },
    [] { return std::string(); },
    [](void*) {},
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
const GraphicsApi besidelessApi = apiWith(besidelessBackend);

TEST(SweepRounds, casesThatCannotRunBesideTakeTurnsInARandomOrderAndItsReverse) {
    SweepOptions options;
    for (const int method : {methodSync, methodPbo, methodRing2, methodRing3}) {
        Case c = caseOf("rgba", 64, 64, 4);
        c.api = &besidelessApi;
        c.source = sourceFbo;
        c.method = method;
        options.cases.push_back(c);
    }
    options.measure.seconds = 0.01;
    besidelessTurns.clear();
    besidelessBlocks.clear();
    besidelessSeconds.clear();
    SweepRun run;
    run.driver = &besidelessDriver;
    startSweep(run, options, {});
    while (run.roundNumber <= options.screeningRounds || !run.turns.empty()) {
        ASSERT_TRUE(runNextCase(run));
    }
    disarmWatchdog();
    // The first round of duels: two blocks of the fastest and its twin, one of them with the three
    // contenders; each block's turns back to back.
    std::vector<std::vector<SeatTurn>> blocks;
    for (std::size_t t = 0; t < besidelessTurns.size(); ++t) {
        EXPECT_NE(besidelessBlocks[t], 0);
        EXPECT_EQ(besidelessSeconds[t], 0.005);
        if (t == 0 || besidelessBlocks[t] != besidelessBlocks[t - 1]) {
            blocks.emplace_back();
        }
        blocks.back().push_back(besidelessTurns[t]);
    }
    ASSERT_EQ(blocks.size(), 3u);
    std::size_t largest = 0;
    for (const auto& turns : blocks) {
        const std::size_t n = turns.size() / 2;
        ASSERT_EQ(turns.size(), 2 * n);
        const std::vector<SeatTurn> there(turns.begin(), turns.begin() + n);
        EXPECT_EQ(std::set<SeatTurn>(there.begin(), there.end()).size(), n);
        EXPECT_EQ(std::vector<SeatTurn>(turns.begin() + n, turns.end()),
                  std::vector<SeatTurn>(there.rbegin(), there.rend()));
        EXPECT_EQ(std::count(there.begin(), there.end(), SeatTurn(methodSync, true)), 1);
        largest = std::max(largest, n);
    }
    EXPECT_EQ(largest, 5u); // the fastest, its twin and the three contenders
}

// A whole sweep of the simulated API, seeded, through the rounds, the duels and the answer as any
// API's: its results, and each answer's fastest case and verdicts.
struct SimulatedSweep {
    std::vector<CaseResult> results;
    std::vector<QuestionAnswer> answers;
};

SimulatedSweep simulatedSweep(const char* noise, std::uint64_t seed) {
    for (int o = 0; o < simulatedApi.optionCount; ++o) {
        *simulatedApi.options[o].word = noise;
    }
    std::string why;
    void* simulation = simulatedApi.open(why);
    EXPECT_EQ(why, "");
    SweepOptions options;
    options.cases = buildGrid(true, Selection{}, {&simulatedApi});
    options.measure.seconds = quickSeconds;
    options.budget = quickBudget;
    options.environment.seed = seed;
    int argc = 0;
    EXPECT_EQ(simulatedApi.start(simulation, options, argc, nullptr), "");
    SweepRun run;
    startSweep(run, options, {{&simulatedApi, simulation}});
    while (runNextCase(run)) {
    }
    // The clock the sweep ran on is the machine's again for what follows, and the simulation
    // freed with the run's context.
    useClock(nullptr, nullptr);
    simulatedApi.backend->release(run.contexts[0]);
    disarmWatchdog();
    return {run.results, answerOf(run.results, options.screeningRounds)};
}

// On known true times the answer names the truly fastest path (steady noise), and whatever the
// noise never names the path three times slower as fast, nor one 1.10 times slower on steady
// reads; the same seed gives the same sweep.
TEST(SweepSimulated, aSeededSweepNamesTheTrulyFastestAndNeverAPathThreeTimesSlower) {
    for (const char* noise : {"steady", "bursty", "bimodal"}) {
        for (const std::uint64_t seed : {1u, 2u, 3u}) {
            const SimulatedSweep sweep = simulatedSweep(noise, seed);
            const std::string what = std::string(noise) + ", seed " + std::to_string(seed);
            ASSERT_EQ(sweep.results.size(), static_cast<std::size_t>(simulatedMethodCount));
            ASSERT_FALSE(sweep.answers.empty()) << what;
            for (const QuestionAnswer& a : sweep.answers) {
                ASSERT_GE(a.fastest, 0) << what;
                const Case& fastest = sweep.results[a.fastest].c;
                EXPECT_EQ(fastest.api, &simulatedApi);
                EXPECT_NE(fastest.method, methodTriple) << what;
                if (std::string(noise) == "steady") {
                    EXPECT_EQ(fastest.method, methodFastest) << what << ": " << caseLabel(fastest);
                }
                for (const Candidate& c : a.others) {
                    const int method = sweep.results[c.result].c.method;
                    const bool tooSlow =
                        method == methodTriple ||
                        (std::string(noise) == "steady" && simulatedRatios[method] >= 1.10);
                    if (tooSlow) {
                        EXPECT_FALSE(isTied(c))
                            << what << ": " << caseLabel(sweep.results[c.result].c);
                    }
                }
            }
        }
    }
    const SimulatedSweep first = simulatedSweep("bimodal", 7);
    const SimulatedSweep again = simulatedSweep("bimodal", 7);
    ASSERT_EQ(first.results.size(), again.results.size());
    for (std::size_t i = 0; i < first.results.size(); ++i) {
        EXPECT_EQ(first.results[i].secondsPerRead, again.results[i].secondsPerRead);
        EXPECT_EQ(first.results[i].blocks, again.results[i].blocks);
    }
    EXPECT_NE(simulatedSweep("bimodal", 8).results[0].secondsPerRead,
              first.results[0].secondsPerRead);
}

// A seeded simulated sweep's blocks: each holds the fastest, each case once, and several
// contenders, which have ratios against each other from the blocks they shared; the fastest's
// twin rides in the first round of duels' three blocks or more.
TEST(SweepSimulated, blocksHoldTheFastestAndSeveralContendersSideBySide) {
    const SimulatedSweep sweep = simulatedSweep("steady", 1);
    ASSERT_FALSE(sweep.answers.empty());
    const int fastest = sweep.answers[0].fastest;
    ASSERT_GE(fastest, 0);
    EXPECT_EQ(sweep.results[fastest].c.method, methodFastest);
    std::map<int, std::vector<int>> members;
    std::set<int> twinBlocks;
    for (std::size_t i = 0; i < sweep.results.size(); ++i) {
        const CaseResult& r = sweep.results[i];
        for (const int block : r.blocks) {
            if (block != 0) {
                members[block].push_back(static_cast<int>(i));
            }
        }
        twinBlocks.insert(r.twinBlocks.begin(), r.twinBlocks.end());
    }
    ASSERT_FALSE(members.empty());
    EXPECT_GE(twinBlocks.size(), 3u);
    std::size_t mostContenders = 0;
    for (const auto& [block, cases] : members) {
        EXPECT_EQ(std::set<int>(cases.begin(), cases.end()).size(), cases.size())
            << "block " << block;
        EXPECT_EQ(std::count(cases.begin(), cases.end(), fastest), 1) << "block " << block;
        EXPECT_GE(cases.size() + twinBlocks.count(block), 2u) << "block " << block;
        mostContenders = std::max(mostContenders, cases.size() - 1);
    }
    // After the screening x1.02 to x1.10 are within reach: one block holds them all.
    EXPECT_GE(mostContenders, 3u);
}

// The header prints each API's lines in the order of its APIs, lined up with its own, knowing
// none of them; the CSV's last column is each case's API.
TEST(SweepOutput, theHeaderNamesEachApisLinesAndTheCsvEachCasesApi) {
    SweepOptions options;
    options.environment.programVersion = "9.9";
    ApiEnvironment gl;
    gl.api = "gl";
    gl.lines = {{"Vendor", "Mesa"}, {"Renderer", "llvmpipe"}};
    ApiEnvironment vulkan;
    vulkan.api = "vulkan";
    vulkan.lines = {{"Vulkan", "device 0 of 1: lavapipe"}, {"Staging", "memory type 2"}};
    options.environment.apiParts = {gl, vulkan};
    const std::string header = headerText(options);
    EXPECT_EQ(header.substr(0, header.find("Date:")),
              "kestro-sweep 9.9\nVendor:   Mesa\nRenderer: llvmpipe\nVulkan:   device 0 of 1: "
              "lavapipe\nStaging:  memory type 2\n");

    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 64, statusGood, {0.001}),
        madeUp(vulkanApi, sourceImage, "rgba", methodCopy, 64, statusGood, {0.002}),
        madeUp(simulatedApi, 0, "rgba", methodPlus5, 64, statusUnsupported, {}),
    };
    const std::vector<std::string> lines = linesOf(csvText(results));
    ASSERT_EQ(lines.size(), 4u);
    // The api column, the last before the verdicts.
    const std::size_t api = 19;
    EXPECT_EQ(csvFields(lines[0])[api], "api");
    EXPECT_EQ(csvFields(lines[0]).size(), csvFields(lines[3]).size());
    EXPECT_EQ(csvFields(lines[1])[api], "gl");
    EXPECT_EQ(csvFields(lines[2])[api], "vulkan");
    EXPECT_EQ(csvFields(lines[2])[0], "image");
    EXPECT_EQ(csvFields(lines[3])[api], "simulated");
    EXPECT_EQ(csvFields(lines[3])[4], "x1.05");
}

// Blocks of duels reuse the memory the cases before them freed, each placed anew: what a block
// allocates after its spacer lands elsewhere from one block to the next, and the same seed's
// block lands where it did.
TEST(SweepPlacement, eachBlockLandsElsewhereInTheMemoryKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator places every allocation itself";
#endif
    keepFreedMemory();
    const std::size_t frameBytes = 1920u * 1080u * 4u;
    auto landsAt = [&](std::uint64_t draw) {
        BlockPlacement placement;
        placeBlock(placement, &draw);
        void* frame = std::malloc(frameBytes);
        const auto at = reinterpret_cast<std::uintptr_t>(frame);
        std::free(frame);
        placeBlock(placement, nullptr);
        return at;
    };
    std::set<std::uintptr_t> places;
    for (std::uint64_t block = 1; block <= 8; ++block) {
        places.insert(landsAt(block));
    }
    EXPECT_GE(places.size(), 6u);
    EXPECT_EQ(landsAt(5), landsAt(5));
}

TEST(SweepRounds, theUsersFrameScreensItsFirstRoundWithRunsAQuarterAsLong) {
    for (const bool forFrame : {false, true}) {
        SweepOptions options;
        for (const int method : {methodSync, methodPbo, methodRing2}) {
            Case c = caseOf("rgba", 64, 64, 4);
            c.api = &fakeApi;
            c.source = sourceFbo;
            c.method = method;
            options.cases.push_back(c);
        }
        options.forFrame = forFrame;
        options.frame = options.cases[0];
        options.measure.seconds = 0.04;
        options.mostRounds = options.screeningRounds; // the screening alone
        runsAsked.clear();
        SweepRun run;
        run.driver = &fakeDriver;
        startSweep(run, options, {});
        while (runNextCase(run)) {
        }
        disarmWatchdog();
        ASSERT_FALSE(runsAsked.empty());
        for (const auto& [round, seconds] : runsAsked) {
            EXPECT_EQ(seconds, forFrame && round == 1 ? 0.01 : 0.04)
                << "round " << round << (forFrame ? " of --for" : "");
        }
        // The header gives the screening's time a case as it is.
        const std::string header = headerText(options);
        EXPECT_NE(header.find(forFrame ? "rounds of 0.01 s a case" : "rounds of 0.04 s a case"),
                  std::string::npos)
            << header;
        EXPECT_EQ(runsAsked.back().first, options.screeningRounds);
    }
}

TEST(SweepOutput, answerNamesOnlyCheckedCasesWithTies) {
    std::vector<CaseResult> results = {
        madeUp(sourceBack, "rgba", methodSync, 256, statusGood, {0.0010, 0.0011, 0.0012}),
        madeUp(sourceBack, "bgra", methodSync, 256, statusGood, {0.0011, 0.0012, 0.0013}),
        madeUp(sourceBack, "rgba-8888", methodSync, 256, statusGood, {0.0030, 0.0031, 0.0032}),
        // Faster, but wrong or undefined: never in the answer.
        madeUp(sourceBack, "bgra", methodPbo, 256, statusWrong, {0.0001, 0.0001, 0.0001}),
        madeUp(sourceFront, "bgra", methodSync, 256, statusUndefined, {0.0001, 0.0001, 0.0001}),
        // Without a draw to wait for: answered apart.
        madeUp(sourceBack, "rgb", methodPbo, 256, statusGood, {0.0002, 0.0002, 0.0002}),
    };
    results.back().c.load = loadIdle;
    const std::string answer = answerText(results, answerOf(results, 3), 3);
    EXPECT_NE(answer.find("Lowest time per 256x256 read, draw: not settled: these could not be "
                          "told apart in 3 rounds\n"
                          "  fastest         back RGBA/UNSIGNED_BYTE sync draw  1100 (1000 to "
                          "1200) us\n"
                          "  probably slower back BGRA/UNSIGNED_BYTE sync draw  1200 (1100 to "
                          "1300) us  1.09x the fastest's time, undecided after 3 rounds\n"
                          "  undecided after 3 rounds: none is decided in fewer than 7, every "
                          "look allowed for; a longer --budget gives them more\n"
                          "  1 other checked case slower by more than 5 %\n"
                          "  noise band: not measured\n"
                          "Least"),
              std::string::npos)
        << answer;
    EXPECT_NE(
        answer.find("Whole-frame throughput (256x256), draw: not settled: these could not be told "
                    "apart in 3 rounds\n"
                    "  fastest         back RGBA/UNSIGNED_BYTE sync draw  59.6 (54.6 to 65.5) "
                    "Mpix/s\n"
                    "  probably slower "),
        std::string::npos)
        << answer;
    EXPECT_NE(answer.find("Lowest time per 256x256 read, idle: settled in 3 rounds\n"
                          "  fastest back RGB/UNSIGNED_BYTE pbo idle  200 (200 to 200) us\n"
                          "  noise band: not measured\n"
                          "Least"),
              std::string::npos)
        << answer;
    EXPECT_EQ(answer.find("pbo draw"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("front"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("RGBA/UNSIGNED_INT_8_8_8_8 sync"), std::string::npos) << answer;
}

// Cases left undecided for want of rounds are told how many the test needs: with n paired ratios
// the sign test's p is 2^-n at best, worth several times that over every look the sweep may take.
// Cases undecided after that many are undecided by what they showed, and nothing more is said.
TEST(SweepOutput, anUndecidedAnswerSaysHowManyRoundsTheTestNeeds) {
    const struct {
        int cases;
        int rounds;
        double factor; // of the fastest's time
        const char* line;
        Verdict verdict = verdictUndecided;
    } rows[] = {
        {1, 3, 1.03,
         "  undecided after 3 rounds: none is decided in fewer than 7, every look allowed for; a "
         "longer --budget gives them more\n"},
        {2, 3, 1.03,
         "  undecided after 3 rounds: none is decided in fewer than 7, every look allowed for; a "
         "longer --budget gives them more\n"},
        {18, 6, 1.03,
         "  undecided after 6 rounds: none is decided in fewer than 7, every look allowed for; a "
         "longer --budget gives them more\n"},
        // On the margin after enough rounds: what it showed, about 5 %.
        {1, 12, 1.05, nullptr, verdictAbout},
    };
    for (const auto& row : rows) {
        std::vector<CaseResult> results = {
            madeUp(sourceBack, "rgba", methodSync, 256, statusGood, drifting(0.001, 1.0, 12))};
        for (int k = 0; k < row.cases; ++k) {
            results.push_back(madeUp(sourceFbo, "rgba", methodSync, 256, statusGood,
                                     wobbled(row.factor, row.rounds)));
            results.back().c.alignment = k + 1; // each case its own
        }
        const std::vector<QuestionAnswer> answers = answerOf(results, 3);
        const QuestionAnswer& a = latencyOf(answers);
        ASSERT_EQ(a.fastest, 0);
        for (const Candidate& c : a.others) {
            EXPECT_EQ(c.verdict, row.verdict) << row.cases << " cases, " << row.rounds;
        }
        const std::string answer = answerText(results, answers, 3);
        if (row.line != nullptr) {
            EXPECT_NE(answer.find(row.line), std::string::npos) << answer;
        } else {
            EXPECT_EQ(answer.find("  undecided after"), std::string::npos) << answer;
        }
    }
}

// The user's frame: the answer opens with a line for each image, from the drawn throughput
// question (a renderer draws before it reads), and against --fps the time to spare or short.
TEST(SweepOutput, theUsersFrameOpensWithAVerdictLineForEachImage) {
    std::vector<CaseResult> results = {
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.010, 0.011, 0.012}),
        madeUp(sourceFbo, "bgra", methodSync, 256, statusGood, {0.020, 0.021, 0.022}),
        // Faster, but another image: a line of its own, never tied with colour.
        madeUp(sourceFbo, "depth-uint", methodSync, 256, statusGood, {0.004, 0.005, 0.006}),
        // Faster, but without the draw a frame costs.
        madeUp(sourceFbo, "rgba", methodSync, 256, statusGood, {0.001, 0.001, 0.001}),
    };
    results.back().c.load = loadIdle;
    const Case frame = results[0].c;
    const std::vector<QuestionAnswer> answers = answerOf(results, 3, &frame);
    for (const QuestionAnswer& a : answers) {
        for (const Candidate& c : a.others) {
            EXPECT_NE(results[c.result].c.format, formatNamed("depth-uint")) << questionTitle(a);
        }
    }
    const struct {
        double fps;
        const char* rgba; // the end of each line
        const char* depth;
    } rates[] = {
        {0.0, "90.9 frames a second\n", "200 frames a second\n"},
        {60.0,
         "90.9 frames a second; at 60.0 frames a second a frame has 16.7 ms: 5.67 ms to spare\n",
         "200 frames a second; at 60.0 frames a second a frame has 16.7 ms: 11.7 ms to spare\n"},
        {125.0, "90.9 frames a second; at 125 frames a second a frame has 8.00 ms: 3.00 ms short\n",
         "200 frames a second; at 125 frames a second a frame has 8.00 ms: 3.00 ms to spare\n"},
    };
    for (const auto& r : rates) {
        const std::string text = answerText(results, answers, 3, r.fps);
        // The verdict lines open the answer, under its heading and its promise.
        const std::string promise = std::string(answerPromise) + "\n";
        const std::string opening = text.substr(text.find(")\n" + promise) + 2 + promise.size());
        EXPECT_EQ(opening.rfind("For your 256x256 frame, ", 0), 0u) << opening;
        EXPECT_NE(text.find("For your 256x256 frame, 8-bit RGBA: fbo RGBA/UNSIGNED_BYTE sync draw, "
                            "11.0 ms a frame (too few runs for an interval), 5.50 ms of it "
                            "blocking the CPU, " +
                            std::string(r.rgba)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("For your 256x256 frame, 32-bit depth: fbo DEPTH/UNSIGNED_INT sync "
                            "draw, 5.00 ms a frame (too few runs for an interval), 2.50 ms of it "
                            "blocking the CPU, " +
                            std::string(r.depth)),
                  std::string::npos)
            << text;
        EXPECT_EQ(countOf(text, "For your "), 2) << text;
    }
}

TEST(SweepOutput, fitsOfTheLadderAndChartLabelsApart) {
    std::vector<CaseResult> results;
    // Ten paths of the same figures: 20 us fixed, 1 ns a pixel; their labels would all sit at
    // the same height.
    for (const char* format : {"rgba", "bgra", "bgra-rev", "rgba-8888", "preferred"}) {
        for (const int method : {methodSync, methodPbo}) {
            for (const int side : {16, 64, 256, 1024}) {
                const double pixels = static_cast<double>(side) * side;
                results.push_back(
                    madeUp(sourceFbo, format, method, side, statusGood, {20e-6 + pixels * 1e-9}));
            }
        }
    }
    const std::vector<PathFit> fits = pathFits(results);
    ASSERT_EQ(fits.size(), 10u);
    EXPECT_EQ(fits[0].label, "fbo RGBA/UNSIGNED_BYTE sync draw");
    EXPECT_NEAR(fits[0].fit.fixed, 20e-6, 1e-9);
    EXPECT_NEAR(fits[0].fit.slope, 1e-9, 1e-13);
    const std::vector<QuestionAnswer> answers = answerOf(results, 1);
    const std::string answer = answerText(results, answers, 1);
    // 4 bytes a pixel at 1 ns a pixel: 4000 MB/s, 40 % of memcpy's 10 GB/s.
    EXPECT_NE(answer.find(
                  "fbo RGBA/UNSIGNED_BYTE sync draw                20.0 us  4000 MB/s        40%"),
              std::string::npos)
        << answer;

    Environment environment;
    ApiEnvironment part;
    part.api = "gl";
    part.identity = "llvmpipe <made up> & co";
    environment.apiParts.push_back(part);
    const std::string svg = sweepSvg(results, answers, environment);
    EXPECT_NE(svg.find("on llvmpipe &lt;made up&gt; &amp; co"), std::string::npos);
    std::vector<double> ys;
    for (std::size_t at = svg.find("class=\"label\""); at != std::string::npos;
         at = svg.find("class=\"label\"", at + 1)) {
        const std::size_t y = svg.find(" y=\"", at);
        ys.push_back(std::stod(svg.substr(y + 4)));
    }
    ASSERT_EQ(ys.size(), 10u);
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 1; i < ys.size(); ++i) {
        EXPECT_GE(ys[i] - ys[i - 1], 14.0) << "labels " << i - 1 << " and " << i << " overlap";
    }

    // Chromium lays the chart out: no two texts overlap, and every one lies inside the chart.
    const std::string dir = makeTempDir();
    writeFile(dir + "/labels.html",
              "<!DOCTYPE html><html><body style=\"margin:0\">" + svg +
                  "<pre id=\"result\"></pre><script>\n"
                  "const chart = document.querySelector('svg').getBoundingClientRect();\n"
                  "const boxes = [...document.querySelectorAll('svg text')]\n"
                  "    .map(t => t.getBoundingClientRect());\n"
                  "let overlaps = 0, outside = 0;\n"
                  "for (let i = 0; i < boxes.length; ++i) {\n"
                  "  const a = boxes[i];\n"
                  "  if (a.left < chart.left || a.right > chart.right || a.top < chart.top ||\n"
                  "      a.bottom > chart.bottom) ++outside;\n"
                  "  for (let j = i + 1; j < boxes.length; ++j) {\n"
                  "    const b = boxes[j];\n"
                  "    if (a.left < b.right - 0.5 && b.left < a.right - 0.5 &&\n"
                  "        a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) ++overlaps;\n"
                  "  }\n"
                  "}\n"
                  "document.getElementById('result').textContent =\n"
                  "    'texts=' + boxes.length + ' overlaps=' + overlaps + ' outside=' + outside;\n"
                  "</script></body></html>\n");
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir=" +
        dir + "/profile --dump-dom file://" + dir + "/labels.html > " + dir +
        "/dom.txt 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string dom = readFile(dir + "/dom.txt");
    const std::size_t at = dom.find("texts=");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 300);
    int texts = 0;
    int overlaps = -1;
    int outside = -1;
    ASSERT_EQ(std::sscanf(dom.c_str() + at, "texts=%d overlaps=%d outside=%d", &texts, &overlaps,
                          &outside),
              3);
    EXPECT_GE(texts, 10 + 2 + 3); // labels, title and axis names, ticks
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(outside, 0);
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
