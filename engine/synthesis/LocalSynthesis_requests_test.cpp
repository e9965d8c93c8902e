// The photo intake and the further requests of the synthesis controller
// (the runs on the test photo are in tests/synthesis_requests_test.cpp).

#include "engine/synthesis/LocalSynthesis.h"

#include "engine/detect/engine_input.h"
#include "engine/recognize/recognition_state.h"
#include "os/core/Thread.h"
#include "os/data/TemporaryHome.h"
#include "os/graphics/BitmapContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A bitmap whose pixel (x, y) (top row first) holds its own position:
// red x & 255, green y & 255, blue (x >> 8) << 4 | (y >> 8), opaque.
std::shared_ptr<os::Image> positionImage(
    int width, int height, os::ImageOrientation orientation = os::ImageOrientation::Up)
{
    // Rows are packed with no padding, so row y starts at y * width * 4. The cast on the first
    // factor makes the whole product size_t rather than int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x & 255);
            p[1] = static_cast<uint8_t>(y & 255);
            // The high bits keep positions apart past 255: (300, 20) gives red 44, green 20 and
            // blue 1 << 4 | 0 = 16, while (44, 20) has the same red and green but blue 0. Each
            // half of the byte holds values up to 15, so positions are distinct up to 4095.
            p[2] = static_cast<uint8_t>((x >> 8) << 4 | (y >> 8));
            p[3] = 255;
        }
    }
    auto context = os::BitmapContext::create(pixels.data(), width, height, os::PixelFormat::RGBA);
    auto image = context->makeImage();
    if (orientation == os::ImageOrientation::Up)
        return image;
    // The first image drops its own reference to the surface when this function returns, so the
    // second image needs one more to take over.
    cairo_surface_reference(image->surface());
    return os::Image::fromSurface(os::adoptSurface(image->surface()), 1.0, orientation);
}

// An opaque gray bitmap.
std::shared_ptr<os::Image> plainImage(int width, int height)
{
    auto context = os::BitmapContext::create(width, height, os::PixelFormat::BGRA);
    context->fillRect(os::Rect(0, 0, width, height), os::Color{0.5, 0.5, 0.5, 1});
    return context->makeImage();
}

// The RGB of picked-image pixel (x, y).
std::vector<int> pickedPixel(const PickedImage& picked, int x, int y)
{
    // Assumes packed rows of four bytes a pixel and non-null bytes, which the tests assert before
    // they read.
    const auto* p = reinterpret_cast<const uint8_t*>(picked.bytes) +
        (static_cast<size_t>(y) * static_cast<size_t>(picked.size.width) + x) * 4;
    return {p[0], p[1], p[2]};
}

// The RGB positionImage holds at (x, y).
std::vector<int> positionAt(int x, int y)
{
    return {x & 255, y & 255, (x >> 8) << 4 | (y >> 8)};
}

// Compares as many channels as actual holds, so expected must be at least as long. A difference
// equal to the tolerance still passes; 0 asks for an exact match.
bool near(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance)
{
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// Gives each test a fresh controller that saves to "/faces". m_home is declared before
// m_synthesis, so it is built first and outlives the fixture's hold on the controller.
class LocalSynthesisRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::Error error;
        m_synthesis = LocalSynthesis::initWithSavedDirectory("/faces", &error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // m_synthesis without a check.
        ASSERT_TRUE(m_synthesis) << error.description();
    }

    os::TemporaryHome m_home;
    std::shared_ptr<LocalSynthesis> m_synthesis;
};

