#include "runtime/lib/eye_regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "runtime/lib/cielab.h"
#include "runtime/lib/eye_contour.h"
#include "runtime/lib/lid_grain.h"

namespace runtime {

namespace {

// An eye is hidden when both its opening and a ring around it are darker
// than this share of the skin of its own side of the face (the face's skin,
// or the cheek below that eye where the cheek is darker): dark lenses cover
// the eye and reach beyond it, where an eye in shadow keeps skin around it
// that is about as light as the cheek below it (measured on the test photos:
// dark lenses 0.08 to 0.15 of the skin, eyes in deep shadow and behind clear
// glasses 0.7 and more). Against the whole face's skin, the shadowed eye of
// a face lit from one side (its ring 0.3 of the face's skin, but half as
// light as the cheek below it) was taken for a lens and never came alive.
constexpr float kHiddenEyeShare = 0.3f;
// Lenses that reflect the sky or the room are lighter than that but not the
// skin's colour: an eye is hidden as well when its opening and ring are
// darker than kTintedLensShare of its side's skin and the face just below
// its lower line (kBelowNear to kBelowFar eye heights below it, still on
// the lens) lies more than kLensChroma from the skin's chromaticity (red
// and green shares of the colour; the median over the eye's width). Blue
// and grey reflections measure 0.09 to 0.11 there, the skin below eyes in
// deep shadow, behind clear glasses or under make-up 0.07 at most; on a
// photo without colour nothing lies away from the skin.
constexpr float kTintedLensShare = 0.45f;
constexpr float kLensChroma = 0.08f;
constexpr float kBelowNear = 0.4f;
constexpr float kBelowFar = 0.6f;
// The cheek below an eye: from kCheekFrom to kCheekTo of the way from the
// eyes' middle down to the mouth, from below the eye outwards by up to
// kCheekOut of the eye's distance from that middle (below the reach of
// dark lenses, which end about a third of the way down).
constexpr float kCheekFrom = 0.45f;
constexpr float kCheekTo = 0.75f;
constexpr float kCheekOut = 0.3f;
// The closed lid has the colour and the light of the skin the face shows
// right above it (kAroundNear to kAroundFar eye heights above the open eye's
// upper line, just beyond the lid's top): the face's skin below the eye or
// the light skin under the brow drew it as a pale, greyish disc pasted over
// a pinker or shadowed eye. That colour, smoothed along the lid over
// kTopSmoothing of its width on each side, is carried down over the lid
// smoothly between the skin beside its two corners (their light only, within
// kEndLight of the mean above, in its colour) and, at the lash line, the
// skin above drawn kFootShare of the way to the lower lid's skin (smoothed
// over kFootSmoothing): one colour over the whole lid ended in a step
// against the skin beside the corners and read as a flat disc set into the
// face. The lid's top takes the skin right above it (kEdgeNear to kEdgeFar
// eye heights above the line) smoothed over kEdgeSmoothing only, so that it
// meets the skin above where it is, and turns
// to the lid's colour over kTopBlend of the way to the lash line. A lid is at
// least kLeastOfSkin as light as the face's skin and kLeastOfBelow as light
// as the skin below its eye, whatever a glasses rim, the brow or its shadow
// darkens above it: a lid as dark as a shadowed socket read as a dark oval.
// Where the brow shades the skin above the eye (that skin less than
// kShadedAbove as light as the skin just below the lower line and beside the
// two corners on the mean, fully so kShadedRamp below that), the lid is at
// least kLeastOfAround as light as that skin below and beside, in the lower
// lid's colour: as dark as the shade above, it read as a dark brown oval on
// a lighter face, and lit in the cheeks' colour as a mauve one. Its top then
// stays in that shade, as light as the skin above, and turns to the lit lid
// over kShadedTopBlend of the way to the lash line: lit right up to its top,
// the lid met the shadow in a hard rim and read as a disc pasted into the
// socket. Make-up, deep-set eyes and glasses leave the skin above lighter
// than that, and their lids as they were. The skin below the eye lifts the
// lid no higher than its socket (the skin above drawn kSocketBelow of the way
// to the skin just below the lower line), however light the cheek there: in
// a socket darker above and below than the cheeks, a lid lifted towards them
// was the lightest and smoothest thing there and read as a flat patch. A lid
// in a socket darker below than above takes that darker light; the brow's
// shade and make-up, darker above than below, keep their lift.
constexpr float kEdgeNear = 0.2f;
constexpr float kEdgeFar = 0.3f;
constexpr float kAroundNear = 0.26f;
constexpr float kAroundFar = 0.45f;
constexpr float kTopSmoothing = 0.25f;
constexpr float kEdgeSmoothing = 0.05f;
constexpr float kTopBlend = 0.5f;
constexpr float kLeastOfSkin = 0.55f;
constexpr float kLeastOfBelow = 0.65f;
constexpr float kLeastOfAround = 0.85f;
constexpr float kShadedAbove = 0.75f;
constexpr float kShadedRamp = 0.2f;
constexpr float kShadedTopBlend = 0.7f;
constexpr float kSocketBelow = 0.3f;
// The picture's top row lies kPictureTop eye heights above the upper line,
// the rim's top kPictureRim above it (as the lid drawing lays it out);
// kFillPasses passes of over-relaxation smooth the lid between its borders.
constexpr float kPictureTop = 0.24f;
constexpr float kPictureRim = 0.16f;
constexpr float kFootSmoothing = 0.08f;
constexpr int kFillPasses = 200;
constexpr float kEndLight = 0.2f;
constexpr float kFootShare = 0.15f;
// Make-up laid along the lashes: the skin right above them (kLinedNear to
// kLinedFar eye heights above the upper line) darker than the band the lid
// takes its colour from, fully so at kLinedDarker of its light, not at all
// from kLinedDarker + kLinedRamp, and the skin further up (kFadedNear to
// kFadedFar) lighter than that band, fully so from kFadedLighter +
// kFadedRamp times its light, not at all below kFadedLighter; each the mean
// over the middle kLinedMiddle of the eye's width. Such make-up is darkest
// at the lashes and fades up towards the brow, where a shadow over the lid
// deepens up into the crease or under the brow (measured: a smoky band 0.68
// as light right above the lashes and 1.44 higher up; shadowed, shaded and
// bare lids 0.72 and more, and where darker near the lashes, darker higher
// up too). It is the lid's own colour: the closed lid keeps its tone, from
// the skin right above the lid's top (kEdgeNear to kEdgeFar eye heights up)
// down to the tone right above the lashes at its lash line, neither lifted
// nor lit as under a shadow. Lit like the skin below the eye, a smoky lid
// read as a flat tan plate between the make-up above it and beside its
// outer corner.
constexpr float kLinedNear = 0.05f;
constexpr float kLinedFar = 0.2f;
constexpr float kLinedDarker = 0.7f;
constexpr float kLinedRamp = 0.1f;
constexpr float kFadedNear = 0.5f;
constexpr float kFadedFar = 0.8f;
constexpr float kFadedLighter = 1.1f;
constexpr float kFadedRamp = 0.2f;
constexpr float kLinedMiddle = 0.6f;
// The lashes or the lid's fold darken the skin right above the eye: that
// skin (kAroundNear to kAroundFar eye heights up) darker than the skin
// around the eye (below kShadedAbove of its light, fully so kLashRamp below
// that) where the skin further up is lighter (as make-up's fades), without
// make-up along the lashes. Over a small eye it is the lashes' blur,
// darkest at the lashes and lightening all the way up (the skin right above
// the lashes no lighter than the band: fully so up to kFoldLined times its
// light, not at all from kFoldLined + kLashRamp). Over a wide-open eye it is
// the fold of its crease under the brow, a dark stripe between the lit lid
// right above the lashes and the lit skin under the brow (measured: 0.47 to
// 0.59 as light as the skin around, the lid below it 1.36 to 1.91 times as
// light, the skin above 1.4 to 2.7); a glasses rim across the band is no
// fold. A brow's shade or a shadow darkens the skin further up as much or
// more. Nothing shades such a lid: it is at least kLashLidLight as light as
// the skin around the eye. Under the lashes it takes the lower lid's colour
// and no shade lies over its top; under a fold it is lit as under a shadow
// where the band is as grey as one, in the colour of the face's skin. Taken
// for a partial brow shade, a small face's lid kept most of that dark band,
// 0.6 as light as the skin around the eye, and read as a brownish-grey oval
// set into a lighter face; taken for a full one, a wide-open eye's lid kept
// the fold's grey and was lifted in the lower lid's paler colour: a grey
// oval under each brow, 0.76 and 0.8 as light as the skin around the eye
// and 10.5 from its hue.
constexpr float kFoldLined = 1.1f;
constexpr float kLashRamp = 0.1f;
constexpr float kLashLidLight = 0.9f;
constexpr int32_t kClosedLidLashRow = int32_t(kClosedLidLashLine * float(kClosedLidHeight - 1));
// The skin just below the lower line (kLowerNear to kLowerFar eye heights
// below it, over the middle kLowerMiddle of the eye's width) and beside each
// corner (kBesideNear to kBesideFar eye heights outwards along the line
// between the corners).
constexpr float kLowerNear = 0.15f;
constexpr float kLowerFar = 0.35f;
constexpr float kLowerMiddle = 0.6f;
constexpr float kBesideNear = 0.3f;
constexpr float kBesideFar = 0.6f;
// The lid's grain (see lidGrain) is at most kGrainMost at each scale; on a
// lid lighter than kGrainOfLight of the skin below the eye (kGrainDrop eye
// heights down), no stronger in luminance than that share of the skin's
// (on a photo of coarse blocks, a lid as grainy as the skin changed from
// column to column more than the blocks around it). It is grown, not
// copied: copied skin brought a glasses rim or a crease below the eye onto
// the lid.
constexpr float kGrainDrop = 1.2f;
constexpr float kGrainMost = 0.1f;
constexpr float kGrainOfLight = 0.85f;
// Below the lash line the picture fades out over this share of its height.
constexpr float kBelowLashFade = 0.04f;
// The lid is rounded over the eyeball: lit most across its middle,
// kLightest of the way from its top to the lash line, its light falling off
// as a ball's towards its top, its lash line and its ends, from
// kBallLight (1 - kBallMiddle) above its colour to kBallLight kBallMiddle
// below (its light over the lid's middle is about the colour's, which meets
// the skin around); its corners fade into the skin beside them over
// kSoftEnds of its width.
constexpr float kLightest = 0.4f;
constexpr float kBallLight = 0.12f;
constexpr float kBallMiddle = 0.7f;
constexpr float kSoftEnds = 0.15f;
// A lash line runs along the lid's foot, one unbroken dark curve: the last
// kLashWidth of the lid above the lash line turns to the lid's colour at
// kLashShade of its light (a dark brown, whatever the skin's colour), fully
// over the lowest half of that band.
constexpr float kLashWidth = 0.12f;
constexpr float kLashShade = 0.25f;

struct Rgb {
    float r, g, b;
};

float luminance(Rgb c)
{
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// A coordinate clamped to [0, 1]; one that is not a number (a damaged
// package's points, or sums of its infinities) reads as 0, so that every
// sample stays inside the picture.
float unitClamped(float v)
{
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// The texture's colour at a normalised point (y up), bilinear, clamped to
// the picture.
struct Texture {
    const uint8_t* rgba;
    int32_t width;
    int32_t height;

    float alphaAt(Point2 p) const
    {
        const int32_t x = int32_t(unitClamped(p.x) * float(width - 1) + 0.5f);
        const int32_t y = int32_t(unitClamped(p.y) * float(height - 1) + 0.5f);
        return float(rgba[(size_t(y) * width + x) * 4 + 3]) / 255.0f;
    }

    Rgb at(Point2 p) const
    {
        const float fx = unitClamped(p.x) * float(width - 1);
        const float fy = unitClamped(p.y) * float(height - 1);
        const int32_t x0 = std::min(int32_t(fx), width - 2);
        const int32_t y0 = std::min(int32_t(fy), height - 2);
        const float a = fx - float(x0);
        const float c = fy - float(y0);
        const auto pixel = [&](int32_t x, int32_t y, int k) { return float(rgba[(size_t(y) * width + x) * 4 + k]); };
        float v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = (1 - a) * (1 - c) * pixel(x0, y0, k) + a * (1 - c) * pixel(x0 + 1, y0, k) +
                (1 - a) * c * pixel(x0, y0 + 1, k) + a * c * pixel(x0 + 1, y0 + 1, k);
        return {v[0], v[1], v[2]};
    }
};

// Up to 64 samples and their median.
struct Samples {
    std::array<float, 64> values{};
    int count = 0;

    void add(float v)
    {
        if (count < int(values.size()))
            values[count++] = v;
    }
    float median()
    {
        if (count == 0)
            return 0;
        std::nth_element(values.begin(), values.begin() + count / 2, values.begin() + count);
        return values[count / 2];
    }
    float mean() const
    {
        float sum = 0;
        for (int k = 0; k < count; ++k)
            sum += values[k];
        return count ? sum / float(count) : 0.0f;
    }
};

// The face's skin colour (the median of each channel): the cheeks below
// each eye, from under the eye to level with the nose's tip and from below
// the eye's middle outwards. Samples on the way from the eyes to the mouth
// met the nose's shaded side and made the skin darker than the face shows.
Rgb skinColour(const FaceChara& chara, const Texture& texture)
{
    const Point2 middle = {
        0.5f * (chara.rEyeCentre.x + chara.lEyeCentre.x), 0.5f * (chara.rEyeCentre.y + chara.lEyeCentre.y)};
    const Point2 down = {chara.mouthCentre.x - middle.x, chara.mouthCentre.y - middle.y};
    Samples r, g, b;
    for (const Point2 eye : {chara.rEyeCentre, chara.lEyeCentre}) {
        const Point2 out = {eye.x - middle.x, eye.y - middle.y};
        for (int k = 0; k < 5; ++k) {
            for (int m = 0; m < 3; ++m) {
                const float t = 0.3f + 0.1f * float(k);
                const float s = 0.15f * float(m);
                const Rgb c = texture.at({eye.x + t * down.x + s * out.x, eye.y + t * down.y + s * out.y});
                r.add(c.r);
                g.add(c.g);
                b.add(c.b);
            }
        }
    }
    return {r.median(), g.median(), b.median()};
}

// How light the cheek below one eye is: the median luminance over the area
// kCheekFrom to kCheekTo of the way down to the mouth.
float cheekLight(const FaceChara& chara, int32_t side, const Texture& texture)
{
    const Point2 eye = side == ZU_SIDE_RIGHT ? chara.rEyeCentre : chara.lEyeCentre;
    const Point2 middle = {
        0.5f * (chara.rEyeCentre.x + chara.lEyeCentre.x), 0.5f * (chara.rEyeCentre.y + chara.lEyeCentre.y)};
    const Point2 down = {chara.mouthCentre.x - middle.x, chara.mouthCentre.y - middle.y};
    const Point2 out = {eye.x - middle.x, eye.y - middle.y};
    Samples light;
    for (int k = 0; k < 4; ++k) {
        for (int m = 0; m < 3; ++m) {
            const float t = kCheekFrom + (kCheekTo - kCheekFrom) * float(k) / 3.0f;
            const float s = kCheekOut * float(m) / 2.0f;
            light.add(luminance(texture.at({eye.x + t * down.x + s * out.x, eye.y + t * down.y + s * out.y})));
        }
    }
    return light.median();
}

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

Rgb scaled(Rgb c, float f)
{
    return {c.r * f, c.g * f, c.b * f};
}

Rgb plus(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// A colour drawn towards another until it is as light as `least` if it is
// darker: lit up by itself, a dark patch of eye make-up came out a glaring
// orange.
Rgb atLeastAsLight(Rgb c, Rgb towards, float least)
{
    const float light = luminance(c);
    if (light >= least)
        return c;
    return mix(c, towards, std::min(1.0f, (least - light) / std::max(luminance(towards) - light, 1.0f)));
}

float smoothstep01(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// How far a colour's red and green shares lie from another's.
float chromaDistance(Rgb a, Rgb b)
{
    const float sa = std::max(a.r + a.g + a.b, 1.0f);
    const float sb = std::max(b.r + b.g + b.b, 1.0f);
    return std::hypot(a.r / sa - b.r / sb, a.g / sa - b.g / sb);
}

// Dark or tinted lenses: the opening and the ring of face around it (half
// an eye height beyond each lid line) both far darker than the skin of the
// eye's side of the face, or both darker and the face below the eye not of
// the skin's colour.
bool eyeHidden(const EyeContour& eye, const Texture& texture, float sideSkin, Rgb skin)
{
    Samples opening;
    Samples ring;
    Samples belowChroma;
    for (int32_t j = 0; j < eye.n; ++j) {
        for (float f : {0.3f, 0.5f, 0.7f})
            if (j > 0 && j + 1 < eye.n)
                opening.add(luminance(texture.at(eye.between(j, f))));
        for (float f : {-0.6f, -0.4f, 1.4f, 1.6f})
            ring.add(luminance(texture.at(eye.between(j, f))));
        if (j > 0 && j + 1 < eye.n)
            for (float f : {1.0f + kBelowNear, 1.0f + kBelowFar})
                belowChroma.add(chromaDistance(texture.at(eye.between(j, f)), skin));
    }
    const float dark = std::max(opening.mean(), ring.mean()) / std::max(sideSkin, 1.0f);
    return dark < kHiddenEyeShare || (dark < kTintedLensShare && belowChroma.median() > kLensChroma);
}

// The skin band a closing lid stretches down (kBandNear to kBandFar eye
// heights above the upper line, over the middle three fifths) lies under a
// lens's reflection or a rim when its colour lies more than kLensChroma from
// the skin's and more than kBandToBelow times as far as the skin just below
// the lower line does (medians over each): stretched down, the lid took the
// lens's blue or grey and smeared it over the eye. The skin below the eye
// sees through the lens's clear lower part; a shadow or make-up round the
// whole eye lies as far off below it (a side-lit face's shadowed eye: 0.11
// above and 0.1 below; behind a lens reflecting the room 0.11 to 0.13
// above, 0.02 below). On a photo without colour nothing lies away from the
// skin.
constexpr float kBandNear = 0.05f;
constexpr float kBandFar = 0.3f;
constexpr float kBandToBelow = 2.0f;

bool lidUnderLens(const EyeContour& eye, const Texture& texture, Rgb skin)
{
    Samples band, below;
    const int32_t first = std::max(1, eye.n / 5);
    for (int32_t j = first; j <= eye.n - 1 - first; ++j)
        for (int k = 0; k <= 4; ++k) {
            const float f = kBandNear + (kBandFar - kBandNear) * float(k) / 4.0f;
            band.add(chromaDistance(texture.at(eye.aboveUpper(j, -f)), skin));
            const float g = kLowerNear + (kLowerFar - kLowerNear) * float(k) / 4.0f;
            below.add(chromaDistance(
                texture.at({eye.lower[j].x + g * eye.across.x, eye.lower[j].y + g * eye.across.y}), skin));
        }
    const float off = band.median();
    return off > kLensChroma && off > kBandToBelow * below.median();
}

// Glasses with dark rims round clear lenses: along most of the eye's middle
// (kRimColumns of the columns) a rim darker than kRimDark of the skin's light
// lies both close above the upper line (kRimAboveNear to kRimAboveFar eye
// heights, with skin lighter than kRimSkin between) and below the eye
// (kRimBelowNear to kRimBelowFar eye heights below the upper line). Behind
// such a lens a downcast eye shows as a slit under the rim: its own lid,
// stretched down by a closing lid, dragged the crease and the slit over the
// eye. A brow lies above the eye too, but nothing dark lies below it (the
// face set's brows: at most 0.57 of the columns above and none below;
// clear glasses with dark rims: 0.71 to 1 above and 0.86 to 1 below).
constexpr float kRimDark = 0.35f;
constexpr float kRimSkin = 0.75f;
constexpr float kRimAboveNear = 0.2f;
constexpr float kRimAboveFar = 1.0f;
constexpr float kRimBelowNear = 1.3f;
constexpr float kRimBelowFar = 4.0f;
constexpr float kRimColumns = 0.7f;
constexpr float kRimStep = 0.05f;

bool eyeBehindRims(const EyeContour& eye, const Texture& texture, float skinLight)
{
    const auto light = [&](int32_t j, float f) { return luminance(texture.at(eye.aboveUpper(j, f))); };
    const int32_t first = std::max(1, eye.n / 5);
    int columns = 0, above = 0, below = 0;
    for (int32_t j = first; j <= eye.n - 1 - first; ++j, ++columns) {
        // The darkest place above, and the lightest skin between it and the
        // upper line.
        float darkest = 1e9f, at = 0.0f;
        for (float f = kRimAboveNear; f <= kRimAboveFar + 1e-4f; f += kRimStep) {
            const float l = light(j, -f);
            if (l < darkest) {
                darkest = l;
                at = f;
            }
        }
        float lightest = 0.0f;
        for (float f = kRimStep; f < at; f += kRimStep)
            lightest = std::max(lightest, light(j, -f));
        if (darkest < kRimDark * skinLight && lightest > kRimSkin * skinLight)
            ++above;
        float darkestBelow = 1e9f;
        for (float f = kRimBelowNear; f <= kRimBelowFar + 1e-4f; f += kRimStep)
            darkestBelow = std::min(darkestBelow, light(j, f));
        if (darkestBelow < kRimDark * skinLight)
            ++below;
    }
    return columns > 0 && float(above) >= kRimColumns * float(columns) && float(below) >= kRimColumns * float(columns);
}

// Behind a rim a downcast eye's slit lies along the top of the opening, where
// the face texture is opaque and the drawn eye does not reach: its grey and
// its catchlights showed over the drawn eye, and a widening eye stretched them
// into a grey patch. The band from kSlitTop eye heights above the upper line
// down to kSlitBottom of the opening's height below it takes the skin between
// the line and the rim instead (from kSlitTop to kSlitSkinFar eye heights
// above the line, mirrored down, so that it keeps its grain), fading in over
// the band's top kSlitFade.
constexpr float kSlitTop = 0.1f;
constexpr float kSlitBottom = 0.45f;
constexpr float kSlitSkinFar = 0.3f;
constexpr float kSlitFade = 0.1f;
// The skin darkens into a lash line towards the opening: from kSlitLashFrom
// of the opening's height below the upper line, over kSlitLashWidth, to
// kSlitLashShade of its light.
constexpr float kSlitLashFrom = 0.05f;
constexpr float kSlitLashWidth = 0.2f;
constexpr float kSlitLashShade = 0.3f;
// It fades out over this share of the eye's length at each corner, where the
// opening narrows to nothing.
constexpr float kSlitLashEnds = 0.1f;

void coverSlit(const EyeContour& eye, const Texture& texture, uint8_t* rgba)
{
    struct Write {
        size_t at;
        Rgb colour;
        float share;
    };
    std::vector<Write> writes;
    const auto pixels = [&](Point2 a, Point2 b) {
        return std::hypot((b.x - a.x) * float(texture.width), (b.y - a.y) * float(texture.height));
    };
    const int32_t along = std::max(8, int32_t(3.0f * pixels(eye.upper[0], eye.upper[eye.n - 1])));
    const int32_t down = std::max(
        8, int32_t(3.0f * pixels(eye.aboveUpper(eye.n / 2, -kSlitTop), eye.aboveUpper(eye.n / 2, kSlitBottom))));
    for (int32_t a = 0; a <= along; ++a) {
        const float place = float(a) / float(along) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        const float t = place - float(j);
        const float ends = smoothstep01(std::min(place, float(eye.n - 1) - place) / (kSlitLashEnds * float(eye.n - 1)));
        // Above the upper line the band is of even thickness; below it a
        // share of the opening, which narrows to nothing at the corners.
        const auto at = [&](float f) {
            const Point2 p = f < 0 ? eye.aboveUpper(j, f) : eye.between(j, f);
            const Point2 q = f < 0 ? eye.aboveUpper(j + 1, f) : eye.between(j + 1, f);
            return Point2{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        };
        for (int32_t d = 0; d <= down; ++d) {
            const float f = -kSlitTop + (kSlitTop + kSlitBottom) * float(d) / float(down);
            const float mirrored = -kSlitTop - (kSlitSkinFar - kSlitTop) * (f + kSlitTop) / (kSlitTop + kSlitBottom);
            const Point2 target = at(f);
            const int32_t x = int32_t(unitClamped(target.x) * float(texture.width - 1) + 0.5f);
            const int32_t y = int32_t(unitClamped(target.y) * float(texture.height - 1) + 0.5f);
            const Rgb skin = texture.at(at(mirrored));
            const Rgb margin =
                mix(skin, scaled(skin, kSlitLashShade), ends * smoothstep01((f - kSlitLashFrom) / kSlitLashWidth));
            writes.push_back(
                {size_t(y) * size_t(texture.width) + size_t(x), margin, smoothstep01((f + kSlitTop) / kSlitFade)});
        }
    }
    for (const Write& w : writes) {
        uint8_t* p = rgba + w.at * 4;
        const Rgb old = {float(p[0]), float(p[1]), float(p[2])};
        const Rgb c = mix(old, w.colour, w.share);
        p[0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 255.0f)));
        p[1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 255.0f)));
        p[2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 255.0f)));
    }
}

// Where the see-through opening begins below the upper line, as a share of
// the opening's height: the median over the middle three fifths of the
// columns of the first place the texture is more than half see-through, at
// most kSlitBottom. Above it the opening is painted over.
constexpr int32_t kOpeningSteps = 40;

float openingTop(const EyeContour& eye, const Texture& texture)
{
    Samples tops;
    for (int32_t j = 1; j + 1 < eye.n; ++j) {
        const float place = float(j) / float(eye.n - 1);
        if (place < 0.2f || place > 0.8f)
            continue;
        float top = kSlitBottom;
        for (int32_t k = 0; k <= kOpeningSteps; ++k) {
            const float f = kSlitBottom * float(k) / float(kOpeningSteps);
            if (texture.alphaAt(eye.between(j, f)) < 0.5f) {
                top = f;
                break;
            }
        }
        tops.add(top);
    }
    return tops.count > 0 ? tops.median() : 0.0f;
}

// How light the skin below the eye is: the mean luminance over the closed
// lid's own shape at rest (from the top of its skin to the lower line)
// moved down kGrainDrop eye heights below the eye.
float skinLightBelow(const EyeContour& eye, const Texture& texture, float above)
{
    constexpr int32_t kRows = 16, kColumns = 32;
    float light = 0;
    for (int32_t y = 0; y < kRows; ++y) {
        const float f = -above + float(y) / float(kRows - 1) * (above + 1.0f) + (above + 1.0f + kGrainDrop);
        for (int32_t x = 0; x < kColumns; ++x) {
            const float place = float(x) / float(kColumns - 1) * float(eye.n - 1);
            const int32_t j = std::min(int32_t(place), eye.n - 2);
            const Point2 a = eye.aboveUpper(j, f), b = eye.aboveUpper(j + 1, f);
            const float t = place - float(j);
            light += luminance(texture.at({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
        }
    }
    return light / float(kRows * kColumns);
}

// The colours along the lid averaged over `share` of its width on each side.
Rgb smoothedAlong(const std::array<Rgb, kClosedLidWidth>& along, int32_t x, float share)
{
    const int32_t reach = std::max(1, int32_t(share * kClosedLidWidth));
    Rgb sum = {0, 0, 0};
    int n = 0;
    for (int32_t k = std::max(0, x - reach); k <= std::min(kClosedLidWidth - 1, x + reach); ++k, ++n)
        sum = plus(sum, along[k]);
    return scaled(sum, 1.0f / float(n));
}

// The photo's skin right above the closed lid's top under each column (the
// median of each channel from kAroundNear to kAroundFar eye heights above
// the upper line): the skin the face shows around the closed lid.
void skinAround(
    const EyeContour& eye, const Texture& texture, float near, float far, std::array<Rgb, kClosedLidWidth>& around)
{
    constexpr int kSteps = 6;
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        const float place = float(x) / float(kClosedLidWidth - 1) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        Samples r, g, b;
        for (int k = 0; k <= kSteps; ++k) {
            const float f = -(near + (far - near) * float(k) / float(kSteps));
            const Rgb c = mix(texture.at(eye.aboveUpper(j, f)), texture.at(eye.aboveUpper(j + 1, f)), place - float(j));
            r.add(c.r);
            g.add(c.g);
            b.add(c.b);
        }
        around[x] = {r.median(), g.median(), b.median()};
    }
}

// The skin around a closed lid where the brow does not shade it: how light
// it is (the mean of the median luminance just below the eye's lower line
// and beside each of its corners, the corners' no lighter than the face's
// skin: beside an eye at the photo's edge lies a bright background), how
// light the skin just below the lower line is alone and the lighter of the
// skin beside the two corners, and the colour of the lower lid's skin (the
// median of each channel), the hue a lid lit like it takes.
struct SkinAroundTheLid {
    float light;
    float lowerLight;
    float lighterBeside;
    Rgb lowerLid;
};

SkinAroundTheLid skinAroundTheLid(const EyeContour& eye, const Texture& texture, float skin)
{
    constexpr int kSteps = 4;
    Samples lower, r, g, b;
    const int32_t first = int32_t(0.5f * (1.0f - kLowerMiddle) * float(eye.n - 1));
    for (int32_t j = first; j <= eye.n - 1 - first; ++j)
        for (int k = 0; k <= kSteps; ++k) {
            const float f = kLowerNear + (kLowerFar - kLowerNear) * float(k) / float(kSteps);
            const Rgb c = texture.at({eye.lower[j].x + f * eye.across.x, eye.lower[j].y + f * eye.across.y});
            lower.add(luminance(c));
            r.add(c.r);
            g.add(c.g);
            b.add(c.b);
        }
    const Point2 a = eye.upper[0], z = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(z.x - a.x, z.y - a.y), 1e-6f);
    const float height = std::hypot(eye.across.x, eye.across.y);
    const Point2 out = {(a.x - z.x) / width * height, (a.y - z.y) / width * height};
    float light[3] = {lower.median(), 0, 0};
    for (int side = 0; side < 2; ++side) {
        const Point2 corner = side == 0 ? a : z;
        const float sign = side == 0 ? 1.0f : -1.0f;
        Samples beside;
        for (int k = 0; k <= kSteps; ++k)
            for (float down : {-0.15f, 0.0f, 0.15f}) {
                const float f = sign * (kBesideNear + (kBesideFar - kBesideNear) * float(k) / float(kSteps));
                beside.add(luminance(texture.at(
                    {corner.x + f * out.x + down * eye.across.x, corner.y + f * out.y + down * eye.across.y})));
            }
        light[1 + side] = std::min(beside.median(), skin);
    }
    return {(light[0] + light[1] + light[2]) / 3.0f, light[0], std::max(light[1], light[2]),
        {r.median(), g.median(), b.median()}};
}

// The skin the face shows around one eye's closed lid, which the lid's
// picture meets on every side: along its top (the skin kAroundNear to
// kAroundFar eye heights above the upper line, smoothed over kTopSmoothing
// of the lid's width), along its foot (the lower lid's skin kLowerNear to
// kLowerFar below the lower line, where the lid's lash line lies, smoothed
// over kFootSmoothing) and beside each end (kBesideNear to kBesideFar eye
// heights past the corner, level with each row of the lid). Medians of each
// channel, so that a lash, a crease or a rim crossing a sample does not count.
struct LidSurround {
    std::array<Rgb, kClosedLidWidth> top;
    std::array<Rgb, kClosedLidWidth> foot;
    std::array<Rgb, kClosedLidLashRow + 1> ends[2];
    std::array<Rgb, kClosedLidWidth> lined; // the skin right above the lashes
    float footShare;                        // how far the lash line goes from the top to the foot
    float madeUp;                           // how far the lash line takes the make-up along the lashes
};

Rgb medianOf(Samples& r, Samples& g, Samples& b)
{
    return {r.median(), g.median(), b.median()};
}

// How far above the upper line the closed lid's picture row y lies at its
// place, in shares of the eye's height: from kPictureTop at its top row to
// kPictureRim at the rim's top (the feather's end), down to the upper line
// (0) kClosedLidRimShare further, then negative below the line.
float aboveTheLine(float h)
{
    const float rimEnd = kClosedLidFeather + (1.0f - kClosedLidFeather) * kClosedLidRimShare;
    if (h <= kClosedLidFeather)
        return kPictureTop + (kPictureRim - kPictureTop) * h / kClosedLidFeather;
    return kPictureRim * (rimEnd - h) / (rimEnd - kClosedLidFeather);
}

// The lower lid's skin under each column of the closed lid (the median of
// each channel from kLowerNear to kLowerFar eye heights below the lower
// line).
void skinBelow(const EyeContour& eye, const Texture& texture, std::array<Rgb, kClosedLidWidth>& below)
{
    constexpr int kSteps = 4;
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        const float place = float(x) / float(kClosedLidWidth - 1) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        const float t = place - float(j);
        const Point2 line = {eye.lower[j].x + t * (eye.lower[j + 1].x - eye.lower[j].x),
            eye.lower[j].y + t * (eye.lower[j + 1].y - eye.lower[j].y)};
        Samples r, g, b;
        for (int k = 0; k <= kSteps; ++k) {
            const float f = kLowerNear + (kLowerFar - kLowerNear) * float(k) / float(kSteps);
            const Rgb c = texture.at({line.x + f * eye.across.x, line.y + f * eye.across.y});
            r.add(c.r);
            g.add(c.g);
            b.add(c.b);
        }
        below[x] = medianOf(r, g, b);
    }
}

// Under a lens's reflection (`underLens`) the lid's lash line takes the
// lower lid's skin as it is: the lens's colour above it fades out down the
// lid. Under make-up along the lashes (`madeUp`, 0 to 1) the lid's top
// takes the skin right above it and its lash line the make-up right above
// the lashes.
LidSurround lidSurround(const EyeContour& eye, const Texture& texture, bool underLens, float madeUp)
{
    LidSurround around{};
    around.footShare = underLens ? 1.0f : kFootShare;
    around.madeUp = underLens ? 0.0f : madeUp;
    Rgb mean = {0, 0, 0};
    std::array<Rgb, kClosedLidWidth> edge{}, rim{}, foot{}, lined{};
    skinAround(eye, texture, kAroundNear, kAroundFar, edge);
    skinAround(eye, texture, kEdgeNear, kEdgeFar, rim);
    skinAround(eye, texture, kLinedNear, kLinedFar, lined);
    constexpr int kSteps = 4;
    skinBelow(eye, texture, foot);
    for (int32_t x = 0; x < kClosedLidWidth; ++x)
        edge[x] = mix(edge[x], rim[x], around.madeUp);
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        around.top[x] = smoothedAlong(edge, x, kTopSmoothing);
        around.foot[x] = smoothedAlong(foot, x, kFootSmoothing);
        around.lined[x] = smoothedAlong(lined, x, kTopSmoothing);
        mean = plus(mean, scaled(edge[x], 1.0f / kClosedLidWidth));
    }
    const Point2 a = eye.upper[0], z = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(z.x - a.x, z.y - a.y), 1e-6f);
    const float height = std::hypot(eye.across.x, eye.across.y);
    const Point2 out = {(a.x - z.x) / width * height, (a.y - z.y) / width * height};
    for (int end = 0; end < 2; ++end) {
        const Point2 corner = end == 0 ? a : z;
        const float sign = end == 0 ? 1.0f : -1.0f;
        for (int32_t y = 0; y <= kClosedLidLashRow; ++y) {
            // Level with the row: above the corner for the rows above the
            // upper line, at the corner below it (the lines meet there).
            const float h = float(y) / float(kClosedLidLashRow);
            const float up = std::max(aboveTheLine(h), 0.0f);
            Samples r, g, b;
            for (int k = 0; k <= kSteps; ++k)
                for (float d : {-0.08f, 0.0f, 0.08f}) {
                    const float f = sign * (kBesideNear + (kBesideFar - kBesideNear) * float(k) / float(kSteps));
                    const float lift = up + d;
                    const Rgb c = texture.at(
                        {corner.x + f * out.x - lift * eye.across.x, corner.y + f * out.y - lift * eye.across.y});
                    r.add(c.r);
                    g.add(c.g);
                    b.add(c.b);
                }
            // In the mean colour of the lid's top, only as light as
            // the skin beside the corner (within kEndLight of the top's
            // light): a dark corner, liner or lashes there made a dark
            // wedge, and the hue of the skin beside a grey stain.
            const Rgb top = mean;
            const float ratio = luminance(medianOf(r, g, b)) / std::max(luminance(top), 1.0f);
            around.ends[end][y] = scaled(top, std::clamp(ratio, 1.0f - kEndLight, 1.0f + kEndLight));
        }
    }
    return around;
}

