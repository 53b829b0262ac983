// What differs on Windows outside GL: the console's check, and no X server whose errors to keep.
#include "sweep/system.h"

#include <io.h>

#include <cstdio>

bool errorsAreTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void catchWindowSystemErrors() {}

std::string takeWindowSystemError() {
    return "";
}
