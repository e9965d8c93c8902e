// facegen: runs the face engine on a photo file the way the application
// does. The photo becomes the application's 512 x 512 detection input, and a
// LocalSynthesis made with the application's settings (alert off) runs the
// detection or the synthesis on it while the calling (main) thread runs its
// run loop. What the controller reports is kept as text lines and printed as
// it comes. The end-to-end tests and the benchmarks call these functions in
// process; main.cpp is the command line around them.
#pragma once

#include "engine/synthesis/LocalSynthesis.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace facegen {

// Side of the detection input the application hands the controller.
constexpr int32_t kInputSide = 512;

// A decoded photo: RGBA bytes, top row first, colour premultiplied by alpha
// (as the application's bitmap contexts lay it out).
struct Photo {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    // The file's picture, upright, when it was decoded reduced (loadPhoto with
    // a short side); 0 when the photo holds it whole.
    int32_t fileWidth = 0;
    int32_t fileHeight = 0;
};

// Decodes a PNG or JPEG file through os::Image, upright (Exif orientation
// applied). With minimumShortSide > 0 a large JPEG or PNG is decoded reduced,
// to the fewest pixels whose short side keeps at least that many (kInputSide
// is all the detection input needs), and fileWidth / fileHeight tell the
// file's size. PNGs are read row by row, so a large one never needs its
// whole picture in memory.
// ensures: true, or false with `error` naming the file and fault.
bool loadPhoto(const std::string& path, Photo& photo, std::string& error, int32_t minimumShortSide = 0);

// The application's detection input: kInputSide squared RGBA pixels sampled
// nearest-neighbour with one scale from the photo's height (the whole height
// fills the rows; the columns take a band as wide as the photo is high,
// centred, edge columns repeated where the photo is narrower).
// requires: photo.width, photo.height >= 1.
engine::RgbaPhoto makeDetectionInput(const Photo& photo);

// A point in photo pixels: x right, y down.
struct PhotoPoint {
    float x = 0;
    float y = 0;
};

// A point of the photo in the file's pixels and back (the same unless the
// photo was decoded reduced).
PhotoPoint toFilePixels(const Photo& photo, PhotoPoint p);
PhotoPoint fromFilePixels(const Photo& photo, PhotoPoint p);

// Maps work-normalised points of the detection input turned by `angle` (the
// controller's rotations 0, 1, 2, 3) back to the photo: work pixels, upside
// down, then the rotation undone, then the resampling undone.
class WorkToPhoto {
public:
    WorkToPhoto(int32_t photoWidth, int32_t photoHeight, int32_t angle);
    // A work-normalised point (u, v).
    PhotoPoint point(float u, float v) const;
    // A work-normalised rectangle (x, y, width, height; y up) as x, y, width,
    // height in photo pixels (y down).
    void rect(const float work[4], float out[4]) const;
    // The inverse of point(): the work-normalised point of a photo point.
    void work(PhotoPoint p, float& u, float& v) const;

private:
    // A point of the unturned detection input (pixels, y down) in the photo.
    PhotoPoint fromInput(float x, float y) const;
    float m_scale;
    float m_left;
    int32_t m_angle;
};

// Prints and keeps what the controller reports, and what the runs hand
// their completions (through detected() and synthesized()): "progress N",
// "detected E0X E0Y E1X E1Y MX MY", "no face", "success PATH", "cancelled",
// and in alert mode "did start", "ui did start", "ui did end". The run has
// ended after its completion's line (and its thread lets go of the
// controller soon after).
class RunReporter final : public LocalSynthesisDelegate {
public:
    // Lines go to `out` as they come (none when null).
    explicit RunReporter(FILE* out = nullptr);

    void synthesisProcessChanged(int32_t code) override;
    void synthesisProcessDidStart(LocalSynthesis& synthesis) override;
    void synthesisUIDidStart(LocalSynthesis& synthesis) override;
    void synthesisUIDidEnd(LocalSynthesis& synthesis) override;

