// The comparison of records as one model: cells with their rounds, medians and intervals, the
// changes against the first record with their U tests, geometric means, answers and fits; the
// filter, the threshold and the order of the rows.
#include "compare/sweeps/sweepcompare.h"

#include "textout/textout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

// Builds a side-by-side comparison of benchmark records, each record's figures set against the
// first record (the base). compareRecords merges every record's cases into rows keyed by case
// name, with one cell per record, keeps the rows that the filter terms from parseFilter pass,
// tests each kept row against the base, and then orders the rows. A RowIndex from rowsOf maps case
// names to row positions before filtering, and fitRowsOf later reads it together with the per-row
// pass flags. groupedRecords can first merge records that share vendor, renderer, version and
// platform, pooling their rounds and counting their runs. The list of filter keys here is also
// what parseFilter checks each key against.
const char* const filterKeys =
    "api, source, format, type, method, size, width, height, alignment, load, status, preferred, "
    "path";

namespace {

std::string lowered(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative
        // values, which is undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    // Strips only spaces and tabs, so "  a b\t" becomes "a b" and an all-blank string becomes "".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A dimension of a case as the filter matches it, lower case; "" for the status, which is a
// record's and not the case's.
std::string dimension(const RecordCase& c, const std::string& key) {
    if (key == "api") {
        return lowered(c.api);
    }
    if (key == "source") {
        return lowered(c.source);
    }
    if (key == "format") {
        return lowered(c.format);
    }
    if (key == "type") {
        return lowered(c.type);
    }
    if (key == "method") {
        return lowered(c.method);
    }
    if (key == "size") {
        // Size reads as width x height, for example "640x480", so the term size=640x480 matches.
        // Numbers need no lowering.
        return std::to_string(c.width) + "x" + std::to_string(c.height);
    }
    if (key == "width") {
        return std::to_string(c.width);
    }
    if (key == "height") {
        return std::to_string(c.height);
    }
    if (key == "alignment") {
        return std::to_string(c.alignment);
    }
    if (key == "load") {
        return lowered(c.load);
    }
    if (key == "preferred") {
        return c.preferred ? "yes" : "no";
    }
    if (key == "path") {
        return lowered(c.path);
    }
    // An unknown key gives "", and parseFilter rejects empty values, so such a key never matches a
    // term.
    return "";
}

bool termHolds(const Row& row, const std::string& key, const std::string& value) {
    if (key != "status") {
        return dimension(row.shape, key) == value;
    }
    // The status is per record, so the term holds when any present cell has it. The value is lower
    // case, so a match needs the status name to be lower case too.
    return std::any_of(row.cells.begin(), row.cells.end(), [&](const Cell& cell) {
        return cell.present && recordStatusNames[cell.status] == value;
    });
}

// Terms of one key are alternatives; every key named must have one that holds.
bool passes(const Row& row, const CaseFilter& filter) {
    // One flag per key, ORed over that key's terms. With api=a, api=b, size=2x2, a row with api b
    // and size 2x2 passes. An empty filter has no keys, so every row passes.
    std::map<std::string, bool> keys;
    for (const auto& [key, value] : filter.terms) {
        keys[key] = keys[key] || termHolds(row, key, value);
    }
    return std::all_of(keys.begin(), keys.end(), [](const auto& k) { return k.second; });
}

// Whether p can fall below the level at all with m and n rounds: the smallest two-sided p of
// the exact test is 2 / C(m + n, m), when the two sets do not overlap.
bool levelReachable(std::size_t m, std::size_t n) {
    // This builds C(max + i, i) one step at a time, multiplying before dividing. For m = n = 3 it
    // goes 4, 10, 20, so the smallest p is 2 / 20 = 0.1.
    double ways = 1.0;
    for (std::size_t i = 1; i <= std::min(m, n); ++i) {
        ways = ways * static_cast<double>(m + n - std::min(m, n) + i) / static_cast<double>(i);
    }
    // With zero rounds on either side the level is never reachable.
    return m > 0 && n > 0 && 2.0 / ways < changeLevel;
}

Cell cellOf(const RecordCase& c) {
    Cell cell;
    cell.present = true;
    cell.status = c.status;
    // The rounds are the record's megapixel figures; the median and its interval are both taken
    // from them.
    cell.rounds = c.mpix;
    cell.median = medianOf(c.mpix);
    cell.interval = medianInterval(c.mpix, intervalConfidence);
    return cell;
}

bool okWithFigures(const Cell& cell) {
    // An ok status with no rounds cannot be compared.
    return cell.present && cell.status == recordOk && !cell.rounds.empty();
}

Change changeOf(const Cell& base, const Cell& cell) {
    Change change;
    // A status change needs the case in both records. A case missing from one record is not a
    // status change, and it is flagged even when neither side has figures.
    change.statusChanged = base.present && cell.present && base.status != cell.status;
    if (!okWithFigures(base) || !okWithFigures(cell)) {
        return change;
    }
    change.compared = true;
    // A ratio above 1 means this record's median is higher than the base's. For example, 120 over
    // 100 gives 1.2.
    change.ratio = cell.median / base.median;
    change.p = mannWhitneyTwoSided(base.rounds, cell.rounds);
    change.significant = change.p < changeLevel;
    // Marks whether the rounds on both sides were enough for significance to be possible at all,
    // so a non-significant result with too few rounds can be told apart.
    change.reachable = levelReachable(base.rounds.size(), cell.rounds.size());
    return change;
}

std::string runsText(int runs) {
    // For example, 1 gives "1 record" and 3 gives "3 records".
    return std::to_string(runs) + (runs == 1 ? " record" : " records");
}

std::vector<Column> columnsOf(const std::vector<Record>& records) {
    std::vector<Column> columns;
    std::vector<std::string> looks;
    for (const Record& r : records) {
        columns.push_back({utf8Text(r.file), r.renderer, r.version, r.platform,
                           r.runs > 0 ? runsText(r.runs) : ""});
        // Renderer, version and platform are joined by newlines into one string per column, so
        // columns are compared on all three together.
        looks.push_back(r.renderer + "\n" + r.version + "\n" + r.platform);
    }
    const std::vector<bool> alike = sharedKeys(looks);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (alike[i]) {
            // Groups that look the same differ by vendor.
            Column& c = columns[i];
            // A grouped column adds its vendor to its run note, for example "2 records, " followed
            // by the vendor. An ungrouped column falls back to its file.
            c.note = records[i].runs > 0 ? c.note + ", " + records[i].vendor : c.file;
        }
    }
    return columns;
}

// The base's value is taken only over rows where every record has figures, while each other
// record's value uses the rows it was compared on. The ratio is the mean of the log ratios, so
// ratios of 2 and 0.5 give 1.0. count must be at least 1.
std::vector<Geomean> geomeansOf(const std::vector<Row>& rows, std::size_t count) {
    std::vector<Geomean> geomeans(count);
    double baseLogs = 0.0;
    for (const Row& row : rows) {
        if (std::all_of(row.cells.begin(), row.cells.end(), okWithFigures)) {
            ++geomeans[0].cases;
            baseLogs += std::log(row.cells[0].median);
        }
    }
    if (geomeans[0].cases > 0) {
        geomeans[0].value = std::exp(baseLogs / geomeans[0].cases);
    }
    for (std::size_t r = 1; r < count; ++r) {
        double logs = 0.0;
        double ratioLogs = 0.0;
        Geomean& g = geomeans[r];
        for (const Row& row : rows) {
            if (row.changes[r].compared) {
                ++g.cases;
                logs += std::log(row.cells[r].median);
                ratioLogs += std::log(row.changes[r].ratio);
            }
        }
        if (g.cases > 0) {
            g.value = std::exp(logs / g.cases);
            g.ratio = std::exp(ratioLogs / g.cases);
        }
    }
    return geomeans;
}

std::vector<AnswerRow> answersOf(const std::vector<Record>& records) {
    std::vector<AnswerRow> rows;
    std::map<std::string, std::size_t> index;
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (const RecordAnswer& a : records[r].answers) {
            // Answers are matched on question, load and size, and rows keep the order in which
            // they first appear.
            const std::string key = a.question + "\n" + a.load + "\n" + a.size;
            auto found = index.find(key);
            if (found == index.end()) {
                found = index.emplace(key, rows.size()).first;
                // Each record gets a default answer here, so a record without this answer has an
                // empty fastest and its verdict stays "".
                rows.push_back(
                    {a.question, a.load, a.size, std::vector<RecordAnswer>(records.size()), {}});
            }
            rows[found->second].answers[r] = a;
        }
    }
    for (AnswerRow& row : rows) {
        const RecordAnswer& base = row.answers[0];
        row.verdicts.assign(records.size(), "");
        for (std::size_t r = 1; r < records.size(); ++r) {
            const RecordAnswer& a = row.answers[r];
            // Index 0 is the base, so its verdict is always "". The same holds for any record
            // where either side has no fastest.
            if (base.fastest.empty() || a.fastest.empty()) {
                continue;
            }
            const bool tiedBefore =
                std::find(base.tied.begin(), base.tied.end(), a.fastest) != base.tied.end();
            // "About 5 %" is not tied, and says more than "changed" alone.
            const bool aboutBefore =
                std::any_of(base.others.begin(), base.others.end(), [&](const RecordCandidate& c) {
                    return c.name == a.fastest && c.verdict == recordAbout;
                });
            // The checks run in order: same, then tied before, then about before, then changed.
            row.verdicts[r] = a.fastest == base.fastest ? "same"
                              : tiedBefore              ? "changed, tied before"
                              : aboutBefore             ? "changed, about 5 % before"
                                                        : "changed";
        }
    }
    return rows;
}

