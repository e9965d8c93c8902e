/*
 * Draws with plain GL calls, presents, and compares the bytes that land in the layer's surface; it
 * also checks which context counts as current after switches, threads and outside EGL calls. The
 * GLViewTest cases start with the fixture's context current and its 320 x 480 framebuffer and
 * colour renderbuffer bound, and presenting acts on that renderbuffer binding. The GLContext cases
 * make their own contexts, because they switch, unset or destroy the current one. The last case
 * spoils the EGL set-up and therefore does its work in a child process.
 */
#include "os/gl/GLContext.h"

#include "os/gl/gl_test_support.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace os::test {
namespace {

// The expected values are bytes in memory order, so the same opaque red is 255, 0, 0, 255 as RGBA
// and 0, 0, 255, 255 as BGRA.
TEST_F(GLViewTest, ClearToRedReadsBackInEitherByteOrder)
{
    struct Case {
        GLenum readFormat;
        GLSurfaceFormat surfaceFormat;
        Rgba expected;
    };
    const Case cases[] = {
        {GL_RGBA, GLSurfaceFormat::rgba, {255, 0, 0, 255}},
        {GL_BGRA_EXT, GLSurfaceFormat::bgra, {0, 0, 255, 255}},
    };
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // One clear serves both cases, so the second round also shows that presenting leaves the
    // renderbuffer's pixels as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readFormat);
        EXPECT_EQ(countOtherThan(readPixels(c.readFormat), c.expected), 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // The surface takes its byte order from the layer when it is presented, so the format has
        // to be set first.
        layer->setSurfaceFormat(c.surfaceFormat);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        EXPECT_EQ(layer->surface().format, c.surfaceFormat);
        EXPECT_EQ(countOtherThan(layer->surface().pixels, c.expected), 0u);
    }
}

// Clears the top half of the frame to opaque red and the bottom half to
// transparent blue.
void drawRedOverTransparentBlue(int width, int height)
{
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear, and GL counts rows from the bottom, so a box starting at
    // half the height covers the top half. At height 480 it spans rows 240 to 479; subtracting the
    // half from the height keeps the last row in the box when the height is odd.
    glScissor(0, height / 2, width, height - height / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left enabled, the scissor test would clip the caller's later clears to the top half.
    glDisable(GL_SCISSOR_TEST);
}

// GL stores the bottom row first and a surface the top row first, so red in the first surface row
// proves that the present turned the frame over.
TEST_F(GLViewTest, PresentShowsTheFrameUprightInTheLayer)
{
    const GLSurface* presented = nullptr;
    int presents = 0;
    // The handler captures locals by reference and stays in the layer after the test body returns.
    // That holds because the fixture's teardown only deletes GL names and does not present.
    layer->setOnPresent([&](const GLSurface& surface) {
        presented = &surface;
        ++presents;
    });
    drawRedOverTransparentBlue(width, height);

    struct Case {
        bool opaque;
        Rgba top, bottom;
    };
    const Case cases[] = {
        {false, {255, 0, 0, 255}, {0, 0, 255, 0}},
        {true, {255, 0, 0, 255}, {0, 0, 255, 255}},
    };
    // The same frame is presented twice and only the opaque flag changes: the bottom half's alpha
    // goes from 0 to 255 while its colour bytes stay the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opaque);
        layer->setOpaque(c.opaque);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        const GLSurface& surface = layer->surface();
        // The handler is given the layer's own surface object, not a copy, so the addresses agree.
        EXPECT_EQ(presented, &surface);
        // These checks are fatal because pixelAt indexes the buffer without testing bounds.
        ASSERT_EQ(surface.width, width);
        ASSERT_EQ(surface.height, height);
        ASSERT_EQ(surface.pixels.size(), surface.stride() * height);
        // Rows 0 and 239 bound the red half, and 240 and 479 the blue one, so a picture shifted by
        // a single row fails. Reading the last column here and the first one below also catches a
        // wrong row stride.
        for (int y : {0, height / 2 - 1})
            EXPECT_EQ(pixelAt(surface, width - 1, y), c.top) << "row " << y;
        for (int y : {height / 2, height - 1})
            EXPECT_EQ(pixelAt(surface, 0, y), c.bottom) << "row " << y;
    }
    EXPECT_EQ(presents, 2);
}

TEST_F(GLViewTest, PresentLeavesTheCallersBindingsAndPixelStore)
{
    GLuint other = 0;
    // No renderbuffer is ever attached to this framebuffer, so a present that simply read the
    // bound framebuffer would find no pixels in it.
    glGenFramebuffersOES(1, &other);
    drawRedOverTransparentBlue(width, height);

    // Bound: the view's own framebuffer, no framebuffer, and one without the
    // layer's renderbuffer attached.
    for (GLuint bound : {view.framebuffer, 0u, other}) {
        SCOPED_TRACE(bound);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, bound);
        // The value differs from GL's default of 4, so a present that reset the alignment to the
        // default would be noticed. Rows of 320 x 4 = 1280 bytes are a multiple of 8, so the
        // setting adds no padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        EXPECT_EQ(pixelAt(layer->surface(), 0, 0), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(layer->surface(), 0, height - 1), (Rgba{0, 0, 255, 0}));

        // Starting at -1 keeps a query that wrote nothing from passing as framebuffer 0, which is
        // one of the expected bindings.
        GLint framebuffer = -1, renderbuffer = -1, alignment = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(GLuint(framebuffer), bound);
        EXPECT_EQ(GLuint(renderbuffer), view.colorRenderbuffer);
        EXPECT_EQ(alignment, 8);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteFramebuffersOES(1, &other);
}

TEST_F(GLViewTest, PresentRefusesWhatNoLayerBacks)
{
    EXPECT_FALSE(context->presentRenderbuffer(GL_FRAMEBUFFER_OES)) << "wrong target";

    // This renderbuffer got its storage from glRenderbufferStorageOES in createViewFramebuffer,
    // not from a layer.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, view.depthRenderbuffer);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES)) << "renderbuffer with storage of its own";
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES)) << "no renderbuffer bound";

    // The presentable renderbuffer is bound again first, so the missing current context is the one
    // remaining reason for a refusal. Bindings belong to the context, so the present succeeds once
    // it is current again, without another bind.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, view.colorRenderbuffer);
    ASSERT_TRUE(GLContext::setCurrent(nullptr));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES)) << "context not current";
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));

    // The fixture holds the owning pointer. The refusal shows that the context does not keep the
    // layer alive, although the renderbuffer itself still exists and is still bound.
    layer.reset();
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES)) << "layer gone";
}

