// Report reader: the header fields and the eight results, with an exact error for anything else.
#include "compare/reports/reader.h"

#include "filein/filein.h"
#include "reportformat/reportformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Passed to loadCappedFile by loadReport.
const FileNouns reportNouns = {"a report file", "a report", "a readable report file"};

// A line as an error message shows it: quoted, printable, not too long.
std::string shown(const std::string& line) {
    // The 60-byte limit counts bytes of `line`, not of the output, so escapes can make the result
    // longer. For example, a tab is written as the four characters \x09.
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

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A forward-only cursor over the split lines. `file` and `error` are references, so both must
// outlive the Reader, and fail() writes straight into the caller's error string.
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
    // Reports the 1-based line `at + 1`. With `at` at 4 the message reads "FILE:5: expected ...,
    // found ...". It always returns false, so callers can write `return in.fail(...)`.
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
        // A whole-line exact match, with no trimming of spaces.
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
        // A null `value` only checks the prefix; the mail and homepage lines are read this way.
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
    // Blank lines are kept as empty strings, so skipBlankLines and the line numbers in errors both
    // see them.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
            line.clear();
            continue;
        }
        // A CR is allowed only directly before an LF or as the last byte. Either way it is dropped
        // when the line ends. A CR anywhere else counts as binary data.
        const bool crBeforeLf = c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n');
        if ((c < 0x20 && c != '\t' && !crBeforeLf) || c == 0x7f) {
            // The offending byte is appended first, so the quoted excerpt ends with it.
            // lines.size() + 1 is the number of the line still being built.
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
    // Text after the last LF still makes a line. Text that ends in an LF adds no empty line, so
    // "a\n" gives one line.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return true;
}

// One figure of a result line: a finite number of zero or more, in the report's %g notation.
// On failure `problem` says what was expected.
bool parseFigure(const std::string& token, double& value, std::string& problem) {
    // `plain` rejects strtod forms such as "nan", hex and leading spaces. The finiteness test
    // comes first, so an overflowing "1e999" reports "a finite number" rather than "a number".
    const bool plain =
        !token.empty() && token.find_first_not_of("0123456789.eE+-") == std::string::npos;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    const bool whole = !token.empty() && end == token.c_str() + token.size();
    if (whole && !std::isfinite(value)) {
        problem = "a finite number";
        return false;
    }
    if (!plain || !whole || std::isspace(static_cast<unsigned char>(token[0])) != 0) {
        problem = "a number";
        return false;
    }
    // "-0" parses to negative zero, which is not less than 0.0, so it passes.
    if (value < 0.0) {
        problem = "a number of zero or more";
        return false;
    }
    return true;
}

// A result line of format `number`: resultStart, speedLabel, the Mpix/s figure, mpixUnit,
// figureGap, the MB/s figure and mbUnit.
bool parseResult(Reader& in, int number, Measurement& m) {
    const std::string& line = in.lines[in.at];
    const std::string prefix = resultStart(number);
    const std::string expected = "a result line \"" + prefix + speedLabel + "...\"";
    if (!startsWith(line, prefix.c_str())) {
        return in.fail(expected);
    }
    // The benchmark writes the format number first: a run that ended right then leaves it alone.
    if (line == prefix && in.at + 1 == in.lines.size()) {
        ++in.at;
        return true;
    }
    const std::string rest = line.substr(prefix.size());
    const std::string between = std::string(mpixUnit) + figureGap;
    const std::size_t speedLength = std::strlen(speedLabel);
    const std::size_t unitLength = std::strlen(mbUnit);
    // The first occurrence of mpixUnit followed by figureGap splits the two figures. The last
    // check keeps the MB/s substring from starting past where mbUnit begins.
    const std::size_t mpixAt = rest.find(between);
    if (!startsWith(rest, speedLabel) || mpixAt == std::string::npos || rest.size() < unitLength ||
        rest.compare(rest.size() - unitLength, unitLength, mbUnit) != 0 ||
        mpixAt + between.size() > rest.size() - unitLength) {
        return in.fail(expected);
    }
    // An empty figure between the labels fails parseFigure as "a number".
    const std::string mpix = rest.substr(speedLength, mpixAt - speedLength);
    const std::size_t mbAt = mpixAt + between.size();
    const std::string mb = rest.substr(mbAt, rest.size() - unitLength - mbAt);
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
    // At most 9 digits, so any accepted value (up to 999999999) fits an unsigned int.
    const std::string digits = in.lines[in.at].substr(std::strlen(errorLabel));
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        // The label quoted without the space that ends it.
        return in.fail("\"" + std::string(errorLabel, std::strlen(errorLabel) - 1) +
                       "\" and a GL error value");
    }
    error = static_cast<unsigned int>(std::strtoul(digits.c_str(), nullptr, 10));
    ++in.at;
    return true;
}