// The lid's colours from its top row to its lash line row, continuous with
// the skin around it: the surround on the picture's border and, inside,
// the smoothest surface between (each pixel the mean of its four neighbours,
// solved by over-relaxation), so that the lid carries the light and hue of
// the brow above, the cheek below and the skin beside its corners on into
// its middle. One flat colour over the whole lid read as a disc pasted over
// the eye, with a step where it met the skin on every side.
using LidColours = std::array<Rgb, kClosedLidWidth*(kClosedLidLashRow + 1)>;

void fillBetween(const LidSurround& around, LidColours& lid)
{
    constexpr int32_t W = kClosedLidWidth, L = kClosedLidLashRow;
    for (int32_t y = 0; y <= L; ++y) {
        for (int32_t x = 0; x < W; ++x)
            lid[y * W + x] = around.top[x];
        lid[y * W] = around.ends[0][y];
        lid[y * W + W - 1] = around.ends[1][y];
    }
    // The lash line's row: the lid's top drawn kFootShare of the way to the
    // lower lid's skin below it, so that the lid grows lighter or darker
    // towards the lower lid as the skin of the face does from above the
    // eye to below it; under make-up along the lashes, that make-up.
    for (int32_t x = 1; x + 1 < W; ++x)
        lid[L * W + x] = mix(mix(around.top[x], around.foot[x], around.footShare), around.lined[x], around.madeUp);
    constexpr float kOver = 1.5f;
    for (int pass = 0; pass < kFillPasses; ++pass)
        for (int32_t y = 1; y < L; ++y)
            for (int32_t x = 1; x + 1 < W; ++x) {
                Rgb& c = lid[y * W + x];
                const Rgb mean = scaled(plus(plus(lid[y * W + x - 1], lid[y * W + x + 1]),
                                            plus(lid[(y - 1) * W + x], lid[(y + 1) * W + x])),
                    0.25f);
                c = mix(c, mean, kOver);
            }
}

