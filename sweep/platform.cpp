// What differs between systems for the sweep: whether standard error is a terminal.
#include "sweep/output.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>

bool errorsAreTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}
#else
#include <unistd.h>

bool errorsAreTerminal() {
    return isatty(2) != 0;
}
#endif
