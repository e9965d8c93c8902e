#include "runtime/platform/skin_colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "runtime/lib/cielab.h"

namespace runtime {

namespace {

// The middle of the face the skin's colour is taken from: between 0.2 and
// 0.8 of the way from the left eye to the right one, and 0.3 to 0.7 of the
// way from the eyes down to the mouth (the nose and the inner cheeks), on a
// grid of this many samples each way.
constexpr int kSampleSteps = 16;
// The skin's range in each of L*, a* and b*: from the tenth to the ninetieth
// percentile of the samples, widened by a margin; beyond it a texel counts
// less as skin, not at all a ramp further. Shadowed skin keeps its hue but
// loses light, so the range reaches further down in L*.
constexpr float kLowPercentile = 0.25f;
constexpr float kHighPercentile = 0.75f;
constexpr float kLightMarginAbove = 10.0f;
constexpr float kLightMarginBelow = 100.0f;
constexpr float kLightRamp = 12.0f;
// Hair the colour of the skin in shadow (auburn, brown) has the skin's hue
// and differs from it only in light: away from the eyes, the brows and the
// mouth, a texel this much darker than the skin's range counts less as skin,
// not at all a ramp further. The skin's own shadows lie within it (a
// side-lit face's dark half is part of the sampled middle of the face).
constexpr float kHairMarginBelow = 20.0f;
constexpr float kHairRamp = 12.0f;
// The brows, which the hair rule leaves alone: the band this share of the
// eye distance above the eyes' outer corners and kBrowOverhang beyond them,
// fading over kCoreRamp.
constexpr float kBrowReach = 0.4f;
constexpr float kBrowOverhang = 0.2f;
constexpr float kLightOffset = 10.0f;
constexpr float kHueMargin = 0.06f;
constexpr float kHueRamp = 0.08f;
// The box blur that softens the weights' edge: its radius in halved texels,
// run twice.
constexpr int kBlurRadius = 3;
constexpr int kBlurPasses = 2;
// The quadrilateral around the eyes and the mouth that is skin whatever its
// colour: widened by this share of the eye distance, then fading over the
// next.
constexpr float kCoreMargin = 1.0f / 6.0f;
constexpr float kCoreRamp = 0.1f;
// Hair that falls over the face (a strand over a turned head's far cheek,
// where the eyes' and the mouth's corners put it at the quadrilateral's
// side) is not skin there: texels darker than the skin's range and not of
// its colour, at least twice this share of the eye distance thick each way,
// in one piece within kStrandZone past the ramp that reaches the hair
// outside and runs from the mouth's height to kStrandReach of the way up
// to the eyes. Thinner dark texels (glasses rims, lashes, the lips' line),
// patches inside alone (eyes, nostrils, the mouth) and shorter ones (a
// beard, dark glasses) stay skin.
constexpr float kStrandHalfWidth = 0.07f;
constexpr float kStrandZone = 0.15f;
constexpr float kStrandReach = 0.5f;

// sRGB channels 0 to 255 (as a sum of four texels, 0 to 1020) to CIELAB.
Lab labOf(const std::array<float, 1021>& linear, int r, int g, int b)
{
    return labOfLinear(linear[size_t(r)], linear[size_t(g)], linear[size_t(b)]);
}

// One channel's skin range and how far a value lies beyond it, in ramps.
struct Range {
    float low = 0, high = 0, marginBelow = 0, marginAbove = 0, ramp = 1;

