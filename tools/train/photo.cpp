/*
 * Carries a photo from its file to the gray and integral planes the face detector reads. The
 * decoded pixels are sampled through an affine view into a square, upside-down work image, which
 * is then reduced to detection size. The same view converts labelled eyes and mouth into work
 * coordinates, so the key points stay on the pixels they describe. Glasses, quarter turns, blur
 * and tone changes alter a finished work image in place, so they belong between rendering and
 * reduction. Random choices are drawn from the caller's generator into plain parameter structs,
 * apart from the drawing code that applies them.
 */
#include "tools/train/photo.h"

#include "engine/detect/cascade.h"
#include "engine/detect/image_sample.h"
#include "engine/recognize/stage1_work_image.h"
#include "os/data/atomic_file.h"
#include "os/graphics/image_codec.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace train {

namespace {

constexpr float kDetectionSide = 200.0f;

// Byte 0 lands in the low byte whatever the host's byte order: 1, 2, 3, 255 becomes 0xFF030201.
uint32_t packPixel(const uint8_t p[4])
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// The photo is left untouched on failure, because its fields are assigned after decoding has
// succeeded.
bool loadPhoto(const std::string& path, Photo& photo, std::string& error)
{
    const std::optional<os::Bytes> file = os::readFile(path);
    if (!file || file->empty()) {
        error = "cannot read " + path;
        return false;
    }
    const os::Bytes& bytes = *file;
    os::DecodeResult decoded = os::decodeImage(bytes.data(), bytes.size());
    if (!decoded.surface) {
        error = path + ": " + decoded.error.localizedDescription();
        return false;
    }
    cairo_surface_t* surface = decoded.surface.get();
    // Cairo requires a flush before the pixel memory is read directly, or pending drawing could be
    // missing from it.
    cairo_surface_flush(surface);
    photo.width = cairo_image_surface_get_width(surface);
    photo.height = cairo_image_surface_get_height(surface);
    // The cast comes first so that the product is computed in size_t and a large photo does not
    // overflow int32_t.
    photo.rgba.resize(static_cast<size_t>(photo.width) * photo.height * 4);
    for (int32_t y = 0; y < photo.height; ++y) {
        // Premultiplied native-endian ARGB words: the colour over black.
        const auto* row = reinterpret_cast<const uint32_t*>(os::surfaceRow(surface, y));
        uint8_t* out = photo.rgba.data() + static_cast<size_t>(y) * photo.width * 4;
        for (int32_t x = 0; x < photo.width; ++x) {
            const uint32_t w = row[x];
            // Shifting the word, instead of reading its bytes, gives red, green and blue on either
            // byte order. Half-transparent pure red, stored as 0x80800000, becomes 128, 0, 0, 255.
            out[4 * x] = static_cast<uint8_t>(w >> 16);
            out[4 * x + 1] = static_cast<uint8_t>(w >> 8);
            out[4 * x + 2] = static_cast<uint8_t>(w);
            out[4 * x + 3] = 255;
        }
    }
    return true;
}

// Scale follows the height alone. A 300 x 200 photo gives s = 0.390625, tx = 50 and ty = 199.61,
// so work row 0 samples the photo's bottom and row 511 samples y = 0. A photo narrower than it is
// high gets a negative tx; the columns that fall outside it are left to the sampler's edge fading.
WorkView WorkView::application(int32_t photoWidth, int32_t photoHeight)
{
    // Work column x, row y sample the photo at (x s + w/2 - 256 s, (511 - y) s + h/2 - 256 s).
    const float s = static_cast<float>(photoHeight) / kWorkSide;
    WorkView v;
    v.a = s;
    v.b = 0;
    v.c = 0;
    v.d = -s;
    v.tx = static_cast<float>(photoWidth) / 2 - 256 * s;
    v.ty = static_cast<float>(photoHeight) / 2 + 255 * s;
    return v;
}

// Builds the linear part first, then solves for the shift that pins the eye midpoint. The
// determinant is k squared when mirrored and minus k squared otherwise, which is the sign
// mirrored() tests.
WorkView WorkView::aroundFace(const LabelledFace& face, Point centre, float eyeDistance, float rollDegrees, bool mirror)
{
    // Linear part L = k R(photo roll) F R(-work roll): F = diag(1, -1) turns
    // the picture upside down; diag(-1, -1) does that and mirrors it too.
    const double k = face.iod > 0 && eyeDistance > 0 ? face.iod / eyeDistance : 1.0;
    // The angle runs from eye A to eye B, so without mirroring eye B ends up on the positive side
    // of the work eye line.
    const double photoRoll = std::atan2(face.eyeB.y - face.eyeA.y, face.eyeB.x - face.eyeA.x);
    const double workRoll = rollDegrees * M_PI / 180.0;
    const double fx = mirror ? -1.0 : 1.0;
    const double fy = -1.0;
    const double cp = std::cos(photoRoll), sp = std::sin(photoRoll);
    const double cw = std::cos(workRoll), sw = std::sin(workRoll);
    // R(-w) = [[cw, sw], [-sw, cw]]; then F; then R(p) = [[cp, -sp], [sp, cp]].
    const double m00 = fx * cw, m01 = fx * sw, m10 = fy * -sw, m11 = fy * cw;
    WorkView v;
    v.a = static_cast<float>(k * (cp * m00 - sp * m10));
    v.b = static_cast<float>(k * (cp * m01 - sp * m11));
    v.c = static_cast<float>(k * (sp * m00 + cp * m10));
    v.d = static_cast<float>(k * (sp * m01 + cp * m11));
    const Point mid{(face.eyeA.x + face.eyeB.x) / 2, (face.eyeA.y + face.eyeB.y) / 2};
    // Uses the coefficients already rounded to float, so that toPhoto(centre) returns the eye
    // midpoint as closely as float allows.
    v.tx = mid.x - (v.a * centre.x + v.b * centre.y);
    v.ty = mid.y - (v.c * centre.x + v.d * centre.y);
    return v;
}

Point WorkView::toPhoto(Point w) const
{
    return {a * w.x + b * w.y + tx, c * w.x + d * w.y + ty};
}

// Inverts the 2 x 2 part by its determinant after removing the shift. The determinant must not be
// zero, which holds for a view with a positive scale.
Point WorkView::toWork(Point p) const
{
    const float det = a * d - b * c;
    const float x = p.x - tx, y = p.y - ty;
    return {(d * x - b * y) / det, (-c * x + a * y) / det};
}

float WorkFace::eyeDistance() const
{
    return std::hypot(eye0.x - eye1.x, eye0.y - eye1.y);
}

// With eyes ordered by toWorkFace, eye 0 has the larger x and the angle stays within -90 to 90
// degrees.
float WorkFace::rollDegrees() const
{
    return static_cast<float>(std::atan2(eye0.y - eye1.y, eye0.x - eye1.x) * 180.0 / M_PI);
}

WorkFace toWorkFace(const LabelledFace& face, const WorkView& view)
{
    WorkFace w;
    const Point a = view.toWork(face.eyeA), b = view.toWork(face.eyeB);
    // Eyes are named by their position in the work image, not by their label, so a mirrored view
    // exchanges them. Both lines use the same comparison, so equal x values still give two
    // different eyes: B becomes eye 0.
    w.eye0 = a.x > b.x ? a : b;
    w.eye1 = a.x > b.x ? b : a;
    w.mouth = view.toWork(face.mouth);
    return w;
}

// The number of values taken from rng depends on whether blur and noise are chosen, so adding or
// reordering draws changes all later samples of a seeded run.
Distortion randomDistortion(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Distortion d;
    // Drawing the exponent evenly makes a factor and its inverse equally likely, so darkening and
    // brightening balance around 1.
    d.gamma = std::exp((unit(rng) - 0.5f) * 0.8f); // 0.67 .. 1.5
    d.gain = std::exp((unit(rng) - 0.5f) * 0.9f);  // 0.64 .. 1.57
    d.offset = (unit(rng) - 0.5f) * 60.0f;         // -30 .. 30
    // A quarter of the draws blur, with radius 1 or 2: the second draw times two is truncated to 0
    // or 1.
    d.blur = unit(rng) < 0.25f ? 1 + static_cast<int32_t>(unit(rng) * 2.0f) : 0;
    d.noise = unit(rng) < 0.3f ? unit(rng) * 8.0f : 0.0f;
    // Storing a seed lets the same Distortion replay the same noise each time it is applied.
    d.noiseSeed = static_cast<uint32_t>(rng());
    return d;
}

Glasses randomGlasses(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Equal channels make the result independent of channel order; the top byte keeps it opaque.
    auto gray = [](float v) {
        const uint32_t g = static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f));
        return 0xFF000000u | g << 16 | g << 8 | g;
    };
    Glasses g;
    // The half width stays below half the eye distance, so the outlines of two neighbouring lenses
    // do not meet.
    g.lensHalfWidth = 0.36f + 0.12f * unit(rng);
    g.lensHalfHeight = g.lensHalfWidth * (0.55f + 0.3f * unit(rng));
    g.squareness = 2.0f + 3.0f * unit(rng);
    g.lensDrop = 0.08f * unit(rng);
    g.rim = 0.02f + 0.07f * unit(rng);
    // One draw picks the rim: 65% dark, 20% brown, 15% metal.
    const float kind = unit(rng);
    if (kind < 0.65f) {
        g.rimColour = gray(10 + 60 * unit(rng));
    } else if (kind < 0.85f) {
        const float k = 0.5f + 0.7f * unit(rng); // brown, dark to light
        // Red sits in the low byte, so 85 k is red and 30 k blue; k = 1 gives 0xFF1E3755. The
        // largest k, 1.2, keeps red near 102, well inside its byte.
        g.rimColour = 0xFF000000u | static_cast<uint32_t>(30 * k) << 16 | static_cast<uint32_t>(55 * k) << 8 |
            static_cast<uint32_t>(85 * k);
    } else {
        g.rimColour = gray(140 + 80 * unit(rng)); // metal
    }
    if (unit(rng) < 0.33f) {
        g.tint = 0.55f + 0.4f * unit(rng);
        g.tintColour = gray(10 + 40 * unit(rng));
    } else {
        g.tint = 0.15f * unit(rng);
        g.tintColour = gray(unit(rng) < 0.5f ? 30 : 230); // a shade or a reflection
    }
    return g;
}

