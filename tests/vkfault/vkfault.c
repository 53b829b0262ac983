/* A Vulkan layer of the tests' own, VK_LAYER_KESTRO_fault: makes a device hand back wrong reads.
 * It is an explicit layer: a test enables it with VK_INSTANCE_LAYERS=VK_LAYER_KESTRO_fault and
 * VK_ADD_LAYER_PATH (or VK_LAYER_PATH) set to the build's tests/vkfault folder, where its manifest
 * is. KESTRO_VK_FAULT, read when a device is created, says what goes wrong on that device:
 * swap: an image of LINEAR tiling that is a colour attachment is made R8G8B8A8_UNORM where the
 * program asked for B8G8R8A8_UNORM and the other way round, and so are its views, so that what the
 * program draws there and maps comes back with red and blue traded. Optimal images and linear ones
 * that are no colour attachment (a blit's destination) keep their format.
 * lastrow: each region of vkCmdCopyImageToBuffer copies one row less, from the same offset, so the
 * buffer's last row is never written. A region of one row is dropped, and a copy left with none.
 * stale: copies from one image with the same regions make a series. In a series, the first copy
 * and each copy into a buffer other than the one before it are counted, and each second of them
 * goes into the buffer before it instead, so that a ring of buffers hands back an old frame, or
 * nothing, where a single buffer (never another one) is never touched.
 * Anything else, or nothing: every call passes through as it came.
 * The loader passes over a layer that VK_INSTANCE_LAYERS names but it cannot find, without a word:
 * so with KESTRO_VK_FAULT_LOG set to a file, each device made appends a line to it naming its fault
 * (swap, lastrow, stale or none), for a test to see that its fault was there.
 * With Khronos validation, the tests put it above this layer, so that it checks the program's
 * calls as the program makes them: below, it would report the faults themselves (a traded view in
 * a render pass made for the format asked), which are wrong on purpose. Debian 12's loader stacks
 * the layers the environment names in the order their manifests are found, not the order of
 * VK_INSTANCE_LAYERS, and VK_ADD_LAYER_PATH's folders come before the system's: so the tests set
 * VK_LAYER_PATH=<validation's folder>:<this one's> and list validation first, for a loader that
 * keeps the list's order. */
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum Fault { FAULT_NONE, FAULT_SWAP, FAULT_LASTROW, FAULT_STALE };

/* Fixed tables: a test makes an instance and a device or two, and a few images at a time. */
#define MAX_INSTANCES 8
#define MAX_DEVICES 8
#define MAX_SWAPPED_IMAGES 64
/* A series of copies compares this many regions; a copy with more starts a series of its own. */
#define MAX_SERIES_REGIONS 4

struct InstanceRecord {
    void* key; /* the loader's dispatch table, which the instance and its physical devices share */
    PFN_vkGetInstanceProcAddr nextGetInstanceProcAddr;
    PFN_vkDestroyInstance nextDestroyInstance;
};

struct DeviceRecord {
    void* key; /* the loader's dispatch table, which the device and its command buffers share */
    enum Fault fault;
    PFN_vkGetDeviceProcAddr nextGetDeviceProcAddr;
    PFN_vkDestroyDevice nextDestroyDevice;
    PFN_vkCreateImage nextCreateImage;
    PFN_vkDestroyImage nextDestroyImage;
    PFN_vkCreateImageView nextCreateImageView;
    PFN_vkDestroyBuffer nextDestroyBuffer;
    PFN_vkCmdCopyImageToBuffer nextCmdCopyImageToBuffer;
    /* swap: the images whose format was traded, so that their views are traded too */
    VkImage swapped[MAX_SWAPPED_IMAGES];
    /* stale: the last copy as the program asked for it, and how many of its series counted */
    VkBuffer lastBuffer;
    VkImage lastImage;
    uint32_t lastRegionCount;
    VkBufferImageCopy lastRegions[MAX_SERIES_REGIONS];
    unsigned counted;
};

