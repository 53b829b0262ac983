// The rate arithmetic: pixels per second from a count of reads, without overflow; the formats;
// how long a measurement lasts.
#include "measure/measure.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ReadRate, countsTheWholeRectangleForEveryRead) {
    EXPECT_DOUBLE_EQ(readRate(1, 3.0), 65536.0 / 3.0);
    EXPECT_DOUBLE_EQ(readRate(32767, 3.0), 32767.0 * 65536.0 / 3.0);
}

TEST(ReadRate, fastReadsPastThirtyTwoThousandDoNotOverflow) {
    // About 60 microseconds a front-buffer read on a software renderer.
    EXPECT_DOUBLE_EQ(readRate(60000, 3.0), 1310720000.0);
    EXPECT_DOUBLE_EQ(readRate(200000, 3.001), 200000.0 * 65536.0 / 3.001);
}

TEST(FormatTable, bytesPerPixelMatchTheComponentsOfEachFormat) {
    ASSERT_EQ(formatCount, 4);
    for (int i = 0; i < formatCount; ++i) {
        const FormatEntry& entry = formatTable[i];
        EXPECT_EQ(entry.number, i + 1);
        const bool hasAlpha = entry.glFormat == GL_RGBA || entry.glFormat == 0x80E1;
        EXPECT_EQ(entry.bytesPerPixel, hasAlpha ? 4 : 3) << "format " << entry.number;
        EXPECT_EQ(entry.glType, static_cast<GLenum>(GL_UNSIGNED_BYTE));
    }
}

// Three seconds a measurement, or shorter where the environment asks, never longer.
TEST(MeasuringTime, theEnvironmentOnlyShortensIt) {
    const struct {
        const char* value; // null: not set
        double seconds;
    } cases[] = {
        {nullptr, 3.0}, {"", 3.0},  {"0.5", 0.5}, {"0.1", 0.1}, {"3", 3.0},  {"2.5", 2.5},
        {"0.05", 3.0},  {"4", 3.0}, {"-1", 3.0},  {"nan", 3.0}, {"1s", 3.0}, {"one", 3.0},
    };
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("KESTRO_MEASURE_SECONDS");
        } else {
            setenv("KESTRO_MEASURE_SECONDS", c.value, 1);
        }
        EXPECT_DOUBLE_EQ(measuringSeconds(), c.seconds)
            << (c.value == nullptr ? "(not set)" : c.value);
    }
    unsetenv("KESTRO_MEASURE_SECONDS");
}
