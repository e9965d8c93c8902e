/*
 * Drives the application through its root controller with taps, test photos, album answers and
 * finished packages, and checks the screens, the stored files, the spirits and the alerts. Work
 * done on other threads comes back through the main loop, so a step that starts a load, a
 * detection or the opening of a face is followed by waitForPendingWork() and then by advance(),
 * which gives the animations time to end. Most tests that need a stored face hand the root a copy
 * of the sample package, which spares them a synthesis. The wallet's globals and the write
 * interruption are shared by the whole process, so tests set the wallet values they rely on and
 * take the interruption back.
 */
#include "app/shell/shell_test_fixture.h"

#include "display/display_state.h"
#include "engine/synthesis/LocalSynthesis.h"
#include "runtime/platform/face_player.h"
#include "tests/support/LoopbackServer.h"

#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

bool fileExists(const fs::path& path)
{
    // With the error code, a path that is missing or cannot be read gives false where the other
    // overload would throw.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

os::Bytes bytesOf(const fs::path& path)
{
    // A file that cannot be read gives the same empty bytes as an empty one, so a comparison says
    // something only when one side is known to have content.
    auto bytes = os::readFile(path);
    return bytes ? *bytes : os::Bytes{};
}

FacePartsSelection selectionOf(const std::string& facePath)
{
    FacePartsSelection selection{};
    // The path is the face's without an extension, as in documents() / "kept", not its .data file.
    app::ItemCatalog::checkItemsForFaceNamePath(facePath, selection);
    return selection;
}

// Gives a test a stored face in two steps: synthesisOutput leaves a package in tmp, and
// reportPackage hands it to the root and waits until it has been dealt with.
class RootTest : public ShellTest {
protected:
    // A finished package as the synthesis leaves it in tmp: the sample
    // face's bytes under a new face's name.
    std::string synthesisOutput(const std::string& name)
    {
        const fs::path path = fs::path(LocalSynthesis::getTemporaryDirectory()) / (name + ".data");
        // One test makes several packages of the same name, so a package left in tmp is
        // overwritten and not an error.
        fs::copy_file(documents() / "sample_face.data", path, fs::copy_options::overwrite_existing);
        return path.string();
    }

    // The package a synthesis made at `packagePath`.
    static FacePackage packageAt(const std::string& packagePath)
    {
        const std::string name = fs::path(packagePath).stem().string();
        // Cuts the five characters of ".data": "kept.data" becomes "kept.jpg". The path must end
        // in that extension. The thumbnail is only named here; synthesisOutput writes none.
        const std::string thumbnail = packagePath.substr(0, packagePath.size() - 5) + ".jpg";
        return {packagePath, thumbnail, name, LocalSynthesis::getTemporaryDirectory()};
    }

    // The synthesis of a new face hands over a finished package, as its
    // worker would.
    void reportPackage(const std::string& packagePath)
    {
        root().faceMaking().newFaceMade(packageAt(packagePath));
        ASSERT_TRUE(driver.waitForPendingWork());
        driver.advance(1);
    }

    // What the user reads when the package cannot be moved into Documents
    // (the tests interrupt the move).
    std::string faceNotSavedMessage() const
    {
        return "The face could not be saved. Vesperine could not write in " + documents().string() +
            " (Interrupted system call).";
    }

    bool displayShows(const std::string& name) const
    {
        // A display controller alone is not enough, since a face that fails to open has one for a
        // while too. The face must be the one asked for, and its GL view must be there and
        // running.
        const auto& display = root().screens().displayViewController();
        return display && displayFacePath == (documents() / name).string() && display->stage().glView() &&
            display->stage().glView()->isAnimating();
    }
};

TEST_F(RootTest, ANewFaceFromTheLibraryIsStoredAndShownLive)
{
    putTestPhotoInLibrary();
    launch();
    const int spirits = app::Wallet::getSpiritsAmount();
    // The balance is expected unchanged at the end, which holds only while spirits are unlimited.
    ASSERT_NE(infiniteSpirits, 0);

    pickFirstLibraryPhoto();
    ASSERT_TRUE(root().screens().editViewController());
    // The detection found a face, so the editor opens with its points already placed and Done can
    // be tapped without moving them.
    EXPECT_TRUE(root().photoIntake().editParamExists());
    EXPECT_FALSE(root().screens().imageInputSelectViewController());
    EXPECT_FALSE(root().screens().startViewController());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_editor.png")));

    driver.tap(tap::editor::kDoneButton);
    // Long enough for the curtain to come up; the synthesis itself is waited for further down.
    driver.advance(0.1);
    // The busy curtain with its caption covers the editor while the face is
    // made.
    ASSERT_TRUE(root().screens().curtain().view());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_curtain.png")));
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);

    const std::vector<std::string> table = storedTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], "sample_face");
    // The synthesis chooses the name, so the test learns it from the table. New faces are added at
    // the end: the sample is at 0 and this one at 1, the index expected below.
    const std::string name = table[1];
    EXPECT_TRUE(fileExists(documents() / (name + ".data")));
    EXPECT_TRUE(fileExists(documents() / (name + "_nv120917.plist")));
    EXPECT_EQ(selectionOf((documents() / name).string()), kDefaultPartsSelection);
    EXPECT_EQ(app::Wallet::getSpiritsAmount(), spirits);
    EXPECT_EQ(root().messages().road().currentFaceIndex(), 1);
    // The face did not come from the gallery, so no gallery place is remembered.
    EXPECT_EQ(root().messages().road().galleryScrollIndex(), -1);
    EXPECT_EQ(root().faceMaking().faceOnDisplay(), (documents() / name).string());

    // The display shows the new face and wrote its thumbnail on its first
    // frame; the curtain, the editor and the home screen are gone.
    EXPECT_TRUE(displayShows(name));
    EXPECT_TRUE(fileExists(documents() / (name + ".jpg")));
    EXPECT_FALSE(root().screens().curtain().view());
    EXPECT_FALSE(root().screens().editViewController());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_new_face.png")));

    // The package was moved, not copied: nothing of it stays in tmp, and no
    // other copy lies beside the faces.
    EXPECT_FALSE(fileExists(fs::path(LocalSynthesis::getTemporaryDirectory()) / (name + ".data")));
    EXPECT_FALSE(fileExists(documents() / "face.data"));
}

