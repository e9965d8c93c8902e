#pragma once

// Training of the recogniser's classifier files: the face trunk (every tilt
// up to about 30 degrees), the upright and the tilted face branch (the
// tilted one is also evaluated mirrored for the other tilt) and the eye
// classifier, all look-up-table cascades over pixel pairs (lut_boost.h).
//
// Samples are read the way the recogniser reads them: faces are placed into
// upside-down work images (augmented: mirror, tilt, scale, brightness,
// contrast, blur, noise), reduced to the 200-pixel detection image and read
// at the scan's window sizes; eyes are read in face textures made by the
// engine's makeRotTexture from a face rectangle as the face scan reports it,
// at the eye search's window sizes, eye 1 mirrored as the search mirrors it.
// Negative windows come from face-free images, mined stage by stage with the
// engine's own scanners (and, for the eye, also from the rest of the eye
// search areas of the face textures, and from the textures of the faces the
// trained face classifiers find in turned face photos and face-free images,
// so that the eye search turns those faces down).

#include "tools/train/face_data.h"
#include "tools/train/lut_boost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace train {

struct CascadeOptions {
    uint32_t seed = 1;
    int32_t threads = 3;
    LutShape shape;
    int32_t faceWindowsPerGroup = 320; // positive windows one person may give at most
    int32_t faceWindowsPerFace = 60;
    int32_t negativeViewsPerImage = 5;
    int32_t turnedFaceViewsPerImage = 0; // random turned views of each face photo (besides its three turns)
    int32_t patternViews = 0;            // made-up patterned pictures (waves, checks, blobs)
    int32_t madeUpPictures = 0;          // made-up charts, diagrams, text, windows, drawings (made_up_pictures.h)
    int32_t madeUpViewsPerPicture = 6;   // views of each: the four quarter turns and random squares
    int32_t eyeTexturesPerFace = 4;
    int32_t nonFaceTexturesPerImage = 1;
    int32_t foundFacesPerView = 0;   // eye negatives: faces found in turned face photos and face-free images, per view
    bool mirroredTiltMining = false; // the tilted branch also mines the views mirrored, as it also runs
    float glassesShare = 0;          // share of the face positives drawn with glasses (photo.h)
    float eyeGlassesShare = 0;       // share of the eye classifier's face textures drawn with glasses
    float eyePositiveRadius = 0.03f; // eye distances, per axis
    float eyeNegativeRadius = 0.12f; // eye distances
    StagePlan trunk;
    StagePlan branch;
    StagePlan eye;

    // A small, fast set-up for checks of the tools (a few stages, few samples).
    static CascadeOptions quick();
    // The set-up of the shipped classifiers.
    static CascadeOptions full();
};

struct TrainedClassifiers {
    std::vector<uint8_t> trunk;   // face/0_20
    std::vector<uint8_t> upright; // face/0
    std::vector<uint8_t> tilted;  // face/20
    std::vector<uint8_t> eye;     // eye
    std::vector<std::string> report;
};

using Log = std::function<void(const std::string&)>;

// Trains the four classifiers from the photograph-kind faces of `photos` and
// the face-free images in `negatives` (and options.madeUpPictures made-up
// ones).
TrainedClassifiers trainClassifiers(const std::vector<LabelledPhoto>& photos, const std::vector<std::string>& negatives,
    const CascadeOptions& options, const Log& log);

// Trains only the eye classifier of `faces`, whose face classifiers (trunk,
// upright, tilted) are given, as trainClassifiers trains it after them: the
// same eye file for the same face files, options and seed.
void trainEyeClassifier(const std::vector<LabelledPhoto>& photos, const std::vector<std::string>& negatives,
    const CascadeOptions& options, const Log& log, TrainedClassifiers& faces);

} // namespace train
