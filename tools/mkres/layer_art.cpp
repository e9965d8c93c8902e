#include "tools/mkres/layer_art.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace mkres {

using namespace proc;

namespace {

constexpr int kPictureSide = 512;
constexpr int kMapSide = 64;

// ---------------------------------------------------------------------------
// Face space: the skin layout, where the face fills the picture. Beards and
// hair use the same proportions shrunk about a centre (`Layout`), so that
// face space maps onto their pictures by one affine map.

constexpr double kChin = 0.1, kMouth = 0.3, kEyes = 0.5, kTop = 0.94;
constexpr double kEyeX = 0.126;   // eye centres at 0.5 -+ kEyeX
constexpr double kMouthX = 0.164; // mouth corners at 0.5 -+ kMouthX

struct Layout {
    double k = 1, centreV = 0.5; // face-space (0.5, 0.5) lands at (0.5, centreV)

    double u(double x) const { return 0.5 + k * (x - 0.5); }
    double v(double y) const { return centreV + k * (y - 0.5); }
    double x(double u) const { return 0.5 + (u - 0.5) / k; }
    double y(double v) const { return 0.5 + (v - centreV) / k; }

    // Control points P0..P5: top, right side at the eyes, right side at the
    // mouth, chin, left side at the mouth, left side at the eyes; then the
    // features P6..P8: the right eye, the left eye, the mouth's middle.
    std::string text() const
    {
        const double points[9][2] = {{u(0.5), v(kTop)}, {u(0.8), v(kEyes)}, {u(0.76), v(kMouth)}, {u(0.5), v(kChin)},
            {u(0.24), v(kMouth)}, {u(0.2), v(kEyes)}, {u(0.5 + kEyeX), v(kEyes)}, {u(0.5 - kEyeX), v(kEyes)},
            {u(0.5), v(kMouth)}};
        std::string out = "9\n";
        char line[64];
        for (const auto& p : points) {
            std::snprintf(line, sizeof line, "%.4f %.4f\n", p[0], p[1]);
            out += line;
        }
        return out;
    }
};

constexpr Layout kSkinLayout{1.0, 0.5};
constexpr Layout kBeardLayout{0.7, 0.6};
constexpr Layout kHairLayout{0.55, 0.52};

// The face's outline: 0 inside, 1 on it (an ellipse through the chin, the
// sides and the top of the head).
double faceRadius(double x, double y)
{
    return std::hypot((x - 0.5) / 0.305, (y - 0.52) / 0.43);
}

// A soft hole where a skin must let the face through: the mouth.
// The lips, about as high as a closed mouth's lips (the lower one the
// fuller) and a little narrower than the reference mouth: a wider hole left
// a band of the photo's skin beside a narrow mouth.
double mouthHole(double x, double y)
{
    return smoothstep(1.0, 0.8, std::hypot((x - 0.5) / (0.9 * kMouthX), (y - kMouth + 0.004) / 0.028));
}

// A deterministic sequence of draws in [0, 1).
class Draws {
public:
    explicit Draws(uint32_t seed)
        : m_seed(seed)
    {
    }
    double next() { return hash(m_count++, 7, m_seed); }
    double between(double a, double b) { return a + (b - a) * next(); }

private:
    uint32_t m_seed;
    int32_t m_count = 0;
};

// Strokes drawn with cairo in face space over a picture of `layout`,
// collected as an ARGB surface and laid over a canvas.
class Strokes {
public:
    Strokes(int side, const Layout& layout)
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        m_cr = cairo_create(m_surface);
        // Rows in texture order: cairo's y grows with v.
        cairo_scale(m_cr, side, side);
        cairo_translate(m_cr, 0.5, layout.centreV);
        cairo_scale(m_cr, layout.k, layout.k);
        cairo_translate(m_cr, -0.5, -0.5);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    }
    ~Strokes()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Strokes(const Strokes&) = delete;
    Strokes& operator=(const Strokes&) = delete;

    cairo_t* cr() { return m_cr; }

    void color(Rgb c, double alpha) { cairo_set_source_rgba(m_cr, c.r, c.g, c.b, alpha); }