// The face engine unpacks its templates in tmp; a home where that cannot be
// written is what the alert names, not the application's data.
TEST_F(RootTest, APhotoPickedWhereTheEngineCannotWriteSaysWhereAndWhy)
{
    putTestPhotoInLibrary();
    // The callback answers whether a write may go on. Files whose names begin with "zm" are
    // refused and everything else passes, so the launch goes well and the engine alone fails. It
    // is set before launch() to be there whenever the engine starts.
    os::setAtomicWriteInterruption(
        [](const fs::path& target) { return !target.filename().string().starts_with("zm"); });
    launch();
    pickFirstLibraryPhoto();
    // The interruption holds for the whole process, so it is lifted before the checks.
    os::setAtomicWriteInterruption(nullptr);
    EXPECT_FALSE(root().screens().editViewController());
    EXPECT_TRUE(root().screens().imageInputSelectViewController());
    EXPECT_EQ(alertMessage(),
        "The face engine could not start. Vesperine could not write in " +
            fs::path(LocalSynthesis::getTemporaryDirectory()).string() + " (Interrupted system call).");
}

TEST_F(RootTest, AFaceWithoutPointsOpensTheEditorToPlaceThemAndBackGoesHome)
{
    // A photo without a face: a plain grey picture.
    auto context = os::BitmapContext::create(400, 300, os::PixelFormat::RGBA, os::Origin::TopLeft);
    context->fillRect({0, 0, 400, 300}, {0.5, 0.5, 0.5, 1});
    auto png = context->makeImage()->pngData();
    ASSERT_TRUE(os::writeFileAtomically(photos() / "grey.png", std::span<const uint8_t>(png.data(), png.size())));
    launch();

    pickFirstLibraryPhoto();
    ASSERT_TRUE(root().screens().editViewController());
    EXPECT_FALSE(root().photoIntake().editParamExists());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_editor_no_face.png")));

    driver.tap(tap::editor::kBackButton);
    driver.advance(0.5);
    EXPECT_FALSE(root().screens().editViewController());
    EXPECT_FALSE(root().screens().curtain().view());
    ASSERT_TRUE(root().screens().startViewController());
    // Only the sample is left: going back from the editor stores nothing.
    EXPECT_EQ(storedTable().size(), 1u);
}

