// The frame's rectangle: the whole target, as a strip of four corners made from their numbers.
#version 450

void main() {
    vec2 corner = vec2((gl_VertexIndex & 1) != 0 ? 1.0 : 0.0, (gl_VertexIndex & 2) != 0 ? 1.0 : 0.0);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