    // Lays the strokes over `canvas`, scaled by `mask(u, v)`.
    template<typename Mask>
    void layOver(Canvas& canvas, Mask&& mask)
    {
        cairo_surface_flush(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        canvas.forEach([&](int px, int py, double u, double v) {
            const uint8_t* p = data + py * stride + px * 4;
            const double a = p[3] / 255.0;
            if (a <= 0)
                return;
            canvas.over(px, py, {p[2] / 255.0 / a, p[1] / 255.0 / a, p[0] / 255.0 / a}, a * mask(u, v));
        });
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// A gray map of kMapSide, file order, from value(x, y) in face space.
template<typename Value>
std::vector<uint8_t> faceMap(const Layout& layout, Value value)
{
    std::vector<uint8_t> map(size_t(kMapSide) * kMapSide);
    for (int row = 0; row < kMapSide; ++row) {
        for (int column = 0; column < kMapSide; ++column) {
            const double u = (column + 0.5) / kMapSide, v = 1 - (row + 0.5) / kMapSide;
            map[size_t(row) * kMapSide + column] = toByte(value(layout.x(u), layout.y(v)));
        }
    }
    return map;
}

// A head's depth: a dome over the face, the border at the back.
double headDepth(double x, double y)
{
    const double r = std::min(1.0, faceRadius(x, y) / 1.25);
    return 0.35 + 0.5 * std::sqrt(1 - r * r);
}

// Zero alpha along the picture's border (texture lookups outside clamp to it).
void clearBorder(Canvas& canvas)
{
    for (int x = 0; x < canvas.width(); ++x) {
        canvas.at(x, 0)[3] = canvas.at(x, 1)[3] = 0;
        canvas.at(x, canvas.height() - 1)[3] = canvas.at(x, canvas.height() - 2)[3] = 0;
    }
    for (int y = 0; y < canvas.height(); ++y) {
        canvas.at(0, y)[3] = canvas.at(1, y)[3] = 0;
        canvas.at(canvas.width() - 1, y)[3] = canvas.at(canvas.width() - 2, y)[3] = 0;
    }
}

// ---------------------------------------------------------------------------
// The plain head the thumbnails show items on, in face space.

Rgb headColor(double x, double y, double& alpha)
{
    const double r = faceRadius(x, y);
    alpha = smoothstep(1.02, 0.97, r);
    Rgb c = scale(rgb(0xcfae94), 1.05 - 0.35 * std::pow(std::min(r, 1.0), 3));
    // Sockets, brows, nose, mouth.
    for (double cx : {0.5 - kEyeX, 0.5 + kEyeX}) {
        c = scale(c, 1 - 0.35 * std::exp(-std::pow((x - cx) / 0.09, 2) - std::pow((y - kEyes - 0.01) / 0.05, 2)));
        const double eye = std::hypot((x - cx) / 0.07, (y - kEyes) / 0.028);
        c = mix(c, rgb(0xe8e2d8), smoothstep(1.0, 0.85, eye));
        c = mix(c, rgb(0x2a1a10), smoothstep(0.42, 0.3, std::hypot((x - cx) / 0.07, (y - kEyes) / 0.07)));
        c = mix(c, rgb(0x4a3424),
            0.8 * smoothstep(0.012, 0.0, std::fabs(y - kEyes - 0.07 + 2 * (x - cx) * (x - cx))) *
                smoothstep(0.1, 0.08, std::fabs(x - cx)));
    }
    c = scale(c, 1 - 0.2 * std::exp(-std::pow((x - 0.5) / 0.05, 2) - std::pow((y - 0.37) / 0.02, 2)));
    c = mix(c, rgb(0x9a5a50), smoothstep(1.0, 0.8, std::hypot((x - 0.5) / kMouthX, (y - kMouth) / 0.028)));
    c = mix(c, rgb(0x4a1a18),
        smoothstep(0.006, 0.0, std::fabs(y - kMouth)) * smoothstep(kMouthX, kMouthX - 0.03, std::fabs(x - 0.5)));
    return c;
}

// The thumbnail of a layer: the plain head, the picture over it, the whole
// head in view (face space x 0.02..0.98, y -0.1..0.98 for hair).
Canvas layerThumbnail(const Canvas& picture, const Layout& layout, double x0, double x1, double y0, double y1)
{
    constexpr int kSuper = 3;
    Canvas big(kThumbSide * kSuper, kThumbSide * kSuper);
    big.forEach([&](int px, int py, double u, double v) {
        const double x = x0 + (x1 - x0) * u, y = y0 + (y1 - y0) * v;
        big.set(px, py, mix(rgb(0x1a0b0c), rgb(0x2e1416), v), 1);
        double a = 0;
        const Rgb head = headColor(x, y, a);
        big.over(px, py, head, a);
        const double pu = layout.u(x), pv = layout.v(y);
        if (pu < 0 || pu > 1 || pv < 0 || pv > 1)
            return;
        const double* p = picture.at(std::min(int(pu * picture.width()), picture.width() - 1),
            std::min(int(pv * picture.height()), picture.height() - 1));
        big.over(px, py, {p[0], p[1], p[2]}, p[3]);
    });
    return big.shrunk(kSuper);
}

// ---------------------------------------------------------------------------
// Skins.

// Where a skin may paint: the face from the chin to the hairline (narrower
// than the head's outline above the eyes), minus the mouth, soft at the rim.
// The eyes are left to the runtime, which lays a skin only on the face's own
// skin: a hole of the picture's own around each eye was wider than most
// eyes and showed a ring of the photo's skin around them.
double skinMask(double x, double y)
{
    const double face = std::hypot((x - 0.5) / 0.3, (y - 0.46) / 0.36);
    const double hairline = 0.68 - 0.08 * std::pow((x - 0.5) / 0.3, 2);
    return smoothstep(1.05, 0.9, face) * smoothstep(hairline + 0.02, hairline - 0.08, y) * (1 - mouthHole(x, y));
}

void scar(Strokes& strokes, Draws& draws, double x, double y, double length, double angle, bool stitched)
{
    cairo_t* cr = strokes.cr();
    const double dx = std::cos(angle) * length / 2, dy = std::sin(angle) * length / 2;
    const double bend = draws.between(-0.02, 0.02);
    const auto path = [&] {
        cairo_move_to(cr, x - dx, y - dy);
        cairo_curve_to(cr, x - dx / 3 - dy * bend * 20, y - dy / 3 + dx * bend * 20, x + dx / 3 - dy * bend * 20,
            y + dy / 3 + dx * bend * 20, x + dx, y + dy);
    };
    strokes.color(rgb(0x8a2424), 0.45);
    cairo_set_line_width(cr, 0.016);
    path();
    cairo_stroke(cr);
    strokes.color(rgb(0xe6b8b0), 0.95);
    cairo_set_line_width(cr, 0.006);
    path();
    cairo_stroke(cr);
    strokes.color(rgb(0x5a0c10), 0.9);
    cairo_set_line_width(cr, 0.0022);
    path();
    cairo_stroke(cr);
    if (!stitched)
        return;
    const int stitches = int(length / 0.02);
    for (int s = 1; s < stitches; ++s) {
        const double t = double(s) / stitches - 0.5;
        const double sx = x + 2 * dx * t, sy = y + 2 * dy * t;
        const double nx = -std::sin(angle) * 0.016, ny = std::cos(angle) * 0.016;
        strokes.color(rgb(0x1a1210), 0.95);
        cairo_set_line_width(cr, 0.0035);
        cairo_move_to(cr, sx - nx + dx * 0.02, sy - ny + dy * 0.02);
        cairo_line_to(cr, sx + nx - dx * 0.02, sy + ny - dy * 0.02);
        cairo_stroke(cr);
    }
}

// Veins or cracks: branching lines from (x, y).
void branches(
    Strokes& strokes, Draws& draws, double x, double y, double heading, double width, int steps, Rgb c, double alpha)
{
    cairo_t* cr = strokes.cr();
    for (int step = 0; step < steps && width > 0.0008; ++step) {
        heading += draws.between(-0.6, 0.6);
        const double length = draws.between(0.008, 0.02);
        const double nx = x + std::cos(heading) * length, ny = y + std::sin(heading) * length;
        strokes.color(c, alpha);
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, nx, ny);
        cairo_stroke(cr);
        x = nx;
        y = ny;
        width *= 0.93;
        if (draws.next() < 0.18) {
            const double side = draws.next() < 0.5 ? -1 : 1;
            const double turn = draws.between(0.5, 1.1);
            branches(strokes, draws, x, y, heading + side * turn, width * 0.7, steps / 2, c, alpha);
        }
    }
}

} // namespace

LayerPictures paintSkin(Recipe& recipe)
{
    const std::string style = recipe.text("style", "");
    const uint32_t seed = uint32_t(recipe.number("seed", 1));
    const Rgb tint = recipe.color("tint", rgb(0xb8c0bc));
    const double wash = recipe.number("wash", 0.0);
    LayerPictures out;
    out.picture = Canvas(kPictureSide, kPictureSide);
    Canvas& canvas = out.picture;
    const Layout& layout = kSkinLayout;
    Draws draws(seed * 2654435761u + 1);
    Strokes strokes(kPictureSide, layout);

    // A wash of colour over the whole face (pale, grey, sickly).
    if (wash > 0) {
        canvas.forEach([&](int px, int py, double u, double v) {
            const double x = layout.x(u), y = layout.y(v);
            const double n = fbm(x * 9, y * 9, 4, seed + 1);
            canvas.over(px, py, scale(tint, 0.9 + 0.2 * n), wash * (0.8 + 0.4 * n) * skinMask(x, y));
        });
    }
    if (style == "scars" || style == "stitched") {
        const bool stitched = style == "stitched";
        const int count = stitched ? 3 : 5;
        const double spots[5][3] = {
            {0.34, 0.38, 0.9}, {0.66, 0.62, -0.6}, {0.5, 0.74, 0.1}, {0.7, 0.33, 1.9}, {0.3, 0.62, 2.5}};
        for (int k = 0; k < count; ++k) {
            const double* s = spots[(k + seed) % 5];
            // One draw after the other, in the order the pictures were made
            // with (a call's arguments have no order of their own).
            const double angle = s[2] + draws.between(-0.3, 0.3);
            const double length = stitched ? draws.between(0.22, 0.32) : draws.between(0.1, 0.2);
            const double y = s[1] + draws.between(-0.02, 0.02);
            const double x = s[0] + draws.between(-0.02, 0.02);
            scar(strokes, draws, x, y, length, angle, stitched || k == 0);
        }
    } else if (style == "decay" || style == "burnt" || style == "bruised") {
        // Blotches of rot, char or bruise, with darker spots and wet flesh.
        const bool burnt = style == "burnt", bruised = style == "bruised";
        canvas.forEach([&](int px, int py, double u, double v) {
            const double x = layout.x(u), y = layout.y(v);
            const double mask = skinMask(x, y);
            if (mask <= 0)
                return;
            const double n = fbm(x * 6, y * 6, 5, seed + 5);
            double amount = smoothstep(0.5, 0.62, n);
            if (burnt)
                amount *= smoothstep(0.62, 0.35, x + 0.15 * (y - 0.5)); // one side of the face
            if (bruised)
                amount = smoothstep(0.55, 0.7, n) * (0.4 + 0.6 * std::exp(-std::pow((y - 0.47) / 0.12, 2)));
            const double detail = fbm(x * 40, y * 40, 3, seed + 9);
            Rgb c;
            if (burnt) {
                c = mix(rgb(0x1a0d08), rgb(0x4a2010), detail);
                c = mix(c, rgb(0xd04818), smoothstep(0.62, 0.7, fbm(x * 25, y * 25, 3, seed + 17)) * 0.8);
            } else if (bruised) {
                c = mix(rgb(0x4a2a5a), rgb(0x7a6a2a), smoothstep(0.3, 0.8, fbm(x * 8, y * 8, 3, seed + 13)));
            } else {
                // Rot: grey-green flesh with dark rims, raw red where it broke.
                c = mix(rgb(0x6e7452), rgb(0x4a3a22), detail);
                const double rimDark = smoothstep(0.5, 0.53, n) * smoothstep(0.58, 0.53, n);
                c = mix(c, rgb(0x1e140c), 0.7 * rimDark);
                c = mix(c, rgb(0x6a1410), smoothstep(0.68, 0.74, fbm(x * 18, y * 18, 3, seed + 21)) * 0.8);
            }
            c = scale(c, 1 - 0.5 * smoothstep(0.7, 0.85, detail));
            const double opacity = burnt ? 0.95 : bruised ? 0.7 : 0.55 + 0.3 * detail;
            canvas.over(px, py, c, amount * mask * opacity);
        });
        if (bruised) {
            scar(strokes, draws, 0.64, 0.44, 0.09, 2.2, false);
            scar(strokes, draws, 0.4, 0.7, 0.07, 0.4, false);
        }
    } else if (style == "cracked" || style == "veins") {
        const bool cracks = style == "cracked";
        const Rgb line = cracks ? rgb(0x2a1a14) : rgb(0x2a0a30);
        const int count = cracks ? 14 : 10;
        for (int k = 0; k < count; ++k) {
            double x = 0, y = 0, heading = draws.between(0, 2 * kPi);
            if (cracks) {
                x = draws.between(0.25, 0.75);
                y = draws.between(0.2, 0.85);
            } else {
                // From the eyes' and the mouth's corners outwards.
                const int from = k % 5;
                const double sx[5] = {
                    0.5 - kEyeX - 0.07, 0.5 + kEyeX + 0.07, 0.5 - kMouthX - 0.01, 0.5 + kMouthX + 0.01, 0.5};
                const double sy[5] = {kEyes, kEyes, kMouth, kMouth, kEyes - 0.06};
                x = sx[from];
                y = sy[from];
                heading = std::atan2(y - 0.5, x - 0.5) + draws.between(-0.8, 0.8);
            }
            branches(strokes, draws, x, y, heading, cracks ? 0.005 : 0.007, cracks ? 26 : 20, line, 0.85);
        }
    } else if (style != "pale") {
        throw std::runtime_error(
            "style: scars, stitched, decay, burnt, bruised, cracked, veins or pale, not \"" + style + "\"");
    }
    // Every skin darkens the sockets a little: a dead face.
    const double sockets = recipe.number("sockets", 0.35);
    canvas.forEach([&](int px, int py, double u, double v) {
        const double x = layout.x(u), y = layout.y(v);
        double around = 0;
        for (double cx : {0.5 - kEyeX, 0.5 + kEyeX})
            around = std::max(around, std::exp(-std::pow((x - cx) / 0.1, 2) - std::pow((y - kEyes + 0.03) / 0.05, 2)));
        canvas.over(px, py, rgb(0x2a1620), sockets * around * skinMask(x, y));
    });
    strokes.layOver(canvas, [&](double u, double v) { return skinMask(layout.x(u), layout.y(v)); });
    clearBorder(canvas);
    out.text = layout.text();
    out.thumbnail = layerThumbnail(canvas, layout, 0.12, 0.88, 0.14, 0.9);
    return out;
}

namespace {

// How much beard grows at (x, y): the jaw and chin below the mouth (and
// `length` below the chin), the sideburns, the moustache; ragged at its rim,
// never over the lips.
double beardCover(double x, double y, double length, uint32_t seed)
{
    const double side = std::fabs(x - 0.5);
    const double rim = 0.06 * (fbm(x * 14, y * 14, 3, seed) - 0.5);
    const double r = faceRadius(x, y) + rim;
    // Below the mouth: inside the face (and hanging below the chin).
    const double top = kMouth - 0.02 + 2.2 * std::pow(std::max(0.0, side - 0.1), 2);
    const double below = smoothstep(top + 0.01, top - 0.03, y + rim * 0.5) *
        smoothstep(1.05, 0.98, std::hypot((x - 0.5) / 0.31, (std::max(y, kChin) - 0.52) / 0.43) + rim) *
        smoothstep(kChin - length - 0.01, kChin - length + 0.03, y + rim) *
        smoothstep(0.31 - length * 0.5, 0.27 - length * 0.5, side - 0.4 * std::max(0.0, kChin - y));
    const double sideburn = smoothstep(0.19, 0.23, side) * smoothstep(1.04, 0.98, r) *
        smoothstep(kEyes - 0.02, kEyes - 0.06, y) * smoothstep(kChin, kMouth, y);
    const double moustache = smoothstep(kMouthX + 0.04, kMouthX, side - 0.5 * std::max(0.0, kMouth + 0.01 - y)) *
        smoothstep(kMouth + 0.005, kMouth + 0.015, y) * smoothstep(kMouth + 0.06, kMouth + 0.045, y + rim);
    return clamp01(std::max({below, sideburn, moustache})) * (1 - mouthHole(x, y));
}

} // namespace

LayerPictures paintBeard(Recipe& recipe)
{
    const uint32_t seed = uint32_t(recipe.number("seed", 1));
    const Rgb hair = recipe.color("color", rgb(0x3a2a1e));
    const Rgb tip = recipe.color("tip_color", scale(hair, 1.4));
    const double length = recipe.number("length", 0.08); // below the chin, face units
    const double blood = recipe.number("blood", 0.0);
    const double grime = recipe.number("grime", 0.0);
    const double density = recipe.number("density", 1.0);
    LayerPictures out;
    out.picture = Canvas(kPictureSide, kPictureSide);
    Canvas& canvas = out.picture;
    const Layout& layout = kBeardLayout;
    Draws draws(seed * 2246822519u + 3);

    // The mass: a downward grain of strands, darker in its depth.
    canvas.forEach([&](int px, int py, double u, double v) {
        const double x = layout.x(u), y = layout.y(v);
        const double cover = beardCover(x, y, length, seed);
        if (cover <= 0)
            return;
        const double grain = fbm(x * 160 + 3 * std::sin(y * 40), y * 14, 3, seed + 7);
        const double clump = fbm(x * 20, y * 20, 3, seed + 9);
        Rgb c = scale(hair, 0.45 + 0.75 * grain * (0.6 + 0.4 * clump));
        c = mix(c, tip, 0.35 * smoothstep(0.6, 0.9, grain));
        canvas.set(px, py, c, cover * (0.55 + 0.4 * density) * (0.75 + 0.25 * clump));
    });
    // Strands over it, most short and curling, the lower rim's hanging down.
    Strokes strokes(kPictureSide, layout);
    cairo_t* cr = strokes.cr();
    const int count = int(5000 * density);
    for (int k = 0; k < count; ++k) {
        const double x = draws.between(0.15, 0.85), y = draws.between(kChin - length - 0.02, kEyes - 0.02);
        const double cover = beardCover(x, y, length, seed);
        if (cover < 0.5 || draws.next() > cover)
            continue;
        const bool rim = beardCover(x, y - 0.03, length, seed) < 0.3;
        const double hang = rim ? draws.between(0.02, 0.05) : draws.between(0.01, 0.03);
        const double curl = draws.between(-0.012, 0.012);
        const double sway = (x - 0.5) * 0.12;
        const double toTip = draws.next() * 0.5;
        const double shade = draws.between(0.5, 1.3);
        Rgb c = mix(scale(hair, shade), tip, toTip);
        strokes.color(c, draws.between(0.5, 0.9));
        cairo_set_line_width(cr, draws.between(0.0012, 0.0026));
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + curl, y - hang * 0.4, x + sway - curl, y - hang * 0.7, x + sway + curl * 0.5, y - hang);
        cairo_stroke(cr);
    }
    strokes.layOver(canvas, [](double, double) { return 1.0; });
    if (grime > 0 || blood > 0) {
        canvas.forEach([&](int px, int py, double u, double v) {
            double* p = canvas.at(px, py);
            if (p[3] <= 0)
                return;
            const double x = layout.x(u), y = layout.y(v);
            Rgb c{p[0], p[1], p[2]};
            c = mix(c, rgb(0x2a2412), grime * smoothstep(0.45, 0.7, fbm(x * 30, y * 30, 3, seed + 31)));
            // Blood soaks from the mouth down, thickest under the lips.
            const double soak = std::exp(-std::pow((x - 0.5) / 0.14, 2) - std::pow((y - kMouth + 0.04) / 0.09, 2));
            c = mix(c, rgb(0x5e080c), blood * clamp01(1.2 * soak * (0.6 + 0.6 * fbm(x * 12, y * 12, 3, seed + 37))));
            canvas.set(px, py, c, p[3]);
        });
    }
    clearBorder(canvas);
    out.text = layout.text();
    out.mapSide = kMapSide;
    out.depth = faceMap(layout, [](double x, double y) { return headDepth(x, y) + 0.04; });
    out.follow = faceMap(layout, [](double x, double y) { return smoothstep(1.35, 1.1, faceRadius(x, y)); });
    out.thumbnail = layerThumbnail(canvas, layout, 0.1, 0.9, -0.05, 0.75);
    return out;
}

