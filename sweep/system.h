// What differs between systems outside GL: the terminal, and X's errors kept instead of fatal.
#pragma once

#include <string>

// Whether standard error is a terminal, where progress is one updating line.
bool errorsAreTerminal();
// From now on an X error does not end the program: it is kept for takeWindowSystemError.
void catchWindowSystemErrors();
// The first X error since the last call, by its name and request ("" when none); waits for the
// server to have answered every request made so far.
std::string takeWindowSystemError();
