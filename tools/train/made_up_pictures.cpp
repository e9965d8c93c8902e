/*
 * Draws random pictures with cairo: plots, box diagrams, pages of text or code, application
 * windows, line drawings and images that look like processing results. madeUpPicture derives the
 * size and a generator seed from its arguments, sets up a Canvas, passes it to the one draw
 * function that the index selects, and converts the pixels to RGBA bytes. The Canvas carries the
 * cairo context, the palette and the generator through all drawing code. Each random choice
 * advances that generator, so adding, removing or reordering one changes what is drawn after it in
 * the same picture. Colour, font and line width stay set in the context until something replaces
 * them.
 */
#include "tools/train/made_up_pictures.h"

#include "os/graphics/surface.h"
#include "tools/train/parallel.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace train {

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// A drawing in progress: the cairo context, its size, the generator and
// the picture's colours.
class Canvas {
public:
    // Chooses the palette once per picture. Paper and ink stay far apart: paper levels from 0.88
    // against ink up to 0.25, or, when dark, paper up to 0.25 against ink from 0.75. Accents are
    // free in every channel, so one may come close to the paper.
    Canvas(cairo_t* cr, int32_t width, int32_t height, uint32_t seed)
        : cr(cr)
        , width(width)
        , height(height)
        , rng(seed)
    {
        dark = chance(0.15);
        const double paperLevel = dark ? uniform(0.05, 0.25) : uniform(0.88, 1.0);
        paper = tinted(paperLevel, 0.04);
        ink = dark ? tinted(uniform(0.75, 0.95), 0.05) : tinted(uniform(0.0, 0.25), 0.05);
        for (Rgb& c : accents)
            c = {uniform(0.05, 0.95), uniform(0.05, 0.95), uniform(0.05, 0.95)};
    }