namespace {

// Distance of p from the segment a-b.
float segmentDistance(Point p, Point a, Point b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // The projection is clamped to the segment, so points past an end measure to that end. A
    // segment of zero length counts as the point a.
    const float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Keeps the alpha of the pixel underneath. The blend factor must lie in 0..1, or a channel could
// spill into its neighbour. Gray 128 under white at 0.5 gives 191.5, rounded to 192.
uint32_t blendPixel(uint32_t under, uint32_t over, float alpha)
{
    uint32_t out = under & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const float u = static_cast<float>(under >> shift & 0xFFu), o = static_cast<float>(over >> shift & 0xFFu);
        out |= static_cast<uint32_t>(std::lround(u + (o - u) * alpha)) << shift;
    }
    return out;
}

} // namespace

void drawGlasses(std::vector<uint32_t>& work, const WorkFace& face, const Glasses& g)
{
    const float d = face.eyeDistance();
    // Eyes less than a pixel apart give no usable direction to divide by, and a buffer of another
    // size would be indexed wrongly; both leave the image unchanged.
    if (d < 1 || work.size() != static_cast<size_t>(kWorkSide) * kWorkSide)
        return;
    // Face axes: u along the eye line (eye 1 to eye 0), v from the mouth up.
    const Point u{(face.eye0.x - face.eye1.x) / d, (face.eye0.y - face.eye1.y) / d};
    const Point mid = face.eyeMidpoint();
    // The perpendicular of u may point either way, so it is flipped when it leads toward the
    // mouth. This keeps the drawing right at any tilt.
    Point v{-u.y, u.x};
    if (v.x * (mid.x - face.mouth.x) + v.y * (mid.y - face.mouth.y) < 0)
        v = {-v.x, -v.y};
    // The rim is at least one pixel thick, so frames on small faces do not vanish.
    const float a = g.lensHalfWidth * d, b = g.lensHalfHeight * d, t = std::max(g.rim * d, 1.0f);
    const float drop = g.lensDrop * d;
    const Point centres[2] = {
        {face.eye0.x - v.x * drop, face.eye0.y - v.y * drop}, {face.eye1.x - v.x * drop, face.eye1.y - v.y * drop}};
    auto along = [&](Point c, float x, float y) { return Point{c.x + u.x * x + v.x * y, c.y + u.y * x + v.y * y}; };
    // Bridge between the inner rims, a little above the lens centres; temples
    // from the outer rims toward the ears.
    const Point bridge[2] = {along(centres[1], a * 0.92f, b * 0.35f), along(centres[0], -a * 0.92f, b * 0.35f)};
    const Point temples[2][2] = {{along(centres[0], a, b * 0.4f), along(centres[0], a + 0.25f * d, b * 0.45f)},
        {along(centres[1], -a, b * 0.4f), along(centres[1], -a - 0.25f * d, b * 0.45f)}};

    // The temples extend 0.25 d past the lens, so 0.3 d plus the rim leaves slack for their
    // height. The same reach is used in both directions because the face may be tilted.
    const float reach = a + 0.3f * d + t;
    // Clamping to the image clips partly visible glasses; a face wholly outside yields an empty
    // range.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::min(centres[0].x, centres[1].x) - reach));
    const int32_t x1 = std::min(kWorkSide - 1, static_cast<int32_t>(std::max(centres[0].x, centres[1].x) + reach));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::min(centres[0].y, centres[1].y) - reach));
    const int32_t y1 = std::min(kWorkSide - 1, static_cast<int32_t>(std::max(centres[0].y, centres[1].y) + reach));
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const Point p{x + 0.5f, y + 0.5f};
            // Signed distance from the nearer lens outline (negative inside),
            // measured along the ray from the lens centre.
            float edge = 1e9f;
            for (const Point& c : centres) {
                const float lx = (p.x - c.x) * u.x + (p.y - c.y) * u.y;
                const float ly = (p.x - c.x) * v.x + (p.y - c.y) * v.y;
                // Pixels in neither lens box keep the huge edge value, which gives them no tint
                // and no rim.
                if (std::fabs(lx) > a + t || std::fabs(ly) > b + t)
                    continue; // beyond this lens's rim
                const float radial = std::hypot(lx, ly);
                const float r =
                    std::pow(std::pow(std::fabs(lx) / a, g.squareness) + std::pow(std::fabs(ly) / b, g.squareness),
                        1.0f / g.squareness);
                // The superellipse radius r is 1 on the outline, and radial / r is the distance to
                // the outline along this ray. With a = 40, a point 44 out on the axis has r = 1.1
                // and edge 4. The exact centre has no ray, so it takes the shorter half size.
                edge = std::min(edge, r > 0 ? (r - 1) * radial / r : -std::min(a, b));
            }
            float line = segmentDistance(p, bridge[0], bridge[1]);
            for (const auto& temple : temples)
                line = std::min(line, segmentDistance(p, temple[0], temple[1]));
            uint32_t& px = work[static_cast<size_t>(y) * kWorkSide + x];
            // Tint goes on before the frame, so the rim covers the lens where their soft borders
            // overlap.
            if (edge < -t / 2)
                px = blendPixel(px, g.tintColour, g.tint * std::clamp(-t / 2 - edge + 0.5f, 0.0f, 1.0f));
            // Taking the larger coverage keeps places where rim, bridge and temple cross from
            // being blended twice. Bridge and temples are 0.8 of the rim's thickness.
            const float frame = std::max(
                std::clamp(t / 2 + 0.5f - std::fabs(edge), 0.0f, 1.0f), std::clamp(t * 0.4f + 0.5f - line, 0.0f, 1.0f));
            if (frame > 0)
                px = blendPixel(px, g.rimColour, frame);
        }
    }
}

