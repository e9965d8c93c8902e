#include "runtime/lib/glasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "os/gl/gles.h"
#include "runtime/lib/face_draw_test_fixture.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_layers.h"
#include "runtime/lib/failing_heap_test_util.h"

namespace runtime {
namespace {

// A layer text of the six control points (P0 top, P1 right eye height, P2
// right mouth height, P3 bottom, P4 left mouth height, P5 left eye height).
std::string layerText(const std::vector<Point2>& points)
{
    std::string text = std::to_string(points.size()) + "\n";
    char line[64];
    for (Point2 p : points) {
        std::snprintf(line, sizeof line, "%.9g %.9g\n", p.x, p.y);
        text += line;
    }
    return text;
}

// Control points of a layer laid out like a face: eyes at 0.7, mouth at 0.4.
const std::vector<Point2> kPlainControl = {
    {0.5f, 0.95f}, {0.85f, 0.7f}, {0.8f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {0.15f, 0.7f}};

TEST(LayerTextTest, CountsOutsideSixToThirtyTwoAndShortTextsAreRefused)
{
    struct Case {
        const char* text;
        bool accepted;
        int32_t count;
    };
    const std::string six = layerText(kPlainControl);
    std::string thirtyTwo = "32\n";
    for (int k = 0; k < 32; ++k)
        thirtyTwo += "0.5 0.5\n";
    const Case cases[] = {
        {six.c_str(), true, 6},
        {thirtyTwo.c_str(), true, 32},
        {"7 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.3 1.4", true, 7},
        {"5\n0 0\n0 0\n0 0\n0 0\n0 0\n", false, 0},
        {"33\n", false, 0},
        {"-1\n", false, 0},
        {"7\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n", false, 0}, // one point short
        {"6\n0 0\n0 0\n0 x\n0 0\n0 0\n0 0\n", false, 0},
        {"", false, 0},
        {"six", false, 0},
    };
    for (const Case& c : cases) {
        LayerText text{};
        text.count = -7;
        EXPECT_EQ(parseLayerText(c.text, &text), c.accepted) << c.text;
        EXPECT_EQ(text.count, c.accepted ? c.count : -7) << c.text;
    }
    EXPECT_FALSE(parseLayerText(nullptr, nullptr));
}

TEST(LayerTextTest, DerivedValuesOfTheControlPoints)
{
    LayerText text;
    ASSERT_TRUE(parseLayerText(layerText(kPlainControl).c_str(), &text));
    LayerControl c;
    deriveLayerControl(text, &c);
    EXPECT_FLOAT_EQ(c.chinY, 0.05f);
    EXPECT_FLOAT_EQ(c.mouthY, 0.4f);
    EXPECT_FLOAT_EQ(c.eyeY, 0.7f);
    EXPECT_FLOAT_EQ(c.topY, 0.95f);
    EXPECT_FLOAT_EQ(c.centreX, 0.5f);
    EXPECT_FLOAT_EQ(c.leftMouthX, 0.2f);
    EXPECT_FLOAT_EQ(c.leftEyeX, 0.15f);
    EXPECT_FLOAT_EQ(c.rightMouthX, 0.8f);
    EXPECT_FLOAT_EQ(c.rightEyeX, 0.85f);
}

TEST(LensTest, EachSideTakesTheOutlineSoThatItFacesTheViewer)
{
    Point2 outline[kLensOutlinePoints];
    for (int k = 0; k < kLensOutlinePoints; ++k)
        outline[k] = {float(k), float(100 + k)};
    const std::vector<int> right = {0, 1, 2, 3, 4, 5, 11, 10, 9, 8, 7, 6};
    const std::vector<int> left = {5, 4, 3, 2, 1, 0, 6, 7, 8, 9, 10, 11};
    for (auto [side, order] : {std::pair{ZU_SIDE_RIGHT, right}, std::pair{ZU_SIDE_LEFT, left}}) {
        float out[2 * kLensOutlinePoints];
        getLensVertPos(outline, side, out);
        for (int k = 0; k < kLensOutlinePoints; ++k) {
            EXPECT_EQ(out[2 * k], float(order[k])) << "side " << side << " point " << k;
            EXPECT_EQ(out[2 * k + 1], float(100 + order[k])) << "side " << side << " point " << k;
        }
    }
    float out[2 * kLensOutlinePoints];
    EXPECT_DEATH(
        getLensVertPos(outline, 2, out), ::testing::HasSubstr("(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT)"));
}

class LayerTest : public test::SampleFaceTest {
protected:
    void TearDown() override
    {
        for (BeardLayer*& layer : face->layers.beard) {
            zuDeleteBeardLayer(layer);
            layer = nullptr;
        }
        for (HairLayer*& layer : face->layers.hair) {
            zuDeleteHairLayer(layer, nullptr);
            layer = nullptr;
        }
        test::SampleFaceTest::TearDown();
    }

    FaceAnchors anchors()
    {
        FaceAnchors a{};
        EXPECT_TRUE(computeFaceAnchors(face, &a));
        return a;
    }

    // Control points at the face's anchors: the beard and hair fits then map
    // every point onto itself.
    std::string anchoredText()
    {
        const FaceAnchors a = anchors();
        const float top = a.eyeY + a.yExtension * (a.eyeY - a.chinY);
        return layerText({{a.centreX, top}, {a.x1, a.eyeY}, {a.x2, a.mouthY}, {a.centreX, a.chinY}, {a.x3, a.mouthY},
            {a.x4, a.eyeY}});
    }

    BeardLayer* attachedBeard(int32_t slot, const std::string& text)
    {
        BeardLayer* layer = createBeardLayerFromText(text.c_str());
        EXPECT_NE(layer, nullptr);
        if (layer) {
            layer->texture = &layerTexture;
            EXPECT_EQ(zuAttachBeardLayer(slot, face, layer), 1);
        }
        return layer;
    }

    HairLayer* attachedHair(int32_t slot, const std::string& text, const std::vector<uint8_t>& depth,
        const uint8_t* follow = nullptr, int32_t followSize = 0)
    {
        // `depth` is a square map.
        const int32_t side = int32_t(std::lround(std::sqrt(double(depth.size()))));
        HairLayer* layer = zuCreateHairZS(text.c_str(), depth.data(), side, followSize);
        EXPECT_NE(layer, nullptr);
        if (!layer)
            return nullptr;
        layer->texture = &layerTexture;
        if (follow) {
            layer->followMap = static_cast<uint8_t*>(zuMalloc(size_t(followSize) * followSize));
            std::memcpy(layer->followMap, follow, size_t(followSize) * followSize);
            layer->hasFollowMap = 1;
        }
        EXPECT_EQ(zuAttachHairLayer(slot, face, layer), 1);
        return layer;
    }

    // The name the attached test layers draw with (no GL texture behind it).
    TextureId layerTexture = 4242;

    static size_t vertices() { return size_t(gridVertexCount()); }
    static float restX(size_t v) { return faceGrid.columnPositions[v % (faceGrid.columns + 1)]; }
    static float restY(size_t v) { return faceGrid.rowPositions[v / (faceGrid.columns + 1)]; }
};

TEST_F(LayerTest, JawLineCrossingsOfTheSampleFace)
{
    const FaceAnchors a = anchors();
    EXPECT_NEAR(a.chinY, 0.47f - 0.37f * std::cos(std::numbers::pi_v<float> / 14), 1e-5f);
    EXPECT_NEAR(a.mouthY, 0.306f, 1e-5f);
    EXPECT_FLOAT_EQ(a.eyeY, 0.55f);
    EXPECT_FLOAT_EQ(a.centreX, 0.5f);
    // Down the right side, then up the left one, about where the head ellipse
    // meets the eye and mouth heights.
    const float atEyes = 0.27f * std::sqrt(1 - std::pow(0.08f / 0.37f, 2.0f));
    const float atMouth = 0.27f * std::sqrt(1 - std::pow(0.164f / 0.37f, 2.0f));
    EXPECT_NEAR(a.x1, 0.5f + atEyes, 0.01f);
    EXPECT_NEAR(a.x2, 0.5f + atMouth, 0.01f);
    EXPECT_NEAR(a.x3, 0.5f - atMouth, 0.01f);
    EXPECT_NEAR(a.x4, 0.5f - atEyes, 0.01f);
    EXPECT_EQ(a.xScale, 1.0f);
    EXPECT_FLOAT_EQ(a.yExtension, 1.1f);
    EXPECT_EQ(a.xOffset, 0.0f);
    EXPECT_EQ(a.yOffset, 0.0f);
}

// A face tilted in its photo has the anchors of the same face standing
// level: its heights and sides are taken with its eye line turned level.
// Fitted on the photo's own axes, the tilted face's sides met a layer's
// picture at the wrong heights and the picture slid off the face.
TEST_F(LayerTest, ATiltedFaceHasTheAnchorsOfTheSameFaceStandingLevel)
{
    const FaceAnchors level = anchors();
    const FaceChara original = face->chara;
    const float turn = 0.28f; // radians, about 16 degrees
    const Point2 pivot = {level.centreX, level.eyeY};
    const auto turned = [&](Point2 p) {
        const float dx = p.x - pivot.x, dy = p.y - pivot.y;
        return Point2{
            pivot.x + std::cos(turn) * dx - std::sin(turn) * dy, pivot.y + std::sin(turn) * dx + std::cos(turn) * dy};
    };
    FaceChara& chara = face->chara;
    for (CharaSegment* segment : {&chara.segment[CHARA_FACE_OUTLINE], &chara.segment[CHARA_MOUTH]})
        for (int32_t k = 0; k < segment->num; ++k)
            segment->points[k] = turned(segment->points[k]);
    chara.rEyeCentre = turned(chara.rEyeCentre);
    chara.lEyeCentre = turned(chara.lEyeCentre);
    chara.mouthCentre = turned(chara.mouthCentre);
    const FaceAnchors tilted = anchors();
    face->chara = original;

    EXPECT_NEAR(tilted.tiltCos, std::cos(turn), 1e-5f);
    EXPECT_NEAR(tilted.tiltSin, std::sin(turn), 1e-5f);
    EXPECT_NEAR(tilted.centreX, level.centreX, 1e-5f);
    EXPECT_NEAR(tilted.eyeY, level.eyeY, 1e-5f);
    EXPECT_NEAR(tilted.chinY, level.chinY, 1e-4f);
    EXPECT_NEAR(tilted.mouthY, level.mouthY, 1e-4f);
    // The crossings are sampled along the curve a hundredth of a segment
    // apart.
    for (auto [a, b] : {std::pair{tilted.x1, level.x1}, std::pair{tilted.x2, level.x2}, std::pair{tilted.x3, level.x3},
             std::pair{tilted.x4, level.x4}})
        EXPECT_NEAR(a, b, 0.004f);
    const Point2 back = unlevelledPoint(tilted, levelledPoint(tilted, {0.3f, 0.8f}));
    EXPECT_NEAR(back.x, 0.3f, 1e-6f);
    EXPECT_NEAR(back.y, 0.8f, 1e-6f);
}

// A picture that gives its eyes and mouth (points 6 to 8 of its text) has
// them laid on the face's own, wherever the sides' fit would put them: the
// beard's texture coordinates at the face's eye centres and mouth centre
// are the picture's. A text without them keeps the sides' fit.
TEST_F(LayerTest, ABeardPicturesEyesAndMouthLandOnTheFaces)
{
    const FaceAnchors a = anchors();
    const float top = a.eyeY + a.yExtension * (a.eyeY - a.chinY);
    const std::vector<Point2> control = {
        {a.centreX, top}, {a.x1, a.eyeY}, {a.x2, a.mouthY}, {a.centreX, a.chinY}, {a.x3, a.mouthY}, {a.x4, a.eyeY}};
    std::vector<Point2> featured = control;
    const Point2 pictured[3] = {{0.6f, 0.62f}, {0.37f, 0.58f}, {0.52f, 0.33f}};
    featured.insert(featured.end(), std::begin(pictured), std::end(pictured));
    BeardLayer* layer = attachedBeard(0, layerText(featured));
    ASSERT_NE(layer, nullptr);
    // The fitted coordinates at a face point, bilinear within its grid cell.
    const auto fittedAt = [&](Point2 p) {
        const int32_t columns = faceGrid.columns;
        const int32_t j = getXIndex(p.x), i = getYIndex(p.y);
        const float s =
            (p.x - faceGrid.columnPositions[j]) / (faceGrid.columnPositions[j + 1] - faceGrid.columnPositions[j]);
        const float t = (p.y - faceGrid.rowPositions[i]) / (faceGrid.rowPositions[i + 1] - faceGrid.rowPositions[i]);
        const auto at = [&](const float* values, int32_t r, int32_t c) { return values[r * (columns + 1) + c]; };
        const auto mixed = [&](const float* values) {
            return (1 - s) * (1 - t) * at(values, i, j) + s * (1 - t) * at(values, i, j + 1) +
                (1 - s) * t * at(values, i + 1, j) + s * t * at(values, i + 1, j + 1);
        };
        return Point2{mixed(layer->u), mixed(layer->v)};
    };
    const Point2 features[3] = {face->chara.rEyeCentre, face->chara.lEyeCentre, face->chara.mouthCentre};
    for (int k = 0; k < 3; ++k) {
        const Point2 uv = fittedAt(features[k]);
        EXPECT_NEAR(uv.x, pictured[k].x, 0.01f) << "feature " << k;
        EXPECT_NEAR(uv.y, pictured[k].y, 0.01f) << "feature " << k;
    }
    // Without features the sides' fit stands: every vertex at its own place.
    BeardLayer* plain = attachedBeard(1, layerText(control));
    ASSERT_NE(plain, nullptr);
    for (size_t v = 0; v < vertices(); ++v)
        ASSERT_NEAR(plain->u[v], restX(v), 1e-5f) << "vertex " << v;
}

TEST_F(LayerTest, BeardControlPointsAtTheAnchorsMapEveryVertexToItsOwnX)
{
    BeardLayer* layer = attachedBeard(0, anchoredText());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(face->layers.beard[0], layer);
    for (size_t v = 0; v < vertices(); ++v) {
        ASSERT_NEAR(layer->u[v], restX(v), 1e-5f) << "vertex " << v;
        // With the heights at the anchors too, v = y.
        ASSERT_NEAR(layer->v[v], restY(v), 1e-5f) << "vertex " << v;
        // The mesh draws the image at the fitted coordinates.
        ASSERT_EQ(layer->mesh->texCoords[2 * v], layer->u[v]);
        ASSERT_EQ(layer->mesh->texCoords[2 * v + 1], layer->v[v]);
    }
}

TEST_F(LayerTest, HairControlPointsAtTheAnchorsPlaceEveryVertexOnItself)
{
    const std::vector<uint8_t> depth(64, 255);
    HairLayer* layer = attachedHair(2, anchoredText(), depth);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(face->layers.hair[2], layer);
    for (size_t v = 0; v < vertices(); ++v) {
        ASSERT_NEAR(layer->faceX[v], restX(v), 1e-5f) << "vertex " << v;
        ASSERT_NEAR(layer->faceY[v], restY(v), 1e-5f) << "vertex " << v;
        // A white depth map stands a whole face scale in front.
        ASSERT_FLOAT_EQ(layer->depth[v], face->faceScale);
    }
}

// Without a follow map the torso factor map says how far the hair follows
// the head: fully on the head, not at all beside it; with one, the map does.
TEST_F(LayerTest, HairFollowsTheHeadAsTheTorsoMapOrItsFollowMapSays)
{
    const std::string text = anchoredText();
    const std::vector<uint8_t> depth(64, 0);
    HairLayer* torso = attachedHair(0, text, depth);
    ASSERT_NE(torso, nullptr);
    const std::vector<uint8_t> follow(16, 51);
    HairLayer* mapped = attachedHair(1, text, depth, follow.data(), 4);
    ASSERT_NE(mapped, nullptr);
    for (size_t v = 0; v < vertices(); ++v) {
        const float r = test::sample::headRadius(restX(v), restY(v));
        if (r < 0.85) {
            ASSERT_NEAR(torso->follow[v], 1.0f, 1e-5f) << "vertex " << v;
        } else if (r > 1.2) {
            ASSERT_NEAR(torso->follow[v], 0.0f, 1e-5f) << "vertex " << v;
        }
        ASSERT_NEAR(mapped->follow[v], 0.2f, 1e-6f) << "vertex " << v;
        ASSERT_FLOAT_EQ(torso->depth[v], -face->faceScale);
    }
}

// The beard's maps are sampled at each vertex's texture coordinate: depth
// within +-scale, follow and deformation weights within [0, 1].
TEST_F(LayerTest, BeardMapsAreSampledAtTheTextureCoordinates)
{
    BeardLayer* layer = createBeardLayerFromText(anchoredText().c_str());
    ASSERT_NE(layer, nullptr);
    // Left half 0, right half 255, across u.
    std::vector<uint8_t> halves(2 * 2);
    halves[1] = halves[3] = 255;
    ASSERT_EQ(setBeardMap(layer, BEARD_MAP_DEPTH, 2, 2, halves.data(), 0.25f), 1);
    ASSERT_EQ(setBeardMap(layer, BEARD_MAP_FOLLOW, 2, 2, halves.data(), 1.0f), 1);
    const std::vector<uint8_t> quarter(9, 64);
    ASSERT_EQ(setBeardFollowMap(layer, quarter.data(), 3, 3), 1);
    ASSERT_EQ(zuAttachBeardLayer(1, face, layer), 1);
    for (size_t v = 0; v < vertices(); ++v) {
        const bool rightHalf = layer->u[v] >= 0.5f;
        ASSERT_FLOAT_EQ(layer->maps[BEARD_MAP_DEPTH].values[v], rightHalf ? 0.25f : -0.25f);
        ASSERT_FLOAT_EQ(layer->maps[BEARD_MAP_FOLLOW].values[v], rightHalf ? 1.0f : 0.0f);
        ASSERT_FLOAT_EQ(layer->follow[v], 64 / 255.0f);
    }
    EXPECT_EQ(layer->followMapSize, 3);
}

// A beard whose picture shows something only in its lower half is drawn
// without the cells that see nothing but its empty upper half.
TEST_F(LayerTest, BeardCellsThatSeeOnlyEmptyPictureAreNotDrawn)
{
    constexpr int kSide = 64;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 0);
    for (size_t k = 0; k < rgba.size() / 2; k += 4)
        rgba[k + 3] = 200; // rows 0 to 31: the lower half
    TextureId holder = kNoTexture;
    BeardLayer* layer = zuCreateBeardLayer(
        kSide, kSide, 0, rgba.data(), nullptr, 0, 0, anchoredText().c_str(), &holder, runtimeRenderContext);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(zuAttachBeardLayer(1, face, layer), 1);
    const int32_t columns = faceGrid.columns;
    const GridMesh* mesh = layer->mesh;
    EXPECT_GT(mesh->drawnIndexCount, 0);
    EXPECT_LT(mesh->drawnIndexCount, columns * faceGrid.rows * 6);
    // Every drawn cell reaches the lower half (v below 0.5 plus a block).
    std::vector<bool> drawn(size_t(columns * faceGrid.rows), false);
    for (int32_t k = 0; k < mesh->drawnIndexCount; k += 6) {
        const int32_t corner = *std::min_element(mesh->indices + k, mesh->indices + k + 6);
        drawn[size_t((corner / (columns + 1)) * columns + corner % (columns + 1))] = true;
    }
    for (int32_t i = 0; i < faceGrid.rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            float v0 = 2;
            for (int32_t corner = 0; corner < 4; ++corner)
                v0 = std::min(v0, layer->v[(i + corner / 2) * (columns + 1) + j + corner % 2]);
            if (v0 < 0.4f) {
                EXPECT_TRUE(drawn[size_t(i * columns + j)]) << i << " " << j;
            }
            if (v0 > 0.6f) {
                EXPECT_FALSE(drawn[size_t(i * columns + j)]) << i << " " << j;
            }
        }
    }
}

// A width x height RGBA picture (rows top first) empty but for a ring one
// texel wide: the hardest case for the margin of the linear filter when
// cells that see nothing are left out.
std::vector<uint8_t> ringPicture(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    const double texel = 1.0 / std::min(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot((x + 0.5) / width - 0.5, (y + 0.5) / height - 0.4);
            if (std::fabs(r - 0.3) < 0.5 * texel) {
                uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = 250, p[1] = 40, p[2] = 90, p[3] = 255;
            }
        }
    }
    return rgba;
}

