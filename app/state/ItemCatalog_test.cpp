/*
 * Checks how the item catalogue turns a tree of small price files into counts, prices, folders and
 * a stored status list, and how each face's selection file is read, completed and saved. The tests
 * write items through the fixture, launch the catalogue, then compare the shared counts and index
 * lists, the getters' answers and the plists in Documents. Launching again within one test stands
 * for restarting the application: memory is forgotten while the files stay. The later tests cover
 * selection files, whose numbers must name existing items, and the small helpers for folder names
 * and picker indexes.
 */
#include "app/state/ItemCatalog.h"
#include "app/state/app_test_fixture.h"

#include "os/core/log.h"

namespace {

using Catalog = AppStateTest;

std::string itemStatusPath()
{
    return ZuTFileUtils::docDirSlash() + "ItemsStatusListPreferece.plist";
}

// Starts the catalogue as a fresh launch would. The sibling flags are set between forgetting the
// old state and building the prices, so the gates see the flags of this launch. Without an
// argument all four are zero: no sibling is installed. Files in Documents are left alone, which is
// what lets a test launch twice.
void launchCatalog(std::array<uint8_t, 4> installed = {})
{
    ZuTCommonParts::forgetSharedState();
    siblingAppInstalled = installed;
    app::ItemCatalog::initFacePartsItems();
}

// A small item tree: two groups with gaps, every kind of price file.
void writeItemTree(Catalog& test)
{
    test.writeItem("sp", 0, "120\np"); // free whatever the first line says
    test.writeItem("sp", 1, "120");    // 120 coins
    test.writeItem("sp", 2, "rs\n");   // Ruskwell gate
    test.writeItem("sp", 3, "qv");     // Quorvane gate
    test.writeItem("sp", 5, "7");      // after a gap: not counted
    test.writeItem("ssp", 0, "tz");    // Tolvaric gate
    test.writeItem("ssp", 1, "300");   // "ssp" without a gate: free
    test.writeItem("expression", 0, "0");
    test.writeItem("eyebase", 0, "50\nx"); // second line not "p"
    test.writeItem("eyebase", 1, "");      // empty: free
    test.writeItem("teeth", 1, "80");      // no index 0: the group is empty
    test.writeItem("skin", 0, "9999994\np");
}

TEST_F(Catalog, CountsAndPricesComeFromTheItemTree)
{
    writeItemTree(*this);
    launchCatalog();
    // Counting stops at the first missing index: "sp" has 0 to 3 and then 5, which gives 4.
    EXPECT_EQ(faceItemCounts.sp, 4);
    EXPECT_EQ(faceItemCounts.ssp, 2);
    // Special items are the "sp" and "ssp" items taken together: 4 + 2.
    EXPECT_EQ(faceItemCounts.special, 6);
    EXPECT_EQ(faceItemCounts.expression, 1);
    EXPECT_EQ(faceItemCounts.eyes, 2);
    EXPECT_EQ(faceItemCounts.teeth, 0);
    EXPECT_EQ(faceItemCounts.skin, 1);

    struct Case {
        int kind;
        int index;
        int price;
        const char* folder;
    };
    // A special index runs through the "sp" items first and then the "ssp" items, so with four
    // "sp" items index 5 is "ssp" item 5 - 4 = 1. The First and Second kinds index one of the two
    // groups directly. A folder is named even for an item that was not counted, such as skin
    // 12345, whose price is then 0; only the unknown kind 9 and the negative index have no folder.
    const Case cases[] = {
        {kItemKindSpecial, 0, 0, "hgitem_dll/sp00000"},
        {kItemKindSpecial, 1, 120, "hgitem_dll/sp00001"},
        {kItemKindSpecial, 2, kPriceLockedRuskwell, "hgitem_dll/sp00002"},
        {kItemKindSpecial, 3, kPriceLockedQuorvane, "hgitem_dll/sp00003"},
        {kItemKindSpecial, 4, kPriceLockedTolvaric, "hgitem_dll/ssp00000"}, // past the "sp" items
        {kItemKindSpecial, 5, 0, "hgitem_dll/ssp00001"},
        {kItemKindSpecialFirst, 1, 120, "hgitem_dll/sp00001"},
        {kItemKindSpecialSecond, 0, kPriceLockedTolvaric, "hgitem_dll/ssp00000"},
        {kItemKindExpression, 0, 0, "hgitem_dll/expression00000"},
        {kItemKindEyes, 0, 50, "hgitem_dll/eyebase00000"},
        {kItemKindEyesFree, 0, 50, "hgitem_dll/eyebase00000"},
        {kItemKindEyes, 1, 0, "hgitem_dll/eyebase00001"},
        {kItemKindTeeth, 1, 0, "hgitem_dll/teeth00001"}, // not counted: no price
        {kItemKindSkin, 0, 0, "hgitem_dll/skin00000"},
        {kItemKindSkin, 12345, 0, "hgitem_dll/skin12345"},
        {9, 0, 0, nullptr},
        {kItemKindSkin, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index);
        EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(c.kind, c.index), c.price);
        auto folder = app::ItemCatalog::getItemDirPath(c.kind, c.index);
        // A missing folder and a null expectation both become "nil", so one comparison covers the
        // two outcomes.
        EXPECT_EQ(folder.value_or("nil"), c.folder ? c.folder : "nil");
    }
    auto status = readPlist(itemStatusPath());
    // The digits after "SpecialPref" are the group, 0 for "sp" and 1 for "ssp", followed by the
    // index in that group: "02" is "sp" item 2 and "10" is "ssp" item 0.
    EXPECT_EQ(*status.get("KeyItemsStatusListSpecialPref02"), os::Value(kPriceLockedRuskwell));
    EXPECT_EQ(*status.get("KeyItemsStatusListSpecialPref10"), os::Value(kPriceLockedTolvaric));
    EXPECT_EQ(*status.get("KeyItemsStatusListEyesInPref0"), os::Value(50));
    // The lone teeth item has index 1, and without an index 0 the group counts as empty, so no
    // status is stored for it.
    EXPECT_EQ(status.get("KeyItemsStatusListTeethPref1"), nullptr);

