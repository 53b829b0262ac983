// The window system's errors: X's kept instead of fatal on Linux, none on Windows.
#pragma once

#include <string>

// From now on an X error does not end the program: it is kept for takeWindowSystemError.
void catchWindowSystemErrors();
// The first X error since the last call, by its name and request ("" when none); waits for the
// server to have answered every request made so far.
std::string takeWindowSystemError();
