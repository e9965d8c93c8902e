#include "tools/facegen/facegen.h"

#include "os/data/TemporaryHome.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace facegen {
namespace {

// A photo whose pixel (x, y) holds the bytes (x, y, 7, 255).
Photo labelledPhoto(int32_t width, int32_t height)
{
    Photo photo;
    photo.width = width;
    photo.height = height;
    photo.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = photo.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 7;
            pixel[3] = 255;
        }
    }
    return photo;
}

TEST(FacegenInput, SamplesTheHeightWithOneScaleAndCentresTheColumns)
{
    struct Case {
        int32_t width, height;
        int32_t column, row;             // of the input
        uint8_t sourceColumn, sourceRow; // of the photo
    };
    const Case cases[] = {
        {512, 512, 0, 0, 0, 0},
        {512, 512, 511, 300, 255, 44}, // 511 and 300 as bytes
        {4, 2, 0, 0, 1, 0},            // landscape: the middle band
        {4, 2, 511, 511, 2, 1},
        {4, 2, 256, 255, 2, 0},
        {2, 4, 0, 0, 0, 0}, // portrait: edge columns repeated
        {2, 4, 511, 511, 1, 3},
        {2, 4, 200, 300, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.column << "," << c.row);
        const Photo photo = labelledPhoto(c.width, c.height);
        const engine::RgbaPhoto input = makeDetectionInput(photo);
        ASSERT_EQ(input.width(), kInputSide);
        ASSERT_EQ(input.height(), kInputSide);
        const uint8_t* pixel = input.data() + (c.row * kInputSide + c.column) * 4;
        EXPECT_EQ(pixel[0], c.sourceColumn);
        EXPECT_EQ(pixel[1], c.sourceRow);
        EXPECT_EQ(pixel[2], 7);
    }
}

// Where the controller's rotation puts input pixel (x, y), as the work
// point the detection would report for it.
void workPointOf(int32_t angle, int32_t x, int32_t y, float& u, float& v)
{
    engine::RgbaPhoto input(kInputSide, kInputSide);
    input.data()[(y * kInputSide + x) * 4] = 1;
    const engine::RgbaPhoto turned = input.rotated(angle);
    const auto* found = static_cast<const uint8_t*>(std::memchr(turned.data(), 1, turned.byteCount()));
    ASSERT_NE(found, nullptr);
    const auto index = (found - turned.data()) / 4;
    // The work image is the turned input upside down.
    u = static_cast<float>(index % kInputSide) / kInputSide;
    v = static_cast<float>(kInputSide - 1 - index / kInputSide) / kInputSide;
}

TEST(FacegenWorkToPhoto, UndoesTheRotationAndTheResampling)
{
    struct Case {
        int32_t width, height;
        float scale, left; // photo = scale * input + (left, 0)
    };
    const Case photos[] = {{512, 512, 1, 0}, {1024, 512, 1, 256}, {600, 1024, 2, -212}};
    for (const Case& photo : photos) {
        for (int32_t angle : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << photo.width << "x" << photo.height << " angle " << angle);
            float u = 0, v = 0;
            workPointOf(angle, 100, 30, u, v);
            const PhotoPoint p = WorkToPhoto(photo.width, photo.height, angle).point(u, v);
            EXPECT_FLOAT_EQ(p.x, photo.scale * 100 + photo.left);
            EXPECT_FLOAT_EQ(p.y, photo.scale * 30);
        }
    }
}

TEST(FacegenWorkToPhoto, WorkIsTheInverseOfPoint)
{
    for (const auto& [width, height] : {std::pair{512, 512}, {1024, 512}, {600, 1024}}) {
        for (int32_t angle : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " angle " << angle);
            const WorkToPhoto map(width, height, angle);
            float u = 0, v = 0;
            workPointOf(angle, 100, 30, u, v);
            float backU = -1, backV = -1;
            map.work(map.point(u, v), backU, backV);
            EXPECT_NEAR(backU, u, 1e-5f);
            EXPECT_NEAR(backV, v, 1e-5f);
        }
    }
}

