#include "runtime/platform/face_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/gl/gl_test_support.h"
#include "runtime/lib/eye_regions.h"
#include "runtime/lib/failing_heap_test_util.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/tga_test_util.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

using test::Bytes;
using test::concat;

constexpr int kSide = kFaceTextureSide;

// The face texture: colour from the position (a ramp without wrap-around, so
// no eye looks hidden behind dark lenses), an alpha that is never 255.
Bytes faceTexturePixels()
{
    Bytes pixels(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y / 2);
            p[2] = 7;
            p[3] = static_cast<uint8_t>(1 + (3 * x + 5 * y) % 250);
        }
    }
    return pixels;
}

uint8_t faceAlphaAt(int x, int y)
{
    return static_cast<uint8_t>(1 + (3 * x + 5 * y) % 250);
}

Bytes lengthWord(size_t length)
{
    const uint32_t value = static_cast<uint32_t>(length);
    return Bytes(reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 4);
}

// A package in parts: the length word, the model record, then the image
// records in the order the loader reads them.
struct Package {
    std::vector<Bytes> parts;

    Bytes join() const
    {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }
    // Offsets where each part ends.
    std::vector<size_t> boundaries() const
    {
        std::vector<size_t> ends;
        size_t end = 0;
        for (const Bytes& part : parts)
            ends.push_back(end += part.size());
        return ends;
    }
};

Bytes grayImage(int32_t width, int32_t height, uint8_t seed)
{
    return test::tgaImage(test::patternPixels(width, height, 1, seed), width, height, TGA_FORMAT_GRAY, TGA_FORMAT_GRAY);
}

Package makePackage(const test::FaceRecordSpec& spec, int grayImages = 2)
{
    const Bytes record = test::buildFaceModelRecord(spec);
    Package package;
    package.parts = {
        lengthWord(record.size()), record,
        test::tgaImage(faceTexturePixels(), kSide, kSide, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA),
        test::tgaImage(test::patternPixels(8, 4, 4), 8, 4, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA),
        grayImage(4, 4, 3), // the eyelid blur: 8-bit, so the fill colour with gray alpha
    };
    for (int k = 0; k < grayImages; ++k)
        package.parts.push_back(grayImage(16, 12, static_cast<uint8_t>(40 * k)));
    return package;
}

// Files beside the application, by slot: what a photo-eye face reads.
constexpr int32_t kPhotoFileSlots[] = {2, 3, 4, 13, 14, 15, 16};

class FacePackageTest : public os::test::GLViewTest {
protected:
    void SetUp() override
    {
        GLViewTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(zuInit(&renderContext, nullptr), 1);
        spec.chara = test::samplePhotoChara();
        table = test::sampleExpressionTable(17);
        directory = (home.path() / "bundle").string();
        std::filesystem::create_directories(directory);
        for (int32_t slot : kPhotoFileSlots)
            writeTextureFile(slot);
        setGLCallLog(&log);
    }

    void TearDown() override
    {
        zuReleaseFacePackage(face, holders, images);
        face = nullptr;
        setGLCallLog(nullptr);
        EXPECT_EQ(countOf(GLCall::uploadTexture), countOf(GLCall::deleteTexture));
        runtimeRenderContext = nullptr;
        GLViewTest::TearDown();
    }

    // A 4 x 2 file for the slot: 8-bit for the slots with a white fill, else
    // 24-bit; written by the project's own writer.
    void writeTextureFile(int32_t slot)
    {
        const bool gray = faceTextureFiles[slot].fill == 255;
        Bytes pixels = test::patternPixels(4, 2, gray ? 1 : 3, static_cast<uint8_t>(slot));
        const DecodedImage image{pixels.data(), gray ? 8u : 24u, 4, 2, 0};
        ASSERT_EQ(saveTgaFile(&image, filePath(slot).c_str()), 1);
    }

    std::string filePath(int32_t slot) const { return directory + "/" + faceTextureFiles[slot].name; }

