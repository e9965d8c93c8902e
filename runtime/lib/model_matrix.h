// The runtime's model matrix: one current 4 x 4 matrix (column-major, as GL
// takes it) built from a head pose, with a single save slot. Process-wide;
// used on the GL thread only.
#pragma once

namespace runtime {

// The depth offset the caller adds to a pose's z translation and
// setModelMatrix removes again.
constexpr double kModelDepthOffset = 9.021417;

// Replaces the model matrix with the pose: rotation B about the pivot p, then
// the translation, with the diagonal scaled.
// With angles in degrees, R = Rx(angleX) Ry(angleY) Rz(angleZ) and B its
// transpose (the upper-left block, column k of which is row k of R):
// translation = p + (tx, ty, tz) - B p with tz = tw - kModelDepthOffset, and
// the diagonal elements 0, 5 and 10 (only these) multiplied by 1 + tz.
// `tw` is a double so that the offset added by the caller comes off exactly:
// a zero pose gives the identity.
void setModelMatrix(
    float pivotX, float pivotY, float pivotZ, float angleX, float angleY, float angleZ, float tx, float ty, double tw);

// Post-multiplies the model matrix by the pose matrix N built as above with
// the z translation as given and no scale: model = model x N.
void multModelMatrix(
    float pivotX, float pivotY, float pivotZ, float angleX, float angleY, float angleZ, float tx, float ty, float tz);

// Save the model matrix into the slot / restore it from the slot; pop
// returns the restored matrix (16 floats).
void pushModelMatrix();
const float* popModelMatrix();

void getModelMatrix(float matrix[16]);

// Loads the model matrix as the modelview matrix (with the render context
// kept by zuInit).
void applyModelMatrix();

} // namespace runtime
