#include "runtime/platform/photo_mouth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace runtime {

namespace {

// Columns looked at across the mouth, from this share of the way from one
// corner to the other (before the first corner: a fitted line may stop
// short of the photo's corners) to the same share from the other.
constexpr int kColumns = 33;
constexpr float kFirstColumn = -0.12f;
// How far from the mouth line a column is looked at (eye distances): the
// photo's opening ends at the lips well within.
constexpr float kReachUp = 0.45f;
constexpr float kReachDown = 0.45f;
// A mouth line wider than this (eye distances) is no mouth's.
constexpr float kMostMouthWidth = 2.0f;
// A point of the mouth line lies no farther past a corner than this share
// of the mouth's width.
constexpr float kPastCorner = 0.25f;
// A column's run of mouth pixels must come this near the line (eye
// distances; the fitted line may lie on the lower lip's inner edge, under
// the teeth), and is open when it is at least this high.
constexpr float kNearLine = 0.25f;
constexpr float kLeastHeight = 0.045f;
// Holes in a run up to this high (eye distances; a tooth's gap, a glint, the
// blur of a small photo) are closed, and always those of two texels.
constexpr float kLargestGap = 0.045f;
constexpr int kLeastGap = 2;
// The mouth is open when this share of the columns in its middle half is.
constexpr float kLeastOpenShare = 0.6f;
// Teeth must make up this share of the joined runs' pixels: a dark
// moustache, sunglasses' shadow or the gap of a closed mouth (teeth at most
// 0.03 of it) is no open mouth with teeth to hide. A laugh's row of teeth
// over its deep dark inside is about a fifth.
constexpr float kLeastTeethShare = 0.1f;
// Teeth: at least this light against the skin, and at most this saturated
// (chroma over lightness) against the skin's saturation and at most this
// saturated at all (lips are more). The inside: at most this light.
constexpr float kTeethLuma = 0.6f;
constexpr float kTeethSaturation = 1.5f;
constexpr float kMostTeethSaturation = 0.22f;
// A pixel this near the skin's lightness and saturation is skin, not teeth.
constexpr float kSkinLikeLuma[2] = {0.88f, 1.06f};
constexpr float kSkinLikeSaturation[2] = {0.7f, 1.4f};
// Teeth lighter than the skin may be more saturated (a small photo's blur
// mixes the lips in).
constexpr float kBrightTeethLuma = 1.04f;
constexpr float kBrightTeethSaturation = 0.3f;
constexpr float kInsideLuma = 0.42f;
// Below the line, teeth lie no farther toward magenta than this (over the
// lightness) past the skin: a pale lower lip catching the light, as light
// and as little saturated as the teeth above it, is redder than the skin,
// and the teeth are not. (Above it the upper teeth's edge takes the gums'
// pink, and the upper lip lies in shade, darker than teeth.)
constexpr float kMostTeethMagenta = 0.06f;
// A skin whose chroma (0 to 255) stays below this is a gray photo's.
constexpr float kGraySkinChroma = 12.0f;
// Where the skin is measured (eye distances): the band above the mouth,
// and the cheeks beside the corners; the lightest of the three counts (a
// moustache is darker than the skin it covers).
constexpr float kSkinAboveNear = 0.22f;
constexpr float kSkinAboveFar = 0.34f;
constexpr float kSkinAboveHalfWidth = 0.15f;
constexpr float kCheekNear = 0.15f;
constexpr float kCheekFar = 0.3f;
constexpr float kCheekHalfHeight = 0.08f;
// The mask reaches this far past the run's ends (eye distances), over the
// lips' soft inner edge, and is softened over this many texels.
constexpr float kEdgeMargin = 0.02f;
// Beyond the opening's outermost column the lips close to their corner over
// this share of the opening's height there, and at least over a column.
constexpr float kCornerReach = 0.5f;
// The opening's columns end at a gap of more columns than this.
constexpr int kLargestColumnGap = 2;
constexpr int kSoftRadius = 2;
// Beyond each end of the opening the photo's teeth may run on into the
// lips' corner as light and as saturated as the skin (a small photo's blur
// mixes the lips in), where no column finds them; a wide-open mouth
// stretched them into a pale sliver beside the drawn opening. A band along
// the line, from the end column to this share of the mouth's width past
// the corner (fading out over the last kPaintFade), from the line or the
// end's bottom to this far above the end's top (eye distances), takes the
// colour between the lips sampled this far above and below it, wherever it
// is lighter: the lips meet there, as at a closed mouth's corner. A texel
// goes over wholly when it is this much (of the skin's lightness) lighter.
constexpr float kPaintPastCorner = 0.25f;
constexpr float kPaintFade = 0.05f;
constexpr float kPaintAboveTop = 0.04f;
constexpr float kPaintLipSample = 0.02f;
constexpr float kPaintContrast = 0.1f;
// Above the opening's top, the upper lip: the first texel at most this
// light (of the skin's lightness) within this far (eye distances).
constexpr float kLipLuma = 0.85f;
constexpr float kLipReach = 0.12f;

struct Vec {
    float x;
    float y;
};

Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y};
}

