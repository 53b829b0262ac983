// Vulkan as the sweep's backend: the grid's formats in Vulkan's words, what keeps a case from
// running on the device, a case's run made and released, the context made and freed, and its row.
#include "sweep/vulkan/vulkan.h"

#include "sweep/vulkan/vkrun.h"

#include <algorithm>

namespace {

// Vulkan's format for each of the grid's pairs of channels and storage that it has one for.
struct FormatRow {
    int channels;
    int storage;
    VkFormat format;
};
const FormatRow formatRows[] = {
    {channelsRgba, storageByte, VK_FORMAT_R8G8B8A8_UNORM},
    {channelsBgra, storageByte, VK_FORMAT_B8G8R8A8_UNORM},
    // The same bytes as BGRA ones on a little-endian machine.
    {channelsBgra, storageInt8888Rev, VK_FORMAT_B8G8R8A8_UNORM},
    {channelsRgb, storageByte, VK_FORMAT_R8G8B8_UNORM},
    {channelsBgr, storageByte, VK_FORMAT_B8G8R8_UNORM},
    {channelsRed, storageByte, VK_FORMAT_R8_UNORM},
    {channelsRgb, storageShort565, VK_FORMAT_R5G6B5_UNORM_PACK16},
    {channelsRgba, storageFloat, VK_FORMAT_R32G32B32A32_SFLOAT},
};

VkFormat vulkanFormat(const PixelFormat& f) {
    for (const FormatRow& row : formatRows) {
        if (row.channels == f.channels && row.storage == f.storage) {
            return row.format;
        }
    }
    return VK_FORMAT_UNDEFINED;
}

// The blit's source: what a swapchain most often has, converted by the blit to the case's format.
const VkFormat blitSourceFormat = VK_FORMAT_B8G8R8A8_UNORM;

} // namespace

int vulkanReadsAs(int format) {
    const VkFormat own =
        format < preferredFormat ? vulkanFormat(pixelFormats[format]) : VK_FORMAT_UNDEFINED;
    for (int f = 0; f < format && own != VK_FORMAT_UNDEFINED; ++f) {
        if (vulkanFormat(pixelFormats[f]) == own) {
            return f;
        }
    }
    return format;
}

const char* formatName(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
        return "VK_FORMAT_R8G8B8A8_UNORM";
    case VK_FORMAT_B8G8R8A8_UNORM:
        return "VK_FORMAT_B8G8R8A8_UNORM";
    case VK_FORMAT_R8G8B8_UNORM:
        return "VK_FORMAT_R8G8B8_UNORM";
    case VK_FORMAT_B8G8R8_UNORM:
        return "VK_FORMAT_B8G8R8_UNORM";
    case VK_FORMAT_R8_UNORM:
        return "VK_FORMAT_R8_UNORM";
    case VK_FORMAT_R5G6B5_UNORM_PACK16:
        return "VK_FORMAT_R5G6B5_UNORM_PACK16";
    case VK_FORMAT_R32G32B32A32_SFLOAT:
        return "VK_FORMAT_R32G32B32A32_SFLOAT";
    default:
        return "VK_FORMAT_UNDEFINED";
    }
}