// Leaving out the beard cells that see nothing changes no pixel, whether the
// picture has fewer texels a side than the coverage map has blocks, as many,
// or more.
TEST_F(LayerTest, LeftOutBeardCellsChangeNoPixel)
{
    struct Picture {
        int width;
        int height;
    };
    face->motion.headRotation[1] = 12.0f;
    for (const Picture& picture : {Picture{40, 40}, Picture{128, 128}, Picture{300, 90}}) {
        SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height);
        const std::vector<uint8_t> rgba = ringPicture(picture.width, picture.height);
        TextureId holder = kNoTexture;
        BeardLayer* layer = zuCreateBeardLayer(picture.width, picture.height, 0, rgba.data(), nullptr, 0, 0,
            anchoredText().c_str(), &holder, runtimeRenderContext);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(zuAttachBeardLayer(1, face, layer), 1);
        const int32_t culled = layer->mesh->drawnIndexCount;
        const os::GLSurface* frame = drawAndPresent(0, 0, kViewSide, kViewSide);
        ASSERT_NE(frame, nullptr);
        const std::vector<uint8_t> drawn = frame->pixels;

        layer->coverage.known = 0;
        ASSERT_EQ(zuAttachBeardLayer(1, face, layer), 1);
        ASSERT_EQ(layer->mesh->drawnIndexCount, faceGrid.columns * faceGrid.rows * 6);
        EXPECT_LT(culled, layer->mesh->drawnIndexCount / 2);
        frame = drawAndPresent(0, 0, kViewSide, kViewSide);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->pixels == drawn);

        face->layers.beard[1] = nullptr;
        zuDeleteBeardLayerWithTexture(layer, &holder);
    }
}

