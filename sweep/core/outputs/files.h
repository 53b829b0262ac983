// The files the sweep writes, each an output of its own behind one row: the option that asks for
// it, what a case's run changes in it, and its whole text from those parts.
#pragma once

#include "sweep/core/outputs/text.h"
#include "sweep/core/running/keep.h"

#include <string>
#include <vector>

struct FileOutput {
    const char* option;      // "--csv", which takes the file's path
    const char* description; // as --help gives it
    // A case's part of the text as of its last run ("" for a case that has not run); null for an
    // output made whole at once.
    std::string (*casePart)(const CaseResult& result);
    // The whole text from the write's model and the parts kept, one for each case in the
    // results' order.
    std::string (*whole)(const SweepModel& model, const std::vector<std::string>& parts);
    // Made anew only when the files are written, not after every run: it costs as much as the
    // rest together.
    bool costly;
};

// Each output in its own file; the table in the order of KeptFile.
extern const FileOutput csvOutput;
extern const FileOutput recordOutput;
extern const FileOutput chartOutput;
extern const FileOutput* const fileOutputs[keptFileCount];
