// Closed lids on everyday photos: eye make-up, deep-set eyes in shadow,
// glasses and a plain face, each made into a face as the application makes
// it and drawn with both lids closed. A closed lid must read as the face's
// own lid: as light as the skin right above it and in its colour, with the
// skin's fine grain, not a paler, greyer disc pasted over each eye nor a flat
// dark oval, and without the skin above it dragged down into streaks. It
// covers the open eye's outline, fades into the skin and make-up around it
// without a dark outline, and ends in one unbroken lash line.

#include "runtime/lib/face_model.h"
#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::Area;
using e2e::AreaLuminance;
using e2e::Bytes;
using e2e::DrawnFace;

constexpr int kLidFrameSide = 768;
// How far a closed lid's hue and saturation (CIELAB a*, b*) may lie from the
// skin right above it.
constexpr double kSkinHueDistance = 2.0;

// The luminance of a frame's pixel at a point of the face (normalised, y
// up).
double lumaAt(const Bytes& frame, int side, runtime::Point2 point)
{
    const int x = std::clamp(int(point.x * side), 0, side - 1);
    const int y = std::clamp(int((1 - point.y) * side), 0, side - 1);
    const uint8_t* p = &frame[(size_t(y) * side + x) * 4];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Places along the middle three fifths of an eye's contour, one about every
// frame pixel: a contour index and the share of the way to the next.
template<typename Visit>
void alongTheEye(const runtime::EyeContour& eye, int side, Visit visit)
{
    const float width = std::abs(eye.upper[eye.n - 1].x - eye.upper[0].x) * float(side);
    const int steps = std::max(8, int(0.6f * width));
    for (int k = 0; k <= steps; ++k) {
        const float place = (0.2f + 0.6f * float(k) / float(steps)) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        visit(j, place - float(j));
    }
}

runtime::Point2 mixed(runtime::Point2 a, runtime::Point2 b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// How much closing the lid changes the face above the open eye's upper rim
// (from a quarter to four tenths of the eye's height above its upper line):
// the mean absolute change of luminance there. A lid drawn over that skin
// shows as an oval pasted over the eye, its edge a step against the skin
// and make-up around it.
double changeAboveTheOpening(const runtime::EyeContour& eye, const Bytes& open, const Bytes& closed, int side)
{
    double sum = 0;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        for (float f = -0.4f; f <= -0.25f; f += 0.05f, ++n) {
            const runtime::Point2 at = mixed(eye.aboveUpper(j, f), eye.aboveUpper(j + 1, f), t);
            sum += std::abs(lumaAt(closed, side, at) - lumaAt(open, side, at));
        }
    });
    return n > 0 ? sum / n : 0;
}

// The dark arc above a closed lid: the open eye's upper rim (its lash line
// and liner) left showing where the lid has moved down. The mean luminance
// of each row from the upper line to a quarter of the eye's height above it,
// along the lid's middle three fifths; the darkest of them relative to the
// skin from a quarter to four tenths of the eye's height above the line.
double darkestRowAbove(const runtime::EyeContour& eye, const Bytes& closed, int side)
{
    constexpr int kRows = 13;
    std::array<double, kRows> rows{};
    double skin = 0;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        const auto at = [&](float f) {
            return lumaAt(closed, side, mixed(eye.aboveUpper(j, f), eye.aboveUpper(j + 1, f), t));
        };
        for (int k = 0; k < kRows; ++k)
            rows[k] += at(-0.25f * float(k) / float(kRows - 1));
        for (float f = -0.25f; f >= -0.4f; f -= 0.05f)
            skin += at(f) / 4;
        ++n;
    });
    const double darkest = *std::min_element(rows.begin(), rows.end()) / std::max(n, 1);
    return darkest / std::max(skin / std::max(n, 1), 1.0);
}

// The skin right above a closed lid, which the face shows as it is with the
// eye open or shut: from a quarter to four tenths of the eye's height above
// the open eye's upper line (or from `near` to `far` of it, every `step`),
// along the middle three fifths. Its mean luminance and the colour of its
// mean pixel.
struct SkinAbove {
    double luminance = 0;
    e2e::AreaChroma chroma;
};

SkinAbove skinAbove(const runtime::EyeContour& eye, const Bytes& frame, int side, float near = 0.25f, float far = 0.4f,
    float step = 0.05f)
{
    double sum[3] = {0, 0, 0};
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        for (float f = -far; f <= -near; f += step, ++n) {
            const runtime::Point2 at = mixed(eye.aboveUpper(j, f), eye.aboveUpper(j + 1, f), t);
            const int x = std::clamp(int(at.x * side), 0, side - 1);
            const int y = std::clamp(int((1 - at.y) * side), 0, side - 1);
            for (int k = 0; k < 3; ++k)
                sum[k] += frame[(size_t(y) * side + x) * 4 + k];
        }
    });
    const double mean[3] = {sum[0] / std::max(n, 1), sum[1] / std::max(n, 1), sum[2] / std::max(n, 1)};
    return {0.299 * mean[0] + 0.587 * mean[1] + 0.114 * mean[2], e2e::chromaOf(mean)};
}

// The lower lid's skin, which the brow does not shade: the mean luminance
// from 0.15 to 0.35 of the eye's height below the open eye's lower line,
// along the middle three fifths.
double lowerLidSkin(const runtime::EyeContour& eye, const Bytes& frame, int side)
{
    double sum = 0;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        const runtime::Point2 line = mixed(eye.lower[j], eye.lower[j + 1], t);
        for (float f = 0.15f; f <= 0.36f; f += 0.05f, ++n)
            sum += lumaAt(frame, side, {line.x + f * eye.across.x, line.y + f * eye.across.y});
    });
    return sum / std::max(n, 1);
}

// The luminance at a point, averaged over the 3 x 3 frame pixels around it:
// the skin's own grain is no edge.
double smoothLumaAt(const Bytes& frame, int side, runtime::Point2 p)
{
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += lumaAt(frame, side, {p.x + float(dx) / float(side), p.y + float(dy) / float(side)});
    return sum / 9;
}

// How sharp the steepest edge is on the way down across the open eye's
// upper line: along the middle three fifths, on the way from `from` to `to`
// (shares of the eye's height, above the upper line when negative, down
// into the opening when positive), the largest change of luminance over a
// tenth of the eye's height; the mean of these over the eye.
double steepestEdgeAcrossTheTop(const runtime::EyeContour& eye, const Bytes& frame, int side, float from, float to)
{
    double sum = 0;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        const auto at = [&](float f) {
            const runtime::Point2 p = f < 0 ? mixed(eye.aboveUpper(j, f), eye.aboveUpper(j + 1, f), t)
                                            : mixed(eye.between(j, f), eye.between(j + 1, f), t);
            return smoothLumaAt(frame, side, p);
        };
        double steepest = 0;
        for (float f = from; f + 0.1f <= to + 1e-4f; f += 0.05f)
            steepest = std::max(steepest, std::abs(at(f + 0.1f) - at(f)));
        sum += steepest;
        ++n;
    });
    return sum / std::max(n, 1);
}