    app::ItemCatalog::getFreeItemsArray();
    EXPECT_EQ(freeItemIndices[kFreeItemsSp], (std::vector<int>{0}));
    // The index is the one within "ssp", not the combined special index, which would be 5.
    EXPECT_EQ(freeItemIndices[kFreeItemsSsp], (std::vector<int>{1}));
    EXPECT_EQ(freeItemIndices[kFreeItemsExpression], (std::vector<int>{0}));
    EXPECT_EQ(freeItemIndices[kFreeItemsEyes], (std::vector<int>{1}));
    EXPECT_TRUE(freeItemIndices[kFreeItemsTeeth].empty());
    EXPECT_EQ(freeItemIndices[kFreeItemsSkin], (std::vector<int>{0}));
}

TEST_F(Catalog, BoughtAndUnlockedItemsStayOwnedAcrossPriceChangesAndLaunches)
{
    writeItemTree(*this);
    // Ruskwell Lite is installed at the first launch: its item is unlocked.
    launchCatalog({0, 1, 0, 0});
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, 2), 0);
    // A purchase is recorded by storing price 0 for the item.
    app::ItemCatalog::updateFacePartsItem(kItemKindEyes, 0, 0); // bought with coins

    writeItem("sp", 1, "150");     // price change of an item not bought
    writeItem("eyebase", 0, "75"); // and of the bought one
    launchCatalog();               // Ruskwell removed meanwhile
    // The new price replaces a stored price that is not 0, while a stored 0 wins over whatever the
    // tree says. That is why the eyes stay at 0 although their file now asks 75, and why the
    // Ruskwell item stays open after its sibling is gone.
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, 1), 150);
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindEyes, 0), 0);
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, 2), 0);
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, 3), kPriceLockedQuorvane);

    // Nothing changed: the list is not written again.
    WriteRecorder writes;
    launchCatalog();
    EXPECT_TRUE(writes.written.empty());
}

TEST_F(Catalog, UnreadableStatusListIsRebuiltAndKeepsTakingPurchases)
{
    writeItemTree(*this);
    // The XML breaks off inside a key, so the file exists but cannot be parsed.
    ASSERT_TRUE(os::writeFileAtomically(itemStatusPath(), "<?xml version=\"1.0\"?><plist><dict><key>Key"));
    launchCatalog();
    EXPECT_TRUE(std::filesystem::exists(itemStatusPath() + ".damaged"));
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, 1), 120); // not free
    app::ItemCatalog::updateFacePartsItem(kItemKindSpecial, 1, 0);
    // The launch forgets the prices in memory, so the 0 below can only come from the rebuilt list
    // on disk.
    launchCatalog();
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, 1), 0); // the purchase was kept
}

// Five items of every kind, each free.
void writeFiveOfEach(Catalog& test)
{
    for (const char* word : {"sp", "expression", "eyebase", "teeth", "skin"})
        for (int index = 0; index < 5; ++index)
            test.writeItem(word, index, "0");
}

