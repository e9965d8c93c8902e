#pragma once

// The eye and mouth points that the point editor and the re-create screen
// let the user place, and the rules that keep them a face.
//
// Points are normalised to the photo square: x from 0 at its left edge to 1
// at its right edge, y from 0 at its BOTTOM edge to 1 at its top edge. On a
// 320 x 480 screen the square is 480 x 480, centred, so one unit is 480
// points and x 0.16666667 is the screen's left edge. The right eye is the one
// at the larger x (names follow the photo, not the viewer).

#include "os/graphics/Geometry.h"

#include <array>

namespace app {

struct FacePoints {
    float REyeX = 0.6f, REyeY = 0.6f;
    float LEyeX = 0.4f, LEyeY = 0.6f;
    float MouX = 0.5f, MouY = 0.4f;

    // Right eye x, y, left eye x, y, mouth x, y.
    std::array<float, 6> values() const { return {REyeX, REyeY, LEyeX, LEyeY, MouX, MouY}; }
    static FacePoints fromValues(const std::array<float, 6>& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }
    bool operator==(const FacePoints&) const = default;
};

// The points and the editing screens' photo geometry are kept in float;
// sums of doubles are narrowed to it.
inline float f32(double value)
{
    return static_cast<float>(value);
}

// Which point: the markers' numbering, 0 for none.
enum FacePointIndex : int { kNoFacePoint = 0, kRightEye = 1, kLeftEye = 2, kMouth = 3 };

// Where a point is, and moving it (index 1 to 3; others are ignored).
os::Point facePoint(const FacePoints& points, int index);
void setFacePoint(FacePoints& points, int index, float x, float y);

// The rules, in the order they are applied. Every rule changes only what it
// names and ends with limitall.
//   limit2to1   the left eye at least 0.15 left of the right eye, the eye
//               line's slope within +-0.15 (the left eye's y moves)
//   limit1to2   the same, moving the right eye
//   limit3to12  the mouth at least 0.05 inside both eyes' x and at least 0.1
//               below the lower eye
//   limit12to3  the eyes 0.05 outside the mouth's x, both raised until the
//               lower one is 0.1 above the mouth
//   limitall    the bounds: eyes' x within [0.26666668, 0.73333335] (48
//               points inside the screen's edges), mouth y at least 0.1,
//               eyes' y at most 0.9, pushing the other points along
void limit2to1(FacePoints& p);
void limit1to2(FacePoints& p);
void limit3to12(FacePoints& p);
void limit12to3(FacePoints& p);
void limitall(FacePoints& p);

// The rules for a point that was just moved: the right eye (1) adjusts the
// left eye and the mouth to it, the left eye (2) the right eye and the mouth,
// anything else (the mouth) the eyes.
void limitPosition(FacePoints& points, int moved);

// The points as the photo under them moved by (dX, dY) since `start`: each
// point in turn (right eye, left eye, mouth) is set to its start plus the
// move and limited, so points that reach a bound stop while the photo goes
// on, and come back when it returns.
void movePointsWithPhoto(FacePoints& points, const FacePoints& start, float dX, float dY);

// How the point editor frames a detected face: the zoom that makes the eyes
// 0.18 apart (1 when they are that far apart or more, 18 at most), and the
// shift (normalised, y up) that brings the zoomed eyes inside x 0.2667 to
// 0.7333 and below y 0.7, with the mouth above y 0.15.
struct PhotoPlacement {
    float zoom = 1;
    float shiftX = 0;
    float shiftY = 0;
};
float initialZoom(const FacePoints& points);
PhotoPlacement initialPlacement(const FacePoints& points);
// The point seen through a zoom about the square's centre: (p - 0.5) z + 0.5.
FacePoints zoomedPoints(const FacePoints& points, float zoom);

// The turn, in radians, that takes the line between two fingers from
// `previous` to `current` (second finger minus first, screen points, y
// down): positive when it turns clockwise on the screen. A vector without
// length has no direction and gives 0; the result is always finite.
float gestureTurnAngle(os::Point previous, os::Point current);

}
