#include "runtime/platform/photo_mouth.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace runtime::drawn_mouths {

constexpr int kSide = 512;
// The mouth line's row (rows as the texture's, y up) and its corners'
// columns; the eyes 0.3 of the side apart.
constexpr int kLine = 154;
constexpr int kLeftCorner = 205;
constexpr int kRightCorner = 307;

using Colour = std::array<uint8_t, 3>;
constexpr Colour kSkin = {225, 180, 160};
constexpr Colour kLip = {185, 95, 95};
constexpr Colour kTooth = {235, 232, 220};
constexpr Colour kInside = {30, 15, 15};
// Skin in the shadow above parted lips: lighter and less coloured than the
// lips, darker than the lit skin.
constexpr Colour kShadowedSkin = {180, 160, 150};
constexpr Colour kNoseShadow = {100, 70, 60};

// Rows from `first` to `last` (above the line, negative below it) painted
// across the mouth, the lips a little wider than the corners.
struct Band {
    int first;
    int last;
    Colour colour;
};

// A rectangle of texels (columns, and rows above the line) painted over
// the bands.
struct Patch {
    int left;
    int right;
    int first;
    int last;
    Colour colour;
};

std::vector<uint8_t> facePicture(
    const std::vector<Band>& bands, bool gray = false, const std::vector<Patch>& patches = {})
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            Colour c = kSkin;
            for (const Band& band : bands) {
                const int widen = band.colour == kLip ? 8 : 0;
                if (y - kLine >= band.first && y - kLine <= band.last && x >= kLeftCorner - widen &&
                    x <= kRightCorner + widen)
                    c = band.colour;
            }
            for (const Patch& patch : patches) {
                if (x >= patch.left && x <= patch.right && y - kLine >= patch.first && y - kLine <= patch.last)
                    c = patch.colour;
            }
            uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
            const auto luma = uint8_t((299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000);
            for (int k = 0; k < 3; ++k)
                p[k] = gray ? luma : c[k];
            p[3] = 255;
        }
    }
    return rgba;
}

FaceChara faceChara()
{
    FaceChara chara{};
    chara.lEyeCentre = {0.35f, 0.6f};
    chara.rEyeCentre = {0.65f, 0.6f};
    chara.mouthCentre = {0.5f, (kLine + 0.5f) / kSide};
    CharaSegment& mouth = chara.segment[CHARA_MOUTH];
    mouth.num = 5;
    for (int k = 0; k < 5; ++k)
        mouth.points[k] = {(kLeftCorner + (kRightCorner - kLeftCorner) * k / 4.0f) / kSide, (kLine + 0.5f) / kSide};
    return chara;
}

uint8_t maskAt(const PhotoMouth& mouth, int x, int rowsAbove)
{
    return mouth.mask[size_t(kLine + rowsAbove) * kSide + x];
}

const std::vector<Band> kLaughing = {{14, 30, kLip}, {1, 13, kTooth}, {-12, 0, kInside}, {-30, -13, kLip}};

