// Vulkan's loader, instance, device and queue for the sweep, opened at run time, and what they
// say of themselves.
#include "sweep/vulkan/vulkan.h"
#include "sweep/vulkan/device.h"

#include "sweep/core/running/environment.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// The lowest instance version the backend asks for: vkGetPhysicalDeviceProperties2 and the rest
// of 1.1 are core there.
static const std::uint32_t lowestInstanceVersion = VK_API_VERSION_1_1;

// Gives the names of the results listed below. Any other value falls to the default and prints as
// its integer, in the form "VkResult " followed by the number.
std::string resultName(VkResult result) {
    switch (result) {
    case VK_SUCCESS:
        return "VK_SUCCESS";
    case VK_NOT_READY:
        return "VK_NOT_READY";
    case VK_TIMEOUT:
        return "VK_TIMEOUT";
    case VK_INCOMPLETE:
        return "VK_INCOMPLETE";
    case VK_ERROR_OUT_OF_HOST_MEMORY:
        return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
        return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED:
        return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST:
        return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED:
        return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT:
        return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT:
        return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT:
        return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER:
        return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
        return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    default:
        return "VkResult " + std::to_string(static_cast<int>(result));
    }
}

// Unpacks the major, minor and patch fields of a packed Vulkan version, so VK_API_VERSION_1_1
// reads "1.1.0". The variant field is left out.
static std::string versionText(std::uint32_t version) {
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." +
           std::to_string(VK_API_VERSION_MINOR(version)) + "." +
           std::to_string(VK_API_VERSION_PATCH(version));
}

// These short names are used both in the device list and in the record. Any type not listed,
// VK_PHYSICAL_DEVICE_TYPE_OTHER included, gives "other".
static const char* deviceTypeName(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return "integrated-gpu";
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return "discrete-gpu";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return "virtual-gpu";
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return "cpu";
    default:
        return "other";
    }
}

std::string memoryFlagsText(VkMemoryPropertyFlags flags) {
    static const struct {
        VkMemoryPropertyFlags flag;
        const char* name;
    } names[] = {
        {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "device-local"},
        {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "host-visible"},
        {VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, "host-coherent"},
        {VK_MEMORY_PROPERTY_HOST_CACHED_BIT, "host-cached"},
        {VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, "lazily-allocated"},
        {VK_MEMORY_PROPERTY_PROTECTED_BIT, "protected"},
    };
    // Walks the table in its fixed order and joins the matching names with ", ". Bits outside the
    // table are ignored, so 0, or only unknown bits, gives "none". For example,
    // DEVICE_LOCAL|HOST_VISIBLE gives "device-local, host-visible".
    std::string text;
    for (const auto& n : names) {
        if ((flags & n.flag) != 0) {
            text += std::string(text.empty() ? "" : ", ") + n.name;
        }
    }
    return text.empty() ? "none" : text;
}

