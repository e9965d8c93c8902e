// Frame cost of the GL path the face display takes: textured, blended,
// depth-tested indexed triangles drawn into the view framebuffer, and the
// 320 x 480 read-back that presenting does.

#include "os/gl/GLContext.h"
#include "os/gl/GLLayer.h"
#include "os/gl/view_framebuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Times a frame of textured triangles with the present that follows it, and then the present
// alone. Both benchmarks build the same scene object, whose make() must succeed before draw() or a
// present, because it makes the context current and leaves the texture, matrices and blending
// state set in it. The first benchmark draws and presents in each iteration; the second draws once
// and then only presents. The scene's destructor releases the GL objects while its context is
// still current.
constexpr int viewWidth = 320;
constexpr int viewHeight = 480;
// 25 x 40 cells of two triangles: 2,000 triangles over the whole view.
constexpr int columns = 25;
// The grid has (25 + 1) * (40 + 1) = 1,066 vertices. A finer grid must stay within 65,536, since
// the indices are 16-bit.
constexpr int rows = 40;
constexpr int triangles = columns * rows * 2;
constexpr int textureSize = 256;

struct FaceLikeScene {
    std::unique_ptr<os::GLContext> context = os::GLContext::create();
    std::shared_ptr<os::GLLayer> layer = std::make_shared<os::GLLayer>(viewWidth, viewHeight);
    os::GLViewFramebuffer view;
    GLuint texture = 0;
    std::vector<GLfloat> vertices;
    std::vector<GLfloat> texCoords;
    std::vector<GLushort> indices;

    // Creates the framebuffer and texture only after the context is current, since GL calls act on
    // the current context. On false the scene may be half built, which the destructor copes with.
    bool make()
    {
        if (!context || !os::GLContext::setCurrent(context.get()))
            return false;
        layer->setOpaque(true);
        if (os::createViewFramebuffer(*context, layer, GL_DEPTH_COMPONENT16_OES, view) != GL_FRAMEBUFFER_COMPLETE_OES)
            return false;
        makeTexture();
        makeMesh();
        glViewport(0, 0, viewWidth, viewHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The mesh spans -2 to 2 in x and y, so this projection makes it fill the viewport
        // exactly; its depth stays within 0.3 of zero, far inside the clip range.
        glOrthof(-2, 2, -2, 2, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        return true;
    }

    void makeTexture()
    {
        std::vector<uint8_t> texels(textureSize * textureSize * 4);
        for (int y = 0; y < textureSize; ++y) {
            for (int x = 0; x < textureSize; ++x) {
                uint8_t* t = &texels[(y * textureSize + x) * 4];
                t[0] = uint8_t(x);
                t[1] = uint8_t(y);
                t[2] = uint8_t((x ^ y) & 0xff);
                // Alpha runs from 128 at one corner to 128 + 510 / 4 = 255 at the opposite one, so
                // blending has real mixing to do over most of the texture.
                t[3] = uint8_t(128 + (x + y) / 4);
            }
        }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Only level 0 is uploaded. The default minifying filter needs mipmaps, and without this
        // line the texture would be incomplete and not applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureSize, textureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    void makeMesh()
    {
        // Both loops run to the count inclusive, because a row of 25 cells needs 26 vertices.
        for (int i = 0; i <= rows; ++i) {
            for (int j = 0; j <= columns; ++j) {
                const float u = float(j) / columns, v = float(i) / rows;
                vertices.insert(vertices.end(), {4 * u - 2, 4 * v - 2, 0.3f * std::sin(6 * u) * std::cos(4 * v)});
                texCoords.insert(texCoords.end(), {u, v});
            }
        }
        const int w = columns + 1;
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                // Index of the cell's first corner. For i = 1, j = 2 it is 28, and the triangles
                // are 28, 54, 29 and 29, 54, 55, sharing the diagonal from 29 to 54.
                const GLushort c = GLushort(i * w + j);
                indices.insert(indices.end(),
                    {c, GLushort(c + w), GLushort(c + 1), GLushort(c + 1), GLushort(c + w), GLushort(c + w + 1)});
            }
        }
    }

    void draw()
    {
        // Without clearing depth, the next frame's fragments would equal the stored depths and
        // fail the default less-than test.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // These are plain client memory pointers, read during glDrawElements, so the vectors must
        // not grow between here and that call.
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    ~FaceLikeScene()
    {
        // Names are deleted only while their own context is current; otherwise the calls could hit
        // another context. A texture still 0 after a failed make() is ignored by glDeleteTextures.
        if (context && os::GLContext::current() == context.get()) {
            glDeleteTextures(1, &texture);
            os::destroyViewFramebuffer(view);
            os::GLContext::setCurrent(nullptr);
        }
    }
};

void BM_GlFrame2000TexturedTrianglesWithReadBack(benchmark::State& state)
{
    FaceLikeScene scene;
    if (!scene.make()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    for (auto _ : state) {
        scene.draw();
        scene.context->presentRenderbuffer(GL_RENDERBUFFER_OES);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles/s"] =
        benchmark::Counter(double(state.iterations()) * triangles, benchmark::Counter::kIsRate);
}
// Wall time is used because rendering may run outside this thread, where its CPU time would not
// show it.
BENCHMARK(BM_GlFrame2000TexturedTrianglesWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read-back alone, to tell its share of a frame.
void BM_GlReadBack320x480(benchmark::State& state)
{
    FaceLikeScene scene;
    if (!scene.make()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    scene.draw();
    for (auto _ : state)
        scene.context->presentRenderbuffer(GL_RENDERBUFFER_OES);
    // Each present counts as 320 * 480 * 4 = 614,400 bytes, with the product widened to 64 bits
    // from the start.
    state.SetBytesProcessed(int64_t(state.iterations()) * viewWidth * viewHeight * 4);
}
BENCHMARK(BM_GlReadBack320x480)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