    // Completions that keep the result and end the run.
    DetectionCompletion detected();
    SynthesisCompletion synthesized();

    // Runs the calling thread's run loop (the main one) until the run has
    // ended and its thread let go of the controller.
    void waitForEnd(const std::shared_ptr<LocalSynthesis>& synthesis);

    std::vector<std::string> events() const;
    // The last detection's answer (none before one ended).
    std::optional<DetectionResult> detection() const;
    // The points of the last detection with a face (none otherwise), eye 0
    // x, y, eye 1 x, y, mouth x, y.
    std::optional<std::vector<float>> detectedPoints() const;
    std::string facePath() const;
    void reset();

private:
    void add(std::string line, bool ends);

    FILE* m_out;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::optional<DetectionResult> m_detection;
    std::string m_facePath;
    bool m_ended = false;
};

// A controller with the application's settings: its own alert off, the face
// parameters the application sets (photo eyes, expand 24, blur 96, model and
// texture 512, y and scale 10, no filter), contour factor 1. Face packages go
// to the sandbox's temporary directory. Null with `error` when the engine
// data cannot be set up.
std::shared_ptr<LocalSynthesis> makeSynthesis(RunReporter& reporter, std::string& error);

struct Detection {
    bool found = false;
    int32_t angle = 0;        // the quarter turns of the photo in which the face was found
    float workPoints[6] = {}; // eye 0, eye 1, mouth, work-normalised, as reported
    float faceRect[4] = {};   // photo pixels: x, y, width, height
    PhotoPoint eye0;          // photo pixels; eye 0 has the larger x in the work image
    PhotoPoint eye1;
    PhotoPoint mouth; // without a face, the three points are where one most likely is
};

// The detection run on the photo. What the detection kept is released
// afterwards (as the application does when the user leaves the editor).
// ensures: true with `detection` filled; false with `error` when the run
// ended otherwise (cancelled) or the photo is empty.
bool detect(const std::shared_ptr<LocalSynthesis>& synthesis, RunReporter& reporter, const Photo& photo,
    Detection& detection, std::string& error);

// From eye 0, eye 1 and the mouth in photo pixels (as the detection prints
// them), the rotation of the detection input that shows the face upright
// (the mouth farthest below the eyes) and the six work-normalised points in
// it, eye 0 being the eye with the larger x there.
// ensures: true; false with `error` when a point lies outside the photo or
// outside the square of it that the engine sees, or the mouth lies between
// the eyes.
bool workPointsOf(const Photo& photo, const PhotoPoint points[3], int32_t& angle, float work[6], std::string& error);

// How far apart the application's point editor first puts the eyes, as a
// share of the photo square's side: a face whose eyes lie closer is zoomed
// to this.
constexpr float kFramedEyeGap = 0.18f;

// The photo as the point editor first frames a small face: when the two eyes
// (points 0 and 1) lie less than kFramedEyeGap x the photo's height apart,
// the square around the face's middle (the mean of the three points) whose
// side puts them exactly that far apart, edge pixels repeated where it leaves
// the photo; the points are moved into it. Otherwise the photo and the
// points as they are.
// requires: photo.width, photo.height >= 1.
Photo framedPhoto(const Photo& photo, PhotoPoint points[3]);

// The synthesis run on the photo's detection input turned by `angle` (the
// controller's rotations 0 to 3) with the six work-normalised points of the
// turned input, as the application re-makes a face after the point editor;
// the package is then moved to `outPath` (written beside it and renamed).
// ensures: true when the package is at outPath; false with `error`
// otherwise (nothing at outPath then).
bool synthesize(const std::shared_ptr<LocalSynthesis>& synthesis, RunReporter& reporter, const Photo& photo,
    const float points[6], const std::string& outPath, std::string& error, int32_t angle = 0);

} // namespace facegen
