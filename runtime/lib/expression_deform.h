// Expression deformation: how the expression weights move the face grid.
//
// Each expression is up to 16 control points (ExpressionKey). When a face is
// prepared, calcFactor turns every expression into a displacement field: per
// grid vertex four (dx, dy) pairs, pair b for vertex buffer b, each the sum of
// the control points' displacements weighted by a Gaussian around their
// centres. Every frame calcExprGain turns the weights into gains, and
// deformGrid (or deformGridWithLayers) adds the gain-weighted fields to the
// rest grid in the face's vertex buffers and pushes the grid around each eye a
// little toward where the eye looks.
//
// Buffer 0 carries the whole face, eyes and lids; buffer 1 the mouth mesh;
// buffers 2 and 3 serve mesh layers.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Expressions whose gain is below this are skipped by deformGrid.
constexpr float kActiveGain = 0.01f;

// Gains of `count` expressions: the weight itself for INTERPOLATE_OFF,
// easeInOut(weight) for INTERPOLATE_NORMAL; *jawDrop = the sum of gain x gain
// scale.
// Requires: every record's interpolation is INTERPOLATE_OFF or
// INTERPOLATE_NORMAL (checked; faces are refused at creation otherwise).
void calcExprGain(const float* weights, const ExpressionRecord* records, int32_t count, float* gains, float* jawDrop);

// Fills one expression's displacement field (kDeltaFloatsPerVertex floats per
// grid vertex, grid order; face_model.h). Pairs 0 and 1 are rewritten (and 0 on the grid's
// border); pairs 2 and 3 are added to, so the field must start zeroed and be
// filled once. Control points are laid out against `animRect` and carried
// onto the face's `faceRect` with convPoint; their reach scales with it.
// Requires: a built grid; every used key has fx, fy > 0 and can be carried
// (canConvPoint), as face creation checks.
void calcFactor(
    const ExpressionRecord* record, const EyeMouthRect* animRect, const EyeMouthRect* faceRect, float* field);

// An expression that drops the chin (a control point of the face or the
// mouth below the mouth's corners near the face's middle, moving down, whose
// bell reaches the chin) swings the jaw about the ears: in `field` (filled by
// calcFactor) that point's bell bends up along the face outline's jaw line,
// and across the face its drop fades as the jaw's depth in front of the
// hinge does, from the chin toward the jaw's corners and to nothing where the
// outline crosses the mouth's height. The point's centre keeps its drop. A
// plain bell dropped the chin as a block that hung below the jaw line beside
// it, most plainly on a turned head. Faces whose outline does not reach the
// mouth's height on both sides keep the bell.
// Requires: a built grid; the face's chara, animRect and faceRect.
void swingJawAboutEars(const FaceModel* face, const ExpressionRecord* record, float* field);

// Behind glasses whose lenses mirror the room (face->lidUnderLens), the lens
// in front of each such eye moves as one piece: within a lens's reach of the
// eye's middle, the face's displacement in `field` (pair 0, a field
// calcFactor filled) becomes the mean displacement there, blending into the
// face's own movement beyond. An expression that widened the eye stretched
// the lens's reflection above it up over the lens and bent the rim.
// Requires: a built grid; the face's chara and lidUnderLens set.
void keepLensesWhole(const FaceModel* face, float* field);

// Pupil control point of one eye: centred on the eye segment's middle,
// displacement 0.3 x the look target's (x, y), radii 26 x eyeSize.
// Requires: a six-point eye segment, eyeSize > 0.
void calcPupEffectParam(const CharaSegment* segment, const EyeLookTarget* look, ExpressionKey* effect, float eyeSize);

// Weight of the pupil shift at (x, y): 0.4 at the eye's centre, falling
// smoothly to 0 at a tenth of the radii.
float calcPupEffectFactor(const ExpressionKey* ctrlPoint, float x, float y);

// Faces without layers: vertex buffers 0 and 1 = rest grid + the fields'
// pairs 0 and 1 of every expression with gain >= 0.01, weighted by the gains;
// then the pupil shift on buffer 0 (interior vertices only). Writes x and y.
// Requires: the face's fields filled (calcFactor), gains of expressions.count.
void deformGrid(FaceModel* face, const float* gains);

// Faces with layers: all four buffers from every expression whatever its
// gain, then the pupil shift on buffer 0.
void deformGridWithLayers(FaceModel* face, const float* gains);

} // namespace runtime