Vec operator*(float s, Vec a)
{
    return {s * a.x, s * a.y};
}

struct Tone {
    float luma;
    float chroma;
    // Red and blue over green: lips lie toward magenta, teeth toward yellow.
    float magenta;
};

struct Rgb {
    float r;
    float g;
    float b;
};

Tone toneOf(Rgb c)
{
    return {0.299f * c.r + 0.587f * c.g + 0.114f * c.b, std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}),
        c.r + c.b - 2.0f * c.g};
}

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

class TexturePixels {
public:
    TexturePixels(const uint8_t* rgba, int32_t width, int32_t height)
        : m_rgba(rgba)
        , m_width(width)
        , m_height(height)
    {
    }

    // The texel at a point in texels; none outside the texture.
    std::optional<size_t> texelAt(Vec p) const
    {
        const auto x = static_cast<int32_t>(std::floor(p.x)), y = static_cast<int32_t>(std::floor(p.y));
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return std::nullopt;
        return static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
    }

    // The tone at a point in texels; none outside the texture.
    std::optional<Tone> at(Vec p) const
    {
        const std::optional<Rgb> c = rgbAt(p);
        if (!c)
            return std::nullopt;
        return toneOf(*c);
    }

    std::optional<Rgb> rgbAt(Vec p) const
    {
        const std::optional<size_t> texel = texelAt(p);
        if (!texel)
            return std::nullopt;
        const uint8_t* q = m_rgba + *texel * 4;
        return Rgb{static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
    }

private:
    const uint8_t* m_rgba;
    int32_t m_width;
    int32_t m_height;
};

float medianOf(std::vector<float>& values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The mouth line in texels: the chara's points, its corner-to-corner
// direction and the normal toward the eyes.
struct MouthFrame {
    std::vector<Vec> points;
    Vec along;
    Vec up;
    float eyeDistance;

    // The distance from the first corner to the last.
    float lengthAlong() const
    {
        const Vec first = points.front(), last = points.back();
        return (last.x - first.x) * along.x + (last.y - first.y) * along.y;
    }

    // The line's point a share s of the way from the first corner to the
    // last (by the points' spacing along the corners' direction).
    Vec lineAt(float s) const
    {
        const Vec first = points.front(), last = points.back();
        const float length = (last.x - first.x) * along.x + (last.y - first.y) * along.y;
        const float a = s * length;
        if (s < 0.0f)
            return first + a * along;
        if (s > 1.0f)
            return last + (a - length) * along;
        for (size_t k = 1; k < points.size(); ++k) {
            const float a0 = (points[k - 1].x - first.x) * along.x + (points[k - 1].y - first.y) * along.y;
            const float a1 = (points[k].x - first.x) * along.x + (points[k].y - first.y) * along.y;
            if (a <= a1 || k + 1 == points.size()) {
                const float t = a1 > a0 ? std::clamp((a - a0) / (a1 - a0), 0.0f, 1.0f) : 0.0f;
                return (1.0f - t) * points[k - 1] + t * points[k];
            }
        }
        return first;
    }
};

// Whether a chara point is a place on the texture (a fit that failed may
// leave points not a number or far outside).
bool onTexture(Point2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f;
}

// The mouth frame of the chara's mouth line; none unless every point it
// reads lies on the texture, the corners and the eyes lie apart, the mouth
// is at most kMostMouthWidth eye distances wide, and each point of its line
// lies between the corners (give or take kPastCorner of the width) and no
// farther from the corners' line than the columns look.
std::optional<MouthFrame> mouthFrameOf(const FaceChara& chara, int32_t width, int32_t height)
{
    const CharaSegment& line = chara.segment[CHARA_MOUTH];
    if (width <= 0 || height <= 0 || line.num < 2 || line.num > static_cast<int32_t>(std::size(line.points)))
        return std::nullopt;
    if (!onTexture(chara.lEyeCentre) || !onTexture(chara.rEyeCentre) ||
        !std::all_of(line.points, line.points + line.num, onTexture))
        return std::nullopt;
    MouthFrame frame;
    const auto texel = [&](Point2 p) { return Vec{p.x * static_cast<float>(width), p.y * static_cast<float>(height)}; };
    for (int32_t k = 0; k < line.num; ++k)
        frame.points.push_back(texel(line.points[k]));
    const Vec left = texel(chara.lEyeCentre), right = texel(chara.rEyeCentre);
    frame.eyeDistance = std::hypot(right.x - left.x, right.y - left.y);
    const Vec first = frame.points.front(), last = frame.points.back();
    const float length = std::hypot(last.x - first.x, last.y - first.y);
    if (!(length > 0.0f) || !(frame.eyeDistance > 0.0f) || length > kMostMouthWidth * frame.eyeDistance)
        return std::nullopt;
    frame.along = {(last.x - first.x) / length, (last.y - first.y) / length};
    frame.up = {-frame.along.y, frame.along.x};
    for (const Vec p : frame.points) {
        const float along = (p.x - first.x) * frame.along.x + (p.y - first.y) * frame.along.y;
        const float across = (p.x - first.x) * frame.up.x + (p.y - first.y) * frame.up.y;
        if (along < -kPastCorner * length || along > (1.0f + kPastCorner) * length ||
            std::abs(across) > std::min(kReachUp, kReachDown) * frame.eyeDistance)
            return std::nullopt;
    }
    const Vec eyes{0.5f * (left.x + right.x), 0.5f * (left.y + right.y)};
    if ((eyes.x - first.x) * frame.up.x + (eyes.y - first.y) * frame.up.y < 0.0f)
        frame.up = -1.0f * frame.up;
    return frame;
}

// The median tone over a rectangle around a point, in the mouth's frame.
std::optional<Tone> toneOver(
    const TexturePixels& pixels, const MouthFrame& frame, Vec centre, float halfAlong, float halfUp)
{
    std::vector<float> lumas, chromas, magentas;
    for (float a = -halfAlong; a <= halfAlong; a += 1.0f) {
        for (float u = -halfUp; u <= halfUp; u += 1.0f) {
            if (const std::optional<Tone> t = pixels.at(centre + a * frame.along + u * frame.up)) {
                lumas.push_back(t->luma);
                chromas.push_back(t->chroma);
                magentas.push_back(t->magenta);
            }
        }
    }
    if (lumas.empty())
        return std::nullopt;
    return Tone{medianOf(lumas), medianOf(chromas), medianOf(magentas)};
}

std::optional<Tone> skinTone(const TexturePixels& pixels, const MouthFrame& frame)
{
    const float d = frame.eyeDistance;
    const Vec middle = frame.lineAt(0.5f);
    std::optional<Tone> skin =
        toneOver(pixels, frame, middle + (0.5f * (kSkinAboveNear + kSkinAboveFar) * d) * frame.up,
            kSkinAboveHalfWidth * d, 0.5f * (kSkinAboveFar - kSkinAboveNear) * d);
    const float cheek = 0.5f * (kCheekNear + kCheekFar) * d, halfWidth = 0.5f * (kCheekFar - kCheekNear) * d;
    for (const Vec side : {frame.points.front() + (-cheek) * frame.along, frame.points.back() + cheek * frame.along}) {
        const std::optional<Tone> t = toneOver(pixels, frame, side, halfWidth, kCheekHalfHeight * d);
        if (t && (!skin || t->luma > skin->luma))
            skin = t;
    }
    return skin;
}

// One column's run of mouth pixels across the line: its top and bottom
// (texels above the line, the bottom negative below it) and its teeth.
struct Run {
    float top = 0.0f;
    float bottom = 0.0f;
    int teeth = 0;
    int pixels = 0;
};

std::optional<Run> runAcross(const TexturePixels& pixels, const MouthFrame& frame, const Tone& skin, float s)
{
    const float d = frame.eyeDistance;
    const int up = static_cast<int>(kReachUp * d), down = static_cast<int>(kReachDown * d);
    const Vec base = frame.lineAt(s);
    const float skinSaturation = skin.chroma / std::max(skin.luma, 1.0f);
    const float teethSaturation = std::min(kTeethSaturation * skinSaturation, kMostTeethSaturation);
    const float skinMagenta = skin.magenta / std::max(skin.luma, 1.0f);
    // Per texel from `down` below the line to `up` above it: 0 lip or skin,
    // 1 inside, 2 teeth.
    std::vector<uint8_t> kind(static_cast<size_t>(up + down + 1), 0);
    for (int t = -down; t <= up; ++t) {
        const std::optional<Tone> tone = pixels.at(base + static_cast<float>(t) * frame.up);
        if (!tone)
            continue;
        const float saturation = tone->chroma / std::max(tone->luma, 1.0f);
        const bool skinLike = tone->luma >= kSkinLikeLuma[0] * skin.luma &&
            tone->luma <= kSkinLikeLuma[1] * skin.luma && saturation >= kSkinLikeSaturation[0] * skinSaturation &&
            saturation <= kSkinLikeSaturation[1] * skinSaturation;
        const bool lipLike = t < 0 && tone->magenta / std::max(tone->luma, 1.0f) > skinMagenta + kMostTeethMagenta;
        const bool teeth = !skinLike && !lipLike &&
            ((tone->luma >= kTeethLuma * skin.luma && saturation <= teethSaturation) ||
                (tone->luma >= kBrightTeethLuma * skin.luma && saturation <= kBrightTeethSaturation));
        kind[static_cast<size_t>(t + down)] = teeth ? 2 : tone->luma <= kInsideLuma * skin.luma ? 1 : 0;
    }
    // The runs that come near the line, small gaps closed.
    const int near = std::max(1, static_cast<int>(kNearLine * d));
    const int largestGap = std::max(kLeastGap, static_cast<int>(kLargestGap * d));
    std::optional<Run> best;
    int start = -1, lastInside = -1;
    const auto finish = [&](int first, int last) {
        const int top = last - down, bottom = first - down;
        if (bottom > near || top < -near)
            return;
        // The run nearest the line wins (a dark gap between parted lips
        // over the shadowed skin above the upper lip), the higher one of
        // two as near.
        const auto away = [](float t, float b) { return std::max({b, -t, 0.0f}); };
        const float distance = away(static_cast<float>(top), static_cast<float>(bottom));
        if (best &&
            (distance > away(best->top, best->bottom) ||
                (distance == away(best->top, best->bottom) && top - bottom <= best->top - best->bottom)))
            return;
        Run run{static_cast<float>(top), static_cast<float>(bottom), 0, last - first + 1};
        for (int k = first; k <= last; ++k)
            run.teeth += kind[static_cast<size_t>(k)] == 2 ? 1 : 0;
        best = run;
    };
    for (int k = 0; k < static_cast<int>(kind.size()); ++k) {
        if (kind[static_cast<size_t>(k)] == 0)
            continue;
        if (start >= 0 && k - lastInside - 1 > largestGap) {
            finish(start, lastInside);
            start = -1;
        }
        if (start < 0)
            start = k;
        lastInside = k;
    }
    if (start >= 0)
        finish(start, lastInside);
    // A run that reaches the end of the look is no mouth ended by lips.
    if (!best || best->top >= static_cast<float>(up - 1) || best->bottom <= static_cast<float>(-down + 1) ||
        best->pixels < kLeastGap)
        return std::nullopt;
    return best;
}

using Runs = std::array<std::optional<Run>, kColumns>;

// Whether a column at share s of the way across the mouth lies in its
// middle half.
bool inMiddleHalf(float s)
{
    return s >= 0.25f && s <= 0.75f;
}

// Keeps the runs that join into one opening and drops the others: from the
// middle half's run with the most teeth (of as many, the nearest the
// middle) outward on both sides, each run must overlap the last one kept,
// give or take `slack` texels, with at most kLargestColumnGap columns
// between them. A run beyond such a gap lies off the mouth: on a turned
// head, the light background past the mouth's far corner passed for teeth.
// A run apart from its neighbours is no part of the opening: on a smile's
// narrow opening the dark of a moustache or a nostril above the upper lip
// came nearest the line in some columns, and the opening took a spike up
// to the nose.
void keepJoinedRuns(Runs& runs, const std::array<float, kColumns>& shares, float slack)
{
    constexpr int middle = kColumns / 2;
    int start = -1;
    for (int c = 0; c < kColumns; ++c) {
        const std::optional<Run>& run = runs[static_cast<size_t>(c)];
        if (!run || !inMiddleHalf(shares[static_cast<size_t>(c)]))
            continue;
        const Run* best = start < 0 ? nullptr : &*runs[static_cast<size_t>(start)];
        if (!best || run->teeth > best->teeth ||
            (run->teeth == best->teeth && std::abs(c - middle) < std::abs(start - middle)))
            start = c;
    }
    if (start < 0) {
        runs = {};
        return;
    }
    for (const int step : {-1, 1}) {
        int last = start;
        for (int c = start + step; c >= 0 && c < kColumns; c += step) {
            std::optional<Run>& run = runs[static_cast<size_t>(c)];
            if (!run)
                continue;
            const Run& kept = *runs[static_cast<size_t>(last)];
            if (std::abs(c - last) - 1 > kLargestColumnGap || run->bottom > kept.top + slack ||
                run->top < kept.bottom - slack)
                run.reset();
            else
                last = c;
        }
    }
}

// The columns of the opening: its first and last joined run.
struct ColumnSpan {
    int first;
    int last;
};

ColumnSpan openSpan(const Runs& runs)
{
    ColumnSpan span{kColumns, -1};
    for (int c = 0; c < kColumns; ++c) {
        if (runs[static_cast<size_t>(c)]) {
            span.first = std::min(span.first, c);
            span.last = c;
        }
    }
    return span;
}

// The opening's edges along the line: at each share of the way from one
// corner to the other, the top's and the bottom's height above the line
// (texels, the bottom never above it, the margin not yet added). From one
// end of the opening to the other they are the runs'; a column without a
// run inside the span (teeth too thin or too blurred to tell) takes its
// edges from the columns beside it. Beyond the span's end columns the edges
// come to the line at the lips' corner, half the end's height farther out
// (at least a column, at most as far as the columns looked). The bottom
// never lies above the line: the fit places it between the lips or on the
// lower lip's inner edge, under the teeth.
struct OpeningEdges {
    std::vector<float> at;
    std::vector<float> tops;
    std::vector<float> bottoms;

    // The top's height at a share s between the first and the last point,
    // along the straight edge between the points either side.
    float topAt(float s) const
    {
        const auto after = std::upper_bound(at.begin(), at.end(), s);
        if (after == at.begin())
            return tops.front();
        if (after == at.end())
            return tops.back();
        const auto k = static_cast<size_t>(after - at.begin());
        const float t = (s - at[k - 1]) / (at[k] - at[k - 1]);
        return (1.0f - t) * tops[k - 1] + t * tops[k];
    }
};

OpeningEdges openingEdges(const MouthFrame& frame, const Runs& runs, const std::array<float, kColumns>& shares)
{
    const ColumnSpan span = openSpan(runs);
    const float step = (1.0f - 2.0f * kFirstColumn) / (kColumns - 1);
    const float length = frame.lengthAlong();
    const auto cornerReach = [&](int c) {
        const Run& run = *runs[static_cast<size_t>(c)];
        return std::max(step, kCornerReach * (std::max(run.top, 0.0f) - std::min(run.bottom, 0.0f)) / length);
    };
    OpeningEdges edges;
    std::vector<bool> known;
    const auto add = [&](float s, const std::optional<Run>& run) {
        edges.at.push_back(s);
        known.push_back(run.has_value());
        edges.tops.push_back(run ? std::max(run->top, 0.0f) : 0.0f);
        edges.bottoms.push_back(run ? std::min(run->bottom, 0.0f) : 0.0f);
    };
    const Run corner{};
    add(std::max(kFirstColumn - step, shares[static_cast<size_t>(span.first)] - cornerReach(span.first)), corner);
    for (int c = span.first; c <= span.last; ++c)
        add(shares[static_cast<size_t>(c)], runs[static_cast<size_t>(c)]);
    add(std::min(1.0f - kFirstColumn + step, shares[static_cast<size_t>(span.last)] + cornerReach(span.last)), corner);
    for (size_t k = 1; k + 1 < edges.at.size(); ++k) {
        if (known[k])
            continue;
        size_t before = k - 1, after = k + 1;
        while (!known[after])
            ++after;
        const float t = (edges.at[k] - edges.at[before]) / (edges.at[after] - edges.at[before]);
        edges.tops[k] = (1.0f - t) * edges.tops[before] + t * edges.tops[after];
        edges.bottoms[k] = (1.0f - t) * edges.bottoms[before] + t * edges.bottoms[after];
        known[k] = true;
    }
    return edges;
}

// The opening's outline (texels): the top edge from one end to the other,
// then the bottom edge back, each widened by the margin.
std::vector<Vec> outlineOf(const MouthFrame& frame, const OpeningEdges& edges)
{
    const float margin = kEdgeMargin * frame.eyeDistance;
    std::vector<Vec> outline;
    for (size_t k = 0; k < edges.at.size(); ++k)
        outline.push_back(frame.lineAt(edges.at[k]) + (edges.tops[k] + margin) * frame.up);
    for (size_t k = edges.at.size(); k-- > 0;)
        outline.push_back(frame.lineAt(edges.at[k]) + (edges.bottoms[k] - margin) * frame.up);
    return outline;
}

// A band painted as the lips, across the line where it lies a share s of
// the way along: from `low` to `high` above the line (texels), `weight` of
// the paint going over (0 to 1).
struct BandAcross {
    float low;
    float high;
    float weight;
};

// Paints the texels from share `from` to share `to` along the line that lie
// within the band `across` gives (s -> BandAcross), toward the lips' colour
// `fill` gives (the line's point, the height above it, the band there ->
// the colour, or none): a texel lighter than that colour by kPaintContrast
// of the skin's lightness goes over wholly, one less light in proportion;
// a darker one keeps its grain. Texels the mask makes wholly see-through
// are left; partly see-through ones are painted, so that the opening's soft
// edge shows the lips, not the photo's teeth.
template<class Across, class Fill>
void paintBand(const TexturePixels& pixels, const MouthFrame& frame, float from, float to, Across across, Fill fill,
    float skinLuma, const std::vector<uint8_t>& mask, std::vector<TexelPaint>& paint)
{
    if (from > to)
        std::swap(from, to);
    const float length = frame.lengthAlong();
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) * length)));
    Vec low = frame.lineAt(from), high = low;
    for (int k = 0; k <= steps; ++k) {
        const float s = from + (to - from) * static_cast<float>(k) / static_cast<float>(steps);
        const BandAcross band = across(s);
        for (const float u : {band.low, band.high}) {
            const Vec p = frame.lineAt(s) + u * frame.up;
            low = {std::min(low.x, p.x), std::min(low.y, p.y)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y)};
        }
    }
    const Vec first = frame.points.front();
    for (auto y = static_cast<int32_t>(std::floor(low.y)) - 1; y <= static_cast<int32_t>(std::ceil(high.y)); ++y) {
        for (auto x = static_cast<int32_t>(std::floor(low.x)) - 1; x <= static_cast<int32_t>(std::ceil(high.x)); ++x) {
            const Vec p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            const float s = ((p.x - first.x) * frame.along.x + (p.y - first.y) * frame.along.y) / length;
            if (s < from || s > to)
                continue;
            const Vec base = frame.lineAt(s);
            const float u = (p.x - base.x) * frame.up.x + (p.y - base.y) * frame.up.y;
            const BandAcross band = across(s);
            if (u < band.low || u > band.high || band.weight <= 0.0f)
                continue;
            const std::optional<size_t> texel = pixels.texelAt(p);
            const std::optional<Rgb> old = pixels.rgbAt(p);
            if (!texel || !old || mask[*texel] == 255)
                continue;
            const std::optional<Rgb> lips = fill(base, u, band);
            if (!lips)
                continue;
            const float lighter = (toneOf(*old).luma - toneOf(*lips).luma) / (kPaintContrast * skinLuma);
            const float share = std::clamp(lighter, 0.0f, 1.0f) * band.weight;
            if (share <= 0.0f)
                continue;
            const Rgb c = mix(*old, *lips, share);
            paint.push_back({*texel,
                {static_cast<uint8_t>(std::lround(c.r)), static_cast<uint8_t>(std::lround(c.g)),
                    static_cast<uint8_t>(std::lround(c.b))}});
        }
    }
}

