#include "tools/train/photo.h"

#include "tools/train/face_geometry.h"

#include "engine/detect/face_recognizer.h"
#include "engine/detect/face_textures.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace train {
namespace {

Photo randomPhoto(int32_t w, int32_t h, uint32_t seed)
{
    Photo p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<size_t>(w) * h * 4);
    std::mt19937 rng(seed);
    for (uint8_t& b : p.rgba)
        b = static_cast<uint8_t>(rng());
    return p;
}

int32_t channelDifference(uint32_t a, uint32_t b)
{
    int32_t most = 0;
    for (int32_t c = 0; c < 3; ++c)
        most = std::max(
            most, std::abs(static_cast<int32_t>((a >> (8 * c)) & 255) - static_cast<int32_t>((b >> (8 * c)) & 255)));
    return most;
}

// The warp used for augmentation, given the application's view, samples the
// photo where the engine's own resampling does.
TEST(WorkView, ApplicationViewMatchesTheEngineResampling)
{
    for (const auto& [w, h] : {std::pair{300, 200}, std::pair{150, 260}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const Photo photo = randomPhoto(w, h, 3);
        std::vector<uint32_t> engineWork, warped;
        renderApplicationView(photo, engineWork);
        renderWorkImage(photo, WorkView::application(w, h), warped);
        int32_t worst = 0;
        for (size_t k = 0; k < warped.size(); ++k)
            worst = std::max(worst, channelDifference(engineWork[k], warped[k]));
        EXPECT_LE(worst, 2);
    }
}

TEST(WorkView, PlacesAFaceWhereAskedMirroredOrNot)
{
    LabelledFace face;
    face.eyeA = {100, 120};
    face.eyeB = {140, 110};
    face.mouth = {125, 160};
    face.iod = std::hypot(40.0f, 10.0f);
    for (bool mirror : {false, true}) {
        for (float roll : {-20.0f, 0.0f, 25.0f}) {
            SCOPED_TRACE(testing::Message() << "mirror " << mirror << " roll " << roll);
            const WorkView view = WorkView::aroundFace(face, {250, 300}, 80, roll, mirror);
            const WorkFace w = toWorkFace(face, view);
            EXPECT_NEAR(w.eyeMidpoint().x, 250, 1e-3);
            EXPECT_NEAR(w.eyeMidpoint().y, 300, 1e-3);
            EXPECT_NEAR(w.eyeDistance(), 80, 1e-3);
            EXPECT_NEAR(w.rollDegrees(), roll, 1e-3);
            // The work image is upside down: the mouth lies below the eyes in
            // the picture, at smaller rows.
            const float up =
                -(w.mouth.x - 250) * std::sin(roll * M_PI / 180) + (w.mouth.y - 300) * std::cos(roll * M_PI / 180);
            EXPECT_LT(up, -40);
            EXPECT_EQ(view.mirrored(), mirror);
            // Eye 0 is the labelled eye B unless mirrored.
            const Point b = view.toWork(face.eyeB);
            EXPECT_EQ(std::fabs(b.x - w.eye0.x) < 1e-3f, !mirror);
        }
    }
}

// Glasses sit on the eyes whatever the face's tilt: rims at the lens edges,
// tinted lenses, the bridge above the eye line between them; the mouth and
// the rest of the picture stay as they were, and a face at the image's edge
// is clipped.
TEST(Glasses, DrawnOnTheEyesAtAnyTilt)
{
    constexpr uint32_t kGray = 0xFF808080u;
    Glasses g;
    g.lensHalfWidth = 0.4f;
    g.lensHalfHeight = 0.3f;
    g.lensDrop = 0;
    g.rim = 0.06f;
    g.rimColour = 0xFF000000u;
    g.tint = 0.5f;
    g.tintColour = 0xFFFFFFFFu;
    for (float roll : {0.0f, 30.0f, -90.0f}) {
        SCOPED_TRACE(testing::Message() << "roll " << roll);
        const float c = std::cos(roll * static_cast<float>(M_PI) / 180),
                    s = std::sin(roll * static_cast<float>(M_PI) / 180);
        auto at = [&](float x, float y) { return Point{256 + c * x - s * y, 256 + s * x + c * y}; };
        // Eye distance 100; the mouth below the eyes (smaller rows upright).
        const WorkFace face{at(50, 0), at(-50, 0), at(0, -110)};
        std::vector<uint32_t> work(static_cast<size_t>(kWorkSide) * kWorkSide, kGray);
        drawGlasses(work, face, g);
        auto pixel = [&](Point p) {
            return work[static_cast<size_t>(std::lround(p.y - 0.5f)) * kWorkSide + std::lround(p.x - 0.5f)];
        };
        EXPECT_EQ(pixel(at(50 + 40, 0)), 0xFF000000u) << "outer rim of eye 0";
        EXPECT_EQ(pixel(at(-50, 30)), 0xFF000000u) << "upper rim of eye 1";
        EXPECT_EQ(pixel(at(0, 10.5f)), 0xFF000000u) << "bridge";
        EXPECT_EQ(pixel(at(50, 0)), 0xFFC0C0C0u) << "lens half way to white";
        EXPECT_EQ(pixel(at(0, -110)), kGray) << "mouth";
        EXPECT_EQ(pixel(at(0, -20)), kGray) << "between the lenses, below the bridge";
        EXPECT_EQ(work[0], kGray);
    }
    std::vector<uint32_t> work(static_cast<size_t>(kWorkSide) * kWorkSide, kGray);
    drawGlasses(work, WorkFace{{60, 10}, {-40, 10}, {10, -100}}, g); // half outside: clipped
    EXPECT_EQ(work[10 * kWorkSide + 20], 0xFF000000u) << "the rim of eye 0 that lies inside";
}

// A face placed on its ideal window, tilted, ends up with its eyes on the
// centres of the eye search areas in the texture the recogniser cuts.
TEST(FaceGeometry, IdealWindowPutsTheEyesOnTheEyeSearchAreas)
{
    const FaceGeometry g = measureFaceGeometry();
    EXPECT_NEAR(g.eye0.x + g.eye1.x, 1.0f, 1e-4f) << "symmetric about the window's centre";
    EXPECT_GT(g.eye0.y, 0.5f) << "eyes above the centre in the upside-down image";
    auto r = std::make_unique<engine::FaceRecognizer>();
    const std::vector<uint8_t> face = geometryOnlyClassifier(kFaceWindow, kFaceReference);
    ASSERT_EQ(engine::decodeMachine(r->classifiers[engine::kFaceUprightSlot], face.data(), face.size(), "t"), 0);
    std::vector<uint32_t> work(static_cast<size_t>(kWorkSide) * kWorkSide, 0xFF808080u);
    engine::RgbaImage input{kWorkSide, kWorkSide, work.data()};
    r->inputImage = &input;
    r->foundOrientation = 0;
    for (int32_t angle : {0, 20, -20}) {
        SCOPED_TRACE(angle);
        const float a = static_cast<float>(angle * M_PI / 180);
        const Point mid{250, 260};
        const Point eye0{mid.x + 30 * std::cos(a), mid.y + 30 * std::sin(a)};
        const Point eye1{mid.x - 30 * std::cos(a), mid.y - 30 * std::sin(a)};
        const SquareWindow w = idealFaceWindow(g, eye0, eye1);
        auto faces = std::make_unique<engine::CandidateList>();
        faces->candidateCount = 1;
        faces->rects[0][0] = static_cast<int32_t>(std::lround(w.x));
        faces->rects[0][1] = static_cast<int32_t>(std::lround(w.y));
        faces->rects[0][2] = faces->rects[0][3] = static_cast<int32_t>(std::lround(w.side));
        faces->auxValues[0] = angle;
        engine::prepareFaceBuffers(*r, *faces);
        engine::makeRotTexture(*r, *faces, 0);
        r->currentImage = &r->crops.faceTextures[0];
        engine::setEyeSearchConstants(*r);
        auto list = std::make_unique<engine::CandidateList>();
        // The search areas' centres, mapped back from the texture, are the eyes.
        for (int32_t eye = 0; eye < 2; ++eye) {
            engine::setEyeSearchArea(*r, *list, r->referenceFaces, 0, eye);
            list->candidateCount = 1;
            list->centres[0][0] = list->listArea[0] + list->listArea[2] / 2.0f;
            list->centres[0][1] = list->listArea[1] + list->listArea[3] / 2.0f;
            engine::CandidateList lists[2];
            lists[eye] = *list;
            lists[1 - eye].candidateCount = 0;
            engine::mapResultsToImage(*r, *faces, lists, 2);
            const Point expected = eye == 0 ? eye0 : eye1;
            // Within the engine's whole-pixel rounding of rectangles and areas.
            EXPECT_NEAR(lists[eye].centres[0][0], expected.x, 2.0f) << "eye " << eye;
            EXPECT_NEAR(lists[eye].centres[0][1], expected.y, 2.0f) << "eye " << eye;
        }
        engine::freeFaceTextures(*r, *faces);
    }
    r->inputImage = nullptr;
    engine::releaseMachine(r->classifiers[engine::kFaceUprightSlot]);
}

} // namespace
} // namespace train
