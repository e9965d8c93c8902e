/*
 * Runs the camera screen with test frame sources in place of cameras and checks which photos and
 * messages reach its delegate. The fixture installs a factory that notes each frame source by
 * camera position, so a test can open the screen, tap a control and then deliver a frame itself.
 * What the screen reports ends up as strings and pixels in Root, usually read after the driver has
 * settled. The frame source factory and the device orientation are process-wide, so the fixture's
 * destructor puts them back.
 */
#include "app/screens/ZuTImageGetViewController.h"
#include "app/screens/tap_points_test.h"

#include "app/screens/screen_test_fixture.h"

#include "os/media/video_capture_test_support.h"
#include "os/services/device_info.h"
#include "os/ui/Script.h"
#include "os/ui/photo_album.h"
#include "tests/support/run_loop_wait.h"

#include <map>

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace image_get_screen_test {

using namespace tap::imageGet;

// Window points of the controls.
const char* const kTapShutter = "tap 160 458\n";
// Each constant is a whole script line with its newline, so that two can be joined into one
// script, as for the double press of the shutter.
const char* const kTapSwitch = "tap 290 22\n";

// Stands in for the root controller: records what the camera screen says.
class Root : public os::ViewController, public ZuTImageGetViewControllerDelegate {
public:
    void ZuTImageGetViewControllerReturnedImage(
        PixelBytes bytes, int width, int height, bool frontCamera, int source) override
    {
        // One string holds all the arguments but the pixels, so a single comparison of the list
        // checks size, camera, source and also that the message came exactly once.
        messages.push_back("image " + std::to_string(width) + "x" + std::to_string(height) +
            (frontCamera ? " front" : " back") + " source " + std::to_string(source));
        // The pixels are kept for tests that look at single corners; pixel (x, y) starts at byte
        // (y * photoWidth + x) * 4.
        photo = std::move(bytes);
        photoWidth = width;
    }
    void ZuTImageGetViewControllerCancelled() override { messages.push_back("cancelled"); }

    std::vector<std::string> messages;
    PixelBytes photo;
    int photoWidth = 0;
};

class Camera : public ScreenTest {
public:
    // The factory has to be in place before a screen opens, because the tests reach the sources
    // only through the pointers it notes.
    Camera()
    {
        application.window().setRootViewController(root);
        os::setVideoFrameSourceFactory([this](const os::VideoCaptureDevice& device, os::Error*) {
            auto source = std::make_unique<os::test::TestFrameSource>();
            // The caller gets the source itself and the map keeps a bare pointer, usable only
            // while that source lives. A later source for the same position replaces the entry, so
            // after a second openCamera the map gives the new one.
            cameras[device.position] = source.get();
            return source;
        });
    }
    // The screen is let go while the factory, which captures this fixture, is still set; only then
    // is the factory cleared. The orientation is reset because a test may have left it sideways
    // for the next one.
    ~Camera() override
    {
        if (screen)
            screen->view()->removeFromSuperview();
        screen.reset();
        os::setVideoFrameSourceFactory(nullptr);
        os::setDeviceOrientation(os::DeviceOrientation::Portrait);
    }

    void openCamera()
    {
        screen = std::make_shared<ZuTImageGetViewController>();
        screen->setDelegate(root.get());
        root->view()->addSubview(screen->view());
        // The capture becomes ready only after the run loop has turned, also when there is no
        // camera. A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(test_support::runLoopUntil([&] { return screen->capture().isReady(); }));
        driver.settle();
    }

    void runScript(const std::string& text)
    {
        std::string error;
        auto script = os::Script::parse(text, "camera.txt", &error);
        ASSERT_TRUE(script) << error;
        ASSERT_TRUE(script->run(driver, &error)) << error;
    }

    // The sensor frame of an upright picture of the test photo,
    // `width` x `height` upright.
    static os::PixelBuffer sensorFrameOfPhoto(int width, int height)
    {
        os::PixelBuffer upright(width, height);
        auto photo = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
        auto context =
            os::BitmapContext::create(upright.baseAddress(), width, height, os::PixelFormat::BGRA, os::Origin::TopLeft);
        // The photo is drawn as a centred square as wide as the longer side, so it fills the frame
        // and loses its edges: for 720 x 1280 the square is 1280 wide and starts at x = (720 -
        // 1280) / 2 = -280, y = 0.
        const double side = std::max(width, height);
        context->drawImageUpright(*photo, {(width - side) / 2, (height - side) / 2, side, side});
        context.reset();
        // The sensor lies on its side, so width and height change places: 720 x 1280 upright
        // becomes a 1280 x 720 frame.
        os::PixelBuffer sensor(height, width);
        os::turnToSensorLayout(upright, sensor);
        return sensor;
    }

    // A frame whose top sensor row is red and the rest blue.
    static os::PixelBuffer markedFrame(int width, int height)
    {
        os::PixelBuffer frame(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = frame.baseAddress() + (size_t(y) * width + x) * 4;
                // The bytes are in B, G, R, A order: row 0 gets blue 0 and red 255, the other rows
                // the reverse. One marked edge is enough to tell a turn from a flip in the
                // finished photo.
                p[0] = y == 0 ? 0 : 255;
                p[2] = y == 0 ? 255 : 0;
                p[3] = 255;
            }
        }
        return frame;
    }

    // These name a picture for each camera and are set before the constructor's body runs.
    // Clearing both, as the last test does, leaves the screen without a camera.
    os::test::EnvironmentVariable back{"VESPERINE_CAMERA", test_support::testDataPath("astronaut.png")};
    os::test::EnvironmentVariable front{"VESPERINE_FRONT_CAMERA", test_support::testDataPath("astronaut.png")};
    std::shared_ptr<Root> root = std::make_shared<Root>();
    std::shared_ptr<ZuTImageGetViewController> screen;
    std::map<os::CameraPosition, os::test::TestFrameSource*> cameras;
};

