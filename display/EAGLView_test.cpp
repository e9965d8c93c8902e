#include "display/EAGLView.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/media/PixelBuffer.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Draws the top half of the view red and the bottom half blue, with an
// alpha the read-back must not keep, and writes down the order of calls.
struct CountingDelegate : EAGLViewDelegate {
    std::vector<std::string> calls;
    int frames = 0;

    void setupView_del(EAGLView&) override { calls.push_back("setup"); }
    void drawView_del(EAGLView&) override
    {
        if (calls.empty() || calls.back() != "draw")
            calls.push_back("draw");
        ++frames;
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 240, 320, 240);
        glClearColor(1, 0, 0, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, 0, 320, 240);
        glClearColor(0, 0, 1, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

class EAGLViewTest : public ::testing::Test {
protected:
    EAGLViewTest()
        : application(std::make_shared<os::ApplicationDelegate>())
        , driver(application)
    {
        os::RunLoop::main()->setFramePacing(1.0 / 60.0);
        application.window().makeKeyAndVisible();
        view = EAGLView::create({0, 0, 320, 480});
        if (view) {
            view->setDelegate(&delegate);
            application.window().addSubview(view);
        }
    }
    ~EAGLViewTest() override
    {
        if (view)
            view->removeFromSuperview();
        view.reset();
        driver.settle();
        os::RunLoop::main()->setFramePacing(0);
    }

    os::VirtualClockScope time;
    os::Application application;
    os::Driver driver;
    CountingDelegate delegate;
    std::shared_ptr<EAGLView> view;
};

TEST_F(EAGLViewTest, ANewViewDrawsNothingUntilStarted)
{
    ASSERT_TRUE(view);
    view->setNeedsLayout();
    driver.screenshot(); // lays the window out
    driver.advance(0.5);
    EXPECT_EQ(delegate.frames, 0);
    EXPECT_FALSE(view->hasFrameTimer());

    view->startAnimation();
    driver.advance(0.5);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"setup", "draw"}));
    EXPECT_GE(delegate.frames, 29);
}

TEST_F(EAGLViewTest, StepDrawDrawsOneFrameFewerThanItsCountAndEndsItsTimer)
{
    ASSERT_TRUE(view);
    struct Case {
        int count;
        int frames;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{16, 15}}) {
        delegate.frames = 0;
        view->stepDraw(c.count);
        driver.advance(1.0);
        EXPECT_EQ(delegate.frames, c.frames) << "stepDraw " << c.count;
        EXPECT_FALSE(view->hasFrameTimer()) << "stepDraw " << c.count;
        EXPECT_FALSE(view->isAnimating());
    }
}

TEST_F(EAGLViewTest, AStopAndAStartBeforeTheNextTickKeepOneTimer)
{
    ASSERT_TRUE(view);
    view->startAnimation();
    driver.advance(0.1);
    view->stopAnimation();
    view->startAnimation();
    delegate.frames = 0;
    driver.advance(1.0);
    // One tick stream: one frame per refresh, not two.
    EXPECT_GE(delegate.frames, 59);
    EXPECT_LE(delegate.frames, 61);
    EXPECT_TRUE(view->hasFrameTimer());
}

TEST_F(EAGLViewTest, AClosedGateDrawsNothingAndEndsTheTimer)
{
    ASSERT_TRUE(view);
    view->startAnimation();
    driver.advance(0.1);
    const int drawn = delegate.frames;
    view->setNeverAccessGPU();
    driver.advance(0.5);
    EXPECT_EQ(delegate.frames, drawn);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_FALSE(view->hasFrameTimer());
}

TEST_F(EAGLViewTest, TheReadBackOfAFrameIsUprightAndOpaque)
{
    ASSERT_TRUE(view);
    std::shared_ptr<os::Image> image;
    os::PixelBuffer movieFrame(320, 480);
    bool movieFrameRead = false;
    struct Capturing : CountingDelegate {
        std::function<void(EAGLView&)> after;
        void drawView_del(EAGLView& v) override
        {
            CountingDelegate::drawView_del(v);
            after(v);
        }
    } capturing;
    capturing.after = [&](EAGLView& v) {
        image = v.getImageOffsetX(0, 0, 320, 480);
        movieFrameRead = v.readFramebufferInto(movieFrame);
    };
    view->setDelegate(&capturing);
    view->stepDraw(2);
    driver.advance(0.1);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 320);
    ASSERT_EQ(image->pixelHeight(), 480);
    cairo_surface_flush(image->surface());
    const uint8_t* top = os::surfaceRow(image->surface(), 10) + 4 * 160;
    const uint8_t* bottom = os::surfaceRow(image->surface(), 470) + 4 * 160;
    EXPECT_EQ((std::vector<int>{top[2], top[1], top[0], top[3]}), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ((std::vector<int>{bottom[2], bottom[1], bottom[0], bottom[3]}), (std::vector<int>{0, 0, 255, 255}));

    // Movie frames come bottom row first, B, G, R, A, marked so.
    ASSERT_TRUE(movieFrameRead);
    EXPECT_TRUE(movieFrame.rowsBottomUp());
    const uint8_t* firstRow = movieFrame.baseAddress();
    EXPECT_EQ((std::vector<int>{firstRow[0], firstRow[1], firstRow[2]}), (std::vector<int>{255, 0, 0}));

    // The view shows the frame, opaque.
    auto shown = driver.screenshot();
    cairo_surface_flush(shown->surface());
    const uint8_t* p = os::surfaceRow(shown->surface(), 10) + 4 * 160;
    EXPECT_EQ((std::vector<int>{p[2], p[1], p[0], p[3]}), (std::vector<int>{255, 0, 0, 255}));
}

} // namespace
