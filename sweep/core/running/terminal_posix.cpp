// The terminal's check where POSIX has it.
#include "sweep/core/running/terminal.h"

#include <unistd.h>

bool errorsAreTerminal() {
    return isatty(2) != 0;
}