// The closed lid's grain has the spectrum of the skin below the eyes (from
// kGrainBoxNear eye heights below the lower line down over kGrainBoxTall,
// at least kGrainBoxLeast texture pixels, over the middle kGrainBoxWide of
// the eye's width): at each scale the weaker of the two eyes' (below the far
// eye of a turned head lies the head's outline and the hair or background
// beyond, a rim or a crease may cross one of them), at most kGrainMost. It
// keeps the skin's own scale: the picture's kClosedLidWidth columns span
// the eye's width and kGrainReachPast of its height beyond its corners, its
// rows down to the lash line the lid's height from kPictureTop above the
// upper line to the lower line.
constexpr float kGrainBoxNear = 0.3f;
constexpr float kGrainBoxTall = 1.2f;
constexpr float kGrainBoxLeast = 16.0f;
constexpr float kGrainBoxWide = 0.8f;
constexpr float kGrainReachPast = 0.7f;

// An eye's width and middle height in texture pixels.
struct EyeSize {
    float width;
    float height;
};

// Within one texture pixel and the texture's side; a damaged package's
// points that are not numbers, or run to infinity, give one pixel.
EyeSize eyeSizeOf(const EyeContour& eye, const Texture& texture)
{
    const float tw = float(texture.width - 1), th = float(texture.height - 1);
    const Point2 a = eye.upper[0], z = eye.upper[eye.n - 1];
    const auto bounded = [&](float v) { return v >= 1.0f ? std::min(v, std::max(tw, th)) : 1.0f; };
    return {bounded(std::hypot((z.x - a.x) * tw, (z.y - a.y) * th)),
        bounded(std::hypot(eye.across.x * tw, eye.across.y * th))};
}

