// Tables of a comparison: measurements down and series across, or turned past four series.
#include "compare/reports/table.h"

#include <algorithm>

namespace {

using Rows = TableRows;

bool turned(const std::vector<Series>& series) {
    return series.size() > maxColumns;
}

bool anyNote(const std::vector<Series>& series) {
    return std::any_of(series.begin(), series.end(),
                       [](const Series& s) { return !s.note.empty(); });
}

// Measurements down, series across: heading rows for renderer, version and note, then results.
Rows acrossRows(const std::vector<Series>& series) {
    Rows rows(3);
    rows[0].push_back("measurement");
    rows[1].push_back("");
    rows[2].push_back("");
    for (const Series& s : series) {
        rows[0].push_back(s.renderer);
        rows[1].push_back(s.version);
        rows[2].push_back(s.note);
    }
    if (!anyNote(series)) {
        rows.pop_back();
    }
    for (int m = 0; m < measurementCount; ++m) {
        std::vector<std::string> row{measurementName(m)};
        for (std::size_t i = 0; i < series.size(); ++i) {
            row.push_back(figureText(series[i].figures[m], series[0].figures[m], i > 0));
        }
        rows.push_back(row);
    }
    return rows;
}

// Series down, measurements across: label, runs when grouped, then the eight figures.
Rows downRows(const std::vector<Series>& series) {
    const bool grouped = !series.empty() && series[0].grouped;
    Rows rows(1);
    rows[0].push_back(grouped ? "implementation" : "report");
    if (grouped) {
        rows[0].push_back("runs");
    }
    for (int m = 0; m < measurementCount; ++m) {
        rows[0].push_back(measurementName(m));
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        std::vector<std::string> row{series[i].label};
        if (grouped) {
            row.push_back(std::to_string(series[i].runs));
        }
        for (int m = 0; m < measurementCount; ++m) {
            row.push_back(figureText(series[i].figures[m], series[0].figures[m], i > 0));
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

std::string comparisonTable(const std::vector<Series>& series) {
    return plainTable(turned(series) ? downRows(series) : acrossRows(series));
}

std::string comparisonMarkdown(const std::vector<Series>& series) {
    Rows rows;
    if (turned(series)) {
        rows = downRows(series);
    } else {
        // One heading row: each series by its label, and its runs when grouped.
        rows = acrossRows(series);
        rows.erase(rows.begin(), rows.begin() + (anyNote(series) ? 3 : 2));
        std::vector<std::string> heading{"measurement"};
        for (const Series& s : series) {
            heading.push_back(s.grouped ? notedLabel(s.renderer + ", " + s.version, s.note)
                                        : s.label);
        }
        rows.insert(rows.begin(), heading);
    }
    return markdownTable(rows);
}
