// A head tilted in its photo: a level test photo turned by 0, 10, 16 and 20
// degrees, each made into a face as the application makes it (the point
// editor's first framing, the synthesis with a fixed seed) and drawn with the
// bundle's horror table. Screaming, the open mouth is a hole in the face; the
// teeth item behind it must lie along the mouth's own line, so that the upper
// teeth hang from the upper lip over the whole open mouth and show nowhere
// outside it, at every tilt as on the level photo. With the lids closed, the
// lid must be smooth skin rather than the skin above it dragged down into
// streaks. On smiling photos, the photo's upper teeth stay with the face as
// the mouth opens.

#include "engine/synthesis/face_data_prm_reader.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/image_formats.h"
#include "tests/photo_face_fixture.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::Area;
using e2e::Bytes;
using e2e::kTeethMagenta;
constexpr int kTiltFrameSide = 384;
constexpr int32_t kScreamExpression = 16;

// The photo turned by `degrees` (counter-clockwise as seen) about `centre`,
// bilinear, the edge pixels repeated outside it; the points turned with it.
facegen::Photo turnedPhoto(
    const facegen::Photo& photo, double degrees, facegen::PhotoPoint centre, facegen::PhotoPoint points[3])
{
    const double a = degrees * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    facegen::Photo turned = photo;
    const auto at = [&](int x, int y, int k) {
        x = std::clamp(x, 0, photo.width - 1);
        y = std::clamp(y, 0, photo.height - 1);
        return double(photo.rgba[(size_t(y) * photo.width + x) * 4 + k]);
    };
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            // y grows downwards: turning counter-clockwise on screen.
            const double dx = x - centre.x, dy = y - centre.y;
            const double sx = centre.x + c * dx - s * dy, sy = centre.y + s * dx + c * dy;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int k = 0; k < 4; ++k) {
                const double v = (1 - fx) * (1 - fy) * at(x0, y0, k) + fx * (1 - fy) * at(x0 + 1, y0, k) +
                    (1 - fx) * fy * at(x0, y0 + 1, k) + fx * fy * at(x0 + 1, y0 + 1, k);
                turned.rgba[(size_t(y) * photo.width + x) * 4 + k] = uint8_t(std::lround(v));
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        const double dx = points[k].x - centre.x, dy = points[k].y - centre.y;
        points[k] = {float(centre.x + c * dx + s * dy), float(centre.y - s * dx + c * dy)};
    }
    return turned;
}

// Frames are drawn over pure green, which shows wherever the face is seen
// through: green standing above red and blue by `margin`.
bool seenThrough(const uint8_t* p, int margin)
{
    return int(p[1]) - std::max(int(p[0]), int(p[2])) > margin;
}

// A pixel that shows the teeth: magenta, alone or through the lip's soft
// edge, where the frame without them is not.
bool showsTeeth(const uint8_t* bare, const uint8_t* withTeeth)
{
    const uint8_t* p = withTeeth;
    return p[0] > 128 && p[2] > 128 && int(p[1]) < int(p[0]) - 64 && int(bare[1]) - int(p[1]) > 32;
}

struct MouthCount {
    int columns = 0;       // columns of the open mouth
    double leftTeeth = 0;  // mean height of the teeth seen below the upper lip in its left third (pixels)
    double rightTeeth = 0; // and in its right third
    int outside = 0;       // teeth pixels away from the open mouth
};

