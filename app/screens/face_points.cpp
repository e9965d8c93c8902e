/*
 * Keeps the two eyes and the mouth in the shape of a face while one of them is dragged, and
 * computes how a photo is first framed. A caller sets a point and then calls limitPosition, which
 * treats that point as given, runs the rules that fit the others to it, and lets limitall have the
 * last word on the bounds. movePointsWithPhoto repeats this for all three points. initialPlacement
 * instead leaves the points alone and returns a zoom and a shift. Everything works on values
 * passed in, with no state kept between calls.
 */
#include "app/screens/face_points.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Distances between the points, normalised.
constexpr double kEyeGap = 0.15;
constexpr double kEyeSlope = 0.15;
// Two insets make 0.1, less than the smallest eye gap of 0.15, so there is always room for the
// mouth between the eyes.
constexpr double kMouthInset = 0.05;
constexpr double kMouthDrop = 0.1;

// Bounds of the square (48 points inside the 320 x 480 screen's edges).
constexpr float kLeftBound = 0.26666668f;
constexpr float kRightBound = 0.73333335f;
// These two are doubles on purpose of comparison: 0.1f widens to slightly above 0.1 and 0.9f to
// slightly below 0.9, so a value just clamped does not count as out of bounds again.
constexpr double kMouthLowest = 0.1;
constexpr double kEyeHighest = 0.9;

// Framing of a detected face.
constexpr double kFramedEyeGap = 0.18;
constexpr double kSmallestEyeGap = 0.01;
constexpr double kHighestFramedEye = 0.7;
constexpr float kLowestFramedMouth = 0.15f;

float lowerEyeY(const FacePoints& p)
{
    // y grows upwards, so the lower eye has the smaller y.
    return std::min(p.LEyeY, p.REyeY);
}

// The eye line through `fixed` held within the slope limit by moving the
// y of `moving`.
void limitSlope(float fixedX, float fixedY, float movingX, float& movingY)
{
    // The callers open the eye gap first, so run is never 0 here. It is negative when the left eye
    // moves, and the same formulas still hold. With the left eye fixed at (0.4, 0.9) and the right
    // at (0.6, 0.6), the slope is -1.5 and the right eye goes to 0.9 - 0.15 * 0.2 = 0.87.
    double run = movingX - fixedX;
    double slope = (movingY - fixedY) / run;
    if (slope < -kEyeSlope)
        movingY = f32(fixedY - kEyeSlope * run);
    else if (slope > kEyeSlope)
        movingY = f32(fixedY + kEyeSlope * run);
}

}

os::Point facePoint(const FacePoints& p, int index)
{
    switch (index) {
    case kRightEye:
        return {p.REyeX, p.REyeY};
    case kLeftEye:
        return {p.LEyeX, p.LEyeY};
    case kMouth:
        return {p.MouX, p.MouY};
    default:
        return {};
    }
}

void setFacePoint(FacePoints& p, int index, float x, float y)
{
    switch (index) {
    case kRightEye:
        p.REyeX = x;
        p.REyeY = y;
        break;
    case kLeftEye:
        p.LEyeX = x;
        p.LEyeY = y;
        break;
    case kMouth:
        p.MouX = x;
        p.MouY = y;
        break;
    default:
        break;
    }
}

void limit2to1(FacePoints& p)
{
    if (p.LEyeX > p.REyeX - kEyeGap)
        p.LEyeX = f32(p.REyeX - kEyeGap);
    limitSlope(p.REyeX, p.REyeY, p.LEyeX, p.LEyeY);
    limitall(p);
}

void limit1to2(FacePoints& p)
{
    if (p.REyeX < p.LEyeX + kEyeGap)
        p.REyeX = f32(p.LEyeX + kEyeGap);
    limitSlope(p.LEyeX, p.LEyeY, p.REyeX, p.REyeY);
    limitall(p);
}

void limit3to12(FacePoints& p)
{
    if (p.MouX < p.LEyeX + kMouthInset)
        p.MouX = f32(p.LEyeX + kMouthInset);
    else if (p.MouX > p.REyeX - kMouthInset)
        p.MouX = f32(p.REyeX - kMouthInset);
    if (p.MouY > lowerEyeY(p) - kMouthDrop)
        p.MouY = f32(lowerEyeY(p) - kMouthDrop);
    limitall(p);
}

void limit12to3(FacePoints& p)
{
    if (p.LEyeX > p.MouX - kMouthInset)
        p.LEyeX = f32(p.MouX - kMouthInset);
    if (p.REyeX < p.MouX + kMouthInset)
        p.REyeX = f32(p.MouX + kMouthInset);
    float lower = lowerEyeY(p);
    if (lower < p.MouY + kMouthDrop) {
        // Both eyes rise by the same amount, which keeps the slope of their line. A mouth at 0.7
        // under eyes at 0.6 raises them by 0.2 to 0.8.
        double raise = p.MouY + kMouthDrop - lower;
        p.LEyeY = f32(p.LEyeY + raise);
        p.REyeY = f32(p.REyeY + raise);
    }
    limitall(p);
}