TEST_F(RootTest, ALargeJpegFromTheLibraryIsDecodedReducedAndItsFaceFoundAsInTheWholePhoto)
{
    putTestPhotoInLibrary();
    launch();
    pickFirstLibraryPhoto();
    ASSERT_TRUE(root().photoIntake().editParamExists());
    // Copied by value, because the second pick overwrites the points the root holds.
    const std::array<float, 6> whole = root().photoIntake().editParams().values();
    driver.tap(tap::editor::kBackButton);
    driver.advance(0.5);

    // The test photo four times as large, as a phone's JPEG: decoded at a
    // quarter, it gives the detection the rows the whole photo would.
    auto photo = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    ASSERT_TRUE(photo);
    auto context = os::BitmapContext::create(2048, 2048, os::PixelFormat::RGBA, os::Origin::TopLeft);
    // The 512 x 512 photo drawn at 2048 x 2048 has a short side four times the detection's 512, so
    // a decoder reducing by four lands exactly on the size it needs.
    context->drawImage(*photo, {0, 0, 2048, 2048});
    auto jpeg = context->makeImage()->jpegData(0.95);
    // The small photo has to go, or it could be picked again as the library's first.
    fs::remove(photos() / "astronaut.png");
    ASSERT_TRUE(os::writeFileAtomically(photos() / "large.jpg", std::span<const uint8_t>(jpeg.data(), jpeg.size())));
    // The capture starts here because the first pick logs the same size for the small photo, and
    // that line would pass the check below without any reduction.
    os::LogCapture log;
    pickFirstLibraryPhoto();
    EXPECT_TRUE(log.contains("original size 512 x 512"));
    ASSERT_TRUE(root().screens().editViewController());
    ASSERT_TRUE(root().photoIntake().editParamExists());
    // Scaling and JPEG compression change the pixels a little, so each coordinate may differ by up
    // to 3.
    for (size_t k = 0; k < whole.size(); ++k)
        EXPECT_NEAR(root().photoIntake().editParams().values()[k], whole[k], 3.0f) << k;
}

TEST_F(RootTest, AMissingSourceOrACancelledPickerBringsTheChooserBack)
{
    launch();
    driver.tap(tap::start::kStartButton);
    driver.advance(0.5);
    driver.tap(tap::inputSelect::kCamera);
    driver.advance(0.5);
    EXPECT_EQ(alertMessage(), "This device has no camera.");
    // The chooser has gone although no picker came up, so dismissing the alert is what has to
    // bring it back.
    EXPECT_FALSE(root().screens().imageInputSelectViewController());
    driver.pressAlertButton(0);
    ASSERT_TRUE(root().screens().imageInputSelectViewController());
    // The frame is checked without advancing the clock: this chooser appears in place and does not
    // slide in.
    EXPECT_EQ(root().screens().imageInputSelectViewController()->view()->frame().origin.x, 0);

    driver.tap(tap::inputSelect::kLibrary);
    driver.advance(1);
    ASSERT_TRUE(root().photoIntake().imagePicker());
    // Cancels through the picker itself, so its delegate message runs as it would for a user.
    root().photoIntake().imagePicker()->cancel();
    driver.advance(1);
    EXPECT_FALSE(root().photoIntake().imagePicker());
    EXPECT_TRUE(root().screens().imageInputSelectViewController());
    EXPECT_FALSE(root().screens().curtain().view());
}

TEST_F(RootTest, AFailedAlbumLoginBringsTheChooserBack)
{
    // The login page cannot be reached (nothing listens on port 9).
    os::test::EnvironmentVariable dialogs{"VESPERINE_SOCIAL_DIALOG_URL", "http://127.0.0.1:9/dialog/"};
    launch();
    driver.tap(tap::start::kStartButton);
    driver.advance(0.5);
    os::LogCapture log;
    driver.tap(tap::inputSelect::kAlbum);
    ASSERT_TRUE(root().screens().albumViewController());
    // Held weakly to show later that the album's screen was really freed and not just taken off
    // the view.
    std::weak_ptr<SocialNetAlbumViewController> album = root().screens().albumViewController();
    // Without a display the login page has failed already; with one the
    // web engine fails in its own time: the login coming back failed, as a
    // URL, ends it either way (a second failure is not heard).
    EXPECT_TRUE(driver.openURL(
        root().screens().albumViewController()->loading().socialnet()->getOwnBaseUrl() + "#error_code=190&error=x"));
    // The 0 says that the login failed, as against a user who cancelled it.
    EXPECT_TRUE(log.contains("socialnet NOT log in , cancelled ? 0"));
    driver.advance(0.5);
    EXPECT_FALSE(root().screens().albumViewController());
    EXPECT_TRUE(album.expired());
    // A chooser that takes touches, also when the login failed before the
    // chooser had slid out.
    ASSERT_TRUE(root().screens().imageInputSelectViewController());
    const auto& chooser = *root().screens().imageInputSelectViewController()->view();
    // A chooser caught on its way out could still exist and be off the screen or deaf to touches,
    // so its place, its parent view and its interaction are each checked.
    EXPECT_EQ(chooser.frame().origin.x, 0);
    EXPECT_TRUE(chooser.superview());
    EXPECT_TRUE(chooser.isUserInteractionEnabled());
}

