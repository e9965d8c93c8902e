// Test and benchmark helpers for drawing faces: a sample photo-eye face
// package with procedurally drawn textures (skin, hair, brows, lips, eyes,
// teeth), the texture files that lie beside the application, an expression
// text, an off-screen GL view, and the loading of all of it through the
// package loader.
//
// Everything is computed from closed formulas, so the same bytes come out on
// every run. Images are stored bottom row first, as the package keeps them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "os/gl/GLContext.h"
#include "os/gl/GLLayer.h"
#include "os/gl/view_framebuffer.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "runtime/platform/tga_test_util.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime::test {

// The expression of the sample text that opens the mouth, lowers the jaw and
// raises the brows; every other expression is neutral.
constexpr int32_t kScreamExpression = 16;
constexpr int32_t kSampleExpressionCount = 17;

namespace sample {

constexpr double kPi = std::numbers::pi;

inline double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

inline uint8_t byte(double v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
}

// Head ellipse: 0 at the centre, 1 on the outline.
inline double headRadius(double x, double y)
{
    const double dx = (x - 0.5) / 0.27;
    const double dy = (y - 0.47) / 0.37;
    return std::sqrt(dx * dx + dy * dy);
}

// Eye openings: between the lower and the upper lid line of the fine
// contours below, which bulge by sin(pi s) across the eye.
constexpr double kEyeHalfWidth = 0.03;
constexpr double kEyeLineY = 0.55;
constexpr double kUpperBulge = 0.011;
constexpr double kLowerBulge = 0.009;

inline double eyeBulge(double x, double cx)
{
    const double s = (x - (cx - kEyeHalfWidth)) / (2 * kEyeHalfWidth);
    return s <= 0 || s >= 1 ? 0.0 : std::sin(kPi * s);
}

// Opening of the eye at (x, y): 1 well inside, 0 outside, soft at the rim.
inline double eyeOpening(double x, double y)
{
    double open = 0.0;
    for (double cx : {0.4, 0.6}) {
        const double bulge = eyeBulge(x, cx);
        if (bulge <= 0)
            continue;
        const double top = kEyeLineY + kUpperBulge * bulge;
        const double bottom = kEyeLineY - kLowerBulge * bulge;
        open = std::max(open, smoothstep(0.0, 0.002, std::min(top - y, y - bottom)));
    }
    return open;
}

// The mouth line and the lips around it.
inline double mouthT(double x)
{
    return (x - 0.5) / 0.07;
}
inline double mouthLineY(double x)
{
    const double t = mouthT(x);
    return 0.3 + 0.01 * (1 - t * t);
}

// Lip coverage (0..1) and how far (x, y) lies in the gap between the lips
// (0 outside, 1 inside, soft at the edge).
inline double lipCoverage(double x, double y, double* gap)
{
    const double t = mouthT(x);
    *gap = 0.0;
    if (std::fabs(t) >= 1)
        return 0.0;
    const double across = std::sqrt(1 - t * t);
    const double line = mouthLineY(x);
    const double top = line + 0.014 * across;
    const double bottom = line - 0.018 * across;
    *gap = smoothstep(0.0012, 0.0, std::fabs(y - line) - 0.004 * (1 - t * t));
    return smoothstep(0.0, 0.003, std::min(top - y, y - bottom)) * smoothstep(1.0, 0.9, std::fabs(t));
}

struct Rgb {
    double r, g, b;
};

inline Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb skinAt(double x, double y)
{
    const Rgb skin = {222, 178, 148};
    const double r = headRadius(x, y);
    double shade = 1.0 - 0.35 * std::pow(std::min(r, 1.0), 4);
    // Nose: a lit ridge and a shadow under its tip.
    shade += 0.06 * std::exp(-std::pow((x - 0.5) / 0.012, 2)) * smoothstep(0.36, 0.42, y) * smoothstep(0.54, 0.48, y);
    shade -= 0.18 * std::exp(-(std::pow((x - 0.5) / 0.03, 2) + std::pow((y - 0.385) / 0.01, 2)));
    // Lid creases above the eyes and shading around them.
    for (double cx : {0.4, 0.6}) {
        const double d = std::pow((x - cx) / 0.045, 2) + std::pow((y - 0.565) / 0.018, 2);
        shade -= 0.12 * std::exp(-d);
    }
    Rgb c = {skin.r * shade, skin.g * shade, skin.b * shade};
    // Cheeks.
    for (double cx : {0.36, 0.64}) {
        const double d = std::pow((x - cx) / 0.06, 2) + std::pow((y - 0.42) / 0.05, 2);
        c = mix(c, Rgb{215, 130, 120}, 0.25 * std::exp(-d));
    }
    // Brows.
    for (double cx : {0.4, 0.6}) {
        const double u = (x - cx) / 0.05;
        if (std::fabs(u) < 1) {
            const double browY = 0.598 + 0.008 * (1 - u * u);
            const double w = smoothstep(0.005, 0.003, std::fabs(y - browY)) * smoothstep(1.0, 0.8, std::fabs(u));
            c = mix(c, Rgb{72, 50, 40}, w);
        }
    }
    return c;
}

inline double hairCoverage(double x, double y)
{
    const double hairline = 0.68 + 0.05 * std::cos((x - 0.5) / 0.27 * kPi * 0.5) - 0.07 * std::pow((x - 0.5) / 0.27, 2);
    const double onHead = smoothstep(1.08, 1.02, headRadius(x, y - 0.02));
    return onHead * smoothstep(hairline - 0.01, hairline + 0.01, y);
}

} // namespace sample

