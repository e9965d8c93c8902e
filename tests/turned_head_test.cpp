// A live face turning its head, as the animation director turns it (up to
// about 35 degrees each way): the head is carried over the still picture
// around it, so what lies between them must give way smoothly. Measured
// against the face at rest beside the head's outline, on both cheeks: the
// turn may not fold the picture over itself into a hard cut-out edge there,
// nor stretch the cheek and what lies beyond it into horizontal streaks.
// And a photo of a head turned well away keeps its far eye on the photo's
// own eye, inside the face, not a frontal eye's outline on the cheek beside
// it, and its jaw drops with its chin when the mouth opens.

#include "runtime/lib/face_grid.h"
#include "runtime/platform/face_player.h"
#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using e2e::Bytes;
constexpr int kTurnFrameSide = 384;

double luma(const Bytes& frame, int x, int y)
{
    const uint8_t* p = &frame[(size_t(y) * kTurnFrameSide + x) * 4];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// What the frame shows in a band of rows beside one side of the head's
// outline: the median over the rows of each row's largest step between
// neighbours across, and the mean changes between neighbours across and
// down (a picture stretched sideways keeps the one and loses the other).
struct OutlineBand {
    double largestStep = 0;
    double across = 0;
    double down = 0;
};

// `columns` holds, for each frame row from `top`, the column of the head's
// outline at rest; the band reaches `reach` pixels to each side of it.
OutlineBand measureBand(const Bytes& frame, int top, const std::vector<int>& columns, int reach)
{
    OutlineBand band;
    std::vector<double> steps;
    int n = 0;
    for (size_t r = 0; r < columns.size(); ++r) {
        const int y = top + int(r);
        const int left = std::max(columns[r] - reach, 0);
        const int right = std::min(columns[r] + reach, kTurnFrameSide - 2);
        double largest = 0;
        for (int x = left; x < right; ++x, ++n) {
            const double across = std::abs(luma(frame, x + 1, y) - luma(frame, x, y));
            largest = std::max(largest, across);
            band.across += across;
            band.down += std::abs(luma(frame, x, y + 1) - luma(frame, x, y));
        }
        steps.push_back(largest);
    }
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    band.largestStep = steps[steps.size() / 2];
    band.across /= std::max(n, 1);
    band.down /= std::max(n, 1);
    return band;
}

class TurnedHead : public e2e::PhotoFace { };

TEST_F(TurnedHead, TheCheeksGiveWaySmoothlyWithoutCutOutEdgesOrStreaks)
{
    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kTurnFrameSide, kTurnFrameSide));
    for (const char* name : {"example_left", "astronaut"}) {
        SCOPED_TRACE(name);
        facegen::Photo photo;
        facegen::PhotoPoint points[3];
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(std::string(name) + ".png"), photo, error)) << error;
        ASSERT_TRUE(e2e::readKeyPoints(std::string(name) + ".landmarks.txt", points));
        const Bytes package = packageOf(photo, points);
        ASSERT_FALSE(package.empty());
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);
        // The head carries the face as far as the face player lets it.
        runtime::maskEyesAndMouth(face);
        runtime::photoEyesEnabled = 1;

        // The cheeks' rows, from halfway down the nose to the mouth, and in
        // each the head's outline on both sides (the face alpha's first and
        // last opaque pixels).
        const runtime::FaceChara& chara = face->chara;
        const float eyeY = 0.5f * (chara.rEyeCentre.y + chara.lEyeCentre.y);
        const int top = int((1 - 0.5f * (eyeY + chara.mouthCentre.y)) * kTurnFrameSide);
        const int bottom = int((1 - chara.mouthCentre.y) * kTurnFrameSide);
        ASSERT_GT(bottom - top, 8);
        const int side = runtime::faceAlphaMaskSide;
        std::vector<int> outline[2];
        for (int y = top; y < bottom; ++y) {
            const int row = int((1 - (y + 0.5) / kTurnFrameSide) * (side - 1) + 0.5);
            const uint8_t* alpha = runtime::faceAlphaMask + size_t(row) * side;
            int first = 0, last = side - 1;
            while (first < side - 1 && alpha[first] < 128)
                ++first;
            while (last > 0 && alpha[last] < 128)
                --last;
            ASSERT_LT(first, last) << "the head in row " << y;
            outline[0].push_back(first * kTurnFrameSide / side);
            outline[1].push_back(last * kTurnFrameSide / side);
        }
        // Far enough to hold the outline wherever the turn takes it.
        const int reach = kTurnFrameSide / 10;

        const auto drawTurned = [&](float yaw) {
            face->motion.headRotation[1] = yaw;
            return draw(view, face, kTurnFrameSide);
        };
        const Bytes rest = drawTurned(0);
        for (const float yaw : {-35.0f, -20.0f, 20.0f, 35.0f}) {
            const Bytes turned = drawTurned(yaw);
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(testing::Message() << "yaw " << yaw << (k == 0 ? ", left cheek" : ", right cheek"));
                const OutlineBand still = measureBand(rest, top, outline[k], reach);
                const OutlineBand moved = measureBand(turned, top, outline[k], reach);
                // A picture folded over itself ends in a cut: a step across
                // it 3.7 to 4.1 times the photo's own outline's, where a
                // picture that gives way smoothly stays within 1.9 times.
                EXPECT_LE(moved.largestStep, 2.5 * still.largestStep)
                    << "the largest step across the outline: " << moved.largestStep << " turned, " << still.largestStep
                    << " at rest";
                // Stretched sideways into streaks, the picture there changes
                // far less across than down: 0.42 to 0.45 times the rest
                // frame's share where the outline tore away from what lay
                // beside it, 0.54 or more where it gives way smoothly.
                EXPECT_GE(moved.across / moved.down, 0.5 * still.across / still.down)
                    << "changes across over down beside the outline: " << moved.across / moved.down << " turned, "
                    << still.across / still.down << " at rest";
            }
        }
        release(face);
        runtime::photoEyesEnabled = 0;
    }
}

