/* Reads a device back each way the Vulkan backend does, and prints what came back, for the tests
 * of the fault layer (vkfault.c); the environment says which layers run and which fault.
 * Lines: "<path> <bytes of the first pixel>" for the map and blit reads of a pixel cleared to red,
 * and "<path> <frame> ..." for each copy read of a run of frames, its frame number when it is all
 * that frame, "-" for never written, "?" for anything else, with ":<last row's>" after it when
 * the last row differs. Then "messages N": how many warnings and errors were reported besides the
 * loader's (the validation layer's, when it runs). --provoke adds one wrong call, so that a test
 * sees them reported. Exit status 77: no Vulkan loader or device here; 1: a call failed. */
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NO_VULKAN 77

#define GLOBAL_FUNCTIONS(X)                                                                        \
    X(vkCreateInstance)                                                                            \
    X(vkEnumerateInstanceExtensionProperties)

#define INSTANCE_FUNCTIONS(X)                                                                      \
    X(vkDestroyInstance)                                                                           \
    X(vkEnumeratePhysicalDevices)                                                                  \
    X(vkGetPhysicalDeviceProperties)                                                               \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                    \
    X(vkGetPhysicalDeviceMemoryProperties)                                                         \
    X(vkCreateDevice)                                                                              \
    X(vkGetDeviceProcAddr)

#define DEVICE_FUNCTIONS(X)                                                                        \
    X(vkDestroyDevice)                                                                             \
    X(vkGetDeviceQueue)                                                                            \
    X(vkCreateCommandPool)                                                                         \
    X(vkDestroyCommandPool)                                                                        \
    X(vkAllocateCommandBuffers)                                                                    \
    X(vkBeginCommandBuffer)                                                                        \
    X(vkEndCommandBuffer)                                                                          \
    X(vkQueueSubmit)                                                                               \
    X(vkQueueWaitIdle)                                                                             \
    X(vkCreateImage)                                                                               \
    X(vkDestroyImage)                                                                              \
    X(vkGetImageMemoryRequirements)                                                                \
    X(vkGetImageSubresourceLayout)                                                                 \
    X(vkBindImageMemory)                                                                           \
    X(vkCreateImageView)                                                                           \
    X(vkDestroyImageView)                                                                          \
    X(vkCreateBuffer)                                                                              \
    X(vkDestroyBuffer)                                                                             \
    X(vkGetBufferMemoryRequirements)                                                               \
    X(vkBindBufferMemory)                                                                          \
    X(vkAllocateMemory)                                                                            \
    X(vkFreeMemory)                                                                                \
    X(vkMapMemory)                                                                                 \
    X(vkCreateRenderPass)                                                                          \
    X(vkDestroyRenderPass)                                                                         \
    X(vkCreateFramebuffer)                                                                         \
    X(vkDestroyFramebuffer)                                                                        \
    X(vkCmdPipelineBarrier)                                                                        \
    X(vkCmdClearColorImage)                                                                        \
    X(vkCmdCopyImageToBuffer)                                                                      \
    X(vkCmdBlitImage)                                                                              \
    X(vkCmdBeginRenderPass)                                                                        \
    X(vkCmdEndRenderPass)

#define DECLARE(name) static PFN_##name name;
GLOBAL_FUNCTIONS(DECLARE)
INSTANCE_FUNCTIONS(DECLARE)
DEVICE_FUNCTIONS(DECLARE)
static PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
static PFN_vkCreateDebugUtilsMessengerEXT vkCreateDebugUtilsMessengerEXT;
static PFN_vkDestroyDebugUtilsMessengerEXT vkDestroyDebugUtilsMessengerEXT;

/* The size of every image the probe reads: small, and more than one row. */
enum { WIDTH = 4, HEIGHT = 4 };

static VkPhysicalDevice physicalDevice;
static VkDevice device;
static uint32_t queueFamily;
static VkQueue queue;
static VkCommandPool pool;
static VkCommandBuffer commands;
static int messages;

static void fail(const char* what, VkResult result) {
    printf("failed %s %d\n", what, (int)result);
    exit(1);
}

