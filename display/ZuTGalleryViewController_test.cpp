/*
 * Opens the gallery over prepared saved faces, taps it at window points and checks the messages
 * that reach a recording delegate. That delegate really deletes faces and hands back the new
 * table, so the whole path from delete button through the question to the rebuilt grid is covered.
 * Each gallery is opened through one helper, which waits for the slide in to end, because the tap
 * points hold only for a screen at rest.
 */
#include "display/ZuTGalleryViewController.h"

#include "app/screens/screen_test_fixture.h"
#include "display/tap_points_test.h"

#include <filesystem>

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace gallery_screen_test {

using namespace tap::gallery;

// Window points of a grid cell's thumbnail and delete button.
os::Point cellCentre(int column, int row)
{
    // Cells repeat every 76 points, a 64 point thumbnail and a gap of 12. Column 1 of row 0 has
    // its centre at 122, 94.
    return {46.0 + 76 * column, 94.0 + 76 * row};
}
os::Point deleteButtonOf(int column, int row)
{
    // The point lies 21.5 right of the thumbnail's centre and 21 above it, inside its upper right
    // corner.
    return {67.5 + 76 * column, 73.0 + 76 * row};
}

// Stands in for the root controller: records the messages and deletes a
// face as the root does.
class Root : public ZuTGalleryViewControllerDelegate {
public:
    void ZuTGalleryViewControllerSelected(int index) override { events.push_back("selected " + std::to_string(index)); }
    void ZuTGalleryViewControllerSelectedNext() override { events.push_back("selected next"); }
    void ZuTGalleryViewControllerBackPressed() override { events.push_back("back"); }
    void ZuTGalleryViewControllerBackPressedNext() override { events.push_back("back next"); }
    void ZuTGalleryViewControllerDeleteSelected(int index) override
    {
        events.push_back("delete " + std::to_string(index));
        app::SavedFaces::deleteFaceAtIndex(index);
        // Must happen before the message returns, because the gallery rebuilds its grid straight
        // afterwards from the table it then holds.
        gallery->updateModelNum(app::SavedFaces::getModelNum(), app::SavedFaces::savedFaceTable());
    }

    // Not owned: the test's shared pointer keeps the gallery alive, and openGallery points this at
    // the newest one.
    ZuTGalleryViewController* gallery = nullptr;
    std::vector<std::string> events;
};

class Gallery : public ScreenTest {
public:
    std::shared_ptr<ZuTGalleryViewController> openGallery()
    {
        auto table = app::SavedFaces::savedFaceTable();
        auto gallery = std::make_shared<ZuTGalleryViewController>(int(table.size()), table);
        gallery->setDelegate(&root);
        root.gallery = gallery.get();
        root.events.clear();
        show(gallery);
        // Lets the slide in finish, so that the cells are where the tap points expect them.
        driver.advance(app::ScreenSlide::Duration);
        return gallery;
    }

    Root root;
};

TEST_F(Gallery, FiveFacesShowTheNewestTopLeftAndTheSampleFaceOnTheSecondRow)
{
    makeSavedFaces(5);
    struct Case {
        os::Point cell;
        int face;
    };
    // Five faces have indices 0 to 4. The newest, 4, fills the first cell and the sample face, 0,
    // the fifth, which starts the second row.
    const Case cases[] = {
        {cellCentre(0, 0), 4},
        {cellCentre(1, 0), 3},
        {cellCentre(2, 0), 2},
        {cellCentre(3, 0), 1},
        {cellCentre(0, 1), 0},
    };
    for (const Case& c : cases) {
        // A choice makes the gallery leave, so each case needs a new one.
        auto gallery = openGallery();
        EXPECT_EQ(gallery->grid().scrollView()->contentSize().height, 172);
        driver.tap(c.cell);
        EXPECT_EQ(root.events, std::vector<std::string>{"selected " + std::to_string(c.face)});
        driver.advance(app::ScreenSlide::Duration);
        EXPECT_EQ(root.events.back(), "selected next");
        EXPECT_EQ(gallery->view()->frame().x(), -320);
        gallery->view()->removeFromSuperview();
    }
}

TEST_F(Gallery, TheGridHasRoomForEveryRowAndEditsOnlyBesideTheSampleFace)
{
    struct Case {
        int faces;
        double contentHeight;
        bool editable;
    };
    // The heights follow 20 + 76 * (faces / 4 + 1) with whole division: 1 face gives 96, 4 and 5
    // give 172, 8 and 9 give 248.
    const Case cases[] = {{1, 96, false}, {4, 172, true}, {5, 172, true}, {8, 248, true}, {9, 248, true}};
    for (const Case& c : cases) {
        // The table file and the state held in memory both go, so each case counts its faces from
        // nothing.
        std::filesystem::remove(app::SavedFaces::tableFilePath());
        ZuTCommonParts::forgetSharedState();
        makeSavedFaces(c.faces);
        auto gallery = openGallery();
        EXPECT_EQ(gallery->grid().scrollView()->contentSize().height, c.contentHeight) << c.faces;
        EXPECT_EQ(gallery->editButton()->isEnabled(), c.editable) << c.faces;
        gallery->view()->removeFromSuperview();
    }
}

TEST_F(Gallery, EditModePutsDeleteButtonsOnAllButTheSampleFace)
{
    makeSavedFaces(5);
    auto gallery = openGallery();
    driver.tap(kEditButton);
    ASSERT_TRUE(gallery->editOn());
    EXPECT_EQ(gallery->editButton()->currentTitle(), "Done");
    for (int face = 0; face < 5; ++face) {
        EXPECT_EQ(gallery->grid().deleteButton(face) != nullptr, face != 0) << face;
        EXPECT_FALSE(gallery->grid().thumbnailButton(face)->isEnabled()) << face;
    }
    // Thumbnails open nothing now, and a touch does not wake them.
    driver.tap(cellCentre(0, 1));
    // A drag of only 10 points, which stays on the same thumbnail.
    driver.drag(cellCentre(1, 0), {130, 100});
    driver.tap(cellCentre(1, 0));
    EXPECT_TRUE(root.events.empty());
    EXPECT_FALSE(gallery->grid().thumbnailButton(0)->isEnabled());
    EXPECT_FALSE(gallery->grid().thumbnailButton(3)->isEnabled());
    EXPECT_TRUE(looksLike("gallery_edit_en.png", "display/testdata"));

    // Face 2 is the third thumbnail. No: nothing happens.
    driver.tap(deleteButtonOf(2, 0));
    EXPECT_EQ(alertMessage(), "Delete this face?");
    // Button 0 answers no and button 1 yes.
    ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(1);
    EXPECT_TRUE(root.events.empty());
    // Yes: the face goes, the grid is rebuilt and stays in edit mode.
    driver.tap(deleteButtonOf(2, 0));
    ASSERT_TRUE(driver.pressAlertButton(1));
    driver.advance(1);
    EXPECT_EQ(root.events, std::vector<std::string>{"delete 2"});
    EXPECT_EQ(gallery->grid().modelNum(), 4);
    // The table runs from oldest to newest, the reverse of the grid, so index 2 is face2 and the
    // later faces move down by one.
    EXPECT_EQ(app::SavedFaces::savedFaceTable(), (std::vector<std::string>{"sample_face", "face1", "face3", "face4"}));
    EXPECT_FALSE(std::filesystem::exists(ZuTFileUtils::docDirSlash() + "face2.jpg"));
    EXPECT_TRUE(gallery->editOn());
    // Index 3 is now face4, the newest, which shows that the rebuilt grid got its delete buttons
    // again.
    EXPECT_TRUE(gallery->grid().deleteButton(3));
    EXPECT_FALSE(gallery->grid().thumbnailButton(0)->isEnabled());

    driver.tap(kEditButton);
    EXPECT_FALSE(gallery->editOn());
    EXPECT_EQ(gallery->editButton()->currentTitle(), "Edit");
    EXPECT_FALSE(gallery->grid().deleteButton(1));
    driver.tap(cellCentre(0, 0));
    EXPECT_EQ(root.events.back(), "selected 3");
}

TEST_F(Gallery, DeletingTheLastFaceBesideTheSampleLeavesNothingToEdit)
{
    makeSavedFaces(2);
    auto gallery = openGallery();
    driver.tap(kEditButton);
    driver.tap(deleteButtonOf(0, 0));
    ASSERT_TRUE(driver.pressAlertButton(1));
    driver.advance(1);
    EXPECT_EQ(gallery->grid().modelNum(), 1);
    EXPECT_TRUE(gallery->editOn());
    EXPECT_FALSE(gallery->grid().deleteButton(0));
    // Still in edit mode: the sample face does not open either.
    driver.tap(cellCentre(0, 0));
    EXPECT_EQ(root.events, std::vector<std::string>{"delete 1"});
    driver.tap(kEditButton);
    // The edit button is switched off only when edit mode ends; until then it has to work as the
    // way out.
    EXPECT_FALSE(gallery->editButton()->isEnabled());
    EXPECT_TRUE(gallery->grid().thumbnailButton(0)->isEnabled());
}

TEST_F(Gallery, AMovingTouchOnAThumbnailOpensNothing)
{
    makeSavedFaces(9); // enough to scroll
    auto gallery = openGallery();
    // A quick stroke and a slow one, since a scroll view may tell taps from drags by time as well
    // as by distance.
    for (double seconds : {0.05, 0.3}) {
        os::Point thumbnail = cellCentre(1, 0);
        driver.drag(thumbnail, {thumbnail.x, thumbnail.y + 40}, seconds);
        driver.drag(thumbnail, {thumbnail.x + 30, thumbnail.y}, seconds);
        driver.advance(1);
        EXPECT_TRUE(root.events.empty()) << seconds;
        // Nine faces give more than one row, so an offset of 0 shows that the touch was not taken
        // for scrolling.
        EXPECT_EQ(gallery->grid().scrollView()->contentOffset().y, 0) << seconds;
    }
    // The thumbnail still opens its face with a tap.
    driver.tap(cellCentre(1, 0));
    // Of nine faces the newest is 8, so the second cell holds 7.
    EXPECT_EQ(root.events, std::vector<std::string>{"selected 7"});
}

TEST_F(Gallery, BackSlidesOutToTheRight)
{
    makeSavedFaces(3);
    auto gallery = openGallery();
    driver.tap(kBackButton);
    // Falls into the slide out, when the screen is already leaving, and must add no message.
    driver.tap(cellCentre(0, 0)); // too late for a choice
    EXPECT_EQ(root.events, std::vector<std::string>{"back"});
    driver.advance(app::ScreenSlide::Duration);
    EXPECT_EQ(root.events, (std::vector<std::string>{"back", "back next"}));
    EXPECT_EQ(gallery->view()->frame().x(), 320);
}

TEST_F(Gallery, LooksFinishedInEachLanguage)
{
    makeSavedFaces(6);
    for (const char* language : {"en", "ja"}) {
        // Set before the gallery opens, because the titles are looked up while its view loads.
        useLanguage(language);
        auto gallery = openGallery();
        EXPECT_TRUE(looksLike(std::string("gallery_") + language + ".png", "display/testdata")) << language;
        gallery->view()->removeFromSuperview();
    }
}

} // namespace gallery_screen_test
