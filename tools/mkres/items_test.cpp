// Validates the item folders of the generated bundle (VESPERINE_BUNDLE): the
// catalog's counting and price rules, and every picture and layer text read
// by the runtime's own item-file readers, as the face-part loader reads them.

#include "tools/mkres/items.h"

#include "os/graphics/Image.h"
#include "runtime/lib/glasses.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/item_files.h"
#include "runtime/platform/resource_scramble.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace mkres {
namespace {

namespace fs = std::filesystem;
using engine::testing::Bytes;
using engine::testing::readBytes;
using test_support::ScratchDirectory;

fs::path itemRoot()
{
    return fs::path(test_support::bundleDirectory()) / "hgitem_dll";
}

std::string fileText(const fs::path& path)
{
    const Bytes bytes = readBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

fs::path folder(const std::string& group, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%05d", group.c_str(), index);
    return itemRoot() / name;
}

// The number of consecutive folders from index 0 with a price file: how the
// catalog counts a group.
int countOf(const std::string& group)
{
    int count = 0;
    while (fs::exists(folder(group, count) / "price.txt"))
        ++count;
    return count;
}

enum class Price { Free, Coins, Gated };

// A price file read as the catalog reads it.
Price priceOf(const fs::path& item)
{
    const std::string text = fileText(item / "price.txt");
    if (text.starts_with("rs") || text.starts_with("qv") || text.starts_with("tz"))
        return Price::Gated;
    const size_t newline = text.find('\n');
    if (newline != std::string::npos && text.substr(newline + 1, 1) == "p" &&
        (text.size() == newline + 2 || text[newline + 2] == '\n'))
        return Price::Free;
    return std::atoi(text.c_str()) == 0 ? Price::Free : Price::Coins;
}

struct ZuFree {
    void operator()(uint8_t* p) const { runtime::zuFree(p); }
};
using Pixels = std::unique_ptr<uint8_t, ZuFree>;

struct Loaded {
    Pixels pixels;
    int32_t width = 0, height = 0;
};

using Loader = int (*)(const char*, int32_t*, int32_t*, uint8_t**);

Loaded load(const fs::path& path, Loader loader)
{
    Loaded loaded;
    uint8_t* pixels = nullptr;
    if (loader(path.c_str(), &loaded.width, &loaded.height, &pixels))
        loaded.pixels.reset(pixels);
    return loaded;
}

Loaded loadMap(const fs::path& path)
{
    Loaded loaded;
    uint8_t* map = nullptr;
    if (runtime::zur_getGfromPngDll11(path.c_str(), &map, &loaded.width, &loaded.height))
        loaded.pixels.reset(map);
    return loaded;
}

class ItemBundle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::is_directory(itemRoot())) << itemRoot(); }
};

TEST_F(ItemBundle, EveryGroupCountsFromZeroAndOffersWhatThePickerNeeds)
{
    struct Group {
        const char* name;
        int minimum; // items the screens address by index
    };
    // Expressions 0-15 are the items of horror expressions 16-31; eyes and
    // teeth item 13 carry the picker's "new" mark.
    const Group groups[] = {{"sp", 2}, {"ssp", 1}, {"expression", 16}, {"eyebase", 14}, {"teeth", 14}, {"skin", 2}};
    std::set<std::string> counted;
    for (const Group& group : groups) {
        const int count = countOf(group.name);
        EXPECT_GE(count, group.minimum) << group.name;
        for (int i = 0; i < count; ++i)
            counted.insert(folder(group.name, i).filename().string());
    }
    EXPECT_EQ(countOf("expression"), 16);
    // No folder lies beyond a group's count, where the catalog would never
    // find it.
    for (const auto& entry : fs::directory_iterator(itemRoot()))
        EXPECT_TRUE(counted.contains(entry.path().filename().string())) << entry.path();
}

