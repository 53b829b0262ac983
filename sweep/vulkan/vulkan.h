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

// Opens the loader and makes an instance, and a device and queue on device `device` (by number,
// as --list-devices gives them): "" once Vulkan is ready, or why it is not there.
std::string openVulkan(int device);
// Vulkan's devices, a line each: number, name, type, driver and API version. False, with why in
// `text`, when Vulkan is not there.
bool listVulkanDevices(std::string& text);
// Frees the device and the instance, when opened.
void closeVulkan();

// Vulkan as the sweep's backend, once openVulkan has succeeded.
extern const SweepBackend vulkanBackend;
