// Files read whole up to a cap, with one line for every fault: missing, not a file, too large,
// unreadable. kestro-compare's reports and the sweep's records are loaded alike.
#pragma once

#include <string>

// What a file is called in the lines of its faults, each after "expected ".
struct FileNouns {
    const char* file;     // "a report file": "..., found no such file"
    const char* sized;    // "a report": "... of at most 1 MiB, found 2000000 bytes"
    const char* readable; // "a readable report file": "..., found one that cannot be read"
};

// The whole of the file at `path` into `text`, refusing one past `maxBytes` (a whole number of
// MiB) unread, or as it grows past them while read. On failure returns false and sets `error` to
// "PATH:0: expected ..., found ...".
bool loadCappedFile(const std::string& path, long long maxBytes, const FileNouns& nouns,
                    std::string& text, std::string& error);