// The fits of one record's chosen paths, in the order the paths first appear. A record holds
// its fits (version 2 on); they are computed here, as the sweep does, only for what no record
// holds: a version 1 record, a group's gathered rounds, a path the filter keeps only some sizes
// of.
std::map<std::string, FitCell> fitsOf(const Record& record, const std::vector<bool>& chosen,
                                      std::vector<std::string>& order) {
    // A path is cut when any of its cases in this record is filtered out.
    std::set<std::string> cut; // paths with a case left out
    for (std::size_t i = 0; i < record.cases.size(); ++i) {
        const RecordCase& c = record.cases[i];
        if (!chosen[i]) {
            cut.insert(c.path);
        } else if (c.status == recordOk && c.width == c.height && !c.seconds.empty() &&
                   std::find(order.begin(), order.end(), c.path) == order.end()) {
            order.push_back(c.path);
        }
    }
    // Fits that a record holds are used only when it is a single record, with runs of 0 or 1. A
    // group of several runs has pooled seconds, so everything is computed again.
    const bool held = record.hasFits && record.runs <= 1;
    std::vector<RecordFit> fits;
    if (held) {
        std::copy_if(record.fits.begin(), record.fits.end(), std::back_inserter(fits),
                     [&](const RecordFit& f) { return cut.count(f.path) == 0; });
    }
    // When fits are held, only the cut paths are computed again, from the chosen cases alone.
    // Uncut paths keep their held fits.
    if (!held || !cut.empty()) {
        for (RecordFit& f : pathFitsOf(record.cases, chosen)) {
            if (!held || cut.count(f.path) > 0) {
                fits.push_back(std::move(f));
            }
        }
    }
    std::map<std::string, FitCell> cells;
    for (const RecordFit& f : fits) {
        // If a path appears twice, the later fit overwrites the earlier one.
        FitCell& cell = cells[f.path];
        cell.valid = f.valid;
        cell.fixedSeconds = f.fixedSeconds;
        cell.bytesPerSecond = f.bytesPerSecond;
        cell.memcpyShare = f.memcpyShare;
    }
    return cells;
}

