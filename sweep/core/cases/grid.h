// The sweep's cases: their dimensions, the default and --quick grids, and the case names.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct ApiOptionValues;
struct GraphicsApi;

enum Load { loadDraw, loadIdle, loadCount };

// The channels of a read in the client's order, and how each pixel's are stored: a graphics API
// has words of its own for them (GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV), which its backend maps.
enum Channels {
    channelsRgb,
    channelsRgba,
    channelsBgr,
    channelsBgra,
    channelsRed,
    channelsDepth,
    channelsAbgr,
    channelsCount // also: channels the API named that this list does not hold
};
enum Storage {
    storageByte,        // a byte a channel
    storageInt8888,     // one 32-bit value, the first channel in the highest byte
    storageInt8888Rev,  // one 32-bit value, the first channel in the lowest byte
    storageShort565,    // one 16-bit value, 5, 6 and 5 bits, the first in the highest
    storageShort565Rev, // the same, the first in the lowest bits
    storageFloat,       // a 32-bit float a channel
    storageUnsignedInt, // a 32-bit unsigned integer a channel
    // One 32-bit value, the first channel in the lowest 10 bits, the fourth (alpha) in the top 2.
    storageInt2101010Rev,
    storageHalf, // a 16-bit IEEE half float a channel
    storageCount
};
// As the labels name them: "BGRA", "UNSIGNED_INT_8_8_8_8_REV".
extern const char* const channelsNames[];
extern const char* const storageNames[];

// A format and type of the read as the client receives it.
struct PixelFormat {
    const char* name;  // as the command line names it
    int channels;      // Channels
    int storage;       // Storage
    int bytesPerPixel; // client bytes
    // The image the read hands over, whatever the order of its channels: formats with the same
    // one can stand in for each other ("8-bit RGBA"); depth is never a colour image.
    const char* image;
};

// The table of formats; the last entry stands for the implementation's preferred pair, which
// each API names for itself (PreferredFormat): as a row, a copy of BGRA unsigned bytes.
extern const PixelFormat pixelFormats[];
extern const int pixelFormatCount;
extern const int preferredFormat; // index of the preferred pair in pixelFormats

// An API's preferred pair as its backend's prepare names it; the run holds one for each API and
// each case's result its own API's. Until an API names one (and for an API that has none, such as
// Vulkan) it is the table's last row, which the labels call only "preferred".
struct PreferredFormat {
    bool known = false;
    // channelsCount or storageCount for one this list does not hold, which the labels then give as
    // `channelsText` or `storageText` (the API's value in hexadecimal).
    PixelFormat pair = {};
    std::string channelsText, storageText;
};
// The pair an API names: its bytes a pixel and image those of the table's row with the same
// channels and storage (for a pair outside the table, the last row's: 4 bytes, 8-bit RGBA).
PreferredFormat preferredPair(int channels, int storage, const std::string& channelsText,
                              const std::string& storageText);
// The format as a case of an API with that preferred pair reads it: the table's row, or for
// preferredFormat the pair once known.
const PixelFormat& formatOf(const PreferredFormat& preferred, int format);
// Whether the format reads the depth buffer.
bool isDepthFormat(int format);

extern const char* const loadNames[];

struct Case {
    const GraphicsApi* api = nullptr; // the API it reads through (api.h)
    int source = 0;                   // its API's source and method, by their rows
    int format = 0;
    int method = 0;
    int width = 256; // the rectangle, read at the target's lower-left corner
    int height = 256;
    int alignment = 4; // GL_PACK_ALIGNMENT
    int load = loadDraw;
};
// The same case: every dimension alike.
bool sameCase(const Case& a, const Case& b);

// One dimension's values, as chosen on the command line; empty means "as the grid has it".
// Sources and methods by name: each API takes those of its own that are named.
struct Selection {
    std::vector<std::string> sources, methods;
    std::vector<int> formats, loads;
    std::vector<Case> sizes; // width, height and alignment only
};

// A block of the grid, an API's own: the cross product of its dimensions, the sources and
// methods the API's.
struct GridBlock {
    std::vector<int> sources, formats, methods, loads;
    std::vector<Case> sizes; // width, height and alignment only
};
// What the APIs' blocks are made of: square sizes at pack alignment 4; the padded rows (255 x 255
// at alignments 1 and 4); every format; the formats of the table by their command-line names.
std::vector<Case> squareSizes(std::initializer_list<int> sides);
std::vector<Case> paddedRows();
std::vector<int> everyFormat();
std::vector<int> formatsNamed(std::initializer_list<const char*> names);

// Parses a comma-separated list of names (or "all") of one dimension into indices; false and a
// message naming the bad value otherwise.
bool parseNames(const std::string& list, const char* const names[], int count,
                std::vector<int>& values, std::string& error);
bool parseFormats(const std::string& list, std::vector<int>& values, std::string& error);
// The same for a list of names of several APIs' sources or methods, `known` in the order the
// error lists them: "all" stands for every one.
bool parseNameList(const std::string& list, const std::vector<std::string>& known,
                   std::vector<std::string>& values, std::string& error);
// Sizes are "N" (N x N, pack alignment 4), "N/A" (alignment A) or "WxH" and "WxH/A".
bool parseSizes(const std::string& list, std::vector<Case>& sizes, std::string& error);
// The user's frame, "WxH" or "WxH:FORMAT": its size in `frame`, and its format (-1 without one).
bool parseFrame(const std::string& text, Case& frame, int& format, std::string& error);

// The default grid (or the quick one): each API's blocks in the order of `apis`, as their options
// `values` shape them, each block with the dimensions `selection` names replaced by those values
// (an API's sources and methods by those of its own named); no case twice.
std::vector<Case> buildGrid(bool quick, const Selection& selection,
                            const std::vector<const GraphicsApi*>& apis,
                            const ApiOptionValues& values);

// The user's own frame (--for): every source each API reads it from, every method and pack
// alignment that lays the rows out differently, drawn and idle, at the frame's size, in every
// format that hands over the same image as `format` (every format when it is -1). Formats in
// another packing of the image than its first, and ABGR, are read by each source's first method
// only. The sources are those the APIs' options `values` give.
std::vector<Case> gridFor(const Case& frame, int format,
                          const std::vector<const GraphicsApi*>& apis,
                          const ApiOptionValues& values);

// "back BGRA/UNSIGNED_BYTE sync 256x256/4 draw": one case, in the words of the output; a case
// of an API named in labels starts with the API's name ("vulkan image RGBA/UNSIGNED_BYTE ...").
// The preferred pair as its API named it ("BGRA/UNSIGNED_BYTE(preferred)"); without one (the
// forms without `preferred`: the listing before any API is open, an API that names none, as
// Direct3D's messages), "preferred".
std::string formatLabel(const PreferredFormat& preferred, int format);
std::string formatLabel(int format);
std::string sizeLabel(const Case& c);
std::string caseLabel(const Case& c, const PreferredFormat& preferred);
std::string caseLabel(const Case& c);
// "vulkan " for a case of an API named in labels, "" for OpenGL's: what the labels start with.
std::string apiPrefix(const Case& c);
// The grid as --list prints it, one case a line.
std::string gridListing(const std::vector<Case>& cases);
