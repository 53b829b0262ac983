// Read-speed measurement: one format, one source buffer, at least 3 seconds.
#include "measure/measure.h"

#include "report/report.h"
#include "state/state.h"

#include <GL/glut.h>

#include <cstdlib>
#include <cstring>

const int readWidth = 256;
const int readHeight = 256;

void* (*obtainBuffer)(std::size_t size) = std::malloc;

static const double minimumSeconds = 3.0;
// Room for the widest format, whatever the format measured.
static const std::size_t bufferBytes = static_cast<std::size_t>(readWidth) * readHeight * 4;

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
    const double start = clockSeconds();
    long long iterations = 0;
    double elapsed = 0.0;
    do {
        drawTriangle();
        glReadPixels(0, 0, readWidth, readHeight, format.glFormat, format.glType, destination);
        elapsed = clockSeconds() - start;
        ++iterations;
    } while (elapsed < minimumSeconds);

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
