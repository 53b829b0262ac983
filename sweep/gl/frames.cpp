// The frames GL draws: the pattern's images of each size, made once and kept in the context, and
// a frame drawn over the read rectangle with its depth plane.
#include "sweep/gl/glrun.h"

#include "sweep/core/measuring/checks.h"
#include "sweep/gl/functions.h"
#include "sweep/gl/platforms/platform.h"

namespace {

// Binds what the next draw goes to: a framebuffer object, or framebuffer 0 bound already.
void bindDrawTarget(const CaseRun& run) {
    const GlRun& gl = glOf(run);
    if (gl.framebuffer != 0) {
        extOf(run).glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    }
}

} // namespace

void useFrameImages(GlContext& context, CaseRun& run) {
    GlRun& gl = glOf(run);
    std::vector<GLuint>& set =
        context.frameImageSets[std::make_tuple(run.c.width, run.c.height, gl.colourFormat)];
    if (set.empty()) {
        set.assign(frameImages, 0);
        glGenTextures(frameImages, set.data());
        for (int f = 0; f < frameImages; ++f) {
            glBindTexture(GL_TEXTURE_2D, set[f]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (gl.colourFormat == GL_RGBA8) {
                const std::vector<unsigned char> image = patternImage(run.c.width, run.c.height, f);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, run.c.width, run.c.height, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, image.data());
                continue;
            }
            // A 10-bit or half-float surface is drawn from images of its own precision, each
            // value the pattern's colour rounded once, on the CPU, as the check expects it: the
            // draw copies them, and the read hands over what the surface holds.
            const PixelFormat& format = formatOf(run);
            const std::vector<unsigned char> image =
                patternImageAs(format, run.c.width, run.c.height, f);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.colourFormat), run.c.width,
                         run.c.height, 0, glChannels[format.channels], glStorage[format.storage],
                         image.data());
        }
    }
    gl.textures = set.data();
}

// Draws frame `frame` over the read rectangle: its image, and its depth plane.
void drawFrame(const CaseRun& run, long long frame) {
    const GlRun& gl = glOf(run);
    bindDrawTarget(run);
    glViewport(0, 0, gl.targetWidth, gl.targetHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, gl.targetWidth, 0.0, gl.targetHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const int image = static_cast<int>(frame % frameImages);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl.textures[image]);
    const int w = run.c.width;
    const int h = run.c.height;
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        // glOrtho(..., -1, 1) puts eye z at window depth (1 - z) / 2.
        const double depth = patternCornerDepth(corner[0] * w, corner[1] * h, image);
        glTexCoord2d(corner[0], corner[1]);
        glVertex3d(corner[0] * w, corner[1] * h, 1.0 - 2.0 * depth);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    if (sourceOf(run).presented) {
        swapWindowBuffers(platformOf(run));
    }
}

void releaseFrameImages(GlContext& context) {
    for (auto& entry : context.frameImageSets) {
        glDeleteTextures(static_cast<GLsizei>(entry.second.size()), entry.second.data());
    }
    context.frameImageSets.clear();
}