// The closed lid's top meets the skin above it no more sharply than the
// skin above the open eye changes anywhere (the brow's edge, a crease): a
// lid lit brighter than the shadow right above it showed a hard rim there
// and read as a disc pasted into the socket.
void expectASoftTop(const runtime::EyeContour& eye, const Bytes& open, const Bytes& closed)
{
    const double lidTop = steepestEdgeAcrossTheTop(eye, closed, kLidFrameSide, -0.4f, 0.4f);
    const double skin = steepestEdgeAcrossTheTop(eye, open, kLidFrameSide, -0.6f, -0.1f);
    EXPECT_LE(lidTop, skin) << "the closed lid's top changes by " << lidTop
                            << " over a tenth of the eye's height, the skin above the open eye by at most " << skin;
}

// A dark ring around a closed lid, an outline that makes it read as an oval
// pasted over the eye: along profiles from the lid's body out across its
// upper outline (from the eye's middle through each place of the upper line
// along its middle three fifths), the mean of how much darker than both the
// lid's body and the skin beyond the lid the darkest place between them is,
// relative to the darker of the two. The lash line lies below these
// profiles; make-up and shadow that grow darker away from the lid are no
// ring.
double ringAroundTheLid(const runtime::EyeContour& eye, const Bytes& closed, int side)
{
    const int32_t m = eye.n / 2;
    const runtime::Point2 middle = eye.between(m, 0.5f);
    const float height = std::hypot(eye.across.x, eye.across.y);
    double ring = 0;
    const float width = std::abs(eye.upper[eye.n - 1].x - eye.upper[0].x) * float(side);
    const int steps = std::max(8, int(0.8f * width));
    for (int k = 0; k <= steps; ++k) {
        const float place = (0.2f + 0.6f * float(k) / float(steps)) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        const runtime::Point2 edge = mixed(eye.upper[j], eye.upper[j + 1], place - float(j));
        const float dx = edge.x - middle.x, dy = edge.y - middle.y;
        const float length = std::max(std::hypot(dx, dy), 1e-6f);
        const auto at = [&](float d) {
            return smoothLumaAt(closed, side, {edge.x + d * height * dx / length, edge.y + d * height * dy / length});
        };
        double inside = 0, outside = 0, darkest = 1e9;
        for (int s = 0; s < 4; ++s) {
            inside += at(-0.35f + 0.05f * float(s)) / 4;
            outside += at(0.38f + 0.04f * float(s)) / 4;
        }
        for (int s = 0; s <= 29; ++s)
            darkest = std::min(darkest, at(-0.2f + 0.02f * float(s)));
        const double around = std::max(std::min(inside, outside), 1.0);
        const double darker = std::max(0.0, (around - darkest) / around);
        ring += darker / (steps + 1);
    }
    return ring;
}

// The closed lid's lash line: in each column along the lid's lower edge, how
// much darker than the lid above it the darkest pixel near that edge is
// (relative to the lid's luminance); their mean and their least.
struct LashLine {
    double mean = 0;
    double least = 1e9;
};

LashLine lashLineOf(const runtime::EyeContour& eye, const Bytes& closed, int side)
{
    LashLine line;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        double lid = 0, darkest = 1e9;
        for (float f = 0.4f; f <= 0.6f; f += 0.05f)
            lid += lumaAt(closed, side, mixed(eye.between(j, f), eye.between(j + 1, f), t)) / 5;
        for (float f = 0.8f; f <= 1.15f; f += 0.025f)
            darkest = std::min(darkest, lumaAt(closed, side, mixed(eye.between(j, f), eye.between(j + 1, f), t)));
        const double darker = (lid - darkest) / std::max(lid, 1.0);
        line.mean += darker;
        line.least = std::min(line.least, darker);
        ++n;
    });
    line.mean /= std::max(n, 1);
    return line;
}

struct LidCase {
    const char* photo;
    const char* what;
};

void PrintTo(const LidCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class ClosedLidFace : public e2e::PhotoFace {
protected:
    void draw(const char* name, DrawnFace& drawn) { drawOpenAndClosed(name, kLidFrameSide, drawn); }

    // Draws each photo open and closed and calls `check(contour, closed)`
    // for each eye of the closed frame, traced by photo and eye.
    template<class Check>
    void forEachClosedEye(std::initializer_list<const char*> photos, Check check)
    {
        for (const char* photo : photos) {
            SCOPED_TRACE(photo);
            DrawnFace drawn;
            ASSERT_NO_FATAL_FAILURE(draw(photo, drawn));
            for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
                SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
                check(runtime::eyeContourOf(drawn.chara, side), drawn.closed);
            }
        }
    }
};

class ClosedLids : public ClosedLidFace, public ::testing::WithParamInterface<LidCase> { };