TEST(FacegenWorkPoints, TurnsTheFaceUprightAndRefusesPointsOutsideTheSquare)
{
    // A 1024 x 512 photo: the engine sees columns 256..767 at scale 1.
    const Photo photo = labelledPhoto(1024, 512);
    struct Case {
        PhotoPoint eye0, eye1, mouth;
        int32_t angle; // -1: refused
    };
    const Case cases[] = {
        {{540, 200}, {460, 200}, {500, 280}, 0}, // upright
        {{460, 200}, {540, 200}, {500, 280}, 0}, // eyes given the other way round
        {{500, 200}, {500, 120}, {580, 160}, 1}, // mouth to the right: lying on its side
        {{500, 200}, {500, 120}, {420, 160}, 3}, {{460, 280}, {540, 280}, {500, 200}, 2}, // upside down
        {{100, 200}, {180, 200}, {140, 280}, -1}, // left of the square the engine sees
        {{540, 200}, {460, 200}, {500, 600}, -1}, // below the photo
        {{540, 200}, {460, 200}, {500, 200}, -1}, // mouth between the eyes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mouth " << c.mouth.x << "," << c.mouth.y << " eye0 " << c.eye0.x);
        const PhotoPoint points[3] = {c.eye0, c.eye1, c.mouth};
        int32_t angle = -1;
        float work[6] = {};
        std::string error;
        const bool ok = workPointsOf(photo, points, angle, work, error);
        if (c.angle < 0) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(angle, c.angle);
        // Upright in the turned work image: eye 0 right of eye 1, the mouth
        // below them (v grows upward), and the points map back to the photo.
        EXPECT_GT(work[0], work[2]);
        EXPECT_LT(work[5], (work[1] + work[3]) / 2);
        const PhotoPoint mouth = WorkToPhoto(photo.width, photo.height, angle).point(work[4], work[5]);
        EXPECT_NEAR(mouth.x, c.mouth.x, 1e-3f);
        EXPECT_NEAR(mouth.y, c.mouth.y, 1e-3f);
    }
}

TEST(FacegenFrame, ZoomsASmallFaceToTheEditorsEyeGapAboutItsMiddle)
{
    const Photo photo = labelledPhoto(200, 100);
    struct Case {
        PhotoPoint eye0, eye1, mouth;
        int32_t side;      // of the framed photo, 0: unchanged
        int32_t left, top; // where it lies in the photo
    };
    const Case cases[] = {
        // Eyes 9 apart in a photo 100 high: a square of 50 around the middle.
        {{110, 40}, {101, 40}, {105.5f, 55}, 50, 81, 20},
        // Near the corner: the square leaves the photo, edge pixels repeat.
        {{9, 5}, {0, 5}, {4.5f, 20}, 50, -21, -15},
        // Eyes 18 or more apart: as the editor leaves it.
        {{130, 40}, {112, 40}, {121, 60}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PhotoPoint points[3] = {c.eye0, c.eye1, c.mouth};
        const Photo framed = framedPhoto(photo, points);
        if (c.side == 0) {
            EXPECT_EQ(framed.width, 200);
            EXPECT_EQ(points[0].x, c.eye0.x);
            continue;
        }
        ASSERT_EQ(framed.width, c.side);
        ASSERT_EQ(framed.height, c.side);
        EXPECT_FLOAT_EQ(points[0].x, c.eye0.x - float(c.left));
        EXPECT_FLOAT_EQ(points[2].y, c.mouth.y - float(c.top));
        // Pixel (x, y) of the frame is the photo's (left + x, top + y), clamped.
        for (int32_t y : {0, c.side - 1}) {
            for (int32_t x : {0, c.side - 1}) {
                const uint8_t* p = framed.rgba.data() + (size_t(y) * c.side + x) * 4;
                EXPECT_EQ(p[0], std::clamp(c.left + x, 0, 199)) << x << "," << y;
                EXPECT_EQ(p[1], std::clamp(c.top + y, 0, 99)) << x << "," << y;
            }
        }
    }
}

TEST(FacegenWorkToPhoto, MapsARectangleToItsPhotoPixels)
{
    // Work columns 100..149, rows 200..259 (y up): photo rows 252..311.
    const float work[4] = {100.0f / 512, 200.0f / 512, 50.0f / 512, 60.0f / 512};
    float out[4];
    WorkToPhoto(512, 512, 0).rect(work, out);
    EXPECT_FLOAT_EQ(out[0], 100);
    EXPECT_FLOAT_EQ(out[1], 252);
    EXPECT_FLOAT_EQ(out[2], 50);
    EXPECT_FLOAT_EQ(out[3], 60);
    // A quarter turn exchanges width and height.
    WorkToPhoto(512, 512, 1).rect(work, out);
    EXPECT_FLOAT_EQ(out[2], 60);
    EXPECT_FLOAT_EQ(out[3], 50);
}

TEST(FacegenPhoto, LoadsTheTestPhotoAndReportsFilesItCannotRead)
{
    Photo photo;
    std::string error;
    ASSERT_TRUE(loadPhoto(test_support::testDataPath("astronaut.png"), photo, error)) << error;
    EXPECT_EQ(photo.width, 512);
    EXPECT_EQ(photo.height, 512);
    EXPECT_EQ(photo.rgba.size(), size_t(512 * 512 * 4));

    EXPECT_FALSE(loadPhoto(test_support::testDataPath("no-such-photo.png"), photo, error));
    EXPECT_NE(error.find("no-such-photo.png"), std::string::npos) << error;
}

// The trained classifiers and mouth nets find the test photo's face, its
// eyes and its mouth near the reference points (astronaut.landmarks.txt).
TEST(FacegenDetect, FindsTheTestFaceWithItsEyesAndMouth)
{
    os::TemporaryHome home;
    Photo photo;
    std::string error;
    ASSERT_TRUE(loadPhoto(test_support::testDataPath("astronaut.png"), photo, error)) << error;
    RunReporter reporter;
    auto synthesis = makeSynthesis(reporter, error);
    ASSERT_TRUE(synthesis) << error;
    Detection d;
    ASSERT_TRUE(detect(synthesis, reporter, photo, d, error)) << error;
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.angle, 0);
    constexpr float kEyeDistance = 42.3f;
    const auto near = [&](PhotoPoint p, float x, float y) {
        return std::hypot(p.x - x, p.y - y) < 0.1f * kEyeDistance;
    };
    EXPECT_TRUE(near(d.eye0, 245.9f, 103.3f)) << d.eye0.x << "," << d.eye0.y;
    EXPECT_TRUE(near(d.eye1, 203.6f, 101.2f)) << d.eye1.x << "," << d.eye1.y;
    EXPECT_TRUE(near(d.mouth, 222.7f, 144.3f)) << d.mouth.x << "," << d.mouth.y;
}

