/*
 * Checks how the item menu splits items into owned and to-buy views, how a view shows its
 * selection and reports taps, and how eyes and teeth reach the face's textures. The fixture writes
 * the item lists, the unlock list and the item folders while it is constructed, so the indexes and
 * paths expected in the tests come from there. The menu tests call reloadItemViewArray before they
 * look at the views. The last test uses no fixture and checks the pixel conversion on 2 x 2
 * pictures.
 */
#include "display/ZuTItemView.h"
#include "display/display_test_fixture.h"
#include "display/item_pictures.h"

#include "app/state/ZuTFileUtils.h"
#include "app/state/state_files.h"
#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/Script.h"
#include "os/ui/ui_test_support.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_files.h"
#include "runtime/platform/item_textures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace display_test {
namespace {

// What the item views report.
struct Taps : ZuTItemViewDelegate {
    std::vector<std::string> taps;
    void ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item) override
    {
        // Group and index come from the view, the rest from the item handed over with it, so one
        // line shows that the two belong together.
        taps.push_back("item " + std::to_string(item.absIndex) + " group " + std::to_string(view.group()) + " index " +
            std::to_string(view.groupIndex()) + (item.have ? " had" : " not had"));
    }
};

os::Value item(int index, const char* kind, const char* path)
{
    // The entry does not say whether the item is owned: that follows from the list it stands in
    // and from the unlock list.
    os::Dictionary entry;
    entry.set("index", os::Value(int64_t(index)));
    entry.set("kind", os::Value(kind));
    entry.set("path", os::Value(path));
    return os::Value(std::move(entry));
}

class ItemMenu : public DisplayTest {
protected:
    // The base class has already made Documents and the bundle directory, so files can be written
    // at once.
    ItemMenu()
    {
        // The lists: a free beard, two free eyes; priced eyes (one
        // unlocked), priced upper teeth (unlocked), and an entry that is no
        // item.
        os::Dictionary free;
        free.set("hige.items.key", os::Value(os::Array{item(10, "hige", "menu/beard")}));
        free.set("eyes.items.key", os::Value(os::Array{item(1, "eyes", "menu/eyes1"), item(2, "eyes", "menu/eyes2")}));
        os::Dictionary priced;
        // The junk string stands between two valid entries, so the tests notice if a bad entry
        // ends the list early: item 4 would be lost.
        priced.set("eyes.items.key",
            os::Value(os::Array{item(3, "eyes", "menu/eyes3"), os::Value("junk"), item(4, "eyes", "menu/eyes4")}));
        priced.set("upper.teeth.items.key", os::Value(os::Array{item(5, "upperteeth", "menu/teeth5")}));
        app::writeStateFile((bundle / "FreeItems.plist").string(), os::Value(std::move(free)));
        app::writeStateFile((bundle / "PricedItems.plist").string(), os::Value(std::move(priced)));
        // Unlocks are item indexes as strings. "3" and "5" match the priced eyes and teeth, which
        // leaves item 4 as the only one to buy; "-1" matches no item here.
        app::writeStateFile(ZuTFileUtils::dataFilePath("unlockedItems.plist"),
            os::Value(os::Array{os::Value("-1"), os::Value("3"), os::Value("5")}));

        // Their thumbnails drawn here (the menu's look does not follow the
        // bundle's art); the eyes and teeth the face wears from the bundle's
        // own items.
        const os::Color irises[] = {
            {0.3, 0.2, 0.1, 1}, {0.4, 0.5, 0.6, 1}, {0.6, 0.6, 0.6, 1}, {0.8, 0.7, 0.1, 1}, {0.7, 0.05, 0.05, 1}};
        writeThumbnail("menu/beard", {0.15, 0.1, 0.08, 1}, std::nullopt);
        for (int i = 1; i <= 4; ++i) {
            const std::string folder = "menu/eyes" + std::to_string(i);
            writeThumbnail(folder, {0.85, 0.8, 0.75, 1}, irises[i]);
            // When the source picture cannot be read, the folder keeps its thumbnail alone. The
            // test that puts eyes 3 on the face needs the eye_base.jpg of that folder.
            if (auto picture = itemPicture("eyebase0000" + std::to_string(i), "eyebase"))
                writeJpeg(folder, "eye_base.jpg", *picture);
        }
        writeThumbnail("menu/teeth5", {0.45, 0.05, 0.07, 1}, os::Color{0.95, 0.93, 0.85, 1});
        writeTeeth("menu/teeth5", "teeth00002", "upper");
    }

