// Window callbacks, the test sequencer and the viewer launch, as main wires them up.
#pragma once

void reshape(int width, int height);
void keyboard(unsigned char key, int x, int y);
// Runs one measurement per display event; after the last one, finishes the run.
void display();

// Lets the console receive the report's bytes unchanged, CR LF included.
void keepConsoleBytes();
// Starts the desktop's text viewer on `fileName` without waiting for it; failure is ignored.
void startTextViewer(const char* fileName);