// The face texture, 512 x 512 RGBA: background, neck, shaded skin, hair,
// brows, lips; transparent in the eye openings and the slit of the mouth.
inline Bytes sampleFaceTexturePixels()
{
    using namespace sample;
    constexpr int kSide = kFaceTextureSide;
    Bytes pixels(size_t(kSide) * kSide * 4);
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            const double x = (column + 0.5) / kSide;
            const double y = (row + 0.5) / kSide;
            Rgb c = mix(Rgb{28, 32, 44}, Rgb{52, 58, 74}, y);
            const double neck = smoothstep(0.105, 0.095, std::fabs(x - 0.5)) * smoothstep(0.2, 0.15, y);
            c = mix(c, Rgb{190, 146, 120}, neck);
            const double head = smoothstep(1.0, 0.98, headRadius(x, y));
            c = mix(c, skinAt(x, y), head);
            const double strands = 0.5 + 0.5 * std::sin(x * 170.0 + 6.0 * std::sin(y * 23.0));
            c = mix(c, mix(Rgb{46, 31, 25}, Rgb{84, 58, 42}, strands * strands), hairCoverage(x, y));
            double gap = 0.0;
            const double lips = lipCoverage(x, y, &gap);
            c = mix(c, Rgb{172, 84, 84}, lips);
            const double alpha = 255.0 * (1.0 - eyeOpening(x, y)) * (1.0 - gap);
            uint8_t* p = &pixels[(size_t(row) * kSide + column) * 4];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(alpha);
        }
    }
    return pixels;
}

// Lips and lashes (face-aligned), `side` square RGBA: the lips only, open
// at the slit.
inline Bytes sampleLipTexturePixels(int side)
{
    using namespace sample;
    Bytes pixels(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double x = (column + 0.5) / side;
            const double y = (row + 0.5) / side;
            double gap = 0.0;
            const double lips = lipCoverage(x, y, &gap);
            const double shine = 0.15 * std::exp(-(std::pow(mouthT(x) / 0.5, 2) + std::pow((y - 0.29) / 0.004, 2)));
            uint8_t* p = &pixels[(size_t(row) * side + column) * 4];
            p[0] = byte(176 + 255 * shine);
            p[1] = byte(86 + 255 * shine);
            p[2] = byte(88 + 255 * shine);
            p[3] = byte(255 * lips * (1.0 - gap));
        }
    }
    return pixels;
}

// A side x side gray image of value(x, y); texels at their centres, or for
// maps sampled at grid positions, spread from edge to edge.
template<typename Value>
Bytes grayPixels(int side, bool centres, Value value)
{
    Bytes pixels(size_t(side) * side);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double x = centres ? (column + 0.5) / side : column / double(side - 1);
            const double y = centres ? (row + 0.5) / side : row / double(side - 1);
            pixels[size_t(row) * side + column] = sample::byte(value(x, y));
        }
    }
    return pixels;
}

// The soft band along the upper lids (8-bit, becomes black with this alpha).
inline Bytes sampleEyelidBlurPixels(int side)
{
    return grayPixels(side, true, [](double x, double y) {
        double a = 0.0;
        for (double cx : {0.4, 0.6})
            a += std::exp(-std::pow((x - cx) / 0.03, 4) - std::pow((y - 0.563) / 0.006, 2));
        return 90.0 * a;
    });
}