    // Loads a copy of exactly `bytes`, so that the sanitizer build catches a
    // read past them.
    FaceModel* load(const Bytes& bytes)
    {
        const Bytes exact(bytes);
        return zuLoadFacePackage(
            directory.c_str(), exact.data(), exact.size(), holders, images, table.get(), &renderContext);
    }

    // Draws the texture texel for pixel over a viewport of its size at the
    // window's origin, its first row at the top.
    void drawTexture(const TextureId* texture, int32_t width, int32_t height)
    {
        zuSetViewport(&renderContext, 0, 0, width, height);
        const float stretch[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        loadModelViewMatrix(&renderContext, stretch);
        setBlendMode(&renderContext, false, 0);
        GridMesh* mesh = createGridMesh(&renderContext, 1, 1, false);
        bindTexture(&renderContext, texture);
        drawGridMesh(&renderContext, mesh);
        freeGridMesh(&renderContext, mesh);
        zuFree(mesh);
    }

    size_t countOf(GLCall call) const
    {
        size_t n = 0;
        for (const GLCallRecord& entry : log.calls)
            n += entry.call == call;
        return n;
    }

    void expectNothingLeft()
    {
        for (TextureId* holder : holders)
            EXPECT_EQ(holder, nullptr);
        for (uint8_t* image : images)
            EXPECT_EQ(image, nullptr);
        EXPECT_EQ(loadingFace, nullptr);
        EXPECT_EQ(faceAlphaMask, nullptr);
        EXPECT_EQ(countOf(GLCall::uploadTexture), countOf(GLCall::deleteTexture));
    }

    os::TemporaryHome home;
    std::string directory;
    RenderContext renderContext{};
    test::FaceRecordSpec spec;
    std::unique_ptr<ExpressionTable> table;
    TextureId* holders[kFaceTextureSlots] = {};
    uint8_t* images[kGrayImageSlots] = {};
    FaceModel* face = nullptr;
    GLCallLog log;
};

TEST_F(FacePackageTest, PhotoEyeFaceLoadsItsTexturesImagesAndMask)
{
    const Package package = makePackage(spec);
    face = load(package.join());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(loadingFace, face);

    const int32_t filledSlots[] = {0, 1, 2, 3, 4, 13, 14, 15, 16, 17};
    for (int position = 0; position < kPackageTexturePositions; ++position) {
        ASSERT_NE(holders[position], nullptr) << position;
        EXPECT_EQ(face->textures[filledSlots[position]], holders[position]) << position;
    }
    for (int32_t slot = 5; slot <= 12; ++slot)
        EXPECT_EQ(face->textures[slot], nullptr) << slot;
    // The package's ten textures, and the closed lids' picture and the skin
    // mask made from the face texture.
    EXPECT_EQ(countOf(GLCall::uploadTexture), 12u);
    EXPECT_NE(face->closedLidTexture, kNoTexture);
    EXPECT_NE(face->skinMaskTexture, kNoTexture);

    EXPECT_NE(images[0], nullptr);
    EXPECT_NE(images[1], nullptr);
    EXPECT_EQ(images[2], nullptr);
    EXPECT_EQ(face->grayImages[0], images[0]);
    EXPECT_EQ(face->grayImages[1], images[1]);
    EXPECT_EQ(face->imageWidth, 16);
    EXPECT_EQ(face->imageHeight, 12);
    EXPECT_EQ(images[1][0], 40); // the second gray image's first pixel

    // The mask holds the face texture's alpha as decoded, every pixel.
    ASSERT_NE(faceAlphaMask, nullptr);
    EXPECT_EQ(faceAlphaMaskSide, kSide);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            wrong += faceAlphaMask[y * kSide + x] != faceAlphaAt(x, y);
    EXPECT_EQ(wrong, 0);

    // Without an override file the scale comes from the eye distance.
    const float d = static_cast<float>(static_cast<double>(0.6f - 0.4f) / 0.19 * 0.7);
    EXPECT_EQ(face->faceScale, d);
    EXPECT_EQ(face->headPivot[2], -d);

    zuReleaseFacePackage(face, holders, images);
    face = nullptr;
    expectNothingLeft();
}

TEST_F(FacePackageTest, MissingFileLeavesItsSlotEmpty)
{
    std::filesystem::remove(filePath(14));
    ::testing::internal::CaptureStdout();
    face = load(makePackage(spec).join());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->textures[14], nullptr);
    EXPECT_EQ(holders[6], nullptr);
    EXPECT_NE(face->textures[13], nullptr);
    EXPECT_NE(face->textures[15], nullptr);
    EXPECT_NE(printed.find("Could not open texture file\n" + filePath(14)), std::string::npos);
}