GrainSpectrum skinGrainBelow(const EyeContour& eye, const Texture& texture)
{
    const float tw = float(texture.width - 1), th = float(texture.height - 1);
    const EyeSize size = eyeSizeOf(eye, texture);
    const float tall = std::max(kGrainBoxTall * size.height, kGrainBoxLeast);
    const float wide = std::max(kGrainBoxWide * size.width, kGrainBoxLeast);
    // Down the face across the eye (y grows upward), in texture pixels.
    const float ax = eye.across.x * tw, ay = eye.across.y * th;
    const float length = std::hypot(ax, ay);
    const bool known = length > 1e-3f && length < 1e6f;
    const float dx = known ? ax / length : 0.0f, dy = known ? ay / length : -1.0f;
    const float down = kGrainBoxNear * size.height + 0.5f * tall;
    const Point2 low = eye.lower[eye.n / 2];
    const float cx = std::clamp(unitClamped(low.x) * tw + down * dx, 0.0f, tw);
    const float cy = std::clamp(unitClamped(low.y) * th + down * dy, 0.0f, th);
    return measureGrain(texture.rgba, texture.width, texture.height,
        {int32_t(cx - 0.5f * wide), int32_t(cy - 0.5f * tall), int32_t(cx + 0.5f * wide), int32_t(cy + 0.5f * tall)});
}

