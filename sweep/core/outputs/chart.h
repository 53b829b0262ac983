// The sweep's chart in its two parts, a file each, and what they share: first the answer's
// forests (forest.cpp), then the size ladders (ladder.cpp); svg.cpp lays them out in one document.
#pragma once

#include "sweep/core/outputs/model.h"
#include "svgout/svgout.h"

#include <string>

const double charWidth = 7.5; // a generous width of a 12 px sans-serif character
const double labelGap = 15.0; // from one label's baseline to the next: 12 px text, no overlap
const double panelGap = 30.0; // between one panel's axis title and the next panel's title
const double chartLeft = 20.0;

// A text's place, and a line's ends.
SvgAttributes at(double x, double y);
SvgAttributes from(double x1, double y1, double x2, double y2);

// Each question's forest, one under the other after their legend, from `top`, or a line that
// there is no answer; widens `width` to what they need and returns where they end.
double forests(std::string& svg, const SweepModel& m, double top, double& width);
// A ladder panel for each load with paths, one under the other, from `top`, or a line that no
// path has sizes enough; widens `width` to their labels and returns where they end.
double ladders(std::string& svg, const SweepModel& m, double top, double& width);
