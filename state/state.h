// Run state shared by the sequencer, the measurement and the status screen.
#pragma once

extern int formatIndex;        // row of the format table the next measurement uses, 0..3
extern int phase;              // 0 = back buffer, 1 = front buffer, 2 = run over
extern bool firstFrame;        // true until the first status frame has been shown
extern double pixelsPerSecond; // rate of the last measurement