    // Borrowed: madeUpPicture creates the context and destroys it after drawing.
    cairo_t* cr;
    int32_t width, height;
    // Must be initialised before the constructor body, which already draws the palette from it.
    std::mt19937 rng;
    bool dark = false;
    Rgb paper, ink;
    std::array<Rgb, 6> accents;

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    // Gives 0 to n - 1. An n of 0 or less gives 0 instead of an invalid range.
    int32_t pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, std::max(n - 1, 0))(rng); }
    // Both ends are included, and lo must not exceed hi.
    int32_t between(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    bool chance(double p) { return uniform(0, 1) < p; }

    // Shifts each channel on its own, which gives a gray a slight cast: level 0.95 with tint 0.04
    // gives channels between 0.91 and 0.99.
    Rgb tinted(double level, double tint)
    {
        return {std::clamp(level + uniform(-tint, tint), 0.0, 1.0), std::clamp(level + uniform(-tint, tint), 0.0, 1.0),
            std::clamp(level + uniform(-tint, tint), 0.0, 1.0)};
    }
    Rgb accent() { return accents[static_cast<size_t>(pick(static_cast<int32_t>(accents.size())))]; }
    // A colour between paper and ink: panels, grid lines, frames.
    Rgb shade(double t)
    {
        // t runs from 0 for paper to 1 for ink: paper 0.9 and ink 0.1 at t 0.25 give 0.7. Being
        // relative, the same t works on light and dark pictures.
        return {paper.r + (ink.r - paper.r) * t, paper.g + (ink.g - paper.g) * t, paper.b + (ink.b - paper.b) * t};
    }

    void colour(const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

    // A made-up word: letters in syllables, sometimes capitalised, sometimes
    // a number or a symbol name.
    std::string word()
    {
        static const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "v",
            "w", "st", "tr", "pr", "ch", "sh", "th", "gr", "bl"};
        static const char* const vowels[] = {"a", "e", "i", "o", "u", "ea", "io", "ou", "y"};
        static const char* const codas[] = {"", "", "", "n", "r", "s", "t", "l", "nd", "ck", "x", "m"};
        // The inner chance picks the upper limit first, so half of the numbers are at most 99 and
        // the others are spread up to 9999.
        if (chance(0.12))
            return std::to_string(between(0, chance(0.5) ? 99 : 9999));
        std::string w;
        // One to three syllables. The counts 24, 9 and 12 are the lengths of the three arrays and
        // must change along with them.
        for (int32_t s = between(1, 3); s > 0; --s)
            w += std::string(onsets[pick(24)]) + vowels[pick(9)] + codas[pick(12)];
        // The letters are lower-case ASCII, so moving them from 'a' to 'A' makes capitals. All
        // capitals are tried only when the first chance fails, so they come to about 3.75 % of the
        // words made from syllables.
        if (chance(0.25))
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        else if (chance(0.05))
            for (char& ch : w)
                ch = static_cast<char>(ch - 'a' + 'A');
        return w;
    }
    // Joins n words with single spaces; an n of 0 gives an empty string.
    std::string words(int32_t n)
    {
        std::string s;
        for (int32_t k = 0; k < n; ++k)
            s += (k ? " " : "") + word();
        return s;
    }

    // Sets the face and size that later text and textWidth calls use, so it must come before
    // measuring. mono takes precedence over serif. The slant is drawn on each call, so about one
    // call in twenty gives italics even with the same arguments.
    void font(double size, bool bold = false, bool mono = false, bool serif = false)
    {
        cairo_select_font_face(cr, mono ? "DejaVu Sans Mono" : (serif ? "DejaVu Serif" : "DejaVu Sans"),
            chance(0.05) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
            bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
    }
    // Measures the advance, not the inked width, so a trailing space counts; drawText needs this
    // for its word gaps.
    double textWidth(const std::string& s)
    {
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.c_str(), &e);
        return e.x_advance;
    }
    // Text with its baseline at y; align 0 left, 0.5 centred, 1 right of x.
    void text(double x, double y, const std::string& s, double align = 0)
    {
        // The text moves left by the given share of its width: 40 wide at x 100, it starts at 80
        // for align 0.5 and at 60 for align 1.
        cairo_move_to(cr, x - align * textWidth(s), y);
        cairo_show_text(cr, s.c_str());
    }
    // Text turned a quarter (axis labels), centred on (x, y).
    void upText(double x, double y, const std::string& s)
    {
        // Moving the origin to (x, y) before turning makes the text rotate about that point. The
        // negative quarter turn lets it read upwards, and the restore keeps the turn away from
        // later drawing.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -M_PI / 2);
        text(0, 0, s, 0.5);
        cairo_restore(cr);
    }

    // Only adds the path, so that callers can fill it, stroke it, or do both.
    void rect(double x, double y, double w, double h, double radius = 0)
    {
        if (radius <= 0) {
            cairo_rectangle(cr, x, y, w, h);
            return;
        }
        // Half the shorter side is the largest radius that fits: a box of 20 by 8 with radius 6
        // gets 4.
        radius = std::min({radius, w / 2, h / 2});
        // Without a new sub-path, the first arc would be joined by a line to the current point.
        // The arcs then go clockwise from the top right corner, and cairo adds the straight sides
        // between them.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }
    // Strokes at once with the current colour and width. The stroke takes in the whole current
    // path, so no unfinished path should be pending.
    void line(double x0, double y0, double x1, double y1)
    {
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    // A circle path of its own (not joined to the current point).
    void circle(double x, double y, double r)
    {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    }
    void arrow(double x0, double y0, double x1, double y1, double head)
    {
        line(x0, y0, x1, y1);
        // The head is a triangle whose back corners lie at distance head from the tip, 0.4 radians
        // to either side of the shaft. A rightward arrow ending at (100, 50) with head 10 has them
        // at about (90.8, 53.9) and (90.8, 46.1).
        const double a = std::atan2(y1 - y0, x1 - x0);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x1 - head * std::cos(a - 0.4), y1 - head * std::sin(a - 0.4));
        cairo_line_to(cr, x1 - head * std::cos(a + 0.4), y1 - head * std::sin(a + 0.4));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // A plot marker: filled or hollow circle, square, triangle, cross, plus.
    void marker(int32_t shape, double x, double y, double r)
    {
        // Shapes 0 to 4 have their own case, and any other value draws the plus. The hollow and
        // line shapes take the current line width.
        switch (shape) {
        case 0:
            circle(x, y, r);
            cairo_fill(cr);
            break;
        case 1:
            circle(x, y, r);
            cairo_stroke(cr);
            break;
        case 2:
            cairo_rectangle(cr, x - r, y - r, 2 * r, 2 * r);
            cairo_fill(cr);
            break;
        case 3:
            cairo_move_to(cr, x, y - r);
            cairo_line_to(cr, x + r, y + r);
            cairo_line_to(cr, x - r, y + r);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case 4:
            line(x - r, y - r, x + r, y + r);
            line(x - r, y + r, x + r, y - r);
            break;
        default:
            line(x - r, y, x + r, y);
            line(x, y - r, x, y + r);
            break;
        }
    }
    // A small icon: folder, document, gear-like disc, coloured square or
    // round badge.
    void icon(double x, double y, double s)
    {
        // (x, y) is the top left corner of a square of side s. The source colour is left changed,
        // so callers set their own again before drawing more.
        colour(accent());
        switch (pick(5)) {
        case 0:
            rect(x, y + s * 0.2, s, s * 0.75, s * 0.1);
            cairo_fill(cr);
            rect(x, y + s * 0.05, s * 0.45, s * 0.3, s * 0.08);
            cairo_fill(cr);
            break;
        case 1:
            cairo_rectangle(cr, x + s * 0.15, y, s * 0.7, s);
            cairo_fill(cr);
            colour(paper);
            // Three strokes in the paper colour at 0.22, 0.44 and 0.66 of the height, which look
            // like lines of writing.
            for (int32_t k = 1; k < 4; ++k)
                line(x + s * 0.25, y + s * 0.22 * k, x + s * 0.75, y + s * 0.22 * k);
            break;
        case 2:
            circle(x + s / 2, y + s / 2, s * 0.45);
            cairo_fill(cr);
            colour(paper);
            circle(x + s / 2, y + s / 2, s * 0.18);
            cairo_fill(cr);
            break;
        case 3:
            rect(x, y, s, s, s * 0.2);
            cairo_fill(cr);
            break;
        default:
            circle(x + s / 2, y + s / 2, s * 0.45);
            cairo_fill(cr);
            break;
        }
    }
};

// A sequence of n values: a random walk, a sum of waves, a rising curve or
// noise about a level, scaled into [0, 1].
std::vector<double> series(Canvas& c, int32_t n)
{
    // n must be at least 1, because the smallest and largest values are read below; the callers
    // ask for 4 or more.
    std::vector<double> v(static_cast<size_t>(n));
    const int32_t kind = c.pick(4);
    const double f1 = c.uniform(0.5, 6), f2 = c.uniform(3, 20), p = c.uniform(0, 6.3), noise = c.uniform(0, 0.3);
    std::normal_distribution<double> gauss(0, 1);
    double walk = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / std::max(n - 1, 1);
        // The walk advances for every kind, so this draw is used up even when the value is not
        // needed.
        walk += gauss(c.rng);
        switch (kind) {
        case 0:
            v[static_cast<size_t>(i)] = walk;
            break;
        case 1:
            // 6.28 is about one full turn, so f1 is the number of slow waves across the series and
            // f2 that of the weaker, faster ones.
            v[static_cast<size_t>(i)] =
                std::sin(f1 * 6.28 * t + p) + 0.3 * std::sin(f2 * 6.28 * t) + noise * gauss(c.rng);
            break;
        case 2:
            // f1 sets how soon the curve levels off: without noise it ends near 0.39 for f1 = 0.5
            // and near 0.998 for f1 = 6.
            v[static_cast<size_t>(i)] = 1 - std::exp(-f1 * t) + noise * 0.3 * gauss(c.rng);
            break;
        default:
            v[static_cast<size_t>(i)] = noise * gauss(c.rng);
            break;
        }
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // low is copied because lo points into v, which the loop overwrites. The floor on span turns a
    // constant series into zeros instead of dividing by zero.
    const double low = *lo, span = std::max(*hi - *lo, 1e-9);
    for (double& x : v)
        x = (x - low) / span;
    return v;
}

// Draws one plot inside the given rectangle: frame, ticks and labels first, then one to five
// series of a single kind clipped to the frame, then perhaps a legend on top.
void drawPlot(Canvas& c, double x, double y, double w, double h)
{
    cairo_t* cr = c.cr;
    const double fontSize = c.uniform(8, 15);
    c.font(fontSize);
    // The margins follow the font: at size 10 they take 40 on the left for numbers and the turned
    // label, 30 below and 20 above.
    const double left = x + fontSize * 4, bottom = y + h - fontSize * 3, top = y + fontSize * 2, right = x + w - 8;
    // Leaves the cell empty when the frame would be too small. A cell 100 wide with font size 15
    // has only 100 - 8 - 60 = 32 left.
    if (right - left < 40 || bottom - top < 40)
        return;
    if (c.chance(0.3)) {
        c.colour(c.shade(0.08));
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_fill(cr);
    }
    const int32_t ticksX = c.between(3, 10), ticksY = c.between(3, 8);
    const bool grid = c.chance(0.5);
    cairo_set_line_width(cr, 1);
    // Counting up to and including ticksX puts marks on both ends of the axis.
    for (int32_t k = 0; k <= ticksX; ++k) {
        const double tx = left + (right - left) * k / ticksX;
        c.colour(c.shade(0.2));
        if (grid)
            c.line(tx, top, tx, bottom);
        c.colour(c.ink);
        c.line(tx, bottom, tx, bottom + 4);
        // The factor is drawn anew for each tick, so the numbers need not be evenly spaced.
        c.text(tx, bottom + fontSize + 4, std::to_string(k * c.between(1, 5)), 0.5);
    }
    for (int32_t k = 0; k <= ticksY; ++k) {
        const double ty = bottom - (bottom - top) * k / ticksY;
        c.colour(c.shade(0.2));
        if (grid)
            c.line(left, ty, right, ty);
        c.colour(c.ink);
        c.line(left - 4, ty, left, ty);
        // The largest value is 8 * 50, printed as 400.0, so 16 bytes are enough.
        char label[16];
        std::snprintf(label, sizeof label, c.chance(0.5) ? "%.1f" : "%.0f", k * c.uniform(0.1, 50));
        // Lowering the baseline by a third of the font size centres the digits on the tick.
        c.text(left - 6, ty + fontSize / 3, label, 1);
    }
    c.colour(c.ink);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);
    c.text((left + right) / 2, y + h - 4, c.words(c.between(1, 3)), 0.5);
    c.upText(x + fontSize, (top + bottom) / 2, c.words(c.between(1, 2)));
    if (c.chance(0.7)) {
        c.font(fontSize * 1.2, true);
        c.text((left + right) / 2, top - fontSize * 0.6, c.words(c.between(1, 4)), 0.5);
        c.font(fontSize);
    }

    // Lines and markers may reach over the frame, so they are clipped to it. The restore after the
    // loop lifts the clip and also brings back the earlier colour and line width.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    const double pw = right - left, ph = bottom - top;
    const int32_t kind = c.pick(5);
    const int32_t count = c.between(1, 5);
    // One entry per series drawn, so that the legend can repeat the colours in order.
    std::vector<Rgb> colours;
    for (int32_t s = 0; s < count; ++s) {
        colours.push_back(c.accent());
        c.colour(colours.back());
        cairo_set_line_width(cr, c.uniform(1, 3));
        if (kind == 0 || kind == 1) {
            // Lines, with markers on some.
            const int32_t n = c.between(8, 200);
            const std::vector<double> v = series(c, n);
            // -1 stands for no markers and makes the marker loop below end at once.
            const int32_t shape = kind == 1 ? c.pick(6) : -1;
            const double r = c.uniform(2, 5);
            for (int32_t i = 0; i < n; ++i) {
                // Keeps 5 % free at top and bottom. y grows downwards, so heights are taken off
                // the bottom: with a frame 200 high, a value of 1 lies 190 above it.
                const double px = left + pw * i / (n - 1), py = bottom - ph * (0.05 + 0.9 * v[static_cast<size_t>(i)]);
                i == 0 ? cairo_move_to(cr, px, py) : cairo_line_to(cr, px, py);
            }
            cairo_stroke(cr);
            // Marks about every n/25th point, so long lines are not buried: 200 points get a step
            // of 8 and 25 markers, while fewer than 50 points are all marked.
            for (int32_t i = 0; shape >= 0 && i < n; i += std::max(1, n / 25))
                c.marker(shape, left + pw * i / (n - 1), bottom - ph * (0.05 + 0.9 * v[static_cast<size_t>(i)]), r);
        } else if (kind == 2) {
            // Scattered markers about a trend.
            const int32_t n = c.between(20, 300), shape = c.pick(6);
            const double r = c.uniform(1.5, 6), slope = c.uniform(-0.8, 0.8), spread = c.uniform(0.05, 0.3);
            std::normal_distribution<double> gauss(0, spread);
            cairo_set_line_width(cr, 1);
            for (int32_t i = 0; i < n; ++i) {
                const double u = c.uniform(0, 1);
                // The trend passes through the middle of the frame: slope 0.8 gives 0.1 at the
                // left edge and 0.9 at the right. Points that scatter beyond the frame are moved
                // onto its edge.
                const double v = std::clamp(0.5 + slope * (u - 0.5) + gauss(c.rng), 0.0, 1.0);
                c.marker(shape, left + pw * u, bottom - ph * v, r);
            }
        } else if (kind == 3) {
            // Bars, grouped by series, or a histogram.
            const int32_t n = c.between(4, 30);
            const std::vector<double> v = series(c, n);
            // Each value gets a slot shared by the series: a frame 300 wide with 10 values and 3
            // series has slots of 30 and bars of at most 10. Series s is shifted by s bars, so the
            // groups stand side by side.
            const double slot = pw / n, bar = slot / count * c.uniform(0.5, 1.0);
            for (int32_t i = 0; i < n; ++i) {
                const double hgt = ph * (0.05 + 0.9 * v[static_cast<size_t>(i)]);
                cairo_rectangle(cr, left + slot * i + bar * s, bottom - hgt, bar, hgt);
                // Keeping the path lets the same bar be outlined in ink; the series colour is then
                // set again for the next bar.
                cairo_fill_preserve(cr);
                c.colour(c.ink);
                cairo_set_line_width(cr, 0.8);
                cairo_stroke(cr);
                c.colour(colours.back());
            }
        } else {
            // A colour map with its scale.
            const int32_t cells = c.between(6, 40);
            const double f = c.uniform(1, 6), g = c.uniform(1, 6);
            for (int32_t i = 0; i < cells; ++i)
                for (int32_t j = 0; j < cells; ++j) {
                    // The product of sine and cosine lies within -1 and 1, so t stays between 0
                    // and 1. Red grows with t while blue falls. Cells are drawn one pixel larger
                    // than their spacing, which closes the seams between them.
                    const double t = 0.5 + 0.5 * std::sin(f * i / cells * 6.28) * std::cos(g * j / cells * 6.28);
                    cairo_set_source_rgb(cr, t, 0.3 + 0.4 * std::sin(t * 3), 1 - t);
                    cairo_rectangle(cr, left + pw * i / cells, top + ph * j / cells, pw / cells + 1, ph / cells + 1);
                    cairo_fill(cr);
                }
            // Leaves the loop over the series, since another map would cover this one completely.
            break;
        }
    }
    cairo_restore(cr);
    // Legend.
    if (kind != 4 && c.chance(0.6)) {
        // On the right, a box 0.3 of the frame wide that starts 0.35 from the edge leaves a gap of
        // 0.05.
        const double lx = c.chance(0.5) ? left + 10 : right - pw * 0.35, ly = top + 10;
        // One row of fontSize + 6 per series plus 6 of padding: three series at font size 10 give
        // 54.
        const double lh = (fontSize + 6) * static_cast<double>(colours.size()) + 6;
        c.colour(c.paper);
        cairo_rectangle(cr, lx, ly, pw * 0.3, lh);
        cairo_fill_preserve(cr);
        c.colour(c.shade(0.5));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        for (size_t s = 0; s < colours.size(); ++s) {
            const double ey = ly + 6 + (fontSize + 6) * static_cast<double>(s) + fontSize / 2;
            c.colour(colours[s]);
            cairo_set_line_width(cr, 2);
            c.line(lx + 6, ey, lx + 26, ey);
            c.marker(c.pick(3), lx + 16, ey, 3);
            c.colour(c.ink);
            c.text(lx + 32, ey + fontSize / 3, c.words(c.between(1, 2)));
        }
    }
}

void drawChart(Canvas& c)
{
    // Mostly a single plot, otherwise a grid of up to 3 by 2. The cell sizes are whole numbers: a
    // width of 1000 in three columns gives cells of 333 at 0, 333 and 666.
    const int32_t columns = c.chance(0.3) ? c.between(2, 3) : 1, rows = c.chance(0.3) ? 2 : 1;
    for (int32_t i = 0; i < columns; ++i)
        for (int32_t j = 0; j < rows; ++j)
            drawPlot(c, c.width * i / columns, c.height * j / rows, c.width / columns, c.height / rows);
}

// Places boxes on a loose grid, links them, and paints them over the links, so that a link may
// simply run to a box's centre. All boxes of one picture share a shape.
void drawDiagram(Canvas& c)
{
    cairo_t* cr = c.cr;
    const int32_t columns = c.between(2, 6), rows = c.between(1, 5);
    const double cw = c.width / static_cast<double>(columns), ch = c.height / static_cast<double>(rows);
    const double fontSize = c.uniform(9, 16);
    const int32_t shape = c.pick(4);
    struct Node {
        double x, y, w, h;
    };
    std::vector<Node> nodes;
    for (int32_t i = 0; i < columns; ++i)
        for (int32_t j = 0; j < rows; ++j) {
            // Leaves about a third of the cells empty. Even if no node or only one remains, the
            // edge loop, which starts at 1, does nothing.
            if (c.chance(0.3))
                continue;
            const double w = cw * c.uniform(0.4, 0.8), h = std::min(ch * c.uniform(0.3, 0.7), fontSize * 4);
            nodes.push_back({cw * i + (cw - w) / 2 + c.uniform(-5, 5), ch * j + (ch - h) / 2 + c.uniform(-5, 5), w, h});
        }
    // Edges first, nodes over them.
    c.colour(c.ink);
    cairo_set_line_width(cr, c.uniform(1, 2.5));
    for (size_t k = 1; k < nodes.size(); ++k) {
        // Each node is linked to a random earlier one, so all nodes hang together as a tree: 6
        // nodes get 5 links.
        const Node& a = nodes[static_cast<size_t>(c.pick(static_cast<int32_t>(k)))];
        const Node& b = nodes[k];
        const double x0 = a.x + a.w / 2, y0 = a.y + a.h / 2, x1 = b.x + b.w / 2, y1 = b.y + b.h / 2;
        if (c.chance(0.5)) {
            // The tip stops short of the target's centre by half its shorter side plus 2: 17 for a
            // box of 80 by 30. Nodes closer than that get no arrow, which also rules out a
            // division by zero.
            const double len = std::hypot(x1 - x0, y1 - y0), back = std::min(b.w, b.h) / 2 + 2;
            if (len > back)
                c.arrow(x0, y0, x1 - (x1 - x0) / len * back, y1 - (y1 - y0) / len * back, 9);
        } else {
            // A link with two bends: across to halfway, up or down, then across to the centre of
            // the other node.
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, (x0 + x1) / 2, y0);
            cairo_line_to(cr, (x0 + x1) / 2, y1);
            cairo_line_to(cr, x1, y1);
            cairo_stroke(cr);
        }
    }
    for (const Node& n : nodes) {
        const Rgb fill = c.chance(0.5) ? c.paper : c.accent();
        c.colour(fill);
        switch (shape) {
        case 0:
            c.rect(n.x, n.y, n.w, n.h);
            break;
        case 1:
            c.rect(n.x, n.y, n.w, n.h, n.h * 0.3);
            break;
        case 2:
            // A unit circle scaled to the box gives an ellipse. The path survives the restore, so
            // the outline is later stroked without the scaling and has an even width.
            cairo_save(cr);
            cairo_translate(cr, n.x + n.w / 2, n.y + n.h / 2);
            cairo_scale(cr, n.w / 2, n.h / 2);
            c.circle(0, 0, 1);
            cairo_restore(cr);
            break;
        default:
            cairo_move_to(cr, n.x + n.w / 2, n.y);
            cairo_line_to(cr, n.x + n.w, n.y + n.h / 2);
            cairo_line_to(cr, n.x + n.w / 2, n.y + n.h);
            cairo_line_to(cr, n.x, n.y + n.h / 2);
            cairo_close_path(cr);
            break;
        }
        cairo_fill_preserve(cr);
        c.colour(c.ink);
        cairo_set_line_width(cr, c.uniform(1, 2));
        cairo_stroke(cr);
        // A weighted brightness picks black or white lettering: a fill of (0.9, 0.2, 0.1) comes to
        // 0.27 + 0.12 + 0.01 = 0.40 and gets white.
        const double lightness = 0.3 * fill.r + 0.6 * fill.g + 0.1 * fill.b;
        lightness > 0.5 ? cairo_set_source_rgb(cr, 0, 0, 0) : cairo_set_source_rgb(cr, 1, 1, 1);
        c.font(fontSize, c.chance(0.3));
        c.text(n.x + n.w / 2, n.y + n.h / 2 + fontSize / 3, c.words(c.between(1, 2)), 0.5);
    }
    // A row of letter boxes like a figure of a text recogniser's steps.
    if (c.chance(0.3)) {
        const double s = c.uniform(14, 34);
        const double y = c.uniform(0, c.height - s);
        c.font(s * 0.8, true, false, true);
        const std::string letter(1, static_cast<char>('A' + c.pick(26)));
        // Repeats one letter in boxes two pixels apart and stops before a box would be cut by the
        // right edge.
        for (double x = c.uniform(0, 40); x + s < c.width; x += s + 2) {
            c.colour(c.paper);
            cairo_rectangle(cr, x, y, s, s);
            cairo_fill_preserve(cr);
            c.colour(c.ink);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            c.text(x + s / 2, y + s * 0.8, letter, 0.5);
        }
    }
}