    // A 64 x 64 thumbnail: a ground and, when given, a round mark.
    void writeThumbnail(const std::string& folder, os::Color ground, std::optional<os::Color> mark)
    {
        auto context = os::BitmapContext::create(64, 64, os::PixelFormat::RGBA, os::Origin::TopLeft);
        context->fillRect({0, 0, 64, 64}, ground);
        if (mark) {
            // Two discs about the same centre: radius 14 in the mark's colour, then radius 6
            // nearly black over it.
            context->drawCustom([&](cairo_t* cr) {
                cairo_set_source_rgb(cr, mark->red, mark->green, mark->blue);
                cairo_arc(cr, 32, 32, 14, 0, 2 * M_PI);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0.05, 0.02, 0.02);
                cairo_arc(cr, 32, 32, 6, 0, 2 * M_PI);
                cairo_fill(cr);
            });
        }
        writeJpeg(folder, "thumbnailS.jpg", *context->makeImage());
    }

    // A picture of the bundle's item folder (a scrambled PNG).
    std::shared_ptr<os::Image> itemPicture(const std::string& folder, const char* name)
    {
        const std::string path = (realBundle / "hgitem_dll" / folder / (std::string(name) + ".dll")).string();
        int32_t length = 0;
        // Null means there is nothing to decode or to free. Otherwise the bytes stay until
        // fromData has returned and then go back through zuFree.
        uint8_t* bytes = runtime::readWholeScrambledItemFile(path.c_str(), &length);
        if (!bytes)
            return nullptr;
        auto image = os::Image::fromData({bytes, size_t(length)});
        runtime::zuFree(bytes);
        return image;
    }

    void writeJpeg(const std::string& folder, const char* name, const os::Image& picture)
    {
        // An item folder can receive several files; a folder that is already there is no error.
        std::filesystem::create_directories(bundle / folder);
        const std::vector<uint8_t> jpeg = picture.jpegData(0.9);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(bundle / folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }

    // The colour picture over black and its coverage as a grey key.
    void writeTeeth(const std::string& folder, const char* source, const std::string& which)
    {
        auto picture = itemPicture(source, (which + "_teeth").c_str());
        // This returns from the helper only, but a fatal failure during the fixture's construction
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(picture);
        const int w = picture->pixelWidth(), h = picture->pixelHeight();
        auto colour = os::BitmapContext::create(w, h, os::PixelFormat::RGBA);
        colour->drawImage(*picture, {0, 0, double(w), double(h)});
        // The key is made in a copy, because the colour picture is still to be written from the
        // context's own pixels.
        std::vector<uint8_t> key(colour->data(), colour->data() + size_t(w) * h * 4);
        for (size_t i = 0; i < key.size(); i += 4)
            key[i] = key[i + 1] = key[i + 2] = key[i + 3], key[i + 3] = 255;
        writeJpeg(folder, (which + "_teethc.jpg").c_str(), *colour->makeImage());
        auto keyContext = os::BitmapContext::create(key.data(), w, h, os::PixelFormat::RGBA);
        writeJpeg(folder, (which + "_teethk.jpg").c_str(), *keyContext->makeImage());
    }

    std::shared_ptr<ZuTDisplayViewController> menuScreen()
    {
        // The face's package is written only by the test that goes on to open the screen; the
        // others use the item menu of a screen that is never opened.
        return std::make_shared<ZuTDisplayViewController>(
            (documents() / "face_one").string(), nullptr, nullptr, false, 0);
    }

    static std::vector<std::string> describe(const std::vector<std::shared_ptr<ZuTItemView>>& views)
    {
        // Lines keep the order of the views, so comparing them checks the order as well as the
        // content.
        std::vector<std::string> lines;
        for (const auto& view : views) {
            const ItemEntry& item = view->getItem();
            lines.push_back(std::to_string(item.absIndex) + " " + item.contentKind + " group " +
                std::to_string(view->group()) + " index " + std::to_string(view->groupIndex()) +
                (item.have ? " had" : ""));
        }
        return lines;
    }
};

