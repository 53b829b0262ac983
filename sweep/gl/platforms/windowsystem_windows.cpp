// Windows has no X server whose errors to keep.
#include "sweep/gl/platforms/windowsystem.h"

void catchWindowSystemErrors() {}

std::string takeWindowSystemError() {
    return "";
}
