// CSV fields and XML text for every program's files.
#include "textout/textout.h"

namespace {

// Escapes strings for two output formats: csvField quotes a field only when it must, and xmlText
// walks the UTF-8 bytes, entity-escaping four markup characters and writing the replacement bytes
// for disallowed controls and the U+FFFE and U+FFFF sequences.
const char* const replacement = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string csvField(const std::string& text) {
    // Text with no comma, quote, CR or LF, empty text included, comes back unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        // Each quote is doubled, so a"b becomes "a""b".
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
            // Skips both continuation bytes so the three-byte sequence yields one replacement; an
            // EF BF cut off at the end passes through unchanged.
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
            // Uses the unsigned byte, so UTF-8 lead and continuation bytes (0x80 and up) are
            // copied as they are.
            if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += replacement;
            } else {
                out += c;
            }
        }
    }
    return out;
}
