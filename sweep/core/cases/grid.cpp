// The sweep's cases: the format table, the default and quick grids, names and the --list text.
#include "sweep/core/cases/grid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

const char* const channelsNames[] = {"RGB", "RGBA", "BGR", "BGRA", "RED", "DEPTH"};
const char* const storageNames[] = {
    "UNSIGNED_BYTE",        "UNSIGNED_INT_8_8_8_8",     "UNSIGNED_INT_8_8_8_8_REV",
    "UNSIGNED_SHORT_5_6_5", "UNSIGNED_SHORT_5_6_5_REV", "FLOAT",
    "UNSIGNED_INT"};
static_assert(sizeof channelsNames / sizeof channelsNames[0] == channelsCount, "a name each");
static_assert(sizeof storageNames / sizeof storageNames[0] == storageCount, "a name each");

PixelFormat pixelFormats[] = {
    {"rgb", channelsRgb, storageByte, 3, "8-bit RGB"},
    {"rgba", channelsRgba, storageByte, 4, "8-bit RGBA"},
    {"bgr", channelsBgr, storageByte, 3, "8-bit RGB"},
    {"bgra", channelsBgra, storageByte, 4, "8-bit RGBA"},
    {"bgra-rev", channelsBgra, storageInt8888Rev, 4, "8-bit RGBA"},
    {"rgba-8888", channelsRgba, storageInt8888, 4, "8-bit RGBA"},
    {"red", channelsRed, storageByte, 1, "8-bit red"},
    {"rgb-565", channelsRgb, storageShort565, 2, "5-6-5 RGB"},
    {"rgba-float", channelsRgba, storageFloat, 16, "float RGBA"},
    {"depth-float", channelsDepth, storageFloat, 4, "float depth"},
    {"depth-uint", channelsDepth, storageUnsignedInt, 4, "32-bit depth"},
    {"preferred", channelsBgra, storageByte, 4, "8-bit RGBA"},
};
const int pixelFormatCount = sizeof pixelFormats / sizeof pixelFormats[0];
const int preferredFormat = pixelFormatCount - 1;

const char* const apiNames[] = {"gl", "vulkan"};
static_assert(sizeof apiNames / sizeof apiNames[0] == apiCount, "a name per API");

const char* const sourceNames[] = {"back",        "front",   "fbo",   "texture",
                                   "multisample", "pbuffer", "image", "linear"};
const int sourceApis[] = {apiGl, apiGl, apiGl, apiGl, apiGl, apiGl, apiVulkan, apiVulkan};
static_assert(sizeof sourceNames / sizeof sourceNames[0] == sourceCount, "a name per source");
static_assert(sizeof sourceApis / sizeof sourceApis[0] == sourceCount, "an API per source");

// Rows in the order of enum Method.
const MethodEntry methodTable[] = {
    {"sync", 0, false, apiGl, -1, false},
    {"pbo", 1, false, apiGl, -1, true},
    {"pbo-ring-2", 2, true, apiGl, -1, true},
    {"pbo-ring-3", 3, true, apiGl, -1, true},
    {"getbuffer", 1, false, apiGl, -1, true},
    {"gettex", 0, false, apiGl, sourceTexture, false},
    {"copy", 1, true, apiVulkan, sourceImage, false},
    {"copy-ring-2", 2, true, apiVulkan, sourceImage, true},
    {"copy-ring-3", 3, true, apiVulkan, sourceImage, true},
    {"blit", 0, true, apiVulkan, sourceImage, false},
    {"map", 0, true, apiVulkan, sourceLinear, false},
};
static_assert(sizeof methodTable / sizeof methodTable[0] == methodCount, "a row per method");

bool methodReads(int method, int source) {
    const MethodEntry& m = methodTable[method];
    return m.api == sourceApis[source] && (m.source < 0 || m.source == source);
}

int caseApi(const Case& c) {
    return sourceApis[c.source];
}
const char* const loadNames[] = {"draw", "idle"};

// Until the API has named its pair, the listing says only "preferred"; a pair outside the lists
// is labelled with the API's values.
static bool preferredKnown = false;
static std::string preferredTexts[2];

void setPreferredFormat(int channels, int storage, const std::string& channelsText,
                        const std::string& storageText) {
    preferredKnown = true;
    preferredTexts[0] = channelsText;
    preferredTexts[1] = storageText;
    PixelFormat& preferred = pixelFormats[preferredFormat];
    preferred.channels = channels;
    preferred.storage = storage;
    int bytes = 0;
    for (int f = 0; f < preferredFormat; ++f) {
        if (pixelFormats[f].channels == channels && pixelFormats[f].storage == storage) {
            bytes = pixelFormats[f].bytesPerPixel;
            preferred.image = pixelFormats[f].image;
        }
    }
    preferred.bytesPerPixel = bytes > 0 ? bytes : 4;
}

