// The sweep in GLUT's window: made the size the grid needs, a step each display event, Escape.
#include "sweep/gl/platforms/window.h"

#include "sweep/gl/gl.h"
#include "sweep/gl/platforms/platform.h"

#include <GL/glut.h>

#include <cstdlib>

static const unsigned char escapeKey = 27;
// GLUT's callbacks take no argument: the sweep they step.
static SweepRun* shown = nullptr;

void openSweepWindow(const std::vector<Case>& cases, int platform, int& argc, char** argv,
                     ContextOrigin& origin) {
    int width = 0;
    int height = 0;
    windowSizeFor(cases, width, height);
    glutInit(&argc, argv);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(argv[0]);
    // GLUT's window holds the context: the platform only takes it.
    openContext(platform, -1, origin);
}

static void keyboard(unsigned char key, int, int) {
    if (key == escapeKey) {
        std::exit(finishSweep(*shown));
    }
}

static void display() {
    if (!runNextCase(*shown)) {
        std::exit(finishSweep(*shown));
    }
    glutPostRedisplay();
}

void sweepInWindow(SweepRun& run) {
    shown = &run;
    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutMainLoop();
    std::exit(0);
}