static pthread_mutex_t tablesLock = PTHREAD_MUTEX_INITIALIZER;
static struct InstanceRecord instances[MAX_INSTANCES];
static struct DeviceRecord devices[MAX_DEVICES];

static void* keyOf(const void* dispatchable) {
    return *(void* const*)dispatchable;
}

static const char* faultName(enum Fault fault) {
    switch (fault) {
    case FAULT_SWAP:
        return "swap";
    case FAULT_LASTROW:
        return "lastrow";
    case FAULT_STALE:
        return "stale";
    default:
        return "none";
    }
}

static void logDevice(enum Fault fault) {
    const char* path = getenv("KESTRO_VK_FAULT_LOG");
    if (path == NULL || path[0] == '\0') {
        return;
    }
    FILE* log = fopen(path, "a");
    if (log != NULL) {
        fprintf(log, "%s\n", faultName(fault));
        fclose(log);
    }
}

static enum Fault faultOfEnvironment(void) {
    const char* fault = getenv("KESTRO_VK_FAULT");
    if (fault == NULL) {
        return FAULT_NONE;
    }
    if (strcmp(fault, "swap") == 0) {
        return FAULT_SWAP;
    }
    if (strcmp(fault, "lastrow") == 0) {
        return FAULT_LASTROW;
    }
    if (strcmp(fault, "stale") == 0) {
        return FAULT_STALE;
    }
    return FAULT_NONE;
}

/* Callers hold tablesLock. */
static struct InstanceRecord* instanceOf(void* key) {
    for (int i = 0; i < MAX_INSTANCES; i++) {
        if (key != NULL && instances[i].key == key) {
            return &instances[i];
        }
    }
    return NULL;
}

/* Callers hold tablesLock. */
static struct DeviceRecord* deviceOf(void* key) {
    for (int i = 0; i < MAX_DEVICES; i++) {
        if (key != NULL && devices[i].key == key) {
            return &devices[i];
        }
    }
    return NULL;
}

/* Callers hold tablesLock: a copy of the device's record, for calls made outside the lock. */
static int copyDevice(void* key, struct DeviceRecord* copy) {
    struct DeviceRecord* record = deviceOf(key);
    if (record == NULL) {
        return 0;
    }
    *copy = *record;
    return 1;
}

static VkFormat tradedFormat(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case VK_FORMAT_B8G8R8A8_UNORM:
        return VK_FORMAT_R8G8B8A8_UNORM;
    default:
        return format;
    }
}

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL faultGetInstanceProcAddr(VkInstance instance,
                                                                         const char* name);
static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL faultGetDeviceProcAddr(VkDevice device,
                                                                       const char* name);

static VKAPI_ATTR VkResult VKAPI_CALL faultCreateInstance(const VkInstanceCreateInfo* info,
                                                          const VkAllocationCallbacks* allocator,
                                                          VkInstance* instance) {
    VkLayerInstanceCreateInfo* chain = (VkLayerInstanceCreateInfo*)info->pNext;
    while (chain != NULL && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO &&
                              chain->function == VK_LAYER_LINK_INFO)) {
        chain = (VkLayerInstanceCreateInfo*)chain->pNext;
    }
    if (chain == NULL || chain->u.pLayerInfo == NULL) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    PFN_vkGetInstanceProcAddr next = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    PFN_vkCreateInstance create = (PFN_vkCreateInstance)next(VK_NULL_HANDLE, "vkCreateInstance");
    if (create == NULL) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    /* The layers below read their own link from the same chain. */
    chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
    VkResult result = create(info, allocator, instance);
    if (result != VK_SUCCESS) {
        return result;
    }
    PFN_vkDestroyInstance destroy = (PFN_vkDestroyInstance)next(*instance, "vkDestroyInstance");
    pthread_mutex_lock(&tablesLock);
    struct InstanceRecord* record = NULL;
    for (int i = 0; i < MAX_INSTANCES && record == NULL; i++) {
        if (instances[i].key == NULL) {
            record = &instances[i];
        }
    }
    if (record != NULL) {
        record->key = keyOf(*instance);
        record->nextGetInstanceProcAddr = next;
        record->nextDestroyInstance = destroy;
    }
    pthread_mutex_unlock(&tablesLock);
    if (record == NULL) {
        destroy(*instance, allocator);
        *instance = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return VK_SUCCESS;
}