// Lays out a page from top to bottom, with y as the baseline of the next line: perhaps a heading,
// then either a table filling the rest or lines of prose or code.
void drawText(Canvas& c)
{
    cairo_t* cr = c.cr;
    const bool code = c.chance(0.35);
    const double fontSize = c.uniform(8, 16), leading = fontSize * c.uniform(1.15, 1.6);
    const double margin = c.uniform(8, 60);
    // One font size below the margin, since text stands on its baseline and rises above it.
    double y = margin + fontSize;
    if (c.chance(0.7)) {
        c.font(fontSize * c.uniform(1.4, 2.2), true, false, c.chance(0.3));
        c.colour(c.ink);
        c.text(margin, y + fontSize, c.words(c.between(1, 5)));
        y += fontSize * 3;
    }
    if (code) {
        // The panel goes in before the lines so that they lie on top of it, and it starts one font
        // size above the first baseline to take in the letters.
        c.colour(c.shade(c.dark ? 0.1 : 0.06));
        cairo_rectangle(cr, margin / 2, y - fontSize, c.width - margin, c.height - y);
        cairo_fill(cr);
    }
    // Line numbers occur only with code, bullets and tables only without it. The chance calls are
    // skipped when the first condition fails, so the two modes use up different numbers of draws.
    const bool numbers = code && c.chance(0.5), bullets = !code && c.chance(0.3), table = !code && c.chance(0.25);
    int32_t lineNumber = c.between(1, 400);
    if (table) {
        const int32_t columns = c.between(2, 6);
        const double cw = (c.width - 2 * margin) / columns;
        c.font(fontSize);
        for (; y < c.height - margin; y += leading + 4) {
            c.colour(c.shade(0.4));
            cairo_set_line_width(cr, 1);
            c.line(margin, y + 4, c.width - margin, y + 4);
            c.colour(c.ink);
            for (int32_t k = 0; k < columns; ++k)
                c.text(margin + cw * k + 4, y, c.words(c.between(1, 2)));
        }
        // One more rule than columns, so the table is closed on both sides.
        for (int32_t k = 0; k <= columns; ++k)
            c.line(margin + cw * k, margin + fontSize * 2, margin + cw * k, c.height - margin);
        return;
    }
    while (y < c.height - margin) {
        // Chosen again for each line, so weight and typeface may differ between lines of prose,
        // while code keeps the fixed-width face.
        c.font(fontSize, code ? false : c.chance(0.05), code, !code && c.chance(0.2));
        // Code is indented by 0 to 3 steps. With margin 20, font size 10, line numbers and two
        // steps, the line starts at 20 + 30 + 24 = 74.
        double x = margin + (numbers ? fontSize * 3 : 0) + (code ? fontSize * 1.2 * c.pick(4) : 0);
        if (numbers) {
            c.colour(c.shade(0.5));
            c.text(margin + fontSize * 2.2, y, std::to_string(lineNumber++), 1);
        }
        if (bullets && c.chance(0.4)) {
            c.colour(c.ink);
            c.circle(x + fontSize * 0.4, y - fontSize * 0.3, fontSize * 0.2);
            cairo_fill(cr);
            x += fontSize * 1.2;
        }
        // Words until the line is full (a short last line ends a paragraph).
        const double end = c.chance(0.15) ? c.uniform(x, c.width - margin) : c.width - margin;
        // A word may start before end and run past it, but the inner test keeps it within the
        // right margin.
        while (x < end) {
            std::string w = c.word();
            if (code && c.chance(0.3))
                w += c.chance(0.5) ? "(" : " = ";
            // Measured with a space behind the word, so that moving x by this width also leaves
            // the gap to the next one.
            const double ww = c.textWidth(w + " ");
            if (x + ww > c.width - margin)
                break;
            c.colour(code && c.chance(0.4) ? c.accent() : c.ink);
            c.text(x, y, w);
            x += ww;
        }
        y += leading * (c.chance(0.1) ? 2 : 1);
    }
}