// The largest slowdown of a row over the records, for --sort change: the lowest ratio, or
// infinity when nothing is compared, so that those rows come last.
double worstRatio(const Row& row) {
    // Starting from infinity makes a row with nothing compared sort last in the ascending sort.
    double worst = HUGE_VAL;
    for (const Change& c : row.changes) {
        if (c.compared) {
            worst = std::min(worst, c.ratio);
        }
    }
    return worst;
}

using RowIndex = std::unordered_map<std::string, std::size_t>;

// Rows in the order their cases first appear, the base's first, each with a cell per record;
// `index` finds a case's row by its name.
std::vector<Row> rowsOf(const std::vector<Record>& records, RowIndex& index) {
    std::vector<Row> rows;
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (const RecordCase& c : records[r].cases) {
            auto found = index.find(c.name);
            if (found == index.end()) {
                found = index.emplace(c.name, rows.size()).first;
                Row row;
                // The shape comes from the first record holding the case, with its rounds cleared;
                // only its dimensions are used by the filter.
                row.shape = c;
                row.shape.mpix.clear();
                row.shape.seconds.clear();
                // Cells stay default, meaning not present, for any record that lacks the case.
                row.cells.resize(records.size());
                rows.push_back(std::move(row));
            }
            // If one record repeats a case name, the later case replaces the earlier cell.
            rows[found->second].cells[r] = cellOf(c);
        }
    }
    return rows;
}

