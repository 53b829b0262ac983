// Vulkan's images and buffers with their memory, mapped where the CPU reads them, and the command
// buffers, fences, submissions and barriers every part of the backend records with.
#include "sweep/vulkan/vkrun.h"

namespace {

// Asks memoryTypeFor for a type allowed by the requirement bits that has `flags` (preferring
// cached ones when `cached`), then makes one allocation of exactly the size the driver asked for.
// It writes `type` only once a type is found, and writes `memory` only on the allocation. On
// failure `memory` is VK_NULL_HANDLE, so freeImage and freeBuffer skip it. Returns "" or one line
// saying why.
std::string allocate(const VulkanDevice& vk, const VkMemoryRequirements& needs,
                     VkMemoryPropertyFlags flags, bool cached, VkDeviceMemory& memory,
                     std::uint32_t& type) {
    // A negative result means no type fits both the requirement bits and the flags.
    const int chosen = memoryTypeFor(vk, needs.memoryTypeBits, flags, cached);
    if (chosen < 0) {
        return "no memory type that is " + memoryFlagsText(flags);
    }
    type = static_cast<std::uint32_t>(chosen);
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The size comes from the requirements, not from the caller's byte count, because the driver
    // may ask for more than the image or buffer holds.
    info.allocationSize = needs.size;
    info.memoryTypeIndex = type;
    const VkResult result = vkAllocateMemory(vk.device, &info, nullptr, &memory);
    if (result != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return "vkAllocateMemory failed: " + resultName(result);
    }
    return "";
}

// The image itself, of `format` and the case's size; "" or why not.
std::string createImage(const VulkanDevice& vk, Image& image, VkFormat format, int width,
                        int height, VkImageTiling tiling, VkImageUsageFlags usage) {
    // Always one mip level, one array layer and one sample, used by one queue family. makeView and
    // imageBarrier both assume this single subresource.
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
    // The first barrier on the image must therefore transition from VK_IMAGE_LAYOUT_UNDEFINED, and
    // nothing in the image is kept until it is drawn to.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    const VkResult result = vkCreateImage(vk.device, &info, nullptr, &image.image);
    if (result != VK_SUCCESS) {
        // Reset so that freeImage skips a handle that was never made.
        image.image = VK_NULL_HANDLE;
        return std::string("vkCreateImage of ") + formatName(format) +
               " failed: " + resultName(result);
    }
    return "";
}

// Its memory, host-visible (and cached where there is such) when linear, bound; "" or why not.
std::string bindImageMemory(const VulkanDevice& vk, Image& image, bool linear) {
    // Optimal images get device-local memory and no cache preference; linear ones get host-visible
    // memory with cached types preferred. Each image has its own allocation, bound at offset 0. If
    // the bind fails the allocation stays in image.memory, so freeImage still frees it.
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(vk.device, image.image, &needs);
    std::string problem =
        allocate(vk, needs,
                 linear ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                 linear, image.memory, image.memoryType);
    if (problem.empty()) {
        const VkResult result = vkBindImageMemory(vk.device, image.image, image.memory, 0);
        if (result != VK_SUCCESS) {
            problem = "vkBindImageMemory failed: " + resultName(result);
        }
    }
    return problem;
}

// A linear image's memory mapped, with where its first pixel is and how far apart its rows are.
std::string mapLinear(const VulkanDevice& vk, Image& image) {
    // Asks for the layout of the colour aspect, mip 0, layer 0, the only subresource createImage
    // makes. The driver may pad rows, so rowPitch can exceed width times bytes per pixel, and
    // readers must step by rowPitch.
    VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
    VkSubresourceLayout layout;
    vkGetImageSubresourceLayout(vk.device, image.image, &subresource, &layout);
    void* mapped = nullptr;
    const VkResult result = vkMapMemory(vk.device, image.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (result != VK_SUCCESS) {
        return "vkMapMemory of the linear image failed: " + resultName(result);
    }
    // The whole allocation is mapped from offset 0, and the pointer is moved to the subresource's
    // offset. The memory stays mapped until freeImage frees it, which unmaps it.
    image.mapped = static_cast<unsigned char*>(mapped) + layout.offset;
    image.rowPitch = layout.rowPitch;
    return "";
}

// The view a render pass draws to or a shader samples.
std::string makeView(const VulkanDevice& vk, Image& image, VkFormat format) {
    // The view uses the image's own format and covers the single mip level and layer createImage
    // made.
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = image.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    const VkResult result = vkCreateImageView(vk.device, &view, nullptr, &image.view);
    if (result != VK_SUCCESS) {
        image.view = VK_NULL_HANDLE;
        return "vkCreateImageView failed: " + resultName(result);
    }
    return "";
}

} // namespace

// The steps run in order (create, allocate and bind, map when linear, view when drawn to or
// sampled), and each runs only while every step before it succeeded. After a failure, whatever
// handles were made stay in `image`, so the caller must still call freeImage.
std::string makeImage(const VulkanDevice& vk, Image& image, VkFormat format, int width, int height,
                      VkImageTiling tiling, VkImageUsageFlags usage) {
    std::string problem = createImage(vk, image, format, width, height, tiling, usage);
    // Tiling alone decides both the memory properties and whether the image is mapped.
    const bool linear = tiling == VK_IMAGE_TILING_LINEAR;
    if (problem.empty()) {
        problem = bindImageMemory(vk, image, linear);
    }
    if (problem.empty() && linear) {
        problem = mapLinear(vk, image);
    }
    // An image used only as a transfer destination, such as a blit's linear target, gets no view.
    if (problem.empty() &&
        (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)) != 0) {
        problem = makeView(vk, image, format);
    }
    return problem;
}

