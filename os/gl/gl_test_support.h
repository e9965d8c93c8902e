#pragma once

// Shared by os/gl's tests: a current context drawing into a 320 x 480 view
// framebuffer with a 16-bit depth buffer, as the GL view makes it.

#include "os/gl/GLContext.h"
#include "os/gl/GLLayer.h"
#include "os/gl/view_framebuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace os::test {

using Rgba = std::array<uint8_t, 4>;

class GLViewTest : public ::testing::Test {
protected:
    static constexpr int width = 320;
    static constexpr int height = 480;

    void SetUp() override
    {
        context = GLContext::create();
        ASSERT_TRUE(context);
        ASSERT_TRUE(GLContext::setCurrent(context.get()));
        layer = std::make_shared<GLLayer>(width, height);
        ASSERT_EQ(createViewFramebuffer(*context, layer, GL_DEPTH_COMPONENT16_OES, view),
            GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
        glViewport(0, 0, width, height);
    }

    void TearDown() override
    {
        if (context && GLContext::current() == context.get())
            destroyViewFramebuffer(view);
    }

    // Every pixel of the bound framebuffer, bottom row first.
    static std::vector<uint8_t> readPixels(GLenum format)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    std::unique_ptr<GLContext> context;
    std::shared_ptr<GLLayer> layer;
    GLViewFramebuffer view;
};

inline Rgba pixelAt(const GLSurface& surface, int x, int y)
{
    const uint8_t* p = surface.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Number of pixels of `pixels` (RGBA quadruples) that differ from `expected`.
inline size_t countOtherThan(const std::vector<uint8_t>& pixels, Rgba expected)
{
    size_t count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        count += Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]} != expected;
    return count;
}

} // namespace os::test
