// Vulkan's row of the registry: its sources and methods, its device's option, its blocks of the
// grids, the loader and device opened and closed, and what the device says of itself.
#include "sweep/vulkan/vulkan.h"

#include "sweep/vulkan/vkrun.h"

#include <climits>

const SourceRow vulkanSourceTable[] = {{"image"}, {"linear"}};
static_assert(sizeof vulkanSourceTable / sizeof vulkanSourceTable[0] == vulkanSourceCount,
              "a row a source");

// Rows in the order of enum VulkanMethod.
const MethodRow vulkanMethodTable[] = {
    {"copy", 1, true, sourceImage, false},       {"copy-ring-2", 2, true, sourceImage, true},
    {"copy-ring-3", 3, true, sourceImage, true}, {"blit", 0, true, sourceImage, false},
    {"map", 0, true, sourceLinear, false},
};
static_assert(sizeof vulkanMethodTable / sizeof vulkanMethodTable[0] == vulkanMethodCount,
              "a row a method");

namespace {

constexpr ApiOption deviceOption() {
    ApiOption option{};
    option.name = "--vulkan-device";
    option.typeName = "N";
    option.help = "the Vulkan device, by its number in --list-devices (default 0)";
    option.kind = optionNumber;
    option.least = 0;
    option.most = INT_MAX;
    option.onlyWithItsApi = true;
    return option;
}

const ApiOption options[] = {deviceOption()};

// Its context with the device the option picks opened, which its backend's prepare fills in.
void* open(const ApiOptionValues& values, std::string& why) {
    auto* context = new VulkanContext();
    why = openVulkan(context->device, optionValue(values, options[0]).number);
    if (!why.empty()) {
        delete context;
        return nullptr;
    }
    return context;
}

void close(void* context) {
    auto* vulkan = static_cast<VulkanContext*>(context);
    closeVulkan(vulkan->device);
    delete vulkan;
}

void describe(void* context, ApiEnvironment& own, RecordEnvironment& record) {
    describeVulkan(static_cast<const VulkanContext*>(context)->device, own, record);
}

const std::vector<int> sources = {sourceImage, sourceLinear};
const std::vector<int> methods = {methodCopy, methodCopyRing2, methodCopyRing3, methodBlit,
                                  methodMap};

// Every method and format at both sizes, drawn and idle, and the ladder of the staging copies;
// the quick grid, every method once at 256 x 256. The colour formats Vulkan has a format for; the
// 3-byte ones are there to say whether the device has them.
std::vector<GridBlock> blocks(bool quick, const ApiOptionValues&) {
    if (quick) {
        return {
            {sources,
             formatsNamed({"rgba", "bgra", "rgb"}),
             methods,
             {loadDraw},
             squareSizes({256})},
        };
    }
    return {
        {sources,
         formatsNamed({"rgba", "bgra", "rgb", "bgr", "red", "rgb-565", "rgba-float"}),
         methods,
         {loadDraw},
         squareSizes({256, 1024})},
        {sources, formatsNamed({"rgba", "bgra"}), methods, {loadIdle}, squareSizes({256, 1024})},
        {{sourceImage},
         formatsNamed({"rgba"}),
         {methodCopy, methodCopyRing2},
         {loadDraw},
         squareSizes({1, 16, 64, 256, 512, 1024})},
    };
}

std::vector<int> frameSources(const ApiOptionValues&) {
    return sources;
}

// Vulkan's row, field by field.
constexpr GraphicsApi vulkanRow() {
    GraphicsApi row{};
    row.name = "vulkan";
    row.title = "Vulkan";
    row.namedInLabels = true;
    row.byDefault = true;
    row.sources = vulkanSourceTable;
    row.sourceCount = vulkanSourceCount;
    row.methods = vulkanMethodTable;
    row.methodCount = vulkanMethodCount;
    row.options = options;
    row.optionCount = sizeof options / sizeof options[0];
    row.help =
        "Where the machine has Vulkan (--api), its paths run beside OpenGL's without a window: the "
        "frame drawn into an image, then copied into a staging buffer (copy, copy-ring-2, "
        "copy-ring-3: mapped a frame or two later), blitted into a linear image that converts the "
        "format (blit), or drawn into a linear image read in place (map); rows from the top down, "
        "every read checked, the GPU's copy timed apart from the CPU's map and memcpy.";
    row.devicesHelp = "Vulkan's (number, name, type, driver, version)";
    row.listDevices = listVulkanDevices;
    row.open = open;
    row.close = close;
    row.blocks = blocks;
    row.frameSources = frameSources;
    row.describe = describe;
    row.backend = &vulkanBackend;
    row.readsAs = vulkanReadsAs;
    return row;
}

} // namespace

constexpr GraphicsApi vulkanApi = vulkanRow();