static VKAPI_ATTR void VKAPI_CALL faultDestroyInstance(VkInstance instance,
                                                       const VkAllocationCallbacks* allocator) {
    if (instance == VK_NULL_HANDLE) {
        return;
    }
    PFN_vkDestroyInstance destroy = NULL;
    pthread_mutex_lock(&tablesLock);
    struct InstanceRecord* record = instanceOf(keyOf(instance));
    if (record != NULL) {
        destroy = record->nextDestroyInstance;
        memset(record, 0, sizeof *record);
    }
    pthread_mutex_unlock(&tablesLock);
    if (destroy != NULL) {
        destroy(instance, allocator);
    }
}

static VKAPI_ATTR VkResult VKAPI_CALL faultCreateDevice(VkPhysicalDevice physicalDevice,
                                                        const VkDeviceCreateInfo* info,
                                                        const VkAllocationCallbacks* allocator,
                                                        VkDevice* device) {
    VkLayerDeviceCreateInfo* chain = (VkLayerDeviceCreateInfo*)info->pNext;
    while (chain != NULL && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO &&
                              chain->function == VK_LAYER_LINK_INFO)) {
        chain = (VkLayerDeviceCreateInfo*)chain->pNext;
    }
    if (chain == NULL || chain->u.pLayerInfo == NULL) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    PFN_vkGetInstanceProcAddr nextInstance = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    PFN_vkGetDeviceProcAddr nextDevice = chain->u.pLayerInfo->pfnNextGetDeviceProcAddr;
    /* The instance the physical device came from, as the layer below knows it: the two share the
     * loader's dispatch table. */
    VkInstance owner = VK_NULL_HANDLE;
    pthread_mutex_lock(&tablesLock);
    if (instanceOf(keyOf(physicalDevice)) != NULL) {
        owner = (VkInstance)physicalDevice;
    }
    pthread_mutex_unlock(&tablesLock);
    PFN_vkCreateDevice create = (PFN_vkCreateDevice)nextInstance(owner, "vkCreateDevice");
    if (create == NULL) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
    VkResult result = create(physicalDevice, info, allocator, device);
    if (result != VK_SUCCESS) {
        return result;
    }
    struct DeviceRecord made;
    memset(&made, 0, sizeof made);
    made.key = keyOf(*device);
    made.fault = faultOfEnvironment();
    made.nextGetDeviceProcAddr = nextDevice;
    made.nextDestroyDevice = (PFN_vkDestroyDevice)nextDevice(*device, "vkDestroyDevice");
    made.nextCreateImage = (PFN_vkCreateImage)nextDevice(*device, "vkCreateImage");
    made.nextDestroyImage = (PFN_vkDestroyImage)nextDevice(*device, "vkDestroyImage");
    made.nextCreateImageView = (PFN_vkCreateImageView)nextDevice(*device, "vkCreateImageView");
    made.nextDestroyBuffer = (PFN_vkDestroyBuffer)nextDevice(*device, "vkDestroyBuffer");
    made.nextCmdCopyImageToBuffer =
        (PFN_vkCmdCopyImageToBuffer)nextDevice(*device, "vkCmdCopyImageToBuffer");
    struct DeviceRecord* record = NULL;
    pthread_mutex_lock(&tablesLock);
    for (int i = 0; i < MAX_DEVICES && record == NULL; i++) {
        if (devices[i].key == NULL) {
            record = &devices[i];
            *record = made;
        }
    }
    pthread_mutex_unlock(&tablesLock);
    if (record == NULL) {
        made.nextDestroyDevice(*device, allocator);
        *device = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    logDevice(made.fault);
    return VK_SUCCESS;
}

