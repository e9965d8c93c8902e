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
#include "runtime/lib/eye_contour.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/image_formats.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "tests/support/faces/face_drawing.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

using runtime::test::Bytes;

// A photo made into a face and drawn with its lids open and closed.
struct DrawnFace {
    Bytes open;
    Bytes closed;
    runtime::FaceChara chara{};
    uint8_t eyeHidden[2] = {}; // by side, as the loader found the eyes
};

// Where a photo's pixels lie on the face texture of a package made from the
// photo with given eyes and mouth (packageOf): the point editor's first
// framing of a small face (facegen::framedPhoto: a square crop around the
// points), then the centred square of the photo the engine sees, v up.
// Photos whose face needs no turning only.
class PhotoToTexture {
public:
    PhotoToTexture() = default;
    PhotoToTexture(const facegen::Photo& photo, const facegen::PhotoPoint points[3])
    {
        facegen::PhotoPoint framedPoints[3] = {points[0], points[1], points[2]};
        const facegen::Photo framed = facegen::framedPhoto(photo, framedPoints);
        m_side = float(framed.height);
        m_left = points[0].x - framedPoints[0].x + float(framed.width - framed.height) / 2.0f;
        m_top = points[0].y - framedPoints[0].y;
    }

    runtime::Point2 operator()(facegen::PhotoPoint p) const
    {
        return {(p.x - m_left) / m_side, 1.0f - (p.y - m_top) / m_side};
    }

    facegen::PhotoPoint photoPoint(runtime::Point2 t) const
    {
        return {m_left + t.x * m_side, m_top + (1.0f - t.y) * m_side};
    }

private:
    float m_side = 1;
    float m_left = 0;
    float m_top = 0;
};

// Teeth pictures of one colour each in the item rectangle's layout (v up,
// the mouth line at 0.266): the upper row a band hanging from above the
// mouth line, the lower picture the mouth's inside behind it.
constexpr int kItemSide = 128;
constexpr uint8_t kTeethMagenta[3] = {255, 0, 255};
constexpr uint8_t kInsideBlue[3] = {0, 0, 255};

