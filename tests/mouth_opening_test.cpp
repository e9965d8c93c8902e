// The mouth opens where the lips are: each photo is made into a face as the
// application makes it (the eyes and mouth its detection finds) and drawn
// screaming over pure green, so that the opening shows the green behind the
// face. Measured against the photo's own lips (the reference points, or
// where the reference engines misplaced them, points marked by hand) as the
// expression moved them, the opening must lie between the mouth's corners,
// and its top must be the upper lip: on a bearded face under glasses the
// lips stayed shut and the mouth opened below them, teeth on the goatee,
// and on a turned head the opening was cut into the cheek beside the lips.

#include "runtime/lib/face_grid.h"
#include "runtime/platform/face_player.h"
#include "tests/photo_face_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using e2e::Bytes;

constexpr int kMouthFrameSide = 512;
// The first horror expression, a scream.
constexpr int32_t kScreamWeightIndex = 16;

struct MouthCase {
    const char* photo;
    const char* landmarks;
    const char* what;
    // Where the reference engines misplaced the lips, the photo's lips marked
    // by hand (photo pixels): the left and right corners and the upper lip's
    // lower edge at a quarter, half and three quarters of the way; empty:
    // the landmarks' points 48, 54 and 61 to 63.
    std::vector<facegen::PhotoPoint> lips = {};
};

