// The face model: one loaded face as every runtime module sees it, its
// creation from a face model record and an expression table, its release, and
// the accessors the animation glue calls every frame.
//
// Buffers owned by a face come from zuMalloc / zuCalloc and go back through
// zuFree. Pointers marked "not owned" belong to the caller's tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/lib/face_expressions.h"
#include "runtime/lib/face_layer_set.h"
#include "runtime/lib/face_motion.h"
#include "runtime/lib/face_records.h"
#include "runtime/lib/face_vertex_buffers.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/texture_id.h"

namespace runtime {

struct GridMesh;

// Slots of FaceModel::textures (the files of the package and beside the
// application, in this order).
enum : int32_t {
    TEXTURE_FACE = 0,
    TEXTURE_LIP_EYELASH = 1,
    TEXTURE_SHADOW_EYELASH = 2,
    TEXTURE_LOWER_TEETH = 3,
    TEXTURE_UPPER_TEETH = 4,
    TEXTURE_HAIR = 5,
    TEXTURE_REYE = 6,
    TEXTURE_LEYE = 7,
    TEXTURE_REYE_SHADOW = 8,
    TEXTURE_LEYE_SHADOW = 9,
    TEXTURE_REYE_REFLECT = 10,
    TEXTURE_LEYE_REFLECT = 11,
    TEXTURE_EYEBROW = 12,
    TEXTURE_EYE_BASE = 13,
    TEXTURE_PUPIL = 14,
    TEXTURE_IRIS = 15,
    TEXTURE_EYE_REFLECT = 16,
    TEXTURE_EYELID_BLUR = 17,
};

constexpr int kFaceInfoModelFlags = 0;
constexpr int kFaceInfoExpressionCount = 1;

struct FaceModel {
    int32_t modelFlags; // bit 0: photo eyes (two gray images), clear: drawn eyes (three)
    FaceMotion motion;
    TextureId* textures[kFaceTextureSlots];       // not owned
    TextureId* layerTextures[kLayerTextureCount]; // by layer kind; not owned
    uint8_t* grayImages[kGrayImageSlots]; // 0 depth map, 1 torso factor map, 2 drawn eyes' second depth map; not owned
    int32_t imageWidth;                   // size of grayImages[0]
    int32_t imageHeight;
    FaceChara chara;
    FaceLayerSet layers;
    FaceExpressions expressions;
    float headPivot[3];
    float faceScale;
    float halfFaceScale;
    float jawDrop;
    FaceVertexBuffers vertices;
    GridMesh* faceMesh;
    GridMesh* mouthMesh;
    GridMesh* faceOverlayMesh;
    GridMesh* eyeQuads[2][5];
    GridMesh* eyelidMeshes[2];
    GridMesh* teethMesh;
    GridMesh* eyeShadowMeshes[2]; // photo eyes only; each sized by its own eye's contour
    GridMesh* mouthLineMesh;
    GridMesh* eyelashMeshes[2];
    GridMesh* eyelidBlurMeshes[2];
    int32_t mouthRange[4]; // first and last column, first and last row
    EyeMouthRect referenceRect;
    EyeMouthRect animRect; // from the expression table
    EyeMouthRect faceRect;
    // What the photo shows around the eyes (eye_regions.h), by side: an eye
    // behind dark lenses gets no eye, lid, lash or shadow drawn; over an eye
    // whose skin above it lies under a lens's reflection or a rim, the
    // closed lid's picture lets that band fade out down to its lash line and
    // the lens stays put as the face moves. Behind a rim the top of the
    // opening is painted over as lid and lash line: the drawn eye shows from
    // openingTop (a share of the opening's height below its upper line)
    // down; 0 for other eyes.
    uint8_t eyeHidden[2];
    uint8_t lidUnderLens[2];
    float openingTop[2];
    // Textures the runtime makes for the face and closeFace deletes
    // (kNoTexture while there is none): the closed lids' picture and the
    // skin mask (an alpha texture: where the face texture shows the face's
    // own skin, the head's soft outline without the eye and mouth openings),
    // made by the package loader, and the hollow behind eye items that have
    // faded out and behind the teeth (hollowTexture), made at its first use.
    TextureId closedLidTexture;
    TextureId skinMaskTexture;
    TextureId socketTexture;
    // Where the photo shows its own open mouth (teeth, the dark inside), the
    // face and lip textures again with that mouth see-through, drawn while
    // the face wears teeth items so that only the items' teeth show (made by
    // the package loader; kNoTexture when the photo's mouth is closed), and
    // how far the photo's opening reaches above the mouth line (texture
    // units), where the items' upper teeth then hang from.
    TextureId openMouthFaceTexture;
    TextureId openMouthLipTexture;
    float photoMouthTopLift;
};

// Copies of the last created face's values. faceScale is 1.0 until a face is
// created.
struct FaceLandmarkCache {
    float faceScale;
    float eyeDistance;
    Point2 leftEye;
    Point2 mouth;
    Point2 rightEye;
};

extern FaceLandmarkCache faceLandmarkCache;

// The face texture's own alpha, one byte per pixel, faceAlphaMaskSide square
// (512 until a face texture is loaded). Made by the package loader, read by
// zuApplyFaceMask, released with the face.
extern uint8_t* faceAlphaMask;
extern int32_t faceAlphaMaskSide;

// The face a package load is filling; cleared when the package is released.
extern FaceModel* loadingFace;

// Creates a face from a face model record (recordSize bytes) and an
// expression table; the face's expressions are the table's, not the record's.
// Requires: zuInit has built the grid; record and table not null.
// Ensures: a new face with its work buffers and faceLandmarkCache updated; or
// null with runtimeErrorCode 2 (wrong magic or version, an empty table or a
// count beyond the face's room, a record too short for what it announces, or
// data the drawing cannot use) or 3 (out of memory), everything released.
FaceModel* zuCreateFace(const uint8_t* record, size_t recordSize, const ExpressionTable* table);

// Fills `face` from the record and the table (a step of zuCreateFace).
// Ensures: 1; or 0 with error 2 or 3 (what was allocated stays in the face).
int loadFaceModel(FaceModel* face, const uint8_t* record, size_t recordSize, const ExpressionTable* table);

// Allocates the face's work buffers, sized by the grid and expressions.count.
// Ensures: 1; or 0 with error 3 (what was allocated stays in the face).
int allocFaceBuffers(FaceModel* face);

// Readies a created face for updates and drawing: prepares its drawing
// (initFace with its modelFlags: meshes, displacement fields, head pivot),
// then starts its automatic movement (initMovementState).
// Requires: the face's gray images, scale and pivot are set (zuSetFaceImages).
// Ensures: 1 when every step succeeded; else 0 with runtimeErrorCode from the
// failing step (what was made stays in the face for zuFreeFaceData).
int zuPrepareFace(FaceModel* face);

// Releases every buffer the face owns and clears its pointers; the record
// itself stays.
void freeFaceBuffers(FaceModel* face);

// Releases a face: the drawing's meshes and the face alpha mask (closeFace),
// its buffers and the record itself. Null is ignored. The caller's textures
// and gray images are not touched.
void zuFreeFaceData(FaceModel* face);

// Releases faceAlphaMask, if any, and resets its side to 512.
void releaseFaceAlphaMask();

// Key 0: modelFlags; key 1: expressions.count; any other key: -1 with error 1.
int32_t zuGetFaceInfo(const FaceModel* face, int32_t key);

void zuGetHeadRotation(const FaceModel* face, float rotation[3]);
void zuSetHeadRotation(FaceModel* face, const float rotation[3]);
void zuSetHeadPosition(FaceModel* face, const float position[3]);

// Copy expressions.count weights out / in; weights set are clamped to [0, 1]
// (NaN counts as 0).
void zuGetExpressionWeights(const FaceModel* face, float* weights);
void zuSetExpressionWeights(FaceModel* face, const float* weights);

void zuSetIdleHeadBlend(FaceModel* face, float blend);
void zuSetExpressionBlend(FaceModel* face, float blend);

// Look targets move the eyes in drawing units; the movement's and the
// director's stay within +-kEyeLookRange each way.
constexpr float kEyeLookRange = 0.15f;

// Moves the right-eye look target the fraction t toward `point`, each of its
// coordinates first limited to +-kEyeLookRange (NaN counts as 0), and gives
// the left eye the same target.
void zuSetEyeLookPoint(FaceModel* face, float t, const float point[2]);

void zuGetMouthPosition(const FaceModel* face, float mouth[2]);
// Left-eye centre to `left`, right-eye centre to `right`.
void zuGetEyePositions(const FaceModel* face, float left[2], float right[2]);

// textures[slot] = holder. Ensures: 1; or 0 with error 1 for a slot outside
// 0..17, nothing changed.
int zuSetFaceTexture(FaceModel* face, int32_t slot, TextureId* holder);

// Hands the face `count` gray images (grayImages[ids[i]] = images[i]), their
// size and the face scale and head-pivot depth.
// Ensures: 1; or 0 with error 1 and nothing changed when count lies outside
// 0..3, width or height is below 1 or an id lies outside 0..2.
int zuSetFaceImages(FaceModel* face, int32_t count, const int32_t* ids, int32_t width, int32_t height,
    uint8_t* const* images, float scale, float pivotZ);

// Lowers maskWeights to the face alpha mask sampled at each grid vertex, then
// lets the head's weights reach a few cells into what surrounds it (each
// weight at least its neighbourhood's smoothed weight) and fall off towards
// the picture's edges over three cells; the grid's border vertices get 0.
// Last, near the head's outline, lowers the weights of a face whose depth
// map is set until each vertex's lever (weight x (depth - pivot depth), how
// far a turn moves it) rises from the still picture's by at most 1.5 drawing
// units per unit of distance, the eyes' areas keeping theirs: a strong turn
// then bends the picture beside the outline instead of folding or tearing it.
// Nothing without a mask.
void zuApplyFaceMask(FaceModel* face);

} // namespace runtime