// Eye contours that are not numbers or run to infinity (a damaged package)
// must not steer the eye checks' samples outside the face texture.
TEST_F(FacePackageTest, EyeContoursOfNonFinitePointsSampleInsideTheTexture)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Point2 bad : {Point2{nan, nan}, Point2{inf, -inf}, Point2{-inf, inf}}) {
        SCOPED_TRACE(bad.x);
        test::FaceRecordSpec broken = spec;
        for (CharaSegment* eye : {&broken.chara.rEyeFine, &broken.chara.lEyeFine})
            for (int32_t k = 0; k < eye->num && k < kEyeParameterFirstPoint; ++k)
                eye->points[k] = k % 2 ? bad : eye->points[k];
        face = load(makePackage(broken).join());
        ASSERT_NE(face, nullptr);
        zuReleaseFacePackage(face, holders, images);
        face = nullptr;
    }
}

TEST_F(FacePackageTest, DrawnEyeFacesUseTheirOwnSlotsAndThreeImages)
{
    spec.flags = 0;
    for (int32_t slot : {5, 6, 7, 8})
        writeTextureFile(slot);
    face = load(makePackage(spec, 3).join());
    ASSERT_NE(face, nullptr);
    for (int32_t slot = 0; slot < kFaceTextureSlots; ++slot)
        EXPECT_EQ(face->textures[slot] != nullptr, slot <= 9) << slot;
    EXPECT_NE(images[2], nullptr);
    EXPECT_EQ(face->grayImages[2], images[2]);
}

