// The status screen the window shows while the measurements block the program.
#pragma once

// Draws the whole status screen into the current draw buffer; does not swap.
void drawStatusScreen();
// Draws text at the current raster position in the 8 x 13 bitmap font.
void drawText(const char* text);
