#pragma once

// Photos as the engine sees them: decoded to RGBA, resampled into the
// 512 x 512 upside-down work image (as the application does, or under a
// chosen turn, scale, shift and mirror for augmentation), reduced to the
// recogniser's 200-pixel detection image with its gray and integral planes.

#include "engine/detect/rgba_image.h"
#include "tools/train/face_data.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace train {

constexpr int32_t kWorkSide = 512;

// A decoded photo: width x height RGBA pixels (red first in memory), top row
// first, colour as stored (translucent pixels laid over black).
struct Photo {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes a PNG or JPEG file (Exif orientation ignored: the landmarks refer
// to the pixels as stored). False with `error` set otherwise.
bool loadPhoto(const std::string& path, Photo& photo, std::string& error);

// An affine map from work-image coordinates (column x, row y; row 0 is the
// bottom of the picture) to photo pixels: photo = (a x + b y + tx, c x + d y + ty).
struct WorkView {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // The application's view: the square of side h centred on the photo,
    // upside down (the engine's work image resampling).
    static WorkView application(int32_t photoWidth, int32_t photoHeight);

    // A view that puts the eye midpoint of `face` at `centre` (work pixels)
    // with eye distance `eyeDistance` (work pixels) and the eye line, from
    // eye 1 to eye 0 (the larger x), at `rollDegrees` in work coordinates;
    // mirrored views swap the face's sides.
    static WorkView aroundFace(
        const LabelledFace& face, Point centre, float eyeDistance, float rollDegrees, bool mirror);

    Point toPhoto(Point work) const;
    Point toWork(Point photo) const;
    bool mirrored() const { return a * d - b * c > 0; } // the work image is flipped once more
};

// Key points of a labelled face in work coordinates: eye 0 (larger x in the
// work image), eye 1 and the mouth.
struct WorkFace {
    Point eye0, eye1, mouth;
    float eyeDistance() const;
    float rollDegrees() const; // of eye 1 -> eye 0, work coordinates
    Point eyeMidpoint() const { return {(eye0.x + eye1.x) / 2, (eye0.y + eye1.y) / 2}; }
};
WorkFace toWorkFace(const LabelledFace& face, const WorkView& view);

// Photo distortions of an augmented sample.
struct Distortion {
    float gain = 1; // gray' = gain * gray + offset, then clamped to 0..255
    float offset = 0;
    float gamma = 1;  // applied before gain and offset
    int32_t blur = 0; // box blur radius of the work image (0: none)
    float noise = 0;  // standard deviation of added gray noise
    uint32_t noiseSeed = 0;

    bool isIdentity() const { return gain == 1 && offset == 0 && gamma == 1 && blur == 0 && noise == 0; }
};

// A uniform draw from [lo, hi).
inline float uniform(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// A random distortion: brightness, contrast, gamma, sometimes blur and noise.
Distortion randomDistortion(std::mt19937& rng);

// Fills work (kWorkSide x kWorkSide packed pixels, red in the low byte) from
// the photo through the view, with the engine's edge-fading bilinear sampler.
void renderWorkImage(const Photo& photo, const WorkView& view, std::vector<uint32_t>& work);

// The application's own work image of a photo, made by the engine's
// resampling (resamplePickedImage) and packed as the engine packs it.
void renderApplicationView(const Photo& photo, std::vector<uint32_t>& work);

// Turns a work image a quarter turn: pixel (x, y) goes to (y, 511 - x).
void turnQuarter(std::vector<uint32_t>& work);

// Box-blurs the colour of a work image in place (radius r, separable).
void blurWorkImage(std::vector<uint32_t>& work, int32_t radius);

// Spectacles drawn over a face of a work image, so that the classifiers also
// learn faces behind frames and tinted lenses. Sizes are in eye distances.
struct Glasses {
    float lensHalfWidth = 0.42f;
    float lensHalfHeight = 0.30f;
    float squareness = 2.5f; // superellipse exponent of a lens: 2 is an ellipse, larger is squarer
    float lensDrop = 0.04f;  // lens centre below the eye, toward the mouth
    float rim = 0.05f;       // frame thickness
    uint32_t rimColour = 0xFF202020u;
    float tint = 0.1f; // opacity of the lenses
    uint32_t tintColour = 0xFF303030u;
};

// A random frame: dark, brown or metal rims; clear lenses mostly, dark
// sunglasses for about a third.
Glasses randomGlasses(std::mt19937& rng);

// Draws the glasses over the face (work coordinates) of a work image: two
// lenses centred on the eyes, their rims antialiased, the bridge between
// them and the first part of the temples outside them.
void drawGlasses(std::vector<uint32_t>& work, const WorkFace& face, const Glasses& glasses);

// The recogniser's detection image of a work image: reduced by
// k = 512 / 200 with the engine's resizeByFactor, its gray plane (with the
// gray distortion applied) and integral image.
struct DetectionImage {
    engine::RgbaImage image; // pixels owned
    std::vector<int32_t> gray;
    std::vector<int32_t> integral;
    float reduction = 1; // work pixels per detection pixel

    DetectionImage() = default;
    DetectionImage(const DetectionImage&) = delete;
    DetectionImage& operator=(const DetectionImage&) = delete;
    ~DetectionImage() { delete[] image.pixels; }
};
void makeDetectionImage(const std::vector<uint32_t>& work, const Distortion& distortion, DetectionImage& out);

// Applies the gray part of a distortion to a gray plane of n values.
void distortGray(int32_t* gray, int32_t n, const Distortion& distortion);

// Applies the same tone curve and noise to each colour channel of a work
// image, and its blur.
void distortWorkImage(std::vector<uint32_t>& work, const Distortion& distortion);

} // namespace train