    float beyond(float v) const
    {
        if (v > high + marginAbove)
            return (v - high - marginAbove) / ramp;
        if (v < low - marginBelow)
            return (low - marginBelow - v) / ramp;
        return 0.0f;
    }
};

Range rangeOf(std::vector<float> values, float marginBelow, float marginAbove, float ramp)
{
    const auto at = [&](float share) {
        const auto k = std::ptrdiff_t(share * float(values.size() - 1));
        std::nth_element(values.begin(), values.begin() + k, values.end());
        return values[size_t(k)];
    };
    return {at(kLowPercentile), at(kHighPercentile), marginBelow, marginAbove, ramp};
}

// A box blur of a width x height field, each way, clamped at the edges.
void blur(std::vector<float>& field, int32_t width, int32_t height)
{
    std::vector<float> scratch(field.size());
    const auto pass = [&](const std::vector<float>& from, std::vector<float>& to, bool across) {
        const int32_t lines = across ? height : width, length = across ? width : height;
        for (int32_t line = 0; line < lines; ++line) {
            const auto at = [&](int32_t k) {
                k = std::clamp(k, 0, length - 1);
                return size_t(across ? line * width + k : k * width + line);
            };
            float sum = 0;
            for (int32_t k = -kBlurRadius; k <= kBlurRadius; ++k)
                sum += from[at(k)];
            for (int32_t k = 0; k < length; ++k) {
                to[at(k)] = sum / float(2 * kBlurRadius + 1);
                sum += from[at(k + kBlurRadius + 1)] - from[at(k - kBlurRadius)];
            }
        }
    };
    for (int k = 0; k < kBlurPasses; ++k) {
        pass(field, scratch, true);
        pass(scratch, field, false);
    }
}

// How far a point lies outside a convex polygon (0 inside): the largest
// distance beyond any of its edges' lines.
template<size_t N>
float outsideConvex(const std::array<Point2, N>& polygon, Point2 centre, Point2 p)
{
    float outside = 0.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        float nx = b.y - a.y, ny = a.x - b.x;
        const float length = std::hypot(nx, ny);
        if (!(length > 0.0f))
            continue;
        nx /= length;
        ny /= length;
        // The normal that points away from the polygon's middle.
        if ((centre.x - a.x) * nx + (centre.y - a.y) * ny > 0.0f) {
            nx = -nx;
            ny = -ny;
        }
        outside = std::max(outside, (p.x - a.x) * nx + (p.y - a.y) * ny);
    }
    return outside;
}

// Counts of `set` over the square windows of half side `r` around each
// texel, clamped at the edges, through a summed-area table.
std::vector<int32_t> windowCounts(const std::vector<uint8_t>& set, int32_t width, int32_t height, int32_t r)
{
    std::vector<int32_t> table(size_t(width + 1) * size_t(height + 1), 0);
    const auto at = [&](int32_t x, int32_t y) -> int32_t& { return table[size_t(y) * size_t(width + 1) + x]; };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            at(x + 1, y + 1) = set[size_t(y) * width + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);
    std::vector<int32_t> counts(set.size());
    for (int32_t y = 0; y < height; ++y) {
        const int32_t top = std::max(y - r, 0), bottom = std::min(y + r + 1, height);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t left = std::max(x - r, 0), right = std::min(x + r + 1, width);
            counts[size_t(y) * width + x] = at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
        }
    }
    return counts;
}

// Where `hair` is thick: 0 not, 1 inside the core's `zone`, 2 outside it,
// for each texel whose whole window of half side `r` is hair.
std::vector<uint8_t> thickHair(
    const std::vector<uint8_t>& hair, const std::vector<uint8_t>& zone, int32_t width, int32_t height, int32_t r)
{
    const std::vector<int32_t> counts = windowCounts(hair, width, height, r);
    std::vector<uint8_t> thick(hair.size(), 0);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t rows = std::min(y + r + 1, height) - std::max(y - r, 0);
        for (int32_t x = 0; x < width; ++x) {
            const size_t k = size_t(y) * width + x;
            if (counts[k] == rows * (std::min(x + r + 1, width) - std::max(x - r, 0)))
                thick[k] = zone[k] ? 1 : 2;
        }
    }
    return thick;
}

// The hair (texels of `hair` 1) that falls across the face's core, as 1
// (0 elsewhere): the pieces of the hair eroded by `r` texels inside the
// core's `zone` that touch the hair outside it and run from the mouth's
// height (`along` 0, up the face in eye distances) up to `reach` at least.
// Beards and moustaches stay below that, dark glasses above the mouth.
std::vector<uint8_t> hairAcrossCore(const std::vector<uint8_t>& hair, const std::vector<uint8_t>& zone,
    const std::vector<float>& along, int32_t width, int32_t height, int32_t r, float reach)
{
    // 3 marks a texel of a piece already seen.
    std::vector<uint8_t> thick = thickHair(hair, zone, width, height, r);
    std::vector<uint8_t> across(hair.size(), 0);
    std::vector<size_t> piece;
    for (size_t start = 0; start < thick.size(); ++start) {
        if (thick[start] != 1)
            continue;
        piece.assign(1, start);
        thick[start] = 3;
        bool outside = false;
        float low = along[start], high = along[start];
        for (size_t next = 0; next < piece.size(); ++next) {
            const size_t k = piece[next];
            low = std::min(low, along[k]);
            high = std::max(high, along[k]);
            const int32_t x = int32_t(k % size_t(width)), y = int32_t(k / size_t(width));
            const auto visit = [&](int32_t nx, int32_t ny) {
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    return;
                const size_t n = size_t(ny) * width + nx;
                outside = outside || thick[n] == 2;
                if (thick[n] == 1) {
                    thick[n] = 3;
                    piece.push_back(n);
                }
            };
            visit(x - 1, y);
            visit(x + 1, y);
            visit(x, y - 1);
            visit(x, y + 1);
        }
        if (outside && low <= 0.0f && high >= reach)
            for (const size_t k : piece)
                across[k] = 1;
    }
    return across;
}

