// Vulkan's side of the sweep as the program sees it: the loader opened at run time, its devices,
// and Vulkan as a backend.
#pragma once

#include "sweep/core/measuring/backend.h"

#include <string>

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