// Depth map: a dome over the head with the nose standing out.
inline Bytes sampleDepthPixels(int side)
{
    return grayPixels(side, false, [](double x, double y) {
        const double r = std::min(sample::headRadius(x, y), 1.0);
        const double nose = 30.0 * std::exp(-(std::pow((x - 0.5) / 0.03, 2) + std::pow((y - 0.44) / 0.06, 2)));
        return 90.0 + 120.0 * std::sqrt(1.0 - r * r) + nose;
    });
}

// Torso factor map: the head follows the pose, neck and background do not.
inline Bytes sampleTorsoPixels(int side)
{
    return grayPixels(side, false,
        [](double x, double y) { return 255.0 * sample::smoothstep(1.1, 0.95, sample::headRadius(x, y)); });
}

// The photo eye's strip texture: sclera with iris, pupil and a catch light,
// the iris at the middle. Width 2:1, as the strip is 36 by 20 eye sizes.
inline Bytes sampleEyeBasePixels(int width, int height)
{
    Bytes pixels(size_t(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const double fx = ((column + 0.5) / width - 0.5) * 0.108; // face units across the strip
            const double fy = ((row + 0.5) / height - 0.5) * 0.06;
            const double r = std::sqrt(fx * fx + fy * fy);
            sample::Rgb c = {232, 226, 220};
            c = sample::mix(c, sample::Rgb{200, 190, 185}, sample::smoothstep(0.01, 0.05, std::fabs(fx)));
            const double iris = sample::smoothstep(0.0108, 0.0098, r);
            c = sample::mix(c, sample::Rgb{92 - 1500 * r, 70 - 1200 * r, 48}, iris);
            c = sample::mix(c, sample::Rgb{12, 10, 10}, sample::smoothstep(0.0046, 0.004, r));
            const double glint = std::hypot(fx - 0.003, fy - 0.003);
            c = sample::mix(c, sample::Rgb{250, 250, 250}, sample::smoothstep(0.0016, 0.001, glint));
            uint8_t* p = &pixels[(size_t(row) * width + column) * 4];
            p[0] = sample::byte(c.r);
            p[1] = sample::byte(c.g);
            p[2] = sample::byte(c.b);
            p[3] = 255;
        }
    }
    return pixels;
}

// Shadows (lower half, v below 0.5) and lashes (v 0.52 to 0.75).
inline Bytes sampleShadowEyelashPixels(int side)
{
    Bytes pixels(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side;
            const double v = (row + 0.5) / side;
            const double edges = std::sqrt(std::sin(sample::kPi * u));
            double alpha = 0.0;
            if (v < 0.5)
                alpha = 190.0 * edges;
            else if (v > 0.52 && v < 0.75)
                alpha = 220.0 * edges * std::pow((v - 0.52) / 0.23, 1.5) *
                    sample::smoothstep(0.55, 0.9, 0.5 + 0.5 * std::cos(2 * sample::kPi * 14 * u));
            uint8_t* p = &pixels[(size_t(row) * side + column) * 4];
            p[0] = 34;
            p[1] = 22;
            p[2] = 20;
            p[3] = sample::byte(alpha);
        }
    }
    return pixels;
}

// A row of teeth in the band v0..v1 of the item rectangle (the mouth line
// lies at v 0.266 of it).
inline Bytes sampleTeethPixels(int side, double v0, double v1)
{
    Bytes pixels(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side;
            const double v = (row + 0.5) / side;
            const double gap = sample::smoothstep(0.15, 0.35, std::fabs(std::sin(sample::kPi * (u - 0.3) / 0.05)));
            const bool inBand = v >= v0 && v <= v1 && u > 0.3 && u < 0.7;
            uint8_t* p = &pixels[(size_t(row) * side + column) * 4];
            p[0] = sample::byte(150 + 90 * gap);
            p[1] = sample::byte(144 + 88 * gap);
            p[2] = sample::byte(130 + 80 * gap);
            p[3] = inBand ? 255 : 0;
        }
    }
    return pixels;
}

// Jaw points of the sample face: kSampleJawPoints along the head ellipse,
// from the top going down the right side (larger x), with points 6 and 7 on
// either side of the chin.
constexpr int32_t kSampleJawPoints = 14;