TEST_F(FacePackageTest, FaceTextureAlphaSurvivesOnlyInsideTheBoxes)
{
    face = load(makePackage(spec).join());
    ASSERT_NE(face, nullptr);
    // Memory row r of the texture lands on window row 511 - r (the window
    // shows rows up to 479).
    drawTexture(holders[0], kSide, kSide);

    auto alphaAt = [](int x, int row) {
        os::test::Rgba p;
        glReadPixels(x, kSide - 1 - row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p[3];
    };
    // Eyes at (0.4, 0.55) and (0.6, 0.55), mouth at (0.5, 0.3), d = 0.2: the
    // left-eye box spans columns 163..244 and rows 250..312, the right-eye box
    // columns 266..347, the mouth box columns 204..306 and rows 112..194.
    struct Case {
        int x, row;
        bool kept;
    } cases[] = {
        {204, 281, true}, {163, 250, true}, {244, 312, true}, // left eye: centre, corners
        {162, 281, false}, {245, 281, false}, {204, 249, false}, {204, 313, false}, {300, 281, true}, {266, 281, true},
        {265, 281, false},                                    // right eye
        {255, 153, true}, {204, 112, true}, {306, 194, true}, // mouth
        {203, 153, false}, {307, 153, false}, {255, 111, false}, {255, 195, false}, {10, 40, false},
        {255, 230, false}, // cheeks, between the boxes
    };
    for (const Case& c : cases)
        EXPECT_EQ(alphaAt(c.x, c.row), c.kept ? faceAlphaAt(c.x, c.row) : 255) << c.x << ", " << c.row;
}

TEST_F(FacePackageTest, AnEyeBehindDarkLensesKeepsThePhotoOverIt)
{
    // Dark glass over the eye at (0.6, 0.55) and well around it.
    Bytes pixels = faceTexturePixels();
    for (int y = 230; y <= 333; ++y) {
        for (int x = 256; x <= 384; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
            p[0] = p[1] = p[2] = 10;
        }
    }
    Package package = makePackage(spec);
    package.parts[2] = test::tgaImage(pixels, kSide, kSide, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA);
    face = load(package.join());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->eyeHidden[ZU_SIDE_RIGHT] + face->eyeHidden[ZU_SIDE_LEFT], 1);

    // The hidden eye has no see-through opening; the other keeps its own.
    drawTexture(holders[0], kSide, kSide);
    const auto alphaAt = [](int x, int row) {
        os::test::Rgba p;
        glReadPixels(x, kSide - 1 - row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p[3];
    };
    EXPECT_EQ(alphaAt(300, 281), 255);
    EXPECT_EQ(alphaAt(204, 281), faceAlphaAt(204, 281));
}

// A closed lid looks like the skin around the eye over a rounded eyeball:
// plain skin keeps its own colour, and among dark eye make-up (or a deep-set
// eye's shadow) all round the eye the lid is about as dark as the make-up,
// not a paler disc lit like the cheeks, though never darker than half the
// face's skin.
TEST_F(FacePackageTest, AClosedLidIsLitLikeTheSkinAroundTheEye)
{
    constexpr uint8_t kSkin[3] = {200, 160, 140};
    const auto luminance = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
    const double skin = luminance(kSkin[0], kSkin[1], kSkin[2]);
    struct Case {
        const char* what;
        uint8_t around[3];  // around both eyes
        double least, most; // the lid's middle against the skin
    } cases[] = {
        {"plain skin", {200, 160, 140}, 0.8, 1.0},
        {"dark eye make-up", {100, 65, 60}, 0.45, 0.65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes pixels(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // The eyes at (0.4, 0.55) and (0.6, 0.55), rows upwards.
                const bool nearEye = y >= 245 && y <= 345 && ((x >= 140 && x <= 268) || (x >= 243 && x <= 371));
                uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
                std::copy_n(nearEye ? c.around : kSkin, 3, p);
                p[3] = 255;
            }
        }
        Package package = makePackage(spec);
        package.parts[2] = test::tgaImage(pixels, kSide, kSide, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA);
        face = load(package.join());
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(face->eyeHidden[ZU_SIDE_RIGHT] + face->eyeHidden[ZU_SIDE_LEFT], 0);

        drawTexture(&face->closedLidTexture, kClosedLidTextureWidth, kClosedLidHeight);
        std::vector<os::test::Rgba> lids(size_t(kClosedLidTextureWidth) * kClosedLidHeight);
        glReadPixels(0, 0, kClosedLidTextureWidth, kClosedLidHeight, GL_RGBA, GL_UNSIGNED_BYTE, lids.data());
        // The mean luminance of a column's rows just above the lash line,
        // where the lid has turned from the photo's skin at its top to its
        // own colour (read back bottom row first: the picture's first row,
        // the lid's top, comes last).
        const int from = int(0.6f * kClosedLidHeight), to = int(0.7f * kClosedLidHeight);
        const auto column = [&](int x) {
            double sum = 0;
            for (int y = from; y < to; ++y) {
                const os::test::Rgba& p = lids[size_t(kClosedLidHeight - 1 - y) * kClosedLidTextureWidth + x];
                sum += luminance(p[0], p[1], p[2]);
            }
            return sum / (to - from);
        };
        for (int half : {0, 1}) {
            const int left = half * kClosedLidWidth;
            const double middle = column(left + kClosedLidWidth / 2);
            EXPECT_GE(middle, c.least * skin) << "eye " << half;
            EXPECT_LE(middle, c.most * skin) << "eye " << half;
            // Rounded over the eyeball: darker towards the corners.
            const int corner = kClosedLidWidth * 5 / 32;
            EXPECT_LT(column(left + corner), 0.97 * middle) << "eye " << half;
            EXPECT_LT(column(left + kClosedLidWidth - 1 - corner), 0.97 * middle) << "eye " << half;
        }
        zuReleaseFacePackage(face, holders, images);
        face = nullptr;
    }
}

TEST_F(FacePackageTest, TexturesFromPlanesAndFromCallerPixels)
{
    const uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    const uint8_t alpha[2] = {70, 80};
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TextureId planes = kNoTexture;
    TextureId pixels = kNoTexture;
    ASSERT_EQ(createTextureFromPlanes(2, 1, rgb, alpha, &renderContext, &planes), 1);
    ASSERT_EQ(createTextureRgba(2, 1, rgba, &renderContext, &pixels), 1);
    struct Case {
        TextureId* texture;
        os::test::Rgba left, right;
    } cases[] = {{&planes, {10, 20, 30, 70}, {40, 50, 60, 80}}, {&pixels, {1, 2, 3, 4}, {5, 6, 7, 8}}};
    for (const Case& c : cases) {
        drawTexture(c.texture, 2, 1);
        os::test::Rgba read[2];
        glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
        EXPECT_EQ(read[0], c.left);
        EXPECT_EQ(read[1], c.right);
    }
    deleteTextureIn(&planes);
    deleteTextureIn(&pixels);
    EXPECT_EQ(planes, kNoTexture);
}

TEST(FaceAlphaBoxesTest, BoundsAreTruncatedColumnEndsExclusiveRowEndsInclusive)
{
    // W = H = 110, eyes at x 0.25 and 0.75 (d = 0.5), y 0.5; mouth (0.5, 0.25):
    // left eye columns [5, 49) rows [38, 71]; right eye columns [60, 104) rows
    // [38, 71]; mouth columns [27, 82) rows [5, 49].
    struct Box {
        int x0, x1, y0, y1;
    };
    const Box boxes[] = {{5, 49, 38, 71}, {60, 104, 38, 71}, {27, 82, 5, 49}};
    const int side = 110;
    Bytes pixels(size_t(side) * side * 4, 9);
    const uint8_t shown[2] = {0, 0};
    limitFaceAlphaToBoxes(pixels.data(), side, side, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.25f}, shown);
    int wrong = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            bool inside = false;
            for (const Box& b : boxes)
                inside = inside || (x >= b.x0 && x < b.x1 && y >= b.y0 && y <= b.y1);
            const uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
            wrong += p[3] != (inside ? 9 : 255) || p[0] != 9;
        }
    }
    EXPECT_EQ(wrong, 0);

    // Boxes reaching over the edges are cut at the image (the sanitizer build
    // checks that nothing outside is touched). With d = 2 on a 4 x 4 image the
    // left-eye box keeps column 0, the right-eye box columns 2 and 3, the mouth
    // box rows 0 and 1: only column 1 of rows 2 and 3 lies outside them all.
    Bytes small(4 * 4 * 4, 9);
    limitFaceAlphaToBoxes(small.data(), 4, 4, {-0.5f, 0.5f}, {1.5f, 0.5f}, {0.5f, -0.5f}, shown);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(small[(y * 4 + x) * 4 + 3], x == 1 && y >= 2 ? 255 : 9) << x << ", " << y;

    // Points a damaged package gives, far past what an int holds or not a
    // number: boxes as wide as the picture or none at all, no overflow.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Far {
        Point2 left, right, mouth;
        uint8_t alpha; // every pixel's
    } fars[] = {
        {{-3e9f, 0.5f}, {3e9f, 0.5f}, {0.5f, 0.5f}, 9},
        {{nan, 0.5f}, {0.75f, nan}, {nan, nan}, 255},
    };
    for (const Far& far : fars) {
        Bytes pixels4(4 * 4 * 4, 9);
        limitFaceAlphaToBoxes(pixels4.data(), 4, 4, far.left, far.right, far.mouth, shown);
        for (size_t i = 3; i < pixels4.size(); i += 4)
            EXPECT_EQ(pixels4[i], far.alpha) << i / 4;
    }
}

