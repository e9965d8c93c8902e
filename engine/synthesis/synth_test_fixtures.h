#pragma once

// A made-up face for the synthesis tests and benchmarks: its FaceData.prm
// text as the recognition writes it, a background mask and face alpha to go
// with it, and depth templates of simple shapes.

#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/synth_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace engine::testing {

// Points of one face, work-normalised, y up: the six blocks of FaceData.prm
// and the head contour, each as x, y pairs.
struct FacePoints {
    std::vector<float> blocks[6];
    std::vector<float> contour;
};

constexpr double kFixturePi = 3.14159265358979323846;

// n points on an ellipse, point k at angle first + k * step degrees.
inline std::vector<float> ellipsePoints(int n, double cx, double cy, double rx, double ry, double first, double step)
{
    std::vector<float> points;
    for (int k = 0; k < n; ++k) {
        const double a = (first + k * step) * kFixturePi / 180.0;
        points.push_back(static_cast<float>(cx + rx * std::cos(a)));
        points.push_back(static_cast<float>(cy + ry * std::sin(a)));
    }
    return points;
}

// A frontal face centred on x = 0.5: eyes at y 0.55 with inner corners at
// x 0.56 (right eye) and 0.44 (left eye), mouth points around (0.5, 0.405),
// the jaw line on an ellipse from y 0.18 to 0.72, and a head contour of 21
// points from the bottom left over the crown (y 0.92) to the bottom right.
inline FacePoints standardFace()
{
    FacePoints face;
    // Jaw line: 0 and 1 on top, 2 to 5 down the right side, 6 and 7 at the
    // chin, 8 to 11 up the left side.
    face.blocks[0] = ellipsePoints(12, 0.5, 0.45, 0.18, 0.28, 105.0, -30.0);
    face.blocks[1] = {0.56f, 0.55f, 0.58f, 0.565f, 0.62f, 0.565f, 0.64f, 0.55f, 0.62f, 0.54f, 0.58f, 0.54f};
    face.blocks[2] = {0.44f, 0.55f, 0.42f, 0.565f, 0.38f, 0.565f, 0.36f, 0.55f, 0.38f, 0.54f, 0.42f, 0.54f};
    face.blocks[3] = {0.45f, 0.4f, 0.475f, 0.41f, 0.5f, 0.405f, 0.525f, 0.41f, 0.55f, 0.4f};
    // Eye outlines: inner end, along the upper side to the outer end, back
    // along the lower side.
    face.blocks[4] = ellipsePoints(12, 0.6, 0.552, 0.045, 0.02, 180.0, -30.0);
    face.blocks[5] = ellipsePoints(12, 0.4, 0.552, 0.045, 0.02, 0.0, 30.0);
    face.contour = ellipsePoints(21, 0.5, 0.52, 0.3, 0.4, 200.0, -11.0);
    face.contour[1] = 0.0f;
    face.contour.back() = 0.0f;
    return face;
}