void renderWorkImage(const Photo& photo, const WorkView& view, std::vector<uint32_t>& work)
{
    work.resize(static_cast<size_t>(kWorkSide) * kWorkSide);
    uint8_t sample[4];
    for (int32_t y = 0; y < kWorkSide; ++y) {
        uint32_t* row = work.data() + static_cast<size_t>(y) * kWorkSide;
        // Each row starts from its own product, so rounding from the repeated additions below does
        // not build up from row to row.
        float px = view.b * y + view.tx;
        float py = view.d * y + view.ty;
        for (int32_t x = 0; x < kWorkSide; ++x, px += view.a, py += view.c) {
            engine::sampleRgbaEdgeFade(photo.rgba.data(), px, py, photo.width, photo.height, sample);
            row[x] = packPixel(sample);
        }
    }
}

void renderApplicationView(const Photo& photo, std::vector<uint32_t>& work)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(kWorkSide) * kWorkSide * 4);
    engine::resamplePickedImage(photo.rgba.data(), bytes.data(), photo.width, photo.height);
    // The resampler stores A, B, G, R; the work image packs them as
    // b0 << 24 | b1 << 16 | b2 << 8 | b3 (red in the low byte).
    work.resize(static_cast<size_t>(kWorkSide) * kWorkSide);
    for (size_t k = 0; k < work.size(); ++k) {
        const uint8_t* b = &bytes[4 * k];
        // Bytes 255, 10, 20, 30 become 0xFF0A141E, with red 30 lowest, the layout packPixel
        // produces.
        work[k] = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
            static_cast<uint32_t>(b[2]) << 8 | b[3];
    }
}