// The skin mask keeps the skin over the face's hole for the mouth, which
// the face is drawn over whole outside the mouth's box, and still cuts it
// where the face's alpha ends beside the box. A mouth wide for the eyes'
// distance (a turned head's) cut its hole below the box: the skin left a
// bare sliver of the chin under the lips there.
TEST(SkinMaskTest, KeepsTheSkinOverTheMouthsHoleBelowItsBox)
{
    FaceChara chara = test::samplePhotoChara();
    // Corners 0.28 apart (1.4 eye distances): the hole reaches 0.14 below
    // the mouth line, the box 0.08.
    test::setSegment(
        chara.segment[CHARA_MOUTH], {{0.36f, 0.3f}, {0.43f, 0.31f}, {0.5f, 0.31f}, {0.57f, 0.31f}, {0.64f, 0.3f}});
    const int side = 256;
    Bytes rgba(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
            const float u = (float(x) + 0.5f) / side, v = (float(y) + 0.5f) / side;
            // Skin; the hole is the half disc below the mouth line; the face
            // ends at x 0.8.
            const bool hole = v <= 0.3f && std::hypot(u - 0.5f, v - 0.3f) < 0.14f;
            p[0] = 200, p[1] = 150, p[2] = 130;
            p[3] = hole || u > 0.8f ? 0 : 255;
        }
    }
    const std::vector<uint8_t> mask = skinMaskOf(chara, rgba.data(), side, side);
    ASSERT_EQ(mask.size(), size_t(side / 2) * (side / 2));
    const auto at = [&](float u, float v) {
        return int(mask[size_t(v * (side / 2)) * (side / 2) + size_t(u * (side / 2))]);
    };
    // In the hole: inside the box, below it, and at its lowest.
    for (const Point2 p : {Point2{0.5f, 0.25f}, Point2{0.5f, 0.2f}, Point2{0.45f, 0.18f}, Point2{0.5f, 0.17f}})
        EXPECT_EQ(at(p.x, p.y), 255) << "at " << p.x << ", " << p.y;
    // Beyond the face, level with the hole, away from the mouth.
    EXPECT_EQ(at(0.9f, 0.2f), 0);
}

