/*
 * Runs the photo picker through a simulated screen, from presenting it to the picture or cancel
 * its delegate receives, and checks saving to the album folder. The fixture gives each test a
 * temporary home and a root controller in the window. Tests write picture files first and present
 * the picker afterwards, since the grid is read when its view loads. Some tests tap at screen
 * points worked out from the picker's layout, others call the picker directly.
 */
#include "os/ui/ImagePickerController.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/ui/photo_album.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace os {
namespace {

// Keeps what the picker reports and dismisses it, as a delegate has to: with a delegate set, the
// picker does not dismiss itself.
struct PickRecorder : ImagePickerControllerDelegate {
    std::shared_ptr<Image> picked;
    int cancels = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        ImagePickerController& picker, const ImagePickerInfo& info) override
    {
        picked = info.originalImage;
        picker.dismissViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override
    {
        ++cancels;
        picker.dismissViewControllerAnimated(true);
    }
};

class ImagePickerTest : public test::UiTest {
protected:
    ImagePickerTest()
    {
        // Variables set in the shell that runs the tests, or left by another test, would otherwise
        // point the picker at other folders or pictures.
        unsetenv("VESPERINE_PHOTOS");
        unsetenv("VESPERINE_CAMERA");
        root = std::make_shared<ViewController>();
        window().addSubview(root->view());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(writeFileAtomically(photoLibraryDirectory() / name,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    TemporaryHome home;
    std::shared_ptr<ViewController> root;
};

TEST_F(ImagePickerTest, TheLibraryListsItsPicturesSkipsDamagedFilesAndHandsBackThePickAtFullSize)
{
    write("a_beach.png", test::testImage(640, 480, {0.2, 0.5, 0.9, 1})->pngData());
    write("b_face.jpg", test::testImage(1200, 1600, {0.9, 0.6, 0.4, 1})->jpegData(0.9));
    write("c_broken.jpg", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F'});
    write("d_notes.txt", {'h', 'i'});
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));

    auto picker = std::make_shared<ImagePickerController>();
    PickRecorder recorder;
    picker->setDelegate(&recorder);
    LogCapture logs;
    root->presentViewController(picker, true);
    // Lets the presenting slide finish, so that the screenshot and the tap below find the grid at
    // its final place.
    driver.advance(ViewController::TransitionDuration);
    // Only the two readable pictures remain. Name order puts b_face.jpg at index 1, which is the
    // cell tapped below.
    ASSERT_EQ(picker->shownFiles().size(), 2u);
    EXPECT_EQ(picker->shownFiles()[1].filename(), "b_face.jpg");
    bool skipped = false;
    for (auto& line : logs.lines())
        skipped = skipped || line.find("c_broken.jpg") != std::string::npos;
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "image_picker.png"));

