// The status screen the window shows while the measurements block the program.
#pragma once

// Draws the whole status screen into the current draw buffer; does not swap.
void drawStatusScreen();
// Draws text at the current raster position in the 8 x 13 bitmap font.
void drawText(const char* text);

// A pixel of the status screen whose colour the program knows without asking GL: inside the square
// or on the black background, clear of the text and of the measurement's triangle. Window
// coordinates, within the read rectangle.
struct KnownPixel {
    int x, y;
    unsigned char red, green, blue;
};
extern const KnownPixel knownPixels[];
extern const int knownPixelCount;
