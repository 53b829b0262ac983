// One case on Vulkan's side: the frame drawn into an image, read back by a staging copy, a ring of
// them, a blit into a linear image or the linear image mapped, timed and checked.
#include "sweep/vulkan/vulkan.h"
#include "sweep/vulkan/device.h"

#include "sweep/core/measuring/duel.h"
#include "sweep/core/measuring/checks.h"

#include "frame_frag.h"
#include "frame_vert.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

// A fence that is not signalled after this long counts as a hung read (nanoseconds).
static const std::uint64_t fenceTimeout = 10000000000ull;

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

VkFormat vulkanFormat(int format) {
    const PixelFormat& f = pixelFormats[format];
    for (const FormatRow& row : formatRows) {
        if (row.channels == f.channels && row.storage == f.storage) {
            return row.format;
        }
    }
    return VK_FORMAT_UNDEFINED;
}

// The blit's source: what a swapchain most often has, converted by the blit to the case's format.
const VkFormat blitSourceFormat = VK_FORMAT_B8G8R8A8_UNORM;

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

// Whether the device can do `features` with the format in that tiling.
bool formatHas(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags features) {
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(vk.physical, format, &properties);
    const VkFormatFeatureFlags has = tiling == VK_IMAGE_TILING_LINEAR
                                         ? properties.linearTilingFeatures
                                         : properties.optimalTilingFeatures;
    return (has & features) == features;
}

// An image and its memory; mapped where the CPU reads it.
struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    std::uint32_t memoryType = 0;
    unsigned char* mapped = nullptr; // the first pixel, at the subresource's offset
    VkDeviceSize rowPitch = 0;
};

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint32_t memoryType = 0;
    unsigned char* mapped = nullptr;
};

std::string allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags flags, bool cached,
                     VkDeviceMemory& memory, std::uint32_t& type) {
    const int chosen = memoryTypeFor(needs.memoryTypeBits, flags, cached);
    if (chosen < 0) {
        return "no memory type that is " + memoryFlagsText(flags);
    }
    type = static_cast<std::uint32_t>(chosen);
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = needs.size;
    info.memoryTypeIndex = type;
    const VkResult result = vkAllocateMemory(vk.device, &info, nullptr, &memory);
    if (result != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return "vkAllocateMemory failed: " + resultName(result);
    }
    return "";
}

// An image of `format` and the case's size; host-visible and mapped when linear.
std::string makeImage(Image& image, VkFormat format, int width, int height, VkImageTiling tiling,
                      VkImageUsageFlags usage) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = tiling;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult result = vkCreateImage(vk.device, &info, nullptr, &image.image);
    if (result != VK_SUCCESS) {
        image.image = VK_NULL_HANDLE;
        return std::string("vkCreateImage of ") + formatName(format) +
               " failed: " + resultName(result);
    }
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(vk.device, image.image, &needs);
    const bool linear = tiling == VK_IMAGE_TILING_LINEAR;
    std::string problem = allocate(
        needs, linear ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
        linear, image.memory, image.memoryType);
    if (problem.empty()) {
        result = vkBindImageMemory(vk.device, image.image, image.memory, 0);
        if (result != VK_SUCCESS) {
            problem = "vkBindImageMemory failed: " + resultName(result);
        }
    }
    if (problem.empty() && linear) {
        VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout;
        vkGetImageSubresourceLayout(vk.device, image.image, &subresource, &layout);
        void* mapped = nullptr;
        result = vkMapMemory(vk.device, image.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (result != VK_SUCCESS) {
            problem = "vkMapMemory of the linear image failed: " + resultName(result);
        } else {
            image.mapped = static_cast<unsigned char*>(mapped) + layout.offset;
            image.rowPitch = layout.rowPitch;
        }
    }
    if (problem.empty() &&
        (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)) != 0) {
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        result = vkCreateImageView(vk.device, &view, nullptr, &image.view);
        if (result != VK_SUCCESS) {
            image.view = VK_NULL_HANDLE;
            problem = "vkCreateImageView failed: " + resultName(result);
        }
    }
    return problem;
}

void freeImage(Image& image) {
    if (image.view != VK_NULL_HANDLE) {
        vkDestroyImageView(vk.device, image.view, nullptr);
    }
    if (image.image != VK_NULL_HANDLE) {
        vkDestroyImage(vk.device, image.image, nullptr);
    }
    if (image.memory != VK_NULL_HANDLE) {
        vkFreeMemory(vk.device, image.memory, nullptr);
    }
    image = Image();
}