// A row's changes against the base, and under a threshold whether it is shown.
void compareRow(Row& row, const CompareOptions& options) {
    // changes[0] stays default and not compared, so the base never counts in the threshold or in
    // worstRatio.
    row.changes.resize(row.cells.size());
    for (std::size_t r = 1; r < row.cells.size(); ++r) {
        row.changes[r] = changeOf(row.cells[0], row.cells[r]);
        row.statusChanged = row.statusChanged || row.changes[r].statusChanged;
    }
    // A threshold of 0 or less leaves shown at its default. With 5, a ratio of 0.94 is a 6 %
    // change and is shown, while 1.03 is not.
    if (options.thresholdPercent > 0.0) {
        row.shown =
            row.statusChanged ||
            std::any_of(row.changes.begin(), row.changes.end(), [&](const Change& c) {
                return c.compared && std::fabs(c.ratio - 1.0) * 100.0 >= options.thresholdPercent;
            });
    }
}

// A path that broke is the most important line: status changes first; with --sort change, the
// largest slowdown first after them.
void orderRows(std::vector<Row>& rows, bool sortByChange) {
    std::stable_partition(rows.begin(), rows.end(), [](const Row& r) { return r.statusChanged; });
    if (sortByChange) {
        // The comparator keeps status changes first, as the partition did. Being stable, it keeps
        // rows with equal ratios in their first-appearance order.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.statusChanged != b.statusChanged) {
                return a.statusChanged;
            }
            return worstRatio(a) < worstRatio(b);
        });
    }
}

// A row for each path of the cases the filter passes, in the order the paths first appear, with
// its fit in each record; only the paths with a valid fit in some record.
std::vector<FitRow> fitRowsOf(const std::vector<Record>& records, const RowIndex& index,
                              const std::vector<bool>& passing) {
    std::vector<std::string> order;
    std::vector<std::map<std::string, FitCell>> fits;
    for (const Record& record : records) {
        std::vector<bool> chosen;
        chosen.reserve(record.cases.size());
        for (const RecordCase& c : record.cases) {
            // Every case name was indexed by rowsOf, so find always succeeds here. passing is
            // indexed by row position before filtering, which matches the index.
            chosen.push_back(passing[index.find(c.name)->second]);
        }
        fits.push_back(fitsOf(record, chosen, order));
    }
    std::vector<FitRow> rows;
    for (const std::string& path : order) {
        FitRow row{path, std::vector<FitCell>(records.size())};
        for (std::size_t r = 0; r < records.size(); ++r) {
            const auto found = fits[r].find(path);
            if (found != fits[r].end()) {
                row.cells[r] = found->second;
            }
        }
        // Paths with no valid fit in any record are dropped.
        if (std::any_of(row.cells.begin(), row.cells.end(),
                        [](const FitCell& c) { return c.valid; })) {
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace

std::string columnLabel(const Column& c) {
    // The label joins renderer, version and platform with commas, then adds the note.
    return notedLabel(c.renderer + ", " + c.version + ", " + c.platform, c.note);
}

std::vector<Record> groupedRecords(const std::vector<Record>& records) {
    std::vector<Record> groups;
    // Groups keep the order in which their first record appears. That first record is copied
    // whole, with runs set to 1.
    for (const Record& r : records) {
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const Record& g) {
            return g.vendor == r.vendor && g.renderer == r.renderer && g.version == r.version &&
                   g.platform == r.platform;
        });
        if (same == groups.end()) {
            groups.push_back(r);
            groups.back().runs = 1;
            continue;
        }
        Record& group = *same;
        ++group.runs;
        // The index is rebuilt for each merged record, because group.cases grows as new cases are
        // added.
        std::unordered_map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < group.cases.size(); ++i) {
            index.emplace(group.cases[i].name, i);
        }
        for (const RecordCase& c : r.cases) {
            const auto found = index.find(c.name);
            if (found == index.end()) {
                group.cases.push_back(c);
                continue;
            }
            RecordCase& kept = group.cases[found->second];
            // The first status that is not ok sticks. Ok followed by failed gives failed, and
            // failed followed by ok stays failed.
            kept.status = kept.status == recordOk ? c.status : kept.status;
            // Rounds and seconds from every run are pooled, so medians and fits cover all the
            // runs.
            kept.mpix.insert(kept.mpix.end(), c.mpix.begin(), c.mpix.end());
            kept.seconds.insert(kept.seconds.end(), c.seconds.begin(), c.seconds.end());
        }
        for (const RecordAnswer& a : r.answers) {
            const bool asked =
                std::any_of(group.answers.begin(), group.answers.end(), [&](const RecordAnswer& b) {
                    return a.question == b.question && a.load == b.load && a.size == b.size;
                });
            // Only the first answer to a given question, load and size is kept.
            if (!asked) {
                group.answers.push_back(a);
            }
        }
    }
    return groups;
}

