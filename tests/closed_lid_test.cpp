// Closed lids on everyday photos: eye make-up, deep-set eyes in shadow,
// glasses and a plain face, each made into a face as the application makes
// it and drawn with both lids closed. A closed lid must read as lid skin: as
// light as the face's skin beside the nose, in the skin's colour and with
// that skin's fine grain, not a flat dark oval over each eye (which looks
// like goggles) nor a patch coloured by the eye make-up, and without the
// skin above it dragged down into streaks. It fills the open eye's outline
// and no more, meeting the skin and make-up around it where they are, and
// ends in one unbroken lash line.

#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using e2e::Area;
using e2e::AreaLuminance;
using e2e::Bytes;

constexpr int kLidFrameSide = 768;
// How far a closed lid's hue and saturation (CIELAB a*, b*) may lie from the
// open face's skin below the eye.
constexpr double kSkinHueDistance = 4.5;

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

// An area as large as `like` centred on a point of the face (normalised,
// y up).
Area areaAround(runtime::Point2 centre, const Area& like, int frameSide)
{
    const int width = like.right - like.left, height = like.bottom - like.top;
    const int x = int(centre.x * frameSide), y = int((1 - centre.y) * frameSide);
    return {x - width / 2, y - height / 2, x - width / 2 + width, y - height / 2 + height};
}

struct LidCase {
    const char* photo;
    const char* what;
};

void PrintTo(const LidCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class ClosedLids : public e2e::PhotoFace, public ::testing::WithParamInterface<LidCase> { };

TEST_P(ClosedLids, LookLikeTheSkinBesideTheNose)
{
    facegen::Photo photo;
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(GetParam().photo), photo, error)) << error;
    facegen::RunReporter reporter;
    facegen::Detection detection;
    {
        auto synthesis = facegen::makeSynthesis(reporter, error);
        ASSERT_TRUE(synthesis) << error;
        ASSERT_TRUE(facegen::detect(synthesis, reporter, photo, detection, error)) << error;
        ASSERT_TRUE(detection.found);
    }
    const facegen::PhotoPoint points[3] = {detection.eye0, detection.eye1, detection.mouth};
    const Bytes package = packageOf(photo, points);
    ASSERT_FALSE(package.empty());

    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kLidFrameSide, kLidFrameSide));
    runtime::FaceModel* face = load(package);
    ASSERT_NE(face, nullptr);
    runtime::photoEyesEnabled = 1;
    const Bytes open = drawWithLids(view, face, kLidFrameSide, 0);
    const Bytes closed = drawWithLids(view, face, kLidFrameSide, 1);
    const runtime::FaceChara chara = face->chara;
    release(face);
    runtime::photoEyesEnabled = 0;

    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        const Area lid = e2e::lidArea(chara, side, kLidFrameSide);
        ASSERT_GT(lid.right - lid.left, 10);
        ASSERT_GT(lid.bottom - lid.top, 4);
        const runtime::Point2 eye = side == runtime::ZU_SIDE_RIGHT ? chara.rEyeCentre : chara.lEyeCentre;
        const runtime::Point2 besideNose = {
            eye.x + 0.5f * (chara.mouthCentre.x - eye.x), eye.y + 0.5f * (chara.mouthCentre.y - eye.y)};
        const AreaLuminance cheek = e2e::luminanceIn(closed, kLidFrameSide, areaAround(besideNose, lid, kLidFrameSide));
        const e2e::LidSkin shutLid = e2e::closedLidSkin(closed, kLidFrameSide, chara, side);
        const AreaLuminance& shut = shutLid.luminance;
        const int drop = (lid.bottom - lid.top) * 3 / 2 + 4;
        const Area underEye = {lid.left, lid.top + drop, lid.right, lid.bottom + drop};
        const AreaLuminance below = e2e::luminanceIn(open, kLidFrameSide, underEye);
        // Flat dark ovals were 0.66 to 0.78 as light as the cheek.
        EXPECT_GE(shut.mean, 0.8 * cheek.mean)
            << "the closed lid's luminance " << shut.mean << ", the cheek's beside the nose " << cheek.mean;
        // A flat painted lid changed 0.47 to 0.6 times as much from column to
        // column as the skin below the eye; skin dragged down the lid into
        // streaks changed 1.4 to 2 times as much.
        EXPECT_GE(shut.across, 0.58 * below.across)
            << "the closed lid changes by " << shut.across << " per pixel across it, the skin below the eye by "
            << below.across;
        EXPECT_LE(shut.across, 1.1 * below.across)
            << "the closed lid changes by " << shut.across << " per pixel across it, the skin below the eye by "
            << below.across;
        // Lids coloured by the photo's eye make-up, a dull red on a cream
        // face, lay 5.4 to 8.3 from the skin below the eye; lids that read as
        // skin 1.5 to 3.7.
        const double hueDistance = shutLid.chroma.distanceTo(e2e::chromaIn(open, kLidFrameSide, underEye));
        EXPECT_LE(hueDistance, kSkinHueDistance)
            << "the closed lid's hue and saturation lie " << hueDistance << " from the skin below the eye";
        // A lid drawn over the skin above the open eye as well changed it by
        // 25 to 28 luminance levels on the make-up, 4 to 12 on the others
        // (a tenth to three tenths of the eye's height above its line).
        const runtime::EyeContour contour = runtime::eyeContourOf(chara, side);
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
    [](const ::testing::TestParamInfo<LidCase>& info) {
        std::string name = info.param.photo;
        name = name.substr(0, name.find('.'));
        name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
        return name;
    });

} // namespace