GrainSpectrum faceSkinGrain(const FaceChara& chara, const Texture& texture)
{
    const GrainSpectrum right = skinGrainBelow(eyeContourOf(chara, ZU_SIDE_RIGHT), texture);
    const GrainSpectrum left = skinGrainBelow(eyeContourOf(chara, ZU_SIDE_LEFT), texture);
    GrainSpectrum face;
    for (int32_t k = 0; k < kGrainBands; ++k)
        face.strength[k] = std::min({right.strength[k], left.strength[k], kGrainMost});
    face.step = std::min(right.step, left.step);
    return face;
}

using LidGrain = std::array<float, kClosedLidWidth * kClosedLidHeight>;

void lidGrain(const EyeContour& eye, const Texture& texture, GrainSpectrum spectrum, int32_t side, LidGrain& grain)
{
    const EyeSize size = eyeSizeOf(eye, texture);
    const float stepX = (size.width + kGrainReachPast * size.height) / float(kClosedLidWidth);
    const float stepY = (kPictureTop + 1.0f) * size.height / float(kClosedLidLashRow);
    growGrain(spectrum, stepX, stepY, uint32_t(side), grain.data(), kClosedLidWidth, kClosedLidHeight);
}

// A shadow over the skin above the eye, not make-up: the skin right above
// the eye (the band the lid takes its colour from) darker than the lower
// lid's skin, fully so from kShadowFrom + kShadowRamp of that light darker,
// not at all below kShadowFrom; no more colourful than the lower lid's skin
// (its CIELAB chroma at most kShadowChroma times that skin's, none from
// kShadowChroma + kShadowChromaRamp: make-up adds colour, a shadow greys);
// and its hue no warmer (turned towards yellow) than that skin's by more
// than kShadowWarmer degrees, none from kShadowWarmer + kShadowWarmerRamp
// (a shadow in a hollow takes the sky's cooler light, a deep socket's own
// skin stays as warm as the face); the hue counts only where the band is
// at least kShadowHued as colourful as that skin, fully so from kShadowHued +
// kShadowHuedRamp: a band that grey has no hue of its own to tell from the
// skin's (a side-lit face's shadowed socket, half as colourful as its lower
// lid, 7 degrees yellower, was taken for the socket's own skin and its lid
// drawn a pale grey oval in the brown shadow). On a photo without colour
// only the light counts. Under such a shadow the closed lid is lit like the skin below
// the eye (kShadowLidLight of the lower lid's light) in its colour:
// in the shadow's greyed mauve or brown it read as a dark patch over the
// eye, not as the face's own lid. Where the shadow wraps the whole socket,
// the skin below the eye is no light outside it: the skin beside both
// corners darker than the lower lid's (the lighter corner below
// kWrappedBeside of its light, fully so kWrappedRamp below that) and the
// lower lid's darker than the cheek (below kWrappedLower of the skin
// kGrainDrop eye heights down, fully so kWrappedRamp below that). There the
// lid is lit like the skin around the eye, the lower lid's and both
// corners' on the mean: in a side-lit face's shadowed socket (the lighter
// corner 0.65 as light as the lower lid, the lower lid 0.6 as light as the
// cheek) a lid lit like the lower lid alone was 1.4 times as light as the
// skin above, below and beside it, a pale oval in the dark socket. Beside
// the other shadowed eyes the skin is as light as the lower lid or more, or
// the lower lid is about as light as the cheek (dark corners there are a
// make-up wing or the nose's shade, not the socket's shadow).
constexpr float kShadowFrom = 0.1f;
constexpr float kShadowRamp = 0.1f;
constexpr float kShadowChroma = 1.05f;
constexpr float kShadowChromaRamp = 0.1f;
constexpr float kShadowWarmer = 1.0f;
constexpr float kShadowWarmerRamp = 2.0f;
constexpr float kShadowHued = 0.5f;
constexpr float kShadowHuedRamp = 0.2f;
constexpr float kShadowLidLight = 0.9f;
constexpr float kWrappedBeside = 0.9f;
constexpr float kWrappedLower = 0.85f;
constexpr float kWrappedRamp = 0.15f;
// Below this CIELAB chroma a colour has no hue to speak of.
constexpr float kGreyChroma = 2.0f;

