#pragma once

#include "engine/recognize/head_contour_band.h"

#include <cstdint>
#include <memory>

// Stage 3's head contour fitting: the outline of the whole head (face, hair,
// the sides down to the bottom of the picture) that FaceData.prm carries as
// its last block. fitHeadContour places the mean head contour (meancont.txt)
// on the face with the frame of the eye centres and the mouth, builds the
// band trimap and seed masks from it and from stage 2's points
// (head_contour_band.h), segments the stage-2 image into a soft head map and
// moves the contour to the head's edge on it (head_contour_search.h).
//
// The steps, in order, by the names the comments use:
//   jaw mask            the region outside the jaw;
//   anchors, placement  eye centres and mouth, the mean contour on them;
//   extension           P, the contour extended to the bottom edge;
//   midpoints           the midpoints of P's mirror pairs;
//   inner contour       A, shrunk from P;
//   outer contour       B, widened from P;
//   band trimap         the band between A and B;
//   band outside the jaw
//   colour grid         the 64 x 64 colour image;
//   seeds               background seeds beside and below the face, found
//                       by the seed gradient, side edges, edges below the
//                       mouth, side seeds and lower seeds;
//   segmentation        the colour image's segments;
//   classification      the segments classified by the band trimap;
//   ring prior          a ring-shaped head prior around the face;
//   neighbour vote      unknown segments decided by their neighbours;
//   background spread   whether the background is uniform;
//   prior injection     the ring prior put into the soft map;
//   hair colours        segments of the hair band decided by colour;
//   middle contour      C, between A and B;
//   crown mask          the crown between A and C;
//   crown votes         three rounds of background votes in the crown;
//   vote blend          the votes blended into the soft map;
//   head mask           the head mask from the soft map;
//   normals             P's outward normals;
//   normal search       P moved along them to the head's edge;
//   smoothing           the contour smoothed to 2 N - 1 points;
//   core cut            the band cleared under the head's core.
namespace engine {

// The five 64 x 64 masks fitHeadContour leaves for the stage-3 driver.
struct HeadContourMasks {
    uint8_t jawOutsideMask[kHeadGridPixels];     // 255 outside the jaw region (eroded once), 0 inside
    uint8_t headMask[kHeadGridPixels];           // soft head mask 0..255; row 63 and column 63 are 0
    uint8_t bandOutsideJawMask[kHeadGridPixels]; // the band outside the jaw, not where the head is solid
    uint8_t sideSeedMask[kHeadGridPixels];       // background seeds left and right of the face
    uint8_t lowerSeedMask[kHeadGridPixels];      // background seeds below the face
};

// The head contour P that fitHeadContour hands to its caller.
struct HeadContour {
    std::unique_ptr<float[]> points; // count (x, y) pairs
    int32_t count = 0;               // N
    int32_t uniformBackground = 0;   // 1 when the background varies by at most kUniformBackgroundVariance
};

// Fits the head contour from stage2.blocks (jaw, both eyes, mouth) and
// stage2.image into head, reading the mean contour at meanContPath.
// requires: masks points at a record the caller owns.
// ensures: kRecogOk with masks filled; contour->points = a new array of the
//   extended mean contour moved to the head's edge (N points, N >= 48),
//   contour->count = N and contour->uniformBackground the background's
//   flag; head.anchorPoints and head.frame set; head.aux = the contour smoothed to 2 N - 1
//   points (the previous one released), head.auxCount = 2 N - 1. The
//   segmentation draws from the engine's random sequence, and the variance
//   line goes to standard output.
//   On failure, with a message on standard error and contour->points null:
//   kRecogNoImage without a stage-2 image; kRecogDegeneratePoints when the
//   eye centres coincide, the mouth lies on their midpoint or a point is
//   not finite; kRecogDataUnreadable when the mean contour cannot be read
//   or has fewer than kMeanContourMinPoints points. head.aux is then
//   unchanged.
int32_t fitHeadContour(const Stage2Values& stage2, HeadOutline& head, HeadContourMasks* masks, HeadContour* contour);

} // namespace engine