    // The second thumbnail of the first row.
    double cell = ImagePickerController::ThumbnailSize + ImagePickerController::ThumbnailSpacing;
    // That is 4 + 79 + 37 = 120 across and 44 + 4 + 37 = 85 down, near the middle of the cell that
    // starts at (83, 48) below the 44-point bar.
    driver.tap({4 + cell + 37, 44 + 4 + 37});
    ASSERT_TRUE(recorder.picked);
    EXPECT_EQ(recorder.picked->pixelWidth(), 1200);
    EXPECT_EQ(recorder.picked->pixelHeight(), 1600);
    driver.advance(ViewController::TransitionDuration);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, AskedForAShortSideTheLibraryHandsBackALargePictureReduced)
{
    write("a_face.jpg", test::testImage(1200, 1600, {0.9, 0.6, 0.4, 1})->jpegData(0.9));
    write("b_beach.png", test::testImage(1200, 1600, {0.2, 0.5, 0.9, 1})->pngData());
    struct Case {
        int shortSide;
        size_t file;
        int width, height; // in pixels
    };
    // Halving keeps 600 of the picture's 1200; a quarter (300) would not. A
    // short side asked above the picture's comes whole.
    const Case cases[] = {{0, 0, 1200, 1600}, {512, 0, 600, 800}, {600, 0, 600, 800}, {601, 0, 1200, 1600},
        {1300, 0, 1200, 1600}, {512, 1, 600, 800}, {601, 1, 1200, 1600}};
    for (const Case& c : cases) {
        auto picker = std::make_shared<ImagePickerController>();
        PickRecorder recorder;
        picker->setDelegate(&recorder);
        picker->setMinimumPictureShortSide(c.shortSide);
        root->presentViewController(picker, false);
        picker->pickPhotoAtIndex(c.file);
        ASSERT_TRUE(recorder.picked) << c.shortSide;
        EXPECT_EQ(recorder.picked->pixelWidth(), c.width) << c.shortSide << " " << c.file;
        EXPECT_EQ(recorder.picked->pixelHeight(), c.height) << c.shortSide << " " << c.file;
        // The size in points is still the file's picture.
        EXPECT_EQ(recorder.picked->size(), (Size{1200, 1600})) << c.shortSide << " " << c.file;
        // Tells which file came back by its red: 0.9 * 255 is about 230 for the JPEG and 0.2 * 255
        // = 51 for the PNG. The tolerance of 3 allows for JPEG loss.
        EXPECT_NEAR(test::pixelAt(*recorder.picked, c.width * 3 / 4, c.height / 4).r, c.file ? 51 : 230, 3);
        // The delegate's dismissal is animated, and it has to end before the next case presents a
        // picker on the same root.
        driver.advance(ViewController::TransitionDuration);
    }
}

TEST_F(ImagePickerTest, CancelTellsTheDelegateAndAnEmptyLibrarySaysSo)
{
    auto picker = std::make_shared<ImagePickerController>();
    PickRecorder recorder;
    picker->setDelegate(&recorder);
    root->presentViewController(picker, false);
    // Presenting has loaded the view by now, so an empty list means that no pictures were found,
    // not that none were looked for.
    EXPECT_TRUE(picker->shownFiles().empty());
    // The flexible space pushes Cancel to the right end of the top bar, whose middle is at y = 22.
    driver.tap({290, 22});
    EXPECT_EQ(recorder.cancels, 1);
    EXPECT_FALSE(recorder.picked);
}

TEST_F(ImagePickerTest, TheCameraIsAvailableOnlyWhenOneIsConfigured)
{
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    auto shot = home.path() / "camera.png";
    auto png = test::testImage(480, 640, {0.3, 0.8, 0.3, 1})->pngData();
    ASSERT_TRUE(writeFileAtomically(shot, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
    // A camera whose picture does not exist counts as no camera, just like an unset variable.
    setenv("VESPERINE_CAMERA", (home.path() / "missing.png").c_str(), 1);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    setenv("VESPERINE_CAMERA", shot.c_str(), 1);
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));

    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerSourceType::Camera);
    PickRecorder recorder;
    picker->setDelegate(&recorder);
    root->presentViewController(picker, false);
    // The bottom bar is 54 points high on a 480-point screen, so its middle is at 480 - 27 = 453.
    driver.tap({270, 453}); // the shutter
    ASSERT_TRUE(recorder.picked);
    EXPECT_EQ(recorder.picked->pixelWidth(), 480);
    unsetenv("VESPERINE_CAMERA");
}

TEST_F(ImagePickerTest, SavingToTheAlbumCopiesIntoTheFolderUnderNewNames)
{
    auto photos = home.path() / "elsewhere";
    // The test never creates this folder, so saving has to work when it does not yet exist.
    setenv("VESPERINE_PHOTOS", photos.c_str(), 1);
    auto first = saveImageToPhotoAlbum(*test::testImage(32, 32, {1, 0, 0, 1}));
    auto second = saveImageToPhotoAlbum(*test::testImage(32, 32, {0, 1, 0, 1}));
    EXPECT_EQ(first, photos / "IMG_0001.png");
    EXPECT_EQ(second, photos / "IMG_0002.png");
    auto saved = Image::fromFile(second.string());
    ASSERT_TRUE(saved);
    // Green shows that the second file holds the second picture and not a copy of the first.
    EXPECT_EQ(test::pixelAt(*saved, 31, 0), (test::Rgba{0, 255, 0, 255}));

    auto movie = home.path() / "rs_movie.mov";
    ASSERT_TRUE(writeFileAtomically(movie, "not really a movie, but bytes all the same"));
    auto copy = saveVideoToPhotoAlbum(movie);
    // Movies are numbered apart from pictures, so the first is 0001 although two images are
    // already saved.
    EXPECT_EQ(copy, photos / "VID_0001.mov");
    EXPECT_EQ(readFile(copy), readFile(movie));
    Error error;
    // A missing source gives an empty path, with the reason in the error.
    EXPECT_TRUE(saveVideoToPhotoAlbum(home.path() / "none.mov", &error).empty());
    EXPECT_FALSE(error.domain.empty());
    EXPECT_EQ(photoLibraryFiles().size(), 2u); // movies are not pictures
    unsetenv("VESPERINE_PHOTOS");
}

} // namespace
} // namespace os
