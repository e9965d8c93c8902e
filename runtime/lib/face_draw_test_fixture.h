// gtest fixture for the drawing tests: an off-screen GL view, the sample
// photo-eye face loaded through the package loader in a fresh home, and the
// backend's call log; plus a drawn-eye face made from a record, and the
// helpers the tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/data/TemporaryHome.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "runtime/lib/expression_deform.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/model_matrix.h"
#include "tests/support/faces/face_drawing.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_data.h"

namespace runtime::test {

class SampleFaceTest : public ::testing::Test {
protected:
    static constexpr int kViewSide = 256;

    void SetUp() override
    {
        resetDrawState();
        ASSERT_TRUE(view.open(kViewSide, kViewSide));
        directory = home.path().string();
        ASSERT_TRUE(writeSampleFace(directory));
        ASSERT_TRUE(sample.load(directory, gridSpec()));
        face = sample.face;
        photoEyesEnabled = 1;
    }

    void TearDown() override
    {
        setGLCallLog(nullptr);
        resetDrawState();
    }

    // The grid the face is loaded with (null: the application's 48 x 48).
    virtual const GridSpec* gridSpec() const { return nullptr; }

    static void resetDrawState()
    {
        itemTextureTables = {};
        eyeItemSlotCount = 0;
        eyeItemsHollow = 0;
        std::fill(std::begin(eyeItemReflectTextures), std::end(eyeItemReflectTextures), nullptr);
        photoEyesEnabled = 0;
    }

    // The grid at rest: vertex buffers 0 and 1 hold the rest positions (no
    // expression, eyes looking ahead), as a frame without expressions leaves
    // them.
    void restGrid()
    {
        for (EyeLookTarget& look : face->motion.eyeLook)
            look = {0, 0, 0};
        std::vector<float> gains(face->expressions.count, 0.0f);
        deformGrid(face, gains.data());
    }

    void identityModelMatrix() { setModelMatrix(0, 0, 0, 0, 0, 0, 0, 0, kModelDepthOffset); }

    void startLog()
    {
        log.calls.clear();
        setGLCallLog(&log);
    }

    // Draws a frame of the face into the cleared view with the viewport given
    // (pixels) and reads it back; null when it cannot be drawn or read.
    const os::GLSurface* drawAndPresent(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        view.clear();
        if (zuDraw(face, x, y, width, height) != 1)
            return nullptr;
        return view.present();
    }

    // The draws on the eyelid meshes, in order, of a frame over the whole
    // view.
    std::vector<GLCallRecord> eyelidDraws()
    {
        startLog();
        view.clear();
        EXPECT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
        std::vector<GLCallRecord> draws;
        for (const GLCallRecord& draw : log.draws()) {
            if (draw.mesh == face->eyelidMeshes[ZU_SIDE_RIGHT] || draw.mesh == face->eyelidMeshes[ZU_SIDE_LEFT])
                draws.push_back(draw);
        }
        return draws;
    }

    // The stretched-skin lid passes of a frame: its eyelid draws without the
    // face's closed lid picture. The frame with the picture (left in `log`)
    // must draw the same passes first and end with the picture drawn over
    // them.
    std::vector<GLCallRecord> stretchedLidPasses()
    {
        const TextureId picture = face->closedLidTexture;
        face->closedLidTexture = kNoTexture;
        const std::vector<GLCallRecord> passes = eyelidDraws();
        face->closedLidTexture = picture;
        const std::vector<GLCallRecord> all = eyelidDraws();
        EXPECT_GE(all.size(), passes.size());
        for (size_t i = 0; i < std::min(all.size(), passes.size()); ++i) {
            EXPECT_EQ(all[i].mesh, passes[i].mesh) << "draw " << i;
            EXPECT_EQ(all[i].texture, passes[i].texture) << "draw " << i;
            EXPECT_FLOAT_EQ(all[i].color[3], passes[i].color[3]) << "draw " << i;
        }
        if (all.size() > passes.size()) {
            EXPECT_EQ(all.back().texture, picture) << "the closed lid's picture is drawn last";
        }
        return passes;
    }

    os::TemporaryHome home;
    OffscreenView view;
    LoadedSampleFace sample;
    std::string directory;
    FaceModel* face = nullptr;
    GLCallLog log;
};

// A face made straight from a record (spec.flags chooses the eyes): the
// sample gray images, and texture holders naming 100 + slot (no GL texture
// behind them; the log shows which slot each draw used).
struct RecordFace {
    Bytes depth = sampleDepthPixels(kSampleGraySide);
    Bytes torso = sampleTorsoPixels(kSampleGraySide);
    Bytes second = sampleDepthPixels(kSampleGraySide);
    TextureId holders[kFaceTextureSlots];
    TextureId layerHolders[kLayerTextureCount];
    FacePtr face;

    // Ensures: true with the face created, given its textures and images, and
    // prepared.
    bool make(const FaceRecordSpec& spec, const ExpressionTable& table)
    {
        face = createFace(spec, table);
        if (!face)
            return false;
        for (int32_t slot = 0; slot < kFaceTextureSlots; ++slot) {
            holders[slot] = 100 + slot;
            zuSetFaceTexture(face.get(), slot, &holders[slot]);
        }
        for (int32_t kind = 0; kind < kLayerTextureCount; ++kind) {
            layerHolders[kind] = 200 + kind;
            face->layerTextures[kind] = &layerHolders[kind];
        }
        const int32_t ids[3] = {0, 1, 2};
        uint8_t* const images[3] = {depth.data(), torso.data(), second.data()};
        const int32_t count = (spec.flags & 1) ? 2 : 3;
        return zuSetFaceImages(face.get(), count, ids, kSampleGraySide, kSampleGraySide, images, face->faceScale,
                   face->headPivot[2]) &&
            zuPrepareFace(face.get());
    }
};

// One draw of the log reduced to what the order tests compare.
struct DrawStep {
    const GridMesh* mesh;
    int32_t texture;
    int32_t stencil;
    bool depthTest;

    bool operator==(const DrawStep&) const = default;
};

inline std::vector<DrawStep> drawSteps(const GLCallLog& log)
{
    std::vector<DrawStep> steps;
    for (const GLCallRecord& draw : log.draws())
        steps.push_back({draw.mesh, draw.texture, draw.stencilMode, draw.depthTest});
    return steps;
}

inline void PrintTo(const DrawStep& step, std::ostream* out)
{
    *out << "{mesh " << step.mesh << ", texture " << step.texture << ", stencil " << step.stencil
         << (step.depthTest ? ", depth" : "") << "}";
}

// Golden frames: runtime/lib/testdata/<name>.png under the source tree.
// llvmpipe renders the same bytes on every run; the tolerance (8 per channel
// on 0.1 % of the pixels) leaves room for other Mesa versions.
inline void expectMatchesGolden(const os::GLSurface* frame, const std::string& name)
{
    ASSERT_NE(frame, nullptr);
    const test_support::RgbaPicture picture{frame->width, frame->height, frame->pixels};
    test_support::expectMatchesGolden(picture, test_support::sourcePath("runtime/lib/testdata/" + name + ".png"), name,
        {8, size_t(frame->width) * frame->height / 1000});
}

} // namespace runtime::test