inline Bytes itemPicture(double from, double to, const uint8_t rgb[3])
{
    Bytes pixels(size_t(kItemSide) * kItemSide * 4);
    for (int row = 0; row < kItemSide; ++row) {
        const double v = (row + 0.5) / kItemSide; // bottom row first, as items are uploaded
        for (int column = 0; column < kItemSide; ++column) {
            uint8_t* p = &pixels[(size_t(row) * kItemSide + column) * 4];
            std::copy(rgb, rgb + 3, p);
            p[3] = v >= from && v <= to ? 255 : 0;
        }
    }
    return pixels;
}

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

    // A test photo made into a face from the eyes and mouth the
    // application's detection finds on it, as a person makes it who leaves
    // the point editor's markers where detection put them; empty (with a
    // failure) when no face is found or made. With `mapping`, also where the
    // photo lies on the package's face texture.
    Bytes detectedPackage(const std::string& name, PhotoToTexture* mapping = nullptr)
    {
        facegen::Photo photo;
        std::string error;
        EXPECT_TRUE(facegen::loadPhoto(test_support::testDataPath(name), photo, error)) << error;
        facegen::RunReporter reporter;
        facegen::Detection detection;
        {
            auto synthesis = facegen::makeSynthesis(reporter, error);
            EXPECT_TRUE(synthesis) << error;
            if (!synthesis || !facegen::detect(synthesis, reporter, photo, detection, error)) {
                ADD_FAILURE() << error;
                return {};
            }
        }
        EXPECT_TRUE(detection.found) << "no face found on " << name;
        if (!detection.found)
            return {};
        const facegen::PhotoPoint points[3] = {detection.eye0, detection.eye1, detection.mouth};
        if (mapping)
            *mapping = PhotoToTexture(photo, points);
        return packageOf(photo, points);
    }

    // A test photo made into a face from its detected points (as
    // detectedPackage), loaded with photo eyes drawn, and handed to `draw`
    // with a side x side view to draw it in; released afterwards. With
    // `mapping`, also where the photo lies on the face's texture.
    template<typename Draw>
    void drawDetected(const std::string& name, int side, Draw draw, PhotoToTexture* mapping = nullptr)
    {
        drawPackage(detectedPackage(name, mapping), side, draw);
    }

    // A face package loaded with photo eyes drawn and handed to `draw` with
    // a side x side view to draw it in; released afterwards.
    template<typename Draw>
    void drawPackage(const Bytes& package, int side, Draw draw)
    {
        ASSERT_FALSE(package.empty());
        runtime::test::OffscreenView view;
        ASSERT_TRUE(view.open(side, side));
        runtime::FaceModel* face = load(package);
        ASSERT_NE(face, nullptr);
        runtime::photoEyesEnabled = 1;
        draw(view, face);
        release(face);
        runtime::photoEyesEnabled = 0;
    }

    // Draws a loaded face into `drawn` with its lids open and closed.
    auto openAndClosed(int side, DrawnFace& drawn)
    {
        return [side, &drawn](runtime::test::OffscreenView& view, runtime::FaceModel* face) {
            drawn.open = drawWithLids(view, face, side, 0);
            drawn.closed = drawWithLids(view, face, side, 1);
            drawn.chara = face->chara;
            std::copy(std::begin(face->eyeHidden), std::end(face->eyeHidden), drawn.eyeHidden);
        };
    }

    // The photo's face (drawDetected) drawn with its lids open and closed.
    void drawOpenAndClosed(const std::string& name, int side, DrawnFace& drawn)
    {
        drawDetected(name, side, openAndClosed(side, drawn));
    }

    // The photo's face made with its eyes and mouth at `points` (photo
    // pixels), as a person makes it who moves the point editor's markers
    // there, drawn with its lids open and closed.
    void drawOpenAndClosedAt(const std::string& name, const facegen::PhotoPoint points[3], int side, DrawnFace& drawn)
    {
        facegen::Photo photo;
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath(name), photo, error)) << error;
        drawPackage(packageOf(photo, points), side, openAndClosed(side, drawn));
    }

    // The points the recognition fitted on the photo, as the face package
    // made from it carries them; false when no face could be made or loaded.
    bool charaOf(const facegen::Photo& photo, const facegen::PhotoPoint points[3], runtime::FaceChara& chara)
    {
        const Bytes package = packageOf(photo, points);
        if (package.empty())
            return false;
        runtime::FaceModel* face = load(package);
        if (!face)
            return false;
        chara = face->chara;
        release(face);
        return true;
    }

    // A detected face's chara and its first two textures as its package
    // holds them: the face texture and the lip texture (RGBA, width x
    // height, rows as the textures').
    struct PackageTextures {
        runtime::FaceChara chara{};
        Bytes face;
        Bytes lips;
        int32_t width = 0;
        int32_t height = 0;
    };

    // The test photo made into a face as detectedPackage makes it, loaded for
    // its chara, and its textures decoded; false (with a failure) when any
    // step fails.
    bool detectedTextures(const std::string& name, PhotoToTexture& mapping, PackageTextures& out)
    {
        const Bytes package = detectedPackage(name, &mapping);
        if (package.empty())
            return false;
        {
            runtime::test::OffscreenView view;
            EXPECT_TRUE(view.open(64, 64));
            runtime::FaceModel* face = load(package);
            EXPECT_NE(face, nullptr);
            if (!face)
                return false;
            out.chara = face->chara;
            release(face);
        }
        const size_t bytes = size_t(runtime::kFaceTextureSide) * runtime::kFaceTextureSide * 4;
        out.face.assign(bytes, 0);
        out.lips.assign(bytes, 0);
        int64_t offset = runtime::zuSkipModelRecord(package.data(), package.size());
        for (Bytes* texture : {&out.face, &out.lips}) {
            if (offset > 0)
                offset = runtime::zuDecodeImageRecord(
                    package.data(), package.size(), offset, texture->data(), texture->size(), &out.width, &out.height);
        }
        EXPECT_GT(offset, 0) << "the package's face and lip textures";
        return offset > 0;
    }

    // The test teeth as the face's teeth item.
    void wearTeeth()
    {
        runtime::uploadTextureInto(&context, &lowerTeeth, kItemSide, kItemSide, runtime::kImageFormatRgba,
            itemPicture(0.2, 1.0, kInsideBlue).data());
        runtime::uploadTextureInto(&context, &upperTeeth, kItemSide, kItemSide, runtime::kImageFormatRgba,
            itemPicture(0.16, 0.31, kTeethMagenta).data());
        runtime::itemTextureTables.lowerTeeth.holders[0] = &lowerTeeth;
        runtime::itemTextureTables.upperTeeth.holders[0] = &upperTeeth;
        runtime::itemTextureTables.lowerTeeth.alpha[0] = 1;
        runtime::itemTextureTables.upperTeeth.alpha[0] = 1;
    }

    void takeOffTeeth()
    {
        runtime::itemTextureTables = {};
        runtime::deleteTextureIn(&lowerTeeth);
        runtime::deleteTextureIn(&upperTeeth);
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
            face->motion.eyelidCurves[eye] = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
            face->motion.eyelidClosure[eye] = closure;
        }
        return draw(view, face, side);
    }

    os::TemporaryHome home;
    std::string resources;
    runtime::RenderContext context{};
    runtime::TextureId lowerTeeth = runtime::kNoTexture;
    runtime::TextureId upperTeeth = runtime::kNoTexture;
    runtime::TextureId* holders[runtime::kFaceTextureSlots] = {};
    uint8_t* images[runtime::kGrayImageSlots] = {};
};

