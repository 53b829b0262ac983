// Read-speed measurement: one format, one source buffer, at least 3 seconds.
#include "measure/measure.h"

#include "report/report.h"
#include "state/state.h"
#include "status/status.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

const int readWidth = 256;
const int readHeight = 256;

void* (*obtainBuffer)(std::size_t size) = std::malloc;

static const double minimumSeconds = 3.0;
// Room for the widest format, whatever the format measured.
static const std::size_t bufferBytes = static_cast<std::size_t>(readWidth) * readHeight * 4;

double measuringSeconds() {
    const char* text = std::getenv("KESTRO_MEASURE_SECONDS");
    if (text == nullptr || *text == '\0') {
        return minimumSeconds;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // Written this way, NaN fails the test too.
    if (*end != '\0' || !(seconds >= 0.1 && seconds <= minimumSeconds)) {
        return minimumSeconds;
    }
    return seconds;
}

static double clockSeconds() {
    return glutGet(GLUT_ELAPSED_TIME) * 0.001;
}

double readRate(long long iterations, double elapsed) {
    // 64-bit: a fast front-buffer read passes 32,767 reads in 3 seconds.
    return static_cast<double>(iterations * readWidth * readHeight) / elapsed;
}

static void drawTriangle() {
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(200.0f, 50.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(300.0f, 50.0f);
    glTexCoord2f(0.5f, 1.0f);
    glVertex2f(250.0f, 150.0f);
    glEnd();
}

// Where red, green, blue and alpha of a pixel sit in a format's client bytes; alpha -1 when it has
// none.
static void channelOffsets(const FormatEntry& format, int offsets[4]) {
    const bool blueFirst = format.glFormat == GL_BGR_EXT || format.glFormat == GL_BGRA_EXT;
    offsets[0] = blueFirst ? 2 : 0;
    offsets[1] = 1;
    offsets[2] = blueFirst ? 0 : 2;
    offsets[3] = format.bytesPerPixel == 4 ? 3 : -1;
}

// Says on standard error that the figure of the measurement under way does not come from a real
// read, with the first pixel found wrong (window coordinates) in red, green, blue order.
static void sayReadIsWrong(const char* what, int x, int y, const unsigned char expected[3],
                           const unsigned char read[3]) {
    std::fprintf(stderr,
                 "Format %02d (%s): %s (at %d,%d expected %d %d %d, read %d %d %d); this figure "
                 "does not measure a real read%s\n",
                 formatIndex + 1, phase == 1 ? "front" : "back", what, x, y, expected[0],
                 expected[1], expected[2], read[0], read[1], read[2],
                 phase == 1 ? "; a desktop that hides or composites the window can leave the "
                              "front buffer undefined"
                            : "");
    std::fflush(stderr);
}

// The steps between two levels a colour channel of the framebuffer can hold, in 8-bit units.
static int channelStep(GLenum bitsName) {
    GLint bits = 8;
    glGetIntegerv(bitsName, &bits);
    return bits > 0 && bits < 8 ? 256 >> bits : 0;
}

// Checks the last read of the timed loop, left in `destination`: against a second read of the
// same pixels as RGBA into memory filled with another value (a read that wrote nothing, wrote
// short or swapped channels shows), and against pixels of the status screen whose colour is
// known (a read that returns the same wrong pixels in every format shows).
static void checkLastRead(const unsigned char* destination, const FormatEntry& format) {
    static const unsigned char checkFill = 0x66; // not the destination's 0x99
    auto* again = static_cast<unsigned char*>(std::malloc(bufferBytes));
    if (again == nullptr) {
        return;
    }
    std::memset(again, checkFill, bufferBytes);
    glReadPixels(0, 0, readWidth, readHeight, GL_RGBA, GL_UNSIGNED_BYTE, again);

    int offsets[4];
    channelOffsets(format, offsets);
    const int channels = offsets[3] < 0 ? 3 : 4;
    bool consistent = true;
    for (int y = 0; y < readHeight && consistent; ++y) {
        for (int x = 0; x < readWidth; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(y) * readWidth + x;
            const unsigned char* read = destination + pixel * format.bytesPerPixel;
            const unsigned char* expected = again + pixel * 4;
            unsigned char readRgb[3];
            for (int c = 0; c < 3; ++c) {
                readRgb[c] = read[offsets[c]];
            }
            bool same = true;
            for (int c = 0; c < channels; ++c) {
                same = same && read[offsets[c]] == expected[c];
            }
            if (!same) {
                sayReadIsWrong(
                    "the pixels read back differ from the same pixels read again as RGBA", x, y,
                    expected, readRgb);
                consistent = false;
                break;
            }
        }
    }
    std::free(again);
    if (!consistent) {
        return;
    }

    // Asked of GLUT, not GL: an implementation that fails its reads may fail its queries too.
    const int windowWidth = glutGet(GLUT_WINDOW_WIDTH);
    const int windowHeight = glutGet(GLUT_WINDOW_HEIGHT);
    const int steps[3] = {channelStep(GL_RED_BITS), channelStep(GL_GREEN_BITS),
                          channelStep(GL_BLUE_BITS)};
    for (int i = 0; i < knownPixelCount; ++i) {
        const KnownPixel& known = knownPixels[i];
        // A window made smaller holds no frame where the rectangle lies outside it.
        if (known.x >= windowWidth || known.y >= windowHeight) {
            continue;
        }
        const unsigned char* read =
            destination +
            (static_cast<std::size_t>(known.y) * readWidth + known.x) * format.bytesPerPixel;
        const unsigned char expected[3] = {known.red, known.green, known.blue};
        unsigned char readRgb[3];
        bool close = true;
        for (int c = 0; c < 3; ++c) {
            readRgb[c] = read[offsets[c]];
            close = close && std::abs(readRgb[c] - expected[c]) <= steps[c];
        }
        if (!close) {
            sayReadIsWrong("the pixels read back are not the frame drawn", known.x, known.y,
                           expected, readRgb);
            return;
        }
    }
}

void measureReadSpeed() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(phase == 1 ? GL_FRONT : GL_BACK);

    auto* source = static_cast<unsigned char*>(obtainBuffer(bufferBytes));
    auto* destination =
        source != nullptr ? static_cast<unsigned char*>(obtainBuffer(bufferBytes)) : nullptr;
    if (destination == nullptr) {
        std::free(source);
        std::free(destination);
        pixelsPerSecond = 0.0;
        return;
    }
    std::memset(destination, 0x99, bufferBytes);
    for (std::size_t i = 0; i < bufferBytes; ++i) {
        source[i] = static_cast<unsigned char>(i % 256);
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelTransferf(GL_GREEN_SCALE, 1.0f);
    glPixelTransferf(GL_BLUE_SCALE, 1.0f);
    glPixelTransferf(GL_RED_BIAS, 0.0f);
    glPixelTransferf(GL_GREEN_BIAS, 0.0f);
    glPixelTransferf(GL_BLUE_BIAS, 0.0f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glColor4ub(255, 255, 255, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, readWidth, readHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, source);
    glEnable(GL_TEXTURE_2D);

    const FormatEntry& format = formatTable[formatIndex];
    const double seconds = measuringSeconds();
    const double start = clockSeconds();
    long long iterations = 0;
    double elapsed = 0.0;
    do {
        drawTriangle();
        glReadPixels(0, 0, readWidth, readHeight, format.glFormat, format.glType, destination);
        elapsed = clockSeconds() - start;
        ++iterations;
    } while (elapsed < seconds);
    checkLastRead(destination, format);

    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    std::free(source);
    std::free(destination);

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        reportGlError(error);
    }
    pixelsPerSecond = readRate(iterations, elapsed);
}