// Destroys the view before the image, and the image before its memory. Every handle is checked
// against VK_NULL_HANDLE, so a half-made Image from makeImage can be freed. Resetting to a default
// Image makes a second call do nothing.
void freeImage(const VulkanDevice& vk, Image& image) {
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

// Buffers are always host-visible, with cached types preferred, bound at offset 0 and mapped
// whole. A failed vkCreateBuffer returns before any memory is allocated. Later failures leave
// their handles in `buffer`, so freeBuffer is still needed.
std::string makeBuffer(const VulkanDevice& vk, Buffer& buffer, VkDeviceSize bytes,
                       VkBufferUsageFlags usage) {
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
    std::string problem = allocate(vk, needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, true,
                                   buffer.memory, buffer.memoryType);
    if (problem.empty()) {
        // Binding and mapping share one error message; the map is tried only when the bind
        // succeeded.
        result = vkBindBufferMemory(vk.device, buffer.buffer, buffer.memory, 0);
        void* mapped = nullptr;
        if (result == VK_SUCCESS) {
            result = vkMapMemory(vk.device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        }
        if (result != VK_SUCCESS) {
            problem = "binding or mapping a staging buffer failed: " + resultName(result);
        }
        // When the bind failed no map was tried, so `mapped` stays nullptr.
        buffer.mapped = static_cast<unsigned char*>(mapped);
    }
    return problem;
}

// The buffer is destroyed before its memory is freed, each only when it exists. The reset to a
// default Buffer lets a second call do nothing.
void freeBuffer(const VulkanDevice& vk, Buffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(vk.device, buffer.buffer, nullptr);
    }
    if (buffer.memory != VK_NULL_HANDLE) {
        vkFreeMemory(vk.device, buffer.memory, nullptr);
    }
    buffer = Buffer();
}

// Does nothing when needsInvalidate says the memory type needs no explicit flush or invalidate.
// vkInvalidateMappedMemoryRanges has the same signature as the flush, so either can be passed as
// `call`. Its VkResult is not looked at.
void syncMapped(const VulkanDevice& vk, VkDeviceMemory memory, std::uint32_t type,
                PFN_vkFlushMappedMemoryRanges call) {
    if (needsInvalidate(vk, type)) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = memory;
        // The range starts at offset 0 (zeroed by the initializer) and runs to the end. This
        // covers the whole allocation whatever the mapped pointer's offset, and it meets the
        // non-coherent atom alignment rule without rounding.
        range.size = VK_WHOLE_SIZE;
        call(vk.device, 1, &range);
    }
}

// One primary command buffer from the device's pool; the handle starts as VK_NULL_HANDLE, and the
// allocation's result is not looked at.
VkCommandBuffer newCommands(const VulkanDevice& vk) {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = vk.pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(vk.device, &info, &commands);
    return commands;
}

// The reset lets one command buffer be recorded again for every frame or upload. It must not still
// be pending on the queue, so callers wait on its fence first. The pool must allow command buffers
// to be reset one at a time.
void beginCommands(VkCommandBuffer commands) {
    vkResetCommandBuffer(commands, 0);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
}

// Ends recording and submits this one buffer with no semaphores. `fence` signals when the queue
// has finished it. Callers pair this with beginCommands, recording in between.
VkResult submit(const VulkanDevice& vk, VkCommandBuffer commands, VkFence fence) {
    vkEndCommandBuffer(commands);
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.commandBufferCount = 1;
    info.pCommandBuffers = &commands;
    return vkQueueSubmit(vk.queue, 1, &info, fence);
}

// Covers the colour aspect of mip 0 and layer 0, the whole of every image makeImage creates.
// Ignoring the queue family on both sides means there is no ownership transfer. Stages and access
// masks are passed through unchanged.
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

std::string submitAndWait(const VulkanDevice& vk, VkCommandBuffer commands, VkFence fence) {
    // The fence must be unsignalled before vkQueueSubmit. One left signalled by an earlier wait
    // would otherwise make the wait return at once.
    vkResetFences(vk.device, 1, &fence);
    VkResult result = submit(vk, commands, fence);
    if (result == VK_SUCCESS) {
        // The wait is bounded by fenceTimeout. VK_TIMEOUT is not VK_SUCCESS, so a hung submission
        // returns the message, named by resultName.
        result = vkWaitForFences(vk.device, 1, &fence, VK_TRUE, fenceTimeout);
    }
    return result == VK_SUCCESS ? ""
                                : "a submission of setup commands failed: " + resultName(result);
}

// With no flags the fence is created unsignalled, so waiting on it before any submission lasts
// until the timeout.
VkFence newFence(const VulkanDevice& vk) {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    vkCreateFence(vk.device, &info, nullptr, &fence);
    return fence;
}