// The shorter side is brought down to 512 and the longer follows in proportion: 3000 x 2000 gives
// 3000 * 512 / 2000 = 768 by 512. Images whose shorter side is below 512 are not enlarged.
TEST_F(LocalSynthesisRequests, PlatformImagesAreScaledDownToTheTextureSize)
{
    const struct {
        int width, height;
        float pickedWidth, pickedHeight;
    } cases[] = {
        {3000, 2000, 768, 512}, {1000, 1500, 512, 768}, {400, 300, 400, 300},
        {512, 600, 512, 600}, // a shorter side equal to the texture size stays
    };
    for (const auto& c : cases) {
        m_synthesis->initPickedImageWithUIImage(*plainImage(c.width, c.height));
        const PickedImage& picked = m_synthesis->pickedImage();
        ASSERT_NE(picked.bytes, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(picked.size.width, c.pickedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(picked.size.height, c.pickedHeight);
        // Four bytes a pixel with no row padding: 768 x 512 makes 1572864 bytes.
        EXPECT_EQ(picked.length, static_cast<int32_t>(c.pickedWidth * c.pickedHeight * 4));
    }
    // Unscaled, the bitmap comes over pixel for pixel, top row first.
    m_synthesis->initPickedImageWithUIImage(*positionImage(512, 600));
    const PickedImage& picked = m_synthesis->pickedImage();
    // Two points lie past column 255, so the blue channel is tested too: (511, 599), the last
    // pixel, must read 255, 87, 18.
    for (const auto& [x, y] : {std::pair{0, 0}, {300, 20}, {511, 599}})
        EXPECT_EQ(pickedPixel(picked, x, y), positionAt(x, y)) << x << ", " << y;
    // Halved, the top-left corner still comes first.
    m_synthesis->initPickedImageWithUIImage(*positionImage(1024, 1100));
    EXPECT_EQ(m_synthesis->pickedImage().size.width, 512);
    // At half size, picked pixel (10, 20) covers bitmap columns 20 and 21 and rows 40 and 41.
    // Their mean lies half a step from (20, 40), hence the tolerance of 1.
    EXPECT_TRUE(near(pickedPixel(m_synthesis->pickedImage(), 10, 20), positionAt(20, 40), 1));
}

// The last point is the crop origin plus side - 1: 100 + 399 = 499 and 50 + 399 = 449. For the
// turned bitmap the two axes change places, so the window starts at column 50, row 100. In the
// halved case the crop's side sets the scale, 1024 to 512, and not the bitmap's shorter side,
// which would have made 1100 into 512.
TEST_F(LocalSynthesisRequests, PickerResultsAreCutToTheirCropRectangle)
{
    const struct {
        const char* name;
        int width, height;
        os::ImageOrientation orientation;
        os::Rect crop;
        int pickedSide;
        // The picked window's pixel (0, 0) and (side - 1, side - 1) show the
        // bitmap at these points (through the scale when there is one).
        int firstX, firstY, lastX, lastY, tolerance;
    } cases[] = {
        {"as stored", 600, 500, os::ImageOrientation::Up, {100, 50, 400, 400}, 400, 100, 50, 499, 449, 0},
        {"turned", 600, 500, os::ImageOrientation::Right, {100, 50, 400, 400}, 400, 50, 100, 449, 499, 0},
        // Halved: the window (50, 25, 512, 512) of the 600 x 550 rendering.
        {"halved", 1200, 1100, os::ImageOrientation::Up, {100, 50, 1024, 1024}, 512, 100, 50, 1122, 1072, 2},
    };
    for (const auto& c : cases) {
        os::ImagePickerInfo info;
        info.originalImage = positionImage(c.width, c.height, c.orientation);
        info.cropRect = c.crop;
        m_synthesis->initPickedImageWithInfo(info);
        const PickedImage& picked = m_synthesis->pickedImage();
        ASSERT_NE(picked.bytes, nullptr) << c.name;
        EXPECT_EQ(picked.size.width, c.pickedSide) << c.name;
        EXPECT_EQ(picked.size.height, c.pickedSide) << c.name;
        EXPECT_EQ(picked.length, c.pickedSide * c.pickedSide * 4) << c.name;
        // Checking both ends of the diagonal pins the window's origin as well as its extent and
        // direction; a window that was shifted or mirrored would miss at least one of them.
        EXPECT_TRUE(near(pickedPixel(picked, 0, 0), positionAt(c.firstX, c.firstY), c.tolerance)) << c.name;
        EXPECT_TRUE(
            near(pickedPixel(picked, c.pickedSide - 1, c.pickedSide - 1), positionAt(c.lastX, c.lastY), c.tolerance))
            << c.name;
    }
}

TEST_F(LocalSynthesisRequests, PickerResultsWithoutAnImageLeaveNoPickedImage)
{
    // A picture is taken in first, so that the null bytes below show the earlier one being dropped
    // and not just a controller that never had any.
    m_synthesis->initPickedImageWithUIImage(*positionImage(40, 30));
    ASSERT_NE(m_synthesis->pickedImage().bytes, nullptr);

    os::ImagePickerInfo info;
    m_synthesis->initPickedImageWithInfo(info);
    EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);
    EXPECT_EQ(m_synthesis->pickedImage().length, 0);

    // Without a crop rectangle the whole bitmap is taken; an empty one
    // leaves nothing.
    info.originalImage = positionImage(40, 30);
    m_synthesis->initPickedImageWithInfo(info);
    EXPECT_EQ(m_synthesis->pickedImage().size.width, 40);
    EXPECT_EQ(m_synthesis->pickedImage().size.height, 30);
    // One side of length zero is enough to make the rectangle empty, although its height is still
    // 10.
    info.cropRect = os::Rect(5, 5, 0, 10);
    m_synthesis->initPickedImageWithInfo(info);
    EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);

    // The original image is still set here, so the null result shows that the edited intake does
    // not fall back on it.
    m_synthesis->initEditedPickedImageWithInfo(info);
    EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);
    // The empty crop rectangle from above is still in info; the edited image comes over whole all
    // the same.
    info.editedImage = positionImage(64, 48);
    m_synthesis->initEditedPickedImageWithInfo(info);
    EXPECT_EQ(m_synthesis->pickedImage().size.width, 64);
    EXPECT_EQ(m_synthesis->pickedImage().size.height, 48);
    EXPECT_EQ(pickedPixel(m_synthesis->pickedImage(), 63, 47), positionAt(63, 47));
}