TEST_P(ClosedLids, LookLikeTheSkinAroundThem)
{
    DrawnFace drawn;
    ASSERT_NO_FATAL_FAILURE(draw(GetParam().photo, drawn));
    const Bytes& open = drawn.open;
    const Bytes& closed = drawn.closed;
    const runtime::FaceChara& chara = drawn.chara;

    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const Area lid = e2e::lidArea(chara, side, kLidFrameSide);
        ASSERT_GT(lid.right - lid.left, 10);
        ASSERT_GT(lid.bottom - lid.top, 4);
        const e2e::LidSkin shutLid = e2e::closedLidSkin(closed, kLidFrameSide, chara, side);
        const AreaLuminance& shut = shutLid.luminance;
        const int drop = (lid.bottom - lid.top) * 3 / 2 + 4;
        const Area underEye = {lid.left, lid.top + drop, lid.right, lid.bottom + drop};
        const AreaLuminance below = e2e::luminanceIn(open, kLidFrameSide, underEye);
        const runtime::EyeContour contour = runtime::eyeContourOf(chara, side);
        const SkinAbove skin = skinAbove(contour, open, kLidFrameSide);
        // Lids as light as the skin below the eye or under the brow were
        // 1.27 to 1.69 times as light as the skin right above them on the
        // make-up, the deep-set eyes and the glasses: pale discs.
        EXPECT_GE(shut.mean, 0.9 * skin.luminance)
            << "the closed lid's luminance " << shut.mean << ", the skin above it " << skin.luminance;
        EXPECT_LE(shut.mean, 1.15 * skin.luminance)
            << "the closed lid's luminance " << shut.mean << ", the skin above it " << skin.luminance;
        // A flat painted lid changed 0.47 to 0.6 times as much from column to
        // column as the skin below the eye; skin dragged down the lid into
        // streaks changed 1.4 to 2 times as much.
        EXPECT_GE(shut.across, 0.58 * below.across)
            << "the closed lid changes by " << shut.across << " per pixel across it, the skin below the eye by "
            << below.across;
        EXPECT_LE(shut.across, 1.1 * below.across)
            << "the closed lid changes by " << shut.across << " per pixel across it, the skin below the eye by "
            << below.across;
        // Lids in the hue of the cheeks and the light skin under the brow,
        // greyer than the pink or shadowed skin right above them, lay 2.2
        // to 9.4 from it.
        const double hueDistance = shutLid.chroma.distanceTo(skin.chroma);
        EXPECT_LE(hueDistance, kSkinHueDistance)
            << "the closed lid's hue and saturation lie " << hueDistance << " from the skin above it";
        // A lid that ended at the open eye's outline left its dark rim and
        // corners around it as an outline: 0.11 to 0.23 darker than the lid
        // and the skin beyond on the mean on seven of the eight eyes.
        const double ring = ringAroundTheLid(contour, closed, kLidFrameSide);
        EXPECT_LE(ring, 0.1) << "the closed lid's outline is " << ring << " darker than the lid and the skin around";
        expectASoftTop(contour, open, closed);
        // A lid drawn over the skin above the open eye as well changed it by
        // 25 to 28 luminance levels on the make-up, 4 to 12 on the others
        // (a tenth to three tenths of the eye's height above its line).
        const double outside = changeAboveTheOpening(contour, open, closed, kLidFrameSide);
        EXPECT_LE(outside, 2.0) << "closing the lid changes the skin above the open eye by " << outside
                                << " luminance levels";
        // Lashes alone, strokes with skin between them, made a dotted line:
        // 0.2 to 0.35 darker than the lid on the mean, 0.03 to 0.19 in its
        // lightest column.
        const double arc = darkestRowAbove(contour, closed, kLidFrameSide);
        // The open eye's rim left above the lid: its darkest row was 0.69
        // to 0.7 of the skin above it under make-up, 0.89 to 0.95 on the
        // others; a lid that covers it leaves none darker than 0.99.
        EXPECT_GE(arc, 0.97) << "a row above the closed lid is " << arc << " as light as the skin above it";
        const LashLine lash = lashLineOf(contour, closed, kLidFrameSide);
        EXPECT_GE(lash.mean, 0.4) << "the lash line is " << lash.mean << " darker than the lid";
        EXPECT_GE(lash.least, 0.6 * lash.mean)
            << "the lash line is " << lash.mean << " darker than the lid on the mean, " << lash.least
            << " in its lightest column";
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, ClosedLids,
    ::testing::Values(LidCase{"audrey.jpg", "make-up"}, LidCase{"franck_04035.jpg", "deep-set, tilted"},
        LidCase{"example_left.png", "glasses"}, LidCase{"astronaut.png", "plain"}),
    e2e::photoCaseName<LidCase>);

// How light an eye's closed lid is and the skin around it with the eye
// open: right above it and on the lower lid.
struct LidAndSocket {
    runtime::EyeContour contour;
    double shut;
    double above;
    double lowerLid;
};

LidAndSocket lidAndSocket(const DrawnFace& drawn, int32_t side)
{
    const runtime::EyeContour contour = runtime::eyeContourOf(drawn.chara, side);
    return {contour, e2e::closedLidSkin(drawn.closed, kLidFrameSide, drawn.chara, side).luminance.mean,
        skinAbove(contour, drawn.open, kLidFrameSide).luminance, lowerLidSkin(contour, drawn.open, kLidFrameSide)};
}

// Where the brow's shadow lies over the skin right above the eyes (there a
// quarter to four tenths as light as the lower lid's skin), a closed lid
// takes its light from the skin below and beside the eye: as dark as the
// skin above, it read as a dark brown oval on a light face.
TEST_F(ClosedLidFace, UnderAShadingBrowIsLitLikeTheLowerLid)
{
    DrawnFace drawn;
    ASSERT_NO_FATAL_FAILURE(draw("227943776_1.jpg", drawn));
    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const auto [contour, shut, above, lowerLid] = lidAndSocket(drawn, side);
        ASSERT_LT(above, 0.5 * lowerLid) << "the skin above this eye lies in the brow's shadow";
        // The dark lids were 0.77 and 0.86 as light as the lower lid's skin.
        EXPECT_GE(shut, 0.9 * lowerLid) << "the closed lid's luminance " << shut << ", the lower lid's skin "
                                        << lowerLid;
        EXPECT_LE(shut, 1.15 * lowerLid) << "the closed lid's luminance " << shut << ", the lower lid's skin "
                                         << lowerLid;
        // Lit like the lower lid right up to its top, the lid met the shadow
        // above it in a step 1.07 and 1.6 times as steep as the brow's edge
        // (0.8 and 0.54 times once its top is left in that shadow).
        expectASoftTop(contour, drawn.open, drawn.closed);
    }
}

// Where the skin around the eye is darker than the cheek, a closed lid is
// lit like that socket (the mean of the skin right above the open eye and of
// the lower lid's), not lifted towards the cheek: around the near eye of a
// turned face, in dark hollows above and below it, a lid lighter than both
// read as a flat, light patch set into the socket.
TEST_F(ClosedLidFace, InADarkSocketIsLitLikeTheSocket)
{
    DrawnFace drawn;
    ASSERT_NO_FATAL_FAILURE(draw("bearded_turned.jpg", drawn));
    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const auto [contour, shut, above, lowerLid] = lidAndSocket(drawn, side);
        const double socket = 0.5 * (above + lowerLid);
        // The lifted lids were 1.15 and 1.04 times as light as their socket.
        EXPECT_LE(shut, 1.05 * socket) << "the closed lid's luminance " << shut << ", the skin above the eye " << above
                                       << ", the lower lid's " << lowerLid;
    }
}