TEST_F(ItemBundle, PricesLetTheShufflesDrawAndTheSiblingsUnlock)
{
    // The main shuffle draws until a group's item differs from the current
    // one, from the free items: every group it draws from needs two.
    for (const char* group : {"sp", "expression", "eyebase", "teeth", "skin"}) {
        std::map<Price, int> prices;
        for (int i = 0; i < countOf(group); ++i)
            ++prices[priceOf(folder(group, i))];
        EXPECT_GE(prices[Price::Free], 2) << group;
        EXPECT_GE(prices[Price::Coins], 1) << group;
        EXPECT_EQ(prices[Price::Gated], 0) << group;
    }
    std::set<std::string> codes;
    for (int i = 0; i < countOf("ssp"); ++i) {
        EXPECT_EQ(priceOf(folder("ssp", i)), Price::Gated) << i;
        codes.insert(fileText(folder("ssp", i) / "price.txt").substr(0, 2));
    }
    EXPECT_EQ(codes, (std::set<std::string>{"rs", "qv", "tz"}));
}

TEST_F(ItemBundle, EveryThumbnailDescramblesToAPictureThePickerCanShow)
{
    for (const auto& entry : fs::directory_iterator(itemRoot())) {
        const fs::path thumb = entry.path() / "thumb.dll";
        int32_t length = 0;
        Pixels png(runtime::readWholeScrambledItemFile(thumb.c_str(), &length));
        ASSERT_TRUE(png) << thumb;
        const auto image = os::Image::fromData(std::span<const uint8_t>(png.get(), size_t(length)));
        ASSERT_TRUE(image) << thumb;
        EXPECT_EQ(image->pixelWidth(), image->pixelHeight()) << thumb;
        EXPECT_GE(image->pixelWidth(), 48) << thumb;
    }
}

TEST_F(ItemBundle, EyesAndTeethLoadAsTheirTexturesDo)
{
    for (int i = 0; i < countOf("eyebase"); ++i) {
        const Loaded eye = load(folder("eyebase", i) / "eyebase.dll", runtime::loadItemPngAsRgba);
        ASSERT_TRUE(eye.pixels) << i;
        EXPECT_EQ(eye.width, 2 * eye.height) << i; // the strip the runtime stretches over 36 x 20 eye sizes
    }
    for (int i = 0; i < countOf("teeth"); ++i) {
        for (const char* row : {"upper_teeth.dll", "lower_teeth.dll"}) {
            const Loaded teeth = load(folder("teeth", i) / row, runtime::loadItemPngAsRgba);
            ASSERT_TRUE(teeth.pixels) << i << row;
            // Transparent outside the teeth: the quad spans more than the mouth.
            EXPECT_EQ(teeth.pixels.get()[3], 0) << i << row;
        }
    }
}

// A layer text the runtime accepts, with its six control points in order:
// top, right eye level, right mouth level, chin, left mouth level, left eye
// level.
void expectLayerText(const fs::path& path)
{
    const std::string text = fileText(path);
    runtime::LayerText parsed{};
    ASSERT_TRUE(runtime::parseLayerText(text.c_str(), &parsed)) << path;
    runtime::BeardLayer* layer = runtime::createBeardLayerFromText(text.c_str());
    ASSERT_NE(layer, nullptr) << path;
    runtime::zuDeleteBeardLayer(layer);
}

