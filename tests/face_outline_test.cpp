// The face's outline as a face package carries it: the skin layers are laid
// out between its sides, so where it runs off the face they are drawn on
// what lies beside the head. Measured against the photo's reference jaw
// points at the rows from the eyes down: at each, the outline's crossing on
// that side must lie near the point, and above all not out beside it.

#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// The x where a closed outline (photo pixels) crosses row y, outermost on
// the side `larger` says (the larger x or the smaller).
std::optional<float> crossingAt(const std::vector<facegen::PhotoPoint>& outline, float y, bool larger)
{
    std::optional<float> found;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const facegen::PhotoPoint a = outline[j], b = outline[i];
        if ((a.y - y) * (b.y - y) > 0 || a.y == b.y)
            continue;
        const float x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (!found || (larger ? x > *found : x < *found))
            found = x;
    }
    return found;
}

// A test photo with its eyes and mouth and its 68 reference points.
struct TestPhoto {
    facegen::Photo photo;
    facegen::PhotoPoint points[3];
    std::vector<facegen::PhotoPoint> reference;
};

void loadTestPhoto(const std::string& name, TestPhoto& t)
{
    const std::string landmarks = name.substr(0, name.rfind('.')) + ".landmarks.txt";
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(name), t.photo, error)) << error;
    ASSERT_TRUE(e2e::readKeyPoints(landmarks, t.points));
    t.reference = e2e::readReferencePoints(landmarks);
    ASSERT_EQ(t.reference.size(), 68u);
}

class FaceOutline : public e2e::PhotoFace { };

using e2e::Bytes;

// The far side of a turned head, from below the eyes down to the chin: the
// side search mirrored the near side about the eyes' middle, so the outline
// lay out beside the profile, where every skin layer then drew its edge and
// eye shading. Against a plain cream wall (a full beard) it lay half an eye
// distance out in the wall; against dark hair and leaves 0.2 to 0.5 out, and
// against a bright street 0.3 to 0.7 out (sunglasses: the rows behind the
// lens are left out). A level face against a busy background is the
// control: its outline already follows both sides and must stay.
TEST_F(FaceOutline, FollowsTheProfileOnATurnedHeadsFarSide)
{
    const struct {
        const char* photo;
        // Reference jaw points checked (0 to 2 on the smaller x side, 14 to 16
        // on the larger).
        std::vector<int> jaw;
    } cases[] = {
        {"bearded_turned.jpg", {14, 15, 16}},
        {"turned_head.jpg", {10, 11, 12, 13, 14, 15}},
        {"sunglasses_turned.jpg", {2, 3, 4, 5}},
        {"astronaut.png", {0, 1, 2, 14, 15, 16}},
    };
    // How far the crossing may lie outside the point (over what lies beside
    // the head) and inside it (a little less of the face covered), in eye
    // distances.
    constexpr float kOutside = 0.15f;
    constexpr float kInside = 0.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        TestPhoto t;
        ASSERT_NO_FATAL_FAILURE(loadTestPhoto(c.photo, t));
        const facegen::PhotoPoint* points = t.points;
        runtime::FaceChara chara;
        ASSERT_TRUE(charaOf(t.photo, points, chara));

        const e2e::TextureToPhoto toPhoto(chara, points[0], points[1]);
        const runtime::CharaSegment& jaw = chara.segment[runtime::CHARA_FACE_OUTLINE];
        ASSERT_GE(jaw.num, 3);
        std::vector<facegen::PhotoPoint> outline;
        for (int k = 0; k < jaw.num; ++k)
            outline.push_back(toPhoto(jaw.points[k]));
        const float eyeDistance = std::hypot(points[0].x - points[1].x, points[0].y - points[1].y);
        for (const int j : c.jaw) {
            const facegen::PhotoPoint p = t.reference[size_t(j)];
            const bool larger = j > 8;
            const std::optional<float> x = crossingAt(outline, p.y, larger);
            ASSERT_TRUE(x) << "the outline does not reach the row of jaw point " << j;
            const float outward = (larger ? *x - p.x : p.x - *x) / eyeDistance;
            EXPECT_TRUE(outward <= kOutside && outward >= -kInside)
                << "jaw point " << j << " at " << p.x << ", " << p.y << ": the outline crosses its row at " << *x
                << ", " << outward << " eye distances " << (outward > 0 ? "outside" : "inside");
        }
    }
}

// The same turned head against its plain cream wall, as the face's mask
// covers it: what the mask covers moves with the face in every expression
// and shuffle, so where it reaches out over the wall the wall moves too. The
// head's outline lay half an eye distance out in the wall at the eyes'
// level, and the mask 0.37 to 0.55 eye distances beyond the reference jaw
// points from the cheek up to the eyes. There the mask (the face texture's
// alpha, half opaque) must now end at the face, where it fades in a little
// inside the outline, and must not cut deep into it; in the eyes' rows it
// stays out some way, over the far eye drawn behind the face. On the near
// side the outline lay in front of the ear and the mask ended 0.25 to 0.43
// eye distances inside the reference points, cutting through the cheek and
// beard; it must now reach them and may cover the ear behind them. The level
// face is the control: beside her cheeks the mask rightly covers her hair.
TEST_F(FaceOutline, TheMaskEndsAtTheHeadBesideAPlainWall)
{
    const struct {
        const char* photo;
        std::vector<int> jaw;
        // How far beyond the points the mask may reach, in eye distances.
        float outside;
    } cases[] = {
        {"bearded_turned.jpg", {13, 14, 15}, 0.1f},
        {"bearded_turned.jpg", {16}, 0.35f},
        {"bearded_turned.jpg", {0, 1, 2, 3}, 0.45f},
        {"astronaut.png", {0, 1, 2, 14, 15, 16}, 0.3f},
    };
    // How far inside the points the mask may end.
    constexpr float kInside = 0.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        TestPhoto t;
        ASSERT_NO_FATAL_FAILURE(loadTestPhoto(c.photo, t));
        const facegen::PhotoPoint* points = t.points;
        const Bytes package = packageOf(t.photo, points);
        ASSERT_FALSE(package.empty());
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(runtime::faceAlphaMask, nullptr);
        const int side = runtime::faceAlphaMaskSide;
        const e2e::TextureToPhoto toPhoto(face->chara, points[0], points[1]);
        const auto opaqueAt = [&](facegen::PhotoPoint p) {
            const runtime::Point2 t = toPhoto.toTexture(p);
            const int x = int(t.x * side), y = int(t.y * side);
            return x >= 0 && y >= 0 && x < side && y < side && runtime::faceAlphaMask[size_t(y) * side + x] >= 128;
        };
        const float eyeDistance = std::hypot(points[0].x - points[1].x, points[0].y - points[1].y);
        for (const int j : c.jaw) {
            const facegen::PhotoPoint p = t.reference[size_t(j)];
            const float outwardSign = j > 8 ? 1.0f : -1.0f;
            // In from an eye distance beyond the point to the mask's edge.
            float outward = -1.0f;
            for (int k = 100; k >= -50 && outward < -0.5f; --k) {
                if (opaqueAt({p.x + outwardSign * 0.01f * float(k) * eyeDistance, p.y}))
                    outward = 0.01f * float(k);
            }
            EXPECT_TRUE(outward <= c.outside && outward >= -kInside)
                << "jaw point " << j << " at " << p.x << ", " << p.y << ": the mask ends " << outward
                << " eye distances " << (outward > 0 ? "outside" : "inside");
        }
        release(face);
    }
}

} // namespace