// The same for a hair layer, drawn in the face's overlay mesh: only the
// cells that see its picture, with the pixels of the whole mesh.
TEST_F(LayerTest, LeftOutHairCellsChangeNoPixel)
{
    constexpr int kSide = 96;
    const std::vector<uint8_t> rgba = ringPicture(kSide, kSide);
    std::vector<uint8_t> rgb, alpha;
    for (size_t k = 0; k < rgba.size(); k += 4) {
        rgb.insert(rgb.end(), &rgba[k], &rgba[k] + 3);
        alpha.push_back(rgba[k + 3]);
    }
    const std::vector<uint8_t> depth(16 * 16, 128);
    TextureId holder = kNoTexture;
    HairLayer* layer = zuCreateHairLayer(kSide, 16, 0, 0, rgb.data(), alpha.data(), depth.data(), nullptr,
        anchoredText().c_str(), &holder, runtimeRenderContext);
    ASSERT_NE(layer, nullptr);
    face->motion.headRotation[1] = 12.0f;
    ASSERT_EQ(zuAttachHairLayer(1, face, layer), 1);
    const int32_t all = faceGrid.columns * faceGrid.rows * 6;
    EXPECT_GT(layer->cellIndexCount, 0);
    EXPECT_LT(layer->cellIndexCount, all / 2);
    const os::GLSurface* frame = drawAndPresent(0, 0, kViewSide, kViewSide);
    ASSERT_NE(frame, nullptr);
    const std::vector<uint8_t> drawn = frame->pixels;

    layer->coverage.known = 0;
    ASSERT_EQ(zuAttachHairLayer(1, face, layer), 1);
    EXPECT_EQ(layer->cellIndices, nullptr);
    frame = drawAndPresent(0, 0, kViewSide, kViewSide);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->pixels == drawn);
    face->layers.hair[1] = nullptr;
    zuDeleteHairLayer(layer, &holder);
}