bool parseFilter(const std::string& text, CaseFilter& filter, std::string& error) {
    filter.terms.clear();
    std::size_t at = 0;
    // The condition is <=, so empty text or a trailing comma yields an empty term, which is
    // rejected. "API = GL, size=2x2" gives the terms api=gl and size=2x2.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string term = trimmed(text.substr(at, comma - at));
        const std::size_t equals = term.find('=');
        const std::string key =
            equals == std::string::npos ? "" : lowered(trimmed(term.substr(0, equals)));
        std::string value =
            equals == std::string::npos ? "" : lowered(trimmed(term.substr(equals + 1)));
        if (key.empty() || value.empty()) {
            error =
                "--filter: expected KEY=VALUE terms separated by commas, found \"" + term + "\"";
            return false;
        }
        // Padding both sides with ", " makes only whole keys match, so "width" is accepted and
        // "idth" is not.
        if ((", " + std::string(filterKeys) + ", ").find(", " + key + ", ") == std::string::npos) {
            error = "--filter: expected a key of " + std::string(filterKeys) + ", found \"" + key +
                    "\"";
            return false;
        }
        if (key == "preferred") {
            // Maps true and false to yes and no, which are the values dimension gives for
            // preferred.
            value = value == "true" ? "yes" : value == "false" ? "no" : value;
        }
        filter.terms.emplace_back(key, value);
        // After the last term, comma is the text's size, so at goes past it and the loop ends.
        at = comma + 1;
    }
    return true;
}

RecordComparison compareRecords(const std::vector<Record>& records, const CompareOptions& options) {
    RecordComparison comparison;
    // Returning early on empty input also protects geomeansOf, which reads index 0.
    if (records.empty()) {
        return comparison;
    }
    comparison.columns = columnsOf(records);
    RowIndex index;
    std::vector<Row> rows = rowsOf(records, index);
    std::vector<bool> passing;
    passing.reserve(rows.size());
    std::vector<Row> kept;
    // passing gets a flag for every row. Only passing rows are compared and moved into kept.
    for (Row& row : rows) {
        passing.push_back(passes(row, options.filter));
        if (passing.back()) {
            compareRow(row, options);
            kept.push_back(std::move(row));
        }
    }
    comparison.geomeans = geomeansOf(kept, records.size());
    orderRows(kept, options.sortByChange);
    comparison.rows = std::move(kept);
    // Answers are built from all records and ignore the filter, while the fits follow it through
    // passing.
    comparison.answers = answersOf(records);
    comparison.fits = fitRowsOf(records, index, passing);
    return comparison;
}
