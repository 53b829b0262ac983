// Vulkan's side of the sweep as the program sees it: the loader opened at run time, its devices,
// and Vulkan as a backend.
#pragma once

#include "sweep/core/apis/api.h"
#include "sweep/core/measuring/backend.h"

#include <string>

// Vulkan's sources: an image in optimal tiling, drawn to; one in linear tiling, drawn to and
// mapped.
enum VulkanSource { sourceImage, sourceLinear, vulkanSourceCount };
// Vulkan's methods. copy: vkCmdCopyImageToBuffer into a staging buffer; blit: vkCmdBlitImage into
// a linear image; map: the linear source mapped.
enum VulkanMethod {
    methodCopy,
    methodCopyRing2,
    methodCopyRing3,
    methodBlit,
    methodMap,
    vulkanMethodCount
};
// Their rows, in the order of the enums.
extern const SourceRow vulkanSourceTable[];
extern const MethodRow vulkanMethodTable[];
// Vulkan's row of the registry.
extern const GraphicsApi vulkanApi;

// Vulkan's devices, a line each: number, name, type, driver and API version. False, with why in
// `text`, when Vulkan is not there.
bool listVulkanDevices(std::string& text);

// Vulkan as the sweep's backend, on the context its row's open made.
extern const SweepBackend vulkanBackend;