TEST_F(LayerTest, ATextureSlotOtherThanZeroIsRefused)
{
    BeardLayer* beard = createBeardLayerFromText(anchoredText().c_str());
    HairLayer* hair = zuCreateHairZS(anchoredText().c_str(), std::vector<uint8_t>(4).data(), 2, 0);
    ASSERT_NE(beard, nullptr);
    ASSERT_NE(hair, nullptr);
    TextureId first = 5;
    TextureId second = 6;
    ASSERT_EQ(setBeardLayerTexture(beard, 0, &first), 1);
    ASSERT_EQ(setHairLayerTexture(hair, 0, &first), 1);
    for (int32_t slot : {1, -1, 2}) {
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(setBeardLayerTexture(beard, slot, &second), 0) << slot;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(setHairLayerTexture(hair, slot, &second), 0) << slot;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
    }
    EXPECT_EQ(beard->texture, &first);
    EXPECT_EQ(hair->texture, &first);
    beard->texture = nullptr;
    zuDeleteBeardLayer(beard);
    zuDeleteHairLayer(hair, nullptr);
}

// Control points that would divide by zero in the hair placement, and faces
// whose jaw line or anchors cannot carry a layer, fail the attach and leave
// the slot as it was.
TEST_F(LayerTest, DegenerateControlPointsOrAnchorsFailTheAttach)
{
    const FaceAnchors a = anchors();
    const std::vector<uint8_t> depth(4, 128);
    struct HairCase {
        const char* what;
        std::vector<Point2> points;
    };
    const HairCase hairCases[] = {
        {"mouth height at the chin",
            {{0.5f, 0.95f}, {0.85f, 0.7f}, {0.8f, 0.05f}, {0.5f, 0.05f}, {0.2f, 0.05f}, {0.15f, 0.7f}}},
        {"eye height at the mouth",
            {{0.5f, 0.95f}, {0.85f, 0.4f}, {0.8f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {0.15f, 0.4f}}},
        {"top at the eye height",
            {{0.5f, 0.7f}, {0.85f, 0.7f}, {0.8f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {0.15f, 0.7f}}},
        {"right mouth x at the centre",
            {{0.5f, 0.95f}, {0.85f, 0.7f}, {0.5f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {0.15f, 0.7f}}},
        {"right side crossing the centre",
            {{0.5f, 0.95f}, {0.3f, 0.7f}, {0.8f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {0.15f, 0.7f}}},
        {"left eye x at the centre",
            {{0.5f, 0.95f}, {0.85f, 0.7f}, {0.8f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {0.5f, 0.7f}}},
        {"not a number", {{0.5f, 0.95f}, {0.85f, 0.7f}, {0.8f, 0.4f}, {0.5f, 0.05f}, {0.2f, 0.4f}, {NAN, 0.7f}}},
    };
    HairLayer* kept = attachedHair(0, anchoredText(), depth);
    for (const HairCase& c : hairCases) {
        HairLayer* layer = zuCreateHairZS(layerText(c.points).c_str(), depth.data(), 2, 0);
        ASSERT_NE(layer, nullptr) << c.what;
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(zuAttachHairLayer(0, face, layer), 0) << c.what;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT) << c.what;
        EXPECT_EQ(face->layers.hair[0], kept) << c.what;
        zuDeleteHairLayer(layer, nullptr);
    }

    // Faces: a jaw line too short for its chin, a mouth on the chin's height.
    const FaceChara original = face->chara;
    const auto shortJaw = [](FaceChara& chara) { chara.segment[CHARA_FACE_OUTLINE].num = 7; };
    const auto mouthOnChin = [&a](FaceChara& chara) {
        for (int k = 0; k < 5; ++k)
            chara.segment[CHARA_MOUTH].points[k].y = a.chinY;
    };
    const auto flatJaw = [](FaceChara& chara) {
        for (Point2& p : chara.segment[CHARA_FACE_OUTLINE].points)
            p.y = 0.2f;
    };
    BeardLayer* beard = createBeardLayerFromText(layerText(kPlainControl).c_str());
    HairLayer* hair = zuCreateHairZS(layerText(kPlainControl).c_str(), depth.data(), 2, 0);
    ASSERT_NE(beard, nullptr);
    ASSERT_NE(hair, nullptr);
    for (const auto& damage : {std::function<void(FaceChara&)>(shortJaw), std::function<void(FaceChara&)>(mouthOnChin),
             std::function<void(FaceChara&)>(flatJaw)}) {
        face->chara = original;
        damage(face->chara);
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(zuAttachBeardLayer(3, face, beard), 0);
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_MODEL);
        EXPECT_EQ(face->layers.beard[3], nullptr);
    }
    // The hair placement does not divide by the face's heights: only a face
    // without a usable jaw line refuses it.
    face->chara = original;
    shortJaw(face->chara);
    EXPECT_EQ(zuAttachHairLayer(5, face, hair), 0);
    EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_MODEL);
    EXPECT_EQ(face->layers.hair[5], nullptr);
    face->chara = original;
    zuDeleteBeardLayer(beard);
    zuDeleteHairLayer(hair, nullptr);

    // Attaching null empties the slot.
    EXPECT_EQ(zuAttachHairLayer(0, face, nullptr), 1);
    EXPECT_EQ(face->layers.hair[0], nullptr);
    zuDeleteHairLayer(kept, nullptr);
}

TEST_F(LayerTest, CreatorsRefuseUnusableInput)
{
    const std::string good = layerText(kPlainControl);
    const std::vector<uint8_t> bytes(64, 1);
    runtimeErrorCode = ZU_ERROR_NONE;
    EXPECT_EQ(createBeardLayerFromText("5\n0 0\n0 0\n0 0\n0 0\n0 0\n"), nullptr);
    EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(zuCreateHairZS("40\n", bytes.data(), 8, 0), nullptr);
    EXPECT_EQ(zuCreateHairZS(good.c_str(), nullptr, 8, 0), nullptr);
    EXPECT_EQ(zuCreateHairZS(good.c_str(), bytes.data(), 1, 0), nullptr);

    BeardLayer* layer = createBeardLayerFromText(good.c_str());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->alpha, 1.0f);
    EXPECT_EQ(layer->followMapSize, kDefaultFollowMapSize);
    struct FollowCase {
        const uint8_t* bytes;
        int32_t width, height;
    };
    for (const FollowCase& c :
        {FollowCase{bytes.data(), 4, 2}, FollowCase{bytes.data(), 1, 1}, FollowCase{nullptr, 4, 4}}) {
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(setBeardFollowMap(layer, c.bytes, c.width, c.height), 0) << c.width << "x" << c.height;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
    }
    for (int32_t index : {-1, 3}) {
        EXPECT_EQ(setBeardMap(layer, index, 2, 2, bytes.data(), 1.0f), 0);
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
    }
    EXPECT_EQ(setBeardMap(layer, 0, 0, 2, bytes.data(), 1.0f), 0);
    EXPECT_EQ(layer->hasFollowMap, 0);
    EXPECT_EQ(layer->maps[0].bytes, nullptr);
    zuDeleteBeardLayer(layer);
}

// Every allocation of a creator may fail: the creator then reports error 3
// and leaves nothing allocated.
TEST_F(LayerTest, EveryFailedAllocationOfTheCreatorsLeavesNothing)
{
    const std::string text = layerText(kPlainControl);
    const std::vector<uint8_t> bytes(64, 1);
    const std::vector<std::function<bool()>> creators = {
        [&] {
            BeardLayer* layer = createBeardLayerFromText(text.c_str());
            const bool made = layer && setBeardFollowMap(layer, bytes.data(), 8, 8) &&
                setBeardMap(layer, 2, 8, 8, bytes.data(), 1.0f);
            zuDeleteBeardLayer(layer);
            return made;
        },
        [&] {
            HairLayer* layer = zuCreateHairZS(text.c_str(), bytes.data(), 8, 8);
            zuDeleteHairLayer(layer, nullptr);
            return layer != nullptr;
        },
    };
    for (size_t c = 0; c < creators.size(); ++c) {
        for (int k = 0;; ++k) {
            test::FailingHeapScope scope;
            test::FailingHeap::live.clear();
            test::FailingHeap::remaining = k;
            runtimeErrorCode = ZU_ERROR_NONE;
            const bool made = creators[c]();
            EXPECT_TRUE(test::FailingHeap::live.empty()) << "creator " << c << " allocation " << k;
            if (made)
                break;
            EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NO_MEMORY) << "creator " << c << " allocation " << k;
        }
    }
}

