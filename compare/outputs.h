// What kestro-compare can give, each output behind one row: the option that asks for it, its help
// and the text it makes of reports compared and of sweep records compared.
#pragma once

#include "compare/reports/reader.h"
#include "compare/reports/series.h"
#include "compare/sweeps/sweepcompare.h"

#include <cstddef>
#include <string>
#include <vector>

// Reports compared: the series every output but the plain CSV is made from, and the reports
// themselves, which that CSV lists as they are.
struct ReportComparisonModel {
    const std::vector<Report>& reports; // empty when grouped: runs keep only their figures
    const std::vector<Series>& series;
    bool grouped;
};

struct CompareOutput {
    const char* option;      // "--csv"; null for the one printed when no other is asked for
    const char* description; // as --help gives it
    // Null for an output printed, of which one is; else what the file is called where it cannot
    // be written ("chart"), and the option takes the path of a file written besides.
    const char* fileNoun;
    std::string (*reports)(const ReportComparisonModel& model);
    std::string (*records)(const RecordComparison& comparison);
};

// Printed ones are offered in this order, each excluding those before it.
extern const CompareOutput compareOutputs[];
extern const std::size_t compareOutputCount;
