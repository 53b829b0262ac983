// Report reader and the side-by-side table, CSV and SVG bar chart of several reports.
#include "compare/compare.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// The title, the separator and both headings must match whole report lines exactly, since
// expectLine compares for equality without trimming.
const char* const title = "Kestro's framebuffer read speed test";
const char* const separator = "---------------------------------";
const char* const backHeading = "Frontbuffer reading speed (back)";
const char* const frontHeading = "Frontbuffer reading speed (front)";
// Indexed by result number minus one: format 01 is RGB and format 04 is BGRA.
const char* const formatNames[] = {"RGB", "RGBA", "BGR", "BGRA"};
// Measurements hold the back buffer's results first and then the front's, formatsPerBuffer of
// each, so index 5 is front RGBA.
const int formatsPerBuffer = 4;

// A line as an error message shows it: quoted, printable, not too long.
std::string shown(const std::string& line) {
    // Example: for a 70-byte line holding a tab, the first 60 bytes are kept, the tab shows as
    // \x09, and ... follows, all within quotes. Bytes from 0x80 up pass unchanged.
    std::string out = "\"";
    const std::size_t limit = 60;
    for (std::size_t i = 0; i < line.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (line.size() > limit) {
        out += "...";
    }
    return out + "\"";
}

// A text shorter than prefix compares unequal, so no separate length check is needed.
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Cursor over a report's lines during one parse. file and error refer to parseReport's arguments,
// so a Reader must not outlive that call; the expect methods advance at only on success.
struct Reader {
    const std::string& file;
    std::vector<std::string> lines;
    std::size_t at = 0; // index of the next line
    std::string& error;

    bool atEnd() const {
        return at >= lines.size();
    }
    std::string found() const {
        return atEnd() ? std::string("the end of the file") : shown(lines[at]);
    }
    // Records the problem against the current line, numbered from one, and returns false so that
    // callers can return its result directly.
    bool fail(const std::string& expected) {
        error =
            file + ":" + std::to_string(at + 1) + ": expected " + expected + ", found " + found();
        return false;
    }
    void skipBlankLines() {
        while (!atEnd() && lines[at].empty()) {
            ++at;
        }
    }
    bool expectLine(const char* text) {
        if (atEnd() || lines[at] != text) {
            return fail(std::string("\"") + text + "\"");
        }
        ++at;
        return true;
    }
    // A line that starts with `prefix`; the rest goes to `value`.
    bool expectField(const char* prefix, std::string* value) {
        if (atEnd() || !startsWith(lines[at], prefix)) {
            return fail(std::string("a line starting \"") + prefix + "\"");
        }
        // A null value is for fields whose presence is checked but whose text is not kept.
        if (value != nullptr) {
            *value = lines[at].substr(std::strlen(prefix));
        }
        ++at;
        return true;
    }
};

// Splits at LF, dropping a CR before it; refuses control characters other than tab.
bool splitLines(const std::string& file, const std::string& text, std::vector<std::string>& lines,
                std::string& error) {
    // Example: "a\r\nb" gives the lines a and b. A CR followed by neither LF nor the end of the
    // text counts as a control character and is refused.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Empty lines are kept, so the line numbers in later errors match the file;
            // skipBlankLines passes over them where blank lines are allowed.
            lines.push_back(line);
            line.clear();
            continue;
        }
        const bool crBeforeLf = c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n');
        if ((c < 0x20 && c != '\t' && !crBeforeLf) || c == 0x7f) {
            // The offending byte is appended first so that the message shows it, escaped by shown,
            // after the text that led up to it. The line number is the count of lines already
            // split, plus one.
            line.push_back(static_cast<char>(c));
            error = file + ":" + std::to_string(lines.size() + 1) +
                    ": expected text, found binary data in " + shown(line);
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // A last line without LF is kept, but the empty piece after a final LF is not, so a file
    // ending in a newline gains no blank line.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return true;
}

// One figure of a result line: a finite number of zero or more, in the report's %g notation.
// On failure `problem` says what was expected.
bool parseFigure(const std::string& token, double& value, std::string& problem) {
    // Only digits, the point, exponent letters and signs count as plain, so hex forms and leading
    // spaces fail as "a number".
    const bool plain =
        !token.empty() && token.find_first_not_of("0123456789.eE+-") == std::string::npos;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    const bool whole = !token.empty() && end == token.c_str() + token.size();
    // The finite check comes first: inf and 1e999 both parse whole but are not finite, so they
    // report "a finite number". Example: -0 passes, since -0.0 is not below zero, while -1 fails
    // as a number of zero or more.
    if (whole && !std::isfinite(value)) {
        problem = "a finite number";
        return false;
    }
    if (!plain || !whole || std::isspace(static_cast<unsigned char>(token[0])) != 0) {
        problem = "a number";
        return false;
    }
    if (value < 0.0) {
        problem = "a number of zero or more";
        return false;
    }
    return true;
}

// "Format: NN - Speed:  X Mpix/s  Y MB/s" for format `number`.
bool parseResult(Reader& in, int number, Measurement& m) {
    const std::string& line = in.lines[in.at];
    char prefix[32];
    // For number 1 the prefix is "Format: 01 - ", so the two-digit padding must match the
    // report's.
    std::snprintf(prefix, sizeof prefix, "Format: %02d - ", number);
    std::string expected = std::string("a result line \"") + prefix + "Speed:  ...\"";
    if (!startsWith(line, prefix)) {
        return in.fail(expected);
    }
    // The benchmark writes the format number first: a run that ended right then leaves it alone.
    if (line == prefix && in.at + 1 == in.lines.size()) {
        ++in.at;
        return true;
    }
    std::string rest = line.substr(std::strlen(prefix));
    const char* speed = "Speed:  ";
    const std::size_t mpixAt = rest.find(" Mpix/s  ");
    // Requires the "Speed:  " opening, a " Mpix/s  " marker and a " MB/s" ending, with the
    // marker's 9 characters ending no later than where the ending's 5 begin.
    if (!startsWith(rest, speed) || mpixAt == std::string::npos || rest.size() < 5 ||
        rest.compare(rest.size() - 5, 5, " MB/s") != 0 || mpixAt + 9 > rest.size() - 5) {
        return in.fail(expected);
    }
    // Example: rest "Speed:  12.5 Mpix/s  50 MB/s" is 28 characters long with the marker at 12,
    // which gives mpix "12.5" from position 8 and mb "50" from position 21.
    const std::string mpix = rest.substr(std::strlen(speed), mpixAt - std::strlen(speed));
    const std::string mb = rest.substr(mpixAt + 9, rest.size() - 5 - (mpixAt + 9));
    std::string problem;
    if (!parseFigure(mpix, m.mpix, problem)) {
        return in.fail(problem + " for Mpix/s in the result of format " + std::to_string(number));
    }
    if (!parseFigure(mb, m.mb, problem)) {
        return in.fail(problem + " for MB/s in the result of format " + std::to_string(number));
    }
    m.present = true;
    ++in.at;
    return true;
}

bool parseErrorLine(Reader& in, unsigned int& error) {
    // The text after "ERROR " must be one to nine digits, so the value stays below 10^9 and fits
    // an unsigned int.
    const std::string digits = in.lines[in.at].substr(6);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return in.fail("\"ERROR\" and a GL error value");
    }
    error = static_cast<unsigned int>(std::strtoul(digits.c_str(), nullptr, 10));
    ++in.at;
    return true;
}

