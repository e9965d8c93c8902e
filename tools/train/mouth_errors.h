#pragma once

// Where the recogniser puts the mouth of each labelled face: stage 1's mouth
// point and the middle of stage 2's mouth line, found from the reference
// eyes, against the labelled mouth, and the line's ends against the
// labelled lip corners.

#include "tools/train/face_data.h"
#include "tools/train/photo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace train {

struct MouthPlacement {
    std::string path; // the photo
    int32_t face = 0; // index of the face in the photo's labels
    Point labelled;   // work pixels
    Point stage1;     // stage 1's mouth point, work pixels
    Point line;       // the middle point of the mouth line, work pixels
    bool lineFound = false;
    float stage1Error = 0; // eye distances
    float lineError = 0;   // eye distances (stage 1's when no line is found)
    // Depth below the eye line in eye distances, of the labelled mouth and
    // of stage 1's.
    float labelledDepth = 0;
    float stage1Depth = 0;
    float lineDepth = 0;
    // Whether the points lie inside the labelled outer lip outline (faces
    // with a 68-point shape only).
    bool hasLips = false;
    bool stage1OnLips = false;
    bool lineOnLips = false;
    // The mouth line's ends against the labelled lip corners (points 48 and
    // 54 of the 68-point shape), the one with the smaller work x first:
    // their distance, and how far each end lies beyond its corner along the
    // corners' line (negative: short of it), in eye distances (faces with a
    // 68-point shape and a mouth line only).
    bool hasCorners = false;
    float cornerErrors[2] = {0, 0};
    float cornerReach[2] = {0, 0};
    // The line's tilt (the line through its ends) less the corners' line's,
    // in degrees, signed as angles in work pixels are.
    float tiltDifference = 0;
};

class Detector;

// Every frontal photograph face (tilt up to 30 degrees) shown upright at eye
// distance 100 work pixels, stage 1 starting from its labelled eyes; with a
// detector, instead the application's view of each photo, stage 1 starting
// from the eyes the detector finds there (a face it does not find is left
// out). `each` sees the work image of each face measured.
// requires: makeNeuDataPath ran for the nets to measure.
std::vector<MouthPlacement> measureMouthPlacements(const std::vector<LabelledPhoto>& photos, Detector* detector,
    const std::function<void(const std::vector<uint32_t>& work, const MouthPlacement&)>& each = {});

} // namespace train