// Compares the frames without and with teeth (pixels, top row first) inside
// the box around the mouth.
MouthCount countMouth(const Bytes& bare, const Bytes& withTeeth, int left, int top, int right, int bottom)
{
    const auto at = [&](const Bytes& frame, int x, int y) { return &frame[(size_t(y) * kTiltFrameSide + x) * 4]; };
    // The top of the open mouth in each column: the upper lip's edge.
    std::vector<int> lipEdge(kTiltFrameSide, -1);
    int first = right, last = left;
    for (int x = left; x < right; ++x) {
        for (int y = top; y < bottom && lipEdge[x] < 0; ++y) {
            if (seenThrough(at(bare, x, y), 64)) {
                lipEdge[x] = y;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    MouthCount count;
    count.columns = last - first + 1;
    // The teeth seen in a column: from the lip's soft edge down.
    const auto teethHeight = [&](int x) {
        int height = 0;
        for (int y = lipEdge[x]; y < bottom; ++y) {
            if (showsTeeth(at(bare, x, y), at(withTeeth, x, y)))
                ++height;
            else if (height > 0 || y > lipEdge[x] + 3)
                break;
        }
        return height;
    };
    const auto meanHeight = [&](int from, int to) {
        double sum = 0;
        int n = 0;
        for (int x = from; x < to; ++x) {
            if (lipEdge[x] >= 0) {
                sum += teethHeight(x);
                ++n;
            }
        }
        return n ? sum / n : 0.0;
    };
    const int third = count.columns / 3;
    count.leftTeeth = meanHeight(first, first + third);
    count.rightTeeth = meanHeight(last + 1 - third, last + 1);
    // The open mouth with its soft edge: anything the green tints.
    const auto nearMouth = [&](int x, int y) {
        for (int v = y - 2; v <= y + 2; ++v)
            for (int u = x - 2; u <= x + 2; ++u)
                if (u >= 0 && v >= 0 && u < kTiltFrameSide && v < kTiltFrameSide && seenThrough(at(bare, u, v), 2))
                    return true;
        return false;
    };
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count.outside += showsTeeth(at(bare, x, y), at(withTeeth, x, y)) && !nearMouth(x, y);
    return count;
}

class TiltedFace : public e2e::PhotoFace {
protected:
    void SetUp() override
    {
        PhotoFace::SetUp();
        usePhoto("example_left.png");
    }

    // The photo the faces are made of, and its reference points (the
    // landmarks file of the same name).
    void usePhoto(const std::string& name)
    {
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(name), photo, error)) << error;
        ASSERT_TRUE(e2e::readKeyPoints(name.substr(0, name.rfind('.')) + ".landmarks.txt", points)) << name;
    }

    // The photo turned by `degrees` made into a face package as the
    // application makes it.
    Bytes packageAt(double degrees)
    {
        facegen::PhotoPoint turnedPoints[3] = {points[0], points[1], points[2]};
        const facegen::PhotoPoint centre = {
            (points[0].x + points[1].x + points[2].x) / 3, (points[0].y + points[1].y + points[2].y) / 3};
        return packageOf(turnedPhoto(photo, degrees, centre, turnedPoints), turnedPoints);
    }

    facegen::Photo photo;
    facegen::PhotoPoint points[3];
};

TEST_F(TiltedFace, TheTeethStayInsideTheMouthOutlineAtEveryTilt)
{
    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kTiltFrameSide, kTiltFrameSide));
    for (const double degrees : {0.0, 10.0, 16.0, 20.0}) {
        SCOPED_TRACE(degrees);
        const Bytes package = packageAt(degrees);
        ASSERT_FALSE(package.empty());
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);

        float weights[runtime::kMaxFaceExpressions] = {};
        weights[kScreamExpression] = 1;
        runtime::zuSetExpressionWeights(face, weights);
        const auto draw = [&] { return TiltedFace::draw(view, face, kTiltFrameSide); };
        runtime::itemTextureTables = {};
        const Bytes bare = draw();

        wearTeeth();
        const Bytes withTeeth = draw();
        takeOffTeeth();

        // A box around the mouth, below the eye openings (which show the
        // green too, the photo eyes being off).
        const runtime::FaceChara& chara = face->chara;
        const float d = (chara.rEyeCentre.x - chara.lEyeCentre.x) * kTiltFrameSide;
        const int mx = int(chara.mouthCentre.x * kTiltFrameSide), my = int((1 - chara.mouthCentre.y) * kTiltFrameSide);
        const MouthCount count =
            countMouth(bare, withTeeth, mx - int(d), my - int(0.6f * d), mx + int(d), my + int(0.8f * d));
        release(face);

        ASSERT_GT(count.columns, 20) << "the scream opens the mouth";
        // A row of teeth across the mouth's line shows thick at one end and
        // thin or not at all at the other.
        const double thinner = std::min(count.leftTeeth, count.rightTeeth);
        const double thicker = std::max(count.leftTeeth, count.rightTeeth);
        EXPECT_GE(thinner, 0.7 * thicker) << "teeth seen below the lip: " << count.leftTeeth
                                          << " px in the left third, " << count.rightTeeth << " px in the right third";
        EXPECT_EQ(count.outside, 0) << "teeth pixels outside the open mouth";
    }
}