// The results of one buffer: up to four, in order, each perhaps after an ERROR line. Returns
// false on a fault; `complete` tells whether all four were there.
bool parseResults(Reader& in, Measurement* results, bool& complete) {
    complete = false;
    for (int i = 0; i < formatsPerBuffer; ++i) {
        in.skipBlankLines();
        // Reaching the end before all four results is not a fault; complete stays false for a
        // truncated run.
        if (in.atEnd()) {
            return true;
        }
        // An ERROR line belongs to the result that follows it. Its value goes to results[i].error,
        // and the result line must still come unless the file ends, so one measurement can hold
        // both an error and figures.
        if (startsWith(in.lines[in.at], "ERROR ")) {
            if (!parseErrorLine(in, results[i].error)) {
                return false;
            }
            in.skipBlankLines();
            if (in.atEnd()) {
                return true;
            }
        }
        if (!parseResult(in, i + 1, results[i])) {
            return false;
        }
        if (!results[i].present) {
            return true; // the unfinished last line
        }
    }
    complete = true;
    return true;
}

bool parseHeader(Reader& in, Report& report) {
    // The Mail and Homepage lines must be present, but their text is not kept.
    if (!in.expectLine(title) || !in.expectField("Mail: ", nullptr) ||
        !in.expectField("Homepage: ", nullptr)) {
        return false;
    }
    in.skipBlankLines();
    if (!in.expectField("Vendor: ", &report.vendor) ||
        !in.expectField("Version: ", &report.version) ||
        !in.expectField("Renderer: ", &report.renderer)) {
        return false;
    }
    in.skipBlankLines();
    // The extension block is optional. When it is present, the line after "OpenGL extensions:" is
    // skipped whatever it holds, and a closing separator must follow.
    if (!in.atEnd() && in.lines[in.at] == separator) {
        ++in.at;
        if (!in.expectLine("OpenGL extensions:")) {
            return false;
        }
        if (!in.atEnd()) {
            ++in.at; // the extension list, on one line
        }
        if (!in.expectLine(separator)) {
            return false;
        }
        in.skipBlankLines();
    }
    return true;
}