// A large JPEG (the test photo enlarged to 2048 pixels) is decoded at a
// quarter of its size, enough for the detection input, and the face is
// reported in the file's pixels.
TEST(FacegenDetect, DecodesLargePhotosReducedAndReportsTheFilesPixels)
{
    os::TemporaryHome home;
    constexpr int32_t kSide = 2048;
    std::string error;
    {
        auto original = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
        ASSERT_TRUE(original);
        auto context = os::BitmapContext::create(kSide, kSide, os::PixelFormat::RGBA);
        context->drawImage(*original, {0, 0, kSide, kSide});
        const std::vector<uint8_t> jpeg = context->makeImage()->jpegData(0.95);
        std::ofstream((home.path() / "large.jpg").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    Photo photo;
    ASSERT_TRUE(loadPhoto((home.path() / "large.jpg").string(), photo, error, kInputSide)) << error;
    EXPECT_EQ(photo.width, 512);
    EXPECT_EQ(photo.height, 512);
    EXPECT_EQ(photo.fileWidth, kSide);
    EXPECT_EQ(photo.fileHeight, kSide);

    RunReporter reporter;
    auto synthesis = makeSynthesis(reporter, error);
    ASSERT_TRUE(synthesis) << error;
    Detection d;
    ASSERT_TRUE(detect(synthesis, reporter, photo, d, error)) << error;
    ASSERT_TRUE(d.found);
    const PhotoPoint eye = toFilePixels(photo, d.eye0);
    EXPECT_LT(std::hypot(eye.x - 4 * 245.9f, eye.y - 4 * 103.3f), 0.1f * 4 * 42.3f) << eye.x << "," << eye.y;
    const PhotoPoint back = fromFilePixels(photo, eye);
    EXPECT_NEAR(back.x, d.eye0.x, 1e-3f);
    EXPECT_NEAR(back.y, d.eye0.y, 1e-3f);
}

} // namespace
} // namespace facegen