void turnQuarter(std::vector<uint32_t>& work)
{
    // A second buffer is needed because a turn in place would overwrite pixels not yet read. The
    // image must be full size, and four turns restore it.
    std::vector<uint32_t> turned(work.size());
    for (int32_t y = 0; y < kWorkSide; ++y)
        for (int32_t x = 0; x < kWorkSide; ++x)
            turned[static_cast<size_t>(kWorkSide - 1 - x) * kWorkSide + y] =
                work[static_cast<size_t>(y) * kWorkSide + x];
    work.swap(turned);
}

void blurWorkImage(std::vector<uint32_t>& work, int32_t radius)
{
    if (radius <= 0)
        return;
    // Holds the unblurred row or column, so that means do not feed on values already replaced.
    std::vector<uint32_t> line(kWorkSide);
    // Rows, then columns: each channel replaced by the mean of the span
    // around it, the span cut at the image's edges.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < kWorkSide; ++i) {
            auto at = [&](int32_t j) -> uint32_t& {
                return pass == 0 ? work[static_cast<size_t>(i) * kWorkSide + j]
                                 : work[static_cast<size_t>(j) * kWorkSide + i];
            };
            for (int32_t j = 0; j < kWorkSide; ++j)
                line[j] = at(j);
            for (int32_t j = 0; j < kWorkSide; ++j) {
                uint32_t sums[3] = {}, n = 0;
                // n counts the pixels actually summed: at j = 0 with radius 2 it is 3, not 5, so
                // edges do not darken.
                for (int32_t t = std::max(j - radius, 0); t <= std::min(j + radius, kWorkSide - 1); ++t, ++n)
                    for (int32_t c = 0; c < 3; ++c)
                        sums[c] += (line[t] >> (8 * c)) & 255;
                at(j) = (line[j] & 0xFF000000u) | (sums[0] / n) | (sums[1] / n) << 8 | (sums[2] / n) << 16;
            }
        }
    }
}

