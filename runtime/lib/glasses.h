// Picked-part layers fitted to a face: beards, hair and glasses.
//
// A beard layer is an image laid over the face grid itself: every face grid
// vertex gets a texture coordinate in the layer's image. A hair layer is an
// image with a grid of its own (the face grid's shape, vertex (i, j) at the
// rest position (columnPositions[j], rowPositions[i]) of the image) whose
// vertices are placed on the face. Both are fitted once, when attached, from
// six control points that come with the layer and from anchors found on the
// face's jaw line (FaceAnchors); face_layers.h draws them every frame under
// the head pose.
//
// A layer text (the point list that comes with a layer) is a count ("%d"),
// then one "%f %f" line per point in the layer image's [0, 1] space. The
// first six points are the control points: P0 the top middle, P1 and P2 on
// the right side at the heights the face's eyes and mouth should take, P3 the
// bottom middle, P4 and P5 on the left at mouth and eye height. A text of
// nine points or more gives the picture's features in P6 to P8: the right
// eye's centre, the left eye's and the mouth's; a beard layer's fit then
// lays them on the face's own eyes and mouth.
//
// Every buffer comes from zuMalloc / zuCalloc; per-vertex arrays are sized by
// the grid zuInit built, so a layer must not outlive a change of grid. The
// face's slots do not own their layers: whoever empties a slot deletes the
// layer, and deletes it only after emptying the slot.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Points a layer text may hold; the first kLayerControlPoints are the
// control points.
constexpr int kLayerControlPoints = 6;
constexpr int kMaxLayerTextPoints = 32;

struct LayerText {
    int32_t count;
    Point2 points[kMaxLayerTextPoints];
};

// The control points and the values the fits derive from them.
struct LayerControl {
    float chinY;       // y3 (A)
    float mouthY;      // (y2 + y4) / 2 (B1)
    float eyeY;        // (y1 + y5) / 2 (B2)
    float topY;        // y0 (T)
    float centreX;     // (x0 + x3) / 2 (lc)
    float leftMouthX;  // x4
    float leftEyeX;    // x5
    float rightMouthX; // x2
    float rightEyeX;   // x1
    float x[kLayerControlPoints];
    float y[kLayerControlPoints];
    // Where the picture has its eyes and mouth (the text's points 6 to 8:
    // the right eye's centre, the left eye's, the mouth's centre), when it
    // gives them.
    bool hasFeatures;
    Point2 rightEye;
    Point2 leftEye;
    Point2 mouth;
};

// A gray map of a layer: width x height bytes, row 0 first.
struct LayerMap {
    int32_t width;
    int32_t height;
    float* values; // per face grid vertex, from the fit; null while no map is set
    float scale;
    uint8_t* bytes;
};

// Maps of a beard layer.
enum : int32_t {
    BEARD_MAP_DEPTH = 0,  // per vertex: scale x (2 byte / 255 - 1)
    BEARD_MAP_FOLLOW = 1, // how far a vertex follows the head pose
    BEARD_MAP_DEFORM = 2, // how far a vertex follows the face's deformation
    BEARD_MAP_COUNT = 3,
};

// Size a beard's follow map is taken to have until one is set.
constexpr int32_t kDefaultFollowMapSize = 512;

// Coverage maps have a block per texel up to this many blocks a side.
constexpr int kLayerCoverageSide = 128;

// Which blocks of a layer's picture (columns x rows, each a texel or, beyond
// kLayerCoverageSide, several; rows as stored) show anything (alpha above
// 0). Grid cells that only see empty blocks are not drawn; without a map
// (`known` 0) every cell is drawn.
struct LayerCoverage {
    int32_t known;
    int32_t columns;
    int32_t rows;
    uint8_t blocks[kLayerCoverageSide * kLayerCoverageSide];
};

struct HairLayer {
    float* faceX;  // V: where each vertex of the layer's grid lands on the face
    float* faceY;  // V
    float* depth;  // V: from the layer's depth map
    float* follow; // V: how far each vertex follows the head (0 to 1)
    LayerControl control;
    int32_t depthMapWidth;
    int32_t depthMapHeight;
    uint8_t* depthMap; // depthMapWidth x depthMapHeight, square
    LayerText text;
    TextureId* texture; // not owned
    float alpha;
    int32_t hasFollowMap;
    uint8_t* followMap; // followMapSize x followMapSize
    int32_t followMapSize;
    // The picture's coverage (from zuCreateHairLayer) and, once attached,
    // the face overlay mesh's indices of the cells that see it (six a cell,
    // row by row); without them the whole mesh is drawn.
    LayerCoverage coverage;
    uint16_t* cellIndices;
    int32_t cellIndexCount;
};

