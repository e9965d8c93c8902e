#include "tools/mkres/face_art.h"

#include <array>

#include <cairo.h>

namespace mkres {

using namespace proc;

namespace {

// The strip spans 9 x 5 units of four eye sizes each (the runtime draws it
// 36 x 20 eye sizes large). An eye size is 0.3 x the distance of the eye's
// corners, so the opening between the corners is 3.3 units wide and shows the
// middle third of the strip.
constexpr double kStripHalfWidth = 4.5;
constexpr double kStripHalfHeight = 2.5;
constexpr double kHalfOpening = 10.0 / 6.0;
// A style's iris and pupil sizes are given in iris units: an iris of radius
// 1.25 is 0.75 units, 45 % of the opening's width, as on a human eye.
constexpr double kIrisUnit = 0.6;

// A deterministic sequence of draws in [0, 1).
class Draws {
public:
    explicit Draws(uint32_t seed)
        : m_seed(seed)
    {
    }
    double next() { return hash(m_count++, 0, m_seed); }
    double between(double a, double b) { return a + (b - a) * next(); }

private:
    uint32_t m_seed;
    int32_t m_count = 0;
};

// Blood vessels of the white, as coverage (0..1) per pixel in the canvas's
// row order: vessels start at the strip's two ends and wander towards the
// iris, branching and thinning, each drawn as a chain of short strokes.
std::vector<double> paintVessels(const EyeStyle& style, int width, int height)
{
    std::vector<double> coverage(size_t(width) * height, 0.0);
    if (style.veins <= 0)
        return coverage;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    // Drawing units: eye sizes, y growing with the row index.
    cairo_scale(cr, width / (2 * kStripHalfWidth), height / (2 * kStripHalfHeight));
    cairo_translate(cr, kStripHalfWidth, kStripHalfHeight);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Draws draws(style.seed * 7919 + 17);
    struct Vessel {
        double x, y, heading, width;
        int steps;
    };
    std::vector<Vessel> stack;
    const int trunks = int(std::lround(4 + 18 * style.veins));
    for (int k = 0; k < trunks; ++k) {
        const double side = k % 2 ? 1 : -1;
        const double y = draws.between(-1.8, 1.8);
        stack.push_back({side * draws.between(3.2, 4.6), y, side > 0 ? kPi : 0.0,
            (0.55 + 0.45 * style.veins) * draws.between(0.05, 0.11), int(draws.between(10, 26))});
    }
    while (!stack.empty()) {
        Vessel v = stack.back();
        stack.pop_back();
        for (int step = 0; step < v.steps && v.width > 0.012; ++step) {
            // Wander, drawn towards the iris, away from it once close.
            const double toIris = std::atan2(-v.y, -v.x);
            const double r = std::hypot(v.x, v.y);
            v.heading += 0.55 * (draws.next() - 0.5) + 0.08 * std::sin(toIris - v.heading);
            if (r < kIrisUnit * (style.irisRadius + 0.35))
                break;
            const double length = draws.between(0.1, 0.2);
            const double nx = v.x + std::cos(v.heading) * length, ny = v.y + std::sin(v.heading) * length;
            cairo_set_line_width(cr, v.width);
            cairo_set_source_rgba(cr, 0, 0, 0, std::min(1.0, 0.55 + 4 * v.width));
            cairo_move_to(cr, v.x, v.y);
            cairo_line_to(cr, nx, ny);
            cairo_stroke(cr);
            v.x = nx;
            v.y = ny;
            v.width *= 0.94;
            if (draws.next() < 0.16 * style.veins + 0.05) {
                const double side = draws.next() < 0.5 ? -1 : 1;
                const double turn = draws.between(0.4, 1.0);
                stack.push_back({v.x, v.y, v.heading + side * turn, v.width * 0.7, int(draws.between(4, 12))});
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            coverage[size_t(y) * width + x] = data[y * stride + x] / 255.0;
    }
    cairo_surface_destroy(surface);
    return coverage;
}

double pupilMask(const EyeStyle& style, double x, double y, double pixel)
{
    switch (style.pupil) {
    case PupilShape::Round:
        return smoothstep(style.pupilRadius + pixel, style.pupilRadius - pixel, std::hypot(x, y));
    case PupilShape::Slit: {
        // A vertical slit, widest at the middle, pointed at the iris's rim.
        const double halfHeight = style.irisRadius * 0.92;
        const double across = 1 - std::pow(y / halfHeight, 2);
        const double halfWidth = across > 0 ? style.pupilRadius * 0.38 * std::sqrt(across) : 0;
        return smoothstep(halfWidth + pixel, halfWidth - pixel, std::fabs(x));
    }
    case PupilShape::None:
        return 0;
    }
    return 0;
}

} // namespace

Canvas paintEyeStrip(const EyeStyle& style, int width, int height)
{
    Canvas canvas(width, height);
    const double pixel = 2 * kStripHalfWidth / width;
    const std::vector<double> vessels = paintVessels(style, width, height);
    canvas.forEach([&](int px, int py, double u, double v) {
        const double x = (u - 0.5) * 2 * kStripHalfWidth;
        const double y = (v - 0.5) * 2 * kStripHalfHeight;
        const double r = std::hypot(x, y);
        const uint32_t seed = style.seed;

        // The white: mottled, pinker and darker towards the corners of the
        // opening, veined.
        const double corner = smoothstep(0.5, kHalfOpening + 0.6, std::fabs(x));
        Rgb white = mix(style.sclera, style.scleraCorner, corner);
        white = scale(white, 0.92 + 0.1 * fbm(x * 1.7, y * 1.7, 4, seed + 3));
        white = mix(white, style.veinColor, style.redness * (0.45 + 0.35 * corner));
        // Vessels, fuller towards the corners; a fine capillary haze.
        const double vessel = vessels[size_t(py) * width + px];
        const double haze = style.veins * 0.35 * smoothstep(0.55, 0.8, fbm(x * 2.5, y * 2.5, 4, seed + 11)) *
            smoothstep(kIrisUnit * (style.irisRadius + 0.2), 2.2, r);
        white = mix(white, style.veinColor, clamp01((0.3 + 0.65 * style.veins) * vessel + haze));
        // The eyeball is round: shade it towards the corners and the lids.
        white = scale(white, 1 - 0.25 * smoothstep(0.7, kHalfOpening + 0.4, std::hypot(x * 0.9, y * 1.6)));

        // The iris and what lies over it, in iris units.
        const double xi = x / kIrisUnit, yi = y / kIrisUnit, ri = r / kIrisUnit;
        const double pixelIris = pixel / kIrisUnit;
        // The iris: radial fibres, a lighter collarette, a dark rim.
        const double t = ri / style.irisRadius;
        const double angle = std::atan2(y, x);
        const double streak = fbm(std::cos(angle) * 14 + 0.6 * t, std::sin(angle) * 14 + 0.6 * t, 4, seed + 31) * 2 - 1;
        const double crypts = fbm(std::cos(angle) * 5 + 2 * t, std::sin(angle) * 5 + 2 * t, 3, seed + 37);
        Rgb iris = mix(style.irisInner, style.irisOuter, std::pow(clamp01(t), 1.4));
        iris = scale(iris, 1 + style.fibres * (0.45 * streak - 0.25 * smoothstep(0.55, 0.75, crypts)));
        const double collarette = std::exp(-std::pow((t - 0.5) / 0.08, 2));
        iris = mix(iris, scale(style.irisInner, 1.35), 0.35 * collarette * style.fibres);
        iris = scale(iris, 1 - style.limbus * smoothstep(0.78, 1.0, t));
        iris = add(iris, scale(style.irisInner, style.irisGlow * (1.1 - 0.6 * t)));
        const double irisCover = smoothstep(style.irisRadius + pixelIris, style.irisRadius - pixelIris, ri);
        Rgb c = mix(white, iris, irisCover);

        // The pupil, then clouding and the catch light. The left eye shows
        // the strip mirrored, so the light sits close to the middle, above
        // the pupil, where the lid does not hide it, and both eyes catch it
        // almost alike.
        c = mix(c, style.pupilColor, pupilMask(style, xi, yi, pixelIris) * irisCover);
        if (style.milky > 0) {
            const double cloud = 0.55 + 0.45 * fbm(x * 2.2, y * 2.2, 4, seed + 41);
            const double over = smoothstep(style.irisRadius + 0.25, style.irisRadius * 0.3, ri);
            c = mix(c, style.milkColor, clamp01(style.milky * cloud * (0.35 + 0.65 * over)));
        }
        if (style.catchlight > 0) {
            const double glint =
                std::hypot((xi + 0.12 * style.irisRadius) / 0.18, (yi - 0.28 * style.irisRadius) / 0.15);
            c = mix(c, rgb(0xfbfbf8), style.catchlight * smoothstep(1.0, 0.4, glint) * 0.85);
            const double soft = std::hypot(xi / 0.55, (yi + 0.5 * style.irisRadius) / 0.2);
            c = mix(c, rgb(0xffffff), style.catchlight * 0.1 * smoothstep(1.0, 0.0, soft));
        }
        canvas.set(px, py, c, 1.0);
    });
    return canvas;
}

namespace {

// Teeth across the arch: relative widths from the right back to the left
// back (molars, premolars, canine, incisors). The sides lie further back:
// they are drawn narrower and darker.
constexpr std::array<double, 14> kToothWidths = {
    0.55, 0.65, 0.75, 0.85, 0.9, 1.0, 1.15, 1.15, 1.0, 0.9, 0.85, 0.75, 0.65, 0.55};
constexpr double kArchLeft = 0.06, kArchRight = 0.94;
constexpr double kMouthLine = 0.266;

struct Tooth {
    double left, right; // u
    double depth;       // 0 at the front, 1 at the back
    int kind;           // distance from the middle in teeth: 0, 1 incisors, 2 canine, 3+ back teeth
    bool missing;
    double broken; // 0 whole .. 1 snapped short
};

std::array<Tooth, kToothWidths.size()> arch(const TeethStyle& style, bool upper)
{
    std::array<Tooth, kToothWidths.size()> teeth{};
    double total = 0;
    for (double w : kToothWidths)
        total += w;
    double at = kArchLeft;
    for (size_t i = 0; i < teeth.size(); ++i) {
        const double w = kToothWidths[i] / total * (kArchRight - kArchLeft);
        const int fromMiddle = int(i < 7 ? 6 - i : i - 7);
        const uint32_t seed = style.seed * 97 + (upper ? 0 : 57);
        teeth[i] = {at, at + w, fromMiddle / 6.0, fromMiddle, hash(int(i), 3, seed) < style.missing && fromMiddle != 0,
            style.shape == ToothShape::Broken ? hash(int(i), 5, seed) : 0.0};
        at += w;
    }
    return teeth;
}

// Length of a tooth (in v) and how pointed its tip is (0 flat .. 1 a point).
void toothProfile(const TeethStyle& style, const Tooth& tooth, bool upper, double& length, double& point)
{
    const double front = 1 - 0.45 * tooth.depth;
    length = (upper ? 0.17 : 0.14) * front * style.length;
    point = tooth.kind == 2 ? 0.6 : 0.1;
    switch (style.shape) {
    case ToothShape::Even:
        break;
    case ToothShape::Fangs:
        if (tooth.kind == 2) {
            length *= upper ? 2.1 : 1.3;
            point = 1;
        }
        break;
    case ToothShape::Shark:
        length *= 1.25;
        point = 1;
        break;
    case ToothShape::Needles:
        length *= 1.5;
        point = 1;
        break;
    case ToothShape::Tusks:
        if (tooth.kind == 2 && !upper) {
            length *= 2.4;
            point = 0.8;
        }
        break;
    case ToothShape::Broken:
        length *= 1 - 0.6 * tooth.broken;
        break;
    case ToothShape::Worn:
        length *= 0.6;
        point = 0;
        break;
    }
}

} // namespace

// The inside of the mouth behind the lower row: a dark throat, lighter
// towards the cheeks, and the tongue lying behind the lower teeth. It fills
// the rectangle from just below the lower gum to its top, so that whatever an
// open mouth shows behind the teeth is the mouth's inside, never the black
// behind the face, however far the jaw drops.
void paintMouthInside(Canvas& canvas, double gumLine)
{
    const Rgb throat = rgb(0x23070a), cheeks = rgb(0x52171c);
    const Rgb tongue = rgb(0xa2464e), tongueShade = rgb(0x5e1e25);
    canvas.forEach([&](int px, int py, double u, double v) {
        const double across = std::fabs(u - 0.5) / 0.47;
        const double cover = smoothstep(1.05, 0.95, across) * smoothstep(gumLine - 0.07, gumLine - 0.05, v);
        if (cover <= 0)
            return;
        const double deep = (1 - across * across) * smoothstep(gumLine, gumLine + 0.3, v);
        canvas.over(px, py, mix(cheeks, throat, deep), cover);
        // The tongue: a low mound whose back sinks into the throat.
        const double tx = (u - 0.5) / 0.34, ty = (v - gumLine - 0.08) / 0.1;
        const double mound = tx * tx + ty * ty;
        if (mound >= 1 || v < gumLine - 0.05)
            return;
        const double groove = 0.25 * std::exp(-std::pow((u - 0.5) / 0.03, 2));
        const Rgb c = mix(tongue, tongueShade, clamp01(0.6 * mound + groove + 0.5 * smoothstep(0.0, 1.0, ty)));
        canvas.over(px, py, c, smoothstep(1.0, 0.85, mound));
    });
}

Canvas paintTeeth(const TeethStyle& style, bool upper, int side)
{
    Canvas canvas(side, side);
    const auto teeth = arch(style, upper);
    const double pixel = 1.0 / side;
    // Upper teeth hang from their gum just above the mouth line; lower ones
    // stand on theirs below it, their tips hidden behind the upper lip until
    // the jaw drops them into the open mouth.
    const double gumLine = upper ? kMouthLine + 0.034 : kMouthLine - 0.066;
    const double direction = upper ? -1 : 1; // from the gum towards the tips
    // The lower row is drawn first; the upper one hangs in front of it.
    if (!upper)
        paintMouthInside(canvas, gumLine);
    canvas.forEach([&](int px, int py, double u, double v) {
        // The arch bends: the back teeth sit higher (upper) or lower.
        const double across = (u - 0.5) / (0.5 * (kArchRight - kArchLeft));
        const double bend = 0.05 * across * across;
        const double gum = gumLine - direction * bend;
        const double along = (v - gum) * direction; // 0 at the gum, growing towards the tips
        if (u < kArchLeft - 0.02 || u > kArchRight + 0.02)
            return;
        const double depthShade = 1 - 0.55 * std::pow(std::fabs(across), 1.5);

        // Gum: a band behind the roots.
        if (along < 0.005) {
            const double band = smoothstep(-0.07, -0.05, along);
            Rgb g = scale(style.gum, 0.75 + 0.3 * fbm(u * 30, v * 30, 3, style.seed + 5));
            g = mix(g, rgb(0x3a1418), style.decay * 0.7 * fbm(u * 12, v * 12, 3, style.seed + 7));
            canvas.over(px, py, scale(g, depthShade), band);
        }
        for (const Tooth& tooth : teeth) {
            if (u < tooth.left - pixel || u > tooth.right + pixel)
                continue;
            const double s = (u - tooth.left) / (tooth.right - tooth.left); // 0..1 across the tooth
            if (tooth.missing) {
                // A dark socket.
                const double hole = smoothstep(0.0, 0.2, s) * smoothstep(1.0, 0.8, s) * smoothstep(0.03, -0.01, along);
                canvas.over(px, py, rgb(0x2a0a0c), hole * smoothstep(-0.05, -0.02, along));
                continue;
            }
            double length = 0, point = 0;
            toothProfile(style, tooth, upper, length, point);
            // Tip outline: rounded corners, pointed by `point`, jagged when broken.
            const double centre = std::fabs(s - 0.5) * 2; // 0 middle .. 1 edge
            double tip = length * (1 - point * centre - (1 - point) * 0.35 * std::pow(centre, 4));
            if (tooth.broken > 0)
                tip -= length * 0.25 * tooth.broken * noise(s * 6, tooth.left * 40, style.seed + 13);
            const double width = smoothstep(0.0, 0.08, s) * smoothstep(1.0, 0.92, s);
            const double inside = smoothstep(tip + pixel, tip - pixel, along) * smoothstep(-0.05, -0.04, along);
            const double cover = inside * width;
            if (cover <= 0)
                continue;
            // Enamel: yellowing towards the root, a lit middle, dark edges.
            const double rootward = clamp01(1 - along / std::max(length, 1e-3));
            Rgb c = mix(style.enamel, style.root, 0.7 * std::pow(rootward, 1.5));
            c = scale(c, 0.78 + 0.3 * std::sin(kPi * s) - 0.12 * smoothstep(0.75, 1.0, centre));
            const double blotch = fbm(u * 22 + tooth.left * 9, v * 22, 4, style.seed + 19);
            c = mix(c, rgb(0x8a6a2c), style.stain * smoothstep(0.35, 0.8, blotch));
            const double rot = fbm(u * 30, v * 30, 4, style.seed + 29);
            c = mix(c, rgb(0x2b1a0e), style.decay * smoothstep(0.45, 0.75, rot) * (0.4 + 0.6 * rootward));
            if (style.metal > 0) {
                const double sheen = 0.55 + 0.45 * std::sin(kPi * s) + 0.25 * std::pow(std::sin(kPi * s), 12);
                c = mix(c, scale(style.metalColor, sheen), style.metal);
            }
            // Blood from the gum, in streaks.
            const double streak = smoothstep(0.55, 0.85, noise(u * 70, 0.5, style.seed + 43));
            const double reach = length * (0.3 + 0.7 * noise(u * 25, 1.5, style.seed + 47));
            c = mix(c, rgb(0x7a0a10), style.blood * streak * smoothstep(reach, reach * 0.6, along));
            canvas.over(px, py, scale(c, depthShade), cover);
        }
    });
    return canvas;
}

Canvas paintLashesAndShadows(int side)
{
    Canvas canvas(side, side);
    // The lash strip hangs from a closing lid's edge (v = kRoot) and reaches
    // 0.4 of the eye outline's height below it (v = kStripEnd); lashes of a
    // closed eye take about half of that, curving away from the middle.
    constexpr int kLashes = 96;
    constexpr double kRoot = 0.75, kStripEnd = 0.52;
    constexpr double kLine = 0.022; // the dark line of the lash roots
    struct Lash {
        double base, length, bend, width;
    };
    std::array<Lash, kLashes> lashes{};
    for (int k = 0; k < kLashes; ++k) {
        // Roots gather in small clumps; lashes are longest in the middle.
        const double clump = 0.6 * (hash(k / 3, 5, 71) - 0.5) / kLashes * 3;
        const double base = (k + 0.5 + 0.5 * (hash(k, 1, 71) - 0.5)) / kLashes + clump;
        const double middle = std::sin(kPi * std::clamp(base, 0.0, 1.0));
        const double length = (kRoot - kStripEnd) * (0.28 + 0.3 * middle) * (0.75 + 0.45 * hash(k, 2, 71));
        const double outward = (base - 0.5) * 2;
        lashes[k] = {base, length, 0.06 * outward + 0.012 * (hash(k, 3, 71) - 0.5),
            (0.0022 + 0.0018 * hash(k, 4, 71)) * (0.6 + 0.4 * middle)};
    }
    canvas.forEach([&](int px, int py, double u, double v) {
        const double ends = std::sqrt(std::sin(kPi * u));
        if (v < 0.5) {
            // The shadow: even dark, fading out at the two ends; light enough
            // that the white under a lid still reads as white.
            canvas.set(px, py, rgb(0x1c1212), 0.6 * ends);
            return;
        }
        if (v < kStripEnd || v > kRoot)
            return;
        const double fromRoot = kRoot - v;
        // The line along the lid edge, a little uneven.
        double cover = 0.9 * smoothstep(kLine, kLine * 0.35, fromRoot) * (0.85 + 0.15 * noise(u * 60, 0.5, 73));
        for (const Lash& lash : lashes) {
            if (fromRoot > lash.length)
                continue;
            const double d = fromRoot / lash.length; // 0 at the root .. 1 at the tip
            const double x = lash.base + lash.bend * (0.4 * d + 0.6 * d * d);
            const double halfWidth = lash.width * (1 - 0.75 * d) + 0.3 / side;
            const double hair = smoothstep(halfWidth + 0.5 / side, halfWidth - 0.5 / side, std::fabs(u - x));
            cover = std::max(cover, hair * (1 - 0.5 * d * d));
        }
        canvas.set(px, py, rgb(0x160f0c), 0.95 * cover * ends);
    });
    return canvas;
}

} // namespace mkres
