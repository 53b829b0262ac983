// Prints the GL strings of a context made as the program makes it, one per line.
#include <GL/glut.h>

#include <cstdio>

static void printString(GLenum name) {
    const GLubyte* text = glGetString(name);
    std::printf("%s\n", text != nullptr ? reinterpret_cast<const char*>(text) : "");
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(300, 300);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(argv[0]);
    printString(GL_VENDOR);
    printString(GL_VERSION);
    printString(GL_RENDERER);
    printString(GL_EXTENSIONS);
    return 0;
}