// Beards are drawn 20 in front of the face and each slot 0.01 further: the
// beard of slot 3 lies 0.03 in front of the same beard in slot 0.
TEST_F(LayerTest, BeardSlotsAreDrawnTwentyInFrontAndAHundredthApart)
{
    const std::string text = anchoredText();
    BeardLayer* slot0 = attachedBeard(0, text);
    BeardLayer* slot3 = attachedBeard(3, text);
    ASSERT_NE(slot0, nullptr);
    ASSERT_NE(slot3, nullptr);
    restGrid();
    identityModelMatrix();
    startLog();
    drawBeardLayer(slot0, face, 0);
    drawBeardLayer(slot3, face, 3);
    const std::vector<GLCallRecord> draws = log.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].mesh, slot0->mesh);
    EXPECT_EQ(draws[1].mesh, slot3->mesh);
    EXPECT_FALSE(draws[0].depthTest);
    EXPECT_EQ(draws[0].color[3], 1.0f);
    for (size_t v = 0; v < vertices(); ++v) {
        // Under the identity pose a vertex keeps its place; its depth is the
        // face's depth where it follows the head, 9.021417 further back where
        // it does not.
        const float w = face->vertices.maskWeights[v];
        const float z = face->vertices.maps[0][v];
        const double faceZ = w * z + (1.0 - w) * (z - kModelDepthOffset);
        ASSERT_NEAR(slot0->mesh->vertices[3 * v], toProjection(restX(v)), 1e-5f);
        ASSERT_NEAR(slot0->mesh->vertices[3 * v + 1], toProjection(restY(v)), 1e-5f);
        ASSERT_NEAR(slot0->mesh->vertices[3 * v + 2], faceZ + 20.0, 1e-4) << "vertex " << v;
        ASSERT_NEAR(slot3->mesh->vertices[3 * v + 2] - slot0->mesh->vertices[3 * v + 2], 0.03f, 1e-5f);
    }
}

