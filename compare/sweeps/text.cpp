// The comparison of records as text: the table for the terminal, Markdown and CSV, all made from
// the one model.
#include "compare/sweeps/sweepcompare.h"

#include "textout/textout.h"

#include <algorithm>
#include <cmath>

namespace {

// Footnote marks, as benchstat sets them.
const char* const noIntervalMark = "\u00B9";
const char* const tooFewMark = "\u00B2";

// Shows the interval as a percent of the median, taking whichever end lies farther from it, so a
// lopsided interval is shown by its wider side; below 10 % one decimal is kept. Example: a median
// of 200 with an interval of 190 to 230 gives max(10, 30) / 200 * 100 = 15, shown as " ± 15%".
std::string intervalText(const Cell& cell) {
    // An interval that is not finite shows infinity followed by the first footnote mark, which
    // notesText later searches the rendered table for.
    if (!cell.interval.finite) {
        return " \u00B1 \u221E" + std::string(noIntervalMark);
    }
    const double farther =
        std::max(cell.median - cell.interval.low, cell.interval.high - cell.median) / cell.median *
        100.0;
    return " \u00B1 " + numberText(farther < 10.0 ? "%.1f%%" : "%.0f%%", farther);
}

// The text of a cell in the table: "-" where the case is absent from that record, and the status
// name where it is not ok or has no rounds, so an ok cell with no rounds shows its status name
// rather than a median.
std::string cellText(const Cell& cell) {
    if (!cell.present) {
        return "-";
    }
    if (cell.status != recordOk || cell.rounds.empty()) {
        return recordStatusNames[cell.status];
    }
    return significantFigure(cell.median) + intervalText(cell);
}

// The n= part of a change: one count when both records ran the same number of rounds, otherwise
// the base's count and this record's joined by '+', so 10 and 8 rounds give "10+8".
std::string roundsText(const Cell& base, const Cell& cell) {
    const std::size_t m = base.rounds.size();
    const std::size_t n = cell.rounds.size();
    return m == n ? std::to_string(m) : std::to_string(m) + "+" + std::to_string(n);
}

// A ratio as a signed percent with one decimal: 1.053 gives "+5.3%" and 0.9 gives "-10.0%".
std::string percentText(double ratio) {
    return numberText("%+.1f%%", (ratio - 1.0) * 100.0);
}

// The vs-base cell for record r, where caseRows only asks for r from 1. A status change takes
// precedence over figures and shows as base status → this status, and a cell not compared stays
// blank. Otherwise the test's p and round counts follow the signed change when it is significant,
// or follow '~' when it is noise, with the second mark added when these round counts could not
// reach the level at all.
std::string changeText(const Row& row, std::size_t r) {
    const Change& change = row.changes[r];
    if (change.statusChanged) {
        return std::string(recordStatusNames[row.cells[0].status]) + " \u2192 " +
               recordStatusNames[row.cells[r].status];
    }
    if (!change.compared) {
        return "";
    }
    const std::string test = " (p=" + numberText("%.3f", change.p) +
                             " n=" + roundsText(row.cells[0], row.cells[r]) + ")";
    if (change.significant) {
        return percentText(change.ratio) + test;
    }
    return "~" + test + (change.reachable ? "" : tooFewMark);
}

// Heading rows: renderer, version, platform and, where two would look the same, the file; then
// `what` over each record's figure and "vs base" over each change when `changes` is set.
TableRows headingRows(const RecordComparison& c, const std::string& first, const std::string& what,
                      bool changes) {
    // A note row is added only when some column has a note, so with none the heading has three
    // name rows plus the row that carries `first` and `what`.
    const bool notes = std::any_of(c.columns.begin(), c.columns.end(),
                                   [](const Column& column) { return !column.note.empty(); });
    // Every row starts with one empty cell for the first column; the last row's cell is replaced
    // by `first`.
    TableRows rows(notes ? 5 : 4, std::vector<std::string>{""});
    rows.back()[0] = first;
    for (std::size_t r = 0; r < c.columns.size(); ++r) {
        const Column& column = c.columns[r];
        const std::string lines[] = {column.renderer, column.version, column.platform, column.note};
        // lines has four entries and rows has at most five, so line + 1 < rows.size() keeps line
        // inside lines and skips the last row; with four rows the note is never read.
        for (std::size_t line = 0; line + 1 < rows.size(); ++line) {
            rows[line].push_back(lines[line]);
        }
        rows.back().push_back(what);
        // The base has no change column, so only later records get a blank cell in each name row
        // and "vs base" below it, which keeps the heading aligned with the cells caseRows makes.
        if (changes && r > 0) {
            for (std::size_t line = 0; line + 1 < rows.size(); ++line) {
                rows[line].push_back("");
            }
            rows.back().push_back("vs base");
        }
    }
    return rows;
}

// One heading row for Markdown: each record as "renderer, version, platform (file)".
std::vector<std::string> markdownHeading(const RecordComparison& c, const std::string& first,
                                         bool changes) {
    // Markdown gets one heading row because markdownTable treats only the first row as the
    // heading; change columns follow the same r > 0 rule as in headingRows.
    std::vector<std::string> heading{first};
    for (std::size_t r = 0; r < c.columns.size(); ++r) {
        const Column& column = c.columns[r];
        heading.push_back(columnLabel(column));
        if (changes && r > 0) {
            heading.push_back("vs base");
        }
    }
    return heading;
}

// Each shown row holds the name, the base's cell, and then, for each further record, its cell and
// its change, matching headingRows with changes set; rows hidden by the threshold are skipped here
// and counted by notesText.
TableRows caseRows(const RecordComparison& c) {
    TableRows rows;
    for (const Row& row : c.rows) {
        if (!row.shown) {
            continue;
        }
        std::vector<std::string> cells{row.shape.name, cellText(row.cells[0])};
        for (std::size_t r = 1; r < row.cells.size(); ++r) {
            cells.push_back(cellText(row.cells[r]));
            cells.push_back(changeText(row, r));
        }
        rows.push_back(cells);
    }
    // With no geomeans there is no summary row. Otherwise one geomean row follows, with "-" for a
    // record that has no case ok alongside the base and its ratio column left blank in that case.
    if (c.geomeans.empty()) {
        return rows;
    }
    std::vector<std::string> geomean{"geomean"};
    for (std::size_t r = 0; r < c.geomeans.size(); ++r) {
        const Geomean& g = c.geomeans[r];
        geomean.push_back(g.cases > 0 ? significantFigure(g.value) : "-");
        if (r > 0) {
            geomean.push_back(g.cases > 0 ? percentText(g.ratio) : "");
        }
    }
    rows.push_back(geomean);
    return rows;
}

// What the marks mean, the lines that are hidden, and how changes are told from noise.
std::string notesText(const RecordComparison& c, const std::string& tableText) {
    std::string text;
    // Counts the hidden rows over all rows, so the note says how many the threshold removed,
    // plural for more than one.
    const auto hidden =
        std::count_if(c.rows.begin(), c.rows.end(), [](const Row& row) { return !row.shown; });
    if (hidden > 0) {
        text += std::to_string(hidden) + " case" + (hidden == 1 ? "" : "s") +
                " with every change below the threshold not shown\n";
    }
    // The confidence and level are printed from their constants so the note follows them: 0.95
    // prints as 95 and 0.05 as 0.05.
    text += "Mpix/s: the median over the rounds \u00B1 the farther end of its " +
            numberText("%.0f", intervalConfidence * 100.0) +
            " % interval\nvs base: the change of the median; ~ where Mann-Whitney's U test of the "
            "two sets of rounds gives p \u2265 " +
            numberText("%.2f", changeLevel) + "\n";
    // Each footnote is explained only when its mark appears in the table text just rendered, which
    // is why the caller passes that text in.
    if (tableText.find(noIntervalMark) != std::string::npos) {
        text += std::string(noIntervalMark) + " fewer than 6 rounds: too few for an interval\n";
    }
    if (tableText.find(tooFewMark) != std::string::npos) {
        text += std::string(tooFewMark) + " too few rounds for any change to reach p < " +
                numberText("%.2f", changeLevel) +
                " (4 a side do; kestro-sweep --repeat sets the rounds every case runs)\n";
    }
    return text;
}

std::string questionText(const AnswerRow& a) {
    return a.question + " " + a.size + " " + a.load;
}

// The fastest, whether it is settled, and how many paths are about 5 % slower (records of
// version 4 on hold them; older ones show as they always have).
std::string answerText(const RecordAnswer& a) {
    // An answer with no fastest path is one the record does not have.
    if (a.fastest.empty()) {
        return "-";
    }
    // Counts the other candidates that carry the about verdict; an unsettled answer with two of
    // them reads "X (unsettled; 2 about 5 %)".
    const auto about =
        std::count_if(a.others.begin(), a.others.end(),
                      [](const RecordCandidate& c) { return c.verdict == recordAbout; });
    std::string notes = a.settled ? "" : "unsettled";
    if (about > 0) {
        notes += (notes.empty() ? "" : "; ") + std::to_string(about) + " about 5 %";
    }
    return a.fastest + (notes.empty() ? "" : " (" + notes + ")");
}

// Built like caseRows: the question, the base's answer, then each other record's answer and the
// verdict stored for it; verdicts[0] is never shown.
TableRows answerRows(const RecordComparison& c) {
    TableRows rows;
    for (const AnswerRow& a : c.answers) {
        std::vector<std::string> cells{questionText(a), answerText(a.answers[0])};
        for (std::size_t r = 1; r < a.answers.size(); ++r) {
            cells.push_back(answerText(a.answers[r]));
            cells.push_back(a.verdicts[r]);
        }
        rows.push_back(cells);
    }
    return rows;
}

std::string fitText(const FitCell& f) {
    if (!f.valid) {
        return "-";
    }
    // The fixed cost is held in seconds and scaled by 1e6 to microseconds, and the bandwidth in
    // bytes per second is divided by 1e6 for MB/s; bandwidth is left out when it is not positive.
    std::string text = significantFigure(f.fixedSeconds * 1e6) + " us";
    if (f.bytesPerSecond > 0.0) {
        text += ", " + significantFigure(f.bytesPerSecond / 1e6) + " MB/s";
    }
    // The memcpy share is a fraction printed as a percent, with one decimal below 10: 0.042 gives
    // "4.2% of memcpy" and 0.35 gives "35% of memcpy"; a zero share is left out.
    if (f.memcpyShare > 0.0) {
        const double share = 100.0 * f.memcpyShare;
        text += ", " + numberText(share < 10.0 ? "%.1f" : "%.0f", share) + "% of memcpy";
    }
    return text;
}

// One row per path with one cell per record; fit tables have no change columns, matching
// headingRows called with changes false.
TableRows fitRows(const RecordComparison& c) {
    TableRows rows;
    for (const FitRow& f : c.fits) {
        std::vector<std::string> cells{f.path};
        for (const FitCell& cell : f.cells) {
            cells.push_back(fitText(cell));
        }
        rows.push_back(cells);
    }
    return rows;
}

const char* const answersTitle = "Answers: the fastest checked case of each question and load";
const char* const fitsTitle =
    "Fits of time per read against pixels (four sizes or more): fixed cost, bandwidth";

// heading is taken by value so the rows can be appended to this copy and returned.
TableRows joined(TableRows heading, const TableRows& rows) {
    heading.insert(heading.end(), rows.begin(), rows.end());
    return heading;
}

// The CSV's fields of a case, each line of it starts with: its name and dimensions.
std::string caseFields(const RecordCase& s) {
    // Every field ends with a comma, the last included, so cellFields can be appended directly;
    // preferred is written as yes or no.
    return csvField(s.name) + "," + csvField(s.path) + "," + csvField(s.source) + "," +
           csvField(s.format) + "," + csvField(s.type) + "," + (s.preferred ? "yes" : "no") + "," +
           csvField(s.method) + "," + std::to_string(s.width) + "," + std::to_string(s.height) +
           "," + std::to_string(s.alignment) + "," + csvField(s.load) + ",";
}

// The rest of a case's line in one record: the record, the cell's figures and its change against
// the base (none for the base or a cell not compared).
std::string cellFields(const Column& column, const Cell& cell, const Change* change) {
    // Figures are written only for ok cells with rounds, and the interval's ends only when the
    // interval is also finite; otherwise those fields stay empty so every line has as many columns
    // as the header.
    const bool figures = cell.status == recordOk && !cell.rounds.empty();
    const bool finite = figures && cell.interval.finite;
    // The change is written in percent with two decimals and p with four significant digits; a
    // null change leaves the last three fields empty, as for the base.
    return csvField(column.file) + "," + csvField(column.renderer) + "," +
           csvField(column.version) + "," + csvField(column.platform) + "," +
           recordStatusNames[cell.status] + "," + std::to_string(cell.rounds.size()) + "," +
           (figures ? csvFigure(cell.median) : "") + "," +
           (finite ? csvFigure(cell.interval.low) : "") + "," +
           (finite ? csvFigure(cell.interval.high) : "") + "," +
           (change != nullptr ? numberText("%.2f", (change->ratio - 1.0) * 100.0) : "") + "," +
           (change != nullptr ? numberText("%.4g", change->p) : "") + "," +
           (change != nullptr ? (change->significant ? "yes" : "no") : "") + "\n";
}

} // namespace

