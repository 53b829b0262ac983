// The sweep's cases: the format table, the default and quick grids, names and the --list text.
#include "sweep/core/cases/grid.h"

#include "sweep/core/apis/api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// Holds the pixel format table and its channel and storage names, and turns command-line lists and
// each API's grid blocks into cases. The name parsers map comma lists to table indices, with "all"
// standing for every entry. Sizes and the --for frame share one size parser with different side
// limits. buildGrid crosses each API's blocks, narrowed by the user's selection, into unique
// cases. gridFor builds one frame's cases across formats, distinct row strides and methods. Labels
// and the --list text come from the same names.
const char* const channelsNames[] = {"RGB", "RGBA", "BGR", "BGRA", "RED", "DEPTH", "ABGR"};
const char* const storageNames[] = {
    "UNSIGNED_BYTE",        "UNSIGNED_INT_8_8_8_8",        "UNSIGNED_INT_8_8_8_8_REV",
    "UNSIGNED_SHORT_5_6_5", "UNSIGNED_SHORT_5_6_5_REV",    "FLOAT",
    "UNSIGNED_INT",         "UNSIGNED_INT_2_10_10_10_REV", "HALF_FLOAT"};
// The name arrays are indexed by the channel and storage enum values, so an enum value added
// without a name fails to compile.
static_assert(sizeof channelsNames / sizeof channelsNames[0] == channelsCount, "a name each");
static_assert(sizeof storageNames / sizeof storageNames[0] == storageCount, "a name each");

// Each row holds a name, channels, storage, bytes per pixel and the image it holds. Rows sharing
// the same image text hold the same pixels in another layout, which gridFor and meetsEveryMethod
// rely on.
const PixelFormat pixelFormats[] = {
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
    // Today's frames: 10 bits a colour channel and half floats, read from surfaces that hold
    // them, and ABGR's byte order.
    {"rgb10a2", channelsRgba, storageInt2101010Rev, 4, "10-bit RGBA"},
    {"bgr10a2", channelsBgra, storageInt2101010Rev, 4, "10-bit RGBA"},
    {"rgba16f", channelsRgba, storageHalf, 8, "half-float RGBA"},
    {"abgr", channelsAbgr, storageByte, 4, "8-bit RGBA"},
    {"preferred", channelsBgra, storageByte, 4, "8-bit RGBA"},
};
const int pixelFormatCount = sizeof pixelFormats / sizeof pixelFormats[0];
// "preferred" must stay the table's last row, because this index and preferredPair's scan of the
// rows before it both depend on that.
const int preferredFormat = pixelFormatCount - 1;

const char* const loadNames[] = {"draw", "idle"};

PreferredFormat preferredPair(int channels, int storage, const std::string& channelsText,
                              const std::string& storageText) {
    PreferredFormat preferred;
    // known = true makes formatOf and formatLabel use this pair instead of the table's placeholder
    // row.
    preferred.known = true;
    preferred.channelsText = channelsText;
    preferred.storageText = storageText;
    preferred.pair = pixelFormats[preferredFormat];
    preferred.pair.channels = channels;
    preferred.pair.storage = storage;
    // 4 bytes when no table row has this channels/storage pair; a matching row's size and image
    // replace it. Example: RGB with byte storage gives 3.
    preferred.pair.bytesPerPixel = 4;
    // Scans only the rows before "preferred", so the pair never matches its own placeholder.
    for (int f = 0; f < preferredFormat; ++f) {
        if (pixelFormats[f].channels == channels && pixelFormats[f].storage == storage) {
            preferred.pair.bytesPerPixel = pixelFormats[f].bytesPerPixel;
            preferred.pair.image = pixelFormats[f].image;
        }
    }
    return preferred;
}

const PixelFormat& formatOf(const PreferredFormat& preferred, int format) {
    // Until the pair is known, the preferred index reads the table's own row, a BGRA byte pair.
    return format == preferredFormat && preferred.known ? preferred.pair : pixelFormats[format];
}

