// The geometry of a photo eye's lids, shared by the lid drawing and by the
// look at the face texture around each eye when a face is loaded.
//
// A side's fine contour (rEyeFine or lEyeFine) holds num points: the first
// n = num / 2 run along the upper lid (U_j), the next n along the lower lid
// in the same order (L_j). Its middle points U_m and L_m (m = num / 4) give
// the eye's height; P(f)_j = U_j + f (L_j - U_j) lies between the lines at
// fraction f. The skin a lid takes lies in a band of even thickness above the
// upper line, measured in shares of that middle height.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

struct EyeContour {
    const Point2* upper; // U_0 .. U_{n-1}
    const Point2* lower; // L_0 .. L_{n-1}
    int32_t n;
    float height;  // L_m.y - U_m.y with m = num / 4: negative, y grows upward
    Point2 across; // L_m - U_m: the eye's height in the middle, as a vector

    // A point above (f < 0) the upper line at a share of the eye's middle
    // height: the skin a lid takes lies in a band of even thickness above the
    // lid line. A band as high as the opening at each place narrowed to
    // nothing at the corners, where it then held only the photo's dark lid
    // margin and the closing lid drew it as dark wedges.
    Point2 aboveUpper(int32_t j, float f) const { return {upper[j].x + f * across.x, upper[j].y + f * across.y}; }

    // `rest` moved down by the share f of the opening's height at place j.
    Point2 lowered(Point2 rest, int32_t j, float f) const
    {
        return {rest.x + f * (lower[j].x - upper[j].x), rest.y + f * (lower[j].y - upper[j].y)};
    }

    Point2 between(int32_t j, float f) const { return lowered(upper[j], j, f); }
};

inline const CharaSegment& fineEyeContour(const FaceChara& chara, int32_t side)
{
    return side == ZU_SIDE_RIGHT ? chara.rEyeFine : chara.lEyeFine;
}

// Requires: the side's fine contour has at least 2 points.
inline EyeContour eyeContourOf(const FaceChara& chara, int32_t side)
{
    const CharaSegment& fine = fineEyeContour(chara, side);
    const int32_t n = fine.num / 2;
    const int32_t m = fine.num / 4;
    const Point2 u = fine.points[m];
    const Point2 l = fine.points[m + n];
    return {fine.points, fine.points + n, n, l.y - u.y, {l.x - u.x, l.y - u.y}};
}

} // namespace runtime
