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

class FaceOutline : public e2e::PhotoFace { };

// A head turned against a plain cream wall, with a full beard: the side of
// the outline toward the wall mirrored the other side about the eyes' middle
// and lay half an eye distance out in the wall, where every skin layer then
// drew its edge and eye shading. A level face against a busy background is
// the control: its outline already follows both sides.
TEST_F(FaceOutline, FollowsTheFaceEdgeOnTheSideTowardAPlainWall)
{
    const struct {
        const char* photo;
        // Reference jaw points checked (0 to 2 on the smaller x side, 14 to 16
        // on the larger).
        std::vector<int> jaw;
    } cases[] = {
        {"bearded_turned.jpg", {14, 15, 16}},
        {"astronaut.png", {0, 1, 2, 14, 15, 16}},
    };
    // How far the crossing may lie outside the point (over what lies beside
    // the head) and inside it (a little less of the face covered), in eye
    // distances.
    constexpr float kOutside = 0.15f;
    constexpr float kInside = 0.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        const std::string name = c.photo;
        const std::string landmarks = name.substr(0, name.rfind('.')) + ".landmarks.txt";
        facegen::Photo photo;
        facegen::PhotoPoint points[3];
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(name), photo, error)) << error;
        ASSERT_TRUE(e2e::readKeyPoints(landmarks, points));
        const std::vector<facegen::PhotoPoint> reference = e2e::readReferencePoints(landmarks);
        ASSERT_EQ(reference.size(), 68u);
        runtime::FaceChara chara;
        ASSERT_TRUE(charaOf(photo, points, chara));

        const e2e::TextureToPhoto toPhoto(chara, points[0], points[1]);
        const runtime::CharaSegment& jaw = chara.segment[runtime::CHARA_FACE_OUTLINE];
        ASSERT_GE(jaw.num, 3);
        std::vector<facegen::PhotoPoint> outline;
        for (int k = 0; k < jaw.num; ++k)
            outline.push_back(toPhoto(jaw.points[k]));
        const float eyeDistance = std::hypot(points[0].x - points[1].x, points[0].y - points[1].y);
        for (const int j : c.jaw) {
            const facegen::PhotoPoint p = reference[size_t(j)];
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

} // namespace