TEST_F(Catalog, SelectionsAreCreatedCompletedAndSavedOnlyWhenChanged)
{
    writeFiveOfEach(*this);
    std::string face = documents() + "face";
    std::string file = face + "_nv120917.plist";
    FacePartsSelection selection{};
    // The face has no selection file yet: the call returns the default and also writes it.
    app::ItemCatalog::checkItemsForFaceNamePath(face, selection);
    EXPECT_EQ(selection, kDefaultPartsSelection);
    EXPECT_EQ(readPlist(file), (os::Value(os::Array{-1, 0, 0, 0, 0})));

    // Only two of the five numbers are stored; the missing ones are filled with 0 and the
    // completed array is written back.
    ASSERT_TRUE(os::writePropertyList(file, os::Array{3, 2}, os::PropertyListFormat::Xml));
    app::ItemCatalog::checkItemsForFaceNamePath(face, selection);
    EXPECT_EQ(selection, (FacePartsSelection{3, 2, 0, 0, 0}));
    EXPECT_EQ(readPlist(file), (os::Value(os::Array{3, 2, 0, 0, 0})));

    {
        WriteRecorder writes;
        // These are the numbers already in the file, so nothing is written. The recorder is
        // limited to this block, so it sees only the two updates.
        app::ItemCatalog::updateItemsForFaceNamePath(face, {3, 2, 0, 0, 0});
        EXPECT_TRUE(writes.written.empty());
        app::ItemCatalog::updateItemsForFaceNamePath(face, {-1, 4, 1, 2, 3});
        EXPECT_EQ(writes.written, std::vector<std::string>{"face_nv120917.plist"});
    }
    app::ItemCatalog::checkItemsForFaceNamePath(face, selection);
    EXPECT_EQ(selection, (FacePartsSelection{-1, 4, 1, 2, 3}));

    // A damaged file is set aside; the next save is kept.
    ASSERT_TRUE(os::writeFileAtomically(file, "<plist><array><integer>3"));
    // The update meets the damaged file itself, with no check in between: it has to move the file
    // aside and still store the new numbers.
    app::ItemCatalog::updateItemsForFaceNamePath(face, {1, 1, 1, 1, 1});
    app::ItemCatalog::checkItemsForFaceNamePath(face, selection);
    EXPECT_EQ(selection, (FacePartsSelection{1, 1, 1, 1, 1}));
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged"));
}

// The face player and the animation director index their tables with a
// selection, so a number from the file that names no item is no selection.
TEST_F(Catalog, SelectionsNamingNoItemAreNotTaken)
{
    // With five items of each kind the valid indexes are 0 to 4. No "ssp" items exist here, so 4
    // is also the last special index.
    writeFiveOfEach(*this);
    const std::string face = documents() + "face";
    struct Case {
        os::Array file;
        FacePartsSelection taken;
    };
    // Each number is judged by itself, so one bad entry does not discard its neighbours. A refused
    // special index becomes -1 and any other refused one becomes 0, the skin included, although -1
    // is a valid skin. In the last row the low 32 bits of 1 << 40 are all zero: cut down to an int
    // it would pass as item 0, and only the expected log line tells a refusal from that.
    const Case cases[] = {
        {{4, 4, 4, 4, 4}, {4, 4, 4, 4, 4}},
        {{-1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1}}, // special items and skins have "none"
        {{5, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}},
        {{-2, 37, 20, 0, 0}, {-1, 0, 0, 0, 0}},
        {{0, 16, -1, -1, 5}, {0, 0, 0, 0, 0}},
        {{0, 0, 0, int64_t{1} << 40, 0}, {0, 0, 0, 0, 0}},
    };
    // The pass without a catalogue has to come first, because launchCatalog loads counts that stay
    // for the rest of the test. The limits must hold in both passes.
    for (bool catalogLoaded : {false, true}) {
        if (catalogLoaded)
            launchCatalog();
        for (const Case& c : cases) {
            SCOPED_TRACE(os::Value(c.file).description() + (catalogLoaded ? " (catalog loaded)" : ""));
            ASSERT_TRUE(os::writePropertyList(face + "_nv120917.plist", c.file, os::PropertyListFormat::Xml));
            FacePartsSelection selection{};
            os::LogCapture log;
            app::ItemCatalog::checkItemsForFaceNamePath(face, selection);
            EXPECT_EQ(selection, c.taken);
            // Every file here has five entries, so nothing is filled in and a difference between
            // file and result means that a number was refused.
            const bool refused = os::Value(c.file) != os::Value(os::Array(c.taken.begin(), c.taken.end()));
            const auto lines = log.lines();
            // The log line must appear when a number was refused and must be absent when all were
            // taken.
            EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("names no item") != std::string::npos; }),
                refused);
        }
    }
}

TEST_F(Catalog, ItemNamesAndPickerIndexes)
{
    // Numbers are padded with zeros to five digits and longer ones are kept whole, so 123456 is
    // not cut.
    EXPECT_EQ(app::ItemCatalog::addNumberToString("sp", 3), "sp00003");
    EXPECT_EQ(app::ItemCatalog::addNumberToString("sp", 42), "sp00042");
    EXPECT_EQ(app::ItemCatalog::addNumberToString("skin", 9999), "skin09999");
    EXPECT_EQ(app::ItemCatalog::addNumberToString("skin", 123456), "skin123456");

    struct Case {
        int kind;
        int index;
        bool clamp;
        int expected;
    };
    // In these rows a special -1 becomes 0 even without clamping, an expression -1 does so only
    // with it, and an eyes -1 stays -1 despite it.
    const Case cases[] = {
        {kItemKindSpecial, -1, false, 0},
        {kItemKindSpecial, 4, false, 4},
        {kItemKindEyes, -1, true, -1},
        {kItemKindExpression, -1, true, 0},
        {kItemKindExpression, -1, false, -1},
        {kItemKindSkin, 2, true, 2},
    };
    for (const Case& c : cases) {
        // Both directions of the conversion give the same number for each of these rows.
        EXPECT_EQ(app::ItemCatalog::getGridIndexOfKind(c.kind, c.index, c.clamp), c.expected);
        EXPECT_EQ(app::ItemCatalog::getArrayIndexOfKind(c.kind, c.index, c.clamp), c.expected);
    }
}

}
