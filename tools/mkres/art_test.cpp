// Validates the art stage of the generated bundle (VESPERINE_BUNDLE): the
// images the screens name, the localisation tables against the keys the code
// uses, the store catalogue and the horror expression table, each read the
// way the application reads it; and the stage's own refusals.

#include "tools/mkres/art.h"
#include "tools/mkres/face_textures.h"
#include "tools/mkres/horror_table.h"
#include "tools/mkres/svg_art.h"
#include "tools/mkres/text_tables.h"

#include "os/data/Localization.h"
#include "os/data/property_list.h"
#include "os/graphics/Image.h"
#include "os/graphics/text.h"
#include "runtime/lib/horror_faceanim.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace mkres {
namespace {

namespace fs = std::filesystem;
using engine::testing::Bytes;
using engine::testing::readBytes;
using test_support::ScratchDirectory;

fs::path sourceRoot()
{
    return test_support::sourceDirectory();
}

std::string textOf(const fs::path& path)
{
    const Bytes bytes = readBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const fs::path& path, const std::string& text)
{
    // The stream would not create missing folders such as en.lproj itself. It is a temporary, so
    // the file is flushed and closed before the function returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Fixture for the tests that read the generated bundle. Tests declared with plain TEST build their
// own input and run without one.
class ArtBundle : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can use the
    // bundle directory without checking it again.
    void SetUp() override { ASSERT_FALSE(test_support::bundleDirectory().empty()) << "VESPERINE_BUNDLE is not set"; }
};

// ---------------------------------------------------------------------------
// Images.

// Every image the screens name, with the size they draw it at (0 x 0: drawn
// at its own size or tiled).
struct NamedImage {
    const char* name;
    int width, height;
};

constexpr NamedImage kScreenImages[] = {
    {"bg.jpg", 0, 0},
    {"header_bg.jpg", 320, 44},
    {"bar_bottom.jpg", 320, 54},
    {"bar_bottom_s.png", 320, 54},
    {"bar_apps.png", 0, 0},
    {"bg_select.png", 320, 162},
    {"bonus_bg.png", 235, 210},
    {"bonus_coin.png", 35, 35},
    {"bonus_change.png", 27, 37},
    {"item_bg.png", 57, 48},
    {"item_new.png", 43, 9},
    {"bg_price.png", 24, 12},
    {"icon_coin.png", 20, 20},
    {"icon_rs.png", 26, 26},
    {"icon_tz.png", 26, 26},
    {"icon_qv.png", 26, 26},
    {"customize_bar.png", 320, 78},
    {"loupe_eye.png", 143, 143},
    {"loupe_mouth.png", 219, 144},
    {"loupe_eye_mask.png", 141, 141},
    {"loupe_mouth_mask.png", 217, 142},
    {"eye.png", 58, 57},
    {"mouth.png", 114, 58},
    {"x.png", 29, 30},
    {"bt_normal.png", 0, 0},
    {"bt_normal_red.png", 0, 0},
    {"bt_bg.png", 0, 0},
    {"bt_bg_on.png", 0, 0},
    {"icon_camera.png", 0, 0},
    {"icon_record.png", 0, 0},
    {"icon_record_on.png", 0, 0},
    {"on.png", 0, 0},
    {"thumb_alpha.jpg", 64, 64},
    {"border_photo.png", 64, 64},
    {"blood00.png", 64, 64},
    {"blood01.png", 64, 64},
    {"blood02.png", 64, 64},
    {"rs_promo_en.png", 0, 0},
    {"rs_promo_jp.png", 0, 0},
    {"qv_promo_en.png", 0, 0},
    {"qv_promo_jp.png", 0, 0},
    {"bg_row.png", 299, 37},
    {"chk_checked.png", 26, 26},
    {"chk_unchecked.png", 26, 26},
    {"chk_delete.png", 26, 26},
    {"icon_web_back.png", 22, 22},
    {"icon_web_forward.png", 22, 22},
};

TEST_F(ArtBundle, HoldsEveryImageTheScreensNameAtTheSizeTheyDrawIt)
{
    for (const NamedImage& named : kScreenImages) {
        os::Error error;
        const auto image =
            os::Image::fromFile((fs::path(test_support::bundleDirectory()) / named.name).string(), &error);
        ASSERT_TRUE(image) << named.name << ": " << error.description();
        // Entries of 0 x 0 still have to load; just the size comparison is skipped.
        if (named.width) {
            EXPECT_EQ(image->pixelWidth(), named.width) << named.name;
            EXPECT_EQ(image->pixelHeight(), named.height) << named.name;
        }
    }
}

TEST_F(ArtBundle, ParticleTexturesShareOneSize)
{
    // The particle view takes every blood texture at the size of the first.
    const auto first = os::Image::fromFile((fs::path(test_support::bundleDirectory()) / "blood00.png").string());
    // The loop below dereferences `first`, so the test has to stop here if it did not load.
    ASSERT_TRUE(first);
    for (const char* name : {"blood01.png", "blood02.png"}) {
        const auto image = os::Image::fromFile((fs::path(test_support::bundleDirectory()) / name).string());
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->pixelWidth(), first->pixelWidth()) << name;
        EXPECT_EQ(image->pixelHeight(), first->pixelHeight()) << name;
    }
}