// A photo's file name as a test's name: without its extension and its
// underscores.
inline std::string testNameOfPhoto(std::string name)
{
    name = name.substr(0, name.find('.'));
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    return name;
}

// The name of a test over photo cases (each with a `photo` file name).
template<typename Case>
std::string photoCaseName(const ::testing::TestParamInfo<Case>& info)
{
    return testNameOfPhoto(info.param.photo);
}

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

// A test photo's 68 reference points of face 0 (the "dlib68 0" line, photo
// pixels: 0 to 16 the jaw from the face's right ear to its left, 48 to 59
// the outer lips); empty when the file has none.
inline std::vector<facegen::PhotoPoint> readReferencePoints(const std::string& landmarks)
{
    std::ifstream in(test_support::testDataPath(landmarks));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string scheme, index;
        if (!(words >> scheme >> index) || scheme != "dlib68" || index != "0")
            continue;
        std::vector<facegen::PhotoPoint> all;
        for (facegen::PhotoPoint p; words >> p.x >> p.y;)
            all.push_back(p);
        return all.size() == 68 ? all : std::vector<facegen::PhotoPoint>();
    }
    return {};
}

// The smallest upright box around photo points.
struct PhotoBox {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
};

inline PhotoBox boundsOf(const std::vector<facegen::PhotoPoint>& points)
{
    PhotoBox box;
    for (const facegen::PhotoPoint p : points) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

// Whether a photo point lies inside a polygon (even-odd rule).
inline bool insidePolygon(const std::vector<facegen::PhotoPoint>& polygon, facegen::PhotoPoint p)
{
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const facegen::PhotoPoint a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// The distance from a photo point to a polygon's outline.
inline double distanceToPolygon(const std::vector<facegen::PhotoPoint>& polygon, facegen::PhotoPoint p)
{
    double nearest = 1e18;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const facegen::PhotoPoint a = polygon[j], b = polygon[i];
        const double ex = b.x - a.x, ey = b.y - a.y, length = ex * ex + ey * ey;
        const double t = length > 0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / length, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(p.x - a.x - t * ex, p.y - a.y - t * ey));
    }
    return nearest;
}

// Texture points of a loaded face (y up) in the photo's pixels: the
// similarity that takes the face's eye centres onto the photo's eyes (eye 0
// the one with the larger x, as readKeyPoints gives them).
class TextureToPhoto {
public:
    TextureToPhoto(const runtime::FaceChara& chara, facegen::PhotoPoint eye0, facegen::PhotoPoint eye1)
        : m_from(chara.lEyeCentre.x, -chara.lEyeCentre.y)
        , m_to(eye1.x, eye1.y)
        , m_scale((std::complex<double>(eye0.x, eye0.y) - m_to) /
              (std::complex<double>(chara.rEyeCentre.x, -chara.rEyeCentre.y) - m_from))
    {
    }