// The `pieces` grown by `r` texels, as 1.0 (0.0 elsewhere): within `within`
// alone where it is given.
std::vector<float> grownPieces(
    const std::vector<uint8_t>& pieces, const std::vector<uint8_t>* within, int32_t width, int32_t height, int32_t r)
{
    const std::vector<int32_t> near = windowCounts(pieces, width, height, r);
    std::vector<float> grown(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k)
        grown[k] = near[k] > 0 && (!within || (*within)[k]) ? 1.0f : 0.0f;
    return grown;
}

// The skin's weight by colour alone (`skin`), the core's weight around the
// eyes and the mouth (`near`), the hair that falls across the core
// (`strand`) and the same reaching past the hair's dark texels over its
// edge (`wholeStrand`), each 0 to 1 over the texture halved each way; all
// empty when the chara's eyes and mouth give no face to sample.
struct SkinFields {
    std::vector<float> skin, near, strand, wholeStrand;
};

SkinFields skinFieldsOf(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height)
{
    const int32_t w = width / 2, h = height / 2;
    const size_t count = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    const Point2 left = chara.lEyeCentre, right = chara.rEyeCentre, mouth = chara.mouthCentre;
    const float eyeDistance = std::hypot(right.x - left.x, right.y - left.y);
    const CharaSegment& mouthLine = chara.segment[CHARA_MOUTH];
    if (w < 1 || h < 1 || !(eyeDistance > 0.0f) || !std::isfinite(eyeDistance) || !std::isfinite(mouth.x) ||
        !std::isfinite(mouth.y) || mouthLine.num < 2 || mouthLine.num > int32_t(std::size(mouthLine.points)))
        return {};

    std::array<float, 1021> linear{};
    for (size_t k = 0; k < linear.size(); ++k)
        linear[k] = linearOfSrgb(float(k) / 1020.0f);
    std::vector<Lab> lab(count);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = rgba + size_t(2 * y) * size_t(width) * 4;
        for (int32_t x = 0; x < w; ++x) {
            int sum[3];
            for (int c = 0; c < 3; ++c)
                sum[c] = row[8 * x + c] + row[8 * x + 4 + c] + row[size_t(width) * 4 + 8 * x + c] +
                    row[size_t(width) * 4 + 8 * x + 4 + c];
            lab[size_t(y) * w + x] = labOf(linear, sum[0], sum[1], sum[2]);
        }
    }
    const auto texel = [&](Point2 p) {
        const int32_t x = std::clamp(int32_t(p.x * float(w)), 0, w - 1);
        const int32_t y = std::clamp(int32_t(p.y * float(h)), 0, h - 1);
        return size_t(y) * w + x;
    };

    // The skin's colour in the middle of the face.
    const Point2 eyes{0.5f * (left.x + right.x), 0.5f * (left.y + right.y)};
    std::vector<float> samples[3];
    for (int i = 0; i <= kSampleSteps; ++i) {
        for (int j = 0; j <= kSampleSteps; ++j) {
            const float s = 0.2f + 0.6f * float(i) / kSampleSteps - 0.5f;
            const float t = 0.3f + 0.4f * float(j) / kSampleSteps;
            const Point2 p{eyes.x + s * (right.x - left.x) + t * (mouth.x - eyes.x),
                eyes.y + s * (right.y - left.y) + t * (mouth.y - eyes.y)};
            const Lab c = lab[texel(p)];
            samples[0].push_back(c.l);
            samples[1].push_back(c.a / (c.l + kLightOffset));
            samples[2].push_back(c.b / (c.l + kLightOffset));
        }
    }
    const Range light = rangeOf(samples[0], kLightMarginBelow, kLightMarginAbove, kLightRamp);
    const Range hair = rangeOf(samples[0], kHairMarginBelow, kLightMarginAbove, kHairRamp);
    const Range red = rangeOf(samples[1], kHueMargin, kHueMargin, kHueRamp);
    const Range yellow = rangeOf(samples[2], kHueMargin, kHueMargin, kHueRamp);

    // Around the eyes and the mouth everything counts as skin; the brows
    // above them keep every darkness.
    const Point2 rightCorner = chara.segment[CHARA_EYE_RIGHT].points[3];
    const Point2 leftCorner = chara.segment[CHARA_EYE_LEFT].points[3];
    const std::array<Point2, 4> core = {
        rightCorner, leftCorner, mouthLine.points[0], mouthLine.points[mouthLine.num - 1]};
    const Point2 middle{0.25f * (core[0].x + core[1].x + core[2].x + core[3].x),
        0.25f * (core[0].y + core[1].y + core[2].y + core[3].y)};
    // Up the face: across the eye line, away from the mouth; the brows
    // reach past the eyes' corners.
    Point2 up{(left.y - right.y) / eyeDistance, (right.x - left.x) / eyeDistance};
    if (up.x * (eyes.x - mouth.x) + up.y * (eyes.y - mouth.y) < 0.0f)
        up = {-up.x, -up.y};
    const float reach = kBrowReach * eyeDistance;
    const float beside = kBrowOverhang * eyeDistance;
    const auto browEnd = [&](Point2 corner, float side, float height) {
        const Point2 out{side * (right.x - left.x) / eyeDistance, side * (right.y - left.y) / eyeDistance};
        return Point2{corner.x + beside * out.x + height * up.x, corner.y + beside * out.y + height * up.y};
    };
    const std::array<Point2, 6> browsAndCore = {browEnd(rightCorner, 1.0f, 0.0f), browEnd(rightCorner, 1.0f, reach),
        browEnd(leftCorner, -1.0f, reach), browEnd(leftCorner, -1.0f, 0.0f), mouthLine.points[0],
        mouthLine.points[mouthLine.num - 1]};

    std::vector<float> skin(count);
    std::vector<uint8_t> darkNonSkin(count);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t k = size_t(y) * w + x;
            const Lab c = lab[k];
            const Point2 p{(float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h)};
            const float beyondBrows = outsideConvex(browsAndCore, middle, p) / eyeDistance;
            const float hairWeight = std::clamp(beyondBrows / kCoreRamp, 0.0f, 1.0f);
            const float beyond = std::max({light.beyond(c.l), hairWeight * hair.beyond(c.l),
                red.beyond(c.a / (c.l + kLightOffset)), yellow.beyond(c.b / (c.l + kLightOffset))});
            skin[k] = std::clamp(1.0f - beyond, 0.0f, 1.0f);
            darkNonSkin[k] = skin[k] < 0.5f && hair.beyond(c.l) > 0.0f ? 1 : 0;
        }
    }
    std::vector<float> near(count), along(count);
    std::vector<uint8_t> zone(count);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t k = size_t(y) * w + x;
            const Point2 p{(float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h)};
            const float beyond = outsideConvex(core, middle, p) / eyeDistance - kCoreMargin;
            near[k] = std::clamp(1.0f - beyond / kCoreRamp, 0.0f, 1.0f);
            zone[k] = beyond < kCoreRamp + kStrandZone ? 1 : 0;
            along[k] = ((p.x - mouth.x) * up.x + (p.y - mouth.y) * up.y) / eyeDistance;
        }
    }
    // Hair across the core, softened as the colour's edge is.
    const float eyesAboveMouth = ((eyes.x - mouth.x) * up.x + (eyes.y - mouth.y) * up.y) / eyeDistance;
    const int32_t strandRadius = std::max(1, int32_t(std::lround(kStrandHalfWidth * eyeDistance * float(w))));
    const std::vector<uint8_t> across =
        hairAcrossCore(darkNonSkin, zone, along, w, h, strandRadius, kStrandReach * eyesAboveMouth);
    // Grown back within the dark hair; and, for what must leave the hair
    // whole, as far again past it (over the strand's lit edge).
    std::vector<float> strand = grownPieces(across, &darkNonSkin, w, h, strandRadius);
    std::vector<float> wholeStrand = grownPieces(across, nullptr, w, h, 2 * strandRadius);
    blur(strand, w, h);
    blur(wholeStrand, w, h);
    blur(skin, w, h);
    return {std::move(skin), std::move(near), std::move(strand), std::move(wholeStrand)};
}

} // namespace

std::vector<uint8_t> skinColourWeights(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height)
{
    std::vector<uint8_t> weights(size_t(std::max(width / 2, 0)) * size_t(std::max(height / 2, 0)), 255);
    const SkinFields fields = skinFieldsOf(chara, rgba, width, height);
    if (fields.skin.empty())
        return weights;
    // Hair across the core takes the core's skin away.
    for (size_t k = 0; k < weights.size(); ++k)
        weights[k] =
            uint8_t(std::lround(255.0f * std::max(fields.near[k] * (1.0f - fields.strand[k]), fields.skin[k])));
    return weights;
}

std::vector<uint8_t> hairAcrossFace(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height)
{
    std::vector<uint8_t> hair(size_t(std::max(width / 2, 0)) * size_t(std::max(height / 2, 0)), 0);
    const SkinFields fields = skinFieldsOf(chara, rgba, width, height);
    for (size_t k = 0; k < fields.wholeStrand.size(); ++k)
        hair[k] = uint8_t(std::lround(255.0f * fields.wholeStrand[k]));
    return hair;
}

} // namespace runtime
