// The sweep's cases: their dimensions, the default and --quick grids, and the case names.
#pragma once

#include <string>
#include <vector>

// The graphics APIs a case can read through; each source belongs to one.
enum Api { apiGl, apiVulkan, apiCount };
extern const char* const apiNames[]; // "gl", "vulkan"

// OpenGL's sources first, then Vulkan's. pbuffer: an EGL pbuffer surface, the headless
// counterpart of the window's buffers. image: a Vulkan image in optimal tiling, drawn to; linear:
// one in linear tiling, drawn to and mapped.
enum Source {
    sourceBack,
    sourceFront,
    sourceFbo,
    sourceTexture,
    sourceMultisample,
    sourcePbuffer,
    sourceImage,
    sourceLinear,
    sourceCount
};
// OpenGL's methods first, then Vulkan's (copy: vkCmdCopyImageToBuffer into a staging buffer;
// blit: vkCmdBlitImage into a linear image; map: the linear source mapped).
enum Method {
    methodSync,
    methodPbo,
    methodRing2,
    methodRing3,
    methodGetBuffer,
    methodGetTex,
    methodCopy,
    methodCopyRing2,
    methodCopyRing3,
    methodBlit,
    methodMap,
    methodCount
};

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

// The table of formats; the last entry is the implementation's preferred pair, filled in once the
// API has answered (setPreferredFormat), and until then a copy of BGRA unsigned bytes.
extern PixelFormat pixelFormats[];
extern const int pixelFormatCount;
extern const int preferredFormat; // index of the preferred pair in pixelFormats
// The API's preferred pair; channelsCount or storageCount for one this list does not hold, which
// the labels then give as `channelsText` or `storageText` (the API's value in hexadecimal).
void setPreferredFormat(int channels, int storage, const std::string& channelsText,
                        const std::string& storageText);
// Whether the format reads the depth buffer.
bool isDepthFormat(int format);

extern const char* const sourceNames[];
// The API each source belongs to, in the order of enum Source.
extern const int sourceApis[];
// The ways of handing a read to the client, a row each: what each needs and what it is for.
struct MethodEntry {
    const char* name;  // as the command line names it
    int buffers;       // buffers read into, a ring when more than one; 0: client memory or mapped
    bool needsFences;  // waits on a fence before it maps an earlier frame
    int api;           // the API whose sources it reads
    int source;        // the one source it reads (gettex: the texture's; map: the linear image's),
                       // or -1 for any of its API's but those
    bool asynchronous; // meant to let the CPU go on while the API copies
};
extern const MethodEntry methodTable[];
// Whether the method reads that source: the same API, and the source it needs.
bool methodReads(int method, int source);

extern const char* const loadNames[];

struct Case {
    int source = sourceBack;
    int format = 0;
    int method = methodSync;
    int width = 256; // the rectangle, read at the target's lower-left corner
    int height = 256;
    int alignment = 4; // GL_PACK_ALIGNMENT
    int load = loadDraw;
};

// A case's API: its source's.
int caseApi(const Case& c);

// One dimension's values, as chosen on the command line; empty means "as the grid has it".
struct Selection {
    std::vector<int> apis, sources, formats, methods, loads;
    std::vector<Case> sizes; // width, height and alignment only
};

// Parses a comma-separated list of names (or "all") of one dimension into indices; false and a
// message naming the bad value otherwise.
bool parseNames(const std::string& list, const char* const names[], int count,
                std::vector<int>& values, std::string& error);
bool parseFormats(const std::string& list, std::vector<int>& values, std::string& error);
bool parseMethods(const std::string& list, std::vector<int>& values, std::string& error);
// Sizes are "N" (N x N, pack alignment 4), "N/A" (alignment A) or "WxH" and "WxH/A".
bool parseSizes(const std::string& list, std::vector<Case>& sizes, std::string& error);
// The user's frame, "WxH" or "WxH:FORMAT": its size in `frame`, and its format (-1 without one).
bool parseFrame(const std::string& text, Case& frame, int& format, std::string& error);

// The default grid (or the quick one), each of its blocks with the dimensions `selection` names
// replaced by those values; no case twice. `mainSource` is what the blocks of formats, methods,
// sizes and padding read: the window's back buffer, or without a window the pbuffer. Only the
// cases of the APIs `selection` names (every API when none).
std::vector<Case> buildGrid(bool quick, const Selection& selection, int mainSource = sourceBack);

// The user's own frame (--for): every source, method and pack alignment that lays the rows out
// differently, drawn and idle, at the frame's size, in every format that hands over the same
// image as `format` (every format when it is -1), through the APIs `apis` (every one when empty).
std::vector<Case> gridFor(const Case& frame, int format, int mainSource = sourceBack,
                          const std::vector<int>& apis = {});

// "back BGRA/UNSIGNED_BYTE sync 256x256/4 draw": one case, in the words of the output; a case
// of an API other than OpenGL starts with the API's name ("vulkan image RGBA/UNSIGNED_BYTE ...").
std::string formatLabel(int format);
std::string sizeLabel(const Case& c);
std::string caseLabel(const Case& c);
// "vulkan " for a case of Vulkan's, "" for OpenGL's: what the labels start with.
std::string apiPrefix(const Case& c);
// The grid as --list prints it, one case a line.
std::string gridListing(const std::vector<Case>& cases);