// Wearing teeth, the open mouth shows the teeth, the mouth's inside or the
// face, never what lies behind the face: not where the teeth pictures leave
// part of the opening uncovered, nor where a turned head carries the opening
// away from them (the face around the mouth follows the head as far as its
// own weight says, the teeth as far as the mouth centre's).
TEST_F(TiltedFace, AnOpenMouthWearingTeethShowsNothingBehindTheFace)
{
    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kTiltFrameSide, kTiltFrameSide));
    const struct {
        double tilt;
        float turn[3];
    } cases[] = {{0, {0, 0, 0}}, {16, {0, 0, 0}}, {0, {-20, -40, 15}}, {16, {10, 40, -15}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << ", turn " << c.turn[0] << ", " << c.turn[1] << ", "
                                        << c.turn[2]);
        const Bytes package = packageAt(c.tilt);
        ASSERT_FALSE(package.empty());
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);
        runtime::photoEyesEnabled = 1;
        float weights[runtime::kMaxFaceExpressions] = {};
        weights[kScreamExpression] = 1;
        runtime::zuSetExpressionWeights(face, weights);
        std::copy(std::begin(c.turn), std::end(c.turn), face->motion.headRotation);
        wearTeeth();
        const Bytes frame = draw(view, face, kTiltFrameSide);
        takeOffTeeth();

        // A box around the mouth where the frame shows it: the teeth row's
        // middle as posed (drawing units, -2 to 2 across the frame).
        const runtime::FaceChara& chara = face->chara;
        const float d = (chara.rEyeCentre.x - chara.lEyeCentre.x) * kTiltFrameSide;
        const int mx = int((runtime::teethAnchorPoints[0] + 2) / 4 * kTiltFrameSide);
        const int my = int((2 - runtime::teethAnchorPoints[1]) / 4 * kTiltFrameSide);
        release(face);
        runtime::photoEyesEnabled = 0;
        int behind = 0, firstX = 0, firstY = 0;
        for (int y = std::max(my - int(0.4f * d), 0); y < std::min(my + int(0.8f * d), kTiltFrameSide); ++y) {
            for (int x = std::max(mx - int(0.8f * d), 0); x < std::min(mx + int(0.8f * d), kTiltFrameSide); ++x) {
                if (seenThrough(&frame[(size_t(y) * kTiltFrameSide + x) * 4], 16) && behind++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
        EXPECT_EQ(behind, 0) << "pixels showing the green behind the face, the first at " << firstX << ", " << firstY
                             << " (mouth at " << mx << ", " << my << ")";
    }
}

TEST_F(TiltedFace, AClosedLidIsSmoothSkinWithoutStreaks)
{
    constexpr int kLidFrameSide = 768;
    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kLidFrameSide, kLidFrameSide));
    for (const double degrees : {0.0, 16.0}) {
        SCOPED_TRACE(degrees);
        const Bytes package = packageAt(degrees);
        ASSERT_FALSE(package.empty());
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);
        runtime::photoEyesEnabled = 1;
        const Bytes open = drawWithLids(view, face, kLidFrameSide, 0);
        const Bytes closed = drawWithLids(view, face, kLidFrameSide, 1);
        for (int32_t side : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            SCOPED_TRACE(side == runtime::ZU_SIDE_RIGHT ? "right eye" : "left eye");
            const Area lid = e2e::lidArea(face->chara, side, kLidFrameSide);
            ASSERT_GT(lid.right - lid.left, 10);
            ASSERT_GT(lid.bottom - lid.top, 4);
            // The open frame's skin: the cheek one and a half eye heights
            // below the eye.
            const int drop = (lid.bottom - lid.top) * 3 / 2 + 4;
            const e2e::AreaLuminance skin =
                e2e::luminanceIn(open, kLidFrameSide, {lid.left, lid.top + drop, lid.right, lid.bottom + drop});
            const e2e::AreaLuminance shut = e2e::closedLidSkin(closed, kLidFrameSide, face->chara, side).luminance;
            // Skin dragged down the lid runs in streaks, which show as changes
            // from column to column: the photo's skin stretched there changed
            // 1.4 to 2 times as much across it as the cheek. The lid's skin is
            // measured above its lash line: lashes are strokes across it by
            // design, and the lighter the lid, the more they stand out.
            EXPECT_LE(shut.across, 1.1 * skin.across)
                << "the closed lid changes by " << shut.across << " per pixel across it, the open face's skin by "
                << skin.across;
        }
        release(face);
        runtime::photoEyesEnabled = 0;
    }
}