std::string makeBuffer(Buffer& buffer, VkDeviceSize bytes, VkBufferUsageFlags usage) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(vk.device, &info, nullptr, &buffer.buffer);
    if (result != VK_SUCCESS) {
        buffer.buffer = VK_NULL_HANDLE;
        return "vkCreateBuffer failed: " + resultName(result);
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(vk.device, buffer.buffer, &needs);
    std::string problem = allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, true, buffer.memory,
                                   buffer.memoryType);
    if (problem.empty()) {
        result = vkBindBufferMemory(vk.device, buffer.buffer, buffer.memory, 0);
        void* mapped = nullptr;
        if (result == VK_SUCCESS) {
            result = vkMapMemory(vk.device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        }
        if (result != VK_SUCCESS) {
            problem = "binding or mapping a staging buffer failed: " + resultName(result);
        }
        buffer.mapped = static_cast<unsigned char*>(mapped);
    }
    return problem;
}

void freeBuffer(Buffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(vk.device, buffer.buffer, nullptr);
    }
    if (buffer.memory != VK_NULL_HANDLE) {
        vkFreeMemory(vk.device, buffer.memory, nullptr);
    }
    buffer = Buffer();
}

// What the CPU is about to read, or has written, through a mapping made visible to it or to the
// device where the memory is not coherent (or is treated as not): `call` is
// vkInvalidateMappedMemoryRanges before a read, vkFlushMappedMemoryRanges after a write.
void syncMapped(VkDeviceMemory memory, std::uint32_t type, PFN_vkFlushMappedMemoryRanges call) {
    if (needsInvalidate(type)) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = memory;
        range.size = VK_WHOLE_SIZE;
        call(vk.device, 1, &range);
    }
}

VkCommandBuffer newCommands() {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = vk.pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(vk.device, &info, &commands);
    return commands;
}

void beginCommands(VkCommandBuffer commands) {
    vkResetCommandBuffer(commands, 0);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
}

VkResult submit(VkCommandBuffer commands, VkFence fence) {
    vkEndCommandBuffer(commands);
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.commandBufferCount = 1;
    info.pCommandBuffers = &commands;
    return vkQueueSubmit(vk.queue, 1, &info, fence);
}

void imageBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                  VkPipelineStageFlags fromStage, VkAccessFlags fromAccess,
                  VkPipelineStageFlags toStage, VkAccessFlags toAccess) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = fromAccess;
    barrier.dstAccessMask = toAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, fromStage, toStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// What every case shares: the shaders, the sampler and the layouts of the frame's descriptor.
struct Shared {
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkCommandBuffer upload = VK_NULL_HANDLE;
    VkFence uploadFence = VK_NULL_HANDLE;
};
Shared shared;

// The frame images of one size, made once, each with its descriptor set.
struct FrameImages {
    std::vector<Image> images; // frameImages of them
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> sets;
};
std::map<std::pair<int, int>, FrameImages> frameImageSets;

// A render pass and pipeline for each format drawn to and the layout the frame is left in.
struct Pipeline {
    VkRenderPass pass = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};
std::map<std::pair<VkFormat, VkImageLayout>, Pipeline> pipelines;

VkShaderModule shaderModule(const std::uint32_t* code, std::size_t bytes) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = bytes;
    info.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(vk.device, &info, nullptr, &module);
    return module;
}

void prepareShared() {
    shared.vertex = shaderModule(frame_vert_spv, sizeof frame_vert_spv);
    shared.fragment = shaderModule(frame_frag_spv, sizeof frame_frag_spv);
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    vkCreateSampler(vk.device, &sampler, nullptr, &shared.sampler);
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo setLayout{};
    setLayout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setLayout.bindingCount = 1;
    setLayout.pBindings = &binding;
    vkCreateDescriptorSetLayout(vk.device, &setLayout, nullptr, &shared.setLayout);
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &shared.setLayout;
    vkCreatePipelineLayout(vk.device, &layout, nullptr, &shared.pipelineLayout);
    shared.upload = newCommands();
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    vkCreateFence(vk.device, &fence, nullptr, &shared.uploadFence);
}

// Submits one-off commands and waits for them.
std::string submitAndWait(VkCommandBuffer commands, VkFence fence) {
    vkResetFences(vk.device, 1, &fence);
    VkResult result = submit(commands, fence);
    if (result == VK_SUCCESS) {
        result = vkWaitForFences(vk.device, 1, &fence, VK_TRUE, fenceTimeout);
    }
    return result == VK_SUCCESS ? ""
                                : "a submission of setup commands failed: " + resultName(result);
}