TEST_F(Camera, TheShutterTakesOneFrameTurnsItAndStopsTheCamera)
{
    openCamera();
    os::test::TestFrameSource* camera = cameras[os::CameraPosition::Back];
    ASSERT_TRUE(camera && camera->isRunning());
    EXPECT_DOUBLE_EQ(camera->minFrameDuration(), 1.0 / 24);

    // Two presses before a frame comes: one shot.
    runScript(std::string(kTapShutter) + kTapShutter);
    // The short side 720 becomes 512, so the long one becomes 1280 * 512 / 720 = 910.2, cut to
    // 910; turned upright that is 512 x 910.
    const os::PixelBuffer frame = markedFrame(1280, 720);
    EXPECT_TRUE(camera->deliver(frame));
    // The first frame after the press is the shot and stops the camera at once, so the second
    // delivery is refused.
    EXPECT_FALSE(camera->isRunning());
    EXPECT_FALSE(camera->deliver(frame));
    driver.settle();
    EXPECT_EQ(root->messages, std::vector<std::string>{"image 512x910 back source 1"});
    // Held upright, the sensor's top row became the right column, R, G, B, A.
    ASSERT_TRUE(root->photo);
    const uint8_t* topRight = root->photo.get() + size_t(root->photoWidth - 1) * 4;
    EXPECT_EQ((std::vector<int>{topRight[0], topRight[1], topRight[2]}), (std::vector<int>{255, 0, 0}));
    // The left column comes from the sensor's bottom row, which is blue, so its red byte is 0.
    EXPECT_EQ(root->photo[0], 0);

    // The shot went to the photo album too.
    const auto saved = os::photoLibraryFiles();
    // An ASSERT, since the next line reads the first entry.
    ASSERT_EQ(saved.size(), 1u);
    auto album = os::Image::fromFile(saved[0].string());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->pixelWidth(), 512);
    EXPECT_EQ(album->pixelHeight(), 910);
}

TEST_F(Camera, TheFrontCameraHeldSidewaysTakesAMirroredUnturnedPhoto)
{
    openCamera();
    ASSERT_TRUE(screen->capture().frontCameraEnabled());
    runScript(kTapSwitch);
    EXPECT_TRUE(screen->capture().isFrontCamera());
    EXPECT_FALSE(cameras[os::CameraPosition::Back]->isRunning());
    os::test::TestFrameSource* camera = cameras[os::CameraPosition::Front];
    ASSERT_TRUE(camera->isRunning());

    // The orientation is set after the screen has opened and before the shutter, so the photo must
    // follow the way the device is held at the shot.
    os::setDeviceOrientation(os::DeviceOrientation::LandscapeLeft);
    runScript(kTapShutter);
    // Held sideways the frame keeps its long side across: 1920 * 512 / 1080 = 910.2, so 910 x 512.
    EXPECT_TRUE(camera->deliver(markedFrame(1920, 1080)));
    // No switch once the camera has stopped for the shot.
    runScript(std::string(kTapSwitch) + "settle\n");
    EXPECT_TRUE(screen->capture().isFrontCamera());
    EXPECT_EQ(root->messages, std::vector<std::string>{"image 910x512 front source 1"});
    // The front camera's rows are flipped: the sensor's top row is at the
    // bottom.
    const uint8_t* bottomLeft = root->photo.get() + size_t(511) * root->photoWidth * 4;
    // Row 511 is the last of the 512, and its first pixel must be red, not blue.
    EXPECT_EQ((std::vector<int>{bottomLeft[0], bottomLeft[2]}), (std::vector<int>{255, 0}));
}