// The photo's outer lip outline (the 68-point scheme's points 48 to 59).
std::vector<facegen::PhotoPoint> outerLips(const std::string& landmarks)
{
    const std::vector<facegen::PhotoPoint> all = e2e::readReferencePoints(landmarks);
    return all.empty() ? all : std::vector<facegen::PhotoPoint>(all.begin() + 48, all.begin() + 60);
}

// A smile that shows its upper teeth: the recognition's mouth line runs along
// the shadow under the upper lip, the teeth's top edge. As the mouth opens
// the photo's upper teeth must stay with the face and the opening show below
// them; cut along the line, the opening carried them down with the jaw and
// left a dark arch across the place where they were. Without a teeth item
// the opening shows the green behind the face: of the pixels that show the
// photo's teeth at rest (in a box around the mouth, brighter than the skin
// above the mouth and less red), few may show the green when screaming.
TEST_F(TiltedFace, ASmilesUpperTeethStayWithTheFaceAsTheMouthOpens)
{
    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kTiltFrameSide, kTiltFrameSide));
    for (const std::string name : {"astronaut.png", "salley_smile.jpg"}) {
        SCOPED_TRACE(name);
        usePhoto(name);
        const Bytes package = packageAt(0);
        ASSERT_FALSE(package.empty());
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);
        runtime::itemTextureTables = {};
        const Bytes rest = draw(view, face, kTiltFrameSide);
        float weights[runtime::kMaxFaceExpressions] = {};
        weights[kScreamExpression] = 1;
        runtime::zuSetExpressionWeights(face, weights);
        const Bytes scream = draw(view, face, kTiltFrameSide);
        const runtime::FaceChara& chara = face->chara;
        const float d = (chara.rEyeCentre.x - chara.lEyeCentre.x) * kTiltFrameSide;
        const int mx = int(chara.mouthCentre.x * kTiltFrameSide), my = int((1 - chara.mouthCentre.y) * kTiltFrameSide);
        release(face);

        const auto at = [&](const Bytes& frame, int x, int y) { return &frame[(size_t(y) * kTiltFrameSide + x) * 4]; };
        const auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
        const auto redness = [](const uint8_t* p) { return p[0] - (p[1] + p[2]) / 2.0; };
        // The skin between the nose and the upper lip at rest.
        double skinLuma = 0, skinRedness = 0;
        int n = 0;
        for (int y = my - int(0.25f * d); y < my - int(0.15f * d); ++y) {
            for (int x = mx - int(0.15f * d); x < mx + int(0.15f * d); ++x, ++n) {
                skinLuma += luma(at(rest, x, y));
                skinRedness += redness(at(rest, x, y));
            }
        }
        ASSERT_GT(n, 0);
        skinLuma /= n;
        skinRedness /= n;
        int teeth = 0, opened = 0;
        for (int y = my - int(0.2f * d); y < my + int(0.3f * d); ++y) {
            for (int x = mx - int(0.35f * d); x < mx + int(0.35f * d); ++x) {
                const uint8_t* p = at(rest, x, y);
                if (luma(p) < skinLuma || redness(p) > 0.8 * skinRedness)
                    continue;
                ++teeth;
                opened += seenThrough(at(scream, x, y), 32);
            }
        }
        ASSERT_GT(teeth, int(0.01f * d * d)) << "the photo shows its teeth at rest";
        EXPECT_LT(opened, teeth / 5) << "of " << teeth << " pixels of teeth at rest, " << opened
                                     << " show the green behind the face when screaming";
    }
}

