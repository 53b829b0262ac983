// Window callbacks and the test sequencer: one measurement per display event.
#include "app/app.h"
#include "watchdog/watchdog.h"

#include "measure/measure.h"
#include "report/report.h"
#include "state/state.h"
#include "status/status.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

static const unsigned char escapeKey = 27;

// A display event holds one measurement of 3 seconds and a buffer swap; one that has not ended
// long after that is a GL implementation that will not return. The run then ends with this status.
static char watchdogMessage[160];

static void watchDisplayEvent() {
    const int limit = watchdogLimit();
    std::snprintf(watchdogMessage, sizeof watchdogMessage,
                  "Format %02d (%s): the OpenGL implementation has not returned from this "
                  "measurement in %d seconds; the run ends\n",
                  formatIndex + 1, phase == 1 ? "front" : "back", limit);
    armWatchdog(limit, watchdogMessage, watchdogExitStatus);
}

void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, static_cast<double>(width), 0.0, static_cast<double>(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void keyboard(unsigned char key, int, int) {
    if (key == escapeKey) {
        closeReport();
        std::exit(0);
    }
    glutPostRedisplay();
}

static void finishRun() {
    disarmWatchdog();
    closeReport();
    startTextViewer(reportFileName);
    std::exit(0);
}

void display() {
    watchDisplayEvent();
    if (firstFrame) {
        drawStatusScreen();
        glutSwapBuffers();
        firstFrame = false;
    }
    drawStatusScreen();
    measureReadSpeed();
    reportResult(formatIndex + 1, pixelsPerSecond, formatTable[formatIndex].bytesPerPixel);
    ++formatIndex;
    if (formatIndex == formatCount) {
        formatIndex = 0;
        ++phase;
        if (phase == 1) {
            reportFrontBufferHeading();
        } else {
            finishRun();
            return;
        }
    }
    glutSwapBuffers();
    disarmWatchdog();
    glutPostRedisplay();
}
