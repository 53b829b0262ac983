// Text other programs read back: CSV fields and XML text, escaped the same way by every program.
#pragma once

#include <string>

// A CSV field as RFC 4180 has it: quoted, with its quotes doubled, when it holds a comma, a
// quote, CR or LF; as it is otherwise.
std::string csvField(const std::string& text);

// UTF-8 text for XML content and attribute values: `&`, `<`, `>` and `"` escaped, and the
// characters XML 1.0 does not allow (C0 controls other than tab, LF and CR; U+FFFE and U+FFFF,
// which are valid UTF-8) replaced by U+FFFD.
std::string xmlText(const std::string& text);