// An sRGB colour, channels 0 to 255, in CIELAB.
Lab labOf(Rgb c)
{
    return labOfLinear(linearOfSrgb(c.r / 255.0f), linearOfSrgb(c.g / 255.0f), linearOfSrgb(c.b / 255.0f));
}

Rgb rgbOf(Lab lab)
{
    const float fy = (lab.l + 16.0f) / 116.0f;
    const float x = 0.95047f * labCurveInverse(fy + lab.a / 500.0f);
    const float y = labCurveInverse(fy);
    const float z = 1.08883f * labCurveInverse(fy - lab.b / 200.0f);
    const float linear[3] = {3.2406f * x - 1.5372f * y - 0.4986f * z, -0.9689f * x + 1.8758f * y + 0.0415f * z,
        0.0557f * x - 0.2040f * y + 1.0570f * z};
    float v[3];
    for (int k = 0; k < 3; ++k) {
        const float t = std::clamp(linear[k], 0.0f, 1.0f);
        v[k] = 255.0f * (t <= 0.0031308f ? 12.92f * t : 1.055f * std::pow(t, 1.0f / 2.4f) - 0.055f);
    }
    return {v[0], v[1], v[2]};
}

// How much a shadow over the lid wraps the whole socket (0 to 1): the skin
// beside both corners darker than the lower lid's and that darker than the
// cheek (`cheekLight`).
float shadowAroundTheSocket(const SkinAroundTheLid& around, float cheekLight)
{
    const float beside = around.lighterBeside / std::max(around.lowerLight, 1.0f);
    const float lower = around.lowerLight / std::max(cheekLight, 1.0f);
    return smoothstep01((kWrappedBeside - beside) / kWrappedRamp) *
        smoothstep01((kWrappedLower - lower) / kWrappedRamp);
}

