// The sweep's JSON record, its one owner: the types, the key and value names, the path fits, the
// writer kestro-sweep uses and the reader kestro-compare and the bench use. One interface, a file
// a job behind it: names.cpp, fits.cpp, writer.cpp, and reader.cpp on jsonfields.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The record's format_version; a record without the key is version 1 (release 1.1.0 and before),
// which has no fits; version 2 has no API's lines; version 3 has no intervals of the candidates
// and the fastest, and no "about"; version 4 has no processes, no "cannot-tell", and no test,
// p_out or band of a candidate.
extern const int recordFormatVersion;

// A case's status, as the record names it: "ok", "wrong", "undefined", "unsupported", and from
// version 5 "crashed" and "hung" (its worker process, while it ran alone).
enum RecordStatus {
    recordOk,
    recordWrong,
    recordUndefined,
    recordUnsupported,
    recordCrashed,
    recordHung,
    recordStatusCount
};
extern const char* const recordStatusNames[];

// A case's verdict against its question's fastest: "within", "undecided", "slower", "out",
// "about" (about 5 % slower, format version 4 only), "cannot-tell" (as fast as the machine can
// tell, from version 5).
enum RecordVerdict {
    recordWithin,
    recordUndecided,
    recordSlower,
    recordOut,
    recordAbout,
    recordCannotTell,
    recordVerdictCount
};
extern const char* const recordVerdictNames[];

// The Vulkan device of a sweep with Vulkan's cases: what it and its driver say of themselves, and
// the memory its staging buffers took.
struct RecordVulkan {
    std::string device;     // "llvmpipe (LLVM 15.0.6, 256 bits)"; "" (no key): no Vulkan
    std::string deviceType; // "cpu", "integrated-gpu", "discrete-gpu", "virtual-gpu", "other"
    int deviceNumber = -1;
    int devices = 0;
    std::string driver, driverInfo; // "llvmpipe", "Mesa 22.3.6 (LLVM 15.0.6)"; "" where unknown
    std::string driverVersion, apiVersion;
    int memoryType = -1;
    std::string memoryFlags; // "host-visible, host-coherent, host-cached"
    bool timestamps = false; // the queue has timestamps: the GPU's copy time is measured
    bool treatedAsNonCoherent = false;
};

// What one API said of itself, its lines in the order the header printed them ("Renderer",
// "llvmpipe ..."): every API's the same way, whatever it is.
struct RecordApiLines {
    std::string api; // "gl", "vulkan"
    std::vector<std::pair<std::string, std::string>> lines;
};

// What was measured and how the grid was shaped, as the record holds it.
struct RecordEnvironment {
    std::string vendor, renderer, version;
    std::string platform;  // "glx", "wgl", "egl-device" or "egl-surfaceless"
    std::string device;    // "software" or a DRM node; "" (null) where the window system chose
    int deviceNumber = -1; // on egl-device; -1 (null) elsewhere
    bool direct = true;
    std::string date;
    std::string programVersion;
    std::uint64_t seed = 0;
    bool quick = false;
    // As given on the command line, or "grid" for the grid's own.
    std::string sources = "grid", formats = "grid", methods = "grid", sizes = "grid",
                loads = "grid";
    int cases = 0;
    int screeningRounds = 0;
    double secondsPerRound = 0.0;
    double budgetSeconds = 0.0;
    std::string forFrame; // --for; "" (null) without it
    double fps = 0.0;     // --fps; 0 (null) without it
    double tieMargin = 0.0;
    double significanceLevel = 0.0;
    std::string tieTest;
    std::string apis = "grid"; // --api as given, or "grid" for every API the machine has
    RecordVulkan vulkan;
    // Each API's lines, for the APIs the sweep had cases of (version 3 on; empty before).
    std::vector<RecordApiLines> apiLines;
};

// One case with one entry per run in each list: the round, the duel's block (0 for a round's
// own run) and its figures.
struct RecordCase {
    std::string api = "gl"; // "gl" or "vulkan"; records before Vulkan have only "gl"
    std::string name;       // unique in its record: "back RGBA/UNSIGNED_BYTE sync 256x256/4 draw"
    std::string path;       // the case without its size: "back RGBA/UNSIGNED_BYTE sync draw"
    std::string source, format, type, method, load;
    bool preferred = false;
    int width = 0;
    int height = 0;
    int alignment = 0;
    int bytesPerPixel = 0;
    int status = recordOk;
    std::string detail; // why unsupported, wrong or undefined
    std::vector<int> rounds;
    std::vector<int> blocks;
    std::vector<int> processes; // the process of each run (version 5 on; empty before)
    std::vector<long long> reads;
    std::vector<double> mpix;           // Mpix/s
    std::vector<double> seconds;        // seconds per read
    std::vector<double> blockedSeconds; // CPU time inside the read's GL calls, per read
    std::vector<double> blockedShare;   // of the whole frame
    double memcpyBytesPerSecond = 0.0;
    // Vulkan's split of a read, medians over the runs (negative: not measured): the GPU's copy by
    // its timestamps, and the CPU's invalidate and copy out of mapped memory.
    double gpuCopySeconds = -1.0;
    double hostCopySeconds = -1.0;
};