void PrintTo(const MouthCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

// Where the drawing put a point of the face (normalised, y up): the face
// grid's vertices as the frame's expression moved them, bilinear within the
// point's cell.
runtime::Point2 movedPoint(const runtime::FaceModel* face, runtime::Point2 p)
{
    const runtime::FaceGrid& grid = runtime::faceGrid;
    const int32_t j = runtime::getXIndex(std::clamp(p.x, 0.0f, 1.0f));
    const int32_t i = runtime::getYIndex(std::clamp(p.y, 0.0f, 1.0f));
    const float s = (p.x - grid.columnPositions[j]) / (grid.columnPositions[j + 1] - grid.columnPositions[j]);
    const float t = (p.y - grid.rowPositions[i]) / (grid.rowPositions[i + 1] - grid.rowPositions[i]);
    const auto at = [&](int32_t r, int32_t c, int k) {
        return face->curVertices[3 * (r * (grid.columns + 1) + c) + k];
    };
    runtime::Point2 moved{};
    for (int k = 0; k < 2; ++k) {
        const float v = (1 - s) * (1 - t) * at(i, j, k) + s * (1 - t) * at(i, j + 1, k) +
            (1 - s) * t * at(i + 1, j, k) + s * t * at(i + 1, j + 1, k);
        (k == 0 ? moved.x : moved.y) = v;
    }
    return moved;
}

class MouthOpening : public e2e::PhotoFace, public ::testing::WithParamInterface<MouthCase> { };

TEST_P(MouthOpening, LiesBetweenTheLips)
{
    const MouthCase& c = GetParam();
    std::vector<facegen::PhotoPoint> lips = c.lips;
    if (lips.empty()) {
        const auto reference = e2e::readReferencePoints(c.landmarks);
        ASSERT_EQ(reference.size(), 68u);
        lips = {reference[48], reference[54], reference[61], reference[62], reference[63]};
    }
    ASSERT_EQ(lips.size(), 5u);

    // The face screaming, and where the drawing moved the lips' points to
    // (frame pixels, top row first).
    Bytes scream;
    std::vector<runtime::Point2> moved;
    float eyeDistance = 0;
    e2e::PhotoToTexture toTexture;
    drawDetected(
        c.photo, kMouthFrameSide,
        [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            // As the face player shows a face: the head carries the face
            // around the eyes and the mouth.
            runtime::maskEyesAndMouth(face);
            std::vector<float> weights(face->expressionCount, 0.0f);
            weights[kScreamWeightIndex] = 1.0f;
            runtime::zuSetExpressionWeights(face, weights.data());
            scream = draw(view, face, kMouthFrameSide);
            for (const facegen::PhotoPoint p : lips) {
                const runtime::Point2 q = movedPoint(face, toTexture(p));
                moved.push_back({q.x * kMouthFrameSide, (1 - q.y) * kMouthFrameSide});
            }
            eyeDistance = (face->chara.rEyeCentre.x - face->chara.lEyeCentre.x) * kMouthFrameSide;
        },
        &toTexture);
    ASSERT_FALSE(scream.empty());
    ASSERT_EQ(moved.size(), 5u);

    // Along the line from the left corner to the right one (s, 0 to 1) and
    // down across it (d, in eye distances).
    const runtime::Point2 left = moved[0], right = moved[1];
    const double ax = right.x - left.x, ay = right.y - left.y, width = std::hypot(ax, ay);
    const auto along = [&](double x, double y) { return ((x - left.x) * ax + (y - left.y) * ay) / (width * width); };
    const auto down = [&](double x, double y) { return ((y - left.y) * ax - (x - left.x) * ay) / width / eyeDistance; };
    double upperLip = 0;
    for (int k = 2; k < 5; ++k)
        upperLip += down(moved[k].x, moved[k].y) / 3;

    // The opening's pixels: the green behind the face, near the mouth.
    constexpr int kColumns = 20;
    std::vector<double> top(kColumns, 1e9);
    int opening = 0, beside = 0;
    for (int y = 0; y < kMouthFrameSide; ++y) {
        for (int x = 0; x < kMouthFrameSide; ++x) {
            const uint8_t* p = &scream[(size_t(y) * kMouthFrameSide + x) * 4];
            if (!(p[1] > 200 && p[0] < 60 && p[2] < 60))
                continue;
            const double s = along(x + 0.5, y + 0.5), d = down(x + 0.5, y + 0.5);
            if (s < -0.5 || s > 1.5 || d < upperLip - 0.4 || d > upperLip + 1.0)
                continue;
            ++opening;
            beside += s < -0.08 || s > 1.08 ? 1 : 0;
            if (s >= 0.3 && s < 0.7) {
                const int column = std::min(kColumns - 1, int((s - 0.3) / 0.4 * kColumns));
                top[column] = std::min(top[column], d);
            }
        }
    }
    ASSERT_GT(opening, 200) << "the screaming mouth shows no opening";
    const double share = double(beside) / opening;
    EXPECT_LE(share, 0.02) << beside << " of the opening's " << opening << " pixels lie beside the mouth's corners";
    // The opening's top, along the middle of the mouth, follows the upper
    // lip's lower edge (as the expression moved it): a little below it, its
    // height even. The opening that bent down into a V below the lips on one
    // side had a top 0.2 eye distances lower there than elsewhere.
    std::sort(top.begin(), top.end());
    const double middleTop = top[kColumns / 2] - upperLip, spread = top.back() - top.front();
    EXPECT_GE(middleTop, -0.05) << "the opening's top lies " << -middleTop
                                << " eye distances above the upper lip's edge";
    EXPECT_LE(middleTop, 0.18) << "the opening's top lies " << middleTop
                               << " eye distances below the upper lip's lower edge";
    EXPECT_LE(spread, 0.12) << "the opening's top rises and falls by " << spread
                            << " eye distances along the middle of the mouth";
}

INSTANTIATE_TEST_SUITE_P(Photos, MouthOpening,
    ::testing::Values(
        // The reference engines put this face's lips on its goatee; these
        // are the photo's lips, marked by hand.
        MouthCase{"glasses_goatee.jpg", "glasses_goatee.landmarks.txt", "glasses, moustache and goatee",
            {{180, 219}, {233, 216}, {194, 218}, {207, 218}, {220, 217}}},
        MouthCase{"eva.jpg", "eva.landmarks.txt", "tilted 16 degrees"},
        MouthCase{"side_lit.jpg", "side_lit.landmarks.txt", "level, a beard"}),
    e2e::photoCaseName<MouthCase>);

} // namespace
