#include "display/EAGLView.h"
#include "display/ParticleBatch.h"
#include "display/paint_halves_test.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/media/PixelBuffer.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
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
        display_test::paintRedOverBlue(0.5f);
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

// Frames nobody sees left undrawn: each frame's step counts, its drawing
// clears the view to a red of that count, so the screen tells which step a
// drawn frame came from.
class UnseenFrames : public EAGLViewTest {
protected:
    struct SteppedFrames : EAGLViewDelegate {
        int steps = 0;
        int drawings = 0;

        void setupView_del(EAGLView&) override { }
        void drawView_del(EAGLView& view) override
        {
            stepView_del(view);
            renderView_del(view);
        }
        bool stepView_del(EAGLView&) override
        {
            ++steps;
            return true;
        }
        void renderView_del(EAGLView&) override
        {
            ++drawings;
            glClearColor(float(steps % 256) / 255.0f, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    } frames;

    UnseenFrames()
    {
        os::GLView::setDrawsUnseenFrames(false);
        if (view)
            view->setDelegate(&frames);
    }
    ~UnseenFrames() override { os::GLView::setDrawsUnseenFrames(true); }

    // The red of the screen's middle.
    int shownRed()
    {
        auto shown = driver.screenshot();
        cairo_surface_flush(shown->surface());
        return os::surfaceRow(shown->surface(), 240)[4 * 160 + 2];
    }
};

TEST_F(UnseenFrames, AreSteppedAndOnlyTheLastIsDrawnWhenTheScreenIsTaken)
{
    ASSERT_TRUE(view);
    view->startAnimation();
    driver.advance(0.5);
    EXPECT_GE(frames.steps, 29);
    EXPECT_EQ(frames.drawings, 0);
    EXPECT_EQ(shownRed(), frames.steps);
    EXPECT_EQ(frames.drawings, 1);
    // Taken again with no step between: nothing is drawn again.
    EXPECT_EQ(shownRed(), frames.steps);
    EXPECT_EQ(frames.drawings, 1);
}

TEST_F(UnseenFrames, AreDrawnBeforeInputReachesTheApplication)
{
    ASSERT_TRUE(view);
    view->startAnimation();
    driver.advance(0.2);
    const int stepped = frames.steps;
    // The input could change what the frame shows: the frame is drawn first.
    driver.tap({160, 240});
    EXPECT_EQ(frames.drawings, 1);
    view->stopAnimation();
    driver.advance(0.1);
    EXPECT_EQ(shownRed(), stepped);
}

TEST_F(UnseenFrames, EndOnTheDrawnLastFrameOfAStepDraw)
{
    ASSERT_TRUE(view);
    view->stepDraw(5);
    driver.advance(1.0);
    // Four frames stepped, the last one drawn at its tick, which stays shown.
    EXPECT_EQ(frames.steps, 4);
    EXPECT_EQ(frames.drawings, 1);
    EXPECT_EQ(shownRed(), 4);
    EXPECT_EQ(frames.drawings, 1);
}

TEST_F(UnseenFrames, AreDroppedWhenTheGateCloses)
{
    ASSERT_TRUE(view);
    view->startAnimation();
    driver.advance(0.2);
    // A closed gate: the state the frame was stepped from may be gone.
    view->setNeverAccessGPU();
    shownRed();
    EXPECT_EQ(frames.drawings, 0);
}

TEST_F(UnseenFrames, AreAllDrawnAgainOnceAScreenShowsThem)
{
    ASSERT_TRUE(view);
    view->startAnimation();
    driver.advance(0.2);
    EXPECT_EQ(frames.drawings, 0);
    // The frame left undrawn first, then every frame as it is stepped.
    os::GLView::setDrawsUnseenFrames(true);
    EXPECT_EQ(frames.drawings, 1);
    const int stepped = frames.steps;
    driver.advance(0.5);
    EXPECT_EQ(frames.drawings, 1 + frames.steps - stepped);
    EXPECT_EQ(shownRed(), frames.steps);
}

// The particles of a view whose frames draw only them, as the display's
// frame does after the face.
class ParticleStore : public EAGLViewTest {
protected:
    static constexpr float kFaceScale = 0.141f; // offsets at their designed size