struct BeardLayer {
    float* u; // V: texture coordinate of each face grid vertex, from the fit
    float* v; // V
    LayerMap maps[BEARD_MAP_COUNT];
    LayerControl control;
    LayerText text;
    TextureId* texture; // not owned
    GridMesh* mesh;     // the grid's size, without colours
    float alpha;
    int32_t depthTest;
    int32_t hasFollowMap;
    uint8_t* followMap; // followMapSize x followMapSize
    float* follow;      // V, from the fit
    int32_t followMapSize;
    LayerCoverage coverage; // of the picture; the mesh draws the cells that see it
};

// Glasses: a back and a front frame mesh (their vertices set by whoever
// makes the layer, drawn under the head pose) and a lens per side between
// them, turned with the frame about its pivot.
constexpr int kLensOutlinePoints = 12;

struct GlassesLayer {
    TextureId* textures[2]; // 0: back frame and lenses, 1: front frame; not owned
    GridMesh* backFrameMesh;
    GridMesh* frontFrameMesh;
    GridMesh* lensMeshes[2]; // per side: 5 x 1 cells, the lens polygon's 12 points
    // Per side: points 0 to 5 along the top of the lens and 6 to 11 along its
    // bottom, both from the nose outward, in projection units of the frame.
    Point2 lensOutlines[2][kLensOutlinePoints];
    float framePivot[3];
    float frameAngles[3];      // degrees about x, y, z
    TextureId* lensReflection; // drawn over the lenses when set; not owned
};

// Reads a layer text: a count of 6 to 32, then that many points.
// Ensures: true with `text` filled; false (text unchanged) for a null text,
// a count outside 6..32 or fewer points than the count.
bool parseLayerText(const char* source, LayerText* text);

// The control points of a parsed text and their derived values.
void deriveLayerControl(const LayerText& text, LayerControl* control);

// Finds the face's anchors: turns the face level (its eye line from the left
// eye's centre to the right one's) about the middle of its eyes, and walks
// its levelled jaw line (chara segment 0) as a closed Catmull-Rom curve, 100
// samples a segment, for the crossings x1 to x4.
// Ensures: true with `anchors` filled; false (anchors unchanged) when the jaw
// line holds fewer than 8 points (the chin is the mean of points 6 and 7) or
// the mouth fewer than 5, or the curve does not make all four crossings.
bool computeFaceAnchors(const FaceModel* face, FaceAnchors* anchors);

// A face point in the anchors' levelled frame, and back.
Point2 levelledPoint(const FaceAnchors& anchors, Point2 p);
Point2 unlevelledPoint(const FaceAnchors& anchors, Point2 q);

// --- Hair layers ---

// A new hair layer with its per-vertex buffers and a copy of the size x size
// depth map; followMapSize is kept for a follow map set later. Logs
// "zuCreateHairZS allocation begins", "zuCreateHairZS allocation finished"
// and "hair z size <size> <size>".
// Ensures: the layer (alpha 1, no texture, no follow map); or null with
// runtimeErrorCode 1 (a text parseLayerText refuses, no depth map, a depth
// map side below 2) or 3 (out of memory), nothing left allocated.
HairLayer* zuCreateHairZS(const char* text, const uint8_t* depthMap, int32_t depthMapSize, int32_t followMapSize);

// Creates a hair layer (zuCreateHairZS), copies the followMapSize x
// followMapSize follow map when one is given, and uploads the layer image
// made of an RGB plane (3 bytes a pixel) and an alpha plane (1 byte), both
// textureSize x textureSize, into `holder` (the caller's), which becomes the
// layer's texture. The fourth argument is not read.
// Ensures: the layer; or null (after "failed to call zuCreateHair()¥n" when
// the layer cannot be made, or "failed to load texIDHair[0]¥n" when the
// texture cannot) with nothing left allocated or uploaded and the holder
// unchanged. A follow map needs a side of 2 or more (else error 1).
HairLayer* zuCreateHairLayer(int32_t textureSize, int32_t depthMapSize, int32_t followMapSize, int32_t unused,
    const uint8_t* rgbPlane, const uint8_t* alphaPlane, const uint8_t* depthMap, const uint8_t* followMap,
    const char* text, TextureId* holder, RenderContext* context);

// Slot 0 keeps the holder as the layer's texture and gives 1; any other slot
// gives 0 with runtimeErrorCode 1, the layer unchanged.
int setHairLayerTexture(HairLayer* layer, int32_t slot, TextureId* holder);