// A number as the recognition writes it: general notation, 6 significant
// digits.
inline std::string prmNumber(float v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

inline void appendPoints(std::string& text, const std::vector<float>& points)
{
    text += std::to_string(points.size() / 2) + "\n";
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        text += prmNumber(points[i]) + " " + prmNumber(points[i + 1]) + "\n";
}

// The FaceData.prm text of `face`: the 5 header values, 18 colour lines,
// the six blocks and the contour, every line ended by a line feed.
inline std::string faceDataPrmText(const FacePoints& face)
{
    std::string text = "256\n0\n1\n0\n1\n";
    for (int i = 0; i < 18; ++i)
        text += "255 255 255\n";
    for (const std::vector<float>& block : face.blocks)
        appendPoints(text, block);
    appendPoints(text, face.contour);
    return text;
}

// The head of the standard face at m x m: an ellipse around (0.5, 0.55) with
// the neck below it down to the bottom row.
inline bool insideStandardHead(int m, int x, int y)
{
    const double u = (x + 0.5) / m, v = (y + 0.5) / m;
    const double ex = (u - 0.5) / 0.28, ey = (v - 0.55) / 0.38;
    return ex * ex + ey * ey <= 1.0 || (v < 0.55 && std::fabs(u - 0.5) < 0.12);
}

// 255 outside the standard head, 0 inside.
inline std::vector<uint8_t> standardBackgroundMask(int m)
{
    std::vector<uint8_t> mask(static_cast<size_t>(m) * m);
    for (int y = 0; y < m; ++y)
        for (int x = 0; x < m; ++x)
            mask[static_cast<size_t>(y) * m + x] = insideStandardHead(m, x, y) ? 0 : 255;
    return mask;
}

// 255 inside the standard head, 0 outside.
inline std::vector<uint8_t> standardFaceAlpha(int m)
{
    std::vector<uint8_t> alpha = standardBackgroundMask(m);
    for (uint8_t& a : alpha)
        a = static_cast<uint8_t>(255 - a);
    return alpha;
}

// Depth templates of simple shapes, in the layout of the unpacked ones: a
// face dome of side 512 inside an elliptic outline whose edges the edge
// table gives (in a template 2048 wide), and a head dome of side 256.
struct FixtureTemplates {
    TemplateBitmap face;
    TemplateBitmap head;
    std::vector<int32_t> edges;
};

// Half width of the fixture face outline at relative height v, in units of
// the template side.
inline double fixtureFaceHalfWidth(double v)
{
    const double d = (v - 0.5) / 0.45;
    return std::fabs(d) < 1.0 ? 0.3 * std::sqrt(1.0 - d * d) : 0.0;
}

inline TemplateBitmap domeTemplate(int side, double halfWidth, double halfHeight, int peak)
{
    TemplateBitmap t;
    t.side = side;
    t.pixels.resize(static_cast<size_t>(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double dx = ((c + 0.5) / side - 0.5) / halfWidth, dy = ((r + 0.5) / side - 0.5) / halfHeight;
            const double d = 1.0 - dx * dx - dy * dy;
            t.pixels[static_cast<size_t>(r) * side + c] = static_cast<uint8_t>(d > 0.0 ? peak * std::sqrt(d) : 0.0);
        }
    return t;
}

inline FixtureTemplates fixtureTemplates()
{
    FixtureTemplates t;
    t.face = domeTemplate(512, 0.3, 0.45, 250);
    t.head = domeTemplate(256, 0.4, 0.48, 200);
    t.edges.resize(static_cast<size_t>(kZmapValueCount));
    for (int j = 0; j < kZmapValueCount / 2; ++j) {
        const double w = 2048.0 * fixtureFaceHalfWidth((j + 0.5) / 2048.0);
        t.edges[static_cast<size_t>(2 * j)] = static_cast<int32_t>(1024.0 - w);
        t.edges[static_cast<size_t>(2 * j + 1)] = static_cast<int32_t>(1024.0 + w);
    }
    return t;
}

// Makes the fixture templates the engine's unpacked depth templates
// (zmTemplate, zm2Template, zmapValues).
inline void installFixtureTemplates()
{
    FixtureTemplates t = fixtureTemplates();
    zmTemplate = std::move(t.face);
    zm2Template = std::move(t.head);
    zmapValues = std::move(t.edges);
}

// A side x side RGBA photo (row 0 the top row), opaque: a light skin tone
// that darkens toward the bottom, with a blue band over the top eighth so that
// top and bottom are told apart, and a small ripple in green.
inline std::vector<uint8_t> smoothPhoto(int side)
{
    std::vector<uint8_t> photo(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = photo.data() + 4 * (static_cast<size_t>(y) * side + x);
            const bool band = y < side / 8;
            p[0] = static_cast<uint8_t>(band ? 20 : 230 - 150 * y / side);
            p[1] = static_cast<uint8_t>(band ? 40 : 170 - 100 * y / side + (x / 7) % 9);
            p[2] = static_cast<uint8_t>(band ? 220 : 140 - 80 * y / side);
            p[3] = 255;
        }
    return photo;
}

// The arguments the application passes for a square photo (RGBA, side x
// side) and a FaceData.prm text: the whole-image window, expand level 12,
// blur level 27, the filter on, eyes drilled. The photo, text and path must
// outlive the arguments.
inline SynthArguments applicationArguments(const std::vector<uint8_t>& photo, int side, const std::string& prm,
    int32_t modelSize, int32_t textureSize, const char* outputPath)
{
    SynthArguments a;
    a.image = photo.data();
    a.width = a.height = side;
    a.prm = prm.data();
    a.prmLength = prm.size();
    a.outputPath = outputPath;
    a.isDrillEyes = true;
    a.expandLevel = 12;
    a.bokashiLevel = 27;
    a.modelSize = modelSize;
    a.textureSize = textureSize;
    a.y = a.scale = 10.0f;
    a.isFilterUsed = true;
    a.centreX = a.centreY = 0.5f;
    return a;
}

} // namespace engine::testing