static void check(const char* what, VkResult result) {
    if (result != VK_SUCCESS) {
        fail(what, result);
    }
}

static VKAPI_ATTR VkBool32 VKAPI_CALL onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                VkDebugUtilsMessageTypeFlagsEXT type,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                void* user) {
    (void)severity;
    (void)type;
    (void)user;
    const char* text = data->pMessage != NULL ? data->pMessage : "";
    /* The loader's own say which layers the environment added: no fault of the program's. */
    if (data->pMessageIdName != NULL && strcmp(data->pMessageIdName, "Loader Message") == 0) {
        printf("loader: %s\n", text);
        return VK_FALSE;
    }
    messages++;
    printf("message: %s\n", text);
    return VK_FALSE;
}

static int hasInstanceExtension(const char* name) {
    uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(NULL, &count, NULL) != VK_SUCCESS) {
        return 0;
    }
    VkExtensionProperties* properties = calloc(count ? count : 1, sizeof *properties);
    int found = 0;
    if (properties != NULL &&
        vkEnumerateInstanceExtensionProperties(NULL, &count, properties) == VK_SUCCESS) {
        for (uint32_t i = 0; i < count; i++) {
            found = found || strcmp(properties[i].extensionName, name) == 0;
        }
    }
    free(properties);
    return found;
}

static uint32_t memoryType(uint32_t allowed, VkMemoryPropertyFlags wanted) {
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount; i++) {
        if ((allowed & (1u << i)) != 0 &&
            (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
            return i;
        }
    }
    fail("memoryType", VK_ERROR_FEATURE_NOT_PRESENT);
    return 0;
}

static VkDeviceMemory allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags wanted) {
    VkMemoryAllocateInfo info = {.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = memoryType(requirements.memoryTypeBits, wanted);
    VkDeviceMemory memory;
    check("vkAllocateMemory", vkAllocateMemory(device, &info, NULL, &memory));
    return memory;
}

#define HOST_READABLE (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)

struct Image {
    VkImage image;
    VkDeviceMemory memory;
    unsigned char* mapped; /* linear ones only: the first pixel */
};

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
        VkImageSubresource color = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout;
        vkGetImageSubresourceLayout(device, made.image, &color, &layout);
        made.mapped = (unsigned char*)mapped + layout.offset;
    }
    return made;
}

static void freeImage(struct Image* image) {
    vkDestroyImage(device, image->image, NULL);
    vkFreeMemory(device, image->memory, NULL);
}

struct Buffer {
    VkBuffer buffer;
    VkDeviceMemory memory;
    unsigned char* mapped;
};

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

