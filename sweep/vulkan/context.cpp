// What Vulkan's cases share, kept in the context the run holds: the shaders, the sampler and the
// layouts, the frame images of each size and a render pass and pipeline for each format drawn.
#include "sweep/vulkan/vkrun.h"

#include "sweep/core/measuring/checks.h"

#include "frame_frag.h"
#include "frame_vert.h"

#include <cstring>

namespace {

// codeSize is counted in bytes, while pCode points to 32-bit words.
VkShaderModule shaderModule(const VulkanDevice& vk, const std::uint32_t* code, std::size_t bytes) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = bytes;
    info.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(vk.device, &info, nullptr, &module);
    return module;
}

// The descriptor's layout, one sampled image for the fragment shader, and the pipelines' layout.
void makeLayouts(const VulkanDevice& vk, Shared& shared) {
    // Binding 0 holds a single combined image sampler, and only the fragment stage sees it. The
    // pipeline layout has just this one set and no push constants.
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo setLayout{};
    setLayout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setLayout.bindingCount = 1;
    setLayout.pBindings = &binding;
    vkCreateDescriptorSetLayout(vk.device, &setLayout, nullptr, &shared.setLayout);
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &shared.setLayout;
    vkCreatePipelineLayout(vk.device, &layout, nullptr, &shared.pipelineLayout);
}

// The descriptor pool of a size's frame images; "" or why not.
std::string makeDescriptorPool(const VulkanDevice& vk, FrameImages& set) {
    // The pool holds exactly frameImages sets of one sampler each, which is one for each frame
    // that describeFrameImage allocates. Any further allocation from it would exceed the pool.
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                              static_cast<std::uint32_t>(frameImages)};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = static_cast<std::uint32_t>(frameImages);
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    const VkResult result = vkCreateDescriptorPool(vk.device, &poolInfo, nullptr, &set.pool);
    if (result != VK_SUCCESS) {
        set.pool = VK_NULL_HANDLE;
        return "vkCreateDescriptorPool failed: " + resultName(result);
    }
    return "";
}

