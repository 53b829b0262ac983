// The bare reference loop: the GL work of the benchmark's eight measurements and nothing else,
// timed with the monotonic clock, to compare the benchmark's figures against.
#include "app/app.h"
#include "measure/measure.h"

#include <GL/glut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The loop runs until at least this much has passed, so it always ends somewhat past it, by up to
// one draw and read.
static const double minimumSeconds = 3.0;

// Returns pixels read per second: reads times readWidth times readHeight over the elapsed seconds;
// 1,000 reads of 100 by 100 in 3.2 s give 3,125,000, printed as 3.125.
static double referenceRate(GLenum readBuffer, const FormatEntry& format) {
    // Both buffers are sized at four bytes a pixel.
    const std::size_t bytes = static_cast<std::size_t>(readWidth) * readHeight * 4;
    auto* source = static_cast<unsigned char*>(std::malloc(bytes));
    auto* destination = static_cast<unsigned char*>(std::malloc(bytes));
    // If either allocation fails the rate is 0 and no GL state is touched.
    if (source == nullptr || destination == nullptr) {
        std::free(source);
        std::free(destination);
        return 0.0;
    }
    std::memset(destination, 0x99, bytes);
    // The source is a repeating 0 to 255 ramp; the destination is prefilled with 0x99.
    for (std::size_t i = 0; i < bytes; ++i) {
        source[i] = static_cast<unsigned char>(i % 256);
    }
    // Alignment 1 packs rows with no padding on upload and read.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(readBuffer);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unit scale and zero bias leave pixel values unchanged through transfer.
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

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    long long reads = 0;
    double elapsed = 0.0;
    // Each pass draws one textured triangle and reads the whole region back; the clock is read
    // after the read, so each read counts in full.
    do {
        glBegin(GL_TRIANGLES);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(200.0f, 50.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(300.0f, 50.0f);
        glTexCoord2f(0.5f, 1.0f);
        glVertex2f(250.0f, 150.0f);
        glEnd();
        glReadPixels(0, 0, readWidth, readHeight, format.glFormat, format.glType, destination);
        ++reads;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minimumSeconds);

    // Texturing is turned off and the texture and both buffers are released before the rate is
    // returned.
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    std::free(source);
    std::free(destination);
    return static_cast<double>(reads) * readWidth * readHeight / elapsed;
}

// Back buffer, then front buffer, as the benchmark; a swap after each measurement.
static void measureAll() {
    // Phase 0 reads the back buffer, phase 1 the front; each line "reference PHASE NUMBER MPIX" is
    // four words a measurement.
    const GLenum buffers[] = {GL_BACK, GL_FRONT};
    for (int phase = 0; phase < 2; ++phase) {
        for (int i = 0; i < formatCount; ++i) {
            const double rate = referenceRate(buffers[phase], formatTable[i]);
            std::printf("reference %d %d %.6g\n", phase, formatTable[i].number, rate * 0.000001);
            std::fflush(stdout);
            glutSwapBuffers();
        }
    }
    // Ends the process inside the first display event, so glutMainLoop and main's return are never
    // reached.
    std::exit(0);
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(300, 300);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(argv[0]);
    glutReshapeFunc(reshape); // the program's own pixel-unit projection
    glutDisplayFunc(measureAll);
    glutMainLoop();
    return 0;
}