TEST_F(GLViewTest, StorageTakesTheLayersRoundedSize)
{
    // A layout change: the view makes its framebuffer anew at the new size.
    layer->setSize(160.4f, 240.6f);
    // The old names must be deleted before the remake, because createViewFramebuffer starts by
    // clearing the struct and would lose them.
    destroyViewFramebuffer(view);
    ASSERT_EQ(
        createViewFramebuffer(*context, layer, GL_DEPTH_COMPONENT16_OES, view), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    // Each side is rounded to the nearest pixel: 160.4 gives 160 and 240.6 gives 241.
    EXPECT_EQ(view.width, 160);
    EXPECT_EQ(view.height, 241);
    glViewport(0, 0, view.width, view.height);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_EQ(layer->surface().width, 160);
    EXPECT_EQ(layer->surface().height, 241);
    EXPECT_EQ(countOtherThan(layer->surface().pixels, {0, 255, 0, 255}), 0u);
}

TEST_F(GLViewTest, StorageRefusesSizesNoRenderbufferCanHave)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
    // The first five sizes have a side that the layer turns into 0 pixels: 0.4 rounds down to 0,
    // and negative, NaN and infinite values fall outside its accepted range. The last is one more
    // than the driver's limit, for example 16385 where the limit is 16384.
    const float sizes[][2] = {
        {0, 480},
        {320, 0.4f},
        {-320, 480},
        {std::numeric_limits<float>::quiet_NaN(), 480},
        {320, std::numeric_limits<float>::infinity()},
        {float(largest) + 1, 480},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        layer->setSize(size[0], size[1]);
        EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, layer));
        // The failed storage unties the renderbuffer from the layer.
        EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    }
    // A null layer is reported by the return value, just as an unusable size is.
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, nullptr));
    EXPECT_FALSE(context->renderbufferStorage(GL_FRAMEBUFFER_OES, layer));
}

// Taking storage from a layer for a second renderbuffer moves the tie: the first one can no longer
// be presented, even when it is bound again.
TEST_F(GLViewTest, ALayerBacksOneRenderbufferAtATime)
{
    GLuint second = 0;
    glGenRenderbuffersOES(1, &second);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, second);
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER_OES, layer));
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));

    glBindRenderbufferOES(GL_RENDERBUFFER_OES, view.colorRenderbuffer);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    glDeleteRenderbuffersOES(1, &second);
}

// The view's names stay 0 until the test has made the context current and called
// createViewFramebuffer. The context can be null, so tests check it before use.
struct ContextWithView {
    std::unique_ptr<GLContext> context = GLContext::create();
    std::shared_ptr<GLLayer> layer = std::make_shared<GLLayer>(320, 480);
    GLViewFramebuffer view;
};