    facegen::PhotoPoint operator()(runtime::Point2 p) const
    {
        const std::complex<double> q = m_to + m_scale * (std::complex<double>(p.x, -p.y) - m_from);
        return {float(q.real()), float(q.imag())};
    }

    // The texture point (y up) at a photo pixel.
    runtime::Point2 toTexture(facegen::PhotoPoint p) const
    {
        const std::complex<double> q = m_from + (std::complex<double>(p.x, p.y) - m_to) / m_scale;
        return {float(q.real()), float(-q.imag())};
    }

private:
    std::complex<double> m_from;
    std::complex<double> m_to;
    std::complex<double> m_scale;
};

// A rectangle of frame pixels (top row first).
struct Area {
    int left, top, right, bottom;
};

// The inner three fifths of an eye's width, from its upper line's middle to
// its lower line's middle.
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

// The colour of a mean pixel (0 to 255 a channel) without its lightness.
inline AreaChroma chromaOf(const double mean[3])
{
    double linear[3];
    for (int k = 0; k < 3; ++k) {
        const double c = mean[k] / 255.0;
        linear[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    const double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
    const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    const double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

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
    const double mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    return chromaOf(mean);
}

// A closed lid's own skin in a frame: the middle three fifths of the eye's
// length, from halfway between the open eye's upper and lower lines down to
// four fifths of the way: below the lid's top, which turns from the skin
// above the eye to the lid's colour, and above its lash line, strokes
// across it by design. Its mean luminance, the mean absolute change of
// luminance from column to column along the lid (one frame pixel in x,
// following the lid's slope on a tilted face, where a rectangle of frame
// pixels crossed the lid's curves or held no lid at all), and its colour.
struct LidSkin {
    AreaLuminance luminance;
    AreaChroma chroma;
};

inline LidSkin closedLidSkin(const Bytes& frame, int side, const runtime::FaceChara& chara, int32_t eyeSide)
{
    const runtime::EyeContour eye = runtime::eyeContourOf(chara, eyeSide);
    const auto pixel = [&](float x, float y) {
        const int px = std::clamp(int(x), 0, side - 1), py = std::clamp(int(y), 0, side - 1);
        return &frame[(size_t(py) * side + px) * 4];
    };
    const auto luma = [](const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    // A point between the lines at contour place `place` and share f of the
    // way down, in frame pixels (top row first).
    const auto at = [&](float place, float f, float& x, float& y) {
        const int32_t j = std::min(int32_t(place), eye.n - 2);
        const float t = place - float(j);
        const runtime::Point2 a = eye.between(j, f), b = eye.between(j + 1, f);
        x = (a.x + t * (b.x - a.x)) * float(side);
        y = (1 - (a.y + t * (b.y - a.y))) * float(side);
    };
    const float last = float(eye.n - 1);
    float x0, y0, x1, y1;
    at(0.2f * last, 0.5f, x0, y0);
    at(0.8f * last, 0.5f, x1, y1);
    const int columns = std::max(2, int(std::abs(x1 - x0)));
    LidSkin skin;
    double sum[3] = {0, 0, 0};
    int n = 0, pairs = 0;
    for (float f = 0.5f; f <= 0.8f; f += 0.02f) {
        float px = 0, py = 0;
        for (int k = 0; k <= columns; ++k) {
            float x, y;
            at((0.2f + 0.6f * float(k) / float(columns)) * last, f, x, y);
            const uint8_t* p = pixel(x, y);
            skin.luminance.mean += luma(p);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
            // The neighbour one pixel along the lid's slope.
            const float dy = k > 0 && std::abs(x - px) > 0.1f ? (y - py) / (x - px) : 0.0f;
            skin.luminance.across += std::abs(luma(pixel(x + 1, y + dy)) - luma(p));
            ++pairs;
            px = x;
            py = y;
        }
    }
    skin.luminance.mean /= std::max(n, 1);
    skin.luminance.across /= std::max(pairs, 1);
    const double mean[3] = {sum[0] / std::max(n, 1), sum[1] / std::max(n, 1), sum[2] / std::max(n, 1)};
    skin.chroma = chromaOf(mean);
    return skin;
}

} // namespace e2e