// The green picture is put in the library before the picker opens. Its 3000 x 2000 pixels shrink
// by 512 / 2000 to 768 x 512.
TEST_F(Camera, ALibraryPhotoComesReducedAndACancelledPickerRestartsTheCamera)
{
    auto context = os::BitmapContext::create(3000, 2000, os::PixelFormat::RGBA, os::Origin::TopLeft);
    context->fillRect({0, 0, 3000, 2000}, {0.2, 0.6, 0.3, 1});
    std::vector<uint8_t> png = context->makeImage()->pngData();
    ASSERT_TRUE(os::writeFileAtomically((os::photoLibraryDirectory() / "wide.png").string(),
        std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
    openCamera();
    os::test::TestFrameSource* camera = cameras[os::CameraPosition::Back];

    driver.tap(kLibrary);
    // The camera stops with the tap itself, before the picker's transition has run.
    EXPECT_FALSE(camera->isRunning());
    driver.advance(os::ViewController::TransitionDuration);
    ASSERT_EQ(screen->picker()->view()->window(), &application.window());
    screen->picker()->cancel();
    driver.advance(os::ViewController::TransitionDuration);
    EXPECT_TRUE(camera->isRunning());
    // One start came from opening the screen, the second from the cancelled picker.
    EXPECT_EQ(camera->startCount(), 2);

    driver.tap(kLibrary);
    driver.advance(os::ViewController::TransitionDuration);
    screen->picker()->pickPhotoAtIndex(0);
    driver.settle();
    EXPECT_EQ(root->messages, std::vector<std::string>{"image 768x512 back source 0"});
    EXPECT_FALSE(screen->picker()->view()->window());

    // A photo whose orientation turns it keeps its proportions.
    root->messages.clear();
    // The stored pixels are 2000 x 1000 but the orientation makes the upright picture 1000 x 2000,
    // so the result is 512 x 1024. Taking the sides before the turn would give the wrong
    // proportions.
    os::Surface turned = os::makeSurface(2000, 1000);
    screen->imagePickerControllerDidFinishPickingMediaWithInfo(*screen->picker(),
        {os::Image::fromSurface(std::move(turned), 1, os::ImageOrientation::Right), nullptr, std::nullopt});
    EXPECT_EQ(root->messages, std::vector<std::string>{"image 512x1024 back source 0"});
}

TEST_F(Camera, CancelStopsTheCameraAndTellsTheRoot)
{
    openCamera();
    driver.tap(kCancel);
    EXPECT_EQ(root->messages, std::vector<std::string>{"cancelled"});
    EXPECT_FALSE(cameras[os::CameraPosition::Back]->isRunning());
}

TEST_F(Camera, ThePreviewShowsTheCameraUprightOrSaysThereIsNone)
{
    for (const char* language : {"en", "ja"}) {
        useLanguage(language);
        openCamera();
        // The frame is delivered without a shutter press, so it only feeds the preview.
        const os::PixelBuffer frame = sensorFrameOfPhoto(720, 1280);
        ASSERT_TRUE(cameras[os::CameraPosition::Back]->deliver(frame));
        driver.settle();
        ASSERT_TRUE(screen->preview().image());
        EXPECT_TRUE(looksLike(std::string("camera_") + language + ".png"));
        screen->view()->removeFromSuperview();
    }

    // Both variables are cleared before the screen is opened again, as the new screen must find no
    // camera. It still becomes ready, but does not capture, and a shutter press sends nothing.
    back.set(std::nullopt);
    front.set(std::nullopt);
    useLanguage("en");
    openCamera();
    EXPECT_FALSE(screen->capture().isCapturing());
    runScript(kTapShutter);
    EXPECT_TRUE(root->messages.empty());
    EXPECT_TRUE(looksLike("camera_none_en.png"));
}

} // namespace image_get_screen_test