TEST_F(RootTest, AnAlbumPhotoIsTakenInOnlyWhenItArrives)
{
    launch();
    test_support::LoopbackServer server;
    const os::Bytes png = bytesOf(test_support::testDataPath("astronaut.png"));
    server.on("GET", "/photo.png", test_support::Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    server.on("GET", "/text", test_support::Reply::ok("not a picture"));
    server.on("GET", "/empty.png", test_support::Reply::ok());
    // The photo followed by 40 MiB: an answer past what is taken in.
    server.on("GET", "/padded.png",
        test_support::Reply::text(200, std::string(png.begin(), png.end()) + std::string(40 << 20, '\0'), "image/png"));
    // Half a gigabyte, generated by the server as it sends and not held in the test's memory.
    server.on("GET", "/huge.png", test_support::Reply::generated(uint64_t(512) << 20));

    // A photo that does not arrive: the chooser again with an alert, and no
    // detection starts.
    for (const char* path : {"/missing.png", "/text", "/empty.png", "/padded.png", "/huge.png"}) {
        // Sends the message the album would send for a tapped photo, which spares the test a
        // login.
        root().photoIntake().SocialNetAlbumViewControllerImageSelected(server.url(path));
        ASSERT_TRUE(driver.waitForPendingWork());
        driver.advance(0.5);
        // Two kinds of failure with an alert each: an answer past the size limit counts as a photo
        // that did not come, while a missing, empty or non-picture answer counts as one that could
        // not be read.
        const bool cut = std::string_view(path) == "/padded.png" || std::string_view(path) == "/huge.png";
        EXPECT_EQ(alertMessage(),
            cut ? "The photo did not come from the web album. Please check the connection and try again."
                : "The photo could not be read. Please choose another one.")
            << path;
        EXPECT_TRUE(root().screens().imageInputSelectViewController()) << path;
        EXPECT_FALSE(root().screens().curtain().view()) << path;
        // Idle shows that the engine was not handed anything.
        EXPECT_EQ(root().synthesis()->state(), SynthesisState::Idle) << path;
        // Closes the alert so that the next path is judged by its own message.
        driver.pressAlertButton(0);
    }

    // One that arrives goes to the detection under the curtain, whatever its
    // size, and the editor opens on its face.
    root().photoIntake().SocialNetAlbumViewControllerImageSelected(server.url("/photo.png"));
    // Checked before any waiting: the curtain is up as soon as the photo has been asked for.
    EXPECT_TRUE(root().screens().curtain().view());
    ASSERT_TRUE(driver.waitForPendingWork());
    EXPECT_TRUE(root().screens().curtain().view());
    EXPECT_FALSE(root().screens().curtain().cancelButton()) << "the detection cannot be cancelled";
    driver.advance(0.5);
    ASSERT_TRUE(root().screens().editViewController());
    EXPECT_TRUE(root().photoIntake().editParamExists());
}

// A server that sends the photo a byte a second: the screen goes on drawing
// and taking touches under the curtain, and the photo fails at its deadline.
TEST_F(RootTest, AnAlbumPhotoFromASlowServerLeavesTheScreenResponsiveAndEndsAtItsDeadline)
{
    launch();
    test_support::LoopbackServer server;
    const os::Bytes png = bytesOf(test_support::testDataPath("astronaut.png"));
    // One byte each second keeps the connection busy, so a limit on silence would not end it; at
    // that pace the whole photo would take hours. Only a deadline on the whole load can stop it.
    auto slow = test_support::Reply::text(200, std::string(png.begin(), png.end()), "image/png").inPieces(1, 1);
    slow.chunked = true;
    server.on("GET", "/slow.png", slow);
    os::LogCapture log;

    root().photoIntake().SocialNetAlbumViewControllerImageSelected(server.url("/slow.png"));
    // Makes sure that the load is under way before the clock moves.
    ASSERT_TRUE(server.waitForRequests(1));
    // The main thread runs on: the curtain shows its spinner, its caption
    // and a Cancel button.
    driver.advance(1);
    ASSERT_TRUE(root().screens().curtain().view());
    ASSERT_TRUE(root().screens().curtain().cancelButton());
    EXPECT_TRUE(root().photoIntake().albumPhotoFetch());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_album_photo_coming.png")));

    // Time out: at the latest at the deadline.
    driver.advance(AlbumPhotoFetch::Deadline);
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(0.5);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // -1001 is the code of a timed-out load, which tells this end from a refused or broken
        // connection.
        return line.starts_with("the album's photo did not arrive") && line.ends_with("(os.net -1001)");
    }));
    EXPECT_EQ(alertMessage(), "The photo did not come from the web album. Please check the connection and try again.");
    EXPECT_FALSE(root().screens().curtain().view());
    EXPECT_TRUE(root().screens().imageInputSelectViewController());
    EXPECT_FALSE(root().photoIntake().albumPhotoFetch());
    driver.pressAlertButton(0);
}