bool isDepthFormat(int format) {
    return pixelFormats[format].channels == channelsDepth;
}

std::string formatLabel(const PreferredFormat& preferred, int format) {
    // Before the pair is known, the label is just "preferred".
    if (format == preferredFormat && !preferred.known) {
        return "preferred";
    }
    const PixelFormat& f = formatOf(preferred, format);
    // Channel or storage values beyond the name tables are the API's own, so their text comes from
    // the pair. Example label: "BGRA/UNSIGNED_BYTE(preferred)".
    const std::string channels =
        f.channels < channelsCount ? channelsNames[f.channels] : preferred.channelsText;
    const std::string storage =
        f.storage < storageCount ? storageNames[f.storage] : preferred.storageText;
    std::string label = channels + "/" + storage;
    return format == preferredFormat ? label + "(preferred)" : label;
}

std::string formatLabel(int format) {
    return formatLabel(PreferredFormat(), format);
}

std::string sizeLabel(const Case& c) {
    // Example: a 255-pixel square with alignment 1 gives "255x255/1".
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "/" +
           std::to_string(c.alignment);
}

std::string apiPrefix(const Case& c) {
    // For an API with namedInLabels false, the label starts at the source name.
    return c.api->namedInLabels ? std::string(c.api->name) + " " : "";
}

std::string caseLabel(const Case& c, const PreferredFormat& preferred) {
    return apiPrefix(c) + sourceOf(c).name + " " + formatLabel(preferred, c.format) + " " +
           methodOf(c).name + " " + sizeLabel(c) + " " + loadNames[c.load];
}

std::string caseLabel(const Case& c) {
    return caseLabel(c, PreferredFormat());
}

static std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    std::string item;
    // An empty list yields no items, which the callers report as "an empty list". "a,,b" yields an
    // empty middle item, which matches no name.
    while (std::getline(in, item, ',')) {
        items.push_back(item);
    }
    return items;
}

