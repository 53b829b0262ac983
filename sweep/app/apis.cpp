// The registry's table: the one place outside the backends' folders that names them.
#include "sweep/app/apis.h"

#include "sweep/d3d11/d3d11.h"
#include "sweep/d3d12/d3d12.h"
#include "sweep/gl/gl.h"
#include "sweep/simulated/simulated.h"
#include "sweep/vulkan/vulkan.h"

const GraphicsApi* const graphicsApis[] = {&glApi, &vulkanApi, &d3d11Api, &d3d12Api, &simulatedApi};
const int graphicsApiCount = sizeof graphicsApis / sizeof graphicsApis[0];