TEST_F(RootTest, CancellingAnAlbumPhotoBringsTheChooserBack)
{
    launch();
    test_support::LoopbackServer server;
    test_support::Reply stall;
    // The server takes the request and sends nothing back, so the load is certain to be waiting
    // when Cancel is tapped.
    stall.stallBeforeHead = true;
    server.on("GET", "/stalled.png", stall);

    root().photoIntake().SocialNetAlbumViewControllerImageSelected(server.url("/stalled.png"));
    ASSERT_TRUE(server.waitForRequests(1));
    driver.advance(0.5);
    ASSERT_TRUE(root().screens().curtain().cancelButton());
    // The point lies inside the button and is turned into window coordinates, so this is a real
    // tap that has to get through the curtain.
    driver.tap(root().screens().curtain().cancelButton()->convertPointToView({40, 15}, nullptr));
    // The load on its thread ends at once, and nothing of it comes back.
    ASSERT_TRUE(driver.waitForPendingWork(5));
    driver.advance(0.5);
    EXPECT_FALSE(root().screens().curtain().view());
    EXPECT_FALSE(root().photoIntake().albumPhotoFetch());
    EXPECT_TRUE(root().screens().imageInputSelectViewController());
    // The user asked for this end, so unlike a failed load it brings no alert.
    EXPECT_FALSE(alertMessage());
    EXPECT_EQ(root().synthesis()->state(), SynthesisState::Idle);
    // Lets the held answer go, so the server is not left with it when it is destroyed.
    server.releaseStalls();
}

TEST_F(RootTest, StoringANewFaceTakesASpiritUnlessTheyAreUnlimited)
{
    launch();
    // With unlimited spirits an empty balance stays at 0. With limited ones a face costs one, 3
    // becoming 2, and a balance of 0 still stores the face and does not sink to -1.
    struct Case {
        int infinite;
        int before;
        int after;
    } cases[] = {
        {1, 0, 0},
        {0, 3, 2},
        {0, 0, 0},
    };
    // Counts the stored faces, the sample included, so it is also the index the next face gets.
    // The first pass makes "face-1" at index 1 and then finds 2 names in the table.
    int faces = 1;
    for (const auto& c : cases) {
        infiniteSpirits = c.infinite;
        spiritBalance = c.before;
        // Saves the values just set, so the wallet starts each case from them.
        ASSERT_TRUE(app::Wallet::updatePurchasedItems());
        const std::string name = "face-" + std::to_string(faces);
        reportPackage(synthesisOutput(name));
        EXPECT_EQ(app::Wallet::getSpiritsAmount(), c.after) << name;
        EXPECT_EQ(root().messages().road().currentFaceIndex(), faces) << name;
        // The increment belongs here: the index check above needs the old value and the table's
        // size needs the new one.
        ASSERT_EQ(storedTable().size(), size_t(++faces)) << name;
        EXPECT_EQ(storedTable().back(), name);
        EXPECT_TRUE(displayShows(name)) << name;
        root().messages().ZuTDisplayViewControllerHomePressed();
        // The display reports its way home in two messages, and the second one removes it. The
        // next face then opens on a display of its own.
        root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();
        driver.advance(0.5);
    }
    // The spirits were saved as they went.
    app::Wallet::checkPurchasedItems();
    EXPECT_EQ(app::Wallet::getSpiritsAmount(), 0);
}