// How deep the closed lid's lash line sags: in each column along the middle
// three fifths, the darkest place (smoothed over 3 x 3 pixels) from the open
// eye's upper line down to 1.2 of its opening, and its depth below the line
// between the eye's corners; the deepest of them, relative to the eye's
// width.
double lashLineSag(const runtime::EyeContour& eye, const Bytes& closed, int side)
{
    const runtime::Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(last.x - first.x, last.y - first.y), 1e-6f);
    const float ax = (last.x - first.x) / width, ay = (last.y - first.y) / width;
    double sag = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        double darkest = 1e9;
        runtime::Point2 at{};
        for (float f = 0.0f; f <= 1.2f; f += 0.02f) {
            const runtime::Point2 p = mixed(eye.between(j, f), eye.between(j + 1, f), t);
            const double luma = smoothLumaAt(closed, side, p);
            if (luma < darkest) {
                darkest = luma;
                at = p;
            }
        }
        const float x = at.x - first.x, y = at.y - first.y;
        sag = std::max(sag, double(std::abs(x * ay - y * ax) / width));
    });
    return sag;
}

// A closed face's lashes lie in two alike, shallow arcs. The lash line
// followed the fitted lower line however deep it sagged: on one eye of a
// turned face and of a face behind glasses it sagged 0.23 of the eye's
// width (0.12 on the other eye), a dark V under the lid; on the display's
// own fit of the turned face, 0.46, a tall pointed shard.
TEST_F(ClosedLidFace, LashLinesLieInAShallowArc)
{
    forEachClosedEye(
        {"bearded_turned.jpg", "example_left.png"}, [](const runtime::EyeContour& contour, const Bytes& closed) {
            const double sag = lashLineSag(contour, closed, kLidFrameSide);
            EXPECT_LE(sag, 0.21) << "the lash line sags " << sag << " of the eye's width";
        });
}

// How far the ends of a closed lid step away from the skin beside the eye's
// corners: at each end, the mean luminance of the lid from 0.08 to 0.2 of the
// eye's width in from the corner (between a third and two thirds of the way
// down the opening) against the skin from 0.3 to 0.6 of the eye's height out
// beyond the corner, both in the closed frame; the larger relative step of
// the two ends.
double endStep(const runtime::EyeContour& eye, const Bytes& closed, int side)
{
    const runtime::Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(last.x - first.x, last.y - first.y), 1e-6f);
    const float height = std::hypot(eye.across.x, eye.across.y);
    const runtime::Point2 along = {(last.x - first.x) / width, (last.y - first.y) / width};
    double step = 0;
    for (int end = 0; end < 2; ++end) {
        double lid = 0, beside = 0;
        int lids = 0, besides = 0;
        for (float in = 0.08f; in <= 0.2f + 1e-4f; in += 0.02f) {
            const float place = (end == 0 ? in : 1.0f - in) * float(eye.n - 1);
            const int32_t j = std::min(int32_t(place), eye.n - 2);
            for (float f = 0.33f; f <= 0.67f; f += 0.067f, ++lids)
                lid += smoothLumaAt(closed, side, mixed(eye.between(j, f), eye.between(j + 1, f), place - float(j)));
        }
        const runtime::Point2 corner = end == 0 ? first : last;
        const float sign = end == 0 ? -1.0f : 1.0f;
        for (float out = 0.3f; out <= 0.6f + 1e-4f; out += 0.05f)
            for (float down = -0.15f; down <= 0.15f + 1e-4f; down += 0.15f, ++besides)
                beside += smoothLumaAt(closed, side,
                    {corner.x + sign * out * height * along.x + down * eye.across.x,
                        corner.y + sign * out * height * along.y + down * eye.across.y});
        lid /= std::max(lids, 1);
        beside /= std::max(besides, 1);
        step = std::max(step, std::abs(lid - beside) / std::max(beside, 1.0));
    }
    return step;
}

// A closed lid runs into the skin beside the eye's corners. One colour
// taken from the skin right above the eye and spread over the whole lid
// ended in a step against the lighter skin beside the corners: a flat disc
// set into the face (0.92 on the left eye of the tilted face, against 0.2
// to 0.6 elsewhere; the side-lit face's steps beside its shadowed corners
// are the photo's own light).
TEST_F(ClosedLidFace, RunsIntoTheSkinBesideTheCorners)
{
    forEachClosedEye({"eva.jpg", "side_lit.jpg"}, [](const runtime::EyeContour& contour, const Bytes& closed) {
        const double step = endStep(contour, closed, kLidFrameSide);
        EXPECT_LE(step, 0.7) << "the closed lid's end steps " << step << " away from the skin beside the corner";
    });
}

// How grainy a frame is over some of an eye's region: at points between the
// eye's lines from share `from` to `to` of the way down (below the lower
// line when above 1), along the middle three fifths, the mean absolute
// departure of the luminance from its mean over the 9 x 9 frame pixels
// around, relative to that mean. The skin's grain and blotches at the
// photo's own scale raise it; a lid's smooth shading over the eyeball
// hardly does.
double grainBetween(const runtime::EyeContour& eye, const Bytes& frame, int side, float from, float to)
{
    double sum = 0;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        for (float f = from; f <= to + 1e-4f; f += 0.05f, ++n) {
            const runtime::Point2 at = mixed(eye.between(j, f), eye.between(j + 1, f), t);
            double around = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    around += lumaAt(frame, side, {at.x + float(dx) / float(side), at.y + float(dy) / float(side)});
            around = std::max(around / 81, 1.0);
            sum += std::abs(lumaAt(frame, side, at) - around) / around;
        }
    });
    return sum / std::max(n, 1);
}

// A closed lid carries the grain of the face's skin, at the photo's scale
// and about as strong. A painted lid with a faint fixed pattern of one
// strength read as a smooth oval on a wrinkled or weathered skin: its grain
// was 0.14 and 0.25 of the skin's on the bearded face, 0.42 and 0.44 on the
// deep-set eyes (0.56 to 0.86 and 0.51 to 0.64 grown from the skin's own
// spectrum). Each lid from two fifths of the way down its opening to seven
// tenths, against the skin from a half to one and a half of the eye's height
// below the lower line, below whichever eye shows the finer skin (below the
// far eye of a turned head lies its outline).
TEST_F(ClosedLidFace, CarriesTheGrainOfTheSkinAround)
{
    for (const char* photo : {"bearded_turned.jpg", "franck_04035.jpg", "side_lit.jpg", "eva.jpg", "audrey.jpg",
             "astronaut.png", "glasses_goatee.jpg", "glasses_reflection.jpg"}) {
        SCOPED_TRACE(photo);
        DrawnFace drawn;
        ASSERT_NO_FATAL_FAILURE(draw(photo, drawn));
        double skin = 1e9;
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT})
            skin = std::min(
                skin, grainBetween(runtime::eyeContourOf(drawn.chara, side), drawn.open, kLidFrameSide, 1.5f, 2.5f));
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
            const runtime::EyeContour contour = runtime::eyeContourOf(drawn.chara, side);
            const double lid = grainBetween(contour, drawn.closed, kLidFrameSide, 0.4f, 0.7f);
            EXPECT_GE(lid, 0.45 * skin) << "the closed lid's grain " << lid << ", the skin's below the eyes " << skin;
            EXPECT_LE(lid, 1.5 * skin) << "the closed lid's grain " << lid << ", the skin's below the eyes " << skin;
        }
    }
}

