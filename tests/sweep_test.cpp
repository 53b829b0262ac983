// The checks of a read in the sweep's CPU side: expected bytes of every format and type, the
// tolerances of converting reads, the row padding and guard zone, and the first fault each check
// names, pixel by pixel and in whole rows.
#include "sweep/core/cases/grid.h"
#include "sweep/core/measuring/checks.h"
#include "sweep/gl/gl.h"

#include "sweepfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

} // namespace