TEST_F(RootTest, AFaceMadeInTheSameSecondAsAnotherGetsANameOfItsOwn)
{
    launch();
    const std::string name = "1-2-12-12-00-03-AM";
    reportPackage(synthesisOutput(name));
    // Differs from the default selection, so a later face that wrote over this one's items would
    // show.
    const FacePartsSelection bought{-1, 3, 2, 1, 0};
    app::ItemCatalog::updateItemsForFaceNamePath((documents() / name).string(), bought);
    const os::Bytes firstPackage = bytesOf(documents() / (name + ".data"));
    root().messages().ZuTDisplayViewControllerHomePressed();
    root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();
    driver.advance(0.5);

    // Two more faces whose synthesis gave them the same time: each keeps a
    // package and a selection of its own, and the first keeps what it had.
    const std::string output = synthesisOutput(name);
    // Not a real face package, but bytes unlike those of the first, so it can be seen which
    // package ended up under which name. How it displays is not checked here.
    os::Bytes other(4096, 7);
    ASSERT_TRUE(os::writeFileAtomically(output, other));
    reportPackage(output);
    root().messages().ZuTDisplayViewControllerHomePressed();
    root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();
    driver.advance(0.5);
    // This copy of the sample has the same bytes as the first package, so its own name is what
    // proves it was kept apart.
    reportPackage(synthesisOutput(name));

    // The first face keeps the plain name and the later ones count on from 2.
    EXPECT_EQ(storedTable(), (std::vector<std::string>{"sample_face", name, name + "-2", name + "-3"}));
    EXPECT_EQ(bytesOf(documents() / (name + ".data")), firstPackage);
    EXPECT_EQ(bytesOf(documents() / (name + "-2.data")), other);
    EXPECT_EQ(selectionOf((documents() / name).string()), bought);
    // A renamed face starts with the default items; it does not take over the selection stored
    // under the plain name.
    EXPECT_EQ(selectionOf((documents() / (name + "-2")).string()), kDefaultPartsSelection);
    EXPECT_EQ(root().faceMaking().faceOnDisplay(), (documents() / (name + "-3")).string());
    EXPECT_EQ(root().messages().road().currentFaceIndex(), 3);
}

TEST_F(RootTest, APackageThatCannotBeWrittenLeavesNoFaceBehind)
{
    launch();
    spiritBalance = 2;
    // Limited spirits and a balance of 2: a spirit taken for the lost face would leave 1.
    infiniteSpirits = 0;
    ASSERT_TRUE(app::Wallet::updatePurchasedItems());
    // Refuses only .data files. The items' plist could still be written, so its absence below
    // shows that nothing was stored for a face without a package.
    os::setAtomicWriteInterruption([](const fs::path& target) { return target.extension() != ".data"; });
    reportPackage(synthesisOutput("disk-full"));
    os::setAtomicWriteInterruption(nullptr);

    EXPECT_EQ(storedTable(), std::vector<std::string>{"sample_face"});
    EXPECT_FALSE(fileExists(documents() / "disk-full.data"));
    EXPECT_FALSE(fileExists(documents() / "disk-full_nv120917.plist"));
    EXPECT_EQ(app::Wallet::getSpiritsAmount(), 2);
    EXPECT_FALSE(root().screens().displayViewController());
    EXPECT_FALSE(root().screens().curtain().view());
    EXPECT_TRUE(root().screens().startViewController());
    EXPECT_EQ(alertMessage(), faceNotSavedMessage());
    // The run leaves nothing of the face: its package is gone from tmp too.
    EXPECT_FALSE(fileExists(fs::path(LocalSynthesis::getTemporaryDirectory()) / "disk-full.data"));
}

TEST_F(RootTest, AFaceThatCannotBeMadeOrOpenedEndsOnTheHomeScreenWithAnAlert)
{
    launch();
    // A synthesis run that ends unfinished: the curtain goes.
    root().screens().putWallView();
    // No package stands for a run that ended unfinished. The curtain is put up by hand, since no
    // synthesis ran to raise it.
    root().faceMaking().newFaceMade(std::nullopt);
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(0.5);
    EXPECT_FALSE(root().screens().curtain().view());
    EXPECT_TRUE(root().screens().startViewController());
    EXPECT_EQ(alertMessage(),
        "The face could not be made from this photo. Please try again with other points or another photo.");
    driver.pressAlertButton(0);

    // A saved face whose package is damaged.
    ASSERT_TRUE(os::writeFileAtomically(documents() / "broken.data", "not a face package"));
    // Put into the table without a synthesis, the damaged face follows the sample and so has index
    // 1.
    app::SavedFaces::addToModelDataTable("broken");
    root().messages().displayWithIndex(1, 1);
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);
    EXPECT_FALSE(root().screens().displayViewController());
    // The failed display is gone and the home screen is back beneath the alert, so the user is not
    // left on an empty screen.
    EXPECT_TRUE(root().screens().startViewController());
    EXPECT_EQ(alertMessage(), "This face could not be opened: its file is missing or damaged.");
}

// The face's editing copy as the face player writes it: the pixels, then
// the face's name.
void writeEditCopy(const fs::path& documents, size_t pixelBytes, const std::string& name)
{
    std::string content(pixelBytes, '\x40');
    // The name follows the pixels with no mark between them, so a reader can find it only by
    // knowing the exact number of pixel bytes.
    content += name;
    ASSERT_TRUE(os::writeFileAtomically(documents / runtime::kEditImageFileName, content));
}