std::string recordsTable(const RecordComparison& c) {
    // notesText looks for footnote marks in this text, so it runs right after the case table is
    // rendered and before the answers and fits are appended.
    std::string text = plainTable(joined(headingRows(c, "case", "Mpix/s", true), caseRows(c)));
    text += notesText(c, text);
    // The answers and fits tables appear only when the comparison has any; the fits heading is
    // built without vs base columns.
    if (!c.answers.empty()) {
        text += "\n" + std::string(answersTitle) + "\n" +
                plainTable(joined(headingRows(c, "question", "fastest", true), answerRows(c)));
    }
    if (!c.fits.empty()) {
        text += "\n" + std::string(fitsTitle) + "\n" +
                plainTable(joined(headingRows(c, "path", "fit", false), fitRows(c)));
    }
    return text;
}

// Has the same sections as recordsTable, but each table gets a single heading row from
// markdownHeading, and each title is followed by a blank line so a Markdown table can start.
std::string recordsMarkdown(const RecordComparison& c) {
    TableRows rows{markdownHeading(c, "case", true)};
    const TableRows cases = caseRows(c);
    rows.insert(rows.end(), cases.begin(), cases.end());
    std::string text = markdownTable(rows);
    text += "\n" + notesText(c, text);
    if (!c.answers.empty()) {
        text += "\n" + std::string(answersTitle) + "\n\n" +
                markdownTable(joined({markdownHeading(c, "question", true)}, answerRows(c)));
    }
    if (!c.fits.empty()) {
        text += "\n" + std::string(fitsTitle) + "\n\n" +
                markdownTable(joined({markdownHeading(c, "path", false)}, fitRows(c)));
    }
    return text;
}

// Writes one line per present cell of each shown row, each starting with the case's fields; change
// fields are written only for records after the base whose change was compared.
std::string recordsCsv(const RecordComparison& c) {
    std::string csv = "case,path,source,format,type,preferred,method,width,height,alignment,load,"
                      "file,renderer,version,platform,status,rounds,median_mpix_per_s,"
                      "low_mpix_per_s,high_mpix_per_s,change_percent,p_value,significant\n";
    for (const Row& row : c.rows) {
        const std::string lead = row.shown ? caseFields(row.shape) : "";
        // The shown test in the loop condition means a hidden row writes nothing, so its empty
        // lead is never used.
        for (std::size_t r = 0; row.shown && r < row.cells.size(); ++r) {
            if (row.cells[r].present) {
                csv +=
                    lead + cellFields(c.columns[r], row.cells[r],
                                      r > 0 && row.changes[r].compared ? &row.changes[r] : nullptr);
            }
        }
    }
    return csv;
}