    struct ParticleFrames : EAGLViewDelegate {
        void setupView_del(EAGLView&) override { }
        void drawView_del(EAGLView& view) override
        {
            glClear(GL_COLOR_BUFFER_BIT);
            view.particles().stepParticles();
            view.particles().drawParticles();
        }
    } frames;

    ParticleStore()
    {
        if (view)
            view->setDelegate(&frames);
    }

    std::vector<const Particle*> slots(int32_t kind) const
    {
        std::vector<const Particle*> all;
        for (int i = 0; i < ParticleField::kParticleSlots; ++i)
            all.push_back(view->particles().particleAt(kind, i));
        return all;
    }
};

TEST_F(ParticleStore, EachKindHoldsFiveHundredAndTwelveLiveParticles)
{
    ASSERT_TRUE(view);
    for (int i = 0; i < ParticleField::kParticleSlots; ++i)
        view->particles().addParticleAtX(0.5f, 0.5f, 0, kFaceScale);
    const auto full = slots(0);
    for (const Particle* particle : full)
        ASSERT_TRUE(particle);

    // The 513th of kind 0 is discarded and disturbs none of the others ...
    view->particles().addParticleAtX(0.5f, 0.5f, 0, kFaceScale);
    EXPECT_EQ(slots(0), full);
    // ... while kind 1 has slots of its own.
    view->particles().addParticleAtX(0.5f, 0.5f, 1, kFaceScale);
    ASSERT_TRUE(view->particles().particleAt(1, 0));
    EXPECT_EQ(view->particles().particleAt(1, 0)->kind(), 1);

    // Once they have expired, their slots take new particles again. The
    // frames until then only step the particles: drawing a thousand of them
    // every frame shows nothing this test looks at.
    struct SteppedFrames : EAGLViewDelegate {
        void setupView_del(EAGLView&) override { }
        void drawView_del(EAGLView& view) override { view.particles().stepParticles(); }
    } stepped;
    view->setDelegate(&stepped);
    view->startAnimation();
    driver.advance(7.1);
    EXPECT_EQ(view->particles().liveParticleCount(0), 0);
    EXPECT_EQ(view->particles().liveParticleCount(1), 0);
    view->particles().addParticleAtX(0.5f, 0.5f, 0, kFaceScale);
    EXPECT_TRUE(view->particles().particleAt(0, 0));
}

TEST_F(ParticleStore, SprayScattersAroundThePointAndBloodIsThrownSideways)
{
    ASSERT_TRUE(view);
    // The point (0.7, 0.2) of the screen in the face's drawing space.
    const float baseX = (0.7f - 0.5f) * 3;
    const float baseY = (0.2f - 0.5f) * 3;
    int sprayBelow = 0;
    int bloodInPlace = 0;
    int bloodThrown = 0;
    constexpr int kEach = 300;
    for (int i = 0; i < kEach; ++i) {
        view->particles().addParticleAtX(0.7f, 0.2f, 0, kFaceScale);
        view->particles().addParticleAtX(0.7f, 0.2f, 1, kFaceScale);
        const Particle* spray = view->particles().particleAt(0, i);
        const Particle* blood = view->particles().particleAt(1, i);
        ASSERT_TRUE(spray && blood);
        const float sx = spray->position()[0] - baseX, sy = spray->position()[1] - baseY;
        EXPECT_LE(std::hypot(sx / 1.5f, sy / 0.75f), 0.2f + 1e-5f) << i;
        sprayBelow += sy < 0;
        const float bx = blood->position()[0] - baseX, by = blood->position()[1] - baseY;
        const float thrown = std::hypot(bx / 1.2f, by);
        if (thrown == 0) {
            ++bloodInPlace;
        } else {
            ++bloodThrown;
            EXPECT_GE(thrown, 0.1f - 1e-5f) << i;
            EXPECT_LE(thrown, 0.5f + 1e-5f) << i;
            // Sideways: within 63 degrees of the horizontal.
            EXPECT_LE(std::fabs(by), std::fabs(bx / 1.2f) * 2.0f + 1e-5f) << i;
        }
    }
    // Spray goes down in seven cases of eight; a few drops stay where they fall.
    EXPECT_GT(sprayBelow, kEach * 3 / 4);
    EXPECT_GT(bloodInPlace, 0);
    EXPECT_GT(bloodThrown, kEach * 3 / 4);
}

// Copies of the view's particles drawn in the face's drawing space, one draw
// call each or through a ParticleBatch.
struct CopiedParticles : EAGLViewDelegate {
    std::vector<std::unique_ptr<Particle>> particles;
    bool batched = false;
    int calls = 0;

