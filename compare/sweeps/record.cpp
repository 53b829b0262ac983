// kestro-compare's side of the record: the owner reads it, and here it takes the names the
// tables show.
#include "compare/sweeps/sweepcompare.h"

#include "textout/textout.h"

#include <fstream>

namespace {

// The record as the tables name it.
Record shownRecord(const std::string& file, SweepRecord& read) {
    Record record;
    record.file = file;
    const RecordEnvironment& e = read.environment;
    record.vendor = e.vendor;
    record.renderer = e.renderer;
    record.version = e.version;
    record.platform = e.platform;
    // As in reports: an implementation that answers with an empty string keeps a name.
    for (const auto& [field, name] :
         {std::pair<std::string*, const char*>{&record.vendor, "vendor"},
          {&record.renderer, "renderer"},
          {&record.version, "version"},
          {&record.platform, "platform"}}) {
        if (field->empty()) {
            *field = std::string("(empty ") + name + ")";
        }
    }
    if (!e.device.empty()) {
        record.platform += " " + e.device;
    }
    record.cases = std::move(read.cases);
    record.answers = std::move(read.answers);
    record.fits = std::move(read.fits);
    record.hasFits = read.hasFits;
    return record;
}

} // namespace

bool parseRecord(const std::string& file, const std::string& text, Record& record,
                 std::string& error) {
    SweepRecord read;
    const bool good = readRecord(file, text, read, error);
    record = good ? shownRecord(file, read) : Record();
    record.file = file;
    return good;
}

FileKind fileKind(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char start[64];
    in.read(start, sizeof start);
    const std::string text(start, static_cast<std::size_t>(in.gcount()));
    if (!in && text.empty() && !in.eof()) {
        return fileUnreadable;
    }
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a byte order mark
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) {
        // Nothing to tell by: an empty record is still refused as a record.
        const std::string extension = ".json";
        const bool json =
            path.size() >= extension.size() &&
            path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
        return json ? fileRecord : fileReport;
    }
    return text[at] == '{' || text[at] == '[' ? fileRecord : fileReport;
}

bool loadRecord(const std::string& path, Record& record, std::string& error) {
    SweepRecord read;
    const bool good = loadRecordFile(path, read, error);
    record = good ? shownRecord(path, read) : Record();
    record.file = path;
    return good;
}