// Every case of a question but the fastest, against it.
struct RecordCandidate {
    std::string name;
    int verdict = recordUndecided;
    double ratio = 1.0;
    int sharedRounds = 0;
    double pSlower = 1.0;
    double pWithin = 1.0;
    // Its time over the fastest's, the interval every look allowed for (version 4 on; 1 before).
    double low = 1.0;
    double high = 1.0;
    // Version 5 on (1 and the ratio's bounds before): past the out factor, and the band "as fast
    // as this machine can tell" lies within.
    double pOut = 1.0;
    double bandLow = 1.0;
    double bandHigh = 1.0;
};

// The fastest checked case of one question and load.
struct RecordAnswer {
    std::string question; // "throughput", "latency" or "blocked"
    std::string load;
    std::string size;  // "1024x1024"
    std::string image; // with --for, the image its cases hand over; "" (null) without
    std::string fastest;
    std::vector<std::string> tied;
    std::vector<std::string> undecided;
    bool settled = false;
    int rounds = 0;
    std::vector<RecordCandidate> others;
    std::string test; // the test its verdicts came from, "trimmed t" or "sign" (version 5 on)
    // The fastest's own figure in seconds, its interval (version 4 on; 0 where unknown).
    double fastestLow = 0.0;
    double fastestHigh = 0.0;
};

// A question's A/A band; the band's figures only where there are ratios.
struct RecordNoise {
    std::string question, load;
    std::vector<double> ratios;
    bool tooNoisy = false;
    double median = 1.0;
    double low = 1.0;
    double high = 1.0;
    double quarter = 1.0;
    double threeQuarters = 1.0;
};

// One level of a factor against the factor's best level.
struct RecordEffect {
    std::string factor, level, against;
    double ratio = 1.0;
    double low = 1.0;
    double high = 1.0;
    int n = 0;
    bool noDifference = false;
};

// A path's least-squares fit of time per read against pixels: a fixed cost and a bandwidth.
struct RecordFit {
    std::string path;
    int bytesPerPixel = 0;
    std::vector<int> sides;    // the square sizes fitted, smallest first
    std::vector<double> mpix;  // their median Mpix/s (not in the record: the sweep's chart)
    bool valid = false;        // two distinct sizes at least
    double fixedSeconds = 0.0; // a read's fixed cost
    double secondsPerPixel = 0.0;
    double bytesPerSecond = 0.0; // 0 where the slope is not positive
    double memcpyBytesPerSecond = 0.0;
    double memcpyShare = 0.0; // the bandwidth over memcpy's for the largest size's bytes
};

struct SweepRecord {
    int formatVersion = 5;
    RecordEnvironment environment;
    int roundsRun = 0;
    std::vector<RecordCase> cases;
    std::vector<RecordAnswer> answers;
    std::vector<RecordNoise> noise;
    std::vector<RecordEffect> effects;
    std::vector<RecordFit> fits;
    bool hasFits = true; // false for a version 1 record, which predates them
};

// The fits of the paths measured at four square sizes or more, in the order each path first
// appears: each path's ok square cases with figures, one per size (the first in the list), each
// point weighted by the inverse square of its time so that small sizes' microseconds count as
// much as large ones' milliseconds. `chosen`, when not empty, says which cases are fitted.
std::vector<RecordFit> pathFitsOf(const std::vector<RecordCase>& cases,
                                  const std::vector<bool>& chosen = {});

// The writer. A case's object as the record's list of cases holds it (indented, no separator),
// and the record around the objects given (the record's own cases are not written then), so that
// a sweep rewrites only the case that ran; strings that are not UTF-8 get U+FFFD.
std::string recordCaseText(const RecordCase& recordCase);
std::string recordText(const SweepRecord& record, const std::vector<std::string>& caseTexts);
std::string recordText(const SweepRecord& record);

// The reader. On failure returns false and sets `error` to one line, "FILE:LINE: expected ...,
// found ..." (line 0 for the file as a whole, with the place in the JSON named); never throws.
bool readRecord(const std::string& file, const std::string& text, SweepRecord& record,
                std::string& error);
// A default sweep's record is about half a megabyte; a far longer one still fits. Anything
// larger is refused unread.
extern const long long maxRecordBytes;
// Loads and reads a file, refusing a missing, unreadable or oversized one.
bool loadRecordFile(const std::string& path, SweepRecord& record, std::string& error);