struct FarEyeCase {
    const char* photo;
    const char* landmarks;
    const char* what;
};

void PrintTo(const FarEyeCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class FittedEyes : public e2e::PhotoFace, public ::testing::WithParamInterface<FarEyeCase> { };

// Each eye's fitted opening (the fine contour the lids and the drawn eye
// follow), in the photo, lies on the photo's own eye (the reference points'
// eye outline widened by 0.1 eye distances): at most a tenth of the opening
// beyond it. The far eye of a head turned away was fitted a frontal eye's
// size around a point low and toward the nose: 0.43 of its opening lay on
// the cheek and the nose's side.
TEST_P(FittedEyes, OpenOnThePhotosOwnEyes)
{
    const FarEyeCase& c = GetParam();
    const auto reference = e2e::readReferencePoints(c.landmarks);
    ASSERT_EQ(reference.size(), 68u);
    runtime::FaceChara chara{};
    e2e::PhotoToTexture toTexture;
    drawDetected(
        c.photo, 64, [&](runtime::test::OffscreenView&, runtime::FaceModel* face) { chara = face->chara; }, &toTexture);
    const std::vector<facegen::PhotoPoint> eyes[2] = {
        std::vector<facegen::PhotoPoint>(reference.begin() + 36, reference.begin() + 42),
        std::vector<facegen::PhotoPoint>(reference.begin() + 42, reference.begin() + 48)};
    const auto centreOf = [](const std::vector<facegen::PhotoPoint>& points) {
        facegen::PhotoPoint m{0, 0};
        for (const facegen::PhotoPoint p : points) {
            m.x += p.x / float(points.size());
            m.y += p.y / float(points.size());
        }
        return m;
    };
    const facegen::PhotoPoint centres[2] = {centreOf(eyes[0]), centreOf(eyes[1])};
    const double eyeDistance = std::hypot(centres[1].x - centres[0].x, centres[1].y - centres[0].y);
    const double margin = 0.1 * eyeDistance;
    const auto beyondEye = [&](const std::vector<facegen::PhotoPoint>& eye, facegen::PhotoPoint p) {
        return !e2e::insidePolygon(eye, p) && e2e::distanceToPolygon(eye, p) > margin;
    };

    for (const runtime::CharaSegment* fine : {&chara.rEyeFine, &chara.lEyeFine}) {
        // The fitted opening as a photo polygon: the upper line, then the
        // lower one back.
        const int n = fine->num / 2;
        std::vector<facegen::PhotoPoint> opening;
        for (int k = 0; k < n; ++k)
            opening.push_back(toTexture.photoPoint(fine->points[k]));
        for (int k = 2 * n - 1; k >= n; --k)
            opening.push_back(toTexture.photoPoint(fine->points[k]));
        const facegen::PhotoPoint m = centreOf(opening);
        const int which =
            std::hypot(m.x - centres[0].x, m.y - centres[0].y) < std::hypot(m.x - centres[1].x, m.y - centres[1].y) ? 0
                                                                                                                    : 1;
        SCOPED_TRACE(which == 0 ? "the eye with the smaller x" : "the eye with the larger x");
        const auto [left, right, top, bottom] = e2e::boundsOf(opening);
        int all = 0, beyond = 0;
        for (float y = top; y <= bottom; y += 0.25f) {
            for (float x = left; x <= right; x += 0.25f) {
                if (!e2e::insidePolygon(opening, {x, y}))
                    continue;
                ++all;
                beyond += beyondEye(eyes[which], {x, y}) ? 1 : 0;
            }
        }
        ASSERT_GT(all, 0) << "the fitted eye has no opening";
        const double share = double(beyond) / all;
        EXPECT_LE(share, 0.1) << share << " of the fitted eye's opening lies off the photo's eye";
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, FittedEyes,
    ::testing::Values(FarEyeCase{"turned_head.jpg", "turned_head.landmarks.txt", "head turned well away"},
        FarEyeCase{"side_lit.jpg", "side_lit.landmarks.txt", "level, lit from one side"},
        FarEyeCase{"eva.jpg", "eva.landmarks.txt", "tilted 16 degrees"}),
    e2e::photoCaseName<FarEyeCase>);

struct JawCase {
    const char* photo;
    const char* what;
};

void PrintTo(const JawCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

class OpenJaw : public e2e::PhotoFace, public ::testing::WithParamInterface<JawCase> { };

// How far an expression's field moves the face (buffer 0) down at a texture
// point, between the grid's vertices.
float dropAt(const float* field, runtime::Point2 p)
{
    const runtime::FaceGrid& grid = runtime::faceGrid;
    const int32_t j = runtime::getXIndex(std::clamp(p.x, 0.0f, 1.0f));
    const int32_t i = runtime::getYIndex(std::clamp(p.y, 0.0f, 1.0f));
    const float fx = (p.x - grid.columnPositions[j]) / (grid.columnPositions[j + 1] - grid.columnPositions[j]);
    const float fy = (p.y - grid.rowPositions[i]) / (grid.rowPositions[i + 1] - grid.rowPositions[i]);
    const auto dy = [&](int32_t row, int32_t column) {
        return -field[(size_t(row) * (grid.columns + 1) + column) * runtime::kDeltaFloatsPerVertex + 1];
    };
    const float top = dy(i, j) + std::clamp(fx, 0.0f, 1.0f) * (dy(i, j + 1) - dy(i, j));
    const float bottom = dy(i + 1, j) + std::clamp(fx, 0.0f, 1.0f) * (dy(i + 1, j + 1) - dy(i + 1, j));
    return top + std::clamp(fy, 0.0f, 1.0f) * (bottom - top);
}

// An opening mouth drops the chin, and the jaw beside it swings down with it
// about the ears: 0.8 eye distances along the face outline from the chin,
// toward either ear, the jaw drops at least half as far as the chin. The
// chin dropped as a block (the scream's 0.28 to 0.35 of its drop there on a
// turned head) hung below the jaw line beside it as a pale band.
TEST_P(OpenJaw, TheJawDropsWithTheChin)
{
    drawDetected(GetParam().photo, 64, [&](runtime::test::OffscreenView&, runtime::FaceModel* face) {
        const runtime::FaceChara& chara = face->chara;
        const runtime::CharaSegment& outline = chara.segment[runtime::CHARA_FACE_OUTLINE];
        ASSERT_GE(outline.num, 6);
        const float eyeDistance =
            std::hypot(chara.rEyeCentre.x - chara.lEyeCentre.x, chara.rEyeCentre.y - chara.lEyeCentre.y);
        // The closed outline at steps of a hundredth of the eye distance.
        std::vector<runtime::Point2> path;
        for (int k = 0; k < outline.num; ++k) {
            const runtime::Point2 a = outline.points[k], b = outline.points[(k + 1) % outline.num];
            const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) / (0.01f * eyeDistance)));
            for (int i = 0; i < steps; ++i)
                path.push_back(
                    {a.x + (b.x - a.x) * float(i) / float(steps), a.y + (b.y - a.y) * float(i) / float(steps)});
        }
        const int n = int(path.size());
        for (const int expression : {16, 18}) {
            SCOPED_TRACE(testing::Message() << "expression " << expression);
            const float* field = face->expressions.deltas[expression];
            std::vector<float> drops;
            for (const runtime::Point2 p : path)
                drops.push_back(dropAt(field, p));
            // The chin: where the outline drops furthest.
            const int chin = int(std::max_element(drops.begin(), drops.end()) - drops.begin());
            ASSERT_GT(drops[chin], 0.05f * eyeDistance) << "the chin drops";
            for (const int step : {-1, 1}) {
                // 0.8 eye distances along the outline from the chin.
                float length = 0;
                int k = chin;
                while (length < 0.8f * eyeDistance) {
                    const int next = (k + step + n) % n;
                    length += std::hypot(path[next].x - path[k].x, path[next].y - path[k].y);
                    k = next;
                }
                const float share = drops[k] / drops[chin];
                EXPECT_GE(share, 0.4f) << (step < 0 ? "toward the ear before the chin in the outline"
                                                    : "toward the ear after the chin in the outline")
                                       << ": the jaw drops " << share << " of the chin's drop";
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Photos, OpenJaw,
    ::testing::Values(JawCase{"turned_head.jpg", "head turned well away"}, JawCase{"side_lit.jpg", "level, frontal"},
        JawCase{"eva.jpg", "tilted 16 degrees"}, JawCase{"bearded_turned.jpg", "bearded, turned a little"}),
    e2e::photoCaseName<JawCase>);

} // namespace
