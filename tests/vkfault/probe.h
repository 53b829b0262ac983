/* What the Vulkan probe's two files (probe.c, probereads.c) share: the entry points it loads,
 * its device, queue and command buffer, and the reads it makes. */
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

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

/* Hidden, so that no call of the loader's or a layer's to an entry point of the same name can
 * find these pointers in the probe. */
#pragma GCC visibility push(hidden)

#define DECLARE(name) extern PFN_##name name;
GLOBAL_FUNCTIONS(DECLARE)
INSTANCE_FUNCTIONS(DECLARE)
DEVICE_FUNCTIONS(DECLARE)

/* The size of every image the probe reads: small, and more than one row. */
enum { WIDTH = 4, HEIGHT = 4 };

extern VkPhysicalDevice physicalDevice;
extern VkDevice device;
extern VkQueue queue;
extern VkCommandBuffer commands;

/* A call that failed: said, and the probe ends with status 1. */
void fail(const char* what, VkResult result);
void check(const char* what, VkResult result);

/* The reads, each printing its line: the map path's linear colour attachment cleared by a
 * transfer, and drawn through a render pass; the blit path; and the copy paths, a run of
 * `frames` frames into a ring of `ring` buffers. */
void mapCleared(const char* path, VkFormat format);
void mapDrawn(const char* path, VkFormat format);
void blit(const char* path, VkFormat format);
void copyFrames(const char* path, int ring, int frames);

#pragma GCC visibility pop
