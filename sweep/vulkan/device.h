// The Vulkan device the sweep's Vulkan cases share, which its context holds, and what both halves
// of its backend (the device's file and the cases') need of it.
#pragma once

#include <volk.h>

#include <cstdint>
#include <string>

struct ApiEnvironment;
struct RecordEnvironment;

struct VulkanDevice {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    int number = 0;  // as --list-devices numbers it
    int devices = 0; // how many there are
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    std::uint32_t timestampBits = 0; // of the queue's family; 0: no timestamps
    // Mapped memory is invalidated before the CPU reads it, coherent or not (KESTRO_VK_NONCOHERENT
    // set), so that the path for memory that is not coherent runs on drivers that have none.
    bool treatAsNonCoherent = false;
    VkCommandPool pool = VK_NULL_HANDLE;
    // The memory type the staging buffers took last, for the environment; -1 before any.
    int stagingType = -1;
};

// Opens the loader and makes an instance, and a device and queue on device `device` (by number,
// as --list-devices gives them): "" once Vulkan is ready, or why it is not there.
std::string openVulkan(VulkanDevice& vk, int device);
// Frees the device and the instance, when opened.
void closeVulkan(VulkanDevice& vk);

// The memory type among `allowed` (a bit per type) with every flag of `needed`, those with
// HOST_CACHED first when `cached`, then the fewest other flags; -1 when there is none.
int memoryTypeFor(const VulkanDevice& vk, std::uint32_t allowed, VkMemoryPropertyFlags needed,
                  bool cached);
// "device-local, host-visible, host-coherent, host-cached"
std::string memoryFlagsText(VkMemoryPropertyFlags flags);
// Whether mapped memory of that type needs vkInvalidateMappedMemoryRanges before a read.
bool needsInvalidate(const VulkanDevice& vk, std::uint32_t type);
// "VK_ERROR_OUT_OF_DEVICE_MEMORY": a result as the API names it.
std::string resultName(VkResult result);
// What the device and its driver say of themselves: Vulkan's lines of the header and the record,
// and the record's "vulkan" object.
void describeVulkan(const VulkanDevice& vk, ApiEnvironment& own, RecordEnvironment& record);