// A zero in the size stands for the image's own extent on that side: {4.7, 0} gives 4 columns by
// the 8 rows of the turned image, 128 bytes. The last case would need 4 * 10^10 bytes, past the
// int32 limit of 2147483647.
TEST(LocalSynthesisRendering, DrawsTheBitmapAtTheGivenSize)
{
    const auto image = positionImage(8, 6, os::ImageOrientation::Left);
    const struct {
        os::Size size;
        int32_t length;
    } cases[] = {
        {{0, 0}, 6 * 8 * 4},                        // the size in points: turned, 6 x 8
        {{8, 6}, 8 * 6 * 4}, {{4.7, 0}, 4 * 8 * 4}, // fractions of a pixel are dropped
        {{-3, 2}, 0}, {{100000, 100000}, 0},        // more bytes than an int32 counts
    };
    for (const auto& c : cases) {
        // Both start at values the function would not return, so the checks also prove that it
        // writes its outputs when it refuses a size.
        char* bytes = reinterpret_cast<char*>(1);
        int32_t length = -1;
        LocalSynthesis::newBytesNewByteLengthFromUIImageBySize(&bytes, &length, *image, c.size);
        EXPECT_EQ(length, c.length) << c.size.width << " x " << c.size.height;
        EXPECT_EQ(bytes != nullptr, c.length > 0);
        // The caller owns the buffer and frees it with std::free, which does nothing for the null
        // of the refused sizes.
        std::free(bytes);
    }
    // The bitmap as stored: its top row first, its orientation not applied.
    char* bytes = nullptr;
    int32_t length = 0;
    LocalSynthesis::newBytesNewByteLengthFromUIImageBySize(&bytes, &length, *image, {8, 6});
    ASSERT_NE(bytes, nullptr);
    // Column 7 of row 1, at byte offset 60. A picture with its orientation applied would not hold
    // position (7, 1) there.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes) + (1 * 8 + 7) * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{7, 1, 0, 255}));
    std::free(bytes);
}

TEST_F(LocalSynthesisRequests, RefreshResamplesTheWorkImageAndReportsNoFaceOnTheCallersThread)
{
    struct Delegate : LocalSynthesisDelegate {
        void synthesisProcessChanged(int32_t code) override
        {
            codes.push_back(code);
            onMainThread = os::isMainThread();
        }
        std::vector<int32_t> codes;
        bool onMainThread = false;
    } delegate;
    m_synthesis->setDelegate(&delegate);

    std::vector<uint32_t> blank(512 * 512, 0);
    ASSERT_EQ(engine::loadWorkImage(m_synthesis->recognition(), blank.data(), 512, 512), engine::kRecogOk);
    // A white photo: the whole work image turns white.
    auto* photo = static_cast<char*>(std::malloc(512 * 512 * 4));
    std::fill(photo, photo + 512 * 512 * 4, static_cast<char>(255));
    m_synthesis->initPickedImageWithData(photo, 512, 512);
    // Set beforehand to show that a refresh goes ahead despite a cancel request and clears it at
    // its end.
    m_synthesis->setIsProcessCancelled(true);
    m_synthesis->refreshProcess();

    EXPECT_EQ(delegate.codes, std::vector<int32_t>{-1});
    EXPECT_TRUE(delegate.onMainThread);
    EXPECT_EQ(m_synthesis->state(), -1);
    EXPECT_FALSE(m_synthesis->isProcessCancelled());
    const uint32_t* work = engine::getWorkImage(m_synthesis->recognition());
    ASSERT_NE(work, nullptr);
    const auto* centre = reinterpret_cast<const uint8_t*>(&work[256 * 512 + 256]);
    // The fourth byte is left out; 250 instead of 255 leaves room for rounding in the resampling.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GE(centre[channel], 250) << channel;
    EXPECT_EQ(engine::engineInputImage.pixels, reinterpret_cast<uint8_t*>(photo));

    // The second release keeps the work image.
    m_synthesis->cancelProcessAt2_0();
    EXPECT_EQ(engine::getWorkImage(m_synthesis->recognition()), work);
    m_synthesis->cancelProcessAt1_0();
    EXPECT_EQ(engine::getWorkImage(m_synthesis->recognition()), work);
    // Neither request freed the work image, so the test does.
    engine::freeWorkImage(m_synthesis->recognition());
    m_synthesis->releasePickedImage();
    // Releasing the picture also clears the engine's global input, which would otherwise still
    // point at the released pixels.
    EXPECT_EQ(engine::engineInputImage.pixels, nullptr);
}