// Dark hair that falls across the face past the eyes' and the mouth's
// corners (a strand over a turned head's far cheek) leaves the skin there,
// which the area around the eyes and the mouth otherwise keeps whatever its
// colour: the skin part lay on the strand as a plate with a straight edge.
// Dark texels that only touch that area stay skin: a glasses' rim, dark
// glasses beside the eye, a beard below the mouth's corner.
TEST(SkinMaskTest, HairAcrossTheFaceLeavesItButRimsGlassesAndBeardsStay)
{
    const FaceChara chara = test::samplePhotoChara();
    struct Case {
        const char* what;
        float left, right, bottom, top; // the hair's rectangle
        Point2 probe;
        bool skin; // at the probe
    } cases[] = {
        {"a strand past the far corners", 0.575f, 0.68f, 0.0f, 1.0f, {0.62f, 0.4f}, false},
        {"a glasses' rim", 0.6f, 0.615f, 0.0f, 1.0f, {0.607f, 0.4f}, true},
        {"dark glasses beside the eye", 0.575f, 0.8f, 0.45f, 0.65f, {0.6f, 0.5f}, true},
        {"a beard below the mouth's corner", 0.575f, 0.8f, 0.0f, 0.35f, {0.59f, 0.32f}, true},
    };
    const int side = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rgba(size_t(side) * side * 4);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
                const float u = (float(x) + 0.5f) / side, v = (float(y) + 0.5f) / side;
                const bool hair = u >= c.left && u <= c.right && v >= c.bottom && v <= c.top;
                p[0] = hair ? 90 : 200, p[1] = hair ? 50 : 150, p[2] = hair ? 30 : 130, p[3] = 255;
            }
        }
        const std::vector<uint8_t> mask = skinMaskOf(chara, rgba.data(), side, side);
        ASSERT_EQ(mask.size(), size_t(side / 2) * (side / 2));
        const auto at = [&](Point2 p) {
            return int(mask[size_t(p.y * (side / 2)) * (side / 2) + size_t(p.x * (side / 2))]);
        };
        if (c.skin)
            EXPECT_EQ(at(c.probe), 255);
        else
            EXPECT_LE(at(c.probe), 32);
        // The skin beside it, nearer the nose.
        EXPECT_EQ(at({0.53f, 0.4f}), 255);
    }
}

