#include "os/ui/ThumbnailCache.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace os {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 75;

class ThumbnailCacheTest : public ::testing::Test {
protected:
    TemporaryHome home;
    fs::path photos = home.path() / "Photos";
    fs::path folder = home.path() / "Thumbnails";

    fs::path write(const std::string& name, double red, int width = 640, int height = 480)
    {
        fs::create_directories(photos);
        const auto picture = test::testImage(width, height, {red, 0.5, 0.5, 1});
        const std::vector<uint8_t> bytes = name.ends_with(".jpg") ? picture->jpegData(0.95) : picture->pngData();
        EXPECT_TRUE(writeFileAtomically(photos / name, std::span<const uint8_t>(bytes)));
        return photos / name;
    }
    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            found.push_back(entry.path());
        return found;
    }
    // The red of the thumbnail's top right corner, away from the stripe.
    static int redOf(const std::shared_ptr<Image>& thumbnail)
    {
        return thumbnail ? test::pixelAt(*thumbnail, kSide - 5, 5).r : -1;
    }
};

// The second visit reads the kept thumbnail instead of the picture: an entry
// changed behind the cache's back (same name, another colour) is what it
// hands back. A picture changed in place gets a thumbnail of its own.
TEST_F(ThumbnailCacheTest, KeptThumbnailsServeLaterVisitsUntilThePictureChanges)
{
    const fs::path beach = write("beach.jpg", 0.9, 1200, 1600);
    {
        ThumbnailCache cache(folder);
        const auto first = cache.thumbnail(beach, kSide);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->pixelWidth(), kSide);
        EXPECT_EQ(first->pixelHeight(), kSide);
        EXPECT_NEAR(redOf(first), 230, 4);
    }
    ASSERT_EQ(entries().size(), 1u);
    const fs::path entry = entries().front();
    const std::vector<uint8_t> marked = test::testImage(kSide, kSide, {0.1, 0.5, 0.5, 1})->pngData();
    ASSERT_TRUE(writeFileAtomically(entry, std::span<const uint8_t>(marked)));
    EXPECT_NEAR(redOf(ThumbnailCache(folder).thumbnail(beach, kSide)), 26, 3);

    // Rewritten with another picture (and a later time, in case the clock's
    // step hides the rewrite): a new entry, the new colour.
    write("beach.jpg", 0.3, 1200, 1600);
    fs::last_write_time(beach, fs::last_write_time(beach) + std::chrono::seconds(2));
    EXPECT_NEAR(redOf(ThumbnailCache(folder).thumbnail(beach, kSide)), 77, 4);
    EXPECT_EQ(entries().size(), 2u);
}

// Entries that can't be used are made again; a folder that can't be written
// still gives the thumbnail (and says so); a picture that can't be read gives
// none.
TEST_F(ThumbnailCacheTest, DamagedEntriesUnwritableFoldersAndUnreadablePictures)
{
    const fs::path face = write("face.png", 0.9);
    ThumbnailCache(folder).thumbnail(face, kSide);
    ASSERT_EQ(entries().size(), 1u);
    const fs::path entry = entries().front();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"not a picture", {'n', 'o', 'p', 'e'}},
        {"empty", {}},
        {"another size", test::testImage(20, 20, {0.1, 0.5, 0.5, 1})->pngData()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileAtomically(entry, std::span<const uint8_t>(c.bytes))) << c.what;
        EXPECT_NEAR(redOf(ThumbnailCache(folder).thumbnail(face, kSide)), 230, 4) << c.what;
        auto again = Image::fromFile(entry.string());
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(again->pixelWidth(), kSide) << c.what;
    }

    const fs::path blocked = home.path() / "blocked";
    ASSERT_TRUE(writeFileAtomically(blocked, std::string_view("a file, not a folder")));
    LogCapture logs;
    EXPECT_NEAR(redOf(ThumbnailCache(blocked).thumbnail(face, kSide)), 230, 4);
    const auto lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
        [](const std::string& line) { return line.starts_with("thumbnails: can't keep the thumbnail of"); }));

    ASSERT_TRUE(writeFileAtomically(photos / "broken.jpg", std::string_view("\xff\xd8\xff\xe0 JFIF")));
    Error error;
    EXPECT_FALSE(ThumbnailCache(folder).thumbnail(photos / "broken.jpg", kSide, &error));
    EXPECT_FALSE(error.localizedDescription().empty());
    EXPECT_FALSE(ThumbnailCache(folder).thumbnail(photos / "missing.png", kSide));
}

// After a visit the folder keeps only the thumbnails of the pictures listed
// in it.
TEST_F(ThumbnailCacheTest, PicturesGoneFromTheLibraryLeaveNoEntryBehind)
{
    const fs::path a = write("a.png", 0.2), b = write("b.png", 0.4), c = write("c.png", 0.6);
    {
        ThumbnailCache cache(folder);
        for (const fs::path& picture : {a, b, c})
            cache.thumbnail(picture, kSide);
    }
    ASSERT_EQ(entries().size(), 3u);
    fs::remove(b);
    ThumbnailCache cache(folder);
    cache.thumbnail(a, kSide);
    cache.thumbnail(c, kSide);
    cache.removeEntriesNotAskedFor();
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_NEAR(redOf(cache.thumbnail(a, kSide)), 51, 4);
    EXPECT_NEAR(redOf(cache.thumbnail(c, kSide)), 153, 4);
}

} // namespace
} // namespace os
