// Status screen: blue square, title, notice, phase and format lines, footer.
#include "status/status.h"

#include "measure/measure.h"
#include "state/state.h"

#include <GL/glut.h>

#include <cstdio>

// glutBitmapCharacter moves the raster position on after each glyph, so the characters follow one
// another; the cast keeps bytes above 127 from turning into negative codes.
void drawText(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(*c));
    }
}

// Shared by drawSquare and knownPixels, so the expected colour always matches the drawn one.
static const unsigned char squareBlue = 128;

// The first two points lie inside the square drawn from 0 to 200, the last two outside it, on the
// black clear colour.
const KnownPixel knownPixels[] = {
    {150, 100, 0, 0, squareBlue},
    {40, 60, 0, 0, squareBlue},
    {230, 230, 0, 0, 0},
    {250, 20, 0, 0, 0},
};
const int knownPixelCount = sizeof knownPixels / sizeof knownPixels[0];

static void drawSquare() {
    glColor4ub(0, 0, squareBlue, 255);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(0.0f, 200.0f);
    glVertex2f(200.0f, 200.0f);
    glVertex2f(200.0f, 0.0f);
    glEnd();
}

void drawStatusScreen() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawSquare();

    glColor4ub(255, 255, 255, 255);
    glRasterPos2i(10, 280);
    drawText("Kestro's Framebuffer reading test...");
    glRasterPos2i(10, 180);
    drawText("Test running...");
    // In phase 2 statusBuffer stays empty and an empty line is drawn; the format line shows
    // formatIndex 0 as 1.
    if (!firstFrame) {
        char statusBuffer[128] = "";
        glRasterPos2i(10, 165);
        if (phase == 0) {
            std::snprintf(statusBuffer, sizeof statusBuffer, "Backbuffer reading");
        } else if (phase == 1) {
            std::snprintf(statusBuffer, sizeof statusBuffer, "Frontbuffer reading");
        }
        drawText(statusBuffer);
        glRasterPos2i(10, 150);
        std::snprintf(statusBuffer, sizeof statusBuffer, "Format: %d / %d", formatIndex + 1,
                      formatCount);
        drawText(statusBuffer);
    }
    glRasterPos2i(10, 10);
    drawText("Please wait...");
}
