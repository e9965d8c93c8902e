#include "engine/recognize/stage1_work_image.h"

#include "engine/detect/image_sample.h"
#include "engine/recognize/recognition_state.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace engine {
namespace {

constexpr int32_t kRgbaBytes = 4;
constexpr float kWorkScale = 1.0f / static_cast<float>(kWorkSide);

// Classifiers of the face and both eyes only, upright scan only.
constexpr int32_t kRecognitionMode = kModeUprightOnly;
constexpr int32_t kRecognitionLevel = 0;
constexpr const char* kRecognitionBaseDirectory = "./";

// Faces of the upright scan.
constexpr int32_t kUpright = 0;

// The bytes A, B, G, R of a resampled pixel as one packed pixel: red in the
// low byte, alpha in the high byte.
void packResampledPixels(uint32_t* pixels, int32_t count)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (int32_t k = 0; k < count; ++k, bytes += kRgbaBytes)
        pixels[k] = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

// The zoomed views of a photo whose face the whole view missed: squares of
// two thirds and of half of the work image's side, nine of each, evenly
// spread over it, each shown at the work image's size.
struct ZoomedViews {
    int32_t span;
    int32_t step;
};
constexpr ZoomedViews kZoomedViews[] = {{kWorkSide * 2 / 3, kWorkSide / 6}, {kWorkSide / 2, kWorkSide / 4}};
// A face found in a zoomed view counts when another view finds it too: its
// centre within kAgreeingCentre of its width, its width within a factor
// kAgreeingWidth. Patterns of the background (bark, grass, a cat's face)
// pass the scan in one view at a time; a face in several.
constexpr float kAgreeingCentre = 0.3f;
constexpr float kAgreeingWidth = 1.3f;

bool agree(const FaceCandidate& a, const FaceCandidate& b)
{
    const float dx = a.rect[0] + a.rect[2] / 2 - b.rect[0] - b.rect[2] / 2;
    const float dy = a.rect[1] + a.rect[3] / 2 - b.rect[1] - b.rect[3] / 2;
    const float width = std::max(a.rect[2], b.rect[2]);
    return std::hypot(dx, dy) <= kAgreeingCentre * width && width <= kAgreeingWidth * std::min(a.rect[2], b.rect[2]);
}

// One channel byte of packed pixels, bilinear at (x, y) in work pixels
// (edges repeated).
uint32_t bilinearPacked(const uint32_t* pixels, float x, float y)
{
    const float fx = std::clamp(x, 0.0f, static_cast<float>(kWorkSide - 1));
    const float fy = std::clamp(y, 0.0f, static_cast<float>(kWorkSide - 1));
    const int32_t x0 = std::min(static_cast<int32_t>(fx), kWorkSide - 2);
    const int32_t y0 = std::min(static_cast<int32_t>(fy), kWorkSide - 2);
    const float a = fx - static_cast<float>(x0), b = fy - static_cast<float>(y0);
    const uint32_t* p = pixels + static_cast<size_t>(y0) * kWorkSide + x0;
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const auto c = [shift](uint32_t v) { return static_cast<float>(v >> shift & 0xFF); };
        const float v = (1 - a) * (1 - b) * c(p[0]) + a * (1 - b) * c(p[1]) + (1 - a) * b * c(p[kWorkSide]) +
            a * b * c(p[kWorkSide + 1]);
        out |= static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// The square of the work image at (left, top), `span` wide, shown at the
// work image's size into `zoomed`.
void zoomInto(const uint32_t* work, int32_t left, int32_t top, int32_t span, uint32_t* zoomed)
{
    const float step = static_cast<float>(span) / static_cast<float>(kWorkSide);
    for (int32_t y = 0; y < kWorkSide; ++y) {
        const float sy = static_cast<float>(top) + (static_cast<float>(y) + 0.5f) * step - 0.5f;
        for (int32_t x = 0; x < kWorkSide; ++x) {
            const float sx = static_cast<float>(left) + (static_cast<float>(x) + 0.5f) * step - 0.5f;
            zoomed[static_cast<size_t>(y) * kWorkSide + x] = bilinearPacked(work, sx, sy);
        }
    }
}

} // namespace

void resamplePickedImage(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h)
{
    const float s = static_cast<float>(h) / static_cast<float>(kResampleSide);
    // Every term is exact in double precision, so the sums are too; only the
    // products j s and i s are rounded (to single precision).
    const double half = static_cast<double>(kResampleSide / 2) * static_cast<double>(s);
    const double originX = static_cast<double>(w) / 2.0 - half;
    const double originY = static_cast<double>(h) / 2.0 - half;
    float xs[kResampleSide];
    for (int32_t j = 0; j < kResampleSide; ++j)
        xs[j] = static_cast<float>(static_cast<double>(static_cast<float>(j) * s) + originX);
    uint8_t rgba[kResampleSide * kRgbaBytes];
    for (int32_t i = 0; i < kResampleSide; ++i) {
        const float y = static_cast<float>(static_cast<double>(static_cast<float>(i) * s) + originY);
        sampleRgbaEdgeFadeRow(src, w, h, xs, kResampleSide, y, rgba);
        uint8_t* out = dst + static_cast<size_t>(kResampleSide - 1 - i) * kResampleSide * kRgbaBytes;
        for (int32_t j = 0; j < kResampleSide * kRgbaBytes; j += kRgbaBytes) {
            out[j] = rgba[j + 3];
            out[j + 1] = rgba[j + 2];
            out[j + 2] = rgba[j + 1];
            out[j + 3] = rgba[j];
        }
    }
}

int32_t resampleWorkImage(WorkImage& work, const RgbaPhoto& input)
{
    if (!work.pixels || input.empty()) {
        std::fprintf(stderr, "work image not resampled: %s\n", work.pixels ? "no input photo" : "no work image");
        return kRecogNoImage;
    }
    resamplePickedImage(input.data(), reinterpret_cast<uint8_t*>(work.pixels.get()), input.width(), input.height());
    packResampledPixels(work.pixels.get(), kWorkPixelCount);
    return kRecogOk;
}

std::vector<uint32_t> packEditedPhoto(const RgbaPhoto& photo)
{
    const int32_t width = photo.width();
    const int32_t height = photo.height();
    std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    const size_t rowBytes = static_cast<size_t>(width) * kRgbaBytes;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* source = photo.data() + static_cast<size_t>(height - 1 - row) * rowBytes;
        uint32_t* target = out.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x, source += kRgbaBytes)
            target[x] = static_cast<uint32_t>(source[0]) | static_cast<uint32_t>(source[1]) << 8 |
                static_cast<uint32_t>(source[2]) << 16 | 0xFF000000u;
    }
    return out;
}

