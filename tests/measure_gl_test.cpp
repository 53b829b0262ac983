// The measurement in a real window: what it draws and reads, and what happens without buffers.
#include "app/app.h"
#include "measure/measure.h"
#include "report/report.h"
#include "state/state.h"

#include "support.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

int bufferRequests = 0;

// Grants the first buffer and refuses the second, so the first must be given back.
void* grantOnlyTheFirstBuffer(std::size_t size) {
    return ++bufferRequests == 1 ? std::malloc(size) : nullptr;
}

class MeasureInWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        startPrivateXServer();
        int argc = 1;
        char name[] = "measure_gl_test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitWindowPosition(0, 0);
        glutInitWindowSize(300, 300);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutCreateWindow(name);
        reshape(300, 300);
    }
    void SetUp() override {
        formatIndex = 0;
        phase = 0;
        firstFrame = false;
        pixelsPerSecond = -1.0;
        bufferRequests = 0;
        obtainBuffer = std::malloc;
        while (glGetError() != GL_NO_ERROR) {
        }
        dir = makeTempDir();
        savedStdout = redirectStdout(dir + "/console.out");
    }
    void TearDown() override {
        obtainBuffer = std::malloc;
        restoreStdout(savedStdout);
    }
    std::string console() {
        std::fflush(stdout);
        return readFile(dir + "/console.out");
    }
    // Fills the back buffer with green.
    static void clearBackBuffer() {
        glDrawBuffer(GL_BACK);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // What the back buffer holds inside the triangle.
    static void triangleCentre(unsigned char rgb[3]) {
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(250, 100, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    }

    std::string dir;
    int savedStdout = -1;
};

TEST_F(MeasureInWindow, withoutItsBuffersTheRateIsZeroAndNothingIsDrawn) {
    obtainBuffer = grantOnlyTheFirstBuffer;
    clearBackBuffer();
    measureReadSpeed();
    EXPECT_EQ(pixelsPerSecond, 0.0);
    EXPECT_EQ(bufferRequests, 2);
    unsigned char rgb[3] = {};
    triangleCentre(rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_EQ(console(), "");
}

TEST_F(MeasureInWindow, theSequencerStillWritesAZeroResult) {
    obtainBuffer = grantOnlyTheFirstBuffer;
    display();
    EXPECT_EQ(console(), "Format: 01 - Speed:  0 Mpix/s  0 MB/s\r\n\r\n");
    EXPECT_EQ(formatIndex, 1);
}

TEST_F(MeasureInWindow, aMeasurementDrawsTheTriangleAndLastsThreeSeconds) {
    clearBackBuffer();
    const int before = glutGet(GLUT_ELAPSED_TIME);
    measureReadSpeed();
    const int after = glutGet(GLUT_ELAPSED_TIME);
    EXPECT_GE(after - before, 3000);
    EXPECT_GE(pixelsPerSecond, 65536.0 / ((after - before) * 0.001));
    unsigned char rgb[3] = {};
    triangleCentre(rgb);
    const bool stillCleared = rgb[0] == 0 && rgb[1] == 255 && rgb[2] == 0;
    EXPECT_FALSE(stillCleared) << "the triangle covers the cleared pixel";
    EXPECT_EQ(console(), "");
}

} // namespace