TEST_F(ArtBundle, LoupeMasksShowThePhotoInTheMiddleOnly)
{
    // Masks let the photo through where they are black: the middle, not the
    // corners.
    for (const char* name : {"loupe_eye_mask.png", "loupe_mouth_mask.png"}) {
        const auto image = os::Image::fromFile((fs::path(test_support::bundleDirectory()) / name).string());
        ASSERT_TRUE(image) << name;
        cairo_surface_t* surface = image->surface();
        // Cairo may hold drawing back; flushing brings the pixel memory up to date before it is
        // read directly.
        cairo_surface_flush(surface);
        const auto green = [&](int x, int y) {
            // Rows are found by the stride, which may be larger than the width times the pixel
            // size.
            const uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
            // Assumes four bytes a pixel. In cairo's 32-bit formats on a little-endian machine
            // they lie as blue, green, red, then alpha or an unused byte, so offset 1 is green.
            return row[4 * x + 1];
        };
        // For the 141 x 141 eye mask the samples are (70, 70), the exact centre, then (1, 1) and
        // (139, 139), one pixel in from two opposite corners.
        const int w = image->pixelWidth(), h = image->pixelHeight();
        EXPECT_EQ(green(w / 2, h / 2), 0) << name;
        EXPECT_EQ(green(1, 1), 255) << name;
        EXPECT_EQ(green(w - 2, h - 2), 255) << name;
    }
}

// ---------------------------------------------------------------------------
// Localisation.

// Keys the screens use, whether or not their code exists yet.
const char* const kScreenKeys[] = {"btback", "btedit", "btdone", "btshuffle", "btupload", "cancel", "Cancel", "Yes",
    "nophotolibrary", "nocamera", "zombifying", "selectinput", "useRightPhoto", "selectInst", "edit title", "re-create",
    "confirm title", "banner image", "virus instruction", "view text hourly bonus", "view text daily bonus",
    "rs installation bonus", "qv installation bonus", "purchase coins", "purchase virus", "consumes virus", "restore",
    "restored", "customize", "coin instruction", "price:", "RS", "TZ", "QV", "get RS", "get TZ", "get QV",
    "free download", "coin shortage", "coin consume confirm", "as edit", "as delete", "Delete this face ?",
    "gallery title", "title preview", "title share", "save", "email", "share", "setting",
    "Video saved to the photo album.", "Photo saved to Camera Roll", "share upload done", "made with this app",
    "movie email title", "videosite private", "videosite public", "videosite setting", "sharing mode",
    "logout videosite?", "app link", "app name", "hash tag"};

// Keys passed as literals to the localisation calls in the program's sources
// (tests excluded), by key, with a file that uses it.
std::map<std::string, std::string> keysInSources()
{
    std::map<std::string, std::string> keys;
    for (const char* folder : {"app", "display", "share", "clients", "os/ui", "os/services", "engine", "runtime"}) {
        const fs::path root = sourceRoot() / folder;
        // A folder that does not exist is passed over, because the recursive iterator would throw
        // on it.
        if (!fs::is_directory(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.ends_with("_test.cpp") ||
                (entry.path().extension() != ".cpp" && entry.path().extension() != ".h"))
                continue;
            const std::string text = textOf(entry.path());
            for (const std::string_view call : {"localizedString(\"", "localizedStringForKey(\""}) {
                // The pattern includes the bracket and the opening quote, so a call whose key is a
                // variable is not found, and localizedString does not also match
                // localizedStringForKey.
                for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                    const size_t begin = at + call.size();
                    size_t end = begin;
                    // A backslash is skipped together with the character after it, so an escaped
                    // quote does not end the key. The step of two may carry `end` one past the
                    // text, which substr tolerates by cutting at the end.
                    while (end < text.size() && text[end] != '"')
                        end += text[end] == '\\' ? 2 : 1;
                    // The key is the raw source text, with its escapes left undecoded. emplace
                    // keeps the first file found for a key and ignores later uses, so a failure
                    // names one place to look.
                    keys.emplace(
                        text.substr(begin, end - begin), entry.path().lexically_relative(sourceRoot()).string());
                }
            }
        }
    }
    return keys;
}

