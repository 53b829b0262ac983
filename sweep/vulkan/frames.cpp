// A frame on Vulkan: its draw and its copy or blit recorded and submitted into a slot, waited for
// with the GPU's copy time from the timestamps around it, and read by the CPU out of a staging
// buffer or a mapped linear image.
#include "sweep/vulkan/vkrun.h"

#include "sweep/core/measuring/checks.h"

#include <cstring>

const std::uint64_t fenceTimeout = 10000000000ull;

namespace {

// The blit into the linear image, converting to the case's format, left for the CPU.
void recordBlit(const CaseRun& run, VkCommandBuffer commands) {
    const VulkanRun& vr = vulkanOf(run);
    imageBarrier(commands, vr.linear.image, VK_IMAGE_LAYOUT_UNDEFINED,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                 VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
    VkImageBlit region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = region.srcSubresource;
    region.srcOffsets[1] = {run.c.width, run.c.height, 1};
    region.dstOffsets[1] = region.srcOffsets[1];
    vkCmdBlitImage(commands, vr.drawn.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, vr.linear.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
    imageBarrier(commands, vr.linear.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
}

// The copy into the staging buffer of `slot`, left for the CPU.
void recordCopy(const CaseRun& run, VkCommandBuffer commands, int slot) {
    const VulkanRun& vr = vulkanOf(run);
    // The staging rows are the client's: padded to the pack alignment, as a count of texels.
    VkBufferImageCopy region{};
    region.bufferRowLength = static_cast<std::uint32_t>(run.layout.rowBytes) /
                             static_cast<std::uint32_t>(formatOf(run).bytesPerPixel);
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {static_cast<std::uint32_t>(run.c.width),
                          static_cast<std::uint32_t>(run.c.height), 1};
    vkCmdCopyImageToBuffer(commands, vr.drawn.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           vr.staging[slot].buffer, 1, &region);
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = vr.staging[slot].buffer;
    barrier.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                         nullptr, 1, &barrier, 0, nullptr);
}

// The copy or the blit of `slot`, between two timestamps where the queue has them.
void recordRead(const CaseRun& run, VkCommandBuffer commands, int slot) {
    const VulkanRun& vr = vulkanOf(run);
    const bool timed = vr.queries != VK_NULL_HANDLE;
    const auto first = static_cast<std::uint32_t>(2 * slot);
    if (timed) {
        vkCmdWriteTimestamp(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, vr.queries, first);
    }
    if (isBlit(run)) {
        recordBlit(run, commands);
    } else {
        recordCopy(run, commands, slot);
    }
    if (timed) {
        vkCmdWriteTimestamp(commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, vr.queries, first + 1);
    }
}

// The GPU's time between the slot's two timestamps, added to the run's copy time.
void addCopyTime(VulkanRun& vr, int slot) {
    const VulkanDevice& vk = *vr.device;
    std::uint64_t stamps[2] = {0, 0};
    if (vkGetQueryPoolResults(vk.device, vr.queries, static_cast<std::uint32_t>(2 * slot), 2,
                              sizeof stamps, stamps, sizeof stamps[0],
                              VK_QUERY_RESULT_64_BIT) != VK_SUCCESS) {
        return;
    }
    const std::uint64_t mask = vk.timestampBits >= 64 ? ~0ull : (1ull << vk.timestampBits) - 1;
    const std::uint64_t ticks = (stamps[1] - stamps[0]) & mask;
    vr.gpuCopy += static_cast<double>(ticks) *
                  static_cast<double>(vk.properties.limits.timestampPeriod) * 1e-9;
    ++vr.gpuCopies;
}

// Waits for the slot's submission; false (the run's failure set) when it failed or hung.
bool waitFor(CaseRun& run, int slot) {
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    if (!vr.pending[slot]) {
        return true;
    }
    const VkResult result = vkWaitForFences(vk.device, 1, &vr.fences[slot], VK_TRUE, fenceTimeout);
    vr.pending[slot] = false;
    if (result != VK_SUCCESS) {
        run.failed = "waiting for a frame's fence: " + resultName(result);
        return false;
    }
    if (vr.queries != VK_NULL_HANDLE) {
        addCopyTime(vr, slot);
    }
    return true;
}

std::size_t copyBytes(const CaseRun& run) {
    return run.copyAll ? run.layout.totalBytes : run.layout.imageBytes;
}

// The mapped image's rows into the client's, at once where their pitch is the same.
void copyRows(CaseRun& run, const Image& image) {
    const std::size_t row = static_cast<std::size_t>(run.c.width) *
                            static_cast<std::size_t>(formatOf(run).bytesPerPixel);
    if (image.rowPitch == run.layout.rowBytes && !run.copyAll) {
        std::memcpy(run.destination.data(), image.mapped, run.layout.imageBytes);
        return;
    }
    for (int y = 0; y < run.c.height; ++y) {
        std::memcpy(run.destination.data() + run.layout.rowBytes * y,
                    image.mapped + image.rowPitch * y, row);
    }
}

// The CPU's side of a read: the mapped bytes made visible and copied into the client's rows.
void copyOut(CaseRun& run, int slot) {
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    const double start = clockSeconds(run.clock);
    if (run.ringSize > 0) {
        const Buffer& staging = vr.staging[slot];
        syncMapped(vk, staging.memory, staging.memoryType, vkInvalidateMappedMemoryRanges);
        run.blocked += clockSeconds(run.clock) - start;
        std::memcpy(run.destination.data(), staging.mapped, copyBytes(run));
    } else {
        const Image& image = isBlit(run) ? vr.linear : vr.drawn;
        syncMapped(vk, image.memory, image.memoryType, vkInvalidateMappedMemoryRanges);
        run.blocked += clockSeconds(run.clock) - start;
        copyRows(run, image);
    }
    vr.hostCopy += clockSeconds(run.clock) - start;
}

// Records and submits the frame's draw (unless idle) and its copy or blit into `slot`; false (the
// run's failure set) when the submission failed.
bool submitFrame(CaseRun& run, long long frame, int slot) {
    VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    VkCommandBuffer commands = vr.commands[slot];
    beginCommands(commands);
    if (vr.queries != VK_NULL_HANDLE) {
        vkCmdResetQueryPool(commands, vr.queries, static_cast<std::uint32_t>(2 * slot), 2);
    }
    if (run.c.load == loadDraw) {
        recordDraw(run, commands, frame);
    }
    if (!isMap(run)) {
        recordRead(run, commands, slot);
    }
    vkResetFences(vk.device, 1, &vr.fences[slot]);
    const VkResult result = submit(vk, commands, vr.fences[slot]);
    if (result != VK_SUCCESS) {
        run.failed = "vkQueueSubmit failed: " + resultName(result);
        return false;
    }
    vr.pending[slot] = true;
    return true;
}

// Hands the client a frame once its submission is done: this one, or for a ring the frame read
// N - 1 frames before (none while the ring fills).
void handOver(CaseRun& run, long long frame, int slot) {
    long long read = 0;
    int readSlot = 0;
    if (!frameToHandOver(run, frame, slot, read, readSlot)) {
        return;
    }
    const double waitStart = clockSeconds(run.clock);
    const bool waited = waitFor(run, readSlot);
    run.blocked += clockSeconds(run.clock) - waitStart;
    if (!waited) {
        return;
    }
    copyOut(run, readSlot);
    run.mappedFrame = read;
}

} // namespace

// The frame drawn into the target, left where the copy, the blit or the CPU reads it.
void recordDraw(CaseRun& run, VkCommandBuffer commands, long long frame) {
    VulkanRun& vr = vulkanOf(run);
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = vr.pipeline->pass;
    begin.framebuffer = vr.framebuffer;
    begin.renderArea.extent = {static_cast<std::uint32_t>(run.c.width),
                               static_cast<std::uint32_t>(run.c.height)};
    vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, vr.pipeline->pipeline);
    const VkDescriptorSet set = vr.frames->sets[frame % frameImages];
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, vr.shared->pipelineLayout, 0,
                            1, &set, 0, nullptr);
    const VkViewport viewport{
        0.0f, 0.0f, static_cast<float>(run.c.width), static_cast<float>(run.c.height), 0.0f, 1.0f};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    vkCmdSetScissor(commands, 0, 1, &begin.renderArea);
    vkCmdDraw(commands, 4, 1, 0, 0);
    vkCmdEndRenderPass(commands);
    if (isMap(run)) {
        // The CPU reads the linear target once the fence is signalled.
        imageBarrier(commands, vr.drawn.image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL,
                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                     VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                     VK_ACCESS_HOST_READ_BIT);
    }
}