// The mouth's opening is cut along the mouth line the face finder and the
// recognition place: on a photo with an open mouth, found and made as the
// application does (no point moved in the editor), the line must run between
// the photo's lips, or the open mouth and its teeth are drawn on the skin
// above the upper lip. The line's three inner points are taken to the photo
// through the eyes (the face's eye centres onto the photo's reference eyes)
// and must lie inside the photo's outer lip outline.
TEST_F(TiltedFace, TheMouthLineOfAnOpenMouthRunsBetweenThePhotosLips)
{
    usePhoto("ximgproc_05.png");
    const std::vector<facegen::PhotoPoint> lips = outerLips("ximgproc_05.landmarks.txt");
    ASSERT_EQ(lips.size(), 12u);
    std::string error;
    facegen::RunReporter reporter;
    auto synthesis = facegen::makeSynthesis(reporter, error);
    ASSERT_TRUE(synthesis) << error;
    facegen::Detection detection;
    ASSERT_TRUE(facegen::detect(synthesis, reporter, photo, detection, error)) << error;
    synthesis.reset();
    const struct {
        const char* what;
        facegen::PhotoPoint given[3];
    } cases[] = {
        {"the reference points", {points[0], points[1], points[2]}},
        {"the face finder's points", {detection.eye0, detection.eye1, detection.mouth}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", mouth at " << c.given[2].x << ", " << c.given[2].y);
        runtime::FaceChara chara;
        ASSERT_TRUE(charaOf(photo, c.given, chara));

        const e2e::TextureToPhoto toPhoto(chara, points[0], points[1]);
        const runtime::CharaSegment& mouth = chara.segment[runtime::CHARA_MOUTH];
        ASSERT_EQ(mouth.num, 5);
        for (int k = 1; k <= 3; ++k) {
            const facegen::PhotoPoint p = toPhoto(mouth.points[k]);
            EXPECT_TRUE(e2e::insidePolygon(lips, p)) << "mouth line point " << k << " at " << p.x << ", " << p.y;
        }
    }
}