int32_t initRecognition(FaceRecognizer& recognizer)
{
    initRecognizer(recognizer, kRecognitionMode, kRecognitionLevel, kRecognitionBaseDirectory);
    return 0;
}

int32_t readDetectedFace(FaceRecognizer& r, float out[4])
{
    int32_t rect[4];
    if (getFaceNum(r, kUpright) == 0 || getFaceRect(r, rect, 0, kUpright) != 0)
        return 1;
    for (int32_t k = 0; k < 4; ++k)
        out[k] = static_cast<float>(rect[k]) * kWorkScale;
    return 0;
}

int32_t readDetectedEyes(FaceRecognizer& r, float out[4])
{
    float eyes[4];
    if (getEyePoints(r, eyes, 0, kUpright) != 0)
        return 1;
    for (int32_t k = 0; k < 4; ++k)
        out[k] = eyes[k] * kWorkScale;
    return 0;
}

int32_t resampleAndDetectFace(FaceRecognizer& recognizer, WorkImage& work, const RgbaPhoto& input, float out[4])
{
    if (resampleWorkImage(work, input) != kRecogOk)
        return 1;
    RgbaImage image{kWorkSide, kWorkSide, work.pixels.get()};
    detectFaces(recognizer, image);
    return readDetectedFace(recognizer, out);
}

std::optional<FoundFace> detectFaceRect(FaceRecognizer& recognizer, WorkImage& work, const RgbaPhoto& input)
{
    // Zero-filled: without an input photo it stays so, and the controller
    // still hands it to the point editor.
    if (!work.pixels)
        work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
    float rect[4];
    float eyes[4];
    if (resampleAndDetectFace(recognizer, work, input, rect) != 0 || readDetectedEyes(recognizer, eyes) != 0)
        return std::nullopt;
    return FoundFace{{rect[0], rect[1], rect[2], rect[3]}, eyePairFrom<WorkPoint>(eyes)};
}

std::optional<FoundFace> detectZoomedFaceRect(
    FaceRecognizer& recognizer, WorkImage& work, const RgbaPhoto& input, std::vector<FaceCandidate>* unconfirmed)
{
    if (!work.pixels)
        work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
    if (resampleWorkImage(work, input) != kRecogOk)
        return std::nullopt;
    std::vector<uint32_t> zoomed(static_cast<size_t>(kWorkPixelCount));
    std::vector<FaceCandidate> found;
    for (const ZoomedViews& views : kZoomedViews) {
        const float share = static_cast<float>(views.span) / static_cast<float>(kWorkSide);
        for (int32_t top = 0; top + views.span <= kWorkSide; top += views.step) {
            for (int32_t left = 0; left + views.span <= kWorkSide; left += views.step) {
                zoomInto(work.pixels.get(), left, top, views.span, zoomed.data());
                RgbaImage image{kWorkSide, kWorkSide, zoomed.data()};
                detectFaces(recognizer, image);
                FaceCandidate face;
                if (readDetectedFace(recognizer, face.rect) != 0 || readDetectedEyes(recognizer, face.eyes) != 0)
                    continue;
                const float offset[2] = {static_cast<float>(left) * kWorkScale, static_cast<float>(top) * kWorkScale};
                for (int32_t k = 0; k < 4; ++k) {
                    face.rect[k] = (k < 2 ? offset[k] : 0.0f) + face.rect[k] * share;
                    face.eyes[k] = offset[k % 2] + face.eyes[k] * share;
                }
                found.push_back(face);
            }
        }
    }
    // The face the most views agree on (at least two), the largest of those
    // seen as often.
    const FaceCandidate* best = nullptr;
    int32_t bestSupport = 1;
    for (const FaceCandidate& face : found) {
        const auto support = static_cast<int32_t>(std::count_if(
            found.begin(), found.end(), [&face](const FaceCandidate& other) { return agree(face, other); }));
        if (support > bestSupport || (support == bestSupport && best && face.rect[2] > best->rect[2])) {
            best = &face;
            bestSupport = support;
        }
    }
    if (best)
        return FoundFace{
            {best->rect[0], best->rect[1], best->rect[2], best->rect[3]}, eyePairFrom<WorkPoint>(best->eyes)};
    if (unconfirmed)
        *unconfirmed = std::move(found);
    return std::nullopt;
}

void keepDetectedFace(FaceLocation& face, const std::optional<FoundFace>& found)
{
    if (!found) {
        face.cropCenter = {0.5f, 0.5f};
        return;
    }
    face.rect = found->rect;
    face.eyes = found->eyes;
}

} // namespace engine
