// Program entry: the window, its callbacks, the report header, then GLUT's main loop.
#include "app/app.h"
#include "report/report.h"

#include <GL/glut.h>

int main(int argc, char** argv) {
    keepConsoleBytes();
    glutInit(&argc, argv);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(300, 300);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(argv[0]);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutDisplayFunc(display);
    writeReportHeader();
    glutMainLoop();
    return 0;
}
