#pragma once

#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/eye_mouth_points.h"

#include <array>
#include <cstdint>

// The points of a face as the recognition keeps them, each in a named
// coordinate space: WorkPoint (eye_mouth_points.h) in work-normalised
// coordinates (work_image.h), CropPoint in the face-crop window's
// (crop_pyramid.h), WorkPixel in work pixels. toCrop and toWork are the only
// ways from one space to the other.
namespace engine {

struct CropPoint {
    float x = 0;
    float y = 0;
    bool operator==(const CropPoint&) const = default;
};

struct WorkPixel {
    float x = 0;
    float y = 0;
};

// The two eyes of a face in one space. Eye 0 is the eye with the larger x
// (the right one in the picture) once the stages have ordered the pair
// (orderEyePoints).
template<typename Point>
struct EyePair {
    Point eye0;
    Point eye1;

    // Eye 0 or eye 1 by number.
    const Point& eye(int32_t k) const { return k == 0 ? eye0 : eye1; }
    Point& eye(int32_t k) { return k == 0 ? eye0 : eye1; }
    bool operator==(const EyePair&) const = default;
};

// The pair as eye 0 x, y, eye 1 x, y, for arithmetic that runs over the four
// numbers.
template<typename Point>
std::array<float, 4> coordinates(const EyePair<Point>& eyes)
{
    return {eyes.eye0.x, eyes.eye0.y, eyes.eye1.x, eyes.eye1.y};
}

// A pair from eye 0 x, y, eye 1 x, y.
template<typename Point>
EyePair<Point> eyePairFrom(const float coordinates[4])
{
    return {{coordinates[0], coordinates[1]}, {coordinates[2], coordinates[3]}};
}

// A point as x, y.
inline std::array<float, 2> coordinates(CropPoint p)
{
    return {p.x, p.y};
}

inline std::array<float, 2> coordinates(WorkPoint p)
{
    return {p.x, p.y};
}

// A rectangle in work-normalised coordinates: its lower-left corner and its
// size.
struct WorkRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// A work-normalised point in the face-crop window's coordinates.
inline CropPoint toCrop(const CropPyramid& crop, WorkPoint p)
{
    return {(p.x - crop.x0) / (crop.x1 - crop.x0), (p.y - crop.y0) / (crop.y1 - crop.y0)};
}

// A crop-normalised point in work-normalised coordinates.
inline WorkPoint toWork(const CropPyramid& crop, CropPoint p)
{
    return {crop.x0 + (crop.x1 - crop.x0) * p.x, crop.y0 + (crop.y1 - crop.y0) * p.y};
}

inline EyePair<CropPoint> toCrop(const CropPyramid& crop, const EyePair<WorkPoint>& eyes)
{
    return {toCrop(crop, eyes.eye0), toCrop(crop, eyes.eye1)};
}

inline EyePair<WorkPoint> toWork(const CropPyramid& crop, const EyePair<CropPoint>& eyes)
{
    return {toWork(crop, eyes.eye0), toWork(crop, eyes.eye1)};
}

} // namespace engine
