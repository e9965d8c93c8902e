// Skin parts on tilted and turned faces: each photo is made into a face as
// the application makes it and drawn at rest with and without a skin of the
// bundle (the pale corpse wash, which covers the whole face), the pixels the
// skin changes being its own. Around each eye the skin must come right up
// to the opening, and it must leave the lips and only the lips bare: fitted
// as if every face stood level with a face's reference proportions, its own
// holes for the eyes and the mouth missed them, leaving a ring of the
// photo's skin around an eye (a pale disc) and a band beside the lips.
// Nor may a skin reach past the face's outline onto the wall or the hair
// beside a turned or small face.

#include "runtime/platform/face_package.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/skin_colour.h"
#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"
#include "tools/facedraw/item_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

using e2e::Bytes;

constexpr int kSkinFrameSide = 512;
// A pixel is the skin's where one of its channels changes by more than this.
constexpr int kSkinChange = 6;

// How much a pixel changed: the most any of its channels did.
int colourChange(const uint8_t* a, const uint8_t* b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

struct SkinCase {
    const char* photo;
    const char* landmarks;
    const char* what;
};

void PrintTo(const SkinCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class SkinParts : public e2e::PhotoFace, public ::testing::WithParamInterface<SkinCase> {
protected:
    // The face drawn at rest, bare and wearing the bundle's skin `item`.
    void drawBareAndWearing(const char* item, Bytes& bare, Bytes& wearing, runtime::FaceChara& chara)
    {
        drawDetected(
            GetParam().photo, kSkinFrameSide, [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
                bare = drawWithLids(view, face, kSkinFrameSide, 0);
                runtime::currentFace = face;
                std::string error;
                const auto folder = os::Bundle::main().root() / "hgitem_dll" / item;
                EXPECT_TRUE(facedraw::putItemsOnFace({folder.string()}, error)) << error;
                wearing = drawWithLids(view, face, kSkinFrameSide, 0);
                facedraw::removeItemsFromFace();
                runtime::currentFace = nullptr;
                chara = face->chara;
            });
    }

    // The face bare and wearing the bundle's pale corpse skin (which covers
    // the whole face), with the photo's reference points.
    struct Worn {
        Bytes bare, wearing;
        runtime::FaceChara chara{};
        std::vector<facegen::PhotoPoint> reference;
        facegen::PhotoPoint key[3];
    };

    void wearPaleSkin(Worn& worn)
    {
        ASSERT_NO_FATAL_FAILURE(drawBareAndWearing("skin00002", worn.bare, worn.wearing, worn.chara));
        worn.reference = e2e::readReferencePoints(GetParam().landmarks);
        ASSERT_EQ(worn.reference.size(), 68u);
        ASSERT_TRUE(e2e::readKeyPoints(GetParam().landmarks, worn.key));
    }
};

// The share of the frame pixels at the given face points (normalised, y up)
// that the skin changes.
double skinShare(const Bytes& bare, const Bytes& wearing, const std::vector<runtime::Point2>& points)
{
    int changed = 0;
    for (const runtime::Point2 p : points) {
        const int x = std::clamp(int(p.x * kSkinFrameSide), 0, kSkinFrameSide - 1);
        const int y = std::clamp(int((1 - p.y) * kSkinFrameSide), 0, kSkinFrameSide - 1);
        const size_t at = (size_t(y) * kSkinFrameSide + x) * 4;
        changed += colourChange(&bare[at], &wearing[at]) > kSkinChange ? 1 : 0;
    }
    return points.empty() ? 0.0 : double(changed) / double(points.size());
}

// Points of the ring of skin around an eye's opening: from 0.2 to 0.5 of its
// height beyond its upper and lower lines, along its middle three fifths.
std::vector<runtime::Point2> ringAround(const runtime::EyeContour& eye)
{
    std::vector<runtime::Point2> points;
    for (int k = 0; k <= 40; ++k) {
        const float place = (0.2f + 0.6f * float(k) / 40.0f) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        const float t = place - float(j);
        for (float f = 0.2f; f <= 0.501f; f += 0.1f) {
            for (const auto& [a, b] : {std::pair{eye.aboveUpper(j, -f), eye.aboveUpper(j + 1, -f)},
                     std::pair{eye.between(j, 1 + f), eye.between(j + 1, 1 + f)}})
                points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return points;
}

TEST_P(SkinParts, CoverTheFaceUpToTheEyesAndLips)
{
    Worn worn;
    ASSERT_NO_FATAL_FAILURE(wearPaleSkin(worn));
    const e2e::TextureToPhoto toPhoto(worn.chara, worn.key[0], worn.key[1]);

    // Around each eye the skin comes right up to the opening: a hole of the
    // picture's own, wider than the eye and placed for a level face, left
    // 0.1 to 0.6 of that ring the photo's skin.
    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const double ring = skinShare(worn.bare, worn.wearing, ringAround(runtime::eyeContourOf(worn.chara, side)));
        EXPECT_GE(ring, 0.9) << "the skin covers " << ring << " of the ring around the eye";
    }

    // The skin's hole for the mouth lies on the lips: of the face within a
    // quarter of the eye distance around the lips (the photo's reference
    // outer lip line), the part the skin leaves bare lies on the lips. Placed
    // for a level face, the hole showed a band of the photo's skin beside or
    // below the lips.
    const std::vector<facegen::PhotoPoint> lips(worn.reference.begin() + 48, worn.reference.begin() + 60);
    const double eyeDistance = std::hypot(worn.key[0].x - worn.key[1].x, worn.key[0].y - worn.key[1].y);
    const auto [left, right, top, bottom] = e2e::boundsOf(lips);
    const float margin = float(0.25 * eyeDistance);
    std::vector<runtime::Point2> onLips, besideLips;
    for (float y = top - margin; y <= bottom + margin; y += 0.5f) {
        for (float x = left - margin; x <= right + margin; x += 0.5f) {
            (e2e::insidePolygon(lips, {x, y}) ? onLips : besideLips).push_back(toPhoto.toTexture({x, y}));
        }
    }
    const double beside = skinShare(worn.bare, worn.wearing, besideLips);
    EXPECT_GE(beside, 0.9) << "the skin covers " << beside << " of the face beside the lips";
}

INSTANTIATE_TEST_SUITE_P(Photos, SkinParts,
    ::testing::Values(SkinCase{"eva.jpg", "eva.landmarks.txt", "tilted 16 degrees"},
        SkinCase{"side_lit.jpg", "side_lit.landmarks.txt", "level, a beard"}),
    e2e::photoCaseName<SkinCase>);

class SkinOutline : public SkinParts { };

// The skin stays on the face: of the pixels the skin changes between the
// jaw's ends and the chin, those beyond the face's outline (the photo's reference
// jaw line closed along the brows) by more than a tenth of the eye distance
// are few. A skin laid inside the fitted head outline alone covered the
// hair beside a tilted face (0.22 of its pixels) and a small face's dark
// background (0.15), and the wall beside a turned face's far cheek.
TEST_P(SkinOutline, StaysInsideTheFacesOutline)
{
    Worn worn;
    ASSERT_NO_FATAL_FAILURE(wearPaleSkin(worn));
    const e2e::TextureToPhoto toPhoto(worn.chara, worn.key[0], worn.key[1]);
    const double eyeDistance = std::hypot(worn.key[0].x - worn.key[1].x, worn.key[0].y - worn.key[1].y);

    // The jaw from ear to ear, then the brows back across.
    std::vector<facegen::PhotoPoint> outline(worn.reference.begin(), worn.reference.begin() + 17);
    for (int k = 26; k >= 17; --k)
        outline.push_back(worn.reference[size_t(k)]);
    // From the lower of the jaw's ends (the temples above them lie beyond
    // the line to the brows) to the chin.
    const e2e::PhotoBox jaw = e2e::boundsOf(outline);
    const float left = jaw.left, right = jaw.right, bottom = jaw.bottom;
    const float top = std::max(worn.reference[0].y, worn.reference[16].y);
    const float reach = float(eyeDistance);
    const float step = float(eyeDistance / 60);
    std::vector<runtime::Point2> beyond, all;
    for (float y = top; y <= bottom; y += step) {
        for (float x = left - reach; x <= right + reach; x += step) {
            const runtime::Point2 t = toPhoto.toTexture({x, y});
            if (t.x < 0 || t.x > 1 || t.y < 0 || t.y > 1)
                continue;
            all.push_back(t);
            if (!e2e::insidePolygon(outline, {x, y}) && e2e::distanceToPolygon(outline, {x, y}) > 0.1 * eyeDistance)
                beyond.push_back(t);
        }
    }
    const double changed = skinShare(worn.bare, worn.wearing, all) * double(all.size());
    ASSERT_GT(changed, 0.0) << "the skin changes nothing";
    const double outside = skinShare(worn.bare, worn.wearing, beyond) * double(beyond.size()) / changed;
    EXPECT_LE(outside, 0.06) << outside << " of the skin's pixels lie beyond the face's outline";
}

INSTANTIATE_TEST_SUITE_P(Photos, SkinOutline,
    ::testing::Values(SkinCase{"sunglasses_turned.jpg", "sunglasses_turned.landmarks.txt", "turned, a wall beside it"},
        SkinCase{"small_face.jpg", "small_face.landmarks.txt", "small, a dark wall"},
        SkinCase{"eva.jpg", "eva.landmarks.txt", "tilted 16 degrees, hair at both sides"}),
    e2e::photoCaseName<SkinCase>);

// A region of a photo, in its pixels: a polygon given outright, or the
// polygon of reference points (dlib68 numbering) drawn 0.1 of the way in
// towards their middle.
struct PhotoRegion {
    std::vector<facegen::PhotoPoint> pixels;
    std::vector<int> referencePoints;

    std::vector<facegen::PhotoPoint> polygon(const std::vector<facegen::PhotoPoint>& reference) const
    {
        if (referencePoints.empty())
            return pixels;
        std::vector<facegen::PhotoPoint> points;
        facegen::PhotoPoint middle{0, 0};
        for (const int k : referencePoints) {
            points.push_back(reference[size_t(k)]);
            middle.x += reference[size_t(k)].x / float(referencePoints.size());
            middle.y += reference[size_t(k)].y / float(referencePoints.size());
        }
        for (facegen::PhotoPoint& q : points)
            q = {q.x + 0.1f * (middle.x - q.x), q.y + 0.1f * (middle.y - q.y)};
        return points;
    }
};

struct SkinMaskCase {
    const char* photo;
    const char* landmarks;
    const char* what;
    PhotoRegion region;
    // The region's mean weight in the skin mask lies within these.
    double least;
    double most;
};

void PrintTo(const SkinMaskCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

std::string skinMaskCaseName(const ::testing::TestParamInfo<SkinMaskCase>& info)
{
    std::string name = e2e::testNameOfPhoto(info.param.photo) + "_" + info.param.what;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class SkinMask : public e2e::PhotoFace, public ::testing::WithParamInterface<SkinMaskCase> { };

// How much the skin mask (by the face texture's colour, as skin parts are
// laid through it) takes a region of the photo for the face's skin: hair
// of the skin's hue, only darker (auburn beside a turned head's temple),
// stays out, where it took scars onto the hairline; shadowed skin and
// stubble stay in.
TEST_P(SkinMask, TellsHairFromShadowedSkin)
{
    const SkinMaskCase& c = GetParam();
    e2e::PhotoToTexture toTexture;
    PackageTextures textures;
    ASSERT_TRUE(detectedTextures(c.photo, toTexture, textures));
    const std::vector<uint8_t> mask =
        runtime::skinColourWeights(textures.chara, textures.face.data(), textures.width, textures.height);
    const int32_t w = textures.width / 2, h = textures.height / 2;

    const auto reference = e2e::readReferencePoints(c.landmarks);
    ASSERT_EQ(reference.size(), 68u);
    const std::vector<facegen::PhotoPoint> polygon = c.region.polygon(reference);
    const auto [left, right, top, bottom] = e2e::boundsOf(polygon);
    double sum = 0;
    int n = 0;
    for (float y = top; y <= bottom; y += 0.5f) {
        for (float x = left; x <= right; x += 0.5f) {
            if (!e2e::insidePolygon(polygon, {x, y}))
                continue;
            const runtime::Point2 t = toTexture({x, y});
            const int32_t column = std::clamp(int32_t(t.x * float(w)), 0, w - 1);
            const int32_t row = std::clamp(int32_t(t.y * float(h)), 0, h - 1);
            sum += mask[size_t(row) * size_t(w) + size_t(column)] / 255.0;
            ++n;
        }
    }
    ASSERT_GT(n, 0);
    const double mean = sum / n;
    EXPECT_GE(mean, c.least) << "the region's mean weight";
    EXPECT_LE(mean, c.most) << "the region's mean weight";
}

// The chin from jaw to jaw below the lower lip.
const PhotoRegion kChin{{}, {5, 6, 7, 8, 9, 10, 11, 57}};

INSTANTIATE_TEST_SUITE_P(Photos, SkinMask,
    ::testing::Values(
        // The auburn strand over the far temple, above the brow's end.
        SkinMaskCase{"turned_head.jpg", "turned_head.landmarks.txt", "hair over the temple",
            {{{247, 85}, {261, 85}, {273, 125}, {257, 125}}, {}}, 0.0, 0.3},
        // The strand that hangs over the far cheek past the mouth's corner,
        // where the eyes' and the mouth's corners put it near the middle.
        SkinMaskCase{"turned_head.jpg", "turned_head.landmarks.txt", "hair strand beside the mouth",
            {{{269, 185}, {283, 185}, {285, 225}, {271, 225}}, {}}, 0.0, 0.3},
        SkinMaskCase{"turned_head.jpg", "turned_head.landmarks.txt", "chin", kChin, 0.6, 1.0},
        SkinMaskCase{"side_lit.jpg", "side_lit.landmarks.txt", "stubbled chin", kChin, 0.6, 1.0},
        SkinMaskCase{"bearded_turned.jpg", "bearded_turned.landmarks.txt", "bearded chin", kChin, 0.6, 1.0},
        SkinMaskCase{"eva.jpg", "eva.landmarks.txt", "chin", kChin, 0.6, 1.0}),
    skinMaskCaseName);

} // namespace
