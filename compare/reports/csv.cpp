// CSV of a comparison, quoted as CSV requires.
#include "compare/reports/csv.h"

#include "textout/textout.h"

namespace {

// Vendor, renderer and version as three comma-joined CSV fields. Both CSV forms use it, so their
// identity columns come in the same order.
std::string identity(const std::string& vendor, const std::string& renderer,
                     const std::string& version) {
    return csvField(vendor) + "," + csvField(renderer) + "," + csvField(version);
}

// The buffer and format columns of measurement `m`. Callers pass only 0 to measurementCount-1.
std::string measurementFields(int m) {
    return std::string(bufferName(m)) + "," + formatName(m);
}

} // namespace

std::string comparisonCsv(const std::vector<Report>& reports) {
    // Nine columns. Every line built below must give nine comma-separated fields in this order.
    std::string csv = "file,vendor,renderer,version,buffer,format,mpix_per_s,mb_per_s,error\n";
    for (const Report& r : reports) {
        for (int m = 0; m < measurementCount; ++m) {
            const Measurement& x = r.measurements[m];
            // Each report gives exactly measurementCount lines, even for measurements it lacks. An
            // absent figure and a zero error both leave an empty cell, so an empty cell never
            // means a measured 0.
            csv += csvField(utf8Text(r.file)) + "," + identity(r.vendor, r.renderer, r.version) +
                   "," + measurementFields(m) + "," + (x.present ? csvFigure(x.mpix) : "") + "," +
                   (x.present ? csvFigure(x.mb) : "") + "," +
                   (x.error != 0 ? std::to_string(x.error) : "") + "\n";
        }
    }
    return csv;
}

std::string groupedCsv(const std::vector<Series>& series) {
    std::string csv = "vendor,renderer,version,runs,buffer,format,median_mpix_per_s,"
                      "min_mpix_per_s,max_mpix_per_s,measured_runs,error\n";
    for (const Series& s : series) {
        for (int m = 0; m < measurementCount; ++m) {
            const Figure& f = s.figures[m];
            // Figure.runs counts only runs with a figure and no error. When it is 0, the three
            // figure cells stay empty and measured_runs shows 0.
            const bool any = f.runs > 0;
            csv += identity(s.vendor, s.renderer, s.version) + "," + std::to_string(s.runs) + "," +
                   measurementFields(m) + "," + (any ? csvFigure(f.median) : "") + "," +
                   (any ? csvFigure(f.min) : "") + "," + (any ? csvFigure(f.max) : "") + "," +
                   std::to_string(f.runs) + "," + (f.error != 0 ? std::to_string(f.error) : "") +
                   "\n";
        }
    }
    return csv;
}