TEST_F(RootTest, ReCreationTakesOnlyTheFacesOwnEditingCopy)
{
    launch();
    reportPackage(synthesisOutput("kept"));
    ASSERT_TRUE(displayShows("kept"));

    // The name has four letters, so four pixel bytes too few make a file of exactly the texture's
    // size with no name after it, and four too many leave "@@@@kept" there. The next two have the
    // right size with another face's name or none. The last one matches.
    struct Case {
        size_t pixelBytes;
        std::string name;
        bool taken;
    } cases[] = {
        {runtime::kPlayerTextureBytes - 4, "kept", false},
        {runtime::kPlayerTextureBytes + 4, "kept", false},
        {runtime::kPlayerTextureBytes, "sample_face", false},
        {runtime::kPlayerTextureBytes, "", false},
        {runtime::kPlayerTextureBytes, "kept", true},
    };
    // The case that is taken has to stay last: the re-create screen it opens remains, and would
    // spoil the check that a refused case opened none.
    for (const auto& c : cases) {
        writeEditCopy(documents(), c.pixelBytes, c.name);
        EXPECT_EQ(root().messages().ZuTDisplayViewEditCurrentFace(), c.taken) << c.pixelBytes << " " << c.name;
        EXPECT_EQ(bool(root().screens().modViewController()), c.taken) << c.pixelBytes << " " << c.name;
        if (!c.taken) {
            EXPECT_EQ(alertMessage(),
                "The photo of this face was not found, so it cannot be re-created. Open the "
                "face again and retry.");
            driver.pressAlertButton(0);
        }
    }
    driver.advance(0.5);
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_recreate.png")));
}

TEST_F(RootTest, AReCreatedFaceKeepsItsNameIndexAndSpiritsAndAFailedWriteKeepsItsPackage)
{
    launch();
    reportPackage(synthesisOutput("kept"));
    ASSERT_TRUE(displayShows("kept"));
    infiniteSpirits = 0;
    // A balance that can be spent, so a spirit charged for the re-creation would show as 4.
    spiritBalance = 5;
    ASSERT_TRUE(app::Wallet::updatePurchasedItems());
    // Both a re-creation and a failed one write to this same file, so its bytes tell whether it
    // was replaced.
    const os::Bytes original = bytesOf(documents() / "kept.data");

    // The display's edit menu: the re-create screen on the face's photo,
    // confirmed with the points it shows; the synthesis runs for real.
    driver.tap(tap::display::kEditButton);
    driver.advance(0.5);
    ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(1);
    ASSERT_TRUE(root().screens().modViewController());
    EXPECT_FALSE(root().screens().displayViewController());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_recreate_screen.png")));
    // Stands in the place of a file cached from the old package, which must not outlive it.
    ASSERT_TRUE(os::writeFileAtomically(documents() / "kept_nv120917bg2.data", "cache"));
    driver.tap(tap::editor::kDoneButton);
    EXPECT_EQ(root().messages().road().synthesisMode(), 1);
    // Checked before any waiting, since the cached file goes at the tap on Done and not when the
    // synthesis ends.
    EXPECT_FALSE(fileExists(documents() / "kept_nv120917bg2.data"));
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);

    EXPECT_EQ(storedTable(), (std::vector<std::string>{"sample_face", "kept"}));
    const os::Bytes recreated = bytesOf(documents() / "kept.data");
    // The size rules out an empty or cut file, and the comparison below rules out the old package
    // left in place.
    EXPECT_GT(recreated.size(), 100000u);
    EXPECT_NE(recreated, original);
    EXPECT_EQ(app::Wallet::getSpiritsAmount(), 5);
    EXPECT_EQ(root().messages().road().currentFaceIndex(), 1);
    EXPECT_TRUE(displayShows("kept"));
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_recreated.png")));

    // A package that cannot be written leaves the face's package as it was,
    // and the face opens again.
    root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();
    os::setAtomicWriteInterruption([](const fs::path& target) { return target.extension() != ".data"; });
    // The package carries a name of its own, but it is meant for the face "kept": nothing called
    // third-name may appear in Documents.
    root().faceMaking().faceRecreated((documents() / "kept").string(), packageAt(synthesisOutput("third-name")));
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);
    // Lifted only after the pending work has run, because a write made there has to be refused
    // too.
    os::setAtomicWriteInterruption(nullptr);
    EXPECT_EQ(bytesOf(documents() / "kept.data"), recreated);
    EXPECT_FALSE(fileExists(documents() / "third-name.data"));
    EXPECT_EQ(alertMessage(), faceNotSavedMessage());
    EXPECT_TRUE(displayShows("kept"));
}