TEST_F(FacePackageTest, OverrideFileSetsScaleAndPivot)
{
    const float d = static_cast<float>(static_cast<double>(0.6f - 0.4f) / 0.19 * 0.7);
    struct Case {
        const char* text;
        float scale, pivotZ;
    } cases[] = {
        {"3 4\n1.5 -2.0\n", 1.5f, -2.0f},
        {"0 0\n1.5 -2.0", 1.5f, -2.0f},
        {"1.5 -2.0\n", d, -d}, // the first line must hold two integers
        {"3 4\n1.5\n", d, -d}, // the second line two numbers
        {"", d, -d},
    };
    const std::string path = directory + "\\Config.txt";
    const Bytes package = makePackage(spec).join();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(test::writeFile(path, Bytes(c.text, c.text + std::strlen(c.text))));
        face = load(package);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->faceScale, c.scale);
        EXPECT_EQ(face->halfFaceScale, c.scale * 0.5f);
        EXPECT_EQ(face->headPivot[2], c.pivotZ);
        zuReleaseFacePackage(face, holders, images);
        face = nullptr;
    }
    // "<directory>/Config.txt" is not the override file.
    std::filesystem::remove(path);
    ASSERT_TRUE(test::writeFile(directory + "/Config.txt", Bytes{'1', ' ', '2', '\n', '5', ' ', '6'}));
    face = load(package);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->faceScale, d);
}

TEST_F(FacePackageTest, TruncatedPackagesAreRefusedAtEveryCut)
{
    const Package package = makePackage(spec);
    const Bytes whole = package.join();
    const std::vector<size_t> ends = package.boundaries();
    // Part index 2 is the face texture (slot 0), 3 the lips (slot 1), 4 the
    // eyelid blur (slot 17), 5 and 6 the gray images.
    struct Cut {
        size_t at;
        std::string message;
    };
    std::vector<Cut> cuts = {
        {0, "open"}, {2, "open"}, {ends[0], "open"}, {ends[0] + 100, "open"}, {ends[1] - 1, "open"}};
    const char* messages[] = {"failed to load texID[0]\n", "failed to load texID[1]\n", "failed to load texID[17]\n",
        "failed to load imgID[0]\n", "failed to load imgID[1]\n"};
    for (int part = 2; part <= 6; ++part) {
        const size_t start = ends[part - 1];
        const size_t size = package.parts[part].size();
        // At the boundary, inside the template, inside the size fields, just
        // after the header, halfway and one byte short.
        for (size_t into : {size_t(0), size_t(5), size_t(13), size_t(18), size / 2, size - 1})
            cuts.push_back({start + into, messages[part - 2]});
    }
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.at);
        os::LogCapture logged;
        ::testing::internal::CaptureStdout();
        FaceModel* refused = load(Bytes(whole.begin(), whole.begin() + cut.at));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(refused, nullptr);
        if (cut.message == "open")
            EXPECT_TRUE(logged.contains("failed to open face.zub"));
        else
            EXPECT_NE(printed.find(cut.message), std::string::npos) << printed;
        expectNothingLeft();
    }
    face = load(whole);
    EXPECT_NE(face, nullptr);
}