// The first re-entry turns the work image by the edit rotation before its
// run starts; a turn by 0 keeps every colour and clears the top byte. The
// points given here are refused by stage 1, so the run ends as cancelled.
TEST_F(LocalSynthesisRequests, FirstReentryTurnsTheWorkImageBeforeItsRun)
{
    struct Delegate : LocalSynthesisDelegate {
        void synthesisProcessChanged(int32_t code) override
        {
            // Read at the first progress report, which shows that the turn came before the run.
            // Without a work image firstPixel stays 0 and the check at the end fails.
            if (code == SynthesisProgress::Started && engine::getWorkImage(*record))
                firstPixel = engine::getWorkImage(*record)[0];
        }
        void synthesisProcessDidCancelled(LocalSynthesis&) override
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            // Notifying under the lock keeps the waiting test from going on, and ending the
            // delegate's life, in the middle of this call.
            ended.notify_all();
        }
        std::mutex mutex;
        std::condition_variable ended;
        bool cancelled = false;
        uint32_t firstPixel = 0;
        engine::RecognitionState* record = nullptr;
    } delegate;
    delegate.record = &m_synthesis->recognition();
    m_synthesis->setDelegate(&delegate);
    // With the alert dialog on, progress goes to the dialog's message and the delegate would not
    // get the Started code.
    m_synthesis->setUseAlertDialog(false);

    // The top byte 0xAB must be gone afterwards: 0x00203040 proves that the turn ran and left the
    // colours alone.
    const std::vector<uint32_t> work(512 * 512, 0xAB203040u);
    ASSERT_EQ(engine::loadWorkImage(m_synthesis->recognition(), work.data(), 512, 512), engine::kRecogOk);
    m_synthesis->initPickedImageWithData(static_cast<char*>(std::calloc(2 * 2, 4)), 2, 2);
    const float params[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.0f};
    m_synthesis->reEnterProcessFrom1(params, true);
    {
        std::unique_lock lock(delegate.mutex);
        // The predicate covers a cancel that arrives before the wait begins as well as spurious
        // wakeups.
        ASSERT_TRUE(delegate.ended.wait_for(lock, std::chrono::seconds(20), [&] { return delegate.cancelled; }));
    }
    // The run's thread holds a shared pointer to the controller. Once the count is down to one it
    // has let go, and neither the delegate nor the record is in use by it.
    while (m_synthesis.use_count() > 1)
        std::this_thread::yield();
    EXPECT_EQ(delegate.firstPixel, 0x00203040u);
    EXPECT_EQ(m_synthesis->editRotation(), 0.0f);
    EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);
    // Freed only after the wait above, because the run works on the same record.
    engine::freeRecognitionBuffers(m_synthesis->recognition());
}

// synthesis() makes a separate controller with an empty saved directory, while sharedInstance()
// must return the same object on a second call.
TEST_F(LocalSynthesisRequests, SharedInstanceIsMadeOnceAndKept)
{
    const auto made = LocalSynthesis::synthesis();
    ASSERT_TRUE(made);
    EXPECT_NE(made, m_synthesis);
    EXPECT_EQ(made->faceSavedDirectory(), "");

    const auto shared = LocalSynthesis::sharedInstance();
    ASSERT_TRUE(shared);
    EXPECT_EQ(LocalSynthesis::sharedInstance(), shared);
    EXPECT_EQ(shared->faceSavedDirectory(), "");
}

} // namespace
