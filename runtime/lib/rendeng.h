// Frame composition: preparing a face for drawing (initFace), drawing one
// frame of it (zuDraw) and releasing what the preparation made (closeFace).
//
// A frame draws, in this order and with these modes: the teeth items, the
// eyes (stencil writes 1 for drawn eyes), the mouth-line shadow, the textured
// face mesh (depth-tested, stencil writes 0), the eyelids in up to four
// passes with a blur band for photo eyes, the lips, then for drawn-eye faces
// the eyebrows, the hair texture (only where the stencil holds 0) and the
// lower lid lines, then the lash shadows, and last the glasses, beard and
// hair layers. A face with draw layers runs the groups in its layer order
// instead. zuDraw clears no buffer: the caller clears colour, depth and
// stencil before it.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Read by zuDraw: 0 leaves out the photo eyes and their shadows. The face
// player sets it before each frame; 0 at start.
extern int32_t photoEyesEnabled;

// Draw level (0 to 8) of each beard and hair slot; zero at start, so beards 0
// to 7 are drawn before hairs 0 to 7. A slot on any other level is not drawn.
extern int32_t beardDrawOrder[kBeardSlots];
extern int32_t hairDrawOrder[kHairSlots];

constexpr int kMaxDrawLevel = 8;

// One hair or beard layer of the frame's final group.
struct LayerDraw {
    bool beard; // false: hair
    int32_t slot;
};

// The hair and beard slots that hold a layer, in the order the final group
// draws them: level by level, on each level the beards before the hairs,
// slots in increasing order. Ensures: the number of entries written.
int32_t layerDrawSequence(const FaceModel* face, LayerDraw sequence[kBeardSlots + kHairSlots]);

// Prepares a loaded face for drawing: modelFlags = flags (bit 0: photo
// eyes), the eyes-and-mouth rectangles, every mesh, each expression's
// displacement field and the head pivot's x and y. Running it again on the
// same face rebuilds all of it.
// Requires: face not null; its gray images (zuSetFaceImages) set.
// Ensures: 1; or 0 with runtimeErrorCode 3 when a mesh cannot be made (the
// meshes made so far stay in the face; closeFace releases them).
int initFace(FaceModel* face, int32_t flags);

// Draws one frame of a prepared face into the viewport (pixels).
// Requires: face not null and prepared (initFace); the GL context current;
// zuInit has kept the render context.
// Ensures: 1 when drawn; 0 with runtimeErrorCode 1, drawing nothing, when
// width or height is below 1. Leaves the model matrix at the head pose,
// blending on and the stencil as the last group set it; besides the gains,
// the vertex buffers and jawDrop it changes only the eye look targets' z
// (halfFaceScale) and vertices.current (vertex buffer 0 again).
int zuDraw(FaceModel* face, int32_t x, int32_t y, int32_t width, int32_t height);

// Releases the face alpha mask and every mesh of the face, clearing their
// pointers; safe on a face that was never or only partly prepared, and
// again. Requires: face not null.
void closeFace(FaceModel* face);

} // namespace runtime
