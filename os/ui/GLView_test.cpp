/*
 * Checks that pixels drawn with GL into a view's layer reach the window's screenshot at the view's
 * place and size. The fixture makes a context current for each test. drawFrame then builds a
 * framebuffer on the view's layer, draws two colours and presents it, and the tests read single
 * pixels back from the screenshot.
 */
#include "os/ui/GLView.h"

#include "os/gl/GLContext.h"
#include "os/gl/gles.h"
#include "os/gl/view_framebuffer.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

using test::pixelAt;
using test::Rgba;

class GLViewTest : public test::UiTest {
protected:
    void SetUp() override
    {
        context = GLContext::create();
        ASSERT_TRUE(context);
        ASSERT_TRUE(GLContext::setCurrent(context.get()));
    }
    void TearDown() override
    {
        // GL calls act on the current context, so the framebuffer is destroyed before the context
        // is let go.
        if (framebuffer.framebuffer)
            destroyViewFramebuffer(framebuffer);
        GLContext::setCurrent(nullptr);
    }

    // Draws a frame into `view`: green everywhere, a red square in the
    // top-left quarter (GL's rows count from the bottom).
    void drawFrame(GLView& view)
    {
        if (framebuffer.framebuffer)
            destroyViewFramebuffer(framebuffer);
        ASSERT_EQ(createViewFramebuffer(*context, view.glLayer(), 0, framebuffer), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
        glViewport(0, 0, framebuffer.width, framebuffer.height);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        // For a 320x480 view the scissor starts at GL row 240, so red lands in view rows 0 to 239
        // and columns 0 to 159. glClear honours the scissor, so the second clear leaves the rest
        // green.
        glScissor(0, framebuffer.height / 2, framebuffer.width / 2, framebuffer.height / 2);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    }

    std::unique_ptr<GLContext> context;
    GLViewFramebuffer framebuffer;
};

TEST_F(GLViewTest, PresentedPixelsAppearInTheScreenshot)
{
    auto view = std::make_shared<GLView>(Rect{0, 0, 320, 480});
    view->glLayer()->setOpaque(true);
    window().addSubview(view);
    driver.screenshot();
    drawFrame(*view);
    EXPECT_TRUE(window().needsComposite());
    auto shot = driver.screenshot();
    EXPECT_EQ(pixelAt(*shot, 40, 40), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*shot, 300, 40), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(*shot, 40, 460), (Rgba{0, 255, 0, 255}));
}

TEST_F(GLViewTest, TheLayerFollowsTheViewSizeAndAMovedViewShowsItsFrameThere)
{
    auto view = std::make_shared<GLView>(Rect{0, 0, 320, 480});
    view->glLayer()->setOpaque(true);
    window().addSubview(view);
    view->setFrame({110, 52, 100, 150});
    EXPECT_EQ(view->glLayer()->pixelWidth(), 100);
    EXPECT_EQ(view->glLayer()->pixelHeight(), 150);
    drawFrame(*view);
    auto shot = driver.screenshot();
    // The red quarter spans window x 110 to 160 and y 52 to 127. The next point, (200, 190), is
    // (90, 138) in the view, which is in the green.
    EXPECT_EQ(pixelAt(*shot, 120, 60), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*shot, 200, 190), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(*shot, 100, 100), (Rgba{0, 0, 0, 255})); // the window around it
}

} // namespace
} // namespace os
