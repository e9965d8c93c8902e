// Both eyes of a face come alive, whatever light the photo was taken in:
// each photo is made into a face as the application makes it (the eyes and
// mouth its detection finds) and drawn with the lids open and closed. Each
// eye is drawn (none is taken for an eye behind dark lenses), and a closed
// lid covers each opening: an eye in the
// shadow of a face lit from one side was taken for an eye behind dark lenses,
// kept the photo's own open eye, and the face winked with one eye and looked
// around with the other. Eyes behind sunglasses that mirror the sky are
// hidden: they stay the photo's glass, open or closed (an eyeball was cut
// through each lens and a grey slab covered it when closed).

#include "tests/photo_face_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using e2e::Bytes;
using e2e::DrawnFace;

constexpr int kEyeFrameSide = 768;
// A pixel counts as changed when its luminance moves by more than this.
constexpr double kChanged = 6.0;

// The frame pixels (top row first) inside an eye's opening: between a
// quarter and three quarters of the way from its upper line to its lower
// one, along the middle three fifths of its length.
std::vector<std::pair<int, int>> openingPixels(const runtime::FaceChara& chara, int32_t side, int frameSide)
{
    const runtime::EyeContour eye = runtime::eyeContourOf(chara, side);
    std::set<std::pair<int, int>> pixels;
    const float width = std::abs(eye.upper[eye.n - 1].x - eye.upper[0].x) * float(frameSide);
    const int steps = std::max(8, int(width));
    for (int k = 0; k <= steps; ++k) {
        const float place = (0.2f + 0.6f * float(k) / float(steps)) * float(eye.n - 1);
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        const float t = place - float(j);
        for (float f = 0.25f; f <= 0.751f; f += 0.05f) {
            const runtime::Point2 a = eye.between(j, f), b = eye.between(j + 1, f);
            const float x = (a.x + t * (b.x - a.x)) * float(frameSide);
            const float y = (1 - (a.y + t * (b.y - a.y))) * float(frameSide);
            pixels.insert({std::clamp(int(x), 0, frameSide - 1), std::clamp(int(y), 0, frameSide - 1)});
        }
    }
    return {pixels.begin(), pixels.end()};
}

double lumaAt(const Bytes& frame, int side, std::pair<int, int> pixel)
{
    const uint8_t* p = &frame[(size_t(pixel.second) * side + pixel.first) * 4];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The share of the pixels where `test` holds.
template<typename Test>
double shareOf(const std::vector<std::pair<int, int>>& pixels, Test test)
{
    const auto count = std::count_if(pixels.begin(), pixels.end(), test);
    return pixels.empty() ? 0.0 : double(count) / double(pixels.size());
}

struct EyeCase {
    const char* photo;
    const char* what;
    bool behindLenses;
};

void PrintTo(const EyeCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class LiveEyes : public e2e::PhotoFace, public ::testing::WithParamInterface<EyeCase> { };

TEST_P(LiveEyes, BothEyesAreDrawnAndCloseUnlessBehindLenses)
{
    const EyeCase& c = GetParam();
    DrawnFace drawn;
    ASSERT_NO_FATAL_FAILURE(drawOpenAndClosed(c.photo, kEyeFrameSide, drawn));
    for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
        SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
        // An eye behind lenses keeps the photo's glass and is never drawn.
        EXPECT_EQ(drawn.eyeHidden[side], c.behindLenses ? 1 : 0);
        // Closed, the lid covers the opening: nearly every pixel there shows
        // something other than the open eye (0.9 and more on the photos; an
        // eye left open shows none). Behind lenses nothing changes there.
        const auto pixels = openingPixels(drawn.chara, side, kEyeFrameSide);
        ASSERT_GT(pixels.size(), 50u);
        const double covered = shareOf(pixels, [&](auto p) {
            return std::abs(lumaAt(drawn.closed, kEyeFrameSide, p) - lumaAt(drawn.open, kEyeFrameSide, p)) > kChanged;
        });
        if (c.behindLenses)
            EXPECT_LE(covered, 0.05) << "the closed lid covers " << covered << " of the lens";
        else
            EXPECT_GE(covered, 0.8) << "the closed lid covers " << covered << " of the opening";
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, LiveEyes,
    ::testing::Values(EyeCase{"side_lit.jpg", "lit from one side, one eye in shadow", false},
        EyeCase{"astronaut.png", "evenly lit", false}, EyeCase{"glasses_goatee.jpg", "clear glasses", false},
        EyeCase{"sunglasses_turned.jpg", "sunglasses mirroring the sky", true}),
    e2e::photoCaseName<EyeCase>);

} // namespace