// Builds an application window from the top down: title bar, menu and tool bar each move y on, so
// leaving one out shifts up what follows. The list and the controls then share the space below y.
void drawWindow(Canvas& c)
{
    cairo_t* cr = c.cr;
    // The desktop behind, then the window.
    c.colour(c.accent());
    cairo_paint(cr);
    // Each edge of the window touches the picture's edge half of the time; otherwise the desktop
    // colour shows there.
    const double wx = c.chance(0.5) ? 0 : c.uniform(0, c.width * 0.1), wy = c.chance(0.5) ? 0 : c.uniform(0, 30);
    const double ww = c.width - wx - (c.chance(0.5) ? 0 : c.uniform(0, c.width * 0.1));
    const double wh = c.height - wy - (c.chance(0.5) ? 0 : c.uniform(0, 30));
    const double fontSize = c.uniform(8, 14);
    const double titleH = fontSize * c.uniform(1.8, 2.6);
    c.colour(c.paper);
    cairo_rectangle(cr, wx, wy, ww, wh);
    cairo_fill(cr);
    // Title bar: a gradient, the title, three buttons.
    const Rgb bar = c.chance(0.5) ? c.accent() : c.shade(0.15);
    // The gradient runs over the height of the title bar, starting up to 0.15 lighter at the top,
    // with channels capped at 1.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, wy, 0, wy + titleH);
    cairo_pattern_add_color_stop_rgb(
        g, 0, std::min(bar.r + 0.15, 1.0), std::min(bar.g + 0.15, 1.0), std::min(bar.b + 0.15, 1.0));
    cairo_pattern_add_color_stop_rgb(g, 1, bar.r, bar.g, bar.b);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, wx, wy, ww, titleH);
    cairo_fill(cr);
    // Only gives up this function's reference; the context holds its own for as long as the
    // pattern is its source.
    cairo_pattern_destroy(g);
    c.font(fontSize, true);
    c.colour(c.ink);
    const bool centred = c.chance(0.5);
    c.text(centred ? wx + ww / 2 : wx + titleH, wy + titleH * 0.65, c.words(c.between(1, 5)), centred ? 0.5 : 0);
    const bool round = c.chance(0.5);
    const double bs = titleH * 0.55;
    for (int32_t k = 0; k < 3; ++k) {
        // Each button chooses its side by itself, so the three may be split between both ends of
        // the bar.
        const double bx = c.chance(0.5) ? wx + ww - (k + 1) * bs * 1.5 : wx + 6 + k * bs * 1.4;
        c.colour(round ? c.accent() : c.shade(0.3));
        round ? c.circle(bx + bs / 2, wy + titleH / 2, bs / 2) : c.rect(bx, wy + (titleH - bs) / 2, bs, bs, 2);
        cairo_fill(cr);
    }
    double y = wy + titleH;
    // Menu bar.
    c.font(fontSize);
    if (c.chance(0.7)) {
        c.colour(c.ink);
        double x = wx + 8;
        // Ends after the drawn number of entries or within 40 pixels of the window's right edge,
        // whichever comes first.
        for (int32_t k = c.between(3, 9); k > 0 && x < wx + ww - 40; --k) {
            const std::string w = c.word();
            c.text(x, y + fontSize * 1.3, w);
            x += c.textWidth(w) + fontSize * 1.5;
        }
        y += fontSize * 1.8;
    }
    // Tool bar of icons.
    if (c.chance(0.6)) {
        const double s = c.uniform(14, 28);
        // The limit is drawn again on each pass, so the row stops at a random place, at the latest
        // at the window's right edge.
        for (double x = wx + 6; x + s < wx + ww * c.uniform(0.4, 1); x += s * c.uniform(1.2, 1.8))
            c.icon(x, y + 4, s);
        y += s + 10;
    }
    c.colour(c.shade(0.3));
    cairo_set_line_width(cr, 1);
    c.line(wx, y, wx + ww, y);
    // A list or tree on the left, with icons.
    double split = wx;
    // Without a list, split stays at the window's left edge and the controls get the full width.
    if (c.chance(0.6)) {
        split = wx + ww * c.uniform(0.2, 0.45);
        const double row = fontSize * c.uniform(1.5, 2.2);
        for (double ry = y + row; ry < wy + wh - 10; ry += row) {
            // Each row draws its own depth of 0 to 3 steps, without regard to the row above.
            const double indent = fontSize * 1.4 * c.pick(4);
            c.icon(wx + 8 + indent, ry - row * 0.75, fontSize * 1.1);
            // The icon left its own colour in the context, so ink is set again for the label.
            c.colour(c.ink);
            c.font(fontSize);
            c.text(wx + 12 + indent + fontSize * 1.5, ry - row * 0.25, c.words(c.between(1, 3)));
        }
        c.colour(c.shade(0.3));
        c.line(split, y, split, wy + wh);
    }
    // Controls on the right: labels, fields, check boxes, radio buttons,
    // buttons.
    const double row = fontSize * c.uniform(2.0, 3.0);
    // Each row holds one kind of control, and ry is the line on which its boxes stand, with text
    // slightly above it.
    for (double ry = y + row; ry < wy + wh - row; ry += row) {
        double x = split + 12;
        c.font(fontSize);
        const int32_t control = c.pick(5);
        const double box = fontSize * 1.1;
        if (control == 0 || control == 1) {
            // A check box or radio button with its label, sometimes two.
            for (int32_t k = c.between(1, 3); k > 0 && x < wx + ww - 80; --k) {
                c.colour(c.paper);
                // Either branch only adds a path, so the fill, the outline and their colours are
                // shared by both kinds.
                control == 0 ? c.rect(x, ry - box, box, box, 2) : c.circle(x + box / 2, ry - box / 2, box / 2);
                cairo_fill_preserve(cr);
                c.colour(c.shade(0.6));
                cairo_stroke(cr);
                if (c.chance(0.5)) {
                    c.colour(c.ink);
                    // line strokes itself, while circle only adds a path, hence the extra fill for
                    // the radio button's dot.
                    control == 0 ? c.line(x + 2, ry - box / 2, x + box - 2, ry - 2)
                                 : (c.circle(x + box / 2, ry - box / 2, box / 5), cairo_fill(cr));
                }
                c.colour(c.ink);
                const std::string label = c.words(c.between(1, 4));
                c.text(x + box * 1.5, ry - box * 0.2, label);
                x += box * 2 + c.textWidth(label) + fontSize * 2;
            }
        } else if (control == 2) {
            // A label and a field.
            c.colour(c.ink);
            const std::string label = c.words(c.between(1, 2)) + ":";
            c.text(x, ry - box * 0.2, label);
            // The field starts after the measured label and takes 40 to 100 % of the room left up
            // to 12 pixels from the window's edge.
            const double fx = x + c.textWidth(label) + 10, fw = (wx + ww - 12 - fx) * c.uniform(0.4, 1);
            c.colour(c.dark ? c.shade(0.1) : Rgb{1, 1, 1});
            c.rect(fx, ry - box * 1.3, fw, box * 1.6, 2);
            cairo_fill_preserve(cr);
            c.colour(c.shade(0.5));
            cairo_stroke(cr);
            c.colour(c.ink);
            if (c.chance(0.6))
                c.text(fx + 4, ry - box * 0.2, c.words(c.between(1, 3)));
        } else if (control == 3) {
            // Buttons.
            for (int32_t k = c.between(1, 3); k > 0; --k) {
                const std::string label = c.words(1);
                const double bw = c.textWidth(label) + fontSize * 3;
                // Ends the row rather than let a button come closer than 8 pixels to the window's
                // edge.
                if (x + bw > wx + ww - 8)
                    break;
                c.colour(c.chance(0.3) ? c.accent() : c.shade(0.12));
                c.rect(x, ry - box * 1.4, bw, box * 1.8, c.uniform(0, 8));
                cairo_fill_preserve(cr);
                c.colour(c.shade(0.5));
                cairo_stroke(cr);
                c.colour(c.ink);
                c.text(x + bw / 2, ry - box * 0.2, label, 0.5);
                x += bw + fontSize;
            }
        } else {
            c.colour(c.ink);
            c.text(x, ry - box * 0.2, c.words(c.between(2, 8)));
        }
    }
    // A scroll bar and a status bar.
    if (c.chance(0.5)) {
        // Painted last, so the bar covers any control that reaches under it.
        c.colour(c.shade(0.15));
        cairo_rectangle(cr, wx + ww - 14, y, 14, wy + wh - y);
        cairo_fill(cr);
        c.colour(c.shade(0.4));
        // The thumb starts at most 60 % down the track and is 30 % long, so it ends above the
        // bottom.
        c.rect(wx + ww - 12, y + c.uniform(0, (wy + wh - y) * 0.6), 10, (wy + wh - y) * 0.3, 4);
        cairo_fill(cr);
    }
}