// The eyes are fitted to the photo's own eyes, corner to corner: a face
// found and made as the application makes it (the face finder's points, the
// point editor's first framing), each fitted eye's corners taken back to the
// photo must lie near the photo's reference corners. On the tilted photo
// with dark make-up and hair beside an eye (eva) the fit once took that
// eye's dark iris ring for the whole eye: its outer corner lay 0.17 eye
// distances inside the eye, and the closed lid left the rest of the eye open.
TEST_F(TiltedFace, TheFittedEyeCornersLieOnThePhotosEyeCorners)
{
    for (const std::string name : {"eva.jpg", "astronaut.png", "example_left.png", "ximgproc_05.png", "bloch.jpg"}) {
        SCOPED_TRACE(name);
        usePhoto(name);
        const std::vector<facegen::PhotoPoint> reference =
            e2e::readReferencePoints(name.substr(0, name.rfind('.')) + ".landmarks.txt");
        ASSERT_EQ(reference.size(), 68u);
        std::string error;
        facegen::Detection detection;
        {
            facegen::RunReporter reporter;
            auto synthesis = facegen::makeSynthesis(reporter, error);
            ASSERT_TRUE(synthesis) << error;
            ASSERT_TRUE(facegen::detect(synthesis, reporter, photo, detection, error)) << error;
            ASSERT_TRUE(detection.found);
        }
        facegen::PhotoPoint framedPoints[3] = {detection.eye0, detection.eye1, detection.mouth};
        const facegen::Photo framed = facegen::framedPhoto(photo, framedPoints);
        int32_t angle = 0;
        float work[6];
        ASSERT_TRUE(facegen::workPointsOf(framed, framedPoints, angle, work, error)) << error;
        engine::engineFixClockSeed(kSeed);
        facegen::RunReporter reporter;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        const bool made = synthesis &&
            facegen::synthesize(synthesis, reporter, framed, work, (home.path() / "face.data").string(), error, angle);
        engine::engineFixClockSeed(std::nullopt);
        ASSERT_TRUE(made) << error;

        // The fitted eye points (FaceData.prm's eye blocks) are
        // work-normalised; the framing only moved the photo.
        const std::optional<os::Bytes> prm = os::readFile(os::temporaryDirectory() / "FaceData.prm");
        ASSERT_TRUE(prm);
        auto fittedPoints = std::make_unique<engine::SynthState>();
        ASSERT_TRUE(
            engine::parseFaceDataPrm(reinterpret_cast<const char*>(prm->data()), prm->size(), *fittedPoints, error))
            << error;
        const facegen::WorkToPhoto map(framed.width, framed.height, angle);
        const float shiftX = detection.eye0.x - framedPoints[0].x, shiftY = detection.eye0.y - framedPoints[0].y;
        const auto toPhoto = [&](const float p[2]) {
            const facegen::PhotoPoint q = map.point(p[0], p[1]);
            return std::complex<double>(q.x + shiftX, q.y + shiftY);
        };
        const auto at = [&](int i) { return std::complex<double>(reference[i].x, reference[i].y); };
        const auto centre = [&](int first) {
            std::complex<double> sum = 0;
            for (int i = first; i < first + 6; ++i)
                sum += at(i);
            return sum / 6.0;
        };
        // Reference eye A has the smaller x: outer corner 36, inner 39; eye
        // B: inner 42, outer 45.
        const std::complex<double> eyeA = centre(36), eyeB = centre(42);
        const double eyeDistance = std::abs(eyeB - eyeA);
        for (int32_t eye = 0; eye < 2; ++eye) {
            const engine::PointSlot& fitted = fittedPoints->pointTable[1 + eye];
            const float innerPoint[2] = {fitted.x(0), fitted.y(0)}, outerPoint[2] = {fitted.x(3), fitted.y(3)};
            const std::complex<double> inner = toPhoto(innerPoint), outer = toPhoto(outerPoint);
            const bool isA = std::abs((inner + outer) / 2.0 - eyeA) < std::abs((inner + outer) / 2.0 - eyeB);
            const double innerOff = std::abs(inner - at(isA ? 39 : 42)) / eyeDistance;
            const double outerOff = std::abs(outer - at(isA ? 36 : 45)) / eyeDistance;
            SCOPED_TRACE(isA ? "the eye with the smaller x" : "the eye with the larger x");
            EXPECT_LT(innerOff, 0.1) << "inner corner off by " << innerOff << " eye distances";
            EXPECT_LT(outerOff, 0.1) << "outer corner off by " << outerOff << " eye distances";
        }
    }
}

} // namespace