// How much the skin right above the eye (`band`) is a shadow over the lid
// (0 to 1), against the skin around the eye.
float shadowOverTheLid(Rgb band, const SkinAroundTheLid& around)
{
    const float darker = 1.0f - luminance(band) / std::max(around.lowerLight, 1.0f);
    const float dark = smoothstep01((darker - kShadowFrom) / kShadowRamp);
    const Lab above = labOf(band), below = labOf(around.lowerLid);
    const float belowChroma = std::hypot(below.a, below.b);
    if (belowChroma < kGreyChroma)
        return dark;
    const float colourful = std::hypot(above.a, above.b) / belowChroma;
    constexpr float kDegrees = 180.0f / 3.14159265f;
    const float warmer = (std::atan2(above.b, above.a) - std::atan2(below.b, below.a)) * kDegrees;
    const float hued = smoothstep01((colourful - kShadowHued) / kShadowHuedRamp);
    const float cool = smoothstep01((kShadowWarmer + kShadowWarmerRamp - warmer) / kShadowWarmerRamp);
    return dark * smoothstep01((kShadowChroma + kShadowChromaRamp - colourful) / kShadowChromaRamp) *
        (1.0f - hued * (1.0f - cool));
}

// The mean luminance of the skin from `near` to `far` eye heights above the
// upper line over the middle kLinedMiddle of the eye's width.
float lightAboveTheMiddle(const EyeContour& eye, const Texture& texture, float near, float far)
{
    std::array<Rgb, kClosedLidWidth> row{};
    skinAround(eye, texture, near, far, row);
    const int32_t first = int32_t(0.5f * (1.0f - kLinedMiddle) * float(kClosedLidWidth - 1));
    float light = 0;
    for (int32_t x = first; x < kClosedLidWidth - first; ++x)
        light += luminance(row[x]);
    return light / float(kClosedLidWidth - 2 * first);
}

// How the skin above the eye changes up from the lashes: how light the skin
// right above them (kLinedNear to kLinedFar eye heights up) and further up
// (kFadedNear to kFadedFar) are against the band the lid takes its colour
// from.
struct LightUpFromTheLashes {
    float lined;
    float faded;
};

LightUpFromTheLashes lightUpFromTheLashes(const EyeContour& eye, const Texture& texture)
{
    const float band = std::max(lightAboveTheMiddle(eye, texture, kAroundNear, kAroundFar), 1.0f);
    return {lightAboveTheMiddle(eye, texture, kLinedNear, kLinedFar) / band,
        lightAboveTheMiddle(eye, texture, kFadedNear, kFadedFar) / band};
}

// How much the skin above the eye is make-up laid along the lashes (0 to 1).
float madeUpAlongTheLashes(LightUpFromTheLashes up)
{
    return smoothstep01((kLinedDarker + kLinedRamp - up.lined) / kLinedRamp) *
        smoothstep01((up.faded - kFadedLighter) / kFadedRamp);
}

// How much the skin above the eye, `darker` (0 to 1) than the skin around
// it, is darkened by the lashes or the lid's fold (0 to 1): the skin
// further up is lighter and it is no make-up.
float darkenedByTheLashes(LightUpFromTheLashes up, float madeUp, float darker)
{
    return (1.0f - madeUp) * darker * smoothstep01((up.faded - kFadedLighter) / kFadedRamp);
}

// How light a closed lid is at least where the brow shades `shaded` (0 to 1)
// of the skin right above the eye and that skin is a shadow (`shadowed`, 0
// to 1): the brow's share of the lid lit at least as under the brow
// (`leastShaded`), the rest as the shadow alone would light it
// (`shadowLit`), so far as the skin is a shadow; `least` where the brow
// shades none of it. Under the brow alone the lid is lifted, under the
// shadow alone lit like the skin below the eye; lit by either rule only by
// its share, half under each, a smoky lid stayed in the band's grey, 0.82
// as light as the skin below it where the other eye's lid was 0.94: a grey
// oval set into a face whose other lid read as skin.
float leastInShadeAndShadow(float least, float shaded, float shadowed, float leastShaded, float shadowLit)
{
    if (shaded <= 0.0f)
        return least;
    const float shared = shaded * leastShaded + (1.0f - shaded) * shadowLit;
    return std::max(least, least + shadowed * (shared - least));
}

// A colour with its light times `gain` and the hue and saturation (CIELAB
// a* and b*) of `tint`.
Rgb inTint(Rgb c, Lab tint, float gain)
{
    return rgbOf({labOf(scaled(c, gain)).l, tint.a, tint.b});
}

// What lies over an eye: a lens's reflection (the closed lid's lash line
// takes the lower lid's skin as it is) and a glasses rim (whose dark stripe
// across the skin above the eye is no fold of the lid).
struct Glasses {
    bool underReflection;
    bool behindRims;
};

