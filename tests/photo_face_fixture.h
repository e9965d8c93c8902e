// Faces made from test photos as the application makes them (the point
// editor's first framing, the synthesis with a fixed seed), loaded as the
// face player loads them with the bundle's horror table and drawn off screen
// over pure green; and the measures of a drawn frame that the tests of how
// the live face looks share.
#pragma once

#include "engine/detect/random.h"
#include "os/data/Bundle.h"
#include "os/data/TemporaryHome.h"
#include "os/gl/gles.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "tests/support/faces/face_drawing.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace e2e {

using runtime::test::Bytes;

class PhotoFace : public ::testing::Test {
protected:
    static constexpr uint32_t kSeed = 1;

    void SetUp() override
    {
        resources = home.path().string();
        ASSERT_TRUE(runtime::test::writeSampleResources(resources));
        const auto table = os::Bundle::main().pathForResource("faceanim_horror", "txt");
        ASSERT_TRUE(table) << "the bundle's horror table";
        std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", table->c_str());
    }

    // The photo with its eye 0, eye 1 and mouth (photo pixels) made into a
    // face package as the application makes it; empty on failure.
    Bytes packageOf(const facegen::Photo& photo, const facegen::PhotoPoint points[3])
    {
        facegen::PhotoPoint framedPoints[3] = {points[0], points[1], points[2]};
        const facegen::Photo framed = facegen::framedPhoto(photo, framedPoints);
        int32_t angle = 0;
        float work[6];
        std::string error;
        EXPECT_TRUE(facegen::workPointsOf(framed, framedPoints, angle, work, error)) << error;
        engine::engineFixClockSeed(kSeed);
        facegen::RunReporter reporter;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        const std::filesystem::path out = home.path() / "face.data";
        const bool made = synthesis && facegen::synthesize(synthesis, reporter, framed, work, out, error, angle);
        engine::engineFixClockSeed(std::nullopt);
        EXPECT_TRUE(made) << error;
        return made ? runtime::test::readFile(out.string()) : Bytes();
    }

    // The package loaded as the face player loads it, in `context`.
    runtime::FaceModel* load(const Bytes& package)
    {
        EXPECT_TRUE(runtime::zuInit(&context, nullptr));
        EXPECT_TRUE(runtime::readHorrorFaceanim());
        std::fill(std::begin(holders), std::end(holders), nullptr);
        std::fill(std::begin(images), std::end(images), nullptr);
        return runtime::zuLoadFacePackage(resources.c_str(), package.data(), package.size(), holders, images,
            &runtime::horrorExpressionTable, &context);
    }

    void release(runtime::FaceModel* face)
    {
        runtime::zuReleaseFacePackage(face, holders, images);
        runtime::runtimeRenderContext = nullptr;
    }

    // The face drawn over pure green filling the view, top row first.
    static Bytes draw(runtime::test::OffscreenView& view, runtime::FaceModel* face, int side)
    {
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        runtime::zuDraw(face, 0, 0, side, side);
        const os::GLSurface* frame = view.present();
        return frame ? Bytes(frame->pixels.begin(), frame->pixels.end()) : Bytes();
    }

    // The face drawn with both lids at `closure` (0 open, 1 shut), on the
    // lid curve of a natural blink.
    static Bytes drawWithLids(runtime::test::OffscreenView& view, runtime::FaceModel* face, int side, float closure)
    {
        for (int32_t eye : {runtime::ZU_SIDE_RIGHT, runtime::ZU_SIDE_LEFT}) {
            face->eyelidCurves[eye] = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
            face->eyelidClosure[eye] = closure;
        }
        return draw(view, face, side);
    }

    os::TemporaryHome home;
    std::string resources;
    runtime::RenderContext context{};
    runtime::TextureId* holders[runtime::kFaceTextureSlots] = {};
    uint8_t* images[runtime::kGrayImageSlots] = {};
};

// A test photo's eyes and mouth from its landmarks file ("key 0" line: eyeA,
// eyeB, mouth in photo pixels).
inline bool readKeyPoints(const std::string& landmarks, facegen::PhotoPoint points[3])
{
    std::ifstream in(test_support::testDataPath(landmarks));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, index, eyeA, eyeB, mouth;
        facegen::PhotoPoint a, b, m;
        if (!(words >> key >> index) || key != "key" || index != "0")
            continue;
        if (!(words >> eyeA >> a.x >> a.y >> eyeB >> b.x >> b.y >> mouth >> m.x >> m.y))
            return false;
        points[0] = b; // eye 0: the larger x
        points[1] = a;
        points[2] = m;
        return true;
    }
    return false;
}

// A rectangle of frame pixels (top row first).
struct Area {
    int left, top, right, bottom;
};

// The inner three fifths of an eye's width, from its upper line's middle to
// its lower line's middle: what a closed lid covers.
inline Area lidArea(const runtime::FaceChara& chara, int32_t side, int frameSide)
{
    const runtime::CharaSegment& fine = side == runtime::ZU_SIDE_RIGHT ? chara.rEyeFine : chara.lEyeFine;
    const int n = fine.num / 2;
    const runtime::Point2 first = fine.points[0], last = fine.points[n - 1];
    const runtime::Point2 upper = fine.points[n / 2], lower = fine.points[n + n / 2];
    const float left = std::min(first.x, last.x), right = std::max(first.x, last.x);
    const float inset = 0.2f * (right - left);
    return {int((left + inset) * frameSide), int((1 - upper.y) * frameSide), int((right - inset) * frameSide),
        int((1 - lower.y) * frameSide) + 1};
}

// The lid's skin in a lid area: above its lash line, whose lashes change
// much more from column to column than any skin.
inline Area lidSkinArea(const Area& lid)
{
    return {lid.left, lid.top, lid.right, lid.top + (lid.bottom - lid.top) * 2 / 3};
}

// The luminance of a frame's pixels inside an area: its mean, and the mean
// absolute differences between neighbours across (x to x + 1), which
// vertical streaks raise and a flat painted patch lacks, and down (y to
// y + 1).
struct AreaLuminance {
    double mean = 0;
    double across = 0;
    double down = 0;
};

inline AreaLuminance luminanceIn(const Bytes& frame, int side, const Area& area)
{
    const auto luma = [&](int x, int y) {
        const uint8_t* p = &frame[(size_t(y) * side + x) * 4];
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    AreaLuminance l;
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x, ++n) {
            l.mean += luma(x, y);
            l.across += std::abs(luma(x + 1, y) - luma(x, y));
            l.down += std::abs(luma(x, y + 1) - luma(x, y));
        }
    }
    if (n > 0) {
        l.mean /= n;
        l.across /= n;
        l.down /= n;
    }
    return l;
}

// The colour of an area's mean pixel without its lightness: its a* and b*
// (CIELAB, sRGB's white), where skin, a dull lid and make-up differ by hue
// and saturation whatever their light.
struct AreaChroma {
    double a = 0;
    double b = 0;

    double distanceTo(const AreaChroma& other) const { return std::hypot(a - other.a, b - other.b); }
};

inline AreaChroma chromaIn(const Bytes& frame, int side, const Area& area)
{
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x, ++n)
            for (int k = 0; k < 3; ++k)
                sum[k] += frame[(size_t(y) * side + x) * 4 + k];
    if (n == 0)
        return {};
    double linear[3];
    for (int k = 0; k < 3; ++k) {
        const double c = sum[k] / n / 255.0;
        linear[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    const double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
    const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    const double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

} // namespace e2e