// The band beyond one end of the opening (the end column's run and share,
// outward = -1 or 1): from the line or the run's bottom to above its top,
// out past the corner, fading over the last kPaintFade; each texel goes
// toward the colour between the lips just above the band and just below
// it.
void paintBeyondEnd(const TexturePixels& pixels, const MouthFrame& frame, const Run& run, float endShare, float outward,
    float skinLuma, const std::vector<uint8_t>& mask, std::vector<TexelPaint>& paint)
{
    const float d = frame.eyeDistance;
    const float outer = outward > 0.0f ? 1.0f + kPaintPastCorner : -kPaintPastCorner;
    if ((outer - endShare) * outward <= 0.0f)
        return;
    const float bottom = std::min(run.bottom, 0.0f) - kEdgeMargin * d,
                top = std::max(run.top, 0.0f) + kPaintAboveTop * d;
    const float sample = kPaintLipSample * d;
    const auto across = [&](float s) {
        return BandAcross{bottom, top, std::clamp((outer - s) * outward / kPaintFade, 0.0f, 1.0f)};
    };
    const auto fill = [&](Vec base, float u, const BandAcross&) -> std::optional<Rgb> {
        const std::optional<Rgb> above = pixels.rgbAt(base + (top + sample) * frame.up),
                                 below = pixels.rgbAt(base + (bottom - sample) * frame.up);
        if (!above || !below)
            return std::nullopt;
        return mix(*below, *above, (u - bottom) / (top - bottom));
    };
    paintBand(pixels, frame, endShare, outer, across, fill, skinLuma, mask, paint);
}