bool isDepthFormat(int format) {
    return pixelFormats[format].channels == channelsDepth;
}

std::string formatLabel(int format) {
    const PixelFormat& f = pixelFormats[format];
    if (format == preferredFormat && !preferredKnown) {
        return "preferred";
    }
    const std::string channels =
        f.channels < channelsCount ? channelsNames[f.channels] : preferredTexts[0];
    const std::string storage =
        f.storage < storageCount ? storageNames[f.storage] : preferredTexts[1];
    std::string label = channels + "/" + storage;
    return format == preferredFormat ? label + "(preferred)" : label;
}

std::string sizeLabel(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "/" +
           std::to_string(c.alignment);
}

std::string apiPrefix(const Case& c) {
    return caseApi(c) == apiGl ? "" : std::string(apiNames[caseApi(c)]) + " ";
}

std::string caseLabel(const Case& c) {
    return apiPrefix(c) + sourceNames[c.source] + " " + formatLabel(c.format) + " " +
           methodTable[c.method].name + " " + sizeLabel(c) + " " + loadNames[c.load];
}

static std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        items.push_back(item);
    }
    return items;
}

bool parseNames(const std::string& list, const char* const names[], int count,
                std::vector<int>& values, std::string& error) {
    values.clear();
    for (const std::string& item : splitList(list)) {
        if (item == "all") {
            for (int i = 0; i < count; ++i) {
                values.push_back(i);
            }
            continue;
        }
        int found = -1;
        for (int i = 0; i < count; ++i) {
            if (item == names[i]) {
                found = i;
            }
        }
        if (found < 0) {
            std::string known;
            for (int i = 0; i < count; ++i) {
                known += std::string(i == 0 ? "" : ", ") + names[i];
            }
            error = "unknown value \"" + item + "\" (known: ";
            error += known;
            error += ", all)";
            return false;
        }
        values.push_back(found);
    }
    if (values.empty()) {
        error = "an empty list";
        return false;
    }
    return true;
}

bool parseMethods(const std::string& list, std::vector<int>& values, std::string& error) {
    const char* names[methodCount];
    for (int m = 0; m < methodCount; ++m) {
        names[m] = methodTable[m].name;
    }
    return parseNames(list, names, methodCount, values, error);
}

bool parseFormats(const std::string& list, std::vector<int>& values, std::string& error) {
    const char* names[sizeof pixelFormats / sizeof pixelFormats[0]];
    for (int f = 0; f < pixelFormatCount; ++f) {
        names[f] = pixelFormats[f].name;
    }
    return parseNames(list, names, pixelFormatCount, values, error);
}

// A whole number from 1 to `most`, the whole of `text`.
static bool parseCount(const std::string& text, int most, int& value) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::atoi(text.c_str());
    return value >= 1 && value <= most;
}

// The largest rectangle side: framebuffer objects and the window are made this large at most.
static const int largestSide = 2048;
// A frame of the user's (--for) may be a 4K one or larger.
static const int largestFrameSide = 8192;

static bool parseSizesUpTo(const std::string& list, int largest, std::vector<Case>& sizes,
                           std::string& error);

bool parseSizes(const std::string& list, std::vector<Case>& sizes, std::string& error) {
    return parseSizesUpTo(list, largestSide, sizes, error);
}

bool parseFrame(const std::string& text, Case& frame, int& format, std::string& error) {
    const std::size_t colon = text.find(':');
    std::vector<Case> size;
    std::vector<int> formats;
    format = -1;
    if (!parseSizesUpTo(text.substr(0, colon), largestFrameSide, size, error) || size.size() != 1) {
        error = "bad frame \"" + text + "\" (WxH or WxH:FORMAT, such as 1920x1080:rgba)" +
                (error.empty() ? "" : ": " + error);
        return false;
    }
    if (colon != std::string::npos) {
        if (!parseFormats(text.substr(colon + 1), formats, error) || formats.size() != 1) {
            error = "bad frame \"" + text + "\": one format after the colon" +
                    (error.empty() ? "" : ": " + error);
            return false;
        }
        format = formats[0];
    }
    frame = size[0];
    return true;
}