namespace {

// The lower edge of the fringe: just above the brows, ragged.
double fringeLine(double x, uint32_t seed)
{
    return 0.6 + 0.05 * std::pow((x - 0.5) / 0.3, 2) + 0.025 * (fbm(x * 25, 0.5, 3, seed + 11) - 0.5);
}

// How much hair there is at (x, y): a cap over the scalp above the
// hairline, thickening with `wild`, falling down the sides to `length`
// below the eyes; the face below the hairline stays clear.
double hairCover(double x, double y, double wild, double length, uint32_t seed)
{
    // Wild hair stands out in tufts: its outline swells and frays.
    const double angle = std::atan2(y - 0.6, x - 0.5);
    const double tufts = wild * 0.18 * (fbm(std::cos(angle) * 3 + 5, std::sin(angle) * 3 + 5, 3, seed + 1) - 0.35);
    const double rim = 0.07 * (fbm(x * 10, y * 10, 4, seed) - 0.5) * (0.5 + wild) - tufts;
    const double r = std::hypot((x - 0.5) / (0.33 + 0.1 * wild), (y - 0.6) / (0.4 + 0.08 * wild)) + rim;
    const double outer = smoothstep(1.02, 0.95, r);
    // Above the fringe everything inside the outline is hair: the fringe
    // hangs to just above the brows, so the photo's own hair is covered.
    const double scalp = smoothstep(-0.01, 0.02, y - fringeLine(x, seed));
    // Below it, the sides only, down to the length.
    const double ends = kEyes - length + 0.06 * (fbm(x * 30, 0.5, 2, seed + 3) - 0.5);
    const double sides = smoothstep(0.9, 1.0, faceRadius(x, y) + rim) * smoothstep(ends - 0.02, ends + 0.06, y);
    const double fall = smoothstep(0.2, 0.26, std::fabs(x - 0.5)) * smoothstep(0.43, 0.36, std::fabs(x - 0.5) - rim) *
        smoothstep(ends - 0.02, ends + 0.06, y) * smoothstep(0.8, 0.6, y);
    return clamp01(std::max(outer * std::max(scalp, sides), fall));
}

} // namespace

