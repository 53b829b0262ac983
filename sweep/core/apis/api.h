// A graphics API as the sweep knows it: one row of plain data and functions that each backend
// fills in its own folder, and that the program's registry lists. The core reaches an API only
// through its row, which every case carries.
#pragma once

#include "sweep/core/cases/grid.h"
#include "sweeprecord/sweeprecord.h"

#include <string>
#include <vector>

struct SweepBackend;
struct SweepOptions;
struct SweepRun;

// A source of an API's: what its cases read from ("back", "image").
struct SourceRow {
    const char* name; // as the command line and the labels name it; unique within its API
};

// A way of handing a read to the client: what it needs and what it is for.
struct MethodRow {
    const char* name;  // as the command line and the labels name it; unique within its API
    int buffers;       // buffers read into, a ring when more than one; 0: client memory or mapped
    bool needsFences;  // waits on a fence before it maps an earlier frame
    int source;        // the one of its API's sources it reads, or -1 for any of them
    bool asynchronous; // meant to let the CPU go on while the API copies
    // Another method of its API that "what matters" sets it against besides the factor's best,
    // the one it stands in for (a persistent ring against the ring mapped each frame); -1: none.
    int against = -1;
};

// What an API's option takes: a whole number within a range, or a word.
enum ApiOptionKind { optionNumber, optionWord };

// An option of an API's own, as the program adds it to the command line: a whole number within
// a range, or a word from a list. Its value is the run's (ApiOptionValues), not the row's.
struct ApiOption {
    const char* name;     // "--vulkan-device"
    const char* typeName; // "N"
    const char* help;
    ApiOptionKind kind;
    int least, most;          // a number's range
    const char* const* words; // the words a word may be, null-ended; null: any
    int defaultNumber;        // the value when not given
    const char* defaultWord;  // the value when not given; null: ""
    bool onlyWithItsApi;      // given without the API's cases, the command line is wrong
};

// An API's option as the command line gave it: its row, its value (the row's default where it
// was not given) and whether it was given.
struct ApiOptionValue {
    const ApiOption* option = nullptr;
    int number = 0;
    std::string word;
    bool given = false;
};
// The APIs' options as the run holds them: a value for each row of their `options` that the
// command line knows. Each API looks its own up.
struct ApiOptionValues {
    std::vector<ApiOptionValue> values;
};
// An option's value when the command line did not give it.
ApiOptionValue defaultOptionValue(const ApiOption& option);
// The value of `option` among `values`: its own, or its default where `values` has none.
ApiOptionValue optionValue(const ApiOptionValues& values, const ApiOption& option);

// One line of what an API says of itself: "Renderer", "llvmpipe (LLVM 15.0.6, 256 bits)". The
// header prints it as "Renderer: ...", the record keeps it with its API's name.
struct EnvironmentLine {
    std::string key, value;
};
// An API's part of the environment, in the order its lines are printed.
struct ApiEnvironment {
    std::string api; // "gl"
    std::vector<EnvironmentLine> lines;
    std::string identity; // what the chart's title names: the renderer, the device
};

// An API's row, each backend's own. Rows are filled by field name from a zero-initialised one
// (`GraphicsApi row{};`), so that a field added later is null, false or 0 in every row that does
// not set it; by a constexpr function where they can be, so that a row is whole before any code
// runs (another file's start-up may copy it).
struct GraphicsApi {
    const char* name;   // as the record and the command line spell it: "gl", "vulkan"
    const char* title;  // as the lines name it: "OpenGL", "Vulkan"
    bool namedInLabels; // its cases' labels start with its name ("vulkan image ..."); OpenGL's
                        // never did
    bool byDefault;     // among every API the machine has; otherwise only --api names it
    const SourceRow* sources;
    int sourceCount;
    const MethodRow* methods;
    int methodCount;
    const ApiOption* options;
    int optionCount;
    // Its paragraph of the help's footer.
    const char* help;
    // What --list-devices prints of it, as its help says: "Vulkan's (number, name, ...)".
    const char* devicesHelp;
    // Its options checked once parsed: "" or one line of what is wrong, as the error says it
    // after "kestro-sweep: ". Null when there is nothing to check.
    std::string (*checkOptions)(const ApiOptionValues& values);
    // Its devices for --list-devices, a line each; false with why in `text` when there are none
    // to list. Null for an API without devices.
    bool (*listDevices)(std::string& text);
    // Opened when its cases are asked for or, by default, tried, as its options say: its context,
    // the state the program then holds and passes back to its functions; null with one line of
    // why in `why` when it is not there. Null when there is nothing to open: its context is null.
    void* (*open)(const ApiOptionValues& values, std::string& why);
    // Closed again, its context freed: when none of the grid's cases is its, and at the end of
    // --list. A sweep's run ends it with its backend's release instead.
    void (*close)(void* context);
    // Its blocks of the default grid, or of the quick one, as its options shape them.
    std::vector<GridBlock> (*blocks)(bool quick, const ApiOptionValues& values);
    // The sources the user's frame (--for) is read from.
    std::vector<int> (*frameSources)(const ApiOptionValues& values);
    // Once its cases are known and before anything runs: "" or what stops it, as the error says
    // it after "kestro-sweep: ". Null when nothing can.
    std::string (*ready)(const ApiOptionValues& values);
    // With the stops caught, before the sweep starts: its context made (a window, if it needs
    // one for the cases), its own state seeded from the sweep's seed: "" or one line of why not.
    // Null when the backend's prepare does it all.
    std::string (*start)(void* context, const SweepOptions& options, int& argc, char** argv);
    // What it says of itself, once its context is ready: its lines of the header and the record,
    // and what the record has always held of it at its own places (an earlier reader looks there).
    void (*describe)(void* context, ApiEnvironment& own, RecordEnvironment& record);
    // Where the API drives the sweep itself (GL's window, whose display events run the steps):
    // the sweep run to its end, the exit status. Null: the core's loop without a window.
    int (*drive)(void* context, SweepRun& run);
    // Where the API keeps time itself (a simulated one): the clock the runs are timed by, which
    // then reads alone; such an API runs with no other. Null: the machine's steady clock.
    double (*clock)(void* context);
    const SweepBackend* backend;
    // The table's format that one of its formats is read as: the same call on the same bytes
    // (Vulkan's and Direct3D 11's BGRA bytes and 8_8_8_8_REV packing are one format of theirs).
    // The user's frame reads such a pair once: the two are one path, which no duel could part.
    // Null: each format is its own.
    int (*readsAs)(int format);
};

// An API as the program holds it once open: its row and the context its open made (null where it
// has none).
struct OpenApi {
    const GraphicsApi* api = nullptr;
    void* context = nullptr;
};

// A case's source and method rows, through its API.
const SourceRow& sourceOf(const Case& c);
const MethodRow& methodOf(const Case& c);
// Whether the API's method reads that source of the same API: the one it needs, or any.
bool methodReads(const GraphicsApi& api, int method, int source);