namespace {

// Whether the device can do `features` with the format in that tiling.
bool formatHas(const VulkanDevice& vk, VkFormat format, VkImageTiling tiling,
               VkFormatFeatureFlags features) {
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(vk.physical, format, &properties);
    const VkFormatFeatureFlags has = tiling == VK_IMAGE_TILING_LINEAR
                                         ? properties.linearTilingFeatures
                                         : properties.optimalTilingFeatures;
    return (has & features) == features;
}

// Why the device cannot draw the case's image and copy, blit or map it, or "".
std::string drawProblem(const CaseRun& run) {
    const VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    const VkImageTiling tiling = isMap(run) ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    const VkFormat drawn = isBlit(run) ? blitSourceFormat : vr.format;
    VkFormatFeatureFlags needs = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    if (isBlit(run)) {
        needs |= VK_FORMAT_FEATURE_BLIT_SRC_BIT;
    } else if (!isMap(run)) {
        needs |= VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    }
    if (!formatHas(vk, drawn, tiling, needs)) {
        return std::string("the device cannot draw to ") + formatName(drawn) +
               (isBlit(run)  ? " and blit from it"
                : isMap(run) ? ""
                             : " and copy from it") +
               (tiling == VK_IMAGE_TILING_LINEAR ? " in linear tiling" : " in optimal tiling");
    }
    if (isBlit(run) &&
        !formatHas(vk, vr.format, VK_IMAGE_TILING_LINEAR, VK_FORMAT_FEATURE_BLIT_DST_BIT)) {
        return std::string("the device cannot blit into ") + formatName(vr.format) +
               " in linear tiling";
    }
    return "";
}

// Why the case's rows or size do not fit the device's buffers and images, or "".
std::string sizeProblem(const CaseRun& run) {
    const VulkanDevice& vk = vulkanDeviceOf(run);
    const Case& c = run.c;
    const int bpp = formatOf(run).bytesPerPixel;
    if (run.ringSize > 0 && run.layout.rowBytes % static_cast<std::size_t>(bpp) != 0) {
        return "a staging row of " + std::to_string(run.layout.rowBytes) +
               " bytes is not a whole number of " + std::to_string(bpp) +
               "-byte texels: Vulkan counts a buffer's rows in texels";
    }
    const auto largest = static_cast<int>(vk.properties.limits.maxImageDimension2D);
    if (c.width > largest || c.height > largest) {
        return "the device's images are " + std::to_string(largest) + " wide at most";
    }
    return "";
}

// Why the case cannot run on this device before anything is made, or "".
std::string caseProblem(const CaseRun& run) {
    const Case& c = run.c;
    if (isDepthFormat(c.format)) {
        return "Vulkan's frame here has no depth buffer: depth is read through OpenGL";
    }
    if (vulkanOf(run).format == VK_FORMAT_UNDEFINED) {
        return "Vulkan has no format that hands over " + formatLabel(run.preferred, c.format);
    }
    const std::string problem = drawProblem(run);
    return problem.empty() ? sizeProblem(run) : problem;
}

// The drawn image (linear for map, in optimal tiling otherwise), the blit's linear image and the
// staging buffers; "" or why not.
std::string makeImages(CaseRun& run, VkFormat drawnFormat) {
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    const Case& c = run.c;
    std::string problem;
    if (isMap(run)) {
        problem = makeImage(vk, vr.drawn, drawnFormat, c.width, c.height, VK_IMAGE_TILING_LINEAR,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    } else {
        problem = makeImage(vk, vr.drawn, drawnFormat, c.width, c.height, VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    }
    if (problem.empty() && isBlit(run)) {
        problem = makeImage(vk, vr.linear, vr.format, c.width, c.height, VK_IMAGE_TILING_LINEAR,
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    }
    for (int s = 0; s < run.ringSize && problem.empty(); ++s) {
        problem =
            makeBuffer(vk, vr.staging[s], run.layout.totalBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    }
    return problem;
}

// The framebuffer the pipeline's render pass draws into the drawn image; "" or why not.
std::string makeFramebuffer(CaseRun& run) {
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    VkFramebufferCreateInfo framebuffer{};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer.renderPass = vr.pipeline->pass;
    framebuffer.attachmentCount = 1;
    framebuffer.pAttachments = &vr.drawn.view;
    framebuffer.width = static_cast<std::uint32_t>(run.c.width);
    framebuffer.height = static_cast<std::uint32_t>(run.c.height);
    framebuffer.layers = 1;
    const VkResult result = vkCreateFramebuffer(vk.device, &framebuffer, nullptr, &vr.framebuffer);
    if (result != VK_SUCCESS) {
        vr.framebuffer = VK_NULL_HANDLE;
        return "vkCreateFramebuffer failed: " + resultName(result);
    }
    return "";
}

// A command buffer and fence a slot, and two timestamps a slot around the copy or blit where the
// queue has timestamps (a mapped image has no copy to time).
void makeSlots(CaseRun& run) {
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    for (int s = 0; s < vr.slots; ++s) {
        vr.commands[s] = newCommands(vk);
        vr.fences[s] = newFence(vk);
    }
    if (vk.timestampBits > 0 && !isMap(run)) {
        VkQueryPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        pool.queryType = VK_QUERY_TYPE_TIMESTAMP;
        pool.queryCount = static_cast<std::uint32_t>(2 * vr.slots);
        if (vkCreateQueryPool(vk.device, &pool, nullptr, &vr.queries) != VK_SUCCESS) {
            vr.queries = VK_NULL_HANDLE;
        }
    }
}

// What the case draws with, kept in the context: the frame images of its size and the pipeline
// for the format drawn and the layout its read wants; "" or why not.
std::string usePipelineAndFrames(VulkanContext& vulkan, const CaseRun& run, VkFormat drawnFormat) {
    VulkanRun& vr = vulkanOf(run);
    std::string problem = useFrameImages(vulkan, run.c.width, run.c.height, vr.frames);
    if (problem.empty()) {
        problem =
            usePipeline(vulkan, drawnFormat,
                        isMap(run) ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        vr.pipeline);
    }
    return problem;
}

// Makes the case's images, buffers, command buffers and fences; "" or why it cannot run.
std::string make(void* context, CaseRun& run) {
    run.own = new VulkanRun();
    VulkanRun& vr = vulkanOf(run);
    VulkanContext& vulkan = *static_cast<VulkanContext*>(context);
    vr.shared = &vulkan.shared;
    vr.device = &vulkan.device;
    run.target.depthBits = 0;
    run.target.rowsFromTop = true;
    vr.format = vulkanFormat(formatOf(run));
    vr.slots = std::max(1, run.ringSize);
    std::string problem = caseProblem(run);
    const VkFormat drawnFormat = isBlit(run) ? blitSourceFormat : vr.format;
    if (problem.empty()) {
        problem = makeImages(run, drawnFormat);
    }
    if (problem.empty()) {
        problem = usePipelineAndFrames(vulkan, run, drawnFormat);
    }
    if (problem.empty()) {
        problem = makeFramebuffer(run);
    }
    if (!problem.empty()) {
        return problem;
    }
    makeSlots(run);
    fillStaging(run);
    if (run.c.load == loadIdle) {
        // The frame is drawn once; each read reads it again.
        beginCommands(vr.commands[0]);
        recordDraw(run, vr.commands[0], 0);
        problem = submitAndWait(vulkan.device, vr.commands[0], vr.fences[0]);
    }
    return problem;
}

void releaseRun(CaseRun& run) {
    if (run.own == nullptr) {
        return;
    }
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    drain(run);
    for (int s = 0; s < 3; ++s) {
        if (vr.fences[s] != VK_NULL_HANDLE) {
            vkDestroyFence(vk.device, vr.fences[s], nullptr);
        }
        if (vr.commands[s] != VK_NULL_HANDLE) {
            vkFreeCommandBuffers(vk.device, vk.pool, 1, &vr.commands[s]);
        }
        freeBuffer(vk, vr.staging[s]);
    }
    if (vr.queries != VK_NULL_HANDLE) {
        vkDestroyQueryPool(vk.device, vr.queries, nullptr);
    }
    if (vr.framebuffer != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(vk.device, vr.framebuffer, nullptr);
    }
    freeImage(vk, vr.drawn);
    freeImage(vk, vr.linear);
    delete &vr;
    run.own = nullptr;
}

// Vulkan binds nothing: a case's images, buffers and fences live beside any other's.
bool canRunBeside(const Case&) {
    return true;
}

// Vulkan has no preferred pair of its own: its preferred cases read the table's row. The context
// is the one its row's open made, with the device, filled in.
void* prepare(void* opened, PreferredFormat&) {
    auto* context = static_cast<VulkanContext*>(opened);
    prepareShared(context->device, context->shared);
    return context;
}

std::string noError() {
    return "";
}

void releaseAll(void* context) {
    auto* vulkan = static_cast<VulkanContext*>(context);
    if (vulkan->device.device != VK_NULL_HANDLE) {
        releaseContext(*vulkan);
        closeVulkan(vulkan->device);
    }
    delete vulkan;
}

// Vulkan's cases, field by field: each call's failure goes to the run, and nothing stays bound.
constexpr SweepBackend vulkanBackendRow() {
    SweepBackend row{};
    row.api = "vulkan";
    row.prepare = prepare;
    row.canRunBeside = canRunBeside;
    row.takeError = noError;
    row.release = releaseAll;
    row.make = make;
    row.frame = recordAndRead;
    row.refill = refillStaging;
    row.finish = drain;
    row.takeSplit = takeSplit;
    row.releaseRun = releaseRun;
    return row;
}

} // namespace

constexpr SweepBackend vulkanBackend = vulkanBackendRow();