TEST_F(LayerTest, BeardDepthTestAndAlphaAreTheLayers)
{
    BeardLayer* layer = attachedBeard(0, anchoredText());
    ASSERT_NE(layer, nullptr);
    layer->depthTest = 1;
    layer->alpha = 0.25f;
    TextureId name = 77;
    layer->texture = &name;
    startLog();
    ASSERT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
    const std::vector<GLCallRecord> draws = log.draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().mesh, layer->mesh);
    EXPECT_TRUE(draws.back().depthTest);
    EXPECT_EQ(draws.back().color[3], 0.25f);
    EXPECT_EQ(draws.back().texture, 77);
    // A hidden layer (a faded-out parts set) is not drawn at all.
    layer->alpha = 0.0f;
    startLog();
    ASSERT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
    for (const GLCallRecord& draw : log.draws())
        EXPECT_NE(draw.mesh, layer->mesh);
    layer->texture = nullptr;
}

// What is drawn after the face (the particles) modulates its textures by its
// colours, as GL starts, also when the face's last draw was a white layer.
TEST_F(LayerTest, AFrameEndingInAWhiteLayerLeavesTheTexturesModulated)
{
    BeardLayer* layer = attachedBeard(0, anchoredText());
    ASSERT_NE(layer, nullptr);
    layer->alpha = 1.0f;
    startLog();
    ASSERT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
    const std::vector<GLCallRecord> draws = log.draws();
    ASSERT_FALSE(draws.empty());
    ASSERT_EQ(draws.back().mesh, layer->mesh);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
}

