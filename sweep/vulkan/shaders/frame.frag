// The frame's image, texel for pixel: its rows are stored from the bottom up, Vulkan's target
// from the top down, so the image's top row lands on the target's first.
#version 450

layout(set = 0, binding = 0) uniform sampler2D frameImage;
layout(location = 0) out vec4 colour;

void main() {
    ivec2 size = textureSize(frameImage, 0);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    colour = texelFetch(frameImage, ivec2(pixel.x, size.y - 1 - pixel.y), 0);
}
