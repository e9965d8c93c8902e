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
#include "runtime/platform/face_package.h"
#include "runtime/platform/face_player.h"
#include "tests/photo_face_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    // Hair that hangs in front of the face beside the mouth (a polygon of
    // photo pixels); empty where none does.
    std::vector<facegen::PhotoPoint> hair = {};
};

void PrintTo(const MouthCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

// Where the drawing put a point of the face (normalised, y up): the face
// grid's vertices as the frame's expression moved them (the face's, or the
// lips' and chin's), bilinear within the point's cell.
runtime::Point2 movedPoint(const float* vertices, runtime::Point2 p)
{
    const runtime::FaceGrid& grid = runtime::faceGrid;
    const int32_t j = runtime::getXIndex(std::clamp(p.x, 0.0f, 1.0f));
    const int32_t i = runtime::getYIndex(std::clamp(p.y, 0.0f, 1.0f));
    const float s = (p.x - grid.columnPositions[j]) / (grid.columnPositions[j + 1] - grid.columnPositions[j]);
    const float t = (p.y - grid.rowPositions[i]) / (grid.rowPositions[i + 1] - grid.rowPositions[i]);
    const auto at = [&](int32_t r, int32_t c, int k) { return vertices[3 * (r * (grid.columns + 1) + c) + k]; };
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
            std::vector<float> weights(face->expressions.count, 0.0f);
            weights[kScreamWeightIndex] = 1.0f;
            runtime::zuSetExpressionWeights(face, weights.data());
            scream = draw(view, face, kMouthFrameSide);
            for (const facegen::PhotoPoint p : lips) {
                const runtime::Point2 q = movedPoint(face->vertices.current, toTexture(p));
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

// The lips' and chin's picture (the lip texture, as the face's loading cuts
// it) drops with an opening jaw further than the face beside it, so it must
// hold the lips and the chin and no hair that hangs in front of the face:
// its mean alpha over the lower lip (below the fitted mouth line, along its
// middle half) at least 0.9, over such hair beside the mouth at most 0.3.
// On the turned head it held the strand beside the far corner at 0.94, and
// the strand, with the lips beside it, slid down over the strand the face
// showed in place.
TEST_P(MouthOpening, TheLipsPictureLeavesTheHairBesideIt)
{
    const MouthCase& c = GetParam();
    e2e::PhotoToTexture toTexture;
    PackageTextures textures;
    ASSERT_TRUE(detectedTextures(c.photo, toTexture, textures));
    const runtime::FaceChara& chara = textures.chara;
    const int32_t width = textures.width, height = textures.height;
    Bytes& lips = textures.lips;
    runtime::clearLipsOverHair(
        lips.data(), size_t(width) * size_t(height), runtime::lipCutOf(chara, textures.face.data(), width, height));
    const auto alphaAt = [&](runtime::Point2 t) {
        const int32_t x = std::clamp(int32_t(t.x * float(width)), 0, width - 1);
        const int32_t y = std::clamp(int32_t(t.y * float(height)), 0, height - 1);
        return lips[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] / 255.0;
    };

    const runtime::CharaSegment& line = chara.segment[runtime::CHARA_MOUTH];
    const float eyeDistance = chara.rEyeCentre.x - chara.lEyeCentre.x;
    double lowerLip = 0;
    int n = 0;
    for (int k = 0; k + 1 < line.num; ++k) {
        const runtime::Point2 a = line.points[k], b = line.points[k + 1];
        for (float s = 0; s < 1; s += 0.1f) {
            const runtime::Point2 p{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
            const float along = (p.x - line.points[0].x) / (line.points[line.num - 1].x - line.points[0].x);
            if (along < 0.25f || along > 0.75f)
                continue;
            for (const float below : {0.05f, 0.08f, 0.11f}) {
                lowerLip += alphaAt({p.x, p.y - below * eyeDistance});
                ++n;
            }
        }
    }
    ASSERT_GT(n, 0);
    EXPECT_GE(lowerLip / n, 0.9) << "the lips' picture's mean alpha over the lower lip";

    const auto [left, right, top, bottom] = e2e::boundsOf(c.hair);
    double hair = 0;
    int m = 0;
    for (float y = top; y <= bottom; y += 0.5f) {
        for (float x = left; x <= right; x += 0.5f) {
            if (e2e::insidePolygon(c.hair, {x, y})) {
                hair += alphaAt(toTexture({x, y}));
                ++m;
            }
        }
    }
    if (m > 0) {
        EXPECT_LE(hair / m, 0.3) << "the lips' picture's mean alpha over the hair beside the mouth";
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, MouthOpening,
    ::testing::Values(
        // The reference engines put this face's lips on its goatee; these
        // are the photo's lips, marked by hand.
        MouthCase{"glasses_goatee.jpg", "glasses_goatee.landmarks.txt", "glasses, moustache and goatee",
            {{180, 219}, {233, 216}, {194, 218}, {207, 218}, {220, 217}}},
        MouthCase{"eva.jpg", "eva.landmarks.txt", "tilted 16 degrees"},
        MouthCase{"side_lit.jpg", "side_lit.landmarks.txt", "level, a beard"},
        // A strand hangs in front of the far cheek, past the mouth's corner.
        MouthCase{"turned_head.jpg", "turned_head.landmarks.txt", "head turned well away, a strand beside the mouth",
            {}, {{270, 214}, {280, 214}, {278, 234}, {270, 234}}},
        MouthCase{"bearded_turned.jpg", "bearded_turned.landmarks.txt", "bearded, turned a little"},
        // A slight smile, the upper lip's edge darker at one corner: the
        // mouth line ran from the upper lip there to the lower lip at the
        // other corner, and the opening slanted across the mouth.
        MouthCase{"older_smile.jpg", "older_smile.landmarks.txt", "a slight smile, level"}),
    e2e::photoCaseName<MouthCase>);

// A smiling or laughing photo's own teeth under a horror mouth: wearing
// teeth items, the mouth's dark inside and the items' teeth cover the
// photo's open mouth, so that one set of teeth shows. The face's ordinary
// opening was cut below the photo's upper teeth (or, where the mouth fit
// lay on the lower lip, below all of them), and the horror mouth opened
// under a row of the photo's white teeth. The photo's teeth are the pixels
// inside its inner lip outline (the reference points 60 to 67) near white:
// not much darker than its skin between the nose and the upper lip, and of
// little colour (chroma at most 0.22 of the lightness; the lips' is more
// than 0.3). Screaming, stretched and
// howling, wherever the expression carried such a pixel (with the face or
// with the lips and chin) the frame must not show it as it was at rest.
struct TeethCase {
    const char* photo;
    const char* landmarks;
    const char* what;
    // Whether the photo's mouth is open wide enough for the worn teeth to
    // show through it at rest (a smile's thin row of teeth is not).
    bool open = true;
};

void PrintTo(const TeethCase& c, std::ostream* out)
{
    *out << c.photo << " (" << c.what << ")";
}

constexpr int kTeethFrameSide = kMouthFrameSide;

// A pixel of the photo's teeth: its face point and its colour at rest.
struct Tooth {
    runtime::Point2 point;
    std::array<uint8_t, 3> colour;
};

// What the photo's teeth are told by: their outline (reference points) and
// their least lightness (of the skin's) and most chroma (of their own
// lightness).
struct TeethLook {
    size_t firstPoint;
    size_t endPoint;
    double leastLuma;
    double mostChroma;
};

std::pair<int, int> teethFrameAt(runtime::Point2 q)
{
    return {std::clamp(int(q.x * kTeethFrameSide), 0, kTeethFrameSide - 1),
        std::clamp(int((1 - q.y) * kTeethFrameSide), 0, kTeethFrameSide - 1)};
}

const uint8_t* teethFramePixel(const Bytes& frame, std::pair<int, int> at)
{
    return &frame[(size_t(at.second) * kTeethFrameSide + at.first) * 4];
}

double lumaOf(const uint8_t* p)
{
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// The photo's teeth in the face drawn at rest (`rest`).
std::vector<Tooth> teethAtRest(const Bytes& rest, const float* vertices, const e2e::PhotoToTexture& toTexture,
    const std::vector<facegen::PhotoPoint>& reference, const TeethLook& look)
{
    const std::vector<facegen::PhotoPoint> outline(
        reference.begin() + std::ptrdiff_t(look.firstPoint), reference.begin() + std::ptrdiff_t(look.endPoint));
    const facegen::PhotoPoint aboveLip = {
        (reference[33].x + reference[51].x) / 2, (reference[33].y + reference[51].y) / 2};
    double skin = 0;
    int n = 0;
    const auto skinAt = teethFrameAt(movedPoint(vertices, toTexture(aboveLip)));
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx, ++n)
            skin += lumaOf(teethFramePixel(rest, {skinAt.first + dx, skinAt.second + dy}));
    }
    skin /= n;
    std::vector<Tooth> teeth;
    for (int y = 0; y < kTeethFrameSide; ++y) {
        for (int x = 0; x < kTeethFrameSide; ++x) {
            const runtime::Point2 t = {(x + 0.5f) / kTeethFrameSide, 1 - (y + 0.5f) / kTeethFrameSide};
            if (!e2e::insidePolygon(outline, toTexture.photoPoint(t)))
                continue;
            const uint8_t* colour = teethFramePixel(rest, teethFrameAt(movedPoint(vertices, t)));
            const int chroma =
                std::max({colour[0], colour[1], colour[2]}) - std::min({colour[0], colour[1], colour[2]});
            if (lumaOf(colour) >= look.leastLuma * skin && chroma <= look.mostChroma * lumaOf(colour))
                teeth.push_back({t, {colour[0], colour[1], colour[2]}});
        }
    }
    return teeth;
}

// Whether the frame shows the tooth where the vertices carried it, as it
// was at rest.
bool looksAsAtRest(const Bytes& frame, const Tooth& tooth, const float* vertices)
{
    const uint8_t* now = teethFramePixel(frame, teethFrameAt(movedPoint(vertices, tooth.point)));
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int(now[k]) - int(tooth.colour[k])) > 30)
            return false;
    }
    return true;
}

class PhotosOwnTeeth : public e2e::PhotoFace, public ::testing::WithParamInterface<TeethCase> {
protected:
    // The photo's teeth as `look` tells them at rest; then, wearing the test
    // teeth, each horror expression's frame handed to `check` (expression,
    // frame, face, teeth).
    template<class Check>
    void checkHorrorFrames(const TeethLook& look, Check check)
    {
        const TeethCase& c = GetParam();
        const std::vector<facegen::PhotoPoint> reference = e2e::readReferencePoints(c.landmarks);
        ASSERT_EQ(reference.size(), 68u);
        e2e::PhotoToTexture toTexture;
        drawDetected(
            c.photo, kTeethFrameSide,
            [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
                runtime::maskEyesAndMouth(face);
                const Bytes rest = draw(view, face, kTeethFrameSide);
                const std::vector<Tooth> teeth = teethAtRest(rest, face->vertices.current, toTexture, reference, look);
                ASSERT_GT(teeth.size(), size_t(kTeethFrameSide * kTeethFrameSide / 2000))
                    << "the photo shows its teeth at rest";
                wearTeeth();
                for (const int32_t expression : {16, 20, 24}) {
                    std::vector<float> weights(face->expressions.count, 0.0f);
                    weights[expression] = 1.0f;
                    runtime::zuSetExpressionWeights(face, weights.data());
                    check(expression, draw(view, face, kTeethFrameSide), *face, teeth);
                }
                takeOffTeeth();
            },
            &toTexture);
    }
};

TEST_P(PhotosOwnTeeth, HideUnderAHorrorMouth)
{
    checkHorrorFrames({60, 68, 0.65, 0.22},
        [](int32_t expression, const Bytes& horror, const runtime::FaceModel& face, const std::vector<Tooth>& teeth) {
            const auto shown = std::count_if(teeth.begin(), teeth.end(), [&](const Tooth& tooth) {
                return looksAsAtRest(horror, tooth, face.vertices.current) ||
                    looksAsAtRest(horror, tooth, face.vertices.buffers[1]);
            });
            EXPECT_LE(double(shown), 0.1 * double(teeth.size()))
                << "expression " << expression << ": " << shown << " of the photo's " << teeth.size()
                << " pixels of teeth still show";
        });
}

// Beyond the drawn opening's ends and along its top the photo's teeth may
// run on into the lips as light and as saturated as the skin (a small
// photo's blur mixes the lips in): told here within the outer lip outline
// (points 48 to 59), at least 0.9 of the skin's lightness and of chroma at
// most 0.35 of their own. A pixel still showing as at rest is beside the
// opening when no pixel of the worn teeth or the mouth's inside lies in its
// column within 0.1 eye distances below it, and along the opening's top
// when one lies within 0.05 (those in between, on the upper lip, are left
// alone). On the small photo a wide-open mouth stretched those at the
// right corner into a pale sliver above the opening's end (7 to 9% of its
// teeth beside the opening), and the row where its teeth's tips blur into
// the upper lip into a pale rim along the top, between the worn teeth's
// tips (4 to 6% along the top). At most 5% of the teeth may show beside the
// opening, and 2% along its top.
TEST_P(PhotosOwnTeeth, NoneShowBesideAHorrorMouth)
{
    const auto worn = [](const uint8_t* p) {
        const auto near = [&](const uint8_t* colour) {
            return std::abs(int(p[0]) - colour[0]) < 60 && std::abs(int(p[1]) - colour[1]) < 60 &&
                std::abs(int(p[2]) - colour[2]) < 60;
        };
        return near(e2e::kTeethMagenta) || near(e2e::kInsideBlue);
    };
    checkHorrorFrames({48, 60, 0.9, 0.35},
        [&](int32_t expression, const Bytes& horror, const runtime::FaceModel& face, const std::vector<Tooth>& teeth) {
            const double eyeDistance = (face.chara.rEyeCentre.x - face.chara.lEyeCentre.x) * kTeethFrameSide;
            const int below = int(0.1 * eyeDistance), edge = int(0.05 * eyeDistance);
            enum class Shown { no, beside, alongTheTop, near };
            const auto shownAt = [&](const float* vertices, const Tooth& tooth) {
                if (!looksAsAtRest(horror, tooth, vertices))
                    return Shown::no;
                const auto at = teethFrameAt(movedPoint(vertices, tooth.point));
                for (int y = at.second; y <= std::min(kTeethFrameSide - 1, at.second + below); ++y) {
                    if (worn(teethFramePixel(horror, {at.first, y})))
                        return y - at.second <= edge ? Shown::alongTheTop : Shown::near;
                }
                return Shown::beside;
            };
            int beside = 0, alongTheTop = 0;
            for (const Tooth& tooth : teeth) {
                const Shown withFace = shownAt(face.vertices.current, tooth);
                const Shown withLips = shownAt(face.vertices.buffers[1], tooth);
                if (withFace == Shown::beside || withLips == Shown::beside)
                    ++beside;
                else if (withFace == Shown::alongTheTop || withLips == Shown::alongTheTop)
                    ++alongTheTop;
            }
            EXPECT_LE(double(beside), 0.05 * double(teeth.size()))
                << "expression " << expression << ": " << beside << " of the photo's " << teeth.size()
                << " pixels of teeth show beside the opening";
            EXPECT_LE(double(alongTheTop), 0.02 * double(teeth.size()))
                << "expression " << expression << ": " << alongTheTop << " of the photo's " << teeth.size()
                << " pixels of teeth show along the opening's top";
        });
}

// At rest, with the lids half or wholly closed and glancing either way, the
// worn teeth and the mouth's inside show only through the photo's own open
// mouth: within its lips (the reference outer lip outline, points 48 to 59,
// give or take 0.08 eye distances: on a small photo the outline is a pixel
// or two off), and not at all on a smile too thin to count as open. On the
// turned head the opening reached past the mouth's far corner over the
// light background beside the cheek, and the teeth showed there; on the
// small photo dark wedges reached past both corners; on the smile under a
// moustache a red spike ran up to the nose and the pale lower lip showed
// the mouth's dark inside.
class WornTeethAtRest : public e2e::PhotoFace, public ::testing::WithParamInterface<TeethCase> { };

TEST_P(WornTeethAtRest, StayWithinThePhotosLips)
{
    const TeethCase& c = GetParam();
    const std::vector<facegen::PhotoPoint> reference = e2e::readReferencePoints(c.landmarks);
    ASSERT_EQ(reference.size(), 68u);
    const std::vector<facegen::PhotoPoint> outerLips(reference.begin() + 48, reference.begin() + 60);
    facegen::PhotoPoint eyes[2] = {};
    for (int k = 0; k < 6; ++k) {
        for (int e = 0; e < 2; ++e) {
            eyes[e].x += reference[size_t(36 + 6 * e + k)].x / 6;
            eyes[e].y += reference[size_t(36 + 6 * e + k)].y / 6;
        }
    }
    const double eyeDistance = std::hypot(eyes[1].x - eyes[0].x, eyes[1].y - eyes[0].y);
    const e2e::PhotoBox lips = e2e::boundsOf(outerLips);
    constexpr int kSide = kMouthFrameSide;

    struct Pose {
        const char* what;
        float lids;
        float look[2];
    };
    const Pose poses[] = {
        {"at rest", 0, {0, 0}},
        {"half closed", 0.5f, {0, 0}},
        {"closed", 1, {0, 0}},
        {"glancing one way", 0, {0.12f, 0.03f}},
        {"glancing the other way", 0, {-0.12f, -0.03f}},
    };
    e2e::PhotoToTexture toTexture;
    drawDetected(
        c.photo, kSide,
        [&](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            runtime::maskEyesAndMouth(face);
            for (const Pose& pose : poses) {
                SCOPED_TRACE(pose.what);
                runtime::zuSetEyeLookPoint(face, 1.0f, pose.look);
                const Bytes bare = drawWithLids(view, face, kSide, pose.lids);
                wearTeeth();
                const Bytes worn = drawWithLids(view, face, kSide, pose.lids);
                takeOffTeeth();
                // The face's points near the mouth whose pixel the teeth
                // changed, by where the photo has them: within the lips or
                // beyond.
                int within = 0, beyond = 0;
                for (int y = 0; y < kSide; ++y) {
                    for (int x = 0; x < kSide; ++x) {
                        const runtime::Point2 t = {(x + 0.5f) / kSide, 1 - (y + 0.5f) / kSide};
                        const facegen::PhotoPoint p = toTexture.photoPoint(t);
                        if (p.x < lips.left - eyeDistance || p.x > lips.right + eyeDistance ||
                            p.y < lips.top - eyeDistance || p.y > lips.bottom + eyeDistance)
                            continue;
                        const runtime::Point2 q = movedPoint(face->vertices.current, t);
                        const int fx = std::clamp(int(q.x * kSide), 0, kSide - 1);
                        const int fy = std::clamp(int((1 - q.y) * kSide), 0, kSide - 1);
                        const size_t at = (size_t(fy) * kSide + fx) * 4;
                        bool changed = false;
                        for (int k = 0; k < 3; ++k)
                            changed = changed || std::abs(int(worn[at + k]) - int(bare[at + k])) > 40;
                        if (!changed)
                            continue;
                        const bool inside = e2e::insidePolygon(outerLips, p) ||
                            e2e::distanceToPolygon(outerLips, p) <= 0.08 * eyeDistance;
                        (inside ? within : beyond) += 1;
                    }
                }
                // A thin smile keeps the face's own mouth: the teeth may
                // change a few pixels along its line, never a shape.
                if (c.open) {
                    EXPECT_GT(within, 0) << "the teeth show through the photo's open mouth";
                }
                EXPECT_LE(beyond, c.open ? within / 100 : kSide * kSide / 10000)
                    << beyond << " of the worn teeth's pixels lie beyond the lips, " << within << " within them";
            }
        },
        &toTexture);
}

const TeethCase kLaughingPhotos[] = {
    {"sunglasses_turned.jpg", "sunglasses_turned.landmarks.txt", "laughing, turned"},
    {"laughing_small.jpg", "laughing_small.landmarks.txt", "laughing, a small photo, the mouth fit on the lower lip"},
};

INSTANTIATE_TEST_SUITE_P(Photos, PhotosOwnTeeth, ::testing::ValuesIn(kLaughingPhotos), e2e::photoCaseName<TeethCase>);

INSTANTIATE_TEST_SUITE_P(Photos, WornTeethAtRest,
    ::testing::Values(kLaughingPhotos[0], kLaughingPhotos[1],
        TeethCase{
            "227943776_1.jpg", "227943776_1.landmarks.txt", "a thin smile under a moustache, a pale lower lip", false}),
    e2e::photoCaseName<TeethCase>);

} // namespace