TEST_F(ItemMenu, FreeAndUnlockedItemsAreOwnedTheOthersAreToBuy)
{
    auto menu = menuScreen();
    menu->itemMenu().reloadItemViewArray();
    // Free items come before unlocked ones, and the index counts on across kinds: eyes 3 get index
    // 3 and teeth 5 index 4. The group to buy counts from 0 again.
    EXPECT_EQ(describe(menu->itemMenu().ownedItemViews()),
        (std::vector<std::string>{
            "10 hige group 0 index 0 had",
            "1 eyes group 0 index 1 had",
            "2 eyes group 0 index 2 had",
            "3 eyes group 0 index 3 had",
            "5 upperteeth group 0 index 4 had",
        }));
    EXPECT_EQ(describe(menu->itemMenu().buyItemViews()), std::vector<std::string>{"4 eyes group 1 index 0"});
    for (const auto& view : menu->itemMenu().ownedItemViews())
        EXPECT_EQ(view->delegate(), &menu->itemMenu());
    EXPECT_EQ(menu->itemMenu().itemWithAbsIndex(3)->contentPath, "menu/eyes3");
    EXPECT_FALSE(menu->itemMenu().itemViewWithAbsIndex(4)); // not owned

    // Without an unlock list, the list is made holding "-1": priced items
    // are all to buy.
    std::filesystem::remove(ZuTFileUtils::dataFilePath("unlockedItems.plist"));
    menu->itemMenu().reloadItemViewArray();
    // The free items 10, 1 and 2 stay owned, while eyes 3 move to the front of the items to buy.
    EXPECT_EQ(menu->itemMenu().ownedItemViews().size(), 3u);
    EXPECT_EQ(describe(menu->itemMenu().buyItemViews()).front(), "3 eyes group 1 index 0");
    EXPECT_EQ(app::ItemCatalog::unlockedItems(), std::vector<std::string>{"-1"});
}

TEST_F(ItemMenu, ItemViewsShowThumbnailsSelectionAndReportTaps)
{
    auto menu = menuScreen();
    menu->itemMenu().reloadItemViewArray();
    auto shelf = std::make_shared<os::View>(os::Rect{0, 0, 320, 480});
    shelf->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    application.window().addSubview(shelf);
    Taps taps;
    std::vector<std::shared_ptr<ZuTItemView>> all = menu->itemMenu().ownedItemViews();
    all.insert(all.end(), menu->itemMenu().buyItemViews().begin(), menu->itemMenu().buyItemViews().end());
    for (size_t i = 0; i < all.size(); ++i) {
        // Four views to a row, 74 apart. View 3 starts at x = 16 + 3 * 74 = 238; view 4 wraps
        // round to x = 16, y = 180 + 74 = 254. This call also builds the button, which the checks
        // below dereference.
        all[i]->setFrameCustom({16 + double(i % 4) * 74, 180 + double(i / 4) * 74, 64, 64});
        // Takes the place of the menu, which the reload had set as the owned views' delegate, so
        // the taps are recorded here instead.
        all[i]->setDelegate(&taps);
        shelf->addSubview(all[i]);
    }
    // Selecting again, or unselecting what is not selected, leaves the
    // button as it is.
    ZuTItemView& chosen = *all[3];
    // turnOff would replace the marker with null, so finding it again proves that setSelected
    // returned early. The marker must be an image that loads, or the two cases would look alike.
    auto marker = os::Image::named("x.png");
    chosen.imageButton()->setImage(marker);
    chosen.setSelected(false);
    EXPECT_EQ(chosen.imageButton()->currentImage(), marker);
    chosen.setSelected(true);
    // This compares pointers, so it counts on named returning the same object each time for one
    // name.
    EXPECT_EQ(chosen.imageButton()->currentImage(), os::Image::named("on.png"));
    chosen.setSelected(true);
    EXPECT_TRUE(chosen.isSelected());
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "item_menu.png", 8, "display/testdata"));

    std::string error;
    // The taps hit the centres of 64 x 64 views: (16 + 32, 180 + 32) is view 0, (238 + 32, 212)
    // view 3 and (48, 254 + 32) view 4, which hold items 10, 3 and 5.
    auto script = os::Script::parse("tap 48 212\ntap 270 212\ntap 48 286\n", "menu.txt", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(script->run(driver, &error)) << error;
    EXPECT_EQ(taps.taps,
        (std::vector<std::string>{
            "item 10 group 0 index 0 had", "item 3 group 0 index 3 had", "item 5 group 0 index 4 had"}));
    // Now the value does change, so turnOff runs and clears the button's image.
    chosen.setSelected(false);
    EXPECT_FALSE(chosen.imageButton()->currentImage());
    // The views point at the local taps, so the shelf leaves the window before the test returns.
    shelf->removeFromSuperview();
}

