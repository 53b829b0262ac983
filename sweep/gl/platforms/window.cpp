// The sweep in GLUT's window: made the size the grid needs, a step each display event, Escape.
#include "sweep/gl/platforms/window.h"

#include "sweep/gl/gl.h"
#include "sweep/gl/platforms/platform.h"

#include <GL/freeglut.h>
#include <GL/freeglut_ucall.h>

#include <cstdlib>

static const unsigned char escapeKey = 27;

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

// GLUT's callbacks, each handed the sweep it steps (freeglut's callbacks with user data).
static void keyboard(unsigned char key, int, int, void* run) {
    if (key == escapeKey) {
        std::exit(finishSweep(*static_cast<SweepRun*>(run)));
    }
}

static void display(void* run) {
    SweepRun& shown = *static_cast<SweepRun*>(run);
    if (!runNextCase(shown)) {
        std::exit(finishSweep(shown));
    }
    glutPostRedisplay();
}

void sweepInWindow(SweepRun& run) {
    glutDisplayFuncUcall(display, &run);
    glutKeyboardFuncUcall(keyboard, &run);
    glutMainLoop();
    std::exit(0);
}
