// OpenGL's row of the registry: its sources and methods, its options (the context's platform and
// EGL's device), its blocks of the grids, its context and window, and what it says of itself.
#include "sweep/gl/gl.h"

#include "sweep/core/running/keep.h"
#include "sweep/gl/functions.h"
#include "sweep/gl/glheaders.h"
#include "sweep/gl/glrun.h"
#include "sweep/core/running/run.h"
#include "sweep/gl/platforms/platform.h"
#include "sweep/gl/platforms/window.h"

#include <algorithm>
#include <climits>

const SourceRow glSourceTable[] = {{"back"},        {"front"},   {"fbo"},         {"texture"},
                                   {"multisample"}, {"pbuffer"}, {"glx-pbuffer"}, {"glx-pixmap"}};
static_assert(sizeof glSourceTable / sizeof glSourceTable[0] == glSourceCount, "a row a source");

// Rows in the order of enum GlMethod.
const MethodRow glMethodTable[] = {
    {"sync", 0, false, -1, false},
    {"pbo", 1, false, -1, true},
    {"pbo-ring-2", 2, true, -1, true},
    {"pbo-ring-3", 3, true, -1, true},
    {"getbuffer", 1, false, -1, true},
    {"gettex", 0, false, sourceTexture, false},
    {"persistent-ring-2", 2, true, -1, true, methodRing2},
    {"persistent-ring-3", 3, true, -1, true, methodRing3},
    {"persistent-coherent-ring-2", 2, true, -1, true, methodPersistentRing2},
    {"persistent-coherent-ring-3", 3, true, -1, true, methodPersistentRing3},
    {"getsubimage", 0, false, sourceTexture, false, methodGetTex},
    {"readn", 0, false, -1, false, methodSync},
};
static_assert(sizeof glMethodTable / sizeof glMethodTable[0] == glMethodCount, "a row a method");

