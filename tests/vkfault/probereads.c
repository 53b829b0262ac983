/* The probe's reads (probe.h), each way the Vulkan backend makes them: images and buffers in
 * host-readable memory, commands submitted and waited for, and what came back printed. */
#include "probe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
/* Returns the first memory type index whose bit is set in `allowed` and whose flags hold all of
   `wanted`. With `wanted` 0 any allowed type matches, so the lowest allowed index wins. For
   example, allowed 0b0110 where type 1 lacks HOST_VISIBLE and type 2 has it gives 2. */
static uint32_t memoryType(uint32_t allowed, VkMemoryPropertyFlags wanted) {
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount; i++) {
        if ((allowed & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
            return i;
        }
    }
    /* fail exits with status 1, so the return below is never reached. */
    fail("memoryType", VK_ERROR_FEATURE_NOT_PRESENT);
    return 0;
}

/* One allocation of exactly the size the object asks for; callers bind it whole at offset 0. */
static VkDeviceMemory allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags wanted) {
    VkMemoryAllocateInfo info = {.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = memoryType(requirements.memoryTypeBits, wanted);
    VkDeviceMemory memory;
    check("vkAllocateMemory", vkAllocateMemory(device, &info, NULL, &memory));
    return memory;
}

/* Coherent as well as visible, so bytes written by the device can be read through the mapping
   after submit's wait with no invalidate call. */
#define HOST_READABLE (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)

/* An image with memory of its own. A linear one stays mapped until freeImage frees that memory,
   which also unmaps it. */
struct Image {
    VkImage image;
    VkDeviceMemory memory;
    unsigned char* mapped; /* linear ones only: the first pixel */
};

/* Every image is WIDTH by HEIGHT, one level and one layer, starting in UNDEFINED, so its first
   barrier must come from UNDEFINED. Linear images get host-readable memory and are mapped. Optimal
   ones take the first allowed type, since `wanted` is 0. */
static struct Image makeImage(VkFormat format, VkImageTiling tiling, VkImageUsageFlags usage) {
    struct Image made = {VK_NULL_HANDLE, VK_NULL_HANDLE, NULL};
    VkImageCreateInfo info = {.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent.width = WIDTH;
    info.extent.height = HEIGHT;
    info.extent.depth = 1;
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = tiling;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check("vkCreateImage", vkCreateImage(device, &info, NULL, &made.image));
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, made.image, &requirements);
    int linear = tiling == VK_IMAGE_TILING_LINEAR;
    made.memory = allocate(requirements, linear ? HOST_READABLE : 0);
    check("vkBindImageMemory", vkBindImageMemory(device, made.image, made.memory, 0));
    if (linear) {
        void* mapped;
        check("vkMapMemory", vkMapMemory(device, made.memory, 0, VK_WHOLE_SIZE, 0, &mapped));
        /* Level 0, layer 0 of the colour aspect. The layout's offset is where that subresource
           starts in the memory, so `mapped` points at the first pixel. Later rows would lie at
           layout.rowPitch, which is never needed because only the first pixel is read. */
        VkImageSubresource color = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout;
        vkGetImageSubresourceLayout(device, made.image, &color, &layout);
        made.mapped = (unsigned char*)mapped + layout.offset;
    }
    return made;
}

/* The image is destroyed before the memory bound to it is freed. The handles are not reset, so the
   struct must not be used afterwards. */
static void freeImage(struct Image* image) {
    vkDestroyImage(device, image->image, NULL);
    vkFreeMemory(device, image->memory, NULL);
}

/* A transfer destination with memory of its own, mapped from offset 0 for its whole life. */
struct Buffer {
    VkBuffer buffer;
    VkDeviceMemory memory;
    unsigned char* mapped;
};

/* Holds exactly `size` bytes for tightly packed copies. The zeroing is a host write made before
   any copy is recorded, and coherent memory needs no flush for it. */
static struct Buffer makeBuffer(VkDeviceSize size) {
    struct Buffer made;
    VkBufferCreateInfo info = {.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    check("vkCreateBuffer", vkCreateBuffer(device, &info, NULL, &made.buffer));
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, made.buffer, &requirements);
    made.memory = allocate(requirements, HOST_READABLE);
    check("vkBindBufferMemory", vkBindBufferMemory(device, made.buffer, made.memory, 0));
    void* mapped;
    check("vkMapMemory", vkMapMemory(device, made.memory, 0, VK_WHOLE_SIZE, 0, &mapped));
    made.mapped = mapped;
    /* Zero is what "never written" reads as. */
    memset(made.mapped, 0, size);
    return made;
}

static void freeBuffer(struct Buffer* buffer) {
    vkDestroyBuffer(device, buffer->buffer, NULL);
    vkFreeMemory(device, buffer->memory, NULL);
}

/* The one command buffer from probe.c is reused for every read. Beginning it again resets it,
   which its pool's RESET_COMMAND_BUFFER flag allows. Each read is one begin…submit pair. */
static void begin(void) {
    VkCommandBufferBeginInfo info = {.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check("vkBeginCommandBuffer", vkBeginCommandBuffer(commands, &info));
}

/* Submits with no fence and waits for the whole queue to go idle. After this returns, every
   recorded write is done and, with the host barrier recorded, readable through the mappings, and
   begin may be called again. */
static void submit(void) {
    check("vkEndCommandBuffer", vkEndCommandBuffer(commands));
    VkSubmitInfo info = {.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.commandBufferCount = 1;
    info.pCommandBuffers = &commands;
    check("vkQueueSubmit", vkQueueSubmit(queue, 1, &info, VK_NULL_HANDLE));
    check("vkQueueWaitIdle", vkQueueWaitIdle(queue));
}

/* A layout transition of level 0, layer 0 of the colour aspect; the base level and layer come from
   the zeroed initializer. IGNORED on both queue families means no ownership transfer. */
static void imageBarrier(VkImage image, VkImageLayout from, VkImageLayout to,
                         VkPipelineStageFlags fromStage, VkAccessFlags fromAccess,
                         VkPipelineStageFlags toStage, VkAccessFlags toAccess) {
    VkImageMemoryBarrier barrier = {.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = fromAccess;
    barrier.dstAccessMask = toAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange.levelCount = 1;
    barrier.subresourceRange.layerCount = 1;
    vkCmdPipelineBarrier(commands, fromStage, toStage, 0, 0, NULL, 0, NULL, 1, &barrier);
}

/* Clears a whole image, from any layout, and leaves it in TRANSFER_DST_OPTIMAL. */
static void clearImage(VkImage image, const unsigned char rgba[4]) {
    /* Coming from UNDEFINED discards the old contents, which the clear replaces anyway. This is
       what lets copyFrames clear an image that the last frame left in TRANSFER_SRC_OPTIMAL. */
    imageBarrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
    VkClearColorValue color;
    for (int i = 0; i < 4; i++) {
        /* Bytes become normalized floats: 255 gives 1.0 and 0 gives 0.0, so a UNORM image stores
           the same bytes back. The values are in component order, so red in a B8G8R8A8 image reads
           from memory as 0 0 255 255. */
        color.float32[i] = rgba[i] / 255.0f;
    }
    VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
}

/* Makes what the transfer wrote into a linear image visible to the host. */
static void toHost(VkImage image, VkImageLayout from, VkPipelineStageFlags stage,
                   VkAccessFlags access) {
    /* Moves the image to GENERAL with host-read access as the destination, so that once submit's
       wait is over the mapped bytes hold the device's writes. */
    imageBarrier(image, from, VK_IMAGE_LAYOUT_GENERAL, stage, access, VK_PIPELINE_STAGE_HOST_BIT,
                 VK_ACCESS_HOST_READ_BIT);
}

/* The four bytes are printed in memory order, not component order. */
static void printPixel(const char* path, const unsigned char* pixel) {
    printf("%s %u %u %u %u\n", path, pixel[0], pixel[1], pixel[2], pixel[3]);
}

static const unsigned char red[4] = {255, 0, 0, 255};

/* The map path's linear colour attachment, cleared by a transfer. */
void mapCleared(const char* path, VkFormat format) {
    /* Colour attachment usage as the map path has it, but written only by a transfer clear, with
       no render pass. */
    struct Image image =
        makeImage(format, VK_IMAGE_TILING_LINEAR,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    begin();
    clearImage(image.image, red);
    toHost(image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
           VK_ACCESS_TRANSFER_WRITE_BIT);
    submit();
    printPixel(path, image.mapped);
    freeImage(&image);
}

/* The map path as it draws: through a view, in a render pass made for the format asked. */
void mapDrawn(const char* path, VkFormat format) {
    /* No TRANSFER_DST usage: the only write is the render pass's load-op clear. */
    struct Image image =
        makeImage(format, VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    VkImageViewCreateInfo viewInfo = {.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = image.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    viewInfo.subresourceRange.levelCount = 1;
    viewInfo.subresourceRange.layerCount = 1;
    VkImageView view;
    check("vkCreateImageView", vkCreateImageView(device, &viewInfo, NULL, &view));

    VkAttachmentDescription attachment = {0};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    /* The pass has no draws, so CLEAR at load and STORE at the end are its only write. finalLayout
       GENERAL means the pass itself leaves the image in GENERAL, so toHost below changes no layout
       and only adds the host-read dependency. */
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
    /* Attachment 0, in COLOR_ATTACHMENT_OPTIMAL during the subpass. */
    VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {0};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo passInfo = {.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    VkRenderPass pass;
    check("vkCreateRenderPass", vkCreateRenderPass(device, &passInfo, NULL, &pass));
    VkFramebufferCreateInfo framebufferInfo = {.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebufferInfo.renderPass = pass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &view;
    framebufferInfo.width = WIDTH;
    framebufferInfo.height = HEIGHT;
    framebufferInfo.layers = 1;
    VkFramebuffer framebuffer;
    check("vkCreateFramebuffer", vkCreateFramebuffer(device, &framebufferInfo, NULL, &framebuffer));

    begin();
    VkClearValue clear;
    for (int i = 0; i < 4; i++) {
        clear.color.float32[i] = red[i] / 255.0f;
    }
    VkRenderPassBeginInfo passBegin = {.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    passBegin.renderPass = pass;
    passBegin.framebuffer = framebuffer;
    /* The render area's offset is zero from the initializer, so the clear covers all 4×4 pixels. */
    passBegin.renderArea.extent.width = WIDTH;
    passBegin.renderArea.extent.height = HEIGHT;
    passBegin.clearValueCount = 1;
    passBegin.pClearValues = &clear;
    vkCmdBeginRenderPass(commands, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdEndRenderPass(commands);
    toHost(image.image, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    submit();
    printPixel(path, image.mapped);
    /* Destroyed only after submit's wait, since objects used by pending commands must outlive
       them; the order is the reverse of creation. */
    vkDestroyFramebuffer(device, framebuffer, NULL);
    vkDestroyRenderPass(device, pass, NULL);
    vkDestroyImageView(device, view, NULL);
    freeImage(&image);
}

/* The blit path: an optimal image blitted into a linear one that is no colour attachment. */
void blit(const char* path, VkFormat format) {
    /* The source is optimal and cleared by a transfer. The target is linear and host-readable,
       with transfer-destination usage only. */
    struct Image source =
        makeImage(format, VK_IMAGE_TILING_OPTIMAL,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    struct Image target =
        makeImage(format, VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    begin();
    clearImage(source.image, red);
    /* The clear's write must finish before the blit reads the source, and the source must be in
       the layout the blit names. */
    imageBarrier(source.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_READ_BIT);
    imageBarrier(target.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
    /* The whole 4×4 region at the same size and in the same format on both sides, so the NEAREST
       filter copies pixels without scaling. */
    VkImageBlit region = {0};
    region.srcSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.srcSubresource.layerCount = 1;
    region.srcOffsets[1].x = WIDTH;
    region.srcOffsets[1].y = HEIGHT;
    region.srcOffsets[1].z = 1;
    region.dstSubresource = region.srcSubresource;
    region.dstOffsets[1] = region.srcOffsets[1];
    vkCmdBlitImage(commands, source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
    toHost(target.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
           VK_ACCESS_TRANSFER_WRITE_BIT);
    submit();
    printPixel(path, target.mapped);
    /* Both images are freed after submit's wait, the target first. */
    freeImage(&target);
    freeImage(&source);
}

/* Frame n's colour: a different one for each frame, none of it zero. */
static void frameColor(int frame, unsigned char rgba[4]) {
    /* Frame 0 gives 16 9 100 255 and frame 3 gives 64 25 103 255. The third byte, 100+frame,
       differs for each frame in the runs used here (at most 6), and alpha 255 keeps every colour
       from being all zero. */
    rgba[0] = (unsigned char)(16 * (frame + 1));
    rgba[1] = (unsigned char)(8 * (frame + 1) + 1);
    rgba[2] = (unsigned char)(100 + frame);
    rgba[3] = 255;
}

/* The frame a pixel is of, as a character: its number, '-' for zero, '?' for anything else. */
static char pixelFrame(const unsigned char* pixel, int frames) {
    /* Zero is checked first: makeBuffer zeroes every buffer, and no frame colour is zero. The
       comparison uses memory byte order, which matches rgba because the copy image is R8G8B8A8. */
    static const unsigned char zero[4] = {0, 0, 0, 0};
    if (memcmp(pixel, zero, 4) == 0) {
        return '-';
    }
    for (int frame = 0; frame < frames; frame++) {
        unsigned char rgba[4];
        frameColor(frame, rgba);
        if (memcmp(pixel, rgba, 4) == 0) {
            return (char)('0' + frame);
        }
    }
    return '?';
}

/* The frame of one row, or '?' when its pixels differ. */
static char rowFrame(const unsigned char* row, int frames) {
    /* All WIDTH pixels must give the same character; a row of zero pixels gives '-'. */
    char first = pixelFrame(row, frames);
    for (int x = 1; x < WIDTH; x++) {
        if (pixelFrame(row + 4 * x, frames) != first) {
            return '?';
        }
    }
    return first;
}

/* Rows 0 to HEIGHT-2 fold into one character, which becomes '?' if any of them differ. The last
   row is judged alone, so frame 3 copied everywhere except a zero last row prints " 3:-". Rows lie
   4*WIDTH = 16 bytes apart because the copy packs them tightly. */
static void printCopied(const unsigned char* bytes, int frames) {
    char rows = rowFrame(bytes, frames);
    for (int y = 1; y < HEIGHT - 1; y++) {
        if (rowFrame(bytes + 4 * WIDTH * y, frames) != rows) {
            rows = '?';
        }
    }
    char last = rowFrame(bytes + 4 * WIDTH * (HEIGHT - 1), frames);
    if (last == rows) {
        printf(" %c", rows);
    } else {
        printf(" %c:%c", rows, last);
    }
}

/* The copy paths: frame n drawn (cleared) into an optimal image and copied into buffer n mod
 * `ring`, which is then read. */
void copyFrames(const char* path, int ring, int frames) {
    /* `ring` must be 1 to 3, the size of `buffers` and `barriers`. The image is always R8G8B8A8,
       so pixelFrame can compare bytes in rgba order. */
    struct Image image =
        makeImage(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    struct Buffer buffers[3];
    for (int i = 0; i < ring; i++) {
        buffers[i] = makeBuffer(4 * WIDTH * HEIGHT);
    }
    /* The path is printed once, followed by one field per frame. If every read sees its own frame,
       ring 2 over 6 frames prints "copy-ring-2 0 1 2 3 4 5". */
    printf("%s", path);
    for (int frame = 0; frame < frames; frame++) {
        /* Ring 2 over 6 frames uses buffers 0 1 0 1 0 1. Each buffer is read right after its own
           copy, so its field should equal the frame number. An earlier frame's number or '-' means
           the copy did not land where it was read. */
        struct Buffer* buffer = &buffers[frame % ring];
        unsigned char rgba[4];
        frameColor(frame, rgba);
        begin();
        clearImage(image.image, rgba);
        imageBarrier(image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT);
        /* Buffer offset, row length and image height are zero, so the 64 bytes sit tightly packed
           at the buffer's start, matching the size makeBuffer was given. */
        VkBufferImageCopy region = {0};
        region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        region.imageSubresource.layerCount = 1;
        region.imageExtent.width = WIDTH;
        region.imageExtent.height = HEIGHT;
        region.imageExtent.depth = 1;
        vkCmdCopyImageToBuffer(commands, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               buffer->buffer, 1, &region);
        /* Every buffer of the ring, since a copy may have gone into any of them. */
        VkBufferMemoryBarrier barriers[3];
        for (int i = 0; i < ring; i++) {
            VkBufferMemoryBarrier barrier = {.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = buffers[i].buffer;
            barrier.size = VK_WHOLE_SIZE;
            barriers[i] = barrier;
        }
        /* No dependency flags and no image barriers; the first `ring` entries of `barriers` make
           transfer writes host-readable. */
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                             0, 0, NULL, (uint32_t)ring, barriers, 0, NULL);
        submit();
        /* Only the buffer this frame copied into is read, once submit has waited. */
        printCopied(buffer->mapped, frames);
    }
    printf("\n");
    /* Only the `ring` buffers that were made are freed; the image goes last. */
    for (int i = 0; i < ring; i++) {
        freeBuffer(&buffers[i]);
    }
    freeImage(&image);
}