bool parseHeading(Reader& in, const char* heading) {
    return in.expectLine(heading) && in.expectLine(separator);
}

} // namespace

bool parseReport(const std::string& file, const std::string& text, Report& report,
                 std::string& error) {
    // Starts from an empty Report so that no field from an earlier use survives a partial parse.
    report = Report();
    report.file = file;
    Reader in{file, {}, 0, error};
    if (!splitLines(file, text, in.lines, error)) {
        return false;
    }
    if (in.lines.empty()) {
        error = file + ":1: expected the title \"" + title + "\", found an empty file";
        return false;
    }
    if (!parseHeader(in, report)) {
        return false;
    }
    // A report that ends right after its header is accepted, with every measurement absent.
    if (in.atEnd()) {
        return true;
    }
    bool complete = false;
    if (!parseHeading(in, backHeading) || !parseResults(in, report.measurements, complete)) {
        return false;
    }
    in.skipBlankLines();
    // A truncated back-buffer run must end the file, as must a complete run followed only by blank
    // lines. Only a complete set of four may go on to the front heading.
    if (!complete || in.atEnd()) {
        return in.atEnd() || in.fail("the end of the report");
    }
    if (!parseHeading(in, frontHeading) ||
        !parseResults(in, report.measurements + formatsPerBuffer, complete)) {
        return false;
    }
    in.skipBlankLines();
    // Anything other than blank lines after the front results is refused.
    return in.atEnd() || in.fail("the end of the report");
}

bool loadReport(const std::string& path, Report& report, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ":0: expected a report file, found no such file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ":0: expected a report file, found something that is not a file";
        return false;
    }
    if (info.st_size > maxReportBytes) {
        error = path + ":0: expected a report of at most 1 MiB, found " +
                std::to_string(static_cast<long long>(info.st_size)) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ":0: expected a readable report file, found one that cannot be read";
        return false;
    }
    // Reads up to one byte more than the limit, so a file that grew since stat, or whose size stat
    // understated, is still caught by the size of what was read.
    std::string text(static_cast<std::size_t>(maxReportBytes) + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > static_cast<std::size_t>(maxReportBytes)) {
        error = path + ":0: expected a report of at most 1 MiB, found more";
        return false;
    }
    return parseReport(path, text, report, error);
}

std::string measurementName(int index) {
    // Indices below formatsPerBuffer are back-buffer measurements and the rest are front: 5 gives
    // "front RGBA".
    return std::string(index < formatsPerBuffer ? "back " : "front ") +
           formatNames[index % formatsPerBuffer];
}

std::vector<std::string> reportLabels(const std::vector<Report>& reports) {
    std::vector<std::string> labels;
    labels.reserve(reports.size());
    for (const Report& r : reports) {
        labels.push_back(r.renderer + ", " + r.version);
    }
    // Every report whose label equals another's gets its file appended, all copies alike. Two
    // reports with the same renderer, version and file still share a label.
    std::vector<std::string> unique = labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = 0; j < labels.size(); ++j) {
            if (i != j && labels[i] == labels[j]) {
                unique[i] = labels[i] + " (" + reports[i].file + ")";
            }
        }
    }
    return unique;
}

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string cellText(const Measurement& m, const Measurement& first, bool showRatio) {
    // An error takes precedence over figures, so a measurement holding both shows only the error.
    if (m.error != 0) {
        return "ERROR " + std::to_string(m.error);
    }
    if (!m.present) {
        return "-";
    }
    std::string cell = formatted("%.1f", m.mpix);
    // The ratio to the first report appears only when that report has a positive, error-free
    // figure: a first value of 100.0 and this 150.0 give "150.0  x1.50".
    if (showRatio && first.present && first.error == 0 && first.mpix > 0.0) {
        cell += "  x" + formatted("%.2f", m.mpix / first.mpix);
    }
    return cell;
}