namespace {

constexpr const char* title = "OpenGL";

// "glx, wgl, egl-device, egl-surfaceless": every platform's name, in every build; `last` goes
// before the last.
std::string platformList(const char* last) {
    std::string list;
    for (int p = 0; p < platformCount; ++p) {
        list += std::string(p == 0 ? "" : p + 1 < platformCount ? ", " : last) + platformName(p);
    }
    return list;
}

const std::string platformHelp =
    "where the context comes from: " + platformList(" or ") +
    " (default: glx where DISPLAY is set, wgl on Windows, egl-device otherwise)";

// Its options, in this order.
enum GlOption { optionPlatform, optionDevice };

ApiOption platformOption() {
    ApiOption option{};
    option.name = "--platform";
    option.typeName = "NAME";
    option.help = platformHelp.c_str();
    option.kind = optionWord;
    return option;
}

ApiOption deviceOption() {
    ApiOption option{};
    option.name = "--device";
    option.typeName = "N";
    option.help = "the EGL device of egl-device, by its number (default 0)";
    option.kind = optionNumber;
    option.least = 0;
    option.most = INT_MAX;
    return option;
}

const ApiOption options[] = {platformOption(), deviceOption()};

// The platform named on the command line, or -1.
int platformNamed(const std::string& name) {
    for (int p = 0; p < platformCount; ++p) {
        if (name == platformName(p)) {
            return p;
        }
    }
    return -1;
}

// The platform the options choose: the one named, egl-device for its device, or the first this
// build can run on here; -1 for a name no platform has.
int platformChosen(const ApiOptionValues& values) {
    const std::string asked = optionValue(values, options[optionPlatform]).word;
    if (!asked.empty()) {
        return platformNamed(asked);
    }
    return optionValue(values, options[optionDevice]).given ? platformEglDevice : defaultPlatform();
}

std::string checkOptions(const ApiOptionValues& values) {
    const int platform = platformChosen(values);
    if (platform < 0) {
        return "--platform: unknown value \"" + optionValue(values, options[optionPlatform]).word +
               "\" (known: " + platformList(", ") + ") (see --help)";
    }
    if (optionValue(values, options[optionDevice]).given && platform != platformEglDevice) {
        return "--device: only for --platform egl-device";
    }
    return "";
}

bool listDevices(std::string& text) {
    return listPlatformDevices(platformEglDevice, text);
}

// What the blocks of formats, methods, sizes and padding read: the window's back buffer, or
// without a window the pbuffer.
int mainSource(const ApiOptionValues& values) {
    return windowPlatform(platformChosen(values)) ? sourceBack : sourcePbuffer;
}

const std::vector<int> bufferMethods = {methodSync, methodPbo, methodRing2, methodRing3,
                                        methodGetBuffer};
// GLX's drawables beside the window: a block of their own, at fewer sizes and methods than the
// other sources, so that the grids stay in their budgets.
const std::vector<int> glxDrawables = {sourceGlxPbuffer, sourceGlxPixmap};
// The paths of OpenGL 4.4 and 4.5, beside the rings they stand in for and the read they bound.
const std::vector<int> newerMethods = {methodSync,
                                       methodRing2,
                                       methodRing3,
                                       methodPersistentRing2,
                                       methodPersistentRing3,
                                       methodCoherentRing2,
                                       methodCoherentRing3,
                                       methodReadn};
// Every source but the main one and GLX's drawables. A platform has either the window's buffers
// or pbuffers: the others' cases say so as unsupported.
std::vector<int> otherSources(int main) {
    std::vector<int> sources;
    for (int s = 0; s < glSourceCount; ++s) {
        if (s != main && s != sourceGlxPbuffer && s != sourceGlxPixmap) {
            sources.push_back(s);
        }
    }
    return sources;
}

// The formats of today's frames (10-bit, half-float, ABGR), and every other one.
std::vector<int> todaysFormats() {
    return formatsNamed({"rgb10a2", "bgr10a2", "rgba16f", "abgr"});
}

std::vector<int> earlierFormats() {
    const std::vector<int> todays = todaysFormats();
    std::vector<int> formats;
    for (const int f : everyFormat()) {
        if (std::find(todays.begin(), todays.end(), f) == todays.end()) {
            formats.push_back(f);
        }
    }
    return formats;
}

// Each question of the answer has its block: every format and method at 256 x 256 and at the
// largest size from the main source; the other sources with the main formats; the size ladder
// of the main formats and methods, drawn and idle, for the fits; rows that need padding; today's
// formats from the main source and from a framebuffer object of their precision, and GLX's
// drawables, at 256 x 256 only. The quick grid: every source, format and method once, a short
// ladder and the padded rows, at small sizes.
std::vector<GridBlock> blocks(bool quick, const ApiOptionValues& values) {
    const int main = mainSource(values);
    const std::vector<int> mainFormats = formatsNamed({"rgba", "bgra", "preferred"});
    if (quick) {
        return {
            {{main}, earlierFormats(), bufferMethods, {loadDraw}, squareSizes({64})},
            {otherSources(main),
             formatsNamed({"rgba", "depth-float", "preferred"}),
             {methodSync, methodRing2, methodGetTex},
             {loadDraw},
             squareSizes({64})},
            {{main},
             formatsNamed({"bgra"}),
             {methodSync, methodRing2},
             {loadDraw, loadIdle},
             squareSizes({1, 16, 64, 256})},
            {{main}, formatsNamed({"rgb"}), {methodSync}, {loadDraw}, paddedRows()},
            {{main}, todaysFormats(), {methodSync}, {loadDraw}, squareSizes({64})},
            {glxDrawables,
             formatsNamed({"rgba"}),
             {methodSync, methodRing2},
             {loadDraw},
             squareSizes({64})},
            {{main}, formatsNamed({"rgba"}), newerMethods, {loadDraw}, squareSizes({64})},
            {{sourceTexture},
             formatsNamed({"rgba"}),
             {methodGetTex, methodGetTextureSub},
             {loadDraw},
             squareSizes({64})},
        };
    }
    return {
        {{main}, earlierFormats(), bufferMethods, {loadDraw}, squareSizes({256, 1024})},
        {otherSources(main),
         mainFormats,
         {methodSync, methodPbo, methodRing2, methodGetBuffer, methodGetTex},
         {loadDraw},
         squareSizes({256, 1024})},
        {{main},
         mainFormats,
         {methodSync, methodPbo, methodRing2},
         {loadDraw, loadIdle},
         squareSizes({1, 16, 64, 256, 512, 1024})},
        {{sourceFbo},
         formatsNamed({"rgba"}),
         {methodSync, methodRing2},
         {loadDraw},
         squareSizes({1, 16, 64, 256, 512, 1024})},
        {{main},
         formatsNamed({"rgb", "rgba", "bgr", "red"}),
         {methodSync, methodPbo},
         {loadDraw},
         paddedRows()},
        {{main, sourceFbo},
         todaysFormats(),
         {methodSync, methodPbo, methodRing2},
         {loadDraw},
         squareSizes({256})},
        {glxDrawables, mainFormats, {methodSync, methodRing2}, {loadDraw}, squareSizes({256})},
        {{main}, mainFormats, newerMethods, {loadDraw}, squareSizes({256, 1024})},
        {{sourceTexture},
         mainFormats,
         {methodGetTex, methodGetTextureSub},
         {loadDraw},
         squareSizes({256, 1024})},
    };
}

// The user's frame from the main source, the front, and the framebuffer objects. GLX's drawables
// stay out: the framebuffer object stands for an off-screen frame, and they would add some 120
// cases of an 8-bit RGBA frame to the screening.
std::vector<int> frameSources(const ApiOptionValues& values) {
    const int main = mainSource(values);
    std::vector<int> sources = {main, sourceFbo, sourceTexture, sourceMultisample};
    if (main == sourceBack) {
        sources.insert(sources.begin() + 1, sourceFront);
    }
    return sources;
}

std::string ready(const ApiOptionValues& values) {
    const int platform = platformChosen(values);
    const std::string unusable = platformProblem(platform);
    return unusable.empty() ? ""
                            : std::string("--platform ") + platformName(platform) + ": " + unusable;
}

// Its context with the platform and device the options chose, which its start and its backend's
// prepare fill in.
void* openGl(const ApiOptionValues& values, std::string&) {
    auto* context = new GlContext();
    context->platform = platformChosen(values);
    context->device = optionValue(values, options[optionDevice]).number;
    return context;
}

void closeGl(void* context) {
    delete static_cast<GlContext*>(context);
}

std::string start(void* context, const SweepOptions& options, int& argc, char** argv) {
    GlContext& gl = *static_cast<GlContext*>(context);
    if (!windowPlatform(gl.platform)) {
        nowDoing("making the EGL context", title);
        return openContext(gl.platform, gl.device, gl.origin);
    }
    nowDoing("making the window and its context", title);
    openSweepWindow(options.cases, gl.platform, argc, argv, gl.origin);
    return "";
}

std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void describe(void* context, ApiEnvironment& own, RecordEnvironment& record) {
    const ContextOrigin& origin = static_cast<const GlContext*>(context)->origin;
    record.vendor = glText(GL_VENDOR);
    record.renderer = glText(GL_RENDERER);
    record.version = glText(GL_VERSION);
    record.platform = platformName(origin.platform);
    record.direct = contextIsDirect(origin.platform);
    record.device = origin.deviceName;
    record.deviceNumber = origin.device;
    std::string where = record.platform;
    if (origin.device >= 0) {
        where += ", device " + std::to_string(origin.device) + " of " +
                 std::to_string(origin.devices) + ": " + record.device;
    } else if (!record.device.empty()) {
        where += ", device: " + record.device;
    } else {
        where += record.direct ? ", direct" : ", indirect (every call goes through the X server)";
    }
    own.lines = {{"Vendor", record.vendor},
                 {"Version", record.version},
                 {"Renderer", record.renderer},
                 {"Platform", where}};
    own.identity = record.renderer;
    // Said once: the buffer methods' lines then have no GPU copy. The entry points are those
    // prepare looked up into the context, before the run describes it.
    if (!timesCopies(static_cast<const GlContext*>(context)->ext)) {
        own.lines.push_back({"GPU copy", "not timed: neither OpenGL 3.3 nor GL_ARB_timer_query"});
    }
}

int drive(void* context, SweepRun& run) {
    if (windowPlatform(static_cast<const GlContext*>(context)->platform)) {
        sweepInWindow(run);
    }
    return sweepWithoutWindow(run);
}

// OpenGL's row, field by field.
constexpr GraphicsApi glRow() {
    GraphicsApi row{};
    row.name = "gl";
    row.title = title;
    row.namedInLabels = false;
    row.byDefault = true;
    row.sources = glSourceTable;
    row.sourceCount = glSourceCount;
    row.methods = glMethodTable;
    row.methodCount = glMethodCount;
    row.options = options;
    row.optionCount = sizeof options / sizeof options[0];
    row.help =
        "On a server without an X server (no DISPLAY) the sweep runs on EGL's first device "
        "(--device, --list-devices) or on Mesa's surfaceless platform (--platform "
        "egl-surfaceless), with no window: an EGL pbuffer (the pbuffer source) takes the back "
        "buffer's place in the grid, and back and front are unsupported."
        "\n\nEvery stop leaves the files whole with every run that finished: the end, Escape, "
        "Ctrl-C and SIGTERM, the watchdog (status 3, after 60 s without an answer from GL or the "
        "window system) and a crash inside the driver or a lost X server (status 4), each named in "
        "one line.";
    row.devicesHelp = "EGL's devices (number, software or DRM node, extensions)";
    row.checkOptions = checkOptions;
    row.listDevices = listDevices;
    row.open = openGl;
    row.close = closeGl;
    row.blocks = blocks;
    row.frameSources = frameSources;
    row.ready = ready;
    row.start = start;
    row.describe = describe;
    row.drive = drive;
    row.backend = &glBackend;
    return row;
}

} // namespace

constexpr GraphicsApi glApi = glRow();
