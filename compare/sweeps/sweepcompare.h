// Sweep records side by side: the reader of kestro-sweep's JSON record, the comparison of records
// computed into one model (cells with their rounds, changes against the first record, geometric
// means, answers and fits), and the table, Markdown, CSV and chart made from that model.
#pragma once

#include "stats/stats.h"
#include "sweeprecord/sweeprecord.h"

#include <string>
#include <utility>
#include <vector>

// A record as kestro-compare reads it: the owner's cases, answers and fits with the names the
// tables show.
struct Record {
    std::string file;
    std::string vendor, renderer, version;
    std::string platform; // "glx", "egl-device" and so on, with EGL's device where it was chosen
    std::vector<RecordCase> cases;
    std::vector<RecordAnswer> answers;
    std::vector<RecordFit> fits;
    bool hasFits = false; // false for a version 1 record: its fits are computed here
    int runs = 0; // records gathered into this one by groupedRecords; 0 for a record as read
};

// What a file holds, by its first bytes: JSON (a record, or something that will be refused as
// one) or text (a report, or something refused as one). Unreadable: neither, for the readers to
// name the fault.
enum FileKind { fileUnreadable, fileReport, fileRecord };
FileKind fileKind(const std::string& path);

// Reads a record as kestro-sweep --json writes it, through the record's owner (readRecord). On
// failure returns false and sets `error` to one line, "FILE:LINE: expected ..., found ..." (line 0
// for the file as a whole, with the place in the JSON named).
bool parseRecord(const std::string& file, const std::string& text, Record& record,
                 std::string& error);
// Loads and parses a file, refusing a missing, unreadable or oversized one.
bool loadRecord(const std::string& path, Record& record, std::string& error);

// Records of the same vendor, renderer, version and platform as runs of one implementation, one
// record each in order of first appearance, for a baseline that holds the differences from run
// to run and not only from round to round: every case's rounds gathered from all of its runs; a
// case wrong, undefined or unsupported in any run keeps that status (the first such); each
// question's answer is the first run's that has one. A group of several records has no fits of
// its own: they are fitted over its gathered rounds.
std::vector<Record> groupedRecords(const std::vector<Record>& records);

// Which cases to compare: KEY=VALUE terms, comma-separated, such as "source=fbo,method=sync".
// Terms of one key are alternatives, terms of different keys must all hold; values are matched
// without regard to case. A status term holds when the case has that status in any record.
struct CaseFilter {
    std::vector<std::pair<std::string, std::string>> terms;
};
// "source, format, type, method, size, width, height, alignment, load, status, preferred, path"
extern const char* const filterKeys;
bool parseFilter(const std::string& text, CaseFilter& filter, std::string& error);

struct CompareOptions {
    CaseFilter filter;
    double thresholdPercent = 0.0; // hide the cases whose every change is smaller
    bool sortByChange = false;     // the largest slowdown first
};

// A change is significant when Mann-Whitney's U test of the two records' rounds gives p below
// this; each median carries a distribution-free interval of this confidence.
const double changeLevel = 0.05;
const double intervalConfidence = 0.95;

// One case in one record.
struct Cell {
    bool present = false;
    int status = recordOk;
    std::vector<double> rounds; // Mpix/s, one per round
    double median = 0.0;
    Interval interval;
};

// One record's cell against the base's.
struct Change {
    bool compared = false;      // ok in both, with figures
    bool statusChanged = false; // present in both with different statuses
    double ratio = 1.0;         // median over the base's median
    double p = 1.0;             // two-sided
    bool significant = false;
    bool reachable = false; // with these numbers of rounds, p can fall below the level at all
};

struct Row {
    RecordCase shape;        // the case's name and dimensions, without figures
    std::vector<Cell> cells; // one per record
    std::vector<Change> changes;
    bool statusChanged = false; // in any record
    bool shown = true;          // false when --threshold hides it
};

struct Column {
    std::string file; // as UTF-8
    std::string renderer, version, platform;
    // "3 records" for a group; else the file name where two columns would look the same
    std::string note;
};

// The geometric mean of the medians of the cases ok in a record and the base.
struct Geomean {
    int cases = 0;
    double value = 0.0; // for the base: over the cases ok in every record
    double ratio = 1.0; // over the base's over the same cases
};

struct AnswerRow {
    std::string question, load, size;
    std::vector<RecordAnswer> answers; // one per record; `fastest` empty where absent
    // Against the base: "same", "changed", "changed, tied before", "changed, about 5 % before" or
    // "" for the base or an answer missing on either side.
    std::vector<std::string> verdicts;
};

// A path's fixed cost and bandwidth, from its ok square cases at four sizes or more.
struct FitCell {
    bool valid = false;
    double fixedSeconds = 0.0;
    double bytesPerSecond = 0.0; // 0 where the fit's slope is not positive
    double memcpyShare = 0.0;    // of memcpy's for the same bytes at the largest size
};
struct FitRow {
    std::string path;
    std::vector<FitCell> cells;
};

// "renderer, version, platform (note)": a record's column as the chart and Markdown head it.
std::string columnLabel(const Column& column);

struct RecordComparison {
    std::vector<Column> columns; // one per record, the base first
    std::vector<Row> rows;       // as they are shown: status changes first
    std::vector<Geomean> geomeans;
    std::vector<AnswerRow> answers;
    std::vector<FitRow> fits;
};

RecordComparison compareRecords(const std::vector<Record>& records, const CompareOptions& options);

// The comparison for a terminal, as Markdown, as CSV (one line per case and record) and as an
// SVG chart (each case's change with its interval for two records, each path's for more).
std::string recordsTable(const RecordComparison& comparison);
std::string recordsMarkdown(const RecordComparison& comparison);
std::string recordsCsv(const RecordComparison& comparison);
std::string recordsSvg(const RecordComparison& comparison);