LayerPictures paintHair(Recipe& recipe)
{
    const uint32_t seed = uint32_t(recipe.number("seed", 1));
    const Rgb hair = recipe.color("color", rgb(0x141010));
    const Rgb shine = recipe.color("shine_color", rgb(0x4a4040));
    const double wild = recipe.number("wild", 0.6);     // 0 lank .. 1 standing out
    const double length = recipe.number("length", 0.3); // below the eyes, face units
    const double fringe = recipe.number("fringe", 0.0); // strands hanging over the face, 0..1
    const double density = recipe.number("density", 1.0);
    LayerPictures out;
    out.picture = Canvas(kPictureSide, kPictureSide);
    Canvas& canvas = out.picture;
    const Layout& layout = kHairLayout;
    Draws draws(seed * 3266489917u + 5);

    // The mass, with a grain that runs from the crown down and out.
    canvas.forEach([&](int px, int py, double u, double v) {
        const double x = layout.x(u), y = layout.y(v);
        const double cover = hairCover(x, y, wild, length, seed);
        if (cover <= 0)
            return;
        const double angle = std::atan2(y - 0.62, x - 0.5);
        const double grain =
            fbm(std::cos(angle) * 40 + (y - 0.6) * 6, std::sin(angle) * 40 + (x - 0.5) * 6, 3, seed + 7);
        Rgb c = mix(scale(hair, 0.55 + 0.6 * grain), shine, 0.5 * smoothstep(0.62, 0.9, grain));
        canvas.set(px, py, c, cover * 0.92 * density);
    });
    // Strands: from the scalp down the sides, standing out when wild, some
    // over the face as a fringe.
    Strokes strokes(kPictureSide, layout);
    cairo_t* cr = strokes.cr();
    const int count = int(3500 * density);
    for (int k = 0; k < count; ++k) {
        const double angle = draws.between(-0.1 * kPi, 1.1 * kPi);
        const double x = 0.5 + (0.28 + 0.05 * wild) * std::cos(angle) * draws.between(0.7, 1.05);
        const double y = 0.62 + 0.34 * std::sin(angle) * draws.between(0.8, 1.05);
        const bool overFace = draws.next() < fringe * 0.3 && std::fabs(x - 0.5) < 0.2;
        const double fall =
            overFace ? draws.between(0.12, 0.3) : std::max(0.05, (y - (kEyes - length)) * draws.between(0.3, 1.0));
        const double spread = (x - 0.5) * (0.15 + 1.1 * wild) + draws.between(-0.04, 0.04) * wild;
        const double endX = x + spread + draws.between(-0.08, 0.08) * wild;
        // Wild strands curl up and out instead of falling straight.
        const double endY = y - fall * (1 - 0.6 * wild * draws.next());
        const double toShine = std::pow(draws.next(), 3) * 0.7;
        const double shade = draws.between(0.6, 1.2);
        Rgb c = mix(scale(hair, shade), shine, toShine);
        strokes.color(c, draws.between(0.45, 0.9));
        cairo_set_line_width(cr, draws.between(0.0015, 0.003));
        cairo_move_to(cr, x, y);
        const double endBend = draws.between(-0.02, 0.02);
        const double startBend = draws.between(-0.02, 0.02) * wild;
        cairo_curve_to(cr, x + spread * 0.5 + startBend, y - fall * 0.3 + 0.03 * wild, endX + endBend,
            endY + fall * 0.3, endX, endY);
        cairo_stroke(cr);
    }
    strokes.layOver(canvas, [&](double u, double v) {
        const double x = layout.x(u), y = layout.y(v);
        const double face = smoothstep(0.9, 0.8, faceRadius(x, y)) * smoothstep(0.0, -0.03, y - fringeLine(x, seed));
        return 1 - face * (1 - fringe * 0.7 * smoothstep(0.45, 0.6, y));
    });
    clearBorder(canvas);
    out.text = layout.text();
    out.mapSide = kMapSide;
    out.depth = faceMap(layout, [](double x, double y) { return headDepth(x, y); });
    out.thumbnail = layerThumbnail(canvas, layout, -0.05, 1.05, -0.05, 1.05);
    return out;
}

