/* Reads a device back each way the Vulkan backend does, and prints what came back, for the tests
 * of the fault layer (vkfault.c); the environment says which layers run and which fault.
 * Lines: "<path> <bytes of the first pixel>" for the map and blit reads of a pixel cleared to red,
 * and "<path> <frame> ..." for each copy read of a run of frames, its frame number when it is all
 * that frame, "-" for never written, "?" for anything else, with ":<last row's>" after it when
 * the last row differs. Then "messages N": how many warnings and errors were reported besides the
 * loader's (the validation layer's, when it runs). --provoke adds one wrong call, so that a test
 * sees them reported. Exit status 77: no Vulkan loader or device here; 1: a call failed.
 * This file makes the instance and the device; probereads.c makes the reads. */
#include "probe.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NO_VULKAN 77

#pragma GCC visibility push(hidden)
#define DEFINE(name) PFN_##name name;
GLOBAL_FUNCTIONS(DEFINE)
INSTANCE_FUNCTIONS(DEFINE)
DEVICE_FUNCTIONS(DEFINE)

VkPhysicalDevice physicalDevice;
VkDevice device;
VkQueue queue;
VkCommandBuffer commands;
#pragma GCC visibility pop

static PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
static PFN_vkCreateDebugUtilsMessengerEXT vkCreateDebugUtilsMessengerEXT;
static PFN_vkDestroyDebugUtilsMessengerEXT vkDestroyDebugUtilsMessengerEXT;

static uint32_t queueFamily;
static VkCommandPool pool;
static int messages;

void fail(const char* what, VkResult result) {
    printf("failed %s %d\n", what, (int)result);
    exit(1);
}

void check(const char* what, VkResult result) {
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

/* What the messenger hears: warnings and errors of every kind. */
static VkDebugUtilsMessengerCreateInfoEXT messengerSettings(void) {
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {
        .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = onMessage;
    return messengerInfo;
}

/* The instance, with its entry points loaded, and with the messenger when `messengerInfo` is
 * given; VK_NULL_HANDLE where the loader has no driver. */
static VkInstance makeInstance(const VkDebugUtilsMessengerCreateInfoEXT* messengerInfo) {
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    VkApplicationInfo application = {.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "kestro vkfault probe";
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo = {.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &application;
    if (messengerInfo != NULL) {
        /* Also what instance creation and destruction report. */
        instanceInfo.pNext = messengerInfo;
        instanceInfo.enabledExtensionCount = 1;
        instanceInfo.ppEnabledExtensionNames = extensions;
    }
    VkInstance instance;
    VkResult created = vkCreateInstance(&instanceInfo, NULL, &instance);
    if (created == VK_ERROR_INCOMPATIBLE_DRIVER) {
        return VK_NULL_HANDLE;
    }
    /* A layer named but not found is a failure, not a machine without Vulkan. */
    check("vkCreateInstance", created);
#define LOAD_INSTANCE(name) name = (PFN_##name)vkGetInstanceProcAddr(instance, #name);
    INSTANCE_FUNCTIONS(LOAD_INSTANCE)
    LOAD_INSTANCE(vkCreateDebugUtilsMessengerEXT)
    LOAD_INSTANCE(vkDestroyDebugUtilsMessengerEXT)
    return instance;
}

static void destroyInstance(VkInstance instance, VkDebugUtilsMessengerEXT listener) {
    if (listener != VK_NULL_HANDLE) {
        vkDestroyDebugUtilsMessengerEXT(instance, listener, NULL);
    }
    vkDestroyInstance(instance, NULL);
}

/* The device of the picked queue family, with its entry points loaded, its queue, and a command
 * buffer from a pool of its own. */
static void makeDevice(void) {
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
}

/* Every read the backend makes, each way, and the wrong call --provoke asks for. */
static void readEachWay(int provoke) {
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
}

int main(int argc, char** argv) {
    int provoke = argc > 1 && strcmp(argv[1], "--provoke") == 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (!loadVulkan()) {
        printf("no Vulkan loader\n");
        return NO_VULKAN;
    }

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = messengerSettings();
    int messenger = hasInstanceExtension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    VkInstance instance = makeInstance(messenger ? &messengerInfo : NULL);
    if (instance == VK_NULL_HANDLE) {
        printf("no Vulkan driver\n");
        return NO_VULKAN;
    }
    VkDebugUtilsMessengerEXT listener = VK_NULL_HANDLE;
    if (messenger) {
        check("vkCreateDebugUtilsMessengerEXT",
              vkCreateDebugUtilsMessengerEXT(instance, &messengerInfo, NULL, &listener));
    }
    if (!pickDevice(instance)) {
        printf("no Vulkan device\n");
        destroyInstance(instance, listener);
        return NO_VULKAN;
    }
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    printf("device %s\n", properties.deviceName);

    makeDevice();
    readEachWay(provoke);

    vkDestroyCommandPool(device, pool, NULL);
    vkDestroyDevice(device, NULL);
    destroyInstance(instance, listener);
    printf("messages %d\n", messages);
    return 0;
}