namespace {

// Tone curve of a distortion and its noise source.
struct ToneCurve {
    // Values are left unclamped here so that noise is added before the single clamp at the end.
    float table[256];
    std::mt19937 rng;
    std::normal_distribution<float> noise;
    bool noisy;

    // A normal distribution needs a positive deviation, so 1 stands in when there is no noise and
    // the distribution is not sampled.
    explicit ToneCurve(const Distortion& d)
        : rng(d.noiseSeed)
        , noise(0.0f, d.noise > 0 ? d.noise : 1.0f)
        , noisy(d.noise > 0)
    {
        for (int32_t v = 0; v < 256; ++v)
            table[v] = d.gain * 255.0f * std::pow(v / 255.0f, d.gamma) + d.offset;
    }

    // With noise on, each call advances the generator, so the result depends on the order in which
    // values are passed.
    int32_t operator()(int32_t v)
    {
        float out = table[std::clamp(v, 0, 255)];
        if (noisy)
            out += noise(rng);
        return std::clamp(static_cast<int32_t>(std::lround(out)), 0, 255);
    }
};

} // namespace

// Blur is not applied here; a distortion that has nothing but blur leaves the gray values as they
// are.
void distortGray(int32_t* gray, int32_t n, const Distortion& d)
{
    if (d.isIdentity())
        return;
    ToneCurve curve(d);
    for (int32_t i = 0; i < n; ++i)
        gray[i] = curve(gray[i]);
}