// ---------------------------------------------------------------------------
// Expression thumbnails.

namespace {

// The reference face of the horror table: eyes at (0.4, 0.53) and (0.6,
// 0.53), mouth corners at (0.42, 0.31) and (0.58, 0.31).
constexpr double kRefEyeY = 0.53, kRefMouthY = 0.31;

// The displacement the expression's points of `mask` give at (x, y), as
// the runtime's deformation computes it on a face of the reference layout.
void displacement(const HorrorExpression& expression, int mask, double x, double y, double& dx, double& dy)
{
    dx = dy = 0;
    for (const HorrorKey& key : expression.keys) {
        if (!(key.kind & mask))
            continue;
        const double a = key.angle * kPi / 180, ex = x - key.x, ey = y - key.y;
        const double u = (ex * std::cos(a) + ey * std::sin(a)) / key.fx;
        const double v = (ey * std::cos(a) - ex * std::sin(a)) / key.fy;
        const double w = std::exp(-(u * u + v * v) / 0.0032);
        dx += w * key.dx;
        dy += w * key.dy;
    }
}

// Colour of the reference face at (x, y) (proportions of the sample face
// carried into the reference layout: large eyes, a long chin).
Rgb referenceFace(double x, double y, double& alpha)
{
    const double r = std::hypot((x - 0.5) / 0.25, (y - 0.545) / 0.425);
    alpha = smoothstep(1.02, 0.97, r);
    // A corpse's face: grey, hollow-eyed.
    Rgb c = scale(rgb(0xc4bcaa), 1.05 - 0.45 * std::pow(std::min(r, 1.0), 3));
    // Hair cap.
    c = mix(c, rgb(0x1a1210), smoothstep(0.7, 0.72, y - 0.03 * std::cos((x - 0.5) * 20)) * alpha);
    for (double cx : {0.4, 0.6}) {
        c = scale(c, 1 - 0.55 * std::exp(-std::pow((x - cx) / 0.085, 2) - std::pow((y - kRefEyeY - 0.01) / 0.055, 2)));
        c = mix(c, rgb(0x3a2418),
            0.85 * smoothstep(0.01, 0.0, std::fabs(y - 0.59 + 3 * (x - cx) * (x - cx))) *
                smoothstep(0.075, 0.06, std::fabs(x - cx)));
    }
    c = scale(c, 1 - 0.25 * std::exp(-std::pow((x - 0.5) / 0.035, 2) - std::pow((y - 0.38) / 0.014, 2)));
    c = mix(c, rgb(0x6a3a3a), smoothstep(1.0, 0.85, std::hypot((x - 0.5) / 0.085, (y - kRefMouthY - 0.012) / 0.016)));
    return c;
}

Rgb referenceEye(double x, double y)
{
    const double cx = x < 0.5 ? 0.4 : 0.6;
    const double r = std::hypot(x - cx, y - kRefEyeY) / 0.024;
    Rgb c = rgb(0xe2d8c8);
    c = mix(c, rgb(0x8a1010), smoothstep(1.0, 0.9, r));
    return mix(c, rgb(0x080606), smoothstep(0.45, 0.35, r));
}

bool inEyeOpening(double x, double y)
{
    for (double cx : {0.4, 0.6}) {
        const double across = 1 - std::pow((x - cx) / 0.066, 2);
        if (across > 0 && y < kRefEyeY + 0.027 * across && y > kRefEyeY - 0.02 * across)
            return true;
    }
    return false;
}

} // namespace