std::string padded(const std::string& text, std::size_t width) {
    // Text longer than width is returned whole, never cut.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string csvField(const std::string& text) {
    // Quotes only when a comma, quote, CR or LF is present, and doubles any inner quotes: a"b,c
    // becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Escapes the four characters that could end a double-quoted attribute or open markup. Apostrophes
// pass unchanged, and the SVG writers here quote their attributes with double quotes.
std::string xmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string comparisonTable(const std::vector<Report>& reports) {
    // Rows of cells: three heading rows (renderer, version, file where needed), then the results.
    std::vector<std::vector<std::string>> rows(3);
    const std::vector<std::string> labels = reportLabels(reports);
    rows[0].push_back("measurement");
    rows[1].push_back("");
    rows[2].push_back("");
    bool anyFileShown = false;
    for (std::size_t r = 0; r < reports.size(); ++r) {
        rows[0].push_back(reports[r].renderer);
        rows[1].push_back(reports[r].version);
        // A label differs from the plain renderer and version only when reportLabels added the
        // file, so this finds the duplicates without repeating that check.
        const bool ambiguous = labels[r] != reports[r].renderer + ", " + reports[r].version;
        rows[2].push_back(ambiguous ? reports[r].file : "");
        anyFileShown = anyFileShown || ambiguous;
    }
    // The file row is dropped when no column needs it.
    if (!anyFileShown) {
        rows.pop_back();
    }
    for (int m = 0; m < measurementCount; ++m) {
        std::vector<std::string> row{measurementName(m)};
        for (std::size_t r = 0; r < reports.size(); ++r) {
            // Every column after the first carries its ratio to reports[0] for the same
            // measurement; the first report is the baseline and shows no ratio.
            row.push_back(cellText(reports[r].measurements[m], reports[0].measurements[m], r > 0));
        }
        rows.push_back(row);
    }
    // One width per column: the measurement names plus one per report, which is exactly the number
    // of cells in each row.
    std::vector<std::size_t> widths(reports.size() + 1, 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Columns are separated by at least 3 spaces. The last column is not padded, and
            // trailing blanks left by empty cells are stripped below.
            line += c + 1 < row.size() ? padded(row[c], widths[c] + 3) : row[c];
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        table += line + "\n";
    }
    return table;
}

std::string comparisonCsv(const std::vector<Report>& reports) {
    // Long form, with one row per report and measurement. Figures use %.6g and are empty when
    // absent; the error column is empty when the error is zero, so a row can carry both figures
    // and an error.
    std::string csv = "file,vendor,renderer,version,buffer,format,mpix_per_s,mb_per_s,error\n";
    for (const Report& r : reports) {
        for (int m = 0; m < measurementCount; ++m) {
            const Measurement& x = r.measurements[m];
            csv += csvField(r.file) + "," + csvField(r.vendor) + "," + csvField(r.renderer) + "," +
                   csvField(r.version) + "," + (m < formatsPerBuffer ? "back" : "front") + "," +
                   formatNames[m % formatsPerBuffer] + "," +
                   (x.present ? formatted("%.6g", x.mpix) : "") + "," +
                   (x.present ? formatted("%.6g", x.mb) : "") + "," +
                   (x.error != 0 ? std::to_string(x.error) : "") + "\n";
        }
    }
    return csv;
}

namespace {

// A round step for about five ticks up to `top`: 1, 2 or 5 times a power of ten.
double tickStep(double top) {
    const double rough = top / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            return m * power;
        }
    }
    return 10.0 * power;
}

// Reports past the tenth reuse these colours, through r % 10.
const char* const chartColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

} // namespace