// The frame images of a size: the pattern's, uploaded through a staging buffer, left for the
// fragment shader to read.
std::string useFrameImages(int width, int height, const FrameImages*& out) {
    FrameImages& set = frameImageSets[{width, height}];
    out = &set;
    if (set.pool != VK_NULL_HANDLE) {
        return "";
    }
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                              static_cast<std::uint32_t>(frameImages)};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = static_cast<std::uint32_t>(frameImages);
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    VkResult result = vkCreateDescriptorPool(vk.device, &poolInfo, nullptr, &set.pool);
    if (result != VK_SUCCESS) {
        frameImageSets.erase({width, height});
        out = nullptr;
        return "vkCreateDescriptorPool failed: " + resultName(result);
    }
    set.images.assign(static_cast<std::size_t>(frameImages), Image());
    set.sets.assign(static_cast<std::size_t>(frameImages), VK_NULL_HANDLE);
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * 4;
    Buffer staging;
    std::string problem = makeBuffer(staging, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    for (int f = 0; f < frameImages && problem.empty(); ++f) {
        Image& image = set.images[f];
        problem = makeImage(image, VK_FORMAT_R8G8B8A8_UNORM, width, height, VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
        if (!problem.empty()) {
            break;
        }
        const std::vector<unsigned char> pattern = patternImage(width, height, f);
        std::memcpy(staging.mapped, pattern.data(), pattern.size());
        syncMapped(staging.memory, staging.memoryType, vkFlushMappedMemoryRanges);
        beginCommands(shared.upload);
        imageBarrier(shared.upload, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                     VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                              1};
        vkCmdCopyBufferToImage(shared.upload, staging.buffer, image.image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        imageBarrier(shared.upload, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                     VK_ACCESS_SHADER_READ_BIT);
        problem = submitAndWait(shared.upload, shared.uploadFence);
        if (!problem.empty()) {
            break;
        }
        VkDescriptorSetAllocateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = set.pool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &shared.setLayout;
        vkAllocateDescriptorSets(vk.device, &setInfo, &set.sets[f]);
        VkDescriptorImageInfo described{shared.sampler, image.view,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set.sets[f];
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &described;
        vkUpdateDescriptorSets(vk.device, 1, &write, 0, nullptr);
    }
    freeBuffer(staging);
    if (!problem.empty()) {
        // Made again, whole, by the next case of the size.
        for (Image& image : set.images) {
            freeImage(image);
        }
        vkDestroyDescriptorPool(vk.device, set.pool, nullptr);
        frameImageSets.erase({width, height});
        out = nullptr;
    }
    return problem;
}

// The render pass that draws a frame into `format` and leaves it in `finalLayout`, and its
// pipeline: the rectangle, no vertex buffers, no blending.
std::string usePipeline(VkFormat format, VkImageLayout finalLayout, const Pipeline*& out) {
    Pipeline& p = pipelines[{format, finalLayout}];
    out = &p;
    if (p.pipeline != VK_NULL_HANDLE) {
        return "";
    }
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // The rectangle covers every pixel: nothing of the last frame is kept or cleared.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = finalLayout;
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    // The last frame's copy, blit or draw is done with the image before this one draws; this
    // one's draw is done before the copy or blit that follows it.
    VkSubpassDependency dependencies[2] = {};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask =
        VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 2;
    passInfo.pDependencies = dependencies;
    VkResult result = vkCreateRenderPass(vk.device, &passInfo, nullptr, &p.pass);
    if (result != VK_SUCCESS) {
        pipelines.erase({format, finalLayout});
        out = nullptr;
        return "vkCreateRenderPass failed: " + resultName(result);
    }
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = shared.vertex;
    stages[0].pName = "main";
    stages[1] = stages[0];
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = shared.fragment;
    VkPipelineVertexInputStateCreateInfo vertices{};
    vertices.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                     VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertices;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = shared.pipelineLayout;
    info.renderPass = p.pass;
    result = vkCreateGraphicsPipelines(vk.device, VK_NULL_HANDLE, 1, &info, nullptr, &p.pipeline);
    if (result != VK_SUCCESS) {
        vkDestroyRenderPass(vk.device, p.pass, nullptr);
        pipelines.erase({format, finalLayout});
        out = nullptr;
        return "vkCreateGraphicsPipelines failed: " + resultName(result);
    }
    return "";
}

// Everything one case holds while it runs. Staging buffers and their command buffers and fences
// are a slot each: one for copy, blit and map, the ring's size for a ring.
struct Run {
    Case c;
    Layout layout;
    Target target;
    VkFormat format = VK_FORMAT_UNDEFINED; // the client's bytes
    Image drawn;                           // the frame's target
    Image linear;                          // the blit's destination
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    const Pipeline* pipeline = nullptr;
    const FrameImages* frames = nullptr;
    Buffer staging[3];
    VkCommandBuffer commands[3] = {};
    VkFence fences[3] = {};
    bool pending[3] = {};
    VkQueryPool queries = VK_NULL_HANDLE; // two timestamps a slot, around the copy or blit
    int slots = 1;
    int ringSize = 0; // staging buffers of a ring, 1 for copy, 0 for blit and map
    long long frame = 0;
    long long ringStart = 0;
    long long mappedFrame = -1;
    std::vector<unsigned char> destination;
    double blocked = 0.0;
    double gpuCopy = 0.0;
    long long gpuCopies = 0;
    double hostCopy = 0.0;
    bool copyAll = false;
    std::string wrongFrame;
    std::string problem; // a failed call during the timed frames
};

long long frameShown(const Run& run, long long frame) {
    return run.c.load == loadIdle ? 0 : frame;
}

bool isBlit(const Run& run) {
    return run.c.method == methodBlit;
}
bool isMap(const Run& run) {
    return run.c.method == methodMap;
}

// The frame drawn into the target, left where the copy, the blit or the CPU reads it.
void recordDraw(Run& run, VkCommandBuffer commands, long long frame) {
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = run.pipeline->pass;
    begin.framebuffer = run.framebuffer;
    begin.renderArea.extent = {static_cast<std::uint32_t>(run.c.width),
                               static_cast<std::uint32_t>(run.c.height)};
    vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, run.pipeline->pipeline);
    const VkDescriptorSet set = run.frames->sets[frame % frameImages];
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, shared.pipelineLayout, 0, 1,
                            &set, 0, nullptr);
    const VkViewport viewport{
        0.0f, 0.0f, static_cast<float>(run.c.width), static_cast<float>(run.c.height), 0.0f, 1.0f};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    vkCmdSetScissor(commands, 0, 1, &begin.renderArea);
    vkCmdDraw(commands, 4, 1, 0, 0);
    vkCmdEndRenderPass(commands);
    if (isMap(run)) {
        // The CPU reads the linear target once the fence is signalled.
        imageBarrier(commands, run.drawn.image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL,
                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                     VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                     VK_ACCESS_HOST_READ_BIT);
    }
}

// The copy into the staging buffer of `slot`, or the blit into the linear image, between two
// timestamps.
void recordRead(Run& run, VkCommandBuffer commands, int slot) {
    const bool timed = run.queries != VK_NULL_HANDLE;
    const auto first = static_cast<std::uint32_t>(2 * slot);
    if (timed) {
        vkCmdWriteTimestamp(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, run.queries, first);
    }
    if (isBlit(run)) {
        imageBarrier(commands, run.linear.image, VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                     VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT);
        VkImageBlit region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = region.srcSubresource;
        region.srcOffsets[1] = {run.c.width, run.c.height, 1};
        region.dstOffsets[1] = region.srcOffsets[1];
        vkCmdBlitImage(commands, run.drawn.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       run.linear.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region,
                       VK_FILTER_NEAREST);
        imageBarrier(commands, run.linear.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                     VK_ACCESS_HOST_READ_BIT);
    } else {
        // The staging rows are the client's: padded to the pack alignment, as a count of texels.
        VkBufferImageCopy region{};
        region.bufferRowLength =
            static_cast<std::uint32_t>(run.layout.rowBytes) /
            static_cast<std::uint32_t>(pixelFormats[run.c.format].bytesPerPixel);
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {static_cast<std::uint32_t>(run.c.width),
                              static_cast<std::uint32_t>(run.c.height), 1};
        vkCmdCopyImageToBuffer(commands, run.drawn.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               run.staging[slot].buffer, 1, &region);
        VkBufferMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = run.staging[slot].buffer;
        barrier.size = VK_WHOLE_SIZE;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                             0, 0, nullptr, 1, &barrier, 0, nullptr);
    }
    if (timed) {
        vkCmdWriteTimestamp(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, run.queries, first + 1);
    }
}