static void begin(void) {
    VkCommandBufferBeginInfo info = {.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check("vkBeginCommandBuffer", vkBeginCommandBuffer(commands, &info));
}

static void submit(void) {
    check("vkEndCommandBuffer", vkEndCommandBuffer(commands));
    VkSubmitInfo info = {.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.commandBufferCount = 1;
    info.pCommandBuffers = &commands;
    check("vkQueueSubmit", vkQueueSubmit(queue, 1, &info, VK_NULL_HANDLE));
    check("vkQueueWaitIdle", vkQueueWaitIdle(queue));
}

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
    imageBarrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
    VkClearColorValue color;
    for (int i = 0; i < 4; i++) {
        color.float32[i] = rgba[i] / 255.0f;
    }
    VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
}

/* Makes what the transfer wrote into a linear image visible to the host. */
static void toHost(VkImage image, VkImageLayout from, VkPipelineStageFlags stage,
                   VkAccessFlags access) {
    imageBarrier(image, from, VK_IMAGE_LAYOUT_GENERAL, stage, access, VK_PIPELINE_STAGE_HOST_BIT,
                 VK_ACCESS_HOST_READ_BIT);
}

static void printPixel(const char* path, const unsigned char* pixel) {
    printf("%s %u %u %u %u\n", path, pixel[0], pixel[1], pixel[2], pixel[3]);
}

static const unsigned char red[4] = {255, 0, 0, 255};

/* The map path's linear colour attachment, cleared by a transfer. */
static void mapCleared(const char* path, VkFormat format) {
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
static void mapDrawn(const char* path, VkFormat format) {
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
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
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
    vkDestroyFramebuffer(device, framebuffer, NULL);
    vkDestroyRenderPass(device, pass, NULL);
    vkDestroyImageView(device, view, NULL);
    freeImage(&image);
}

/* The blit path: an optimal image blitted into a linear one that is no colour attachment. */
static void blit(const char* path, VkFormat format) {
    struct Image source =
        makeImage(format, VK_IMAGE_TILING_OPTIMAL,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    struct Image target =
        makeImage(format, VK_IMAGE_TILING_LINEAR, VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    begin();
    clearImage(source.image, red);
    imageBarrier(source.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_READ_BIT);
    imageBarrier(target.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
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
    freeImage(&target);
    freeImage(&source);
}

/* Frame n's colour: a different one for each frame, none of it zero. */
static void frameColor(int frame, unsigned char rgba[4]) {
    rgba[0] = (unsigned char)(16 * (frame + 1));
    rgba[1] = (unsigned char)(8 * (frame + 1) + 1);
    rgba[2] = (unsigned char)(100 + frame);
    rgba[3] = 255;
}

/* The frame a pixel is of, as a character: its number, '-' for zero, '?' for anything else. */
static char pixelFrame(const unsigned char* pixel, int frames) {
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
    char first = pixelFrame(row, frames);
    for (int x = 1; x < WIDTH; x++) {
        if (pixelFrame(row + 4 * x, frames) != first) {
            return '?';
        }
    }
    return first;
}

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
static void copyFrames(const char* path, int ring, int frames) {
    struct Image image =
        makeImage(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    struct Buffer buffers[3];
    for (int i = 0; i < ring; i++) {
        buffers[i] = makeBuffer(4 * WIDTH * HEIGHT);
    }
    printf("%s", path);
    for (int frame = 0; frame < frames; frame++) {
        struct Buffer* buffer = &buffers[frame % ring];
        unsigned char rgba[4];
        frameColor(frame, rgba);
        begin();
        clearImage(image.image, rgba);
        imageBarrier(image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT);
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
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                             0, 0, NULL, (uint32_t)ring, barriers, 0, NULL);
        submit();
        printCopied(buffer->mapped, frames);
    }
    printf("\n");
    for (int i = 0; i < ring; i++) {
        freeBuffer(&buffers[i]);
    }
    freeImage(&image);
}

static int loadVulkan(void) {
    void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loader == NULL) {
        return 0;
    }
    vkGetInstanceProcAddr = (PFN_vkGetInstanceProcAddr)dlsym(loader, "vkGetInstanceProcAddr");
    if (vkGetInstanceProcAddr == NULL) {
        return 0;
    }
#define LOAD_GLOBAL(name) name = (PFN_##name)vkGetInstanceProcAddr(VK_NULL_HANDLE, #name);
    GLOBAL_FUNCTIONS(LOAD_GLOBAL)
    return vkCreateInstance != NULL && vkEnumerateInstanceExtensionProperties != NULL;
}

/* A device with a graphics queue, or none. */
static int pickDevice(VkInstance instance) {
    uint32_t count = 0;
    if (vkEnumeratePhysicalDevices(instance, &count, NULL) != VK_SUCCESS || count == 0) {
        return 0;
    }
    VkPhysicalDevice* all = calloc(count, sizeof *all);
    if (all == NULL || vkEnumeratePhysicalDevices(instance, &count, all) < 0) {
        fail("vkEnumeratePhysicalDevices", VK_ERROR_OUT_OF_HOST_MEMORY);
    }
    int found = 0;
    for (uint32_t i = 0; i < count && !found; i++) {
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(all[i], &families, NULL);
        VkQueueFamilyProperties properties[16];
        families = families < 16 ? families : 16;
        vkGetPhysicalDeviceQueueFamilyProperties(all[i], &families, properties);
        for (uint32_t family = 0; family < families && !found; family++) {
            if ((properties[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
                physicalDevice = all[i];
                queueFamily = family;
                found = 1;
            }
        }
    }
    free(all);
    return found;
}

int main(int argc, char** argv) {
    int provoke = argc > 1 && strcmp(argv[1], "--provoke") == 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (!loadVulkan()) {
        printf("no Vulkan loader\n");
        return NO_VULKAN;
    }

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {
        .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = onMessage;
    int messenger = hasInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    VkApplicationInfo application = {.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "kestro vkfault probe";
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo = {.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &application;
    if (messenger) {
        /* Also what instance creation and destruction report. */
        instanceInfo.pNext = &messengerInfo;
        instanceInfo.enabledExtensionCount = 1;
        instanceInfo.ppEnabledExtensionNames = extensions;
    }
    VkInstance instance;
    VkResult created = vkCreateInstance(&instanceInfo, NULL, &instance);
    if (created == VK_ERROR_INCOMPATIBLE_DRIVER) {
        printf("no Vulkan driver\n");
        return NO_VULKAN;
    }
    /* A layer named but not found is a failure, not a machine without Vulkan. */
    check("vkCreateInstance", created);
#define LOAD_INSTANCE(name) name = (PFN_##name)vkGetInstanceProcAddr(instance, #name);
    INSTANCE_FUNCTIONS(LOAD_INSTANCE)
    LOAD_INSTANCE(vkCreateDebugUtilsMessengerEXT)
    LOAD_INSTANCE(vkDestroyDebugUtilsMessengerEXT)
    VkDebugUtilsMessengerEXT listener = VK_NULL_HANDLE;
    if (messenger) {
        check("vkCreateDebugUtilsMessengerEXT",
              vkCreateDebugUtilsMessengerEXT(instance, &messengerInfo, NULL, &listener));
    }
    if (!pickDevice(instance)) {
        printf("no Vulkan device\n");
        if (listener != VK_NULL_HANDLE) {
            vkDestroyDebugUtilsMessengerEXT(instance, listener, NULL);
        }
        vkDestroyInstance(instance, NULL);
        return NO_VULKAN;
    }
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    printf("device %s\n", properties.deviceName);

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = {.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo = {.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    check("vkCreateDevice", vkCreateDevice(physicalDevice, &deviceInfo, NULL, &device));
#define LOAD_DEVICE(name) name = (PFN_##name)vkGetDeviceProcAddr(device, #name);
    DEVICE_FUNCTIONS(LOAD_DEVICE)
    vkGetDeviceQueue(device, queueFamily, 0, &queue);
    VkCommandPoolCreateInfo poolInfo = {.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
    check("vkCreateCommandPool", vkCreateCommandPool(device, &poolInfo, NULL, &pool));
    VkCommandBufferAllocateInfo commandsInfo = {.sType =
                                                    VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    commandsInfo.commandPool = pool;
    commandsInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandsInfo.commandBufferCount = 1;
    check("vkAllocateCommandBuffers", vkAllocateCommandBuffers(device, &commandsInfo, &commands));

    mapCleared("map-rgba", VK_FORMAT_R8G8B8A8_UNORM);
    mapCleared("map-bgra", VK_FORMAT_B8G8R8A8_UNORM);
    mapDrawn("map-drawn-rgba", VK_FORMAT_R8G8B8A8_UNORM);
    mapDrawn("map-drawn-bgra", VK_FORMAT_B8G8R8A8_UNORM);
    blit("blit-rgba", VK_FORMAT_R8G8B8A8_UNORM);
    blit("blit-bgra", VK_FORMAT_B8G8R8A8_UNORM);
    copyFrames("copy", 1, 4);
    copyFrames("copy-ring-2", 2, 6);
    copyFrames("copy-ring-3", 3, 6);
    if (provoke) {
        /* A queue the device was not made with. */
        VkQueue missing = VK_NULL_HANDLE;
        vkGetDeviceQueue(device, queueFamily, 7, &missing);
    }

    vkDestroyCommandPool(device, pool, NULL);
    vkDestroyDevice(device, NULL);
    if (listener != VK_NULL_HANDLE) {
        vkDestroyDebugUtilsMessengerEXT(instance, listener, NULL);
    }
    vkDestroyInstance(instance, NULL);
    printf("messages %d\n", messages);
    return 0;
}
