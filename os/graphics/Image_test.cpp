/*
 * Checks cutting by bitmap rectangle and loading by bundle name. Pictures whose red values number
 * their pixels show exactly which pixels a cut took. The name tests write files into a scratch
 * bundle, reached through an environment variable for the length of one test, then load them back
 * through Image::named.
 */
#include "os/graphics/Image.h"

#include "os/graphics/test_pixels.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace os {
namespace {

using test::Bytes;
using test::imageOf;
using test::indexPicture;
using test::pixelsOf;

// Keeps byte 0 of each R, G, B, A group, so a cut can be compared as a list of pixel numbers.
std::vector<int> reds(const Bytes& rgba)
{
    std::vector<int> out;
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.push_back(rgba[i]);
    return out;
}

TEST(Image, SubImageCutsByBitmapRectangle)
{
    auto image = imageOf(indexPicture(4, 3), 4, 3);
    struct Case {
        Rect rect;
        int width, height;
        std::vector<int> expected;
    };
    // Reds count from 1 in row order, so column x of row y holds 4 * y + x + 1: (1, 1) is 6 and
    // the last pixel, (3, 2), is 12. An empty list stands for a null result, as for a rectangle
    // that only touches the right edge or has no width.
    const Case cases[] = {
        {{1, 1, 2, 2}, 2, 2, {6, 7, 10, 11}},
        {{-1, -1, 2, 2}, 1, 1, {1}},
        {{3, 2, 5, 5}, 1, 1, {12}},
        {{0.5, 0.5, 1, 1}, 2, 2, {1, 2, 5, 6}},
        {{4, 0, 1, 1}, 0, 0, {}},
        {{0, 0, 0, 3}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y());
        auto cut = image->subImage(c.rect);
        if (c.expected.empty()) {
            EXPECT_FALSE(cut);
            continue;
        }
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->pixelWidth(), c.width);
        EXPECT_EQ(cut->pixelHeight(), c.height);
        EXPECT_EQ(reds(pixelsOf(*cut)), c.expected);
    }
}

// Points VESPERINE_BUNDLE at a fresh directory for one test.
class TemporaryBundle {
public:
    TemporaryBundle() { std::filesystem::create_directories(m_root / "items"); }
    void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(m_root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    // The order of these members matters: the two below are initialised from the scratch path, and
    // destruction in reverse ends the variable's scope before the directory object goes.
    test_support::ScratchDirectory m_scratch;
    const std::filesystem::path m_root{m_scratch.path()};
    test_support::EnvironmentScope m_variable{"VESPERINE_BUNDLE", m_scratch.path()};
};

TEST(Image, NamedFindsBundleImagesWithOrWithoutExtension)
{
    TemporaryBundle bundle;
    auto picture = imageOf(indexPicture(3, 2), 3, 2);
    bundle.write("eye.png", picture->pngData());
    bundle.write("items/tooth.png", picture->pngData());
    bundle.write("header_bg.jpg", picture->jpegData(1.0));
    // Four of the eight signature bytes are not enough to be recognised, so this counts as an
    // unknown format and not as truncated.
    bundle.write("broken.png", {0x89, 'P', 'N', 'G'});

    for (const char* name : {"eye.png", "eye", "items/tooth.png", "items/tooth", "header_bg.jpg"}) {
        SCOPED_TRACE(name);
        Error error;
        auto image = Image::named(name, &error);
        ASSERT_TRUE(image) << error.description();
        EXPECT_EQ(image->pixelWidth(), 3);
        EXPECT_EQ(image->pixelHeight(), 2);
    }
    EXPECT_EQ(pixelsOf(*Image::named("eye")), pixelsOf(*picture));
    // Compares pointers, not pixels: both names resolve to one path and so to one cache entry.
    EXPECT_EQ(Image::named("eye"), Image::named("eye.png")); // kept and shared

    struct Failure {
        const char* name;
        GraphicsErrorCode code;
    };
    for (Failure f : {Failure{"mouth.png", GraphicsErrorCode::CannotRead},
             Failure{"header_bg", GraphicsErrorCode::CannotRead}, // only .png is implied
             Failure{"broken", GraphicsErrorCode::UnknownFormat}}) {
        SCOPED_TRACE(f.name);
        Error error;
        EXPECT_FALSE(Image::named(f.name, &error));
        EXPECT_EQ(error.domain, GraphicsErrorDomain);
        EXPECT_EQ(error.code, int64_t(f.code));
        EXPECT_NE(error.localizedDescription().find(f.name), std::string::npos) << error.description();
    }
}

} // namespace
} // namespace os