// The results of one buffer: up to four, in order, each perhaps after an ERROR line. Returns
// false on a fault; `complete` tells whether all four were there.
bool parseResults(Reader& in, Measurement* results, bool& complete) {
    // `results` points at one buffer's block of formatCount measurements; index i is
    // formatTable[i]'s result.
    complete = false;
    for (int i = 0; i < formatCount; ++i) {
        in.skipBlankLines();
        // An end of file between results is a run that ended early, not a fault, and `complete`
        // stays false.
        if (in.atEnd()) {
            return true;
        }
        // An ERROR line belongs to the result that follows it. If the file ends right after it,
        // the error is kept with no figure.
        if (startsWith(in.lines[in.at], errorLabel)) {
            if (!parseErrorLine(in, results[i].error)) {
                return false;
            }
            in.skipBlankLines();
            if (in.atEnd()) {
                return true;
            }
        }
        if (!parseResult(in, formatTable[i].number, results[i])) {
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
    // Title, mail and homepage come first with no blank lines between them; the mail and homepage
    // values are discarded.
    if (!in.expectLine(reportTitle) || !in.expectField(mailLabel, nullptr) ||
        !in.expectField(homepageLabel, nullptr)) {
        return false;
    }
    in.skipBlankLines();
    // Vendor, version and renderer must appear in this order. They are stored raw, then converted
    // and named below.
    if (!in.expectField(vendorLabel, &report.vendor) ||
        !in.expectField(versionLabel, &report.version) ||
        !in.expectField(rendererLabel, &report.renderer)) {
        return false;
    }
    const std::pair<std::string*, const char*> fields[] = {
        {&report.vendor, "vendor"}, {&report.version, "version"}, {&report.renderer, "renderer"}};
    for (const auto& field : fields) {
        *field.first = utf8Text(*field.first);
        // An implementation that answers with an empty string still gets a name a reader sees.
        if (field.first->empty()) {
            *field.first = std::string("(empty ") + field.second + ")";
        }
    }
    in.skipBlankLines();
    // An optional extensions block: separator, heading, one line skipped whatever it holds, then a
    // separator.
    if (!in.atEnd() && in.lines[in.at] == reportSeparator) {
        ++in.at;
        if (!in.expectLine(extensionsHeading)) {
            return false;
        }
        // If the file ends after the heading, the expectLine below fails with "found the end of
        // the file".
        if (!in.atEnd()) {
            ++in.at; // the extension list, on one line
        }
        if (!in.expectLine(reportSeparator)) {
            return false;
        }
        in.skipBlankLines();
    }
    return true;
}

bool parseHeading(Reader& in, const char* heading) {
    return in.expectLine(heading) && in.expectLine(reportSeparator);
}

} // namespace

bool parseReport(const std::string& file, const std::string& text, Report& report,
                 std::string& error) {
    // Clears anything left from an earlier use of `report`. After a failure it may still hold the
    // fields read before the fault.
    report = Report();
    report.file = file;
    Reader in{file, {}, 0, error};
    if (!splitLines(file, text, in.lines, error)) {
        return false;
    }
    // Empty text gives no lines. Text of a single "\n" gives one empty line and fails at the title
    // instead.
    if (in.lines.empty()) {
        error = file + ":1: expected the title \"" + reportTitle + "\", found an empty file";
        return false;
    }
    if (!parseHeader(in, report)) {
        return false;
    }
    // A report that ends after its header is accepted with every measurement absent.
    if (in.atEnd()) {
        return true;
    }
    bool complete = false;
    // The back buffer's results fill the first formatCount measurements.
    if (!parseHeading(in, backHeading) || !parseResults(in, report.measurements, complete)) {
        return false;
    }
    in.skipBlankLines();
    // After an unfinished back block only the end of file may follow. A complete back block
    // followed by nothing means the front buffer is simply absent.
    if (!complete || in.atEnd()) {
        return in.atEnd() || in.fail("the end of the report");
    }
    // The front buffer's results fill the block after the back buffer's.
    if (!parseHeading(in, frontHeading) ||
        !parseResults(in, report.measurements + formatCount, complete)) {
        return false;
    }
    in.skipBlankLines();
    return in.atEnd() || in.fail("the end of the report");
}

bool loadReport(const std::string& path, Report& report, std::string& error) {
    std::string text;
    // Parsing runs only if loading succeeded; `error` holds the message of whichever step failed.
    return loadCappedFile(path, maxReportBytes, reportNouns, text, error) &&
           parseReport(path, text, report, error);
}

const char* bufferName(int index) {
    // An index below formatCount is the back buffer; any other index is the front.
    return index < formatCount ? "back" : "front";
}

const char* formatName(int index) {
    // The modulo maps a front index onto the same format entry as its back counterpart, so index
    // formatCount + 1 has the format of index 1.
    return formatTable[index % formatCount].name;
}

std::string measurementName(int index) {
    return std::string(bufferName(index)) + " " + formatName(index);
}