bool parseNames(const std::string& list, const char* const names[], int count,
                std::vector<int>& values, std::string& error) {
    values.clear();
    for (const std::string& item : splitList(list)) {
        // "all" appends every index and duplicates are kept, so "rgb,all" lists rgb twice.
        if (item == "all") {
            for (int i = 0; i < count; ++i) {
                values.push_back(i);
            }
            continue;
        }
        int found = -1;
        // No break, so if two names are equal the later index wins.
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
    // Reached only for an empty list, since every item either adds an index or fails.
    if (values.empty()) {
        error = "an empty list";
        return false;
    }
    return true;
}

bool parseNameList(const std::string& list, const std::vector<std::string>& known,
                   std::vector<std::string>& values, std::string& error) {
    std::vector<const char*> names;
    names.reserve(known.size());
    for (const std::string& name : known) {
        // The pointers borrow from `known`, which outlives the call.
        names.push_back(name.c_str());
    }
    std::vector<int> found;
    // The found indices map back to strings of `known`, keeping their order and any duplicates.
    if (!parseNames(list, names.data(), static_cast<int>(names.size()), found, error)) {
        return false;
    }
    values.clear();
    for (const int i : found) {
        values.push_back(known[i]);
    }
    return true;
}

bool parseFormats(const std::string& list, std::vector<int>& values, std::string& error) {
    // The array is sized from the table, so it holds exactly pixelFormatCount names.
    const char* names[sizeof pixelFormats / sizeof pixelFormats[0]];
    for (int f = 0; f < pixelFormatCount; ++f) {
        names[f] = pixelFormats[f].name;
    }
    return parseNames(list, names, pixelFormatCount, values, error);
}

// A whole number from 1 to `most`, the whole of `text`.
static bool parseCount(const std::string& text, int most, int& value) {
    // At most five digits keeps atoi within int. Signs fail the digit check ("+3"), and 0 fails
    // the range check below.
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
    // -1 means no format after the colon, and gridFor then takes every format.
    format = -1;
    // Without a colon, substr takes the whole text. Exactly one size is allowed, so
    // "1920x1080,640x480" fails, as do sides over 8192.
    if (!parseSizesUpTo(text.substr(0, colon), largestFrameSide, size, error) || size.size() != 1) {
        error = "bad frame \"" + text + "\" (WxH or WxH:FORMAT, such as 1920x1080:rgba)" +
                (error.empty() ? "" : ": " + error);
        return false;
    }
    if (colon != std::string::npos) {
        // Exactly one format, so "all" or a two-item list fails.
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
            // The alignment after the slash must be 1, 2, 4 or 8; "255/3" fails.
            good = parseCount(item.substr(slash + 1), 8, c.alignment) &&
                   (c.alignment == 1 || c.alignment == 2 || c.alignment == 4 || c.alignment == 8);
        }
        const std::size_t x = dims.find('x');
        if (x == std::string::npos) {
            // A single number makes a square. Without a slash, the alignment keeps Case's default.
            good = good && parseCount(dims, largest, c.width);
            c.height = c.width;
        } else {
            good = good && parseCount(dims.substr(0, x), largest, c.width) &&
                   parseCount(dims.substr(x + 1), largest, c.height);
        }
        // One bad item fails the whole list, and the list so far is left as it stands.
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

std::vector<Case> squareSizes(std::initializer_list<int> sides) {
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
    // Two 255-pixel squares: the first aligned to 1 byte, the second keeping Case's default
    // alignment.
    std::vector<Case> sizes = squareSizes({255, 255});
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

std::vector<int> formatsNamed(std::initializer_list<const char*> names) {
    std::vector<int> formats;
    for (const char* name : names) {
        for (int f = 0; f < pixelFormatCount; ++f) {
            // Names not in the table add nothing, and the result follows the order of `names`.
            if (std::string(pixelFormats[f].name) == name) {
                formats.push_back(f);
            }
        }
    }
    return formats;
}

bool sameCase(const Case& a, const Case& b) {
    // Compares every field that makes up a case, so buildGrid can drop a case already built.
    return a.api == b.api && a.source == b.source && a.format == b.format && a.method == b.method &&
           a.width == b.width && a.height == b.height && a.alignment == b.alignment &&
           a.load == b.load;
}

namespace {

// The API's rows of those named on the command line, by index.
std::vector<int> rowsNamed(const std::vector<std::string>& names, int count,
                           const char* (*nameOf)(const GraphicsApi&, int), const GraphicsApi& api) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) {
        // Rows follow the API's table order, not the command line's. Names this API lacks are
        // skipped, so a block can end up with no rows and add no cases.
        if (std::find(names.begin(), names.end(), nameOf(api, i)) != names.end()) {
            rows.push_back(i);
        }
    }
    return rows;
}

const char* sourceName(const GraphicsApi& api, int source) {
    return api.sources[source].name;
}

const char* methodName(const GraphicsApi& api, int method) {
    return api.methods[method].name;
}

} // namespace

std::vector<Case> buildGrid(bool quick, const Selection& selection,
                            const std::vector<const GraphicsApi*>& apis,
                            const ApiOptionValues& values) {
    std::vector<Case> cases;
    for (const GraphicsApi* api : apis) {
        // Each non-empty selection list replaces the block's list wholesale; an empty one keeps
        // the block's own.
        for (GridBlock block : api->blocks(quick, values)) {
            if (!selection.sources.empty()) {
                block.sources = rowsNamed(selection.sources, api->sourceCount, sourceName, *api);
            }
            if (!selection.formats.empty()) {
                block.formats = selection.formats;
            }
            if (!selection.methods.empty()) {
                block.methods = rowsNamed(selection.methods, api->methodCount, methodName, *api);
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
                        // A method that needs another source is skipped for this source before any
                        // size or load is crossed.
                        if (!methodReads(*api, method, source)) {
                            continue;
                        }
                        for (const Case& size : block.sizes) {
                            for (const int load : block.loads) {
                                Case c = size;
                                c.api = api;
                                c.source = source;
                                c.format = format;
                                c.method = method;
                                c.load = load;
                                // Blocks that overlap give each case once, in the order it was
                                // first built.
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
    }
    return cases;
}

// Whether the frame's format meets every method: one in the image's first packing, in an order
// other than ABGR's. The image's other packings (8-bit RGBA as one 32-bit value, either way round)
// and ABGR are read by each source's first method only: what they add is the driver's conversion,
// which that read shows; every method across them would take the frame's minute twice over.
static bool meetsEveryMethod(int format) {
    int first = 0;
    // Finds the first row showing the same image; the loop stops at `format` itself at the latest.
    while (std::string(pixelFormats[first].image) != pixelFormats[format].image) {
        ++first;
    }
    // Example: bgra shares rgba's image and byte storage and is not ABGR, so it takes every
    // method. bgra-rev and rgba-8888 have other storage and take only the first method, as does
    // abgr.
    return pixelFormats[format].storage == pixelFormats[first].storage &&
           pixelFormats[format].channels != channelsAbgr;
}

// The first of the API's methods that reads `source`: the plainest.
static int firstMethod(const GraphicsApi& api, int source) {
    for (int method = 0; method < api.methodCount; ++method) {
        if (methodReads(api, method, source)) {
            return method;
        }
    }
    // -1 when no method reads the source. gridFor only compares a method that already reads the
    // source, so there this -1 is never matched.
    return -1;
}

std::vector<Case> gridFor(const Case& frame, int format,
                          const std::vector<const GraphicsApi*>& apis,
                          const ApiOptionValues& values) {
    std::vector<Case> cases;
    for (const GraphicsApi* api : apis) {
        for (const int source : api->frameSources(values)) {
            for (int f = 0; f < pixelFormatCount; ++f) {
                // With a format given, every row showing the same image is swept: "rgba" also
                // brings bgra, bgra-rev, rgba-8888, abgr and preferred.
                if (format >= 0 &&
                    std::string(pixelFormats[f].image) != pixelFormats[format].image) {
                    continue;
                }
                const bool everyMethod = meetsEveryMethod(f);
                // The pack alignments that lay the rows out differently, the usual 4 first.
                std::vector<int> strides;
                // Alignment 4 comes first, so it is the one kept when several alignments give the
                // same stride.
                for (const int alignment : {4, 1, 2, 8}) {
                    const int row = frame.width * pixelFormats[f].bytesPerPixel;
                    // The row is rounded up to a multiple of the alignment. Example: 255-wide RGB
                    // is 765 bytes; 4 gives 768, 1 gives 765, 2 gives 766, and 8 gives 768 again,
                    // so 8 is dropped. At 1920 wide every alignment gives 5760, so only 4 stays.
                    const int stride = (row + alignment - 1) / alignment * alignment;
                    if (std::find(strides.begin(), strides.end(), stride) != strides.end()) {
                        continue;
                    }
                    strides.push_back(stride);
                    for (int method = 0; method < api->methodCount; ++method) {
                        if (!methodReads(*api, method, source) ||
                            (!everyMethod && method != firstMethod(*api, source))) {
                            continue;
                        }
                        for (int load = 0; load < loadCount; ++load) {
                            Case c = frame;
                            c.api = api;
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
    }
    return cases;
}

std::string gridListing(const std::vector<Case>& cases) {
    std::string text;
    for (const Case& c : cases) {
        text += caseLabel(c) + "\n";
    }
    // The last line gives the count, so "--list" shows how long the sweep is.
    text += std::to_string(cases.size()) + " cases\n";
    return text;
}