// The colour of the mean pixel of the points between an eye's lines from
// share `from` to share `to` of the way down (beyond the lower line when
// above 1), along the middle three fifths.
e2e::AreaChroma chromaBetween(const runtime::EyeContour& eye, const Bytes& frame, int side, float from, float to)
{
    double sum[3] = {0, 0, 0};
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        for (float f = from; f <= to + 1e-4f; f += 0.05f, ++n) {
            const runtime::Point2 at = mixed(eye.between(j, f), eye.between(j + 1, f), t);
            const int x = std::clamp(int(at.x * side), 0, side - 1);
            const int y = std::clamp(int((1 - at.y) * side), 0, side - 1);
            for (int k = 0; k < 3; ++k)
                sum[k] += frame[(size_t(y) * side + x) * 4 + k];
        }
    });
    const double mean[3] = {sum[0] / std::max(n, 1), sum[1] / std::max(n, 1), sum[2] / std::max(n, 1)};
    return e2e::chromaOf(mean);
}

// The skin around an eye that the face shows whether the eye is open or
// shut, in the open frame: of the lower lid's skin (0.15 to 0.35 of the
// eye's height below the lower line, along the middle three fifths) and the
// skin beside each corner (0.3 to 0.6 of the eye's height out, level with
// the corner), the one of middle light, so that a make-up wing or the hair
// beside one corner does not count. Its mean luminance and the colour of
// its mean pixel.
using SkinAroundTheEye = SkinAbove;

// The lower lid's skin and the skin beside each corner (as skinAroundTheEye
// measures them), in that order.
std::array<SkinAroundTheEye, 3> skinPartsAroundTheEye(const runtime::EyeContour& eye, const Bytes& frame, int side)
{
    std::array<std::array<double, 3>, 3> sums{};
    std::array<int, 3> counts{};
    const auto add = [&](int part, runtime::Point2 at) {
        const int x = std::clamp(int(at.x * side), 0, side - 1);
        const int y = std::clamp(int((1 - at.y) * side), 0, side - 1);
        for (int k = 0; k < 3; ++k)
            sums[part][k] += frame[(size_t(y) * side + x) * 4 + k];
        ++counts[part];
    };
    alongTheEye(eye, side, [&](int32_t j, float t) {
        const runtime::Point2 line = mixed(eye.lower[j], eye.lower[j + 1], t);
        for (float f = 0.15f; f <= 0.36f; f += 0.05f)
            add(0, {line.x + f * eye.across.x, line.y + f * eye.across.y});
    });
    const runtime::Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
    const float width = std::max(std::hypot(last.x - first.x, last.y - first.y), 1e-6f);
    const float height = std::hypot(eye.across.x, eye.across.y);
    const runtime::Point2 along = {(last.x - first.x) / width, (last.y - first.y) / width};
    for (int end = 0; end < 2; ++end) {
        const runtime::Point2 corner = end == 0 ? first : last;
        const float sign = end == 0 ? -1.0f : 1.0f;
        for (float out = 0.3f; out <= 0.6f + 1e-4f; out += 0.01f)
            for (float down = -0.15f; down <= 0.15f + 1e-4f; down += 0.05f)
                add(1 + end,
                    {corner.x + sign * out * height * along.x + down * eye.across.x,
                        corner.y + sign * out * height * along.y + down * eye.across.y});
    }
    std::array<SkinAroundTheEye, 3> parts;
    for (int part = 0; part < 3; ++part) {
        double mean[3];
        for (int k = 0; k < 3; ++k)
            mean[k] = sums[part][k] / std::max(counts[part], 1);
        parts[part] = {0.299 * mean[0] + 0.587 * mean[1] + 0.114 * mean[2], e2e::chromaOf(mean)};
    }
    return parts;
}

SkinAroundTheEye skinAroundTheEye(const runtime::EyeContour& eye, const Bytes& frame, int side)
{
    std::array<SkinAroundTheEye, 3> parts = skinPartsAroundTheEye(eye, frame, side);
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.luminance < b.luminance; });
    return parts[1];
}

// Which tone a closed lid takes: the skin around the eye, its socket's (in
// a shadow that wraps the socket above, beside and below the eye), or the
// make-up laid along its lashes.
enum class LidTone { SkinAround, Socket, MakeUp };

// The skin of a shadowed socket in the open frame: its light the mean of
// the skin right above the eye (as skinAbove measures it), on the lower lid
// and beside each corner, its colour the lower lid's (the shadow greys the
// skin above the eye).
SkinAbove socketAroundTheEye(const runtime::EyeContour& eye, const Bytes& frame, int side)
{
    const std::array<SkinAroundTheEye, 3> parts = skinPartsAroundTheEye(eye, frame, side);
    const double above = skinAbove(eye, frame, side).luminance;
    return {(above + parts[0].luminance + parts[1].luminance + parts[2].luminance) / 4, parts[0].chroma};
}