TEST_F(ItemMenu, OwnedEyesAndTeethGoOnTheFaceAndAnythingElseFallsBackToTheDefault)
{
    // The package must lie in Documents before the screen opens, because opening waits for the
    // loading to report.
    writeFace("face_one");
    open("face_one", menuScreen());
    ASSERT_EQ(delegate.messages, std::vector<std::string>{"did load"});
    screen->itemMenu().reloadItemViewArray();
    // Kept to show that the texture name changes; the check against kNoTexture then rules out that
    // it was merely dropped.
    const runtime::TextureId before = runtime::itemTextureNames.eye[0];

    screen->itemMenu().replaceEyesWithAbsIndex(3);
    EXPECT_NE(runtime::itemTextureNames.eye[0], before);
    EXPECT_NE(runtime::itemTextureNames.eye[0], runtime::kNoTexture);
    EXPECT_TRUE(screen->itemMenu().itemViewWithAbsIndex(3)->isSelected());

    // Teeth are no eyes, and item 4 is not owned: the default eyes, which
    // this bundle lacks, so the eyes stay.
    const runtime::TextureId menuEyes = runtime::itemTextureNames.eye[0];
    // Index 0 stands in none of the lists.
    for (int absIndex : {5, 4, 0}) {
        // A new capture for each index, so that a message logged for an earlier one cannot satisfy
        // the check.
        os::LogCapture log;
        screen->itemMenu().replaceEyesWithAbsIndex(absIndex);
        EXPECT_EQ(runtime::itemTextureNames.eye[0], menuEyes) << absIndex;
        EXPECT_TRUE(log.contains("item folder ItemsDefault/eyes/eyebase00000: no image named "
                                 "ItemsDefault/eyes/eyebase00000/eye_base.jpg in the bundle"))
            << absIndex;
    }

    screen->itemMenu().replaceUpperTeethWithAbsIndex(5);
    EXPECT_NE(runtime::itemTextureNames.upperTeeth[0], runtime::kNoTexture);
    EXPECT_TRUE(screen->itemMenu().itemViewWithAbsIndex(5)->isSelected());
    os::LogCapture log;
    // The lists hold no lower teeth and no item -1, so this can only end at the default folder.
    screen->itemMenu().replaceLowerTeethWithAbsIndex(-1);
    EXPECT_TRUE(log.contains("item folder ItemsDefault/lowerteeth/teeth00000: no image named "
                             "ItemsDefault/lowerteeth/teeth00000/lower_teethc.jpg in the bundle"));
}

TEST(ItemPictures, TexturesRunBottomUpAndTeethTakeTheirCoverageFromTheKey)
{
    // 2 x 2: top row red, bottom row blue; the key white on the left.
    auto colour = os::BitmapContext::create(2, 2, os::PixelFormat::RGBA, os::Origin::TopLeft);
    colour->fillRect({0, 0, 2, 1}, {1, 0, 0, 1});
    colour->fillRect({0, 1, 2, 1}, {0, 0, 1, 1});
    auto key = os::BitmapContext::create(2, 2, os::PixelFormat::RGBA, os::Origin::TopLeft);
    key->fillRect({0, 0, 2, 2}, {0, 0, 0, 1});
    key->fillRect({0, 0, 1, 2}, {1, 1, 1, 1});

    const display::ItemTexturePixels eye = display::eyeItemTexture(*colour->makeImage());
    // 2 x 2 pixels of 4 bytes each.
    ASSERT_EQ(eye.pixels.size(), 16u);
    // Bytes 0 and 2 are red and blue of the first stored pixel, 8 and 10 those of the first pixel
    // in the second stored row. With the bottom row first, blue gives 0, 255 and then red gives
    // 255, 0.
    EXPECT_EQ((std::vector<int>{eye.pixels[0], eye.pixels[2], eye.pixels[8], eye.pixels[10]}),
        (std::vector<int>{0, 255, 255, 0}));

    const display::ItemTexturePixels teeth = display::teethItemTexture(*colour->makeImage(), *key->makeImage());
    ASSERT_EQ(teeth.width, 2);
    std::vector<int> alpha;
    for (size_t i = 3; i < teeth.pixels.size(); i += 4)
        alpha.push_back(teeth.pixels[i]);
    // The key is the same in both rows, so turning them over changes nothing here: each row reads
    // covered, then clear. The row order of the teeth is checked by the blue byte below.
    EXPECT_EQ(alpha, (std::vector<int>{255, 0, 255, 0}));
    EXPECT_EQ(teeth.pixels[2], 255); // bottom row first: blue
}

} // namespace
} // namespace display_test