// The sample face's points: the photo-eye layout of samplePhotoChara with
// almond-shaped fine eye contours matching the texture's eye openings, and
// the head outline as its jaw line.
inline FaceChara sampleDrawingChara()
{
    FaceChara chara = samplePhotoChara();
    CharaSegment& jaw = chara.segment[CHARA_FACE_OUTLINE];
    jaw.num = kSampleJawPoints;
    for (int32_t k = 0; k < kSampleJawPoints; ++k) {
        const double angle = sample::kPi / 2 - (k + 0.5) * 2 * sample::kPi / kSampleJawPoints;
        jaw.points[k] = {float(0.5 + 0.27 * std::cos(angle)), float(0.47 + 0.37 * std::sin(angle))};
    }
    for (CharaSegment* fine : {&chara.rEyeFine, &chara.lEyeFine}) {
        const double cx = fine == &chara.rEyeFine ? 0.6 : 0.4;
        const int32_t n = fine->num / 2;
        for (int32_t j = 0; j < n; ++j) {
            const double s = double(j) / (n - 1);
            const double x = cx - sample::kEyeHalfWidth + 2 * sample::kEyeHalfWidth * s;
            const double bulge = std::sin(sample::kPi * s);
            fine->points[j] = {float(x), float(sample::kEyeLineY + sample::kUpperBulge * bulge)};
            fine->points[j + n] = {float(x), float(sample::kEyeLineY - sample::kLowerBulge * bulge)};
        }
    }
    return chara;
}

// The expression text: version 4 with names, the reference layout as anim
// rect, neutral expressions but for kScreamExpression.
inline std::string sampleFaceanimText()
{
    std::ostringstream text;
    text << "faceanim:4\n" << kSampleExpressionCount << "\n";
    text << "0.31\n0.31\n0.53\n0.53\n0.42\n0.58\n0.4\n0.6\n";
    struct Key {
        int kind;
        float x, y, dx, dy, fx, fy, angle;
    };
    const Key scream[] = {
        {3, 0.5f, 0.257f, 0.0f, -0.04f, 2.2f, 1.2f, 0.0f},     // jaw
        {3, 0.5f, 0.31f, 0.0f, -0.02f, 1.6f, 0.25f, 0.0f},     // lower lip
        {3, 0.5f, 0.345f, 0.0f, 0.012f, 1.6f, 0.6f, 0.0f},     // upper lip
        {3, 0.42f, 0.31f, -0.008f, -0.004f, 0.5f, 0.5f, 0.0f}, // mouth corners
        {3, 0.58f, 0.31f, 0.008f, -0.004f, 0.5f, 0.5f, 0.0f},
        {1, 0.4f, 0.61f, 0.0f, 0.014f, 1.4f, 0.7f, 0.0f}, // brows
        {1, 0.6f, 0.61f, 0.0f, 0.014f, 1.4f, 0.7f, 0.0f},
    };
    for (int32_t i = 0; i < kSampleExpressionCount; ++i) {
        const bool active = i == kScreamExpression;
        text << (active ? "scream" : "neutral") << i << "\n" << (active ? 0.3 : 0.0) << "\n";
        for (int k = 0; k < 16; ++k) {
            if (active && k < int(std::size(scream))) {
                const Key& key = scream[k];
                text << key.kind << " " << key.x << " " << key.y << " " << key.dx << " " << key.dy << " " << key.fx
                     << " " << key.fy << " " << key.angle << "\n";
            } else {
                text << "0 0 0 0 0 0 0 0\n";
            }
        }
    }
    return text.str();
}

constexpr int kSampleGraySide = 64;

// The package bytes: length word, model record, face texture, lips, eyelid
// blur, depth map, torso factor map.
inline Bytes buildSampleFacePackage()
{
    FaceRecordSpec spec;
    spec.chara = sampleDrawingChara();
    const Bytes record = buildFaceModelRecord(spec);
    const uint32_t length = static_cast<uint32_t>(record.size());
    const auto* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
    const auto gray = [](const Bytes& pixels, int side) {
        return tgaImage(pixels, side, side, TGA_FORMAT_GRAY, TGA_FORMAT_GRAY);
    };
    return concat({
        Bytes(lengthBytes, lengthBytes + 4),
        record,
        tgaImage(sampleFaceTexturePixels(), kFaceTextureSide, kFaceTextureSide, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA),
        tgaImage(sampleLipTexturePixels(256), 256, 256, TGA_FORMAT_RGBA, TGA_FORMAT_RGBA),
        gray(sampleEyelidBlurPixels(128), 128),
        gray(sampleDepthPixels(kSampleGraySide), kSampleGraySide),
        gray(sampleTorsoPixels(kSampleGraySide), kSampleGraySide),
    });
}

// The package, built once per process.
inline const Bytes& sampleFacePackage()
{
    static const Bytes package = buildSampleFacePackage();
    return package;
}