static bool parseSizesUpTo(const std::string& list, int largest, std::vector<Case>& sizes,
                           std::string& error) {
    sizes.clear();
    for (const std::string& item : splitList(list)) {
        Case c;
        std::string dims = item;
        const std::size_t slash = item.find('/');
        bool good = true;
        if (slash != std::string::npos) {
            dims = item.substr(0, slash);
            good = parseCount(item.substr(slash + 1), 8, c.alignment) &&
                   (c.alignment == 1 || c.alignment == 2 || c.alignment == 4 || c.alignment == 8);
        }
        const std::size_t x = dims.find('x');
        if (x == std::string::npos) {
            good = good && parseCount(dims, largest, c.width);
            c.height = c.width;
        } else {
            good = good && parseCount(dims.substr(0, x), largest, c.width) &&
                   parseCount(dims.substr(x + 1), largest, c.height);
        }
        if (!good) {
            error = "bad size \"" + item + "\" (N, WxH, N/A or WxH/A; sides 1 to " +
                    std::to_string(largest) + ", alignment 1, 2, 4 or 8)";
            return false;
        }
        sizes.push_back(c);
    }
    if (sizes.empty()) {
        error = "an empty list";
        return false;
    }
    return true;
}

namespace {

// A block of the grid: the cross product of its dimensions.
struct Block {
    std::vector<int> sources, formats, methods, loads;
    std::vector<Case> sizes;
};

std::vector<Case> squares(std::initializer_list<int> sides) {
    std::vector<Case> sizes;
    for (const int side : sides) {
        Case c;
        c.width = side;
        c.height = side;
        sizes.push_back(c);
    }
    return sizes;
}

std::vector<Case> paddedRows() {
    std::vector<Case> sizes = squares({255, 255});
    sizes[0].alignment = 1;
    return sizes;
}

std::vector<int> everyFormat() {
    std::vector<int> formats;
    formats.reserve(pixelFormatCount);
    for (int f = 0; f < pixelFormatCount; ++f) {
        formats.push_back(f);
    }
    return formats;
}

const std::vector<int> bufferMethods = {methodSync, methodPbo, methodRing2, methodRing3,
                                        methodGetBuffer};
// Every source but the main one. A platform has either the window's buffers or pbuffers: the
// others' cases say so as unsupported.
std::vector<int> otherSources(int mainSource) {
    std::vector<int> sources;
    for (int s = 0; s < sourceCount; ++s) {
        if (s != mainSource && sourceApis[s] == apiGl) {
            sources.push_back(s);
        }
    }
    return sources;
}
// The formats of the table by their command-line names.
std::vector<int> formatsNamed(std::initializer_list<const char*> names) {
    std::vector<int> formats;
    for (const char* name : names) {
        for (int f = 0; f < pixelFormatCount; ++f) {
            if (std::string(pixelFormats[f].name) == name) {
                formats.push_back(f);
            }
        }
    }
    return formats;
}

const std::vector<int> mainFormats = formatsNamed({"rgba", "bgra", "preferred"});
const std::vector<int> vulkanSources = {sourceImage, sourceLinear};
const std::vector<int> vulkanMethods = {methodCopy, methodCopyRing2, methodCopyRing3, methodBlit,
                                        methodMap};
// The colour formats Vulkan has a format for; the 3-byte ones are there to say whether the
// device has them.
const std::vector<int> vulkanFormats =
    formatsNamed({"rgba", "bgra", "rgb", "bgr", "red", "rgb-565", "rgba-float"});

// Each question of the answer has its block: every format and method at 256 x 256 and at the
// largest size from the main source; the other sources with the main formats; the size ladder
// of the main formats and methods, drawn and idle, for the fits; rows that need padding.
std::vector<Block> defaultBlocks(int mainSource) {
    return {
        {{mainSource}, everyFormat(), bufferMethods, {loadDraw}, squares({256, 1024})},
        {otherSources(mainSource),
         mainFormats,
         {methodSync, methodPbo, methodRing2, methodGetBuffer, methodGetTex},
         {loadDraw},
         squares({256, 1024})},
        {{mainSource},
         mainFormats,
         {methodSync, methodPbo, methodRing2},
         {loadDraw, loadIdle},
         squares({1, 16, 64, 256, 512, 1024})},
        {{sourceFbo},
         formatsNamed({"rgba"}),
         {methodSync, methodRing2},
         {loadDraw},
         squares({1, 16, 64, 256, 512, 1024})},
        {{mainSource},
         formatsNamed({"rgb", "rgba", "bgr", "red"}),
         {methodSync, methodPbo},
         {loadDraw},
         paddedRows()},
        // Vulkan's paths beside them: every method and format at both sizes, drawn and idle, and
        // the ladder of the staging copies.
        {vulkanSources, vulkanFormats, vulkanMethods, {loadDraw}, squares({256, 1024})},
        {vulkanSources,
         formatsNamed({"rgba", "bgra"}),
         vulkanMethods,
         {loadIdle},
         squares({256, 1024})},
        {{sourceImage},
         formatsNamed({"rgba"}),
         {methodCopy, methodCopyRing2},
         {loadDraw},
         squares({1, 16, 64, 256, 512, 1024})},
    };
}

// Every source, format and method once, a short ladder and the padded rows, at small sizes.
std::vector<Block> quickBlocks(int mainSource) {
    return {
        {{mainSource}, everyFormat(), bufferMethods, {loadDraw}, squares({64})},
        {otherSources(mainSource),
         formatsNamed({"rgba", "depth-float", "preferred"}),
         {methodSync, methodRing2, methodGetTex},
         {loadDraw},
         squares({64})},
        {{mainSource},
         formatsNamed({"bgra"}),
         {methodSync, methodRing2},
         {loadDraw, loadIdle},
         squares({1, 16, 64, 256})},
        {{mainSource}, formatsNamed({"rgb"}), {methodSync}, {loadDraw}, paddedRows()},
        {vulkanSources,
         formatsNamed({"rgba", "bgra", "rgb"}),
         vulkanMethods,
         {loadDraw},
         squares({256})},
    };
}

bool apiChosen(const std::vector<int>& apis, int api) {
    return apis.empty() || std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool sameCase(const Case& a, const Case& b) {
    return a.source == b.source && a.format == b.format && a.method == b.method &&
           a.width == b.width && a.height == b.height && a.alignment == b.alignment &&
           a.load == b.load;
}

} // namespace

std::vector<Case> buildGrid(bool quick, const Selection& selection, int mainSource) {
    std::vector<Case> cases;
    for (Block block : quick ? quickBlocks(mainSource) : defaultBlocks(mainSource)) {
        if (!selection.sources.empty()) {
            block.sources = selection.sources;
        }
        if (!selection.formats.empty()) {
            block.formats = selection.formats;
        }
        if (!selection.methods.empty()) {
            block.methods = selection.methods;
        }
        if (!selection.loads.empty()) {
            block.loads = selection.loads;
        }
        if (!selection.sizes.empty()) {
            block.sizes = selection.sizes;
        }
        for (const int source : block.sources) {
            for (const int format : block.formats) {
                for (const int method : block.methods) {
                    if (!methodReads(method, source) ||
                        !apiChosen(selection.apis, sourceApis[source])) {
                        continue;
                    }
                    for (const Case& size : block.sizes) {
                        for (const int load : block.loads) {
                            Case c = size;
                            c.source = source;
                            c.format = format;
                            c.method = method;
                            c.load = load;
                            bool seen = false;
                            for (const Case& other : cases) {
                                seen = seen || sameCase(other, c);
                            }
                            if (!seen) {
                                cases.push_back(c);
                            }
                        }
                    }
                }
            }
        }
    }
    return cases;
}

std::vector<Case> gridFor(const Case& frame, int format, int mainSource,
                          const std::vector<int>& apis) {
    std::vector<int> sources = {mainSource, sourceFbo, sourceTexture, sourceMultisample};
    if (mainSource == sourceBack) {
        sources.insert(sources.begin() + 1, sourceFront);
    }
    sources.insert(sources.end(), vulkanSources.begin(), vulkanSources.end());
    std::vector<Case> cases;
    for (const int source : sources) {
        if (!apiChosen(apis, sourceApis[source])) {
            continue;
        }
        for (int f = 0; f < pixelFormatCount; ++f) {
            if (format >= 0 && std::string(pixelFormats[f].image) != pixelFormats[format].image) {
                continue;
            }
            // The pack alignments that lay the rows out differently, the usual 4 first.
            std::vector<int> strides;
            for (const int alignment : {4, 1, 2, 8}) {
                const int row = frame.width * pixelFormats[f].bytesPerPixel;
                const int stride = (row + alignment - 1) / alignment * alignment;
                if (std::find(strides.begin(), strides.end(), stride) != strides.end()) {
                    continue;
                }
                strides.push_back(stride);
                for (int method = 0; method < methodCount; ++method) {
                    if (!methodReads(method, source)) {
                        continue;
                    }
                    for (int load = 0; load < loadCount; ++load) {
                        Case c = frame;
                        c.source = source;
                        c.format = f;
                        c.method = method;
                        c.alignment = alignment;
                        c.load = load;
                        cases.push_back(c);
                    }
                }
            }
        }
    }
    return cases;
}

std::string gridListing(const std::vector<Case>& cases) {
    std::string text;
    for (const Case& c : cases) {
        text += caseLabel(c) + "\n";
    }
    text += std::to_string(cases.size()) + " cases\n";
    return text;
}