// Scatters 3 to 14 figures over the sheet without regard for overlap: circles, polygons, arrows,
// axes, curves and labelled points. Width, dash and colour are chosen anew for each one, while the
// font stays the same throughout.
void drawDrawing(Canvas& c)
{
    cairo_t* cr = c.cr;
    c.colour(c.ink);
    const double fontSize = c.uniform(9, 18);
    c.font(fontSize, false, false, c.chance(0.5));
    for (int32_t k = c.between(3, 14); k > 0; --k) {
        cairo_set_line_width(cr, c.uniform(0.8, 3));
        if (c.chance(0.3)) {
            const double dash[] = {c.uniform(2, 8), c.uniform(2, 6)};
            // cairo copies the pattern, so the local array may end with this block.
            cairo_set_dash(cr, dash, 2, 0);
        } else {
            // A dash count of 0 means solid lines; without this call, the dashes of the previous
            // figure would carry over.
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        c.colour(c.chance(0.7) ? c.ink : c.accent());
        const double x = c.uniform(0, c.width), y = c.uniform(0, c.height);
        const double r = c.uniform(10, std::min(c.width, c.height) * 0.4);
        switch (c.pick(6)) {
        case 0:
            c.circle(x, y, r);
            c.chance(0.2) ? cairo_fill(cr) : cairo_stroke(cr);
            break;
        case 1: {
            const int32_t sides = c.between(3, 7);
            const double turn = c.uniform(0, 6.3);
            for (int32_t s = 0; s < sides; ++s) {
                // The corners lie at equal angles but at 60 to 100 % of the radius, which makes
                // the polygon irregular.
                const double a = turn + 2 * M_PI * s / sides, rr = r * c.uniform(0.6, 1);
                s == 0 ? cairo_move_to(cr, x + rr * std::cos(a), y + rr * std::sin(a))
                       : cairo_line_to(cr, x + rr * std::cos(a), y + rr * std::sin(a));
            }
            cairo_close_path(cr);
            cairo_stroke(cr);
            break;
        }
        case 2:
            c.arrow(x, y, x + c.uniform(-r, r), y + c.uniform(-r, r), 10);
            break;
        case 3:
            // Axes of a coordinate frame with their letters.
            c.arrow(x, y, x + r, y, 10);
            // Up is towards smaller y. The optional third arrow points down to the left, as in a
            // drawing of three axes.
            c.arrow(x, y, x, y - r, 10);
            if (c.chance(0.5))
                c.arrow(x, y, x - r * 0.6, y + r * 0.5, 10);
            c.text(x + r + 4, y + fontSize / 3, "x");
            c.text(x - fontSize / 3, y - r - 4, "y");
            break;
        case 4:
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, c.uniform(0, c.width), c.uniform(0, c.height), c.uniform(0, c.width),
                c.uniform(0, c.height), c.uniform(0, c.width), c.uniform(0, c.height));
            cairo_stroke(cr);
            break;
        default: {
            // Labelled points.
            cairo_set_dash(cr, nullptr, 0, 0);
            for (int32_t p = c.between(2, 6); p > 0; --p) {
                const double px = x + c.uniform(-r, r), py = y + c.uniform(-r, r);
                c.circle(px, py, c.uniform(2, 5));
                cairo_fill(cr);
                c.text(px + 6, py - 6, std::string(1, static_cast<char>('A' + c.pick(26))));
            }
            break;
        }
        }
    }
    // The dash pattern is part of the context, so solid lines are restored for whatever is drawn
    // next.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Imitates the output of image processing on a plain ground. One kind is chosen for the whole
// picture: 0 open curves, 1 filled blobs, 2 their outlines, 3 circles over a gray texture.
void drawProcessed(Canvas& c)
{
    cairo_t* cr = c.cr;
    // Black or white ground with white or black marks: edges, thresholded
    // blobs, contours, key points as circles with their radius.
    const bool black = c.chance(0.6);
    // Pure black or white replaces the paper colour that madeUpPicture painted before.
    black ? cairo_set_source_rgb(cr, 0, 0, 0) : cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const int32_t kind = c.pick(4);
    if (kind == 3) {
        // Gray texture under coloured key-point circles.
        for (int32_t k = 0; k < 60; ++k) {
            // Large overlapping discs in random grays hide much of the plain ground.
            const double g = c.uniform(0.2, 0.8);
            cairo_set_source_rgb(cr, g, g, g);
            c.circle(c.uniform(0, c.width), c.uniform(0, c.height), c.uniform(10, 120));
            cairo_fill(cr);
        }
    }
    // The opposite of the ground, so the marks have full contrast; the circles of kind 3 replace
    // it with an accent.
    auto markColour = [&] { black ? cairo_set_source_rgb(cr, 1, 1, 1) : cairo_set_source_rgb(cr, 0, 0, 0); };
    for (int32_t k = c.between(5, 60); k > 0; --k) {
        markColour();
        cairo_set_line_width(cr, c.uniform(0.7, 2.5));
        const double x = c.uniform(0, c.width), y = c.uniform(0, c.height);
        const double r = c.uniform(3, std::min(c.width, c.height) * 0.2);
        if (kind == 0) {
            cairo_move_to(cr, x, y);
            // The control points and the end lie up to three radii away in x and y, so a curve can
            // loop or leave the picture.
            cairo_curve_to(cr, x + c.uniform(-3, 3) * r, y + c.uniform(-3, 3) * r, x + c.uniform(-3, 3) * r,
                y + c.uniform(-3, 3) * r, x + c.uniform(-3, 3) * r, y + c.uniform(-3, 3) * r);
            cairo_stroke(cr);
        } else if (kind == 1 || kind == 2) {
            const int32_t points = c.between(5, 12);
            for (int32_t p = 0; p < points; ++p) {
                // Corner distances between 0.4 and 1.2 of r around a full turn give a jagged
                // closed shape.
                const double a = 2 * M_PI * p / points, rr = r * c.uniform(0.4, 1.2);
                p == 0 ? cairo_move_to(cr, x + rr * std::cos(a), y + rr * std::sin(a))
                       : cairo_line_to(cr, x + rr * std::cos(a), y + rr * std::sin(a));
            }
            cairo_close_path(cr);
            kind == 1 ? cairo_fill(cr) : cairo_stroke(cr);
        } else {
            c.colour(c.accent());
            c.circle(x, y, r * 0.4);
            cairo_stroke(cr);
            // A line from the centre to the rim at a random angle, like the direction mark of a
            // key point.
            const double a = c.uniform(0, 6.3);
            c.line(x, y, x + r * 0.4 * std::cos(a), y + r * 0.4 * std::sin(a));
        }
    }
}

} // namespace

