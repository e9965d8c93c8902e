#include "runtime/lib/eye_regions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/lib/eye_contour.h"

namespace runtime {

namespace {

// An eye is hidden when both its opening and a ring around it are darker
// than this share of the face's skin: dark lenses cover the eye and reach
// beyond it, where an eye in shadow keeps skin around it that is about as
// light as the face's (measured on the test photos: dark lenses 0.08 to 0.15
// of the skin, eyes in deep shadow and behind clear glasses 0.7 and more).
constexpr float kHiddenEyeShare = 0.3f;
// The lid's colour is the skin from the crease up to this many times the
// height of the skin the lid carries: the crease's own shadow alone made
// closed lids darker than the face around them.
constexpr float kSkinReach = 1.6f;
// The lid skin's colour along the lid is smoothed over this share of the
// lid's width on each side, and drawn halfway to its mean over the lid.
constexpr float kColourSmoothing = 0.2f;
constexpr float kColourToMean = 0.5f;
// A closed lid is about as light as the face's skin: a lid colour darker
// than this share of the skin (eye make-up, a deep-set eye's shadow) is
// drawn towards it, all the way to kMostTowardsSkin at kDarkLidShare and
// below, and then lit to that share, so that make-up keeps a tint instead of
// a flat dark patch.
constexpr float kLidShareOfSkin = 0.92f;
constexpr float kDarkLidShare = 0.7f;
constexpr float kMostTowardsSkin = 0.85f;
// The lid has the hue and saturation of the skin around the eye at its own
// lightness, and is at least as light as the light skin under the brow (the
// lightest kLightSamples of kBrowSamples samples from the top of the lid's
// skin up to kBrowReach eye heights above the lid line): the photo's own lid
// (eye make-up, a reddened fold) drew a closed lid as a dull red patch on a
// pale face. The hue is the face's skin drawn kBrowHue of the way to the
// skin under the brow: the cheeks alone carry their blush, the lightest skin
// under the brow alone its sheen's grey. The lid's top, which starts from
// the photo's skin above the lid, takes that hue over kHueBlend of its
// height.
constexpr float kBrowReach = 1.2f;
constexpr int kBrowSamples = 12;
constexpr int kLightSamples = 3;
constexpr float kBrowHue = 0.25f;
constexpr float kHueBlend = 0.3f;
// The lid carries a fine grain as strong as the skin's below its eye (the
// lid's own shape moved down past the lower line by kGrainDrop eye
// heights): the median of the luminance's departures from its mean over
// kGrainReach picture pixels around, times kGrainStrength, at least
// kGrainLeast (skin under powdered make-up left the lid as smooth as a
// painted patch) and at most kGrainMost; on a lid lighter than that skin, no stronger in luminance
// than the skin's. The grain itself is a fixed pattern of the picture's
// pixels: copied skin brought a glasses rim or a crease below the eye onto
// the lid, and a lid of one smooth colour read as a painted patch.
constexpr float kGrainDrop = 1.2f;
constexpr int32_t kGrainReach = 3;
constexpr float kGrainStrength = 0.35f;
constexpr float kGrainMost = 0.025f;
constexpr float kGrainLeast = 0.016f;
// From its top, where it shows the photo's own skin above the open eye's
// upper rim (kTopSkin eye heights above the upper line: nearer, the rim's
// lashes and liner darkened it), the lid turns to its own colour over
// kTopBlend of its height.
constexpr float kTopSkin = 0.2f;
constexpr float kTopBlend = 0.8f;
// Below the lash line the picture fades out over this share of its height.
constexpr float kBelowLashFade = 0.04f;
// The lid is rounded over the eyeball, lit from the front and a little
// from above: its light falls by kRoundShade from its middle to its top and
// foot, by kAlongShade of that to its ends (a steeper fall along the lid
// showed as a change from column to column as strong as the skin's own),
// lifts by kTopLight towards its top and drops as much towards its foot;
// its corners fade into the skin beside them over kSoftEnds of its width.
constexpr float kRoundShade = 0.16f;
constexpr float kAlongShade = 0.5f;
constexpr float kTopLight = 0.05f;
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

// The lid's colour drawn towards the skin's as far as it is darker than a
// lid shows, and lit to a lid's share of the skin.
Rgb towardsSkin(Rgb lid, Rgb skin)
{
    const Rgb target = scaled(skin, kLidShareOfSkin);
    const float share = luminance(lid) / std::max(luminance(target), 1.0f);
    if (share >= 1.0f)
        return lid;
    const float darkness = std::min(1.0f, (1.0f - share) / (1.0f - kDarkLidShare));
    const Rgb tinted = mix(lid, target, kMostTowardsSkin * darkness);
    return scaled(tinted, luminance(target) / std::max(luminance(tinted), 1.0f));
}

// A colour's lightness and its two opponent axes (CIELAB with sRGB's white),
// where a colour made lighter or darker keeps its hue and saturation as the
// eye sees them: scaling the channels instead greys a darkened colour.
struct Lab {
    float l, a, b;
};

float toLinear(float c)
{
    c = std::clamp(c / 255.0f, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float fromLinear(float c)
{
    c = std::max(c, 0.0f);
    return 255.0f * (c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f);
}

float labF(float t)
{
    return t > 216.0f / 24389.0f ? std::cbrt(t) : (24389.0f / 27.0f * t + 16.0f) / 116.0f;
}

float labInverse(float f)
{
    return f > 6.0f / 29.0f ? f * f * f : (116.0f * f - 16.0f) * 27.0f / 24389.0f;
}

Lab toLab(Rgb c)
{
    const float r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
    const float x = labF((0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f);
    const float y = labF(0.2126f * r + 0.7152f * g + 0.0722f * b);
    const float z = labF((0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f);
    return {116.0f * y - 16.0f, 500.0f * (x - y), 200.0f * (y - z)};
}

Rgb fromLab(Lab c)
{
    const float fy = (c.l + 16.0f) / 116.0f;
    const float x = 0.95047f * labInverse(fy + c.a / 500.0f);
    const float y = labInverse(fy);
    const float z = 1.08883f * labInverse(fy - c.b / 200.0f);
    return {fromLinear(3.2406f * x - 1.5372f * y - 0.4986f * z), fromLinear(-0.9689f * x + 1.8758f * y + 0.0415f * z),
        fromLinear(0.0557f * x - 0.2040f * y + 1.0570f * z)};
}

// `colour`'s lightness with the hue and saturation of `hue`.
Rgb withHueOf(Rgb colour, Rgb hue)
{
    const Lab h = toLab(hue);
    return fromLab({toLab(colour).l, h.a, h.b});
}

// A colour lit up to the luminance `least` if it is darker.
Rgb atLeastAsLight(Rgb c, float least)
{
    return scaled(c, std::max(1.0f, least / std::max(luminance(c), 1.0f)));
}

float smoothstep01(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Dark lenses: the opening and the ring of face around it (half an eye
// height beyond each lid line) both far darker than the face's skin.
bool eyeHidden(const EyeContour& eye, const Texture& texture, float skin)
{
    Samples opening;
    Samples ring;
    for (int32_t j = 0; j < eye.n; ++j) {
        for (float f : {0.3f, 0.5f, 0.7f})
            if (j > 0 && j + 1 < eye.n)
                opening.add(luminance(texture.at(eye.between(j, f))));
        for (float f : {-0.6f, -0.4f, 1.4f, 1.6f})
            ring.add(luminance(texture.at(eye.between(j, f))));
    }
    const float limit = kHiddenEyeShare * skin;
    return opening.mean() < limit && ring.mean() < limit;
}

// The median colour of the lid's skin (from the crease c up to kSkinReach
// times the band b above the lid line) at contour place j.
Rgb lidSkinAt(const EyeContour& eye, const Texture& texture, int32_t j, float above, float crease)
{
    Samples r, g, b;
    for (int k = 0; k <= 6; ++k) {
        const float f = -(crease + (kSkinReach * above - crease) * float(k) / 6.0f);
        const Rgb c = texture.at(eye.aboveUpper(j, f));
        r.add(c.r);
        g.add(c.g);
        b.add(c.b);
    }
    return {r.median(), g.median(), b.median()};
}

// The light skin under the brow at contour place j: the mean of the
// lightest kLightSamples samples from the top of the lid's skin (the band
// `above` over the lid line) up to kBrowReach, which leave out the brow, the
// crease's shadow and the make-up on the lid.
Rgb browSkinAt(const EyeContour& eye, const Texture& texture, int32_t j, float above)
{
    std::array<Rgb, kBrowSamples> samples{};
    for (int k = 0; k < kBrowSamples; ++k)
        samples[k] =
            texture.at(eye.aboveUpper(j, -(above + (kBrowReach - above) * float(k) / float(kBrowSamples - 1))));
    std::partial_sort(samples.begin(), samples.begin() + kLightSamples, samples.end(),
        [](Rgb a, Rgb b) { return luminance(a) > luminance(b); });
    Rgb sum = {0, 0, 0};
    for (int k = 0; k < kLightSamples; ++k)
        sum = plus(sum, samples[k]);
    return scaled(sum, 1.0f / float(kLightSamples));
}

// How strong the skin's fine grain is below the eye: the median of the
// luminance's relative departures from its mean around, over the closed
// lid's own shape at rest (from the top of its skin to the lower line)
// moved down below the eye. A median, so that a rim or a crease there
// does not count. And how light that skin is.
struct SkinGrain {
    float strength; // relative to the skin's luminance
    float light;    // the skin's mean luminance
};

SkinGrain skinGrain(const EyeContour& eye, const Texture& texture, float above)
{
    constexpr int32_t kRows = 16, kColumns = 32;
    std::array<float, kRows * kColumns> raw{};
    for (int32_t y = 0; y < kRows; ++y) {
        const float f = -above + float(y) / float(kRows - 1) * (above + 1.0f) + (above + 1.0f + kGrainDrop);
        for (int32_t x = 0; x < kColumns; ++x) {
            const float place = float(x) / float(kColumns - 1) * float(eye.n - 1);
            const int32_t j = std::min(int32_t(place), eye.n - 2);
            const Point2 a = eye.aboveUpper(j, f), b = eye.aboveUpper(j + 1, f);
            const float t = place - float(j);
            raw[y * kColumns + x] = luminance(texture.at({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
        }
    }
    float light = 0;
    for (float l : raw)
        light += l / float(raw.size());
    Samples departures;
    for (int32_t y = kGrainReach; y < kRows - kGrainReach; y += 2) {
        for (int32_t x = kGrainReach; x < kColumns - kGrainReach; x += 4) {
            float sum = 0;
            int n = 0;
            for (int32_t v = y - kGrainReach; v <= y + kGrainReach; ++v)
                for (int32_t u = x - kGrainReach; u <= x + kGrainReach; ++u, ++n)
                    sum += raw[v * kColumns + u];
            const float mean = std::max(sum / float(n), 1.0f);
            departures.add(std::abs(raw[y * kColumns + x] - mean) / mean);
        }
    }
    return {std::clamp(kGrainStrength * departures.median(), kGrainLeast, kGrainMost), light};
}

// A fixed pattern of -1 to 1 over the picture's pixels.
float grainPattern(int32_t x, int32_t y, int32_t side)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(side + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffff) / 32767.5f - 1.0f;
}

// The photo's skin at the top of the lid (its rest place, where the closed
// lid meets the face above it) under each column, smoothed along the lid.
void topSkin(const EyeContour& eye, const Texture& texture, std::array<Rgb, kClosedLidWidth>& top)
{
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        const float place = float(x) / float(kClosedLidWidth - 1) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        top[x] = mix(
            texture.at(eye.aboveUpper(j, -kTopSkin)), texture.at(eye.aboveUpper(j + 1, -kTopSkin)), place - float(j));
    }
}

Rgb smoothedAlong(const std::array<Rgb, kClosedLidWidth>& along, int32_t x)
{
    const int32_t reach = std::max(1, int32_t(kColourSmoothing * kClosedLidWidth));
    Rgb sum = {0, 0, 0};
    int n = 0;
    for (int32_t k = std::max(0, x - reach); k <= std::min(kClosedLidWidth - 1, x + reach); ++k, ++n)
        sum = plus(sum, along[k]);
    return scaled(sum, 1.0f / float(n));
}

// One eye's closed lid into its half of the picture: from the photo's skin
// just above the open eye at its top to the lid skin's colour (smoothed
// along the lid, drawn towards its mean and, where it is dark, towards the
// face's skin; lit at least like the skin under the brow, in the skin's
// hue), with the skin's grain, shaded as a rounded lid, ending in a dark
// lash line; its corners fade into the skin.
void paintClosedLid(const FaceChara& chara, int32_t side, const Texture& texture, Rgb skin, uint8_t* picture)
{
    const EyeContour eye = eyeContourOf(chara, side);
    const CharaSegment& fine = fineEyeContour(chara, side);
    const float above = eyeParameter(fine, 1);
    const float crease = eyeParameter(fine, 0);
    std::array<Rgb, kClosedLidWidth> along{};
    Rgb brow = {0, 0, 0};
    Rgb mean = {0, 0, 0};
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        // The contour place under this column, between two points.
        const float place = float(x) / float(kClosedLidWidth - 1) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        along[x] = mix(
            lidSkinAt(eye, texture, j, above, crease), lidSkinAt(eye, texture, j + 1, above, crease), place - float(j));
        brow = plus(brow, browSkinAt(eye, texture, j, above));
        mean = plus(mean, along[x]);
    }
    mean = scaled(mean, 1.0f / kClosedLidWidth);
    brow = scaled(brow, 1.0f / kClosedLidWidth);
    const Rgb hue = mix(skin, brow, kBrowHue);
    std::array<Rgb, kClosedLidWidth> top{};
    topSkin(eye, texture, top);
    const SkinGrain grainBelow = skinGrain(eye, texture, above);
    for (int32_t x = 0; x < kClosedLidWidth; ++x) {
        const Rgb colour = withHueOf(
            atLeastAsLight(towardsSkin(mix(smoothedAlong(along, x), mean, kColourToMean), skin), luminance(brow)), hue);
        const float grain = grainBelow.strength * std::min(1.0f, grainBelow.light / std::max(luminance(colour), 1.0f));
        const Rgb photoTop = smoothedAlong(top, x);
        const Rgb skinTop = withHueOf(photoTop, hue);
        const float u = float(x) / float(kClosedLidWidth - 1);
        const float across = 2.0f * u - 1.0f;
        const float ends = smoothstep01(std::min(u, 1.0f - u) / kSoftEnds);
        for (int32_t y = 0; y < kClosedLidHeight; ++y) {
            // From the top of the picture (0) to the lash line (1), and v
            // from the open eye's upper line (0) to the lash line (1).
            const float h = float(y) / float(kClosedLidHeight - 1) / kClosedLidLashLine;
            const float v = std::max(0.0f, (h - kClosedLidFeather) / (1.0f - kClosedLidFeather));
            const float down = 2.0f * std::min(v, 1.0f) - 1.0f;
            const float shade = 1.0f - kRoundShade * (kAlongShade * across * across + down * down) - kTopLight * down;
            const Rgb lid = mix(mix(photoTop, skinTop, smoothstep01(v / kHueBlend)), scaled(colour, shade),
                smoothstep01(v / kTopBlend));
            const float lashLine = smoothstep01((v - (1.0f - kLashWidth)) / (0.5f * kLashWidth));
            const Rgb c =
                scaled(mix(lid, scaled(colour, kLashShade), lashLine), 1.0f + grain * grainPattern(x, y, side));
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
    if ((face.modelFlags & 1) == 0)
        return false;
    const Texture texture{rgba, width, height};
    const Rgb skin = skinColour(face.chara, texture);
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        face.eyeHidden[side] = eyeHidden(eyeContourOf(face.chara, side), texture, luminance(skin)) ? 1 : 0;
        paintClosedLid(face.chara, side, texture, skin, closedLids);
    }
    return true;
}

} // namespace runtime