void distortWorkImage(std::vector<uint32_t>& work, const Distortion& d)
{
    if (d.isIdentity())
        return;
    // Blurring comes first, otherwise it would smooth away the noise. The noise is drawn
    // separately for each channel, so it is coloured.
    blurWorkImage(work, d.blur);
    ToneCurve curve(d);
    for (uint32_t& p : work) {
        uint32_t out = p & 0xFF000000u;
        for (int32_t c = 0; c < 3; ++c)
            out |= static_cast<uint32_t>(curve(static_cast<int32_t>((p >> (8 * c)) & 255))) << (8 * c);
        p = out;
    }
}

// The tone curve acts on the gray plane, while the reduced colour image stays undistorted. Blur
// has no effect here, so it must already be in the work image; passing work through
// distortWorkImage with the same distortion would apply the tone twice.
void makeDetectionImage(const std::vector<uint32_t>& work, const Distortion& distortion, DetectionImage& out)
{
    // The recogniser reduces the short side to 200 pixels (k = 512 / 200).
    const float k = static_cast<float>(kWorkSide) / kDetectionSide;
    engine::RgbaImage input{kWorkSide, kWorkSide, const_cast<uint32_t*>(work.data())};
    // The output may be reused from an earlier call, so its old pixels are freed before the resize
    // fills it. Clearing the struct keeps the destructor from freeing them again.
    delete[] out.image.pixels;
    out.image = {};
    engine::resizeByFactor(input, out.image, k);
    out.reduction = k;
    const size_t n = static_cast<size_t>(out.image.width) * out.image.height;
    out.gray.resize(n);
    out.integral.resize(n);
    engine::toGrayPlane(out.image, out.gray.data());
    // The distortion must precede the integral image, or the sums would not match the gray plane.
    distortGray(out.gray.data(), static_cast<int32_t>(n), distortion);
    engine::buildIntegralImage(out.gray.data(), out.integral.data(), out.image);
}

} // namespace train
