// The layers a face draws over its own picture (hair, beard, glasses, the
// package's own layers) and where its jaw meets them.
#pragma once

#include <cstdint>

#include "runtime/lib/face_records.h"

namespace runtime {

struct HairLayer;
struct BeardLayer;
struct GlassesLayer;

// Where a face's jaw line meets its eye and mouth heights, found when a hair
// or beard layer is attached (glasses.h). Normalised face coordinates, with
// the face turned about the middle of its eyes (centreX, eyeY) so that its
// eye line lies level: a tilted face's heights and sides are its own, and a
// layer fitted to them is turned back with the face.
struct FaceAnchors {
    float chinY;   // mean y of jaw points 6 and 7
    float mouthY;  // mean y of mouth points 0 to 4
    float eyeY;    // mean y of the eye centres
    float x1;      // the jaw line's first crossing down through the eye height
    float x2;      // then down through the mouth height
    float x3;      // then up through the mouth height
    float x4;      // then up through the eye height
    float centreX; // mean x of the eye centres
    float xScale;
    float yExtension;
    float xOffset;
    float yOffset;
    float tiltCos;   // the eye line's direction: a face point p lies at
    float tiltSin;   // pivot + (c (q.x) - s (q.y), s (q.x) + c (q.y)) of its levelled q - pivot
    Point2 rightEye; // the eye centres, the mouth's centre and its line's ends, levelled
    Point2 leftEye;
    Point2 mouth;
    Point2 rightMouth;
    Point2 leftMouth;
};

constexpr int kHairSlots = 8;
constexpr int kBeardSlots = 8;

struct FaceLayerSet {
    FaceLayer entries[kMaxFaceLayers]; // the record's layer table
    int32_t count;
    FaceAnchors hairFit;            // face anchors of the hair layers
    FaceAnchors beardFit;           // face anchors of the beard layers
    GlassesLayer* glasses;          // not owned
    HairLayer* extraHair;           // not owned
    BeardLayer* extraBeard;         // not owned
    HairLayer* hair[kHairSlots];    // not owned
    BeardLayer* beard[kBeardSlots]; // not owned

    // Reads the record's layer table at `offset`; every layer must address an
    // existing vertex map and draw mode and be of a known kind.
    // Ensures: true; or false for a table beyond recordSize or a bad entry
    // (the entries read so far stay, count unchanged).
    bool read(const uint8_t* record, size_t recordSize, size_t offset);
};

} // namespace runtime
