// The rate arithmetic: pixels per second from a count of reads, without overflow.
#include "measure/measure.h"

#include <gtest/gtest.h>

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
