#pragma once

// What the synthesis controller's requests take besides a photo, and what
// they hand back to their completions (LocalSynthesis.h).

#include "engine/recognize/eye_mouth_points.h"
#include "engine/recognize/face_points.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The answer of a detection run.
struct DetectionResult {
    enum class Outcome {
        FaceFound,  // a face, its points and the work image it was found in
        NoFace,     // no face in any rotation; the work image of the last one tried
        Unfinished, // cancelled, or the first part search failed: nothing else
    };
    Outcome outcome = Outcome::Unfinished;
    // FaceFound: eye 0, eye 1 and the mouth. NoFace: where they most likely
    // are in the upright photo (likely_face.h), for the point editor to start
    // from; the editor shows the work image below mirrored, which is the
    // upright photo's work image upside down, as it shows a found face's.
    engine::EyeMouthPoints points;
    // FaceFound: the face's rectangle in the work image.
    engine::WorkRect faceRect;
    // FaceFound: the quarter turns of the photo that showed the face (the
    // detection tries 0, 1, 3, 2; 1 and 3 as RgbaPhoto::rotated turns).
    int32_t quarterTurns = 0;
    // FaceFound and NoFace: the 512 x 512 work image (engine::kWorkSide),
    // 4 bytes a pixel with red in the low byte, row 0 the bottom of the
    // picture; zero-filled when the photo was empty.
    std::vector<uint32_t> workImage;
};

// A face package a synthesis run wrote.
struct FacePackage {
    std::string path;          // <directory>/<name>.data
    std::string thumbnailPath; // <directory>/<name>.jpg; nothing is written there
    std::string name;          // the saved-face name (LocalSynthesis::savedFaceName)
    std::string directory;     // the controller's faceSavedDirectory
};

// How a synthesis from the detection's own photo turns it: the user's edit
// rotation (radians) about the middle of the work image or about the centre
// of the face-crop window the detection found.
struct DetectedFaceEdit {
    enum class Pivot { WorkCentre, CropCentre };
    engine::EyeMouthPoints points; // work-normalised, in the photo as turned
    float rotation = 0;
    Pivot pivot = Pivot::WorkCentre;
};

// Completions are called once, on the run's worker thread, when the run has
// ended (after the progress alert closed, in alert mode).
using DetectionCompletion = std::function<void(DetectionResult)>;
// A package, or none when the run was cancelled or could not make the face.
using SynthesisCompletion = std::function<void(std::optional<FacePackage>)>;
