// Tables of a comparison: measurements down and series across, or turned past four series.
#include "compare/table.h"

#include <algorithm>

namespace {

using Rows = TableRows;

struct Range {
    unsigned int first, last;
};

// Characters that take no column of their own, and those that take two.
const Range zeroWidth[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
                           {0x064B, 0x065F}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF},
                           {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
                           {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}};
const Range doubleWidth[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                             {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                             {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                             {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                             {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};

// True when c falls within any of the inclusive ranges; the count comes from the array's type, so
// a range can be added to a table alone.
template <std::size_t n> bool within(const Range (&ranges)[n], unsigned int c) {
    return std::any_of(ranges, ranges + n,
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Pads by display columns rather than bytes so UTF-8 text lines up; text already as wide as width,
// or wider, gets no padding.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t used = displayWidth(text);
    return text + std::string(width > used ? width - used : 0, ' ');
}

// More series than maxColumns turn the table so that each series becomes a row.
bool turned(const std::vector<Series>& series) {
    return series.size() > maxColumns;
}

bool anyNote(const std::vector<Series>& series) {
    return std::any_of(series.begin(), series.end(),
                       [](const Series& s) { return !s.note.empty(); });
}

// Measurements down, series across: heading rows for renderer, version and note, then results.
Rows acrossRows(const std::vector<Series>& series) {
    // Builds three heading rows and drops the note row when no series has a note;
    // comparisonMarkdown depends on this count when it removes them.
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
            // Each figure is rendered against the first series' figure, and i > 0 tells figureText
            // whether the series is the first one.
            row.push_back(figureText(series[i].figures[m], series[0].figures[m], i > 0));
        }
        rows.push_back(row);
    }
    return rows;
}

// Series down, measurements across: label, runs when grouped, then the eight figures.
Rows downRows(const std::vector<Series>& series) {
    // The first series alone decides whether there is a runs column; an empty list yields only the
    // heading row.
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

// Puts a backslash before each character that Markdown or HTML could read as markup, the pipe
// included, since an unescaped pipe would split the cell.
std::string markdownCell(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::string("\\|*_`<>[]").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    // The sequence length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, else four. Continuation bytes are not checked, and the inner loop stops at
    // the end of a cut-off sequence.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Masking with 0x7F >> length keeps the lead byte's payload: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. Each following byte adds six bits; C3 A9 gives (0x03 << 6) | 0x29
        // = 0xE9, one column.
        unsigned int c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        at += length;
        width += within(zeroWidth, c) ? 0 : within(doubleWidth, c) ? 2 : 1;
    }
    return width;
}

std::string plainTable(const TableRows& rows) {
    std::vector<std::size_t> widths;
    // First pass: each column's width is its widest cell across all rows, and rows may differ in
    // length.
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], displayWidth(row[c]));
        }
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Every cell but a row's last is padded to its column width plus three, which gives
            // the gap; the last cell is not padded and trailing spaces are stripped, so no line
            // ends in blanks.
            line += c + 1 < row.size() ? padded(row[c], widths[c] + 3) : row[c];
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        table += line + "\n";
    }
    return table;
}

std::string markdownTable(const TableRows& rows) {
    std::string table;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string line = "|";
        for (const std::string& cell : rows[r]) {
            line += " " + markdownCell(cell) + " |";
        }
        table += line + "\n";
        // The separator follows only the first row and has as many cells as it: the first column
        // is left-aligned and the others right-aligned.
        if (r == 0) {
            std::string separator = "|";
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                separator += c == 0 ? " --- |" : " ---: |";
            }
            table += separator + "\n";
        }
    }
    return table;
}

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
        // acrossRows makes two or three heading rows depending on notes, so exactly that many are
        // removed and replaced by one heading row.
        rows.erase(rows.begin(), rows.begin() + (anyNote(series) ? 3 : 2));
        std::vector<std::string> heading{"measurement"};
        for (const Series& s : series) {
            heading.push_back(s.grouped ? s.renderer + ", " + s.version + " (" + s.note + ")"
                                        : s.label);
        }
        rows.insert(rows.begin(), heading);
    }
    return markdownTable(rows);
}