    void setupView_del(EAGLView&) override
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(-2, 2, -2, 2, -100, 100);
        glViewport(-80, 0, 480, 480);
    }
    void drawView_del(EAGLView&) override
    {
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        setParticleDrawingState();
        ParticleBatch batch;
        for (auto& particle : particles) {
            if (!batched)
                particle->drawWithAcclX(0, 0);
            else if (!particle->stepWithAcclX(0, 0))
                batch.add(*particle);
        }
        calls = batched ? batch.callCount() : int(particles.size());
        batch.draw();
    }
};

TEST_F(ParticleStore, BatchedParticlesGiveTheFramesOfOneDrawCallEach)
{
    ASSERT_TRUE(view);
    struct Layout {
        const char* name;
        bool poured;
        int maxCalls; // batched calls at most, of 600 particles
    };
    for (const Layout& layout :
        {Layout{"spread over the face", false, 200}, Layout{"poured from one point", true, 600}}) {
        SCOPED_TRACE(layout.name);
        auto fresh = EAGLView::create({0, 0, 320, 480});
        ASSERT_TRUE(fresh);
        for (int i = 0; i < 300; ++i) {
            const float x = layout.poured ? 0.5f : 0.3f + 0.4f * float(i % 17) / 16;
            const float y = layout.poured ? 0.16f : 0.2f + 0.5f * float(i % 13) / 12;
            fresh->particles().addParticleAtX(x, y, 0, kFaceScale);
            fresh->particles().addParticleAtX(x, y, 1, kFaceScale);
        }
        CopiedParticles oneEach;
        CopiedParticles batched;
        batched.batched = true;
        for (int32_t kind : {0, 1}) {
            for (int slot = 0; slot < ParticleField::kParticleSlots; ++slot) {
                if (const Particle* particle = fresh->particles().particleAt(kind, slot)) {
                    oneEach.particles.push_back(std::make_unique<Particle>(*particle));
                    batched.particles.push_back(std::make_unique<Particle>(*particle));
                }
            }
        }
        ASSERT_EQ(oneEach.particles.size(), 600u);
        fresh->startAnimation();
        // Frames as the particles move, fade and, from the fifth second, expire.
        for (double at : {0.1, 0.6, 1.5, 4.5}) {
            time.advance(at);
            fresh->setDelegate(&oneEach);
            fresh->drawView0();
            const std::vector<uint8_t> expected = fresh->glLayer()->surface().pixels;
            fresh->setDelegate(&batched);
            fresh->drawView0();
            EXPECT_TRUE(fresh->glLayer()->surface().pixels == expected) << "at " << at << " s";
            EXPECT_LE(batched.calls, layout.maxCalls) << "at " << at << " s";
        }
        fresh->stopAnimation();
    }
}

TEST_F(ParticleStore, NoParticleWithoutItsPicturesOrAFace)
{
    std::filesystem::path empty = std::filesystem::path(::testing::TempDir()) / "bundle-without-particles";
    std::filesystem::create_directories(empty);
    test_support::EnvironmentScope bundle("VESPERINE_BUNDLE", empty.string());
    os::LogCapture log;
    auto bare = EAGLView::create({0, 0, 320, 480});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(log.contains("particle picture blood00.png missing: no image named blood00.png in the bundle"));
    bare->particles().addParticleAtX(0.5f, 0.5f, 1, kFaceScale);
    EXPECT_EQ(bare->particles().liveParticleCount(1), 0);

    ASSERT_TRUE(view);
    view->particles().addParticleAtX(0.5f, 0.5f, 1, 0);
    view->particles().addParticleAtX(0.5f, 0.5f, 2, kFaceScale);
    EXPECT_EQ(view->particles().liveParticleCount(1), 0);
}

} // namespace