void limitall(FacePoints& p)
{
    if (p.LEyeX < kLeftBound) {
        p.LEyeX = kLeftBound;
        if (p.REyeX < p.LEyeX + kEyeGap)
            p.REyeX = f32(p.LEyeX + kEyeGap);
        if (p.MouX < p.LEyeX + kMouthInset)
            p.MouX = f32(p.LEyeX + kMouthInset);
    }
    // Runs after the left bound and cannot undo it: the left eye is pushed no further than 0.5833,
    // still right of 0.2667.
    if (p.REyeX > kRightBound) {
        p.REyeX = kRightBound;
        if (p.LEyeX > p.REyeX - kEyeGap)
            p.LEyeX = f32(p.REyeX - kEyeGap);
        if (p.MouX > p.REyeX - kMouthInset)
            p.MouX = f32(p.REyeX - kMouthInset);
    }
    if (p.MouY < kMouthLowest) {
        p.MouY = f32(kMouthLowest);
        for (float* eyeY : {&p.LEyeY, &p.REyeY}) {
            if (*eyeY < p.MouY + kMouthDrop)
                *eyeY = f32(p.MouY + kMouthDrop);
            if (*eyeY > kEyeHighest)
                *eyeY = f32(kEyeHighest);
        }
    }
    // With eyes at 0.95 and the mouth at 0.85, the eyes stop at 0.9 and the mouth drops to 0.8.
    for (float* eyeY : {&p.REyeY, &p.LEyeY}) {
        if (*eyeY > kEyeHighest) {
            *eyeY = f32(kEyeHighest);
            if (p.MouY > lowerEyeY(p) - kMouthDrop)
                p.MouY = f32(lowerEyeY(p) - kMouthDrop);
        }
    }
}

void limitPosition(FacePoints& points, int moved)
{
    switch (moved) {
    case kRightEye:
        limit2to1(points);
        // Must follow the eye rule, because the mouth is fitted between the eyes' final positions.
        limit3to12(points);
        break;
    case kLeftEye:
        limit1to2(points);
        limit3to12(points);
        break;
    default:
        limit12to3(points);
        break;
    }
}

void movePointsWithPhoto(FacePoints& points, const FacePoints& start, float dX, float dY)
{
    for (int index : {kRightEye, kLeftEye, kMouth}) {
        // Taken from start rather than from the current points, so limits met earlier in the drag
        // leave no trace. The mouth comes last, so its rules settle the result.
        os::Point from = facePoint(start, index);
        setFacePoint(points, index, f32(from.x + dX), f32(from.y + dY));
        limitPosition(points, index);
    }
}

float initialZoom(const FacePoints& points)
{
    float gap = points.REyeX - points.LEyeX;
    if (gap >= kFramedEyeGap)
        return 1;
    // Also keeps the division away from a gap that is 0 or negative, which ends in the largest
    // zoom, 18.
    if (gap > kSmallestEyeGap)
        return f32(kFramedEyeGap / gap);
    return f32(kFramedEyeGap / kSmallestEyeGap);
}

FacePoints zoomedPoints(const FacePoints& points, float zoom)
{
    auto zoomed = [zoom](float v) { return f32((v - 0.5) * zoom + 0.5); };
    return {zoomed(points.REyeX), zoomed(points.REyeY), zoomed(points.LEyeX), zoomed(points.LEyeY), zoomed(points.MouX),
        zoomed(points.MouY)};
}

PhotoPlacement initialPlacement(const FacePoints& points)
{
    PhotoPlacement placement;
    placement.zoom = initialZoom(points);
    // A working copy: each shift is added to the points still to be checked, so later tests see
    // the face where the earlier shifts put it.
    FacePoints z = zoomedPoints(points, placement.zoom);

    if (z.LEyeX < kLeftBound) {
        placement.shiftX = kLeftBound - z.LEyeX;
        z.REyeX += placement.shiftX;
    }
    // Checked last, so the right bound wins when the zoomed eyes are further apart than the 0.4667
    // between the bounds.
    if (z.REyeX > kRightBound)
        placement.shiftX += kRightBound - z.REyeX;

    if (z.LEyeY > kHighestFramedEye) {
        placement.shiftY = f32(kHighestFramedEye - z.LEyeY);
        z.REyeY += placement.shiftY;
        z.MouY += placement.shiftY;
    }
    if (z.REyeY > kHighestFramedEye) {
        float down = f32(kHighestFramedEye - z.REyeY);
        placement.shiftY += down;
        z.MouY += down;
    }
    // The mouth has the final say: it is lifted to 0.15 even if that takes the eyes above 0.7
    // again.
    if (z.MouY < kLowestFramedMouth)
        placement.shiftY += kLowestFramedMouth - z.MouY;
    return placement;
}

float gestureTurnAngle(os::Point previous, os::Point current)
{
    double lengths = std::hypot(previous.x, previous.y) * std::hypot(current.x, current.y);
    // Written as a negation so that NaN is caught along with 0; the second test catches overflow
    // to infinity.
    if (!(lengths > 0) || !std::isfinite(lengths))
        return 0;
    // Rounding can carry the cosine of nearly parallel lines past 1.
    float cosine = std::clamp(f32((previous.x * current.x + previous.y * current.y) / lengths), -1.0f, 1.0f);
    float angle = std::acos(cosine);
    // The side the line turned to, also when it crosses the vertical (where
    // comparing slopes would flip): clockwise on the y-down screen when the
    // cross product is positive.
    double cross = previous.x * current.y - previous.y * current.x;
    // acos gives only the size, from 0 to pi. Exactly opposite lines have a cross product of 0 and
    // therefore count as -pi.
    return cross > 0 ? angle : -angle;
}

}