void recordAndRead(CaseRun& run, long long frame) {
    const int slot = run.ringSize > 1 ? static_cast<int>(frame % run.ringSize) : 0;
    const double start = clockSeconds(run.clock);
    if (!waitFor(run, slot)) {
        return;
    }
    // The map method of an idle case has nothing to submit: the frame is in its image.
    if ((run.c.load == loadDraw || !isMap(run)) && !submitFrame(run, frame, slot)) {
        return;
    }
    run.blocked += clockSeconds(run.clock) - start;
    handOver(run, frame, slot);
}

void drain(CaseRun& run) {
    const VulkanRun& vr = vulkanOf(run);
    for (int s = 0; s < vr.slots; ++s) {
        waitFor(run, s);
    }
}

void fillStaging(const CaseRun& run) {
    const VulkanRun& vr = vulkanOf(run);
    const VulkanDevice& vk = vulkanDeviceOf(run);
    for (int s = 0; s < run.ringSize; ++s) {
        std::memset(vr.staging[s].mapped, fillByte, run.layout.totalBytes);
        syncMapped(vk, vr.staging[s].memory, vr.staging[s].memoryType, vkFlushMappedMemoryRanges);
    }
}

void refillStaging(CaseRun& run) {
    drain(run);
    fillStaging(run);
}

void takeSplit(CaseRun& run, CaseResult* result, long long reads) {
    VulkanRun& vr = vulkanOf(run);
    if (result != nullptr) {
        result->hostCopyPerRead.push_back(vr.hostCopy / static_cast<double>(reads));
        if (vr.gpuCopies > 0) {
            result->gpuCopyPerRead.push_back(vr.gpuCopy / static_cast<double>(vr.gpuCopies));
        }
    }
    vr.gpuCopy = 0.0;
    vr.gpuCopies = 0;
    vr.hostCopy = 0.0;
}