TEST(GLContext, TwoContextsTakeTurnsOnOneThread)
{
    ContextWithView red, green;
    ASSERT_TRUE(red.context && green.context);
    for (auto [c, clear] : {std::pair{&red, 1.0f}, std::pair{&green, 0.0f}}) {
        ASSERT_TRUE(GLContext::setCurrent(c->context.get()));
        EXPECT_EQ(GLContext::current(), c->context.get());
        ASSERT_EQ(createViewFramebuffer(*c->context, c->layer, GL_DEPTH_COMPONENT16_OES, c->view),
            GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
        // A clear value of 1 gives red (1, 0, 0) and 0 gives green (0, 1, 0).
        glClearColor(clear, 1 - clear, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Each context kept its own framebuffer, bindings and pixels.
    for (int turn = 0; turn < 3; ++turn) {
        // Nothing is bound again after a switch, so each present relies on the bindings its
        // context kept. The two framebuffer names may be the same number, in which case the colour
        // check is what tells the contexts apart.
        for (auto [c, expected] : {std::pair{&red, Rgba{255, 0, 0, 255}}, std::pair{&green, Rgba{0, 255, 0, 255}}}) {
            ASSERT_TRUE(GLContext::setCurrent(c->context.get()));
            GLint framebuffer = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
            EXPECT_EQ(GLuint(framebuffer), c->view.framebuffer);
            ASSERT_TRUE(c->context->presentRenderbuffer(GL_RENDERBUFFER_OES));
            EXPECT_EQ(countOtherThan(c->layer->surface().pixels, expected), 0u);
        }
    }
    // Presenting needs the context to be current.
    EXPECT_FALSE(red.context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    // Unset before the two contexts are destroyed at the end of the test.
    ASSERT_TRUE(GLContext::setCurrent(nullptr));
    EXPECT_EQ(GLContext::current(), nullptr);
}

TEST(GLContext, CurrentContextBelongsToOneThread)
{
    std::unique_ptr<GLContext> context = GLContext::create();
    ASSERT_TRUE(context);
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    // It starts non-null, so the null seen below must have been written by the other thread.
    GLContext* seenElsewhere = context.get();
    // Joining at once makes sure the write through the captured reference is finished before the
    // value is read.
    std::thread([&] { seenElsewhere = GLContext::current(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(GLContext::current(), context.get());

    context.reset();
    EXPECT_EQ(GLContext::current(), nullptr) << "destroying the current context leaves none current";
}

// The binding is removed through EGL itself, so current() cannot answer from a remembered pointer
// alone.
TEST(GLContext, NoticesWhenOtherCodeChangesTheCurrentContext)
{
    std::unique_ptr<GLContext> context = GLContext::create();
    ASSERT_TRUE(context);
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    // As a toolkit with a GL context of its own would do.
    ASSERT_TRUE(eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_EQ(GLContext::current(), nullptr);

    // This is the context that was set last, so setCurrent must really bind it again and not skip
    // the work as already done.
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    EXPECT_EQ(GLContext::current(), context.get());
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // With a start position of 0, rfind matches only at the beginning of the string, which makes
    // this a prefix test; driver details may follow.
    EXPECT_EQ(version.rfind("OpenGL ES-CM 1.1", 0), 0u) << version;
}

// Every user of the surfaceless platform in the process gets the same EGL
// display, and another library may terminate it (the web engine does as it
// starts): the contexts made after that still draw.
TEST(GLContext, DrawsAfterOtherCodeTerminatedTheSharedDisplay)
{
    // This context is made and dropped at once. It brings the shared display up, so that the
    // termination below hits one that has already been used.
    ASSERT_TRUE(GLContext::create());
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_TRUE(getPlatformDisplay);
    // Terminating leaves the display handle valid but uninitialised, so the next context can only
    // be made after the display is initialised again.
    ASSERT_TRUE(eglTerminate(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)));

    // Declared only here because its initialiser creates the context, which must happen after the
    // termination.
    ContextWithView after;
    ASSERT_TRUE(after.context);
    ASSERT_TRUE(GLContext::setCurrent(after.context.get()));
    ASSERT_EQ(createViewFramebuffer(*after.context, after.layer, GL_DEPTH_COMPONENT16_OES, after.view),
        GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(after.context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_EQ(countOtherThan(after.layer->surface().pixels, Rgba{255, 0, 0, 255}), 0u);
    ASSERT_TRUE(GLContext::setCurrent(nullptr));
}

// Without a usable EGL vendor there is no context; the reason reaches the
// caller's error, or the log when the caller gives none. Runs in a fresh
// process, as the EGL display is made once per process.
TEST(GLContextDeathTest, SaysWhyItCannotMakeAContext)
{
    // In this style the child runs the test binary again from the start instead of continuing from
    // a fork, so it does not inherit a display made by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable must be set before the child's first EGL call, since the vendor libraries are
    // chosen from it on loading. The second create runs only if the first fails, and it has no
    // error object, so its reason goes to the log. That log line therefore comes before the
    // printed error, the order the pattern expects.
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
            Error error;
            const bool made = GLContext::create(&error) || GLContext::create();
            std::fprintf(stderr, "error: %s (%s)\n", error.localizedDescription().c_str(), error.domain.c_str());
            std::exit(made ? 1 : 0);
        },
        testing::ExitedWithCode(0),
        "no OpenGL ES context: EGL offers no surfaceless platform\n"
        ".*error: EGL offers no surfaceless platform \\(os.gl\\)");
}

} // namespace
} // namespace os::test