std::string comparisonSvg(const std::vector<Report>& reports) {
    const int left = 80;
    const int right = 20;
    const int top = 50;
    const int plotHeight = 360;
    const int plotWidth = 880;
    const int legendTop = top + plotHeight + 50;
    const int legendLine = 22;
    const int width = left + plotWidth + right;
    // The width is fixed; each report adds one 22-pixel legend line to the height.
    const int height = legendTop + legendLine * static_cast<int>(reports.size()) + 10;
    const std::vector<std::string> labels = reportLabels(reports);

    double highest = 0.0;
    for (const Report& r : reports) {
        for (const Measurement& m : r.measurements) {
            // Only present, error-free figures set the scale, and these are the same figures that
            // get bars below.
            if (m.present && m.error == 0) {
                highest = std::max(highest, m.mpix);
            }
        }
    }
    const double step = highest > 0.0 ? tickStep(highest * 1.15) : 1.0;
    // A highest of 100 gives an axis up to 150 in steps of 50; with no usable figure the axis runs
    // from 0 to 5.
    const double axisTop = highest > 0.0 ? std::ceil(highest * 1.15 / step) * step : 5.0;
    const auto yOf = [&](double value) {
        return top + plotHeight - static_cast<int>(std::lround(value / axisTop * plotHeight));
    };

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"sans-serif\" shape-rendering=\"crispEdges\">\n";
    svg << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height
        << "\" fill=\"#ffffff\"/>\n";
    svg << "<text x=\"" << width / 2 << "\" y=\"28\" font-size=\"18\" text-anchor=\"middle\">"
        << "glReadPixels read speed</text>\n";
    // Half a step of slack keeps the final tick, at axisTop, when the repeated additions land just
    // above it.
    for (double tick = 0.0; tick <= axisTop + step / 2; tick += step) {
        const int y = yOf(tick);
        svg << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << left + plotWidth
            << "\" y2=\"" << y << "\" stroke=\"#dddddd\"/>\n";
        svg << "<text x=\"" << left - 8 << "\" y=\"" << y + 4
            << "\" font-size=\"12\" text-anchor=\"end\">" << formatted("%g", tick) << "</text>\n";
    }
    svg << "<text transform=\"translate(20," << top + plotHeight / 2
        << ") rotate(-90)\" font-size=\"14\" text-anchor=\"middle\">Mpix/s</text>\n";
    svg << "<line x1=\"" << left << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\""
        << top + plotHeight << "\" stroke=\"#000000\"/>\n";
    svg << "<line x1=\"" << left << "\" y1=\"" << top + plotHeight << "\" x2=\"" << left + plotWidth
        << "\" y2=\"" << top + plotHeight << "\" stroke=\"#000000\"/>\n";

    // The 880-pixel plot is split evenly among the measurements, and bars narrow as reports are
    // added, down to 2 pixels.
    const int groupWidth = plotWidth / measurementCount;
    const int count = std::max<int>(1, static_cast<int>(reports.size()));
    const int barWidth = std::max(2, (groupWidth - 16) / count);
    for (int m = 0; m < measurementCount; ++m) {
        // Centres the group's bars in their slot by splitting the slack that barWidth * count
        // leaves equally on both sides.
        const int groupLeft = left + m * groupWidth + (groupWidth - barWidth * count) / 2;
        for (std::size_t r = 0; r < reports.size(); ++r) {
            const Measurement& x = reports[r].measurements[m];
            const int barLeft = groupLeft + static_cast<int>(r) * barWidth;
            const int centre = barLeft + barWidth / 2;
            // A measurement with an error gets no bar even when its figures were read; ERR or a
            // dash marks its slot instead.
            if (!x.present || x.error != 0) {
                svg << "<text x=\"" << centre << "\" y=\"" << top + plotHeight - 6
                    << "\" font-size=\"10\" text-anchor=\"middle\">" << (x.error != 0 ? "ERR" : "-")
                    << "</text>\n";
                continue;
            }
            const int y = yOf(x.mpix);
            svg << "<rect x=\"" << barLeft << "\" y=\"" << y << "\" width=\"" << barWidth - 2
                << "\" height=\"" << top + plotHeight - y << "\" fill=\"" << chartColours[r % 10]
                << "\"><title>" << xmlText(labels[r]) << ": " << formatted("%.1f", x.mpix)
                << " Mpix/s</title></rect>\n";
            // The upright value label starts 4 pixels above the bar's top.
            svg << "<text transform=\"translate(" << centre + 4 << "," << y - 4
                << ") rotate(-90)\" font-size=\"11\">" << formatted("%.1f", x.mpix) << "</text>\n";
        }
        svg << "<text x=\"" << left + m * groupWidth + groupWidth / 2 << "\" y=\""
            << top + plotHeight + 20 << "\" font-size=\"13\" text-anchor=\"middle\">"
            << measurementName(m) << "</text>\n";
    }
    for (std::size_t r = 0; r < reports.size(); ++r) {
        const int y = legendTop + static_cast<int>(r) * legendLine;
        svg << "<rect x=\"" << left << "\" y=\"" << y << "\" width=\"14\" height=\"14\" fill=\""
            << chartColours[r % 10] << "\"/>\n";
        svg << "<text x=\"" << left + 22 << "\" y=\"" << y + 12 << "\" font-size=\"13\">"
            << xmlText(labels[r]) << "</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}