Canvas paintExpressionThumbnail(const HorrorExpression& expression)
{
    constexpr int kSuper = 2;
    const double x0 = 0.16, x1 = 0.84, y0 = 0.02, y1 = 0.7; // chin to brows, with room for a dropped jaw
    Canvas big(kThumbSide * kSuper, kThumbSide * kSuper);
    big.forEach([&](int px, int py, double u, double v) {
        const double x = x0 + (x1 - x0) * u, y = y0 + (y1 - y0) * v;
        big.set(px, py, mix(rgb(0x1a0b0c), rgb(0x2e1416), v), 1);
        // Behind the face: black mouth, teeth hanging from the mouth line,
        // the lower teeth dropped with the jaw; the eyes.
        const double drop = 0.53 * expression.gain / 4;
        const double mouthX = std::fabs(x - 0.5) / 0.08;
        if (mouthX < 1 && y < kRefMouthY + 0.005 && y > kRefMouthY - 0.16)
            big.set(px, py, rgb(0x050203), 1);
        if (mouthX < 1 && y < kRefMouthY && y > kRefMouthY - 0.014 * (1 - 0.6 * mouthX * mouthX))
            big.set(px, py, scale(rgb(0xe6dfcc), 1 - 0.5 * mouthX), 1);
        const double lowerTop = kRefMouthY + 0.01 - drop;
        if (mouthX < 1 && y < lowerTop && y > lowerTop - 0.012 * (1 - 0.6 * mouthX * mouthX))
            big.set(px, py, scale(rgb(0xd8cfb8), 1 - 0.5 * mouthX), 1);
        // Each layer is drawn where its deformed copy lands: the point (x,
        // y) shows what lay at (x, y) minus the displacement there
        // (inverted by a few fixed-point steps).
        const auto source = [&](int mask, double& sx, double& sy) {
            sx = x;
            sy = y;
            for (int i = 0; i < 4; ++i) {
                double dx = 0, dy = 0;
                displacement(expression, mask, sx, sy, dx, dy);
                sx = x - dx;
                sy = y - dy;
            }
        };
        double sx = 0, sy = 0, a = 0;
        source(1, sx, sy);
        if (inEyeOpening(sx, sy)) {
            // The eye keeps its place: the lids move around it.
            big.over(px, py, referenceEye(x, y), 1);
        } else {
            const double lowerLip = std::hypot((sx - 0.5) / 0.085, (sy - kRefMouthY + 0.014) / 0.02);
            const Rgb face = referenceFace(sx, sy, a);
            big.over(px, py, face, a * smoothstep(0.8, 1.0, lowerLip));
        }
        // The lip patch: the lower lip and the chin below it.
        source(2, sx, sy);
        const double lip = std::hypot((sx - 0.5) / 0.085, (sy - kRefMouthY + 0.014) / 0.02);
        if (lip < 1.0) {
            const Rgb face = referenceFace(sx, sy, a);
            big.over(px, py, mix(face, rgb(0x6a3a3a), smoothstep(1.0, 0.6, lip) * 0.6), smoothstep(1.0, 0.8, lip));
        }
    });
    return big.shrunk(kSuper);
}

} // namespace mkres