// Fits the layer to the face as the face is now (its landmarks, not its
// animated shape) and puts it into hair slot `slot`; a null layer empties the
// slot.
// Requires: slot 0 to 7; face not null.
// Ensures: 1; or 0 with the slot and the layer's fit unchanged and
// runtimeErrorCode 1 when the layer's control points would divide by zero
// (equal chin, mouth, eye or top heights, or a right or left x that does not
// lie on one side of the centre) or 2 when the face has no usable jaw line
// (computeFaceAnchors).
int zuAttachHairLayer(int32_t slot, FaceModel* face, HairLayer* layer);

// Deletes the texture the holder names (deleteTextureIn) and frees the layer
// with all its buffers. Null layer and holder are ignored.
// Requires: the layer is in no face's slot.
void zuDeleteHairLayer(HairLayer* layer, TextureId* holder);

// --- Beard layers ---

// A new beard layer with its u and v buffers and its mesh.
// Ensures: the layer (alpha 1, depth test off, no maps, follow map size 512);
// or null with runtimeErrorCode 1 (a text parseLayerText refuses) or 3,
// nothing left allocated.
BeardLayer* createBeardLayerFromText(const char* text);

// Creates a beard layer, uploads its width x height RGBA image into `holder`
// (the caller's), which becomes its texture, and keeps the follow map and the
// depth map (map 0, scale the cached face scale) that are given. The third
// argument is not read.
// Ensures: the layer; or null with nothing left allocated or uploaded and
// the holder unchanged (runtimeErrorCode as the failing step set it).
BeardLayer* zuCreateBeardLayerWithMap(int32_t width, int32_t height, int32_t unused, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const uint8_t* followMap, int32_t followWidth,
    int32_t followHeight, const char* text, TextureId* holder, RenderContext* context);

// zuCreateBeardLayerWithMap without a follow map.
BeardLayer* zuCreateBeardLayer(int32_t width, int32_t height, int32_t unused, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const char* text, TextureId* holder,
    RenderContext* context);

// Slot 0 keeps the holder as the layer's texture and gives 1; any other slot
// gives 0 with runtimeErrorCode 1, the layer unchanged.
int setBeardLayerTexture(BeardLayer* layer, int32_t slot, TextureId* holder);

// Keeps a copy of a square follow map (width = height, 2 or more) and its
// per-vertex weights' buffer, replacing any earlier map; it is sampled when
// the layer is attached.
// Ensures: 1; or 0 with the layer unchanged and runtimeErrorCode 1 (no
// bytes, not square, side below 2) or 3.
int setBeardFollowMap(BeardLayer* layer, const uint8_t* bytes, int32_t width, int32_t height);

// Keeps a copy of map `index` (0 to 2) with its size and scale and a zeroed
// per-vertex buffer, replacing any earlier map of that index; it is sampled
// when the layer is attached.
// Ensures: 1; or 0 with the layer unchanged and runtimeErrorCode 1 (index
// outside 0..2, no bytes, a side below 1) or 3.
int setBeardMap(BeardLayer* layer, int32_t index, int32_t width, int32_t height, const uint8_t* bytes, float scale);

// Fits the layer to the face as the face is now and puts it into beard slot
// `slot`; a null layer empties the slot. The fit gives every face grid vertex
// its texture coordinate and its values of the layer's maps.
// Requires: slot 0 to 7; face not null.
// Ensures: 1; or 0 with the slot and the layer unchanged and runtimeErrorCode
// 2 when the face has no usable jaw line or its anchors would divide by zero
// (equal chin, mouth and eye heights, or jaw crossings that do not lie on one
// side of the centre).
int zuAttachBeardLayer(int32_t slot, FaceModel* face, BeardLayer* layer);

// Deletes the layer's texture (deleteTextureIn on its holder) and frees the
// layer, its mesh and all its buffers. Null is ignored.
// Requires: the layer is in no face's slot.
void zuDeleteBeardLayer(BeardLayer* layer);

// Deletes the texture the holder names and frees the layer.
void zuDeleteBeardLayerWithTexture(BeardLayer* layer, TextureId* holder);

// --- Glasses ---

// The lens polygon of one side as 12 points (24 floats) for its 5 x 1 cell
// lens mesh: the right lens takes the outline's first six points in order
// and its last six in reverse, the left lens the first six in reverse and
// the last six in order, so that both lenses face the viewer.
// Requires: side ZU_SIDE_RIGHT or ZU_SIDE_LEFT.
void getLensVertPos(const Point2 outline[kLensOutlinePoints], int32_t side, float out[2 * kLensOutlinePoints]);

} // namespace runtime