TEST_F(FacePackageTest, RefusesRecordsAndImagesItCannotHold)
{
    auto withPart = [](Package package, size_t index, Bytes part) {
        package.parts[index] = std::move(part);
        return package.join();
    };
    const Package good = makePackage(spec);
    test::FaceRecordSpec badMagic = spec;
    badMagic.magic = 0x12345678;
    test::FaceRecordSpec evenFlags = spec;
    evenFlags.flags = 2;
    Bytes oversized = test::buildFaceModelRecord(spec);
    oversized.resize(kModelRecordBufferSize + 16, 0);

    struct Case {
        const char* what;
        Bytes package;
        const char* printed;
    } cases[] = {
        {"record longer than its buffer", concat({lengthWord(oversized.size()), oversized, good.join()}), nullptr},
        {"length word past the end", concat({lengthWord(1u << 30), good.parts[1]}), nullptr},
        {"wrong magic", makePackage(badMagic).join(), "failed to call zuCreateFace()\n"},
        {"flags naming no kind of eyes", makePackage(evenFlags).join(), "unsupported model flags 2\n"},
        {"face texture of 256 x 256",
            withPart(
                good, 2, test::tgaImage(test::patternPixels(256, 256, 4), 256, 256, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA)),
            "failed to load texID[0]\n"},
        {"face texture of 512 x 256",
            withPart(
                good, 2, test::tgaImage(test::patternPixels(512, 256, 4), 512, 256, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA)),
            "failed to load texID[0]\n"},
        {"face texture of 24 bits",
            withPart(
                good, 2, test::tgaImage(test::patternPixels(512, 512, 3), 512, 512, TGA_FORMAT_RGB, TGA_FORMAT_RGB)),
            "failed to load texID[0]\n"},
        {"torso map of another size", withPart(good, 6, grayImage(16, 11, 0)), "failed to load imgID[1]\n"},
        {"depth map in colour",
            withPart(good, 5, test::tgaImage(test::patternPixels(16, 12, 3), 16, 12, TGA_FORMAT_RGB, TGA_FORMAT_RGB)),
            "failed to load imgID[0]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::LogCapture logged;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(load(c.package), nullptr);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (c.printed)
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        else
            EXPECT_TRUE(logged.contains("failed to open face.zub"));
        expectNothingLeft();
    }
}

TEST_F(FacePackageTest, EveryFailedAllocationReleasesEverything)
{
    const Bytes package = makePackage(spec).join();
    test::FailingHeapScope failing;
    int failures = 0;
    for (int n = 0;; ++n) {
        test::FailingHeap::remaining = n;
        ::testing::internal::CaptureStdout();
        face = load(package);
        ::testing::internal::GetCapturedStdout();
        if (face)
            break;
        ++failures;
        expectNothingLeft();
        EXPECT_TRUE(test::FailingHeap::live.empty()) << n;
    }
    // The record copy, the face's own allocations, ten holders and the mask.
    EXPECT_GT(failures, 12);
    zuReleaseFacePackage(face, holders, images);
    face = nullptr;
    EXPECT_TRUE(test::FailingHeap::live.empty());
}

TEST_F(FacePackageTest, DecodeImageRecordChecksTheBufferBeforeWriting)
{
    const Package package = makePackage(spec);
    const Bytes whole = package.join();
    const int64_t first = zuSkipModelRecord(whole.data(), whole.size());
    ASSERT_EQ(first, int64_t(package.boundaries()[1]));

    std::vector<uint8_t> plate(size_t(kSide) * kSide * 4, 0);
    int32_t width = 0, height = 0;
    EXPECT_EQ(zuDecodeImageRecord(whole.data(), whole.size(), first, plate.data(), plate.size(), &width, &height),
        int64_t(package.boundaries()[2]));
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);
    EXPECT_EQ(plate, faceTexturePixels());

    // Too small a buffer, or an image of another depth: nothing is written.
    std::vector<uint8_t> small(size_t(kSide) * kSide * 4 - 1, 0);
    EXPECT_EQ(zuDecodeImageRecord(whole.data(), whole.size(), first, small.data(), small.size(), &width, &height), -1);
    EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0));
    EXPECT_EQ(zuDecodeImageRecord(whole.data(), whole.size(), int64_t(package.boundaries()[3]), small.data(),
                  small.size(), &width, &height),
        -1);
    EXPECT_EQ(zuSkipModelRecord(whole.data(), package.boundaries()[1] - 1), -1);
}

} // namespace
} // namespace runtime
