// CSV fields, XML text, UTF-8, figures and tables for every program's files and consoles.
#include "textout/textout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

const char* const replacement = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and code points
// past U+10FFFF excluded), or 0.
std::size_t utf8SequenceAt(const std::string& text, std::size_t at) {
    // Bytes are compared as unsigned so that the lead and continuation tests against 0x80 and
    // above work whatever the signedness of char.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // Only the second byte has a narrowed range. After E0 it must be A0 to BF, which rules out
    // overlong forms, and after ED 80 to 9F, which rules out surrogates. After F0 it must be 90 to
    // BF, and after F4 80 to 8F, which caps the sequence at U+10FFFF. ED A0 80 therefore fails,
    // since A0 exceeds 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Leads C0, C1, F5 to FF and a bare continuation byte (80 to BF) start no sequence.
        return 0;
    }
    // The length is checked against the end before any continuation byte is read, so a sequence
    // cut short by the end of the text gives 0.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Windows-1252's characters for the bytes 0x80 to 0x9F; its five unassigned bytes become U+FFFD.
const unsigned short windows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Writes at most three bytes, which covers every value it is given: bytes up to 0xFF and the
// table's entries. 0xE9, for example, gives 0xC0|3 = C3, then 0x80|0x29 = A9.
void appendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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

template <std::size_t n> bool within(const Range (&ranges)[n], unsigned int c) {
    return std::any_of(ranges, ranges + n,
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Pads by display columns, not bytes; text already at least `width` wide comes back unchanged.
std::string padded(const std::string& text, std::size_t width) {
    const std::size_t used = displayWidth(text);
    return text + std::string(width > used ? width - used : 0, ' ');
}

std::string markdownCell(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Bytes of multi-byte UTF-8 are all 0x80 or above, so they never match and pass through
        // unescaped.
        if (std::string("\\|*_`<>[]").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

std::string csvField(const std::string& text) {
    // Text with none of these characters comes back as is. A"b,c becomes "A""b,c".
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

std::string xmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (byte == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
            (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            out += replacement;
            // Skips the two bytes already consumed by the replacement.
            i += 2;
            continue;
        }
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
            // Bytes of 0x80 and above pass through unchanged, so the input should already be
            // UTF-8, for instance from utf8Text.
            if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += replacement;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string utf8Text(const std::string& text) {
    bool valid = true;
    // The whole text is checked first, and one bad sequence anywhere sends every byte through
    // Windows-1252, including bytes that formed valid UTF-8 elsewhere. "caf\xE9" fails at E9,
    // which wants two continuation bytes, and E9 comes out as C3 A9.
    for (std::size_t at = 0; at < text.size() && valid;) {
        const std::size_t length = utf8SequenceAt(text, at);
        valid = length > 0;
        at += length;
    }
    if (valid) {
        return text;
    }
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F go through the table; every other byte becomes the code point of the
        // same value.
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? windows1252High[byte - 0x80] : byte);
    }
    return out;
}

std::string numberText(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string fixedFigure(double value) {
    if (value < 0.0) {
        // Recursing on the magnitude applies the same thresholds to negative figures: -0.004
        // becomes "-" plus "0.00".
        return "-" + fixedFigure(-value);
    }
    // 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives "1.23".
    return numberText(value >= 100.0 ? "%.0f" : value >= 10.0 ? "%.1f" : "%.2f", value);
}

std::string significantFigure(double value) {
    const double size = std::fabs(value);
    // Zero falls below 0.01 and gives "0" through %.2g, and 0.0012 gives "0.0012".
    return numberText(size >= 100.0  ? "%.0f"
                      : size >= 10.0 ? "%.1f"
                      : size >= 0.01 ? "%.2f"
                                     : "%.2g",
                      value);
}

std::string csvFigure(double value) {
    return numberText("%.6g", value);
}

std::vector<bool> sharedKeys(const std::vector<std::string>& keys) {
    // Counts every key first, then marks each one by its count, so all copies of a repeated key
    // are marked: {"a", "b", "a"} gives {true, false, true}.
    std::map<std::string, int> uses;
    for (const std::string& key : keys) {
        ++uses[key];
    }
    std::vector<bool> shared;
    shared.reserve(keys.size());
    for (const std::string& key : keys) {
        shared.push_back(uses[key] > 1);
    }
    return shared;
}

std::string notedLabel(const std::string& label, const std::string& note) {
    return note.empty() ? label : label + " (" + note + ")";
}

std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The length comes from the lead byte alone, without validating the sequence.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        unsigned int c = length == 1 ? lead : lead & (0x7F >> length);
        // A sequence cut short at the end uses only the bytes present, and the loop ends once `at`
        // passes the size.
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        at += length;
        // The zero-width test comes first, so a character in both tables takes no column.
        width += within(zeroWidth, c) ? 0 : within(doubleWidth, c) ? 2 : 1;
    }
    return width;
}

std::string plainTable(const TableRows& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; widths grows to the longest row seen so far.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], displayWidth(row[c]));
        }
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Every cell but a row's last is padded to its column's widest plus three, and the
            // last is left as is. Trailing spaces are then trimmed, which matters when the later
            // cells are empty.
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
        if (r == 0) {
            std::string separator = "|";
            // The separator takes the first row's cell count, so later rows with more cells go
            // beyond the heading's columns.
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                separator += c == 0 ? " --- |" : " ---: |";
            }
            table += separator + "\n";
        }
    }
    return table;
}