// A hair vertex that does not follow the head stays at its place on the
// face 9.021417 behind; one that does moves with the pose.
TEST_F(LayerTest, HairIsDrawnInTheOverlayMeshUnderTheHeadPose)
{
    const std::vector<uint8_t> depth(64, 255);
    const std::vector<uint8_t> still(16, 0);
    HairLayer* layer = attachedHair(0, anchoredText(), depth, still.data(), 4);
    ASSERT_NE(layer, nullptr);
    layer->alpha = 0.5f;
    setModelMatrix(0, 0, 0, 0, 30, 0, 0.3f, 0, kModelDepthOffset);
    float before[16];
    getModelMatrix(before);
    startLog();
    drawHairLayer(layer, face);
    const std::vector<GLCallRecord> draws = log.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].mesh, face->faceOverlayMesh);
    EXPECT_FALSE(draws[0].depthTest);
    EXPECT_EQ(draws[0].color[3], 0.5f);
    float after[16];
    getModelMatrix(after);
    EXPECT_EQ(std::vector<float>(before, before + 16), std::vector<float>(after, after + 16));
    const float* drawn = face->faceOverlayMesh->vertices;
    for (size_t v = 0; v < vertices(); ++v) {
        ASSERT_NEAR(drawn[3 * v], toProjection(restX(v)), 1e-5f);
        ASSERT_NEAR(drawn[3 * v + 2], face->faceScale - kModelDepthOffset, 1e-5f);
    }

    std::fill_n(layer->follow, vertices(), 1.0f);
    drawHairLayer(layer, face);
    for (size_t v = 0; v < vertices(); ++v) {
        const float X = toProjection(restX(v));
        const float Y = toProjection(restY(v));
        ASSERT_NEAR(drawn[3 * v], before[0] * X + before[4] * Y + before[8] * face->faceScale + before[12], 1e-5f);
    }
}