// The opening is one shape between the lips. A pale lower lip catching the
// light is as light and as little saturated as teeth, but redder than the
// skin: the opening ran on through it down to the chin. Where no teeth or
// inside come near the line in a few columns, the dark of a nostril or a
// moustache above the upper lip came nearest there: the opening took a
// spike up to the nose.
TEST(PhotoMouth, ALaughingMouthIsFoundFromTheUpperLipToTheLowerLip)
{
    constexpr Colour kPaleLip = {235, 195, 198};
    constexpr int kGapFrom = kLeftCorner + 30;
    const struct {
        const char* what;
        std::vector<uint8_t> picture;
    } cases[] = {
        {"red lips", facePicture(kLaughing)},
        {"a pale lower lip, a shadow above the lip where no teeth show",
            facePicture({{14, 30, kLip}, {1, 13, kTooth}, {-12, 0, kInside}, {-30, -13, kPaleLip}}, false,
                {{kGapFrom, kGapFrom + 7, -12, 13, kSkin}, {kGapFrom, kGapFrom + 7, 22, 30, kNoseShadow}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PhotoMouth mouth = findPhotoMouth(faceChara(), c.picture.data(), kSide, kSide);
        ASSERT_EQ(mouth.mask.size(), size_t(kSide) * kSide);
        for (const int x : {kLeftCorner + 15, (kLeftCorner + kRightCorner) / 2, kRightCorner - 15}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(maskAt(mouth, x, 7), 255) << "the teeth";
            EXPECT_EQ(maskAt(mouth, x, -6), 255) << "the inside";
            EXPECT_EQ(maskAt(mouth, x, 24), 0) << "the upper lip";
            EXPECT_EQ(maskAt(mouth, x, -22), 0) << "the lower lip";
            EXPECT_EQ(maskAt(mouth, x, 60), 0) << "the skin above";
        }
        for (const int rowsAbove : {21, 26})
            EXPECT_EQ(maskAt(mouth, kGapFrom + 4, rowsAbove), 0) << "above the lip, " << rowsAbove << " rows up";
        EXPECT_EQ(maskAt(mouth, kLeftCorner - 60, 0), 0) << "the cheek";
        EXPECT_NEAR(mouth.topLift * kSide, 13, 2) << "the upper lip's inner edge";
    }
}

// The fit on a turned head may run past the mouth's far corner: the
// opening ends at the corner, and a light background beyond the cheek (as
// light and gray as teeth, between darker things) is no part of it.
TEST(PhotoMouth, TheOpeningEndsAtTheMouthsCorners)
{
    constexpr int kDrawnCorner = kLeftCorner + 25;
    constexpr Colour kBackground = {236, 228, 214};
    constexpr Colour kDark = {60, 60, 60};
    const std::vector<uint8_t> picture = facePicture(kLaughing, false,
        {{kLeftCorner - 60, kDrawnCorner - 1, -40, 40, kSkin},
            {kLeftCorner - 14, kLeftCorner + 2, -24, -4, kBackground},
            {kLeftCorner - 14, kLeftCorner + 2, -40, -25, kDark}, {kLeftCorner - 14, kLeftCorner + 2, -3, 0, kDark}});
    const PhotoMouth mouth = findPhotoMouth(faceChara(), picture.data(), kSide, kSide);
    ASSERT_EQ(mouth.mask.size(), size_t(kSide) * kSide);
    EXPECT_EQ(maskAt(mouth, kDrawnCorner + 15, 7), 255) << "the teeth";
    EXPECT_EQ(maskAt(mouth, kRightCorner - 15, -6), 255) << "the inside";
    for (const int rowsAbove : {-14, -6, 0, 7})
        EXPECT_EQ(maskAt(mouth, kLeftCorner - 6, rowsAbove), 0) << "the background, " << rowsAbove << " rows up";
    for (const int rowsAbove : {-6, 0, 7})
        EXPECT_EQ(maskAt(mouth, kLeftCorner + 5, rowsAbove), 0) << "the cheek, " << rowsAbove << " rows up";
}

TEST(PhotoMouth, NoOpenMouthIsFoundWithoutTeethToTellItBy)
{
    const struct {
        const char* what;
        std::vector<uint8_t> picture;
    } cases[] = {
        {"closed lips", facePicture({{1, 16, kLip}, {0, 0, kInside}, {-16, -1, kLip}})},
        // The dark gap between the lips lies nearest the line: the shadowed
        // skin above the upper lip is no teeth.
        {"parted lips under shadowed skin",
            facePicture(
                {{29, 40, kNoseShadow}, {15, 28, kShadowedSkin}, {4, 14, kLip}, {-3, 3, kInside}, {-14, -4, kLip}})},
        // A gray photo's pale lips look like teeth.
        {"a gray photo's laugh", facePicture(kLaughing, true)},
    };
    for (const auto& c : cases) {
        const PhotoMouth mouth = findPhotoMouth(faceChara(), c.picture.data(), kSide, kSide);
        EXPECT_TRUE(mouth.mask.empty()) << c.what;
    }
}

// A fit that failed may leave points not a number or far off: the mouth
// they give is none, never an opening wherever the points lead.
TEST(PhotoMouth, NoOpenMouthIsFoundOnAFitWithAPointAstray)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::function<void(FaceChara&)> spoil;
    } cases[] = {
        {"a mouth point not a number", [](FaceChara& c) { c.segment[CHARA_MOUTH].points[2].y = kNaN; }},
        {"a corner at infinity", [](FaceChara& c) { c.segment[CHARA_MOUTH].points[4].x = kInfinity; }},
        {"an eye not a number", [](FaceChara& c) { c.lEyeCentre.x = kNaN; }},
        {"an eye far outside",
            [](FaceChara& c) {
                c.rEyeCentre = {1e30f, 0.6f};
            }},
        {"a mouth point far outside",
            [](FaceChara& c) {
                c.segment[CHARA_MOUTH].points[1] = {0.45f, 40.0f};
            }},
        {"a mouth point past a corner", [](FaceChara& c) { c.segment[CHARA_MOUTH].points[2].x = 0.9f; }},
        {"a mouth point far off the line", [](FaceChara& c) { c.segment[CHARA_MOUTH].points[2].y += 0.3f; }},
        {"a mouth three eye distances wide",
            [](FaceChara& c) {
                c.segment[CHARA_MOUTH].points[0].x = 0.05f;
                c.segment[CHARA_MOUTH].points[4].x = 0.95f;
            }},
    };
    const std::vector<uint8_t> picture = facePicture(kLaughing);
    ASSERT_FALSE(findPhotoMouth(faceChara(), picture.data(), kSide, kSide).mask.empty()) << "the sound fit's mouth";
    for (const auto& c : cases) {
        FaceChara chara = faceChara();
        c.spoil(chara);
        const PhotoMouth mouth = findPhotoMouth(chara, picture.data(), kSide, kSide);
        EXPECT_TRUE(mouth.mask.empty()) << c.what;
        EXPECT_EQ(mouth.topLift, 0.0f) << c.what;
    }
}

// On a small photo the teeth blur into the lips around them as light and
// as saturated as the skin, where no column finds them: beyond the
// opening's ends, where they run on into the lips' corners with the inside
// between them too narrow to show, and above its top, where their tips
// meet the upper lip. The face texture the teeth items are drawn with
// paints them as the lips around them, so that they do not show beside or
// above the drawn opening. Only lighter texels are painted, and only
// darker; the cheek beyond the corner, the lips and the skin above them
// keep their picture.
TEST(PhotoMouth, FaintTeethAroundTheOpeningArePaintedAsLips)
{
    constexpr Colour kSkinLikeTooth = {230, 188, 168};
    constexpr int kFaintFrom = kRightCorner - 20;
    constexpr int kMiddle = (kLeftCorner + kRightCorner) / 2;
    struct Texel {
        int x;
        int rowsAbove;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> picture;
        std::vector<Texel> painted;
        std::vector<Texel> kept;
    } cases[] = {
        {"teeth beyond the opening's end",
            facePicture(kLaughing, false, {{kFaintFrom, kRightCorner + 6, -12, 13, kSkinLikeTooth}}),
            {{kRightCorner - 12, -8}, {kRightCorner - 5, -8}, {kRightCorner + 3, -8}, {kRightCorner - 12, 4},
                {kRightCorner - 5, 4}, {kRightCorner + 3, 4}, {kRightCorner - 12, 10}, {kRightCorner - 5, 10},
                {kRightCorner + 3, 10}},
            {{kRightCorner + 40, -20}, {kRightCorner + 40, 0}, {kRightCorner + 40, 7}, {kRightCorner + 40, 40},
                {kRightCorner - 5, 40}}},
        {"teeth's tips blurred into the upper lip",
            facePicture(
                {{19, 30, kLip}, {14, 18, kSkinLikeTooth}, {1, 13, kTooth}, {-12, 0, kInside}, {-30, -13, kLip}}),
            {{kLeftCorner + 20, 17}, {kMiddle, 16}, {kMiddle, 18}, {kRightCorner - 20, 17}},
            {{kMiddle, 22}, {kMiddle, 28}, {kMiddle, 40}, {kLeftCorner + 20, 25}}},
    };
    const double lip = 0.299 * kLip[0] + 0.587 * kLip[1] + 0.114 * kLip[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PhotoMouth mouth = findPhotoMouth(faceChara(), c.picture.data(), kSide, kSide);
        ASSERT_EQ(mouth.mask.size(), size_t(kSide) * kSide);
        for (const Texel t : c.painted)
            ASSERT_LT(maskAt(mouth, t.x, t.rowsAbove), 255) << "the faint teeth lie beyond the opening";
        std::vector<uint8_t> picture = c.picture;
        paintPhotoMouth(picture.data(), size_t(kSide) * kSide, mouth.lipPaint);
        const auto luma = [](const std::vector<uint8_t>& rgba, Texel t) {
            const uint8_t* p = &rgba[(size_t(kLine + t.rowsAbove) * kSide + t.x) * 4];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        for (const Texel t : c.painted) {
            EXPECT_LT(luma(picture, t), lip + 0.5 * (luma(c.picture, t) - lip))
                << t.x << ", " << t.rowsAbove << " rows up";
        }
        for (const TexelPaint& paint : mouth.lipPaint) {
            const uint8_t* old = &c.picture[paint.texel * 4];
            ASSERT_LE(0.299 * paint.rgb[0] + 0.587 * paint.rgb[1] + 0.114 * paint.rgb[2],
                0.299 * old[0] + 0.587 * old[1] + 0.114 * old[2] + 0.5)
                << "texel " << paint.texel << " is painted lighter";
        }
        for (const Texel t : c.kept)
            EXPECT_EQ(luma(picture, t), luma(c.picture, t)) << t.x << ", " << t.rowsAbove << " rows up";
    }
}

} // namespace runtime::drawn_mouths