TEST_F(RootTest, CancellingTheReCreateScreenReopensTheFaceThatWasOnDisplay)
{
    launch();
    reportPackage(synthesisOutput("first"));
    root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();
    reportPackage(synthesisOutput("second"));
    // The sample is 0, "first" is 1 and "second" is 2.
    ASSERT_EQ(root().messages().road().currentFaceIndex(), 2);
    EXPECT_EQ(root().messages().road().galleryScrollIndex(), -1);
    root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();

    // Sent with no re-create screen up: the current index, still 2 after the display was closed,
    // is enough to find the face again.
    root().faceSteps().ZuTModViewControllerCancel();
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);
    EXPECT_TRUE(displayShows("second"));

    // An index past the table opens nothing.
    root().messages().ZuTDisplayViewControllerHomePressedAndFadeOutDone();
    // Three faces have the indices 0 to 2, so 7 is well past the end.
    root().messages().displayWithIndex(7, 1);
    EXPECT_FALSE(root().screens().displayViewController());
}

TEST_F(RootTest, ASiblingInstalledWhileAFaceIsOnDisplayFreesItsGatedItems)
{
    launch();
    reportPackage(synthesisOutput("dressed"));
    ASSERT_TRUE(displayShows("dressed"));
    // The item has to be locked to begin with, or the price of 0 at the end would prove nothing.
    ASSERT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecialSecond, 1), kPriceLockedQuorvane);
    os::test::EnvironmentVariable installed{"VESPERINE_INSTALLED_URL_SCHEMES", "voskerry"};
    os::LogCapture log;
    // Leaving and coming back to the foreground is what makes the application look again for
    // installed siblings, as when the user returns from installing one.
    driver.setActive(false);
    driver.setActive(true);
    EXPECT_TRUE(log.contains("disp qv changed"));
    // Just one of the two siblings was installed, so the other must not be reported as changed.
    EXPECT_FALSE(log.contains("disp dw changed"));
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecialSecond, 1), 0);
}

TEST_F(RootTest, AFaceChosenInTheGalleryOpensOnTheDisplay)
{
    launch();
    reportPackage(synthesisOutput("first"));
    driver.tap(tap::display::kBackButton);
    driver.advance(1);
    ASSERT_TRUE(root().screens().startViewController());
    EXPECT_FALSE(root().screens().displayViewController());

    auto* thumbnail = root().screens().startViewController()->footer().thumbIconButton();
    // The point is inside the 64-point area of the icon and is converted to window coordinates for
    // a real tap.
    driver.tap(thumbnail->convertPointToView({32, 32}, nullptr));
    driver.advance(1);
    ASSERT_TRUE(root().screens().galleryViewController());
    EXPECT_FALSE(root().screens().startViewController());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_gallery.png")));

    // The sample is chosen because the face just made left the current index at 1: the 0 expected
    // below can only come from this choice.
    root().screens().galleryViewController()->galleryItemPressed(0);
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);
    EXPECT_FALSE(root().screens().galleryViewController());
    EXPECT_EQ(root().messages().road().galleryScrollIndex(), 0);
    EXPECT_EQ(root().messages().road().currentFaceIndex(), 0);
    EXPECT_TRUE(displayShows("sample_face"));
}

TEST_F(RootTest, DeletingTheFaceOnDisplayGoesHomeAndForgetsTheGalleryPlace)
{
    launch();
    reportPackage(synthesisOutput("doomed"));
    driver.tap(tap::display::kBackButton);
    driver.advance(1);
    root().messages().ZuTStartViewControllerThumbIconPressed();
    root().screens().galleryViewController()->galleryItemPressed(1);
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);
    ASSERT_TRUE(displayShows("doomed"));
    // The gallery's choice is remembered at this point, which gives the deletion something to
    // forget.
    EXPECT_EQ(root().messages().road().galleryScrollIndex(), 1);

    // Edit, then delete, then yes.
    driver.tap(tap::display::kEditButton);
    driver.advance(0.5);
    // Button 1 of the edit menu deletes, where button 0 re-creates; button 1 of the question that
    // follows says yes.
    ASSERT_TRUE(driver.pressAlertButton(1));
    driver.advance(0.5);
    ASSERT_TRUE(driver.pressAlertButton(1));
    driver.advance(1);
    // Without this the gallery would go back to a place that belonged to the deleted face.
    EXPECT_EQ(root().messages().road().galleryScrollIndex(), -1);
    EXPECT_EQ(storedTable(), std::vector<std::string>{"sample_face"});
    EXPECT_FALSE(fileExists(documents() / "doomed.data"));
    EXPECT_TRUE(root().screens().startViewController());
    EXPECT_FALSE(root().screens().displayViewController());
}
}
}