// The band along the opening's top edge from one end column to the other.
// On a small photo the teeth's tips blur into the upper lip: a row of
// texels between them, lighter than the lips but too like the skin to pass
// for teeth, stays above the opening's edge and showed as a pale rim along
// the drawn opening's top. In each column the band runs from the edge up
// to the lip (the first texel at most kLipLuma of the skin's lightness,
// within kLipReach), and its texels go toward that lip texel's colour.
void paintAlongTop(const TexturePixels& pixels, const MouthFrame& frame, const OpeningEdges& edges, float firstShare,
    float lastShare, float skinLuma, const std::vector<uint8_t>& mask, std::vector<TexelPaint>& paint)
{
    const float reach = kLipReach * frame.eyeDistance;
    const auto across = [&](float s) {
        const float top = edges.topAt(s);
        const Vec base = frame.lineAt(s);
        for (float u = top; u <= top + reach; u += 1.0f) {
            const std::optional<Tone> tone = pixels.at(base + u * frame.up);
            if (!tone)
                break;
            if (tone->luma <= kLipLuma * skinLuma)
                return BandAcross{top, u, 1.0f};
        }
        return BandAcross{top, top, 0.0f};
    };
    const auto fill = [&](Vec base, float, const BandAcross& band) {
        return pixels.rgbAt(base + band.high * frame.up);
    };
    paintBand(pixels, frame, firstShare, lastShare, across, fill, skinLuma, mask, paint);
}