TEST_F(ItemBundle, LayersLoadAsTheFacePartLoaderReadsThem)
{
    runtime::RenderContext context{};
    ASSERT_TRUE(runtime::zuInit(&context, nullptr));
    for (int i = 0; i < countOf("skin"); ++i) {
        const fs::path item = folder("skin", i);
        expectLayerText(item / "edpr12.txt");
        const Loaded picture = load(item / "hige.dll", runtime::loadItemPngRgbaOnly);
        EXPECT_TRUE(picture.pixels) << item; // only an RGBA picture is handed out
        // The border is transparent: lookups outside the picture clamp to it.
        EXPECT_EQ(picture.pixels.get()[3], 0) << item;
    }
    for (const char* group : {"sp", "ssp"}) {
        for (int i = 0; i < countOf(group); ++i) {
            const fs::path item = folder(group, i);
            if (fs::exists(item / "edpr12.txt")) {
                expectLayerText(item / "edpr12.txt");
                EXPECT_TRUE(load(item / "hige.dll", runtime::loadItemPngRgbaOnly).pixels) << item;
                EXPECT_TRUE(loadMap(item / "higez.dll").pixels) << item;
                EXPECT_TRUE(loadMap(item / "trsmap.dll").pixels) << item;
            } else {
                const std::string text = fileText(item / "edpr11.txt");
                const Loaded hair = load(item / "hair.dll", runtime::loadItemPngRgbaOnly);
                const Loaded depth = loadMap(item / "hairz.dll");
                ASSERT_TRUE(hair.pixels && depth.pixels) << item;
                EXPECT_EQ(hair.width, hair.height) << item; // the hair layer's picture is square
                EXPECT_EQ(depth.width, depth.height) << item;
                runtime::HairLayer* layer = runtime::zuCreateHairZS(text.c_str(), depth.pixels.get(), depth.width, 256);
                ASSERT_NE(layer, nullptr) << item;
                runtime::zuDeleteHairLayer(layer, nullptr);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The generator.

TEST(ItemFiles, RestoreThroughTheRuntimesDescrambler)
{
    const std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 1, 2, 3};
    std::vector<uint8_t> stored = scrambledItemFile(file);
    ASSERT_EQ(stored.size(), 12 + file.size());
    const int32_t header = runtime::descrambleResource(stored.data(), int32_t(stored.size()));
    EXPECT_EQ(header, 12);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + header, stored.end()), file);
}

TEST(ItemFolders, RefuseWhatTheCatalogWouldMiscount)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> files; // path, text
        const char* fault;
    };
    const Case cases[] = {
        {{{"eyes00000/price.txt", "0"}, {"eyes00000/item.txt", "seed = 1"}}, "named <group><5 digits>"},
        {{{"teeth00001/price.txt", "0"}, {"teeth00001/item.txt", "seed = 1"}}, "without a gap"},
        {{{"teeth00000/item.txt", "seed = 1"}}, "price.txt"},
        {{{"teeth00000/price.txt", "0"}, {"teeth00000/item.txt", "shape = square"}}, "shape"},
        {{{"teeth00000/price.txt", "0"}, {"teeth00000/item.txt", "colour = #ffffff"}}, "unknown key \"colour\""},
        {{{"eyebase00000/price.txt", "0"}, {"eyebase00000/item.txt", "iris_inner = #fff"}}, "not a colour"},
        {{{"expression00000/price.txt", "0"}, {"expression00000/item.txt", "expression = 40"}}, "expression"},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        for (const auto& [path, text] : c.files) {
            fs::create_directories(fs::path(dir / path).parent_path());
            std::ofstream(dir / path) << text;
        }
        BundleTree tree;
        std::string error;
        EXPECT_FALSE(addItems(tree, dir.path(), std::vector<HorrorExpression>(32), error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST(ItemFolders, PaintTheSameBytesOnEveryRun)
{
    // One folder of every painter, painted here and compared with what the
    // build painted in another process: the painters depend on nothing but
    // their recipes.
    const char* source = std::getenv("VESPERINE_SOURCE_DIR");
    const fs::path items = fs::path(source ? source : ".") / "resources/items";
    ScratchDirectory dir;
    for (const char* name : {"eyebase00000", "teeth00000", "skin00000", "sp00000", "sp00001"})
        fs::copy(items / name, dir / name);
    BundleTree tree;
    std::string error;
    ASSERT_TRUE(addItems(tree, dir.path(), {}, error)) << error;
    EXPECT_GT(tree.files().size(), 15u);
    for (const auto& [path, bytes] : tree.files()) {
        const fs::path built = fs::path(test_support::bundleDirectory()) / path;
        ASSERT_TRUE(fs::exists(built)) << built;
        EXPECT_TRUE(readBytes(built.string()) == bytes) << path;
    }
}

} // namespace
} // namespace mkres
