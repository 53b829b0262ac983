// The console's check on Windows.
#include "sweep/core/running/terminal.h"

#include <io.h>

#include <cstdio>

bool errorsAreTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}