// Where the skin right above the eye is a shadow (a greyed, cooler band in
// the crease of a weathered or a dark face) or grey smoky make-up, a closed
// lid in that band's tone read as a dark mauve, brown or grey patch over the
// eye, not as the face's own lid: 0.74 and 0.77 as light as the skin around
// the weathered eyes and 7.9 and 5.2 from its hue, 0.74 around the right of
// the smoky eyes, and lifted to the cheek's light 1.59 as light as the skin
// around the dark face's shaded left eye. Brown smoky make-up darkest right
// above the lashes and fading up towards the brow is as dark and as grey as
// such a shadow, but it is the lid's own colour: lit like the skin below the
// eye, the tilted face's made-up left lid was a flat tan plate, 1.89 as
// light as that make-up and 7.6 from its hue. Where the brow shades half of
// the band and the rest is a shadow, the lid was lit by neither: a grey oval
// on the smoky eyes' left. Over a small eye whose lashes darken the skin
// right above it, the lid kept that dark band: 0.6 as light as the skin
// around, a brownish-grey oval; in the same face's shadowed socket, grey
// above and brown beside and below the other eye, the lid was a pale grey
// oval 14.7 from the lower lid's hue, then a pale brown one lit like the
// lower lid, 1.38 as light as the socket around it. Under the dark fold of
// a wide-open eye's crease, between its lit lid and the lit skin under the
// brow, the close freckled face's lids kept the fold's grey: 0.76 and 0.8 as
// light as the skin around, 10.5 from its hue. The lid (where
// closedLidSkin measures it) is lit and coloured like the skin around the
// eye, like its shadowed socket (no more than 1.15 as light: lighter, it
// stands out from the shadow as a pale oval), or like the make-up along its
// lashes, and two lids in the tone of the skin around alike against the
// skin below them.
TEST_F(ClosedLidFace, UnderAShadowOrMakeUpTakesTheToneOfItsSkin)
{
    struct ToneCase {
        const char* photo;
        // Each eye's tone, right eye first; none where the row checks only
        // the other.
        std::optional<LidTone> tone[2];
        // The eyes and mouth where a person put the point editor's markers
        // (photo pixels); none where they stay where detection put them.
        std::optional<std::array<facegen::PhotoPoint, 3>> markers = std::nullopt;
    };
    // The smoky eyes' left marker a little low: the brow shades half of the
    // band above that eye, a shadow the rest.
    const std::array<facegen::PhotoPoint, 3> smokyLeftMarkerLow = {
        {{299.3f, 153.7f}, {228.5f, 161.0f}, {267.3f, 233.3f}}};
    // The small face's eyes and mouth at its reference points, the left eye
    // a pixel lower, where the face the application makes of that photo has
    // them: the skin right above the left eye, darkened by its lashes and
    // fold, is 0.63 as light as the skin around it.
    const std::array<facegen::PhotoPoint, 3> smallFaceMarkers = {
        {{529.8f, 266.7f}, {499.7f, 265.5f}, {510.8f, 302.1f}}};
    const ToneCase cases[] = {{"weathered_lids.jpg", {LidTone::SkinAround, LidTone::SkinAround}},
        {"dark_skin_lit_pink.jpg", {LidTone::SkinAround, LidTone::SkinAround}},
        {"grey_smoky_eyes.jpg", {LidTone::SkinAround, LidTone::SkinAround}},
        {"grey_smoky_eyes.jpg", {LidTone::SkinAround, LidTone::SkinAround}, smokyLeftMarkerLow},
        {"eva.jpg", {std::nullopt, LidTone::MakeUp}},
        {"small_face.jpg", {LidTone::Socket, LidTone::SkinAround}, smallFaceMarkers},
        {"freckled_close_face.jpg", {LidTone::SkinAround, LidTone::SkinAround}}};
    for (const ToneCase& row : cases) {
        SCOPED_TRACE(row.photo);
        SCOPED_TRACE(row.markers ? "markers moved" : "markers where detection put them");
        DrawnFace drawn;
        if (row.markers)
            ASSERT_NO_FATAL_FAILURE(drawOpenAndClosedAt(row.photo, row.markers->data(), kLidFrameSide, drawn));
        else
            ASSERT_NO_FATAL_FAILURE(draw(row.photo, drawn));
        // Each lid's light against the lower lid's skin below it, where it
        // takes the tone of the skin around the eye.
        std::optional<double> againstLowerLid[2];
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            if (!row.tone[side])
                continue;
            const LidTone tone = *row.tone[side];
            const bool madeUp = tone == LidTone::MakeUp;
            SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
            SCOPED_TRACE(madeUp               ? "against the make-up along the lashes"
                    : tone == LidTone::Socket ? "against its shadowed socket"
                                              : "against the skin around the eye");
            const e2e::LidSkin lid = e2e::closedLidSkin(drawn.closed, kLidFrameSide, drawn.chara, side);
            const runtime::EyeContour contour = runtime::eyeContourOf(drawn.chara, side);
            // The make-up right above the lashes: from 0.05 to 0.2 of the
            // eye's height above its upper line.
            const SkinAbove skin = madeUp ? skinAbove(contour, drawn.open, kLidFrameSide, 0.05f, 0.2f, 0.025f)
                : tone == LidTone::Socket ? socketAroundTheEye(contour, drawn.open, kLidFrameSide)
                                          : skinAroundTheEye(contour, drawn.open, kLidFrameSide);
            const double light = lid.luminance.mean / std::max(skin.luminance, 1.0);
            EXPECT_GE(light, 0.8) << "the closed lid is " << light << " as light as its skin";
            EXPECT_LE(light, tone == LidTone::Socket ? 1.15 : 1.35)
                << "the closed lid is " << light << " as light as its skin";
            const double hue = lid.chroma.distanceTo(skin.chroma);
            EXPECT_LE(hue, 4.5) << "the closed lid's hue and saturation lie " << hue << " from its skin";
            if (tone == LidTone::SkinAround)
                againstLowerLid[side] =
                    lid.luminance.mean / std::max(lowerLidSkin(contour, drawn.open, kLidFrameSide), 1.0);
        }
        // Two lids in the skin's tone are lit alike against the skin below
        // them: set apart from it as a grey oval while the other lid read as
        // skin, one smoky lid was 0.82 as light as its lower lid, the other
        // 0.94.
        if (againstLowerLid[0] && againstLowerLid[1]) {
            const auto [darker, lighter] = std::minmax(*againstLowerLid[0], *againstLowerLid[1]);
            EXPECT_GE(darker, 0.9 * lighter)
                << "one closed lid is " << darker << " as light as the skin below it, the other " << lighter;
        }
    }
}

// Behind glasses whose lenses mirror the room over the skin above the eyes,
// a closing lid is skin, and that reflection stays where the photo shows
// it: the lid stretched the skin above the eye down and smeared the lens's
// blue-grey over the eye: its upper part lay 27 and 32 from the colour of
// the skin below the eye, seen through the lens's clear lower part. A lid
// whose reflection fades out down towards its lash line lies 13 to 16 from
// it.
TEST_F(ClosedLidFace, UnderALensReflectionIsSkin)
{
    Bytes open, half;
    runtime::FaceChara chara{};
    ASSERT_NO_FATAL_FAILURE(drawDetected(
        "glasses_reflection.jpg", kLidFrameSide, [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            open = drawWithLids(view, face, kLidFrameSide, 0);
            half = drawWithLids(view, face, kLidFrameSide, 0.5f);
            chara = face->chara;
        }));
    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const runtime::EyeContour contour = runtime::eyeContourOf(chara, side);
        const e2e::AreaChroma lid = chromaBetween(contour, half, kLidFrameSide, 0.05f, 0.35f);
        const e2e::AreaChroma skin = chromaBetween(contour, open, kLidFrameSide, 1.15f, 1.35f);
        const double distance = lid.distanceTo(skin);
        EXPECT_LE(distance, 20.0) << "the half-closed lid's hue and saturation lie " << distance
                                  << " from the skin below the eye";
    }
}