bool insidePolygon(const std::vector<Vec>& polygon, Vec p)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vec a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Box blur of the mask's texels within the box, radius r, in both directions.
void soften(std::vector<uint8_t>& mask, int32_t width, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int r)
{
    std::vector<uint8_t> copy = mask;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            int sum = 0, n = 0;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    sum += copy[static_cast<size_t>(y + dy) * static_cast<size_t>(width) + static_cast<size_t>(x + dx)];
                    ++n;
                }
            }
            mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((sum + n / 2) / n);
        }
    }
}

} // namespace

PhotoMouth findPhotoMouth(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height)
{
    PhotoMouth mouth;
    const std::optional<MouthFrame> frame = mouthFrameOf(chara, width, height);
    if (!frame)
        return mouth;
    const TexturePixels pixels(rgba, width, height);
    const std::optional<Tone> skin = skinTone(pixels, *frame);
    // Teeth are told from the lips and the skin by their colour: a gray
    // photo has none to tell them by (its pale lips passed for teeth), and
    // keeps the ordinary opening.
    if (!skin || !(skin->luma > 0.0f) || skin->chroma < kGraySkinChroma)
        return mouth;

    Runs runs;
    std::array<float, kColumns> shares{};
    for (int c = 0; c < kColumns; ++c) {
        shares[static_cast<size_t>(c)] =
            kFirstColumn + (1.0f - 2.0f * kFirstColumn) * static_cast<float>(c) / (kColumns - 1);
        runs[static_cast<size_t>(c)] = runAcross(pixels, *frame, *skin, shares[static_cast<size_t>(c)]);
    }
    keepJoinedRuns(runs, shares, kLargestGap * frame->eyeDistance);
    int middle = 0, open = 0, teeth = 0, runPixels = 0;
    for (int c = 0; c < kColumns; ++c) {
        const std::optional<Run>& run = runs[static_cast<size_t>(c)];
        if (inMiddleHalf(shares[static_cast<size_t>(c)])) {
            ++middle;
            open += run && run->top - run->bottom >= kLeastHeight * frame->eyeDistance ? 1 : 0;
        }
        if (run) {
            teeth += run->teeth;
            runPixels += run->pixels;
        }
    }
    if (middle == 0 || static_cast<float>(open) < kLeastOpenShare * static_cast<float>(middle) ||
        static_cast<float>(teeth) < kLeastTeethShare * static_cast<float>(runPixels))
        return mouth;

    const OpeningEdges edges = openingEdges(*frame, runs, shares);
    const std::vector<Vec> outline = outlineOf(*frame, edges);

    // The middle's top: the median of the open columns' tops in the middle
    // half.
    std::vector<float> middleTops;
    for (int c = 0; c < kColumns; ++c) {
        const float s = shares[static_cast<size_t>(c)];
        if (runs[static_cast<size_t>(c)] && inMiddleHalf(s))
            middleTops.push_back(runs[static_cast<size_t>(c)]->top);
    }
    mouth.topLift = std::max(0.0f, medianOf(middleTops)) / static_cast<float>(height);

    float minX = outline.front().x, maxX = minX, minY = outline.front().y, maxY = minY;
    for (const Vec p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int32_t x0 = std::max(kSoftRadius, static_cast<int32_t>(std::floor(minX)) - kSoftRadius);
    const int32_t x1 = std::min(width - 1 - kSoftRadius, static_cast<int32_t>(std::ceil(maxX)) + kSoftRadius);
    const int32_t y0 = std::max(kSoftRadius, static_cast<int32_t>(std::floor(minY)) - kSoftRadius);
    const int32_t y1 = std::min(height - 1 - kSoftRadius, static_cast<int32_t>(std::ceil(maxY)) + kSoftRadius);
    if (x0 > x1 || y0 > y1)
        return mouth;
    mouth.mask.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            if (insidePolygon(outline, {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}))
                mouth.mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 255;
        }
    }
    soften(mouth.mask, width, x0, x1, y0, y1, kSoftRadius);
    const ColumnSpan span = openSpan(runs);
    const auto first = static_cast<size_t>(span.first), last = static_cast<size_t>(span.last);
    paintBeyondEnd(pixels, *frame, *runs[first], shares[first], -1.0f, skin->luma, mouth.mask, mouth.lipPaint);
    paintBeyondEnd(pixels, *frame, *runs[last], shares[last], 1.0f, skin->luma, mouth.mask, mouth.lipPaint);
    paintAlongTop(pixels, *frame, edges, shares[first], shares[last], skin->luma, mouth.mask, mouth.lipPaint);
    return mouth;
}

void clearPhotoMouth(uint8_t* rgba, size_t count, const std::vector<uint8_t>& mask)
{
    if (mask.size() != count)
        return;
    for (size_t i = 0; i < count; ++i)
        rgba[4 * i + 3] = static_cast<uint8_t>((rgba[4 * i + 3] * (255 - mask[i]) + 127) / 255);
}

void paintPhotoMouth(uint8_t* rgba, size_t count, const std::vector<TexelPaint>& paint)
{
    for (const TexelPaint& p : paint) {
        if (p.texel < count)
            std::copy(p.rgb, p.rgb + 3, rgba + 4 * p.texel);
    }
}

} // namespace runtime
