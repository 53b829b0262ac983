// What the files of Vulkan's backend share: images and buffers with their memory, the context the
// run holds, a case's run as Vulkan holds it, and what each file does for the others.
#pragma once

#include "sweep/core/measuring/backend.h"
#include "sweep/vulkan/device.h"
#include "sweep/vulkan/vulkan.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A fence that is not signalled after this long counts as a hung read or upload (nanoseconds).
extern const std::uint64_t fenceTimeout;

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

// The frame images of one size, made once, each with its descriptor set.
struct FrameImages {
    std::vector<Image> images; // frameImages of them
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> sets;
};

// A render pass and pipeline for each format drawn to and the layout the frame is left in.
struct Pipeline {
    VkRenderPass pass = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

// Vulkan's context as the program and the run hold it: the device its row's open made, what every
// case shares, and the frame images and pipelines made once and kept from case to case.
struct VulkanContext {
    VulkanDevice device;
    Shared shared;
    std::map<std::pair<int, int>, FrameImages> frameImageSets;
    std::map<std::pair<VkFormat, VkImageLayout>, Pipeline> pipelines;
};

// Vulkan's part of a case's run (CaseRun::own). Staging buffers and their command buffers and
// fences are a slot each: one for copy, blit and map, the ring's size for a ring.
struct VulkanRun {
    VkFormat format = VK_FORMAT_UNDEFINED; // the client's bytes
    Image drawn;                           // the frame's target
    Image linear;                          // the blit's destination
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    const Pipeline* pipeline = nullptr;
    const FrameImages* frames = nullptr;
    const Shared* shared = nullptr;
    const VulkanDevice* device = nullptr; // the context's
    Buffer staging[3];
    VkCommandBuffer commands[3] = {};
    VkFence fences[3] = {};
    bool pending[3] = {};
    VkQueryPool queries = VK_NULL_HANDLE; // two timestamps a slot, around the copy or blit
    int slots = 1;
    double gpuCopy = 0.0;
    long long gpuCopies = 0;
    double hostCopy = 0.0;
};

inline VulkanRun& vulkanOf(const CaseRun& run) {
    return *static_cast<VulkanRun*>(run.own);
}
inline const VulkanDevice& vulkanDeviceOf(const CaseRun& run) {
    return *vulkanOf(run).device;
}
inline bool isBlit(const CaseRun& run) {
    return run.c.method == methodBlit;
}
inline bool isMap(const CaseRun& run) {
    return run.c.method == methodMap;
}

// "VK_FORMAT_R8G8B8A8_UNORM" (cases.cpp).
const char* formatName(VkFormat format);
// The first of the table's formats read through the same VkFormat as `format` (BGRA bytes for
// their 8_8_8_8_REV packing), or `format` itself: its row's readsAs.
int vulkanReadsAs(int format);

// An image of `format` and the case's size, with a view where it is drawn to or sampled;
// host-visible and mapped when linear (memory.cpp). "" or why not.
std::string makeImage(const VulkanDevice& vk, Image& image, VkFormat format, int width, int height,
                      VkImageTiling tiling, VkImageUsageFlags usage);
void freeImage(const VulkanDevice& vk, Image& image);
// A host-visible buffer, cached where the device has such memory, mapped.
std::string makeBuffer(const VulkanDevice& vk, Buffer& buffer, VkDeviceSize bytes,
                       VkBufferUsageFlags usage);
void freeBuffer(const VulkanDevice& vk, Buffer& buffer);
// What the CPU is about to read, or has written, through a mapping made visible to it or to the
// device where the memory is not coherent (or is treated as not): `call` is
// vkInvalidateMappedMemoryRanges before a read, vkFlushMappedMemoryRanges after a write.
void syncMapped(const VulkanDevice& vk, VkDeviceMemory memory, std::uint32_t type,
                PFN_vkFlushMappedMemoryRanges call);
// Command buffers and fences of the device's pool, a submission, a barrier on a whole image.
VkCommandBuffer newCommands(const VulkanDevice& vk);
VkFence newFence(const VulkanDevice& vk);
void beginCommands(VkCommandBuffer commands);
VkResult submit(const VulkanDevice& vk, VkCommandBuffer commands, VkFence fence);
void imageBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                  VkPipelineStageFlags fromStage, VkAccessFlags fromAccess,
                  VkPipelineStageFlags toStage, VkAccessFlags toAccess);
// Submits one-off commands and waits for them; "" or why they failed.
std::string submitAndWait(const VulkanDevice& vk, VkCommandBuffer commands, VkFence fence);

// The shaders, sampler, layouts and upload commands every case shares (context.cpp).
void prepareShared(const VulkanDevice& vk, Shared& shared);
// The frame images of a size, made the first time; "" or why they cannot be.
std::string useFrameImages(VulkanContext& context, int width, int height, const FrameImages*& out);
// The render pass and pipeline that draw into `format` and leave it in `finalLayout`, made the
// first time; "" or why they cannot be.
std::string usePipeline(VulkanContext& context, VkFormat format, VkImageLayout finalLayout,
                        const Pipeline*& out);
// Frees everything the context holds, the device idle.
void releaseContext(VulkanContext& context);

// The frame drawn into the target, left where the copy, the blit or the CPU reads it (frames.cpp).
void recordDraw(CaseRun& run, VkCommandBuffer commands, long long frame);
// One frame: drawn (unless idle) and read by the case's method.
void recordAndRead(CaseRun& run, long long frame);
// Waits for every submission still in flight, without reading it.
void drain(CaseRun& run);
// Every staging buffer filled with fillByte.
void fillStaging(const CaseRun& run);
// Waits for every submission, and fills every staging buffer: the checked frame's start.
void refillStaging(CaseRun& run);
// The GPU's copy time a read by its timestamps, and the CPU's making the mapped bytes visible and
// copying them out, since the last call; kept for `reads` reads.
void takeSplit(CaseRun& run, CaseResult* result, long long reads);