// One eye's closed lid into its half of the picture: the skin around it
// continued smoothly over the lid (no darker than `least`, lifted towards
// the lower lid's colour where the brow shades the skin above), with the
// skin's grain, shaded as a rounded lid, ending in a dark lash line; its
// top and corners fade into the skin around them.
void paintClosedLid(const FaceChara& chara, int32_t side, const Texture& texture, Rgb skin, GrainSpectrum grain,
    Glasses glasses, uint8_t* picture)
{
    const EyeContour eye = eyeContourOf(chara, side);
    const CharaSegment& fine = fineEyeContour(chara, side);
    const float above = eyeParameter(fine, 1);
    std::array<Rgb, kClosedLidWidth> aroundTop{};
    skinAround(eye, texture, kAroundNear, kAroundFar, aroundTop);
    Rgb mean = {0, 0, 0};
    for (const Rgb c : aroundTop)
        mean = plus(mean, scaled(c, 1.0f / kClosedLidWidth));
    const float lightBelow = skinLightBelow(eye, texture, above);
    const SkinAroundTheLid surround = skinAroundTheLid(eye, texture, luminance(skin));
    const float againstAround = luminance(mean) / std::max(surround.light, 1.0f);
    const float socket = luminance(mean) + kSocketBelow * (surround.lowerLight - luminance(mean));
    // Where the brow shades the skin above, or the lashes darken it, the lid
    // is lifted as below; make-up is no shadow.
    const LightUpFromTheLashes up = lightUpFromTheLashes(eye, texture);
    const float madeUp = madeUpAlongTheLashes(up);
    const float darkened = darkenedByTheLashes(up, madeUp, smoothstep01((kShadedAbove - againstAround) / kLashRamp));
    // Under a fold the lid right above the lashes is lit, lighter than the
    // band.
    const float fold = glasses.behindRims ? 0.0f : darkened * smoothstep01((up.lined - kFoldLined) / kLashRamp);
    const float lashes = darkened * smoothstep01((kFoldLined + kLashRamp - up.lined) / kLashRamp) + fold;
    const float shaded = (1.0f - lashes) * smoothstep01((kShadedAbove - againstAround) / kShadedRamp);
    const float lifted = std::max(shaded, lashes - fold);
    const float shadowed = (1.0f - madeUp) * shadowOverTheLid(mean, surround);
    const float shadow = (1.0f - shaded) * shadowed;
    const float shadowLight = kShadowLidLight *
        (surround.lowerLight + shadowAroundTheSocket(surround, lightBelow) * (surround.light - surround.lowerLight));
    const float leastBare = std::max(kLeastOfSkin * luminance(skin), std::min(kLeastOfBelow * lightBelow, socket));
    const float leastShaded = std::max(leastBare, kLeastOfAround * surround.light);
    const float leastLit =
        std::max({leastBare, shaded * kLeastOfAround * surround.light, lashes * kLashLidLight * surround.light});
    const float leastUnshaded = leastLit + shadow * (std::min(leastLit, shadowLight) - leastLit);
    const Rgb lift = mix(skin, surround.lowerLid, lifted);
    // The lid's top stays in the shade or the make-up over it, as under the
    // brow's.
    const float shadeOver = std::max({shaded, shadow, madeUp});
    const float topBlend = kTopBlend + shaded * (kShadedTopBlend - kTopBlend);
    std::array<Rgb, kClosedLidWidth> edge{};
    skinAround(eye, texture, kEdgeNear, kEdgeFar, edge);
    static thread_local LidGrain grainField;
    lidGrain(eye, texture, grain, side, grainField);
    static thread_local LidColours lid;
    fillBetween(lidSurround(eye, texture, glasses.underReflection, madeUp), lid);
    const float inSocket = std::min(1.0f, socket / std::max(luminance(mean), 1.0f));
    float filledLight = 0;
    for (Rgb& c : lid) {
        c = scaled(c, inSocket);
        filledLight += luminance(c) / float(lid.size());
    }
    // Under a shadow, the lid in the lower lid's colour, lit like the skin
    // around the eye; under the lashes or a fold, in the face's skin's.
    static thread_local LidColours lit;
    const Lab lowerLid = labOf(surround.lowerLid);
    const Lab skinTint = labOf(skin);
    const float gain = shadowLight / std::max(filledLight, 1.0f);
    float tintedLight = 0;
    for (size_t k = 0; k < lid.size(); ++k) {
        const Rgb tinted = inTint(lid[k], lowerLid, gain);
        tintedLight += luminance(tinted) / float(lid.size());
        const Rgb inShadow = mix(lid[k], tinted, shadow);
        lit[k] = mix(inShadow, inTint(inShadow, skinTint, 1.0f), fold);
    }
    const float least = leastInShadeAndShadow(
        leastUnshaded, shaded, shadowed, leastShaded, filledLight + shadowed * (tintedLight - filledLight));
    // A lid darker on the mean than `least` is drawn towards `lift` as a
    // whole, keeping its changes of light, below its top; a made-up one
    // keeps its make-up's light.
    float light = 0;
    for (const Rgb c : lit)
        light += luminance(c) / float(lit.size());
    const float toLift = light >= least
        ? 0.0f
        : (1.0f - madeUp) * std::min(1.0f, (least - light) / std::max(luminance(lift) - light, 1.0f));
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        const float u = float(x) / float(kClosedLidWidth - 1);
        const float across = 2.0f * u - 1.0f;
        const float ends = smoothstep01(std::min(u, 1.0f - u) / kSoftEnds);
        for (int32_t y = 0; y < kClosedLidHeight; ++y) {
            // From the top of the picture (0) to the lash line (1), and v
            // from the rim's top (0) to the lash line (1).
            const float h = float(y) / float(kClosedLidHeight - 1) / kClosedLidLashLine;
            const float v = std::clamp((h - kClosedLidFeather) / (1.0f - kClosedLidFeather), 0.0f, 1.0f);
            const size_t at = size_t(std::min(y, kClosedLidLashRow) * kClosedLidWidth + x);
            const Rgb filled = lid[at];
            const Rgb colour = mix(lit[at], lift, toLift * smoothstep01(v / topBlend));
            // The top meets the skin right above it where it is.
            // It is no darker than the lid below it unless the brow shades
            // the skin above, where it stays in that shade.
            const Rgb above = smoothedAlong(edge, x, kEdgeSmoothing);
            const Rgb top = atLeastAsLight(
                mix(mix(above, inTint(above, lowerLid, 1.0f), shadow), inTint(above, skinTint, 1.0f), fold), colour,
                luminance(mix(colour, filled, shadeOver)));
            const float grain = grainField[size_t(y) * kClosedLidWidth + size_t(x)] *
                std::min(1.0f, kGrainOfLight * lightBelow / std::max(luminance(colour), 1.0f));
            // Lit most a little above the lid's middle, as light as the
            // skin around at its top, darker towards the lash line and its
            // ends.
            const float down = (v - kLightest) / (v < kLightest ? kLightest : 1.0f - kLightest);
            const float ball = std::max(0.0f, 1.0f - across * across - down * down);
            const float shade = 1.0f + kBallLight * (ball - kBallMiddle);
            const float lashLine = smoothstep01((v - (1.0f - kLashWidth)) / (0.5f * kLashWidth));
            const Rgb lidColour = mix(top, scaled(colour, shade), smoothstep01(v / topBlend));
            const Rgb c = scaled(mix(lidColour, scaled(colour, kLashShade), lashLine), 1.0f + grain);
            const float below =
                h <= 1.0f ? 1.0f : 1.0f - smoothstep01((h - 1.0f) * kClosedLidLashLine / kBelowLashFade);
            uint8_t* p = picture + (size_t(y) * kClosedLidTextureWidth + size_t(side * kClosedLidWidth + x)) * 4;
            p[0] = uint8_t(std::lround(std::clamp(c.r, 1.0f, 255.0f)));
            p[1] = uint8_t(std::lround(std::clamp(c.g, 1.0f, 255.0f)));
            p[2] = uint8_t(std::lround(std::clamp(c.b, 1.0f, 255.0f)));
            p[3] = uint8_t(std::lround(255.0f * smoothstep01(h / kClosedLidFeather) * ends * below));
        }
    }
}

} // namespace

bool examineEyeRegions(FaceModel& face, const uint8_t* rgba, int32_t width, int32_t height, uint8_t* closedLids)
{
    face.eyeHidden[ZU_SIDE_RIGHT] = 0;
    face.eyeHidden[ZU_SIDE_LEFT] = 0;
    face.lidUnderLens[ZU_SIDE_RIGHT] = 0;
    face.lidUnderLens[ZU_SIDE_LEFT] = 0;
    if ((face.modelFlags & 1) == 0)
        return false;
    const Texture texture{rgba, width, height};
    const Rgb skin = skinColour(face.chara, texture);
    const GrainSpectrum grain = faceSkinGrain(face.chara, texture);
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        const float sideSkin = std::min(luminance(skin), cheekLight(face.chara, side, texture));
        const EyeContour eye = eyeContourOf(face.chara, side);
        face.eyeHidden[side] = eyeHidden(eye, texture, sideSkin, skin) ? 1 : 0;
        // The closed lid's lash line takes the lens's colour fading out only
        // under a reflection; behind a clear lens the lid is painted as bare.
        const bool underReflection = lidUnderLens(eye, texture, skin);
        const bool behindRims = eyeBehindRims(eye, texture, luminance(skin));
        face.lidUnderLens[side] = underReflection || behindRims ? 1 : 0;
        paintClosedLid(face.chara, side, texture, skin, grain, {underReflection, behindRims}, closedLids);
    }
    return true;
}

void coverSlitsUnderRims(FaceModel& face, uint8_t* rgba, int32_t width, int32_t height)
{
    face.openingTop[ZU_SIDE_RIGHT] = 0.0f;
    face.openingTop[ZU_SIDE_LEFT] = 0.0f;
    if ((face.modelFlags & 1) == 0)
        return;
    const Texture texture{rgba, width, height};
    const Rgb skin = skinColour(face.chara, texture);
    bool under[2] = {};
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        const EyeContour eye = eyeContourOf(face.chara, side);
        under[side] = !lidUnderLens(eye, texture, skin) && eyeBehindRims(eye, texture, luminance(skin));
    }
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        if (under[side]) {
            const EyeContour eye = eyeContourOf(face.chara, side);
            face.openingTop[side] = openingTop(eye, texture);
            coverSlit(eye, texture, rgba);
        }
    }
}

} // namespace runtime
