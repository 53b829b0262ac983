// Whether standard error is a terminal, where progress is one updating line.
#pragma once

bool errorsAreTerminal();