static VKAPI_ATTR void VKAPI_CALL faultDestroyDevice(VkDevice device,
                                                     const VkAllocationCallbacks* allocator) {
    if (device == VK_NULL_HANDLE) {
        return;
    }
    PFN_vkDestroyDevice destroy = NULL;
    pthread_mutex_lock(&tablesLock);
    struct DeviceRecord* record = deviceOf(keyOf(device));
    if (record != NULL) {
        destroy = record->nextDestroyDevice;
        memset(record, 0, sizeof *record);
    }
    pthread_mutex_unlock(&tablesLock);
    if (destroy != NULL) {
        destroy(device, allocator);
    }
}

static VKAPI_ATTR VkResult VKAPI_CALL faultCreateImage(VkDevice device,
                                                       const VkImageCreateInfo* info,
                                                       const VkAllocationCallbacks* allocator,
                                                       VkImage* image) {
    struct DeviceRecord record;
    pthread_mutex_lock(&tablesLock);
    int known = copyDevice(keyOf(device), &record);
    pthread_mutex_unlock(&tablesLock);
    if (!known) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    int trade = record.fault == FAULT_SWAP && info->tiling == VK_IMAGE_TILING_LINEAR &&
                (info->usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0 &&
                tradedFormat(info->format) != info->format;
    if (!trade) {
        return record.nextCreateImage(device, info, allocator, image);
    }
    VkImageCreateInfo traded = *info;
    traded.format = tradedFormat(info->format);
    VkResult result = record.nextCreateImage(device, &traded, allocator, image);
    if (result != VK_SUCCESS) {
        return result;
    }
    int kept = 0;
    pthread_mutex_lock(&tablesLock);
    struct DeviceRecord* live = deviceOf(keyOf(device));
    for (int i = 0; live != NULL && i < MAX_SWAPPED_IMAGES && !kept; i++) {
        if (live->swapped[i] == VK_NULL_HANDLE) {
            live->swapped[i] = *image;
            kept = 1;
        }
    }
    pthread_mutex_unlock(&tablesLock);
    if (!kept) {
        /* Its views could not be traded to match: no image rather than an inconsistent one. */
        record.nextDestroyImage(device, *image, allocator);
        *image = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return VK_SUCCESS;
}

/* Forgets a traded image, whose handle a later image may get. */
static VKAPI_ATTR void VKAPI_CALL faultDestroyImage(VkDevice device, VkImage image,
                                                    const VkAllocationCallbacks* allocator) {
    struct DeviceRecord record;
    pthread_mutex_lock(&tablesLock);
    int known = copyDevice(keyOf(device), &record);
    struct DeviceRecord* live = deviceOf(keyOf(device));
    for (int i = 0; live != NULL && image != VK_NULL_HANDLE && i < MAX_SWAPPED_IMAGES; i++) {
        if (live->swapped[i] == image) {
            live->swapped[i] = VK_NULL_HANDLE;
        }
    }
    pthread_mutex_unlock(&tablesLock);
    if (known) {
        record.nextDestroyImage(device, image, allocator);
    }
}

static VKAPI_ATTR VkResult VKAPI_CALL faultCreateImageView(VkDevice device,
                                                           const VkImageViewCreateInfo* info,
                                                           const VkAllocationCallbacks* allocator,
                                                           VkImageView* view) {
    struct DeviceRecord record;
    int trade = 0;
    pthread_mutex_lock(&tablesLock);
    int known = copyDevice(keyOf(device), &record);
    for (int i = 0; known && i < MAX_SWAPPED_IMAGES; i++) {
        if (record.swapped[i] != VK_NULL_HANDLE && record.swapped[i] == info->image) {
            trade = 1;
        }
    }
    pthread_mutex_unlock(&tablesLock);
    if (!known) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    if (!trade) {
        return record.nextCreateImageView(device, info, allocator, view);
    }
    VkImageViewCreateInfo traded = *info;
    traded.format = tradedFormat(info->format);
    return record.nextCreateImageView(device, &traded, allocator, view);
}

/* Ends a series of stale copies whose buffer goes away, so that none is sent into it later. */
static VKAPI_ATTR void VKAPI_CALL faultDestroyBuffer(VkDevice device, VkBuffer buffer,
                                                     const VkAllocationCallbacks* allocator) {
    struct DeviceRecord record;
    pthread_mutex_lock(&tablesLock);
    int known = copyDevice(keyOf(device), &record);
    struct DeviceRecord* live = deviceOf(keyOf(device));
    if (live != NULL && buffer != VK_NULL_HANDLE && live->lastBuffer == buffer) {
        live->lastBuffer = VK_NULL_HANDLE;
        live->lastImage = VK_NULL_HANDLE;
        live->lastRegionCount = 0;
        live->counted = 0;
    }
    pthread_mutex_unlock(&tablesLock);
    if (known) {
        record.nextDestroyBuffer(device, buffer, allocator);
    }
}

/* stale: where this copy goes, with the device's series brought up to it. Callers hold
 * tablesLock. Only a copy of the same image's same regions as the one before is sent into that
 * one's buffer: it held the same bytes, so the copy fits. */
static VkBuffer staleDestination(struct DeviceRecord* record, VkImage image, VkBuffer buffer,
                                 uint32_t regionCount, const VkBufferImageCopy* regions) {
    int sameSeries = record->lastBuffer != VK_NULL_HANDLE && record->lastImage == image &&
                     regionCount <= MAX_SERIES_REGIONS && record->lastRegionCount == regionCount &&
                     memcmp(record->lastRegions, regions, regionCount * sizeof *regions) == 0;
    VkBuffer destination = buffer;
    if (!sameSeries) {
        record->counted = 1;
    } else if (buffer != record->lastBuffer) {
        record->counted++;
        if (record->counted % 2 == 0) {
            destination = record->lastBuffer;
        }
    }
    record->lastBuffer = buffer;
    record->lastImage = image;
    record->lastRegionCount = regionCount <= MAX_SERIES_REGIONS ? regionCount : 0;
    if (regionCount <= MAX_SERIES_REGIONS) {
        memcpy(record->lastRegions, regions, regionCount * sizeof *regions);
    } else {
        /* Too many to compare: the next copy starts a series of its own. */
        record->lastImage = VK_NULL_HANDLE;
    }
    return destination;
}

static VKAPI_ATTR void VKAPI_CALL faultCmdCopyImageToBuffer(VkCommandBuffer commandBuffer,
                                                            VkImage image, VkImageLayout layout,
                                                            VkBuffer buffer, uint32_t regionCount,
                                                            const VkBufferImageCopy* regions) {
    struct DeviceRecord record;
    VkBuffer destination = buffer;
    pthread_mutex_lock(&tablesLock);
    int known = copyDevice(keyOf(commandBuffer), &record);
    if (known && record.fault == FAULT_STALE) {
        destination =
            staleDestination(deviceOf(keyOf(commandBuffer)), image, buffer, regionCount, regions);
    }
    pthread_mutex_unlock(&tablesLock);
    if (!known) {
        return;
    }
    if (record.fault != FAULT_LASTROW || regionCount == 0) {
        record.nextCmdCopyImageToBuffer(commandBuffer, image, layout, destination, regionCount,
                                        regions);
        return;
    }
    VkBufferImageCopy* shorter = malloc(regionCount * sizeof *shorter);
    if (shorter == NULL) {
        return;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < regionCount; i++) {
        if (regions[i].imageExtent.height <= 1) {
            continue;
        }
        shorter[kept] = regions[i];
        /* The rows keep their places in the buffer when layers or slices follow one another. */
        if (shorter[kept].bufferImageHeight == 0) {
            shorter[kept].bufferImageHeight = regions[i].imageExtent.height;
        }
        shorter[kept].imageExtent.height--;
        kept++;
    }
    if (kept > 0) {
        record.nextCmdCopyImageToBuffer(commandBuffer, image, layout, destination, kept, shorter);
    }
    free(shorter);
}

struct Intercept {
    const char* name;
    PFN_vkVoidFunction function;
};

static const struct Intercept instanceIntercepts[] = {
    {"vkGetInstanceProcAddr", (PFN_vkVoidFunction)faultGetInstanceProcAddr},
    {"vkCreateInstance", (PFN_vkVoidFunction)faultCreateInstance},
    {"vkDestroyInstance", (PFN_vkVoidFunction)faultDestroyInstance},
    {"vkCreateDevice", (PFN_vkVoidFunction)faultCreateDevice},
};

static const struct Intercept deviceIntercepts[] = {
    {"vkGetDeviceProcAddr", (PFN_vkVoidFunction)faultGetDeviceProcAddr},
    {"vkDestroyDevice", (PFN_vkVoidFunction)faultDestroyDevice},
    {"vkCreateImage", (PFN_vkVoidFunction)faultCreateImage},
    {"vkDestroyImage", (PFN_vkVoidFunction)faultDestroyImage},
    {"vkCreateImageView", (PFN_vkVoidFunction)faultCreateImageView},
    {"vkDestroyBuffer", (PFN_vkVoidFunction)faultDestroyBuffer},
    {"vkCmdCopyImageToBuffer", (PFN_vkVoidFunction)faultCmdCopyImageToBuffer},
};

static PFN_vkVoidFunction interceptOf(const struct Intercept* table, size_t count,
                                      const char* name) {
    for (size_t i = 0; i < count; i++) {
        if (strcmp(table[i].name, name) == 0) {
            return table[i].function;
        }
    }
    return NULL;
}

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL faultGetDeviceProcAddr(VkDevice device,
                                                                       const char* name) {
    PFN_vkVoidFunction own =
        interceptOf(deviceIntercepts, sizeof deviceIntercepts / sizeof *deviceIntercepts, name);
    if (own != NULL) {
        return own;
    }
    if (device == VK_NULL_HANDLE) {
        return NULL;
    }
    PFN_vkGetDeviceProcAddr next = NULL;
    pthread_mutex_lock(&tablesLock);
    struct DeviceRecord* record = deviceOf(keyOf(device));
    if (record != NULL) {
        next = record->nextGetDeviceProcAddr;
    }
    pthread_mutex_unlock(&tablesLock);
    return next != NULL ? next(device, name) : NULL;
}

static VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL faultGetInstanceProcAddr(VkInstance instance,
                                                                         const char* name) {
    PFN_vkVoidFunction own = interceptOf(
        instanceIntercepts, sizeof instanceIntercepts / sizeof *instanceIntercepts, name);
    if (own == NULL) {
        own =
            interceptOf(deviceIntercepts, sizeof deviceIntercepts / sizeof *deviceIntercepts, name);
    }
    if (own != NULL) {
        return own;
    }
    if (instance == VK_NULL_HANDLE) {
        return NULL;
    }
    PFN_vkGetInstanceProcAddr next = NULL;
    pthread_mutex_lock(&tablesLock);
    struct InstanceRecord* record = instanceOf(keyOf(instance));
    if (record != NULL) {
        next = record->nextGetInstanceProcAddr;
    }
    pthread_mutex_unlock(&tablesLock);
    return next != NULL ? next(instance, name) : NULL;
}

/* The one symbol the loader looks up: the layer's entry points are given to it here, so that no
 * exported vkGetInstanceProcAddr stands beside the loader's own. */
VKAPI_ATTR VkResult VKAPI_CALL
vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* v) {
    if (v == NULL || v->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT ||
        v->loaderLayerInterfaceVersion < 2) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    v->loaderLayerInterfaceVersion = 2;
    v->pfnGetInstanceProcAddr = faultGetInstanceProcAddr;
    v->pfnGetDeviceProcAddr = faultGetDeviceProcAddr;
    v->pfnGetPhysicalDeviceProcAddr = NULL;
    return VK_SUCCESS;
}