std::map<std::string, std::string> table(const std::string& language)
{
    return os::Localization::parseTable(
        textOf(fs::path(test_support::bundleDirectory()) / (language + ".lproj/Localizable.strings")));
}

TEST_F(ArtBundle, EveryKeyTheCodeUsesHasEnglishAndJapaneseText)
{
    const auto english = table("en");
    const auto japanese = table("ja");
    std::map<std::string, std::string> keys = keysInSources();
    // A key already found in the sources keeps its file name, since emplace does not replace an
    // entry.
    for (const char* key : kScreenKeys)
        keys.emplace(key, "the screens");
    // Guards the scan itself: the total can exceed the fixed list only if the sources gave at
    // least one key that is not on it. A scan that found nothing would otherwise pass unnoticed.
    EXPECT_GT(keys.size(), std::size(kScreenKeys));
    for (const auto& [key, where] : keys) {
        EXPECT_TRUE(english.contains(key)) << "\"" << key << "\" (" << where << ") has no English text";
        EXPECT_TRUE(japanese.contains(key)) << "\"" << key << "\" (" << where << ") has no Japanese text";
    }
}

TEST_F(ArtBundle, JapaneseTextsAreTranslatedAndTheFontsDrawThem)
{
    // A Japanese table that only repeated the English one would pass the key
    // test; most of its texts must differ, and every character must have a
    // glyph in the installed fonts.
    const auto english = table("en");
    const auto japanese = table("ja");
    int translated = 0;
    for (const auto& [key, text] : japanese) {
        // The comparison adds 1 for a text that differs. A Japanese key without an English entry
        // makes `at` throw, which fails the test.
        translated += text != english.at(key);
        EXPECT_EQ(os::missingGlyphCount(text, os::TextStyle{}), 0) << key << ": " << text;
    }
    // Whole-number arithmetic: for 61 texts the bound is 61 * 3 / 4 = 45, so at least 46 must
    // differ. The rest leaves room for names and short labels that are the same in both languages.
    EXPECT_GT(translated, int(japanese.size()) * 3 / 4);
}