// Writes the texture files a photo-eye face reads beside the application
// (shadow_eyelash, lower_teeth, upper_teeth, eye_base, pupil, iris,
// eye_reflect) into `directory`. Ensures: true when all were written.
inline bool writeSampleResources(const std::string& directory)
{
    struct File {
        int32_t slot;
        Bytes pixels;
        uint32_t width, height, bits;
    };
    const File files[] = {
        {TEXTURE_SHADOW_EYELASH, sampleShadowEyelashPixels(64), 64, 64, 32},
        // The upper teeth hang just below the mouth centre, into the open
        // mouth; the lower ones sit behind the upper lip until the jaw drops
        // them into it.
        {TEXTURE_LOWER_TEETH, sampleTeethPixels(64, 0.30, 0.36), 64, 64, 32},
        {TEXTURE_UPPER_TEETH, sampleTeethPixels(64, 0.20, 0.262), 64, 64, 32},
        {TEXTURE_EYE_BASE, sampleEyeBasePixels(128, 64), 128, 64, 32},
        {TEXTURE_PUPIL, Bytes(16, 200), 4, 4, 8},
        {TEXTURE_IRIS, Bytes(16, 200), 4, 4, 8},
        {TEXTURE_EYE_REFLECT, Bytes(16, 200), 4, 4, 8},
    };
    for (const File& file : files) {
        DecodedImage image{const_cast<uint8_t*>(file.pixels.data()), file.bits, file.width, file.height,
            file.bits == 8 ? kImageFormatLuminance : kImageFormatRgba};
        const std::string path = directory + "/" + faceTextureFiles[file.slot].name;
        if (!saveTgaFile(&image, path.c_str()))
            return false;
    }
    return true;
}

// Writes the sample face into `directory`: the texture files, "face.data"
// (the package) and "faceanim_horror.txt" (the expression text).
inline bool writeSampleFace(const std::string& directory)
{
    return writeSampleResources(directory) && writeFile(directory + "/face.data", sampleFacePackage()) &&
        writeFile(directory + "/faceanim_horror.txt", [] {
            const std::string text = sampleFaceanimText();
            return Bytes(text.begin(), text.end());
        }());
}

// An off-screen view: a current GL context drawing into a framebuffer of
// width x height with a 16-bit depth buffer, read back opaque and RGBA.
struct OffscreenView {
    std::unique_ptr<os::GLContext> context;
    std::shared_ptr<os::GLLayer> layer;
    os::GLViewFramebuffer framebuffer;

    bool open(int width, int height)
    {
        context = os::GLContext::create();
        if (!context || !os::GLContext::setCurrent(context.get()))
            return false;
        layer = std::make_shared<os::GLLayer>(float(width), float(height));
        layer->setOpaque(true);
        return os::createViewFramebuffer(*context, layer, GL_DEPTH_COMPONENT16_OES, framebuffer) ==
            GL_FRAMEBUFFER_COMPLETE_OES;
    }

    void clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // Reads the frame back; its pixels are top row first.
    const os::GLSurface* present()
    {
        if (!context->presentRenderbuffer(GL_RENDERBUFFER_OES))
            return nullptr;
        return &layer->surface();
    }

    ~OffscreenView()
    {
        if (context && os::GLContext::current() == context.get()) {
            os::destroyViewFramebuffer(framebuffer);
            os::GLContext::setCurrent(nullptr);
        }
    }
};

// The sample face loaded through the package loader, as the face player
// loads a face: zuInit with the context, the expression text read into the
// horror table, the package loaded with the files of `directory`.
struct LoadedSampleFace {
    RenderContext renderContext{};
    TextureId* holders[kFaceTextureSlots] = {};
    uint8_t* images[kGrayImageSlots] = {};
    FaceModel* face = nullptr;

    // Requires: a current GL context; writeSampleFace(directory) done.
    bool load(const std::string& directory, const GridSpec* grid = nullptr)
    {
        if (!zuInit(&renderContext, grid))
            return false;
        renderContext.resetDepthTest = 1;
        const std::string text = directory + "/faceanim_horror.txt";
        std::snprintf(horrorFaceanimPath, sizeof horrorFaceanimPath, "%s", text.c_str());
        if (!readHorrorFaceanim())
            return false;
        const Bytes package = readFile(directory + "/face.data");
        face = zuLoadFacePackage(
            directory.c_str(), package.data(), package.size(), holders, images, &horrorExpressionTable, &renderContext);
        return face != nullptr;
    }

    ~LoadedSampleFace()
    {
        if (face)
            zuReleaseFacePackage(face, holders, images);
        runtimeRenderContext = nullptr;
    }
};

} // namespace runtime::test