// Goes through the kinds in turn, so consecutive indices give an even mix. The index must not be
// negative, as the remainder would then not be a valid kind.
MadeUpKind madeUpKind(int32_t index)
{
    return static_cast<MadeUpKind>(index % kMadeUpKinds);
}

// The same seed and index give the same size and the same canvas seed, so a picture can be made
// again without storing it. A separate generator supplies these three values, width and height
// before the canvas seed.
Photo madeUpPicture(uint32_t seed, int32_t index)
{
    std::mt19937 sizes(itemSeed(seed ^ 0xD0C5u, static_cast<uint64_t>(index)));
    const int32_t width = std::uniform_int_distribution<int32_t>(300, 1100)(sizes);
    const int32_t height = std::uniform_int_distribution<int32_t>(220, 900)(sizes);
    // This format keeps each pixel in a 32-bit word with red, green and blue in the lower 24 bits.
    os::Surface surface = os::makeSurface(width, height, CAIRO_FORMAT_RGB24);
    cairo_t* cr = cairo_create(surface.get());
    Canvas c(cr, width, height, static_cast<uint32_t>(sizes()));
    // The ground for the kinds that do not paint their own, as drawWindow and drawProcessed do.
    c.colour(c.paper);
    cairo_paint(cr);
    switch (madeUpKind(index)) {
    case MadeUpKind::Chart:
        drawChart(c);
        break;
    case MadeUpKind::Diagram:
        drawDiagram(c);
        break;
    case MadeUpKind::Text:
        drawText(c);
        break;
    case MadeUpKind::Window:
        drawWindow(c);
        break;
    case MadeUpKind::Drawing:
        drawDrawing(c);
        break;
    case MadeUpKind::Processed:
        drawProcessed(c);
        break;
    }
    // The canvas still holds this pointer, so nothing may be drawn through it from here on. The
    // flush makes cairo finish pending drawing before the pixels are read directly.
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    Photo photo;
    photo.width = width;
    photo.height = height;
    photo.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        // Fetched row by row, since cairo may pad the rows of a surface.
        const auto* row = reinterpret_cast<const uint32_t*>(os::surfaceRow(surface.get(), y));
        uint8_t* out = photo.rgba.data() + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            // Shifting the whole word gives the same channels on any byte order: 0x00336699 yields
            // 0x33, 0x66 and 0x99.
            out[4 * x] = static_cast<uint8_t>(row[x] >> 16);
            out[4 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
            out[4 * x + 2] = static_cast<uint8_t>(row[x]);
            // Set outright, since the top byte of the word holds no alpha in this format.
            out[4 * x + 3] = 255;
        }
    }
    return photo;
}

} // namespace train
