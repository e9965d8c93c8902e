// Closed lids on everyday photos: eye make-up, deep-set eyes in shadow,
// glasses and a plain face, each made into a face as the application makes
// it and drawn with both lids closed. A closed lid must read as lid skin: as
// light as the face's skin beside the nose, in the skin's colour and with
// that skin's fine grain, not a flat dark oval over each eye (which looks
// like goggles) nor a patch coloured by the eye make-up, and without the
// skin above it dragged down into streaks.

#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

namespace {

using e2e::Area;
using e2e::AreaLuminance;
using e2e::Bytes;

constexpr int kLidFrameSide = 768;
// How far a closed lid's hue and saturation (CIELAB a*, b*) may lie from the
// open face's skin below the eye.
constexpr double kSkinHueDistance = 4.5;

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
        const AreaLuminance shut = e2e::luminanceIn(closed, kLidFrameSide, e2e::lidSkinArea(lid));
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
        const double hueDistance = e2e::chromaIn(closed, kLidFrameSide, e2e::lidSkinArea(lid))
                                       .distanceTo(e2e::chromaIn(open, kLidFrameSide, underEye));
        EXPECT_LE(hueDistance, kSkinHueDistance)
            << "the closed lid's hue and saturation lie " << hueDistance << " from the skin below the eye";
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