TEST(LocalizationTables, RefuseBrokenTablesAndKeysOneLanguageLacks)
{
    struct Case {
        const char* english;
        const char* japanese;
        const char* fault;
    };
    const Case cases[] = {
        {"\"a\" = \"A\";\n\"b\" = \"B\";\n", "\"a\" = \"あ\";\n", "lacks \"b\""},
        {"\"a\" = \"A\";\n", "\"a\" = \"あ\";\n\"c\" = \"シ\";\n", "lacks \"c\""},
        {"\"a\" = \"A\"\n\"b\" = \"B\";\n", "\"a\" = \"あ\";\n\"b\" = \"い\";\n", "syntax error at line 2"},
    };
    // A new scratch directory and tree for each case keep the files of one from reaching the next.
    for (const Case& c : cases) {
        ScratchDirectory dir;
        writeText(dir / "en.lproj/Localizable.strings", c.english);
        writeText(dir / "ja.lproj/Localizable.strings", c.japanese);
        BundleTree tree;
        std::string error;
        EXPECT_FALSE(addLocalizationTables(tree, dir.path(), error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

// ---------------------------------------------------------------------------
// Store catalogue.

TEST_F(ArtBundle, StoreCatalogueOffersEveryProductTheStoreSells)
{
    os::Error error;
    const auto catalog = os::readPropertyList(fs::path(test_support::bundleDirectory()) / "StoreCatalog.plist", &error);
    ASSERT_TRUE(catalog) << error.description();
    std::set<std::string> names;
    for (const os::Value& product : catalog->get("Products")->asArray()) {
        const std::string id = product.get("ProductIdentifier")->asString();
        EXPECT_TRUE(id.starts_with("org.vesperine.app.")) << id;
        // Takes what follows the last dot: "org.vesperine.app.2400coins" gives "2400coins".
        names.insert(id.substr(id.rfind('.') + 1));
        EXPECT_FALSE(product.get("LocalizedTitle")->get("ja")->asString().empty()) << id;
        EXPECT_GT(product.get("Price")->toReal(), 0) << id;
    }
    // Comparing whole sets fails on a product too many as well as on one missing. A product listed
    // twice would not show, as the set holds it once.
    EXPECT_EQ(names,
        (std::set<std::string>{
            "2400coins", "5500coins", "12000coins", "32000coins", "10spirits", "30spirits", "infiniteSpirits"}));
}

// ---------------------------------------------------------------------------
// Horror expression table.

TEST_F(ArtBundle, HorrorTableLoadsWithThirtyTwoUsableExpressions)
{
    const std::string path = (fs::path(test_support::bundleDirectory()) / "faceanim_horror.txt").string();
    // The loader takes no path argument, so the global buffer has to be filled before
    // readHorrorFaceanim runs. snprintf keeps within the buffer and ends the string, cutting a
    // path that is too long.
    std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", path.c_str());
    ASSERT_EQ(runtime::readHorrorFaceanim(), 1);
    const runtime::ExpressionTable& table = runtime::horrorExpressionTable;
    // Fatal, because the checks below index expression 4 and those from 16 up.
    ASSERT_GE(table.count, 32);
    for (int e = 0; e < table.count; ++e) {
        const runtime::ExpressionRecord& record = table.entries[e].record;
        // Expression 4, breathing, is the one entry expected to have interpolation off.
        EXPECT_EQ(record.interpolation, e == 4 ? 0 : 1) << e;
        int used = 0;
        for (const runtime::ExpressionKey& key : record.keys) {
            // A kind of 0 marks an unused slot in the record's fixed array of keys, so its other
            // values are not checked.
            if (!key.kind)
                continue;
            ++used;
            EXPECT_GT(key.fx, 0) << e;
            EXPECT_GT(key.fy, 0) << e;
        }
        EXPECT_GT(used, 0) << "expression " << e << " moves nothing";
    }
    // Breathing (expression 4) barely opens the jaw; every horror expression
    // (16 and up) opens it far more. An opening jaw lowers the lower teeth:
    // the runtime moves them by the gain scale upward, so the scales are
    // negative.
    const float breath = table.entries[4].record.gainScale;
    // The sign has to be settled first, because the next bound scales it. With a breath of -0.01
    // the horror expressions must lie below -0.03; a positive breath would turn that into a much
    // weaker test.
    EXPECT_LT(breath, 0);
    for (int e = 16; e < table.count; ++e)
        EXPECT_LT(table.entries[e].record.gainScale, 3 * breath) << e;
}

TEST(HorrorTable, RefusesWhatTheRuntimeCannotUse)
{
    // Builds a small valid table: one rect line, then the minimum number of expressions with a
    // single key each. The cases below spoil it in one way at a time.
    std::string full = "rect 0.6 0.53 0.4 0.53 0.58 0.31 0.42 0.31\n";
    for (int e = 0; e < kHorrorMinimumExpressions; ++e)
        full += "expression " + std::to_string(e) + " e\ngain 0.1\nkey 3 0.5 0.3 0 -0.01 1 1 0\n";
    std::string text, error;
    // The unspoiled table must compile, otherwise the refusals below could come from a fault in
    // the shared text.
    ASSERT_TRUE(compileHorrorTable(full, text, error)) << error;

    struct Case {
        std::string source;
        const char* fault;
    };
    // Lines added at the end belong to the last expression. The cut before "expression 31" leaves
    // numbers 0 to 30, which is the 31 that the message counts; the last case drops the first
    // line, the rect.
    const Case cases[] = {
        {full + "key 3 0.5 0.3 0 -0.01 0 1 0\n", "radii"},
        {full + "key 16 0.5 0.3 0 -0.01 1 1 0\n", "kind"},
        {full + "key 3 0.5 0.3 0 -0.01 1 x 0\n", "not a number"},
        {full + "expression 40 late\n", "out of order"},
        {full + "frown 1\n", "unknown statement"},
        {full.substr(0, full.find("expression 31")), "31 expressions"},
        {full.substr(full.find('\n') + 1), "no rect"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(compileHorrorTable(c.source, text, error)) << c.fault;
        // The message is checked as well as the refusal, so a case cannot pass by failing for
        // another reason.
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
    std::string many = full;
    // The last expression already has one key and a pair adds two, so nine pairs make 1 + 18 = 19
    // keys, over the limit of 16.
    for (int k = 0; k < 9; ++k)
        many += "pair 1 0.6 0.5 0 0.01 1 1 0\n";
    EXPECT_FALSE(compileHorrorTable(many, text, error));
    EXPECT_NE(error.find("more than 16"), std::string::npos) << error;
}

TEST(HorrorTable, PairsMirrorAcrossTheRectanglesMiddle)
{
    std::string source = "rect 0.6 0.53 0.4 0.53 0.58 0.31 0.42 0.31\n";
    for (int e = 0; e < kHorrorMinimumExpressions; ++e)
        source += "expression " + std::to_string(e) + " e\ngain 0\npair 1 0.62 0.6 0.01 0.02 1.5 0.7 12\n";
    std::string text, error;
    ASSERT_TRUE(compileHorrorTable(source, text, error)) << error;
    // The rectangle's x values, 0.6 and 0.4, 0.58 and 0.42, centre on 0.5, so 0.62 mirrors to 1 -
    // 0.62 = 0.38. The sideways movement 0.01 and the last value 12 change sign, while the height,
    // the vertical movement and the radii stay as they are.
    EXPECT_NE(text.find("1 0.620000 0.600000 0.010000 0.020000 1.500000 0.700000 12.000000\n"
                        "1 0.380000 0.600000 -0.010000 0.020000 1.500000 0.700000 -12.000000\n"),
        std::string::npos);
}

// ---------------------------------------------------------------------------
// Vector art.

TEST(SvgArt, ExpandsTheSharedDefinitionsInPlace)
{
    const std::string defs = "<svg><defs><linearGradient id=\"g\"/></defs><rect/></svg>";
    std::string expanded, error;
    ASSERT_TRUE(expandSharedDefs("<svg>\n<!--#shared-defs-->\n<rect/></svg>", defs, expanded, error));
    // Just the defs element is taken from the shared drawing: its svg wrapper and its rect stay
    // behind. The line breaks around the marker are kept.
    EXPECT_EQ(expanded, "<svg>\n<defs><linearGradient id=\"g\"/></defs>\n<rect/></svg>");
    // A shared drawing without a defs element is an error, not an empty insertion.
    EXPECT_FALSE(expandSharedDefs("<svg><!--#shared-defs--></svg>", "<svg/>", expanded, error));
}

TEST(SvgArt, RefusesDrawingsWithoutASize)
{
    std::vector<uint8_t> encoded;
    std::string error;
    // The first input is a well-formed drawing with no width or height, the second is not XML at
    // all. The third, with a size, shows that the same call does succeed.
    EXPECT_FALSE(rasteriseSvg("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false, encoded, error));
    EXPECT_FALSE(rasteriseSvg("not a drawing", false, encoded, error));
    ASSERT_TRUE(rasteriseSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\">"
                             "<rect width=\"3\" height=\"2\" fill=\"#f00\"/></svg>",
        false, encoded, error))
        << error;
    // Decoding the result again proves that the encoded bytes form a readable image and that width
    // and height were not swapped, which is why the drawing is not square.
    const auto image = os::Image::fromData(encoded);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
}

// ---------------------------------------------------------------------------
// The stage as a whole.

TEST_F(ArtBundle, IsWhatAnotherRunWritesByteForByte)
{
    // The build's run (another process) and this one give the same bytes:
    // the vector art, the tables and the face textures (items_test.cpp
    // compares item folders).
    BundleTree tree;
    std::string error;
    ASSERT_TRUE(addSvgArt(tree, sourceRoot() / "resources/ui", error)) << error;
    ASSERT_TRUE(addLocalizationTables(tree, sourceRoot() / "resources/strings", error)) << error;
    addFaceTextures(tree);
    // Goes through the files of this tree, so files that other steps put into the bundle are not
    // compared and do not fail the test.
    for (const auto& [path, bytes] : tree.files()) {
        ASSERT_TRUE(fs::is_regular_file(fs::path(test_support::bundleDirectory()) / path)) << path;
        // The vectors are compared inside EXPECT_TRUE so that a mismatch prints the path;
        // EXPECT_EQ would print the bytes of both files.
        EXPECT_TRUE(readBytes((fs::path(test_support::bundleDirectory()) / path).string()) == bytes) << path;
    }
}

} // namespace
} // namespace mkres