// Frame `f`'s image: the pattern's bytes copied in through `staging`, left for the fragment shader
// to read; "" or why not.
std::string uploadFrameImage(const VulkanDevice& vk, const Shared& shared, const Buffer& staging,
                             Image& image, int width, int height, int f) {
    // Every frame image is RGBA8, 4 bytes a texel, which matches the width * height * 4 staging
    // buffer that makeFrameImages makes.
    std::string problem =
        makeImage(vk, image, VK_FORMAT_R8G8B8A8_UNORM, width, height, VK_IMAGE_TILING_OPTIMAL,
                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    if (!problem.empty()) {
        return problem;
    }
    const std::vector<unsigned char> pattern = patternImage(width, height, f);
    std::memcpy(staging.mapped, pattern.data(), pattern.size());
    // syncMapped is handed the flush, so the host's write reaches the device before the copy reads
    // it.
    syncMapped(vk, staging.memory, staging.memoryType, vkFlushMappedMemoryRanges);
    beginCommands(shared.upload);
    // Starting from UNDEFINED discards whatever the image held. The barrier orders the host's
    // write before the transfer write.
    imageBarrier(shared.upload, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                 VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT);
    VkBufferImageCopy region{};
    // bufferRowLength and bufferImageHeight stay 0, so the buffer's rows are read as tightly
    // packed, width texels each.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    vkCmdCopyBufferToImage(shared.upload, staging.buffer, image.image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // The image ends in the layout that describeFrameImage names, and sampling waits for the copy
    // to finish.
    imageBarrier(shared.upload, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                 VK_ACCESS_SHADER_READ_BIT);
    // The wait is what lets makeFrameImages reuse one staging buffer for the next frame: an
    // unfinished copy would read the next frame's bytes.
    return submitAndWait(vk, shared.upload, shared.uploadFence);
}

// Frame `f`'s descriptor set: its image through the sampler.
void describeFrameImage(const VulkanDevice& vk, const Shared& shared, FrameImages& set, int f) {
    VkDescriptorSetAllocateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = set.pool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &shared.setLayout;
    // The set comes from the size's own pool, into slot f.
    vkAllocateDescriptorSets(vk.device, &setInfo, &set.sets[f]);
    // This layout has to match the one uploadFrameImage leaves the image in.
    VkDescriptorImageInfo described{shared.sampler, set.images[f].view,
                                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set.sets[f];
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &described;
    vkUpdateDescriptorSets(vk.device, 1, &write, 0, nullptr);
}

// Every frame image of a size, uploaded through one staging buffer and described; "" or why not.
std::string makeFrameImages(const VulkanDevice& vk, const Shared& shared, FrameImages& set,
                            int width, int height) {
    // Both vectors are sized before any upload, so every index f is valid, and freeFrameImages
    // walks the same images even when an upload stops partway.
    set.images.assign(static_cast<std::size_t>(frameImages), Image());
    set.sets.assign(static_cast<std::size_t>(frameImages), VK_NULL_HANDLE);
    // Casting before multiplying keeps the product in 64 bits. For 256 x 256 it is 262144 bytes.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * 4;
    Buffer staging;
    std::string problem = makeBuffer(vk, staging, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    // The loop stops at the first failure, and the frames after it are left unmade.
    for (int f = 0; f < frameImages && problem.empty(); ++f) {
        problem = uploadFrameImage(vk, shared, staging, set.images[f], width, height, f);
        if (problem.empty()) {
            describeFrameImage(vk, shared, set, f);
        }
    }
    // The staging buffer is freed whether or not every frame was made. Each upload has already
    // waited for its copy.
    freeBuffer(vk, staging);
    return problem;
}

void freeFrameImages(const VulkanDevice& vk, FrameImages& set) {
    for (Image& image : set.images) {
        freeImage(vk, image);
    }
    // Destroying the pool also frees every set allocated from it.
    vkDestroyDescriptorPool(vk.device, set.pool, nullptr);
}

// The last frame's copy, blit or draw is done with the image before this one draws; this one's
// draw is done before the copy or blit that follows it.
void fillDependencies(VkSubpassDependency (&dependencies)[2]) {
    // Before this pass writes the attachment, the previous frame's copy or blit (transfer) and its
    // draw (colour output) must be done with the image.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask =
        VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // The draw's colour writes are made visible to the transfer read of the copy or blit that
    // follows the pass.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
}

// The render pass that draws a frame into `format` and leaves it in `finalLayout`; "" or why not.
std::string makeRenderPass(const VulkanDevice& vk, VkFormat format, VkImageLayout finalLayout,
                           VkRenderPass& pass) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // The rectangle covers every pixel: nothing of the last frame is kept or cleared.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    // STORE keeps the drawn pixels for the read that follows the pass.
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // usePipelineAndFrames passes TRANSFER_SRC_OPTIMAL for copy and blit, and GENERAL for map,
    // whose image is read in place.
    attachment.finalLayout = finalLayout;
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkSubpassDependency dependencies[2] = {};
    fillDependencies(dependencies);
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 2;
    passInfo.pDependencies = dependencies;
    const VkResult result = vkCreateRenderPass(vk.device, &passInfo, nullptr, &pass);
    if (result != VK_SUCCESS) {
        pass = VK_NULL_HANDLE;
        return "vkCreateRenderPass failed: " + resultName(result);
    }
    return "";
}

// The states a frame is drawn with: the rectangle as a strip made by the vertex shader, no
// vertex buffers, no culling, one sample, every channel written unblended, the viewport and
// scissor set as it is drawn. Filled in place: the states point into it.
struct DrawStates {
    // blend.pAttachments and dynamic.pDynamicStates point at members of this struct, so a copy of
    // a filled DrawStates would still point into the original.
    VkPipelineVertexInputStateCreateInfo vertices{};
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo raster{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineColorBlendAttachmentState blendAttachment{};
    VkPipelineColorBlendStateCreateInfo blend{};
    VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
};

void fillDrawStates(DrawStates& s) {
    s.vertices.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    s.assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    s.assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    s.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are set: the viewport and scissor themselves are dynamic and are given as
    // each frame is drawn.
    s.viewport.viewportCount = 1;
    s.viewport.scissorCount = 1;
    s.raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    s.raster.polygonMode = VK_POLYGON_MODE_FILL;
    s.raster.cullMode = VK_CULL_MODE_NONE;
    s.raster.lineWidth = 1.0f;
    s.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    s.multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    s.blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                       VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    s.blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    s.blend.attachmentCount = 1;
    s.blend.pAttachments = &s.blendAttachment;
    s.dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    s.dynamic.dynamicStateCount = 2;
    s.dynamic.pDynamicStates = s.dynamicStates;
}

// The pipeline drawing a frame in `pass` with the shared shaders; "" or why not.
std::string makeGraphicsPipeline(const VulkanDevice& vk, const Shared& shared, VkRenderPass pass,
                                 VkPipeline& pipeline) {
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = shared.vertex;
    stages[0].pName = "main";
    // Both stages use the entry point "main"; the copy only changes the stage and the module.
    stages[1] = stages[0];
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = shared.fragment;
    // states has to outlive vkCreateGraphicsPipelines, because info points into it.
    DrawStates states;
    fillDrawStates(states);
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &states.vertices;
    info.pInputAssemblyState = &states.assembly;
    info.pViewportState = &states.viewport;
    info.pRasterizationState = &states.raster;
    info.pMultisampleState = &states.multisample;
    info.pColorBlendState = &states.blend;
    info.pDynamicState = &states.dynamic;
    // The layout comes from makeLayouts, so prepareShared must have run first. There is no depth
    // state, as the render pass has no depth attachment.
    info.layout = shared.pipelineLayout;
    info.renderPass = pass;
    const VkResult result =
        vkCreateGraphicsPipelines(vk.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS) {
        pipeline = VK_NULL_HANDLE;
        return "vkCreateGraphicsPipelines failed: " + resultName(result);
    }
    return "";
}

} // namespace

// This has to run once per context before any case uses useFrameImages or usePipeline, since they
// rely on these shaders, the sampler, the layouts and the upload command buffer.
void prepareShared(const VulkanDevice& vk, Shared& shared) {
    shared.vertex = shaderModule(vk, frame_vert_spv, sizeof frame_vert_spv);
    shared.fragment = shaderModule(vk, frame_frag_spv, sizeof frame_frag_spv);
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Nearest filtering with clamped edges makes each fragment take a single texel of the pattern,
    // with no blend of its neighbours.
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    vkCreateSampler(vk.device, &sampler, nullptr, &shared.sampler);
    makeLayouts(vk, shared);
    // The upload command buffer and its fence serve every uploadFrameImage call, one upload at a
    // time.
    shared.upload = newCommands(vk);
    shared.uploadFence = newFence(vk);
}

std::string useFrameImages(VulkanContext& context, int width, int height, const FrameImages*& out) {
    const VulkanDevice& vk = context.device;
    // operator[] adds an empty entry for a new size, and a null pool marks it as not yet made.
    // Later cases of the same size reuse the entry.
    FrameImages& set = context.frameImageSets[{width, height}];
    out = &set;
    if (set.pool != VK_NULL_HANDLE) {
        return "";
    }
    std::string problem = makeDescriptorPool(vk, set);
    if (problem.empty()) {
        problem = makeFrameImages(vk, context.shared, set, width, height);
    }
    // Nothing made for this size survives a failure: the entry is erased so that the next case of
    // the size tries again from the start.
    if (!problem.empty()) {
        // Made again, whole, by the next case of the size.
        freeFrameImages(vk, set);
        context.frameImageSets.erase({width, height});
        out = nullptr;
    }
    return problem;
}

std::string usePipeline(VulkanContext& context, VkFormat format, VkImageLayout finalLayout,
                        const Pipeline*& out) {
    const VulkanDevice& vk = context.device;
    // Pipelines are cached by drawn format and final layout. A copy of rgba uses {R8G8B8A8,
    // TRANSFER_SRC_OPTIMAL} and a map of rgba uses {R8G8B8A8, GENERAL}. Every blit draws B8G8R8A8,
    // so all blits share the entry of a bgra copy.
    Pipeline& p = context.pipelines[{format, finalLayout}];
    out = &p;
    // A made pipeline marks the entry as complete, and it is returned unchanged.
    if (p.pipeline != VK_NULL_HANDLE) {
        return "";
    }
    std::string problem = makeRenderPass(vk, format, finalLayout, p.pass);
    if (problem.empty()) {
        problem = makeGraphicsPipeline(vk, context.shared, p.pass, p.pipeline);
        if (!problem.empty()) {
            // The pass goes with the pipeline, so erasing the entry below leaves neither behind.
            vkDestroyRenderPass(vk.device, p.pass, nullptr);
        }
    }
    if (!problem.empty()) {
        context.pipelines.erase({format, finalLayout});
        out = nullptr;
    }
    return problem;
}

void releaseContext(VulkanContext& context) {
    const VulkanDevice& vk = context.device;
    // Waiting for the device first means nothing destroyed below is still in use by submitted
    // work.
    vkDeviceWaitIdle(vk.device);
    for (auto& entry : context.frameImageSets) {
        freeFrameImages(vk, entry.second);
    }
    // Each cached entry holds both a pipeline and its render pass, and both are destroyed.
    for (auto& entry : context.pipelines) {
        vkDestroyPipeline(vk.device, entry.second.pipeline, nullptr);
        vkDestroyRenderPass(vk.device, entry.second.pass, nullptr);
    }
    const Shared& shared = context.shared;
    // The shared objects go last, after the pipelines and descriptor sets that were made from
    // their layouts and sampler.
    vkDestroyFence(vk.device, shared.uploadFence, nullptr);
    vkFreeCommandBuffers(vk.device, vk.pool, 1, &shared.upload);
    vkDestroyPipelineLayout(vk.device, shared.pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(vk.device, shared.setLayout, nullptr);
    vkDestroySampler(vk.device, shared.sampler, nullptr);
    vkDestroyShaderModule(vk.device, shared.vertex, nullptr);
    vkDestroyShaderModule(vk.device, shared.fragment, nullptr);
}