// Behind clear lenses with dark rims a downcast eye shows as a slit along
// the top of its opening, above the drawn eye: the slit's grey with the
// room's lights in it, which a widening eye stretched into a grey patch. The
// band just inside the upper line (to a sixth of the way down) shows the
// drawn eye or the lid's skin, not the photo: within 8 luminance levels of
// the photo there were 0.18 and 0.23 of its pixels, now 0.1 and 0.05.
TEST_F(ClosedLidFace, BehindARimShowsNoneOfTheDowncastEye)
{
    facegen::Photo photo;
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("glasses_goatee.jpg"), photo, error)) << error;
    Bytes rest;
    runtime::FaceChara chara{};
    e2e::PhotoToTexture toTexture;
    ASSERT_NO_FATAL_FAILURE(drawDetected(
        "glasses_goatee.jpg", kLidFrameSide,
        [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            rest = drawWithLids(view, face, kLidFrameSide, 0);
            chara = face->chara;
        },
        &toTexture));
    const auto photoLuma = [&](runtime::Point2 t) {
        const facegen::PhotoPoint p = toTexture.photoPoint(t);
        const int x = std::clamp(int(p.x), 0, photo.width - 1);
        const int y = std::clamp(int(p.y), 0, photo.height - 1);
        const uint8_t* c = &photo.rgba[(size_t(y) * photo.width + x) * 4];
        return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    };
    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const runtime::EyeContour eye = runtime::eyeContourOf(chara, side);
        int band = 0, photoShows = 0;
        alongTheEye(eye, kLidFrameSide, [&](int32_t j, float t) {
            for (float f = 0.0f; f <= 0.17f; f += 0.01f, ++band) {
                const runtime::Point2 at = mixed(eye.between(j, f), eye.between(j + 1, f), t);
                if (std::abs(lumaAt(rest, kLidFrameSide, at) - photoLuma(at)) <= 8.0)
                    ++photoShows;
            }
        });
        const double share = double(photoShows) / double(std::max(band, 1));
        EXPECT_LE(share, 0.12) << "the photo shows in " << share << " of the top of the opening";
    }
}

// The lid that slides half down is the lid that closes: its skin (from
// 0.15 to 0.35 of the way down the opening half closed, from 0.4 to 0.7
// closed) in the same hue and saturation and about as grainy. The photo's
// skin above the eye stretched down over the half-closed eye lay 2.2 to 9.5
// from the closed lid's hue on the turned head and the dark face, lit pink
// over one lid, and was 0.49 as grainy as the closed lid on the turned
// head's near eye (smooth) and 5 to 9.7 times on the others (the lashes and
// the light streaked down the lid); on the tilted face, its smoky make-up and
// lashes streaked down one lid and the light skin the other, 25 and 15 times.
TEST_F(ClosedLidFace, HalfClosedIsTheSameLid)
{
    for (const char* photo : {"turned_head.jpg", "dark_skin_lit_pink.jpg", "grey_smoky_eyes.jpg", "eva.jpg"}) {
        SCOPED_TRACE(photo);
        Bytes half, closed;
        runtime::FaceChara chara{};
        ASSERT_NO_FATAL_FAILURE(
            drawDetected(photo, kLidFrameSide, [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
                half = drawWithLids(view, face, kLidFrameSide, 0.5f);
                closed = drawWithLids(view, face, kLidFrameSide, 1);
                chara = face->chara;
            }));
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
            const runtime::EyeContour contour = runtime::eyeContourOf(chara, side);
            const double hue = chromaBetween(contour, half, kLidFrameSide, 0.15f, 0.35f)
                                   .distanceTo(chromaBetween(contour, closed, kLidFrameSide, 0.4f, 0.7f));
            EXPECT_LE(hue, 1.5) << "the half-closed lid's hue and saturation lie " << hue << " from the closed lid's";
            const double grain = grainBetween(contour, half, kLidFrameSide, 0.15f, 0.35f) /
                std::max(grainBetween(contour, closed, kLidFrameSide, 0.4f, 0.7f), 1e-6);
            EXPECT_GE(grain, 0.6) << "the half-closed lid is " << grain << " as grainy as the closed lid";
            EXPECT_LE(grain, 5.0) << "the half-closed lid is " << grain << " as grainy as the closed lid";
        }
    }
}

// How the glasses over an eye bend when the lid closes or the eye widens.
// In each column along the middle three fifths, the rest frame's profile of
// the lens and its rim above the eye (from 0.35 to 1.2 of the eye's height
// above its upper line) is matched against the posed frame's column shifted
// up or down by up to 0.8 of the eye's height: a lens that stays put, or
// moves as one with the face, matches in every column at about the same
// shift. The mean difference left at each column's best shift (luminance
// levels), and how far the columns' best shifts spread (eye heights).
struct LensBend {
    double residual = 0;
    double spread = 0;
};

LensBend lensBend(const runtime::EyeContour& eye, const Bytes& rest, const Bytes& posed, int side)
{
    constexpr float kStep = 0.025f;
    LensBend bend;
    double lowest = 1e9, highest = -1e9;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        const auto at = [&](const Bytes& frame, float f) {
            return smoothLumaAt(frame, side, mixed(eye.aboveUpper(j, f), eye.aboveUpper(j + 1, f), t));
        };
        double best = 1e9, bestShift = 0;
        for (float shift = -0.8f; shift <= 0.8f + 1e-4f; shift += kStep) {
            double sum = 0;
            int m = 0;
            for (float f = -1.2f; f <= -0.35f + 1e-4f; f += kStep, ++m)
                sum += std::abs(at(posed, f + shift) - at(rest, f));
            if (sum / m < best) {
                best = sum / m;
                bestShift = shift;
            }
        }
        bend.residual += best;
        lowest = std::min(lowest, bestShift);
        highest = std::max(highest, bestShift);
        ++n;
    });
    bend.residual /= std::max(n, 1);
    bend.spread = highest - lowest;
    return bend;
}

struct LensCase {
    const char* photo;
    const char* what;
    // Behind clear lenses a widened eye itself reaches up into the band
    // measured; only the closing lid and the glances are held to it there.
    bool widens;
};