TEST_F(LayerTest, GlassesDrawBackFrameLensesAndFrontFrame)
{
    GlassesLayer glasses{};
    TextureId frame[2] = {9001, 9002};
    TextureId reflection = 9003;
    glasses.textures[0] = &frame[0];
    glasses.textures[1] = &frame[1];
    glasses.backFrameMesh = createGridMesh(runtimeRenderContext, 4, 1, false);
    glasses.frontFrameMesh = createGridMesh(runtimeRenderContext, 4, 1, false);
    for (GridMesh*& lens : glasses.lensMeshes)
        lens = createGridMesh(runtimeRenderContext, 5, 1, false);
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        const float sign = side == ZU_SIDE_RIGHT ? 1.0f : -1.0f;
        for (int k = 0; k < 6; ++k) {
            glasses.lensOutlines[side][k] = {sign * (0.1f + 0.1f * k), 0.2f};
            glasses.lensOutlines[side][6 + k] = {sign * (0.1f + 0.1f * k), -0.1f};
        }
    }
    face->layers.glasses = &glasses;
    for (bool withReflection : {false, true}) {
        glasses.lensReflection = withReflection ? &reflection : nullptr;
        startLog();
        ASSERT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
        std::vector<std::pair<const GridMesh*, int32_t>> glassesDraws;
        for (const GLCallRecord& draw : log.draws()) {
            if (draw.texture >= 9001 && draw.texture <= 9003)
                glassesDraws.emplace_back(draw.mesh, draw.texture);
        }
        std::vector<std::pair<const GridMesh*, int32_t>> expected = {{glasses.backFrameMesh, 9001}};
        for (GridMesh* lens : glasses.lensMeshes) {
            expected.emplace_back(lens, 9001);
            if (withReflection)
                expected.emplace_back(lens, 9003);
        }
        expected.emplace_back(glasses.frontFrameMesh, 9002);
        EXPECT_EQ(glassesDraws, expected) << (withReflection ? "with" : "without") << " reflection";
    }
    // The left lens runs from the nose outward along its top first.
    const float* left = glasses.lensMeshes[ZU_SIDE_LEFT]->vertices;
    EXPECT_FLOAT_EQ(left[0], -0.6f);
    EXPECT_FLOAT_EQ(left[3 * 6], -0.1f);
    face->layers.glasses = nullptr;
    for (GridMesh* mesh :
        {glasses.backFrameMesh, glasses.frontFrameMesh, glasses.lensMeshes[0], glasses.lensMeshes[1]}) {
        freeGridMesh(runtimeRenderContext, mesh);
        zuFree(mesh);
    }
}

} // namespace
} // namespace runtime