// Waits for the slot's submission; false (the run's problem set) when it failed or hung.
bool waitFor(Run& run, int slot) {
    if (!run.pending[slot]) {
        return true;
    }
    const VkResult result = vkWaitForFences(vk.device, 1, &run.fences[slot], VK_TRUE, fenceTimeout);
    run.pending[slot] = false;
    if (result != VK_SUCCESS) {
        run.problem = "waiting for a frame's fence: " + resultName(result);
        return false;
    }
    if (run.queries != VK_NULL_HANDLE) {
        std::uint64_t stamps[2] = {0, 0};
        if (vkGetQueryPoolResults(vk.device, run.queries, static_cast<std::uint32_t>(2 * slot), 2,
                                  sizeof stamps, stamps, sizeof stamps[0],
                                  VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
            const std::uint64_t mask =
                vk.timestampBits >= 64 ? ~0ull : (1ull << vk.timestampBits) - 1;
            const std::uint64_t ticks = (stamps[1] - stamps[0]) & mask;
            run.gpuCopy += static_cast<double>(ticks) *
                           static_cast<double>(vk.properties.limits.timestampPeriod) * 1e-9;
            ++run.gpuCopies;
        }
    }
    return true;
}

std::size_t copyBytes(const Run& run) {
    return run.copyAll ? run.layout.totalBytes : run.layout.imageBytes;
}

// The CPU's side of a read: the mapped bytes made visible and copied into the client's rows.
void copyOut(Run& run, int slot) {
    const double start = clockSeconds();
    if (run.ringSize > 0) {
        const Buffer& staging = run.staging[slot];
        syncMapped(staging.memory, staging.memoryType, vkInvalidateMappedMemoryRanges);
        run.blocked += clockSeconds() - start;
        std::memcpy(run.destination.data(), staging.mapped, copyBytes(run));
    } else {
        const Image& image = isBlit(run) ? run.linear : run.drawn;
        syncMapped(image.memory, image.memoryType, vkInvalidateMappedMemoryRanges);
        run.blocked += clockSeconds() - start;
        const std::size_t row = static_cast<std::size_t>(run.c.width) *
                                static_cast<std::size_t>(pixelFormats[run.c.format].bytesPerPixel);
        if (image.rowPitch == run.layout.rowBytes && !run.copyAll) {
            std::memcpy(run.destination.data(), image.mapped, run.layout.imageBytes);
        } else {
            for (int y = 0; y < run.c.height; ++y) {
                std::memcpy(run.destination.data() + run.layout.rowBytes * y,
                            image.mapped + image.rowPitch * y, row);
            }
        }
    }
    run.hostCopy += clockSeconds() - start;
}

void checkFrameNumber(Run& run, long long frame) {
    if (run.wrongFrame.empty() &&
        !frameNumberMatches(run.c, run.target, static_cast<int>(frameShown(run, frame)),
                            run.destination.data())) {
        const CheckResult check = checkRead(
            run.c, run.target, static_cast<int>(frameShown(run, frame)), run.destination.data());
        run.wrongFrame =
            "frame " + std::to_string(frame) + " as mapped from the ring: " + check.what;
    }
}

// One frame: drawn (unless idle) and read by the case's method. A ring maps the frame read
// N - 1 frames before; the others wait for this one.
void oneFrame(Run& run) {
    const long long frame = run.frame++;
    const bool draw = run.c.load == loadDraw;
    const int slot = run.ringSize > 1 ? static_cast<int>(frame % run.ringSize) : 0;
    const double start = clockSeconds();
    if (!waitFor(run, slot)) {
        return;
    }
    if (draw || !isMap(run)) {
        VkCommandBuffer commands = run.commands[slot];
        beginCommands(commands);
        if (run.queries != VK_NULL_HANDLE) {
            vkCmdResetQueryPool(commands, run.queries, static_cast<std::uint32_t>(2 * slot), 2);
        }
        if (draw) {
            recordDraw(run, commands, frame);
        }
        if (!isMap(run)) {
            recordRead(run, commands, slot);
        }
        vkResetFences(vk.device, 1, &run.fences[slot]);
        const VkResult result = submit(commands, run.fences[slot]);
        if (result != VK_SUCCESS) {
            run.problem = "vkQueueSubmit failed: " + resultName(result);
            return;
        }
        run.pending[slot] = true;
    }
    run.blocked += clockSeconds() - start;
    long long read = frame;
    int readSlot = slot;
    if (run.ringSize > 1) {
        read = frame - (run.ringSize - 1);
        if (read < run.ringStart) {
            return;
        }
        readSlot = static_cast<int>(read % run.ringSize);
    }
    const double waitStart = clockSeconds();
    const bool waited = waitFor(run, readSlot);
    run.blocked += clockSeconds() - waitStart;
    if (!waited) {
        return;
    }
    copyOut(run, readSlot);
    run.mappedFrame = read;
    if (run.ringSize > 1) {
        checkFrameNumber(run, read);
    }
}

// Waits for every submission still in flight, without reading it.
void drain(Run& run) {
    for (int s = 0; s < run.slots; ++s) {
        waitFor(run, s);
    }
}

void fillStaging(Run& run) {
    for (int s = 0; s < run.ringSize; ++s) {
        std::memset(run.staging[s].mapped, fillByte, run.layout.totalBytes);
        syncMapped(run.staging[s].memory, run.staging[s].memoryType, vkFlushMappedMemoryRanges);
    }
}

void release(Run& run) {
    drain(run);
    for (int s = 0; s < 3; ++s) {
        if (run.fences[s] != VK_NULL_HANDLE) {
            vkDestroyFence(vk.device, run.fences[s], nullptr);
        }
        if (run.commands[s] != VK_NULL_HANDLE) {
            vkFreeCommandBuffers(vk.device, vk.pool, 1, &run.commands[s]);
        }
        freeBuffer(run.staging[s]);
    }
    if (run.queries != VK_NULL_HANDLE) {
        vkDestroyQueryPool(vk.device, run.queries, nullptr);
    }
    if (run.framebuffer != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(vk.device, run.framebuffer, nullptr);
    }
    freeImage(run.drawn);
    freeImage(run.linear);
}

// Why the case cannot run on this device before anything is made, or "".
std::string caseProblem(const Run& run) {
    const Case& c = run.c;
    if (isDepthFormat(c.format)) {
        return "Vulkan's frame here has no depth buffer: depth is read through OpenGL";
    }
    if (run.format == VK_FORMAT_UNDEFINED) {
        return "Vulkan has no format that hands over " + formatLabel(c.format);
    }
    const VkImageTiling tiling = isMap(run) ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    const VkFormat drawn = isBlit(run) ? blitSourceFormat : run.format;
    VkFormatFeatureFlags needs = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    if (isBlit(run)) {
        needs |= VK_FORMAT_FEATURE_BLIT_SRC_BIT;
    } else if (!isMap(run)) {
        needs |= VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    }
    if (!formatHas(drawn, tiling, needs)) {
        return std::string("the device cannot draw to ") + formatName(drawn) +
               (isBlit(run)  ? " and blit from it"
                : isMap(run) ? ""
                             : " and copy from it") +
               (tiling == VK_IMAGE_TILING_LINEAR ? " in linear tiling" : " in optimal tiling");
    }
    if (isBlit(run) &&
        !formatHas(run.format, VK_IMAGE_TILING_LINEAR, VK_FORMAT_FEATURE_BLIT_DST_BIT)) {
        return std::string("the device cannot blit into ") + formatName(run.format) +
               " in linear tiling";
    }
    const int bpp = pixelFormats[c.format].bytesPerPixel;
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

VkFence newFence() {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    vkCreateFence(vk.device, &info, nullptr, &fence);
    return fence;
}

// Makes the case's images, buffers, command buffers and fences; "" or why it cannot run.
std::string prepareRun(Run& run) {
    const Case& c = run.c;
    run.layout = readLayout(c);
    run.destination.assign(run.layout.totalBytes, fillByte);
    run.target.depthBits = 0;
    run.target.rowsFromTop = true;
    run.format = vulkanFormat(c.format);
    run.ringSize = vulkanMethodTable[c.method].buffers;
    run.slots = std::max(1, run.ringSize);
    std::string problem = caseProblem(run);
    if (!problem.empty()) {
        return problem;
    }
    const VkFormat drawnFormat = isBlit(run) ? blitSourceFormat : run.format;
    if (isMap(run)) {
        problem = makeImage(run.drawn, drawnFormat, c.width, c.height, VK_IMAGE_TILING_LINEAR,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    } else {
        problem = makeImage(run.drawn, drawnFormat, c.width, c.height, VK_IMAGE_TILING_OPTIMAL,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    }
    if (problem.empty() && isBlit(run)) {
        problem = makeImage(run.linear, run.format, c.width, c.height, VK_IMAGE_TILING_LINEAR,
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    }
    for (int s = 0; s < run.ringSize && problem.empty(); ++s) {
        problem =
            makeBuffer(run.staging[s], run.layout.totalBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    }
    if (problem.empty()) {
        problem = useFrameImages(c.width, c.height, run.frames);
    }
    if (problem.empty()) {
        problem =
            usePipeline(drawnFormat,
                        isMap(run) ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        run.pipeline);
    }
    if (!problem.empty()) {
        return problem;
    }
    VkFramebufferCreateInfo framebuffer{};
    framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebuffer.renderPass = run.pipeline->pass;
    framebuffer.attachmentCount = 1;
    framebuffer.pAttachments = &run.drawn.view;
    framebuffer.width = static_cast<std::uint32_t>(c.width);
    framebuffer.height = static_cast<std::uint32_t>(c.height);
    framebuffer.layers = 1;
    VkResult result = vkCreateFramebuffer(vk.device, &framebuffer, nullptr, &run.framebuffer);
    if (result != VK_SUCCESS) {
        run.framebuffer = VK_NULL_HANDLE;
        return "vkCreateFramebuffer failed: " + resultName(result);
    }
    for (int s = 0; s < run.slots; ++s) {
        run.commands[s] = newCommands();
        run.fences[s] = newFence();
    }
    if (vk.timestampBits > 0 && !isMap(run)) {
        VkQueryPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        pool.queryType = VK_QUERY_TYPE_TIMESTAMP;
        pool.queryCount = static_cast<std::uint32_t>(2 * run.slots);
        if (vkCreateQueryPool(vk.device, &pool, nullptr, &run.queries) != VK_SUCCESS) {
            run.queries = VK_NULL_HANDLE;
        }
    }
    fillStaging(run);
    if (c.load == loadIdle) {
        // The frame is drawn once; each read reads it again.
        beginCommands(run.commands[0]);
        recordDraw(run, run.commands[0], 0);
        problem = submitAndWait(run.commands[0], run.fences[0]);
    }
    return problem;
}

RunFigures timedRun(Run& run, double seconds, long long batch) {
    run.blocked = 0.0;
    run.gpuCopy = 0.0;
    run.gpuCopies = 0;
    run.hostCopy = 0.0;
    RunFigures timed;
    const double start = clockSeconds();
    double elapsed = 0.0;
    do {
        for (long long i = 0; i < batch && run.problem.empty(); ++i) {
            oneFrame(run);
        }
        timed.reads += batch;
        elapsed = clockSeconds() - start;
    } while (elapsed < seconds && run.problem.empty());
    timed.secondsPerRead = elapsed / static_cast<double>(timed.reads);
    timed.blockedPerRead = run.blocked / static_cast<double>(timed.reads);
    return timed;
}

// Warms the case up; the time a frame took after the first few, or a negative time after a
// failure, which the result then holds.
double warmUp(Run& run, double seconds, CaseResult& result) {
    const double perFrame = warmUpFrames(
        run.ringSize, seconds, [](void* r) { oneFrame(*static_cast<Run*>(r)); },
        [](void* r) { return !static_cast<Run*>(r)->problem.empty(); }, &run);
    if (!run.problem.empty()) {
        result.status = statusUnsupported;
        result.detail = run.problem;
        return -1.0;
    }
    return perFrame;
}

// One more frame, outside the timing, with every byte it may touch filled first, checked whole.
CheckResult checkedFrame(Run& run) {
    run.copyAll = true;
    std::fill(run.destination.begin(), run.destination.end(), fillByte);
    drain(run);
    fillStaging(run);
    run.ringStart = run.frame;
    const long long before = run.mappedFrame;
    for (int i = 0; i < std::max(1, run.ringSize); ++i) {
        oneFrame(run);
    }
    run.copyAll = false;
    CheckResult check;
    if (run.mappedFrame == before) {
        check.good = false;
        check.what = "no frame came out of the buffers";
        return check;
    }
    return checkRead(run.c, run.target, static_cast<int>(frameShown(run, run.mappedFrame)),
                     run.destination.data());
}

// The case's status after a run: a failed call, a stale frame from a ring, a bad checked frame.
void judge(const Run& run, const CheckResult& check, CaseResult& result) {
    if (!run.problem.empty()) {
        result.status = statusUnsupported;
        result.detail = run.problem;
    } else if (!run.wrongFrame.empty()) {
        result.status = statusWrong;
        result.detail = run.wrongFrame;
    } else if (!check.good) {
        result.status = statusWrong;
        result.detail = check.what;
    }
}

void measure(Run& run, const MeasureOptions& options, CaseResult& result, int round, bool twin,
             int block) {
    const double perFrame = warmUp(run, options.seconds, result);
    if (perFrame < 0.0) {
        return;
    }
    const long long batch =
        std::max(1LL, static_cast<long long>(options.seconds / 10.0 / std::max(perFrame, 1e-9)));
    const bool first = result.rounds.empty();
    const RunFigures timed = timedRun(run, options.seconds, batch);
    keepFigures(result, round, twin, block, timed);
    if (!twin) {
        const double reads = static_cast<double>(timed.reads);
        result.hostCopyPerRead.push_back(run.hostCopy / reads);
        if (run.gpuCopies > 0) {
            result.gpuCopyPerRead.push_back(run.gpuCopy / static_cast<double>(run.gpuCopies));
        }
    }
    CheckResult check;
    if (first) {
        check = checkedFrame(run);
    }
    judge(run, check, result);
}

// After a run: its memcpy ceiling once, or no figures at all for a read found unsupported.
void afterRun(CaseResult& result, const MeasureOptions& options) {
    if (result.status == statusUnsupported) {
        dropFigures(result);
    } else if (result.memcpyBytesPerSecond <= 0.0 && !result.rounds.empty()) {
        result.memcpyBytesPerSecond = memcpyRate(readLayout(result.c).imageBytes, options);
    }
}

void measureRound(CaseResult& result, int round, const MeasureOptions& options, bool twin,
                  int block) {
    if (result.status != statusGood) {
        return;
    }
    Run run;
    run.c = result.c;
    const std::string problem = prepareRun(run);
    if (!problem.empty()) {
        result.status = statusUnsupported;
        result.detail = problem;
    } else {
        measure(run, options, result, round, twin, block);
    }
    release(run);
    afterRun(result, options);
}

// Vulkan binds nothing: a case's images, buffers and fences live beside any other's.
bool canRunBeside(const Case&) {
    return true;
}

// A run as a side of a duel, its slices timed by the core's turns.
DuelSide duelSide(Run& run, double perFrame) {
    DuelSide side;
    side.run = &run;
    side.perFrame = perFrame;
    side.activate = nullptr;
    side.frame = [](void* r) { oneFrame(*static_cast<Run*>(r)); };
    // The slice's submissions finished within it: a ring's are not left to the other's time.
    side.finish = [](void* r) { drain(*static_cast<Run*>(r)); };
    side.takeBlocked = [](void* r) {
        Run& run = *static_cast<Run*>(r);
        const double blocked = run.blocked;
        run.blocked = 0.0;
        return blocked;
    };
    side.problem = [](void* r) { return static_cast<Run*>(r)->problem; };
    return side;
}

// The two runs of a duel, a side each.
Run duelRuns[2];

void makeDuelRun(int k, CaseResult& result, const MeasureOptions& options, double& perFrame) {
    Run& run = duelRuns[k];
    run = Run();
    run.c = result.c;
    const std::string problem = prepareRun(run);
    if (!problem.empty()) {
        result.status = statusUnsupported;
        result.detail = problem;
        return;
    }
    perFrame = warmUp(run, options.seconds, result);
}

DuelSide duelSideOf(int k, double perFrame) {
    return duelSide(duelRuns[k], perFrame);
}

void judgeDuelRun(int k, CaseResult& result) {
    judge(duelRuns[k], CheckResult(), result);
}

void releaseDuelRun(int k) {
    release(duelRuns[k]);
    duelRuns[k] = Run();
}

const DuelRuns duelRunsOf = {makeDuelRun, duelSideOf, judgeDuelRun, releaseDuelRun, afterRun};

void prepare() {
    prepareShared();
}

std::string noError() {
    return "";
}

void releaseAll() {
    if (vk.device == VK_NULL_HANDLE) {
        return;
    }
    vkDeviceWaitIdle(vk.device);
    for (auto& entry : frameImageSets) {
        for (Image& image : entry.second.images) {
            freeImage(image);
        }
        vkDestroyDescriptorPool(vk.device, entry.second.pool, nullptr);
    }
    frameImageSets.clear();
    for (auto& entry : pipelines) {
        vkDestroyPipeline(vk.device, entry.second.pipeline, nullptr);
        vkDestroyRenderPass(vk.device, entry.second.pass, nullptr);
    }
    pipelines.clear();
    vkDestroyFence(vk.device, shared.uploadFence, nullptr);
    vkFreeCommandBuffers(vk.device, vk.pool, 1, &shared.upload);
    vkDestroyPipelineLayout(vk.device, shared.pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(vk.device, shared.setLayout, nullptr);
    vkDestroySampler(vk.device, shared.sampler, nullptr);
    vkDestroyShaderModule(vk.device, shared.vertex, nullptr);
    vkDestroyShaderModule(vk.device, shared.fragment, nullptr);
    shared = Shared();
    closeVulkan();
}

} // namespace

const SweepBackend vulkanBackend = {
    "vulkan", prepare, measureRound, canRunBeside, &duelRunsOf, noError, releaseAll,
};
