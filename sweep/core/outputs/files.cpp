// The table of the sweep's files, in the order of KeptFile: a new file is its own file and a row.
#include "sweep/core/outputs/files.h"

const FileOutput* const fileOutputs[keptFileCount] = {&csvOutput, &recordOutput, &chartOutput};