int memoryTypeFor(const VulkanDevice& vk, std::uint32_t allowed, VkMemoryPropertyFlags needed,
                  bool cached) {
    // Each eligible type scores 100, plus 50 if it is host-cached and `cached` is asked, plus 10
    // if it is coherent. With cached=true, a cached type 2 (150) beats a coherent type 1 (110).
    // With cached=false, type 1 (110) beats type 2 (100). The strict > keeps the lowest index on a
    // tie, and best < 0 takes the first eligible type.
    int best = -1;
    int bestScore = 0;
    for (std::uint32_t t = 0; t < vk.memory.memoryTypeCount; ++t) {
        const VkMemoryPropertyFlags flags = vk.memory.memoryTypes[t].propertyFlags;
        // Bit t of `allowed` stands for memory type t, as in VkMemoryRequirements::memoryTypeBits.
        // A type must carry every flag of `needed`.
        if ((allowed & (1u << t)) == 0 || (flags & needed) != needed) {
            continue;
        }
        // Cached memory first where the CPU reads it: uncached is many times slower to read.
        int score = 100;
        if (cached && (flags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) != 0) {
            score += 50;
        }
        if ((flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0) {
            score += 10;
        }
        if (best < 0 || score > bestScore) {
            best = static_cast<int>(t);
            bestScore = score;
        }
    }
    return best;
}

bool needsInvalidate(const VulkanDevice& vk, std::uint32_t type) {
    // `type` must be a valid index below memory.memoryTypeCount, as memoryTypeFor returns it when
    // it is not -1. With treatAsNonCoherent set, the answer is true for every type.
    return vk.treatAsNonCoherent ||
           (vk.memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0;
}

// The loader and an instance; "" or why not.
static std::string makeInstance(VulkanDevice& vk) {
    // volkInitialize loads the loader and its global entry points, and must come before any other
    // vk call.
    if (volkInitialize() != VK_SUCCESS) {
        return "no Vulkan loader here";
    }
    const std::uint32_t version = volkGetInstanceVersion();
    if (version < lowestInstanceVersion) {
        return "the Vulkan loader offers only version " + versionText(version) + ", 1.1 is needed";
    }
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "kestro-sweep";
    application.apiVersion = lowestInstanceVersion;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    // No layers or extensions are enabled.
    const VkResult result = vkCreateInstance(&info, nullptr, &vk.instance);
    if (result != VK_SUCCESS) {
        // The handle is reset so that closeVulkan does not destroy whatever the failed call left
        // in it.
        vk.instance = VK_NULL_HANDLE;
        return "vkCreateInstance failed: " + resultName(result);
    }
    // This loads instance-level entry points only. Device ones come from volkLoadDevice in
    // openVulkan, so listVulkanDevices never needs a device.
    volkLoadInstanceOnly(vk.instance);
    return "";
}

static std::vector<VkPhysicalDevice> physicalDevices(const VulkanDevice& vk) {
    std::uint32_t count = 0;
    // This is the two-call pattern. The first call's result is not checked, so if it fails, count
    // stays 0 and the list comes back empty.
    vkEnumeratePhysicalDevices(vk.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count > 0 && vkEnumeratePhysicalDevices(vk.instance, &count, devices.data()) < 0) {
        devices.clear();
    }
    // The second call may lower count, and the resize follows it. VK_INCOMPLETE is not negative,
    // so a partial list is kept.
    devices.resize(count);
    return devices;
}

// Driver name and information, where the device has them (Vulkan 1.2).
static void driverOf(VkPhysicalDevice device, std::string& name, std::string& info) {
    // VkPhysicalDeviceDriverProperties needs a 1.2 device. Below that, `name` and `info` are left
    // as passed in, which is empty for both callers, and they fall back to driverVersion.
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    if (properties.apiVersion < VK_API_VERSION_1_2) {
        return;
    }
    VkPhysicalDeviceDriverProperties driver{};
    driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    VkPhysicalDeviceProperties2 both{};
    both.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    both.pNext = &driver;
    vkGetPhysicalDeviceProperties2(device, &both);
    name = driver.driverName;
    info = driver.driverInfo;
}

// Returns false only when no instance can be made. Zero devices still returns true, with "vulkan:
// no devices". Devices are numbered from 0, as openVulkan's `device` argument takes them.
bool listVulkanDevices(std::string& text) {
    // An instance of its own: the devices are listed before any is opened.
    VulkanDevice vk;
    const std::string problem = makeInstance(vk);
    if (!problem.empty()) {
        text = "Vulkan is not there: " + problem;
        return false;
    }
    const std::vector<VkPhysicalDevice> devices = physicalDevices(vk);
    text.clear();
    for (std::size_t d = 0; d < devices.size(); ++d) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(devices[d], &p);
        std::string driver;
        std::string info;
        driverOf(devices[d], driver, info);
        if (driver.empty()) {
            // Without a driver name, the driver version is printed with the API version macros, as
            // describeVulkan also does.
            driver = versionText(p.driverVersion);
        } else {
            driver += " " + info;
        }
        text += "vulkan " + std::to_string(d) + ": " + p.deviceName + " (" +
                deviceTypeName(p.deviceType) + "), driver " + driver + ", Vulkan " +
                versionText(p.apiVersion) + "\n";
    }
    if (devices.empty()) {
        text = "vulkan: no devices\n";
    }
    // Only an instance was made here, so destroying it frees all this function created.
    vkDestroyInstance(vk.instance, nullptr);
    return true;
}

// The memory type a staging buffer takes, asked of a small one.
static int stagingMemoryType(const VulkanDevice& vk) {
    // The buffer lives only long enough to give its memoryTypeBits. It returns -1 when creation
    // fails or no host-visible type is allowed.
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 4096;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(vk.device, &info, nullptr, &buffer) != VK_SUCCESS) {
        return -1;
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(vk.device, buffer, &needs);
    vkDestroyBuffer(vk.device, buffer, nullptr);
    return memoryTypeFor(vk, needs.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, true);
}

std::string openVulkan(VulkanDevice& vk, int device) {
    // An open device is kept, and "" is returned even if `device` names another one. Every failure
    // after makeInstance goes through closeVulkan, which resets all of vk, so a failed open can
    // simply be tried again.
    if (vk.device != VK_NULL_HANDLE) {
        return "";
    }
    std::string problem = makeInstance(vk);
    if (!problem.empty()) {
        return problem;
    }
    const std::vector<VkPhysicalDevice> devices = physicalDevices(vk);
    vk.devices = static_cast<int>(devices.size());
    if (devices.empty()) {
        closeVulkan(vk);
        return "the Vulkan loader found no device";
    }
    if (device >= vk.devices) {
        closeVulkan(vk);
        return "there is no Vulkan device " + std::to_string(device) + " (" +
               std::to_string(vk.devices) + " found: see --list-devices)";
    }
    // Devices are numbered in vkEnumeratePhysicalDevices order, the same order listVulkanDevices
    // prints.
    vk.number = device;
    vk.physical = devices[static_cast<std::size_t>(device)];
    vkGetPhysicalDeviceProperties(vk.physical, &vk.properties);
    vkGetPhysicalDeviceMemoryProperties(vk.physical, &vk.memory);
    if (vk.properties.apiVersion < lowestInstanceVersion) {
        // The name is copied first because closeVulkan resets vk, properties included.
        const std::string name = vk.properties.deviceName;
        closeVulkan(vk);
        return "the Vulkan device " + name + " has only version " +
               versionText(vk.properties.apiVersion);
    }
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(vk.physical, &families, nullptr);
    std::vector<VkQueueFamilyProperties> family(families);
    vkGetPhysicalDeviceQueueFamilyProperties(vk.physical, &families, family.data());
    // `families` serves as "none found". The loop stops at the first family with the graphics bit,
    // and a graphics queue also takes the transfer commands the copies and blits use.
    std::uint32_t chosen = families;
    for (std::uint32_t f = 0; f < families && chosen == families; ++f) {
        if ((family[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
            chosen = f;
        }
    }
    if (chosen == families) {
        closeVulkan(vk);
        return "the Vulkan device has no graphics queue";
    }
    vk.queueFamily = chosen;
    // Zero valid bits means the queue family writes no timestamps. Otherwise this is the width of
    // the mask that frames apply to a tick difference.
    vk.timestampBits = family[chosen].timestampValidBits;
    // pQueuePriorities points at this local, which only has to live through vkCreateDevice.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = chosen;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    // No device extensions or features are enabled.
    VkResult result = vkCreateDevice(vk.physical, &info, nullptr, &vk.device);
    if (result != VK_SUCCESS) {
        // The handle is reset first so that closeVulkan skips the device and destroys only the
        // instance.
        vk.device = VK_NULL_HANDLE;
        closeVulkan(vk);
        return "vkCreateDevice failed: " + resultName(result);
    }
    // volkLoadDevice loads device-level entry points for this device. vkGetDeviceQueue and every
    // later device call need it first.
    volkLoadDevice(vk.device);
    vkGetDeviceQueue(vk.device, chosen, 0, &vk.queue);
    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // RESET_COMMAND_BUFFER lets each slot's command buffer be begun again on its own, without
    // resetting the whole pool.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = chosen;
    result = vkCreateCommandPool(vk.device, &pool, nullptr, &vk.pool);
    // The device exists at this point, so closeVulkan waits on it and destroys it. The pool handle
    // is still null and is skipped.
    if (result != VK_SUCCESS) {
        closeVulkan(vk);
        return "vkCreateCommandPool failed: " + resultName(result);
    }
    const char* nonCoherent = std::getenv("KESTRO_VK_NONCOHERENT");
    // Any non-empty value other than "0" turns the setting on. For example, "1" or "yes" gives
    // true, while unset, "" or "0" gives false.
    vk.treatAsNonCoherent =
        nonCoherent != nullptr && *nonCoherent != '\0' && std::string(nonCoherent) != "0";
    // This may be -1, and describeVulkan then leaves the record's memory type and flags as they
    // were.
    vk.stagingType = stagingMemoryType(vk);
    return "";
}

void closeVulkan(VulkanDevice& vk) {
    // Waiting for idle means no submitted work still uses the pool or the device when they are
    // destroyed. The pool goes before its device. Each handle is checked because partial opens
    // also close through here.
    if (vk.device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(vk.device);
        if (vk.pool != VK_NULL_HANDLE) {
            vkDestroyCommandPool(vk.device, vk.pool, nullptr);
        }
        vkDestroyDevice(vk.device, nullptr);
    }
    if (vk.instance != VK_NULL_HANDLE) {
        vkDestroyInstance(vk.instance, nullptr);
    }
    // The reset makes a second call do nothing and lets openVulkan start from defaults.
    vk = VulkanDevice();
}

// vk must be open, since physical, properties and memory are read as they stand.
void describeVulkan(const VulkanDevice& vk, ApiEnvironment& own, RecordEnvironment& record) {
    RecordVulkan& v = record.vulkan;
    v.device = vk.properties.deviceName;
    v.deviceType = deviceTypeName(vk.properties.deviceType);
    v.deviceNumber = vk.number;
    v.devices = vk.devices;
    // Below Vulkan 1.2, v.driver stays empty, and the header line below then shows driverVersion
    // instead.
    driverOf(vk.physical, v.driver, v.driverInfo);
    v.driverVersion = versionText(vk.properties.driverVersion);
    v.apiVersion = versionText(vk.properties.apiVersion);
    // True when the queue family has any valid timestamp bits, which is when frames time the GPU's
    // copy.
    v.timestamps = vk.timestampBits > 0;
    v.treatedAsNonCoherent = vk.treatAsNonCoherent;
    // Only a found staging type indexes memoryTypes. At -1, the flags would be out of range.
    if (vk.stagingType >= 0) {
        v.memoryType = vk.stagingType;
        v.memoryFlags = memoryFlagsText(
            vk.memory.memoryTypes[static_cast<std::uint32_t>(vk.stagingType)].propertyFlags);
    }
    own.lines.push_back(
        {"Vulkan", "device " + std::to_string(v.deviceNumber) + " of " + std::to_string(v.devices) +
                       ": " + v.device + " (" + v.deviceType + "), driver " +
                       (v.driver.empty() ? v.driverVersion : v.driver + " " + v.driverInfo) +
                       ", Vulkan " + v.apiVersion});
    own.lines.push_back(
        {"Staging", "memory type " + std::to_string(v.memoryType) + ": " + v.memoryFlags +
                        (v.treatedAsNonCoherent ? " (treated as not coherent)" : "") +
                        (v.timestamps ? "; the GPU's copy timed" : "; no timestamps")});
    // The device name serves as this backend's identity.
    own.identity = v.device;
}