void PrintTo(const LensCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class LensOverTheEye : public ClosedLidFace, public ::testing::WithParamInterface<LensCase> {
protected:
    // The face drawn with both lids at `closure`, one expression at full
    // weight (none when `expression` is negative) and both eyes looking at
    // `look`.
    static Bytes drawPosed(runtime::test::OffscreenView& view, runtime::FaceModel* face, float closure, int expression,
        const float look[2])
    {
        std::vector<float> weights(size_t(face->expressions.count), 0.0f);
        if (expression >= 0)
            weights[size_t(expression)] = 1.0f;
        runtime::zuSetExpressionWeights(face, weights.data());
        runtime::zuSetEyeLookPoint(face, 1.0f, look);
        return drawWithLids(view, face, kLidFrameSide, closure);
    }
};

// Behind glasses the lens and its rim stay where the photo shows them while
// the lid closes or the eye glances, and move as one with the face while the
// horror expressions widen the eye. Widened, the eye behind lenses that
// mirror the room stretched the reflection above it up over the lens and
// bent the rim: its columns' shifts spread over 0.07 to 0.12 of the eye's
// height, and up to 9 luminance levels stayed different at the best shift
// (as one piece, at most 0.025 and 2.6). Behind clear lenses with dark rims
// a downcast eye shows as a slit under the rim, and a glance pushed the
// face round the eye and bent the crease and the slit above it (6.9 and 7.6
// levels left at the best shift).
TEST_P(LensOverTheEye, StaysPutAsTheEyeClosesGlancesOrWidens)
{
    struct Pose {
        const char* what;
        float closure;
        int expression;
        float look[2];
    };
    const Pose poses[] = {{"half closed", 0.5f, -1, {0, 0}}, {"closed", 1.0f, -1, {0, 0}},
        {"glancing up and out", 0.0f, -1, {0.12f, 0.03f}}, {"glancing down and in", 0.0f, -1, {-0.12f, -0.03f}},
        {"scream", 0.0f, 16, {0, 0}}, {"stretched", 0.0f, 20, {0, 0}}, {"howl", 0.0f, 24, {0, 0}}};
    const size_t count = GetParam().widens ? std::size(poses) : 4;
    const float ahead[2] = {0, 0};
    Bytes rest;
    std::vector<Bytes> posed;
    runtime::FaceChara chara{};
    ASSERT_NO_FATAL_FAILURE(drawDetected(
        GetParam().photo, kLidFrameSide, [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            rest = drawPosed(view, face, 0.0f, -1, ahead);
            for (size_t k = 0; k < count; ++k)
                posed.push_back(drawPosed(view, face, poses[k].closure, poses[k].expression, poses[k].look));
            chara = face->chara;
        }));
    for (size_t k = 0; k < posed.size(); ++k) {
        SCOPED_TRACE(poses[k].what);
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
            const LensBend bend = lensBend(runtime::eyeContourOf(chara, side), rest, posed[k], kLidFrameSide);
            EXPECT_LE(bend.residual, 3.0)
                << "the lens above the eye differs by " << bend.residual << " luminance levels";
            EXPECT_LE(bend.spread, 0.05) << "the lens above the eye bends: its columns shifted apart by " << bend.spread
                                         << " of the eye's height";
        }
    }
}

// A light band of lid under a half-closed lid's lash line: the lid drawn
// down to its edge and, below it, the top of the opening's own lid and lash
// line squeezed, before the eye. In each column along the middle three
// fifths, down the opening from its upper line: from the lid's lash line
// (the first place darker than kDarkLine of the lid's luminance just below
// the upper line), within a quarter of the opening's height, how much a
// place in the lid's own light and colour (kLidLight of its luminance, and
// kLidChroma of its chroma: not the white of the eye, nor the iris) stands
// lighter than a second dark line below it. The mean over the columns,
// relative to the lid's luminance.
double stripeUnderTheLidEdge(const runtime::EyeContour& eye, const Bytes& half, int side)
{
    constexpr int kSteps = 100;
    constexpr int kReach = kSteps / 4;
    constexpr double kDarkLine = 0.55;
    constexpr double kLidLight = 0.8;
    constexpr double kLidChroma = 0.7;
    double sum = 0;
    int n = 0;
    alongTheEye(eye, side, [&](int32_t j, float t) {
        std::array<double, kSteps + 1> luma{}, chroma{};
        for (int k = 0; k <= kSteps; ++k) {
            const float f = float(k) / kSteps;
            const runtime::Point2 p = mixed(eye.between(j, f), eye.between(j + 1, f), t);
            const int x = std::clamp(int(p.x * side), 0, side - 1);
            const int y = std::clamp(int((1 - p.y) * side), 0, side - 1);
            const uint8_t* c = &half[(size_t(y) * side + x) * 4];
            const double rgb[3] = {double(c[0]), double(c[1]), double(c[2])};
            const e2e::AreaChroma ab = e2e::chromaOf(rgb);
            luma[k] = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            chroma[k] = std::hypot(ab.a, ab.b);
        }
        const double lidLuma = (luma[2] + luma[4] + luma[6] + luma[8]) / 4;
        const double lidChroma = (chroma[2] + chroma[4] + chroma[6] + chroma[8]) / 4;
        int lash = 0;
        while (lash <= kSteps && luma[lash] > kDarkLine * lidLuma)
            ++lash;
        double stripe = 0, lightest = -1;
        for (int k = lash + 1; k <= std::min(kSteps, lash + kReach); ++k) {
            if (luma[k] >= kLidLight * lidLuma && chroma[k] >= kLidChroma * lidChroma)
                lightest = std::max(lightest, luma[k]);
            else if (lightest >= 0 && luma[k] <= kDarkLine * lidLuma)
                stripe = std::max(stripe, lightest - luma[k]);
        }
        sum += stripe / std::max(lidLuma, 1.0);
        ++n;
    });
    return sum / std::max(n, 1);
}

// A lid half closed behind glasses ends in one lash line over the eye.
// Behind a rim, where the top of the opening is painted as lid and lash
// line, the lid's picture ended above that band, which showed squeezed
// below it: on one eye a band 0.44 (a quarter closed) and 0.62 (half
// closed) of the lid's luminance lighter than the lash lines around it.
TEST_P(LensOverTheEye, HalfClosedLidEndsInOneLashLine)
{
    const float closures[] = {0.25f, 0.5f};
    std::vector<Bytes> frames;
    runtime::FaceChara chara{};
    ASSERT_NO_FATAL_FAILURE(drawDetected(
        GetParam().photo, kLidFrameSide, [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            for (float closure : closures)
                frames.push_back(drawWithLids(view, face, kLidFrameSide, closure));
            chara = face->chara;
        }));
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(closures[k]);
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
            const double stripe = stripeUnderTheLidEdge(runtime::eyeContourOf(chara, side), frames[k], kLidFrameSide);
            EXPECT_LE(stripe, 0.1) << "a band of lid " << stripe
                                   << " of the lid's luminance lighter than the dark lines above and below it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, LensOverTheEye,
    ::testing::Values(LensCase{"glasses_reflection.jpg", "lenses mirroring the room", true},
        LensCase{"glasses_goatee.jpg", "clear lenses, dark rims, eyes cast down", false}),
    e2e::photoCaseName<LensCase>);

} // namespace
