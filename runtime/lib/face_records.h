// Byte layouts the face runtime reads: the characteristic-point block of a
// face model record, expression records and tables, and draw layers.
//
// All of them are little-endian and read verbatim from files, so each struct
// here is exactly its record's bytes (checked below) and may be copied with
// memcpy. Normalised face coordinates: x from 0 (left) to 1 (right), y from 0
// (bottom) to 1 (top).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace runtime {

static_assert(std::endian::native == std::endian::little, "face records are read verbatim and are little-endian");

// Sides of the eyes.
enum : int32_t { ZU_SIDE_RIGHT = 0, ZU_SIDE_LEFT = 1 };

// A point or a pair of factors in normalised face coordinates.
struct Point2 {
    float x;
    float y;
};

// A point segment: `num` points of the 32 places are used.
struct CharaSegment {
    int32_t num;
    Point2 points[32];
};

// Segment indices of `FaceChara::segment`.
enum : int32_t {
    CHARA_FACE_OUTLINE = 0,
    CHARA_EYE_RIGHT = 1, // six points: 0 and 3 the corners, 1, 2, 4, 5 on the lids
    CHARA_EYE_LEFT = 2,
    CHARA_MOUTH = 3,             // mouth line from the left corner (point 0) to the right corner
    CHARA_DRAWN_EYE_LAYOUT = 10, // drawn-eye faces: 0, 1 eye centres (left, right), 4, 5 mouth corners (left, right)
    CHARA_SEGMENT_COUNT = 16,
};

// The characteristic-point block `chara` (4736 bytes) of a face model record.
struct FaceChara {
    CharaSegment segment[CHARA_SEGMENT_COUNT];
    // Fine eye contours: the first num / 2 points along the upper lid, the next
    // num / 2 along the lower lid in the same order. Their places from 24 on hold
    // the eye's parameter group (eyeParameter()).
    CharaSegment rEyeFine;
    CharaSegment lEyeFine;
    Point2 rEyeCentre;
    Point2 lEyeCentre;
    Point2 mouthCentre;
    float mouthRect[4]; // x0, y0 (top left), x1, y1 (bottom right)
    float reserved[2];
    float rEyeSize;
    float lEyeSize;
};

static_assert(sizeof(CharaSegment) == 260);
static_assert(sizeof(FaceChara) == 4736);
static_assert(offsetof(FaceChara, rEyeFine) == 4160);
static_assert(offsetof(FaceChara, lEyeFine) == 4420);
static_assert(offsetof(FaceChara, rEyeCentre) == 4680);
static_assert(offsetof(FaceChara, mouthRect) == 4704);
static_assert(offsetof(FaceChara, rEyeSize) == 4728);

// Per-eye parameter group: six floats inside a fine eye contour, starting at
// its point place 24 (block offsets 4356 and 4616). Value 0 is the lid crease,
// value 1 the skin taken above the lid.
constexpr int kEyeParameterCount = 6;
constexpr int kEyeParameterFirstPoint = 24;

// Requires: 0 <= k < kEyeParameterCount.
inline float eyeParameter(const CharaSegment& fine, int k)
{
    const Point2& p = fine.points[kEyeParameterFirstPoint + k / 2];
    return k % 2 == 0 ? p.x : p.y;
}

inline void setEyeParameter(CharaSegment& fine, int k, float value)
{
    Point2& p = fine.points[kEyeParameterFirstPoint + k / 2];
    (k % 2 == 0 ? p.x : p.y) = value;
}

// Eyes-and-mouth rectangle: the top corners stand for the eyes, the bottom
// corners for the mouth corners. Valid when rTop.x > lTop.x, rBtm.x > lBtm.x,
// lTop.y > lBtm.y and rTop.y > rBtm.y.
struct EyeMouthRect {
    Point2 rTop;
    Point2 lTop;
    Point2 rBtm;
    Point2 lBtm;
};

// An anim rect (an EyeMouthRect) as it is stored: eight floats.
constexpr int kAnimRectValues = 8;
static_assert(sizeof(EyeMouthRect) == kAnimRectValues * sizeof(float));

// Interpolation types of an expression.
enum : int32_t { INTERPOLATE_OFF = 0, INTERPOLATE_NORMAL = 1 };

// One control point of an expression.
struct ExpressionKey {
    int32_t kind; // mask of the vertex buffers it moves (bit b: buffer b); 0: unused
    float x, y;   // centre, in the coordinates of the table's animRect
    float dx, dy; // displacement at the centre
    float fx, fy; // radii across and along the axis, above 0 for a used key
    float angle;  // axis angle in degrees
};

struct ExpressionRecord {
    float gainScale;
    int32_t interpolation; // INTERPOLATE_OFF or INTERPOLATE_NORMAL
    ExpressionKey keys[16];
};

static_assert(sizeof(ExpressionKey) == 32);
static_assert(sizeof(ExpressionRecord) == 520);

// The expression set handed to zuCreateFace (65536 bytes).
constexpr int kExpressionTableCapacity = 124;

// The breathing expression: driven by its oscillator, never interpolated.
constexpr int kBreathingExpression = 4;

struct ExpressionTableEntry {
    ExpressionRecord record;
    uint8_t padding[8];
};

struct ExpressionTable {
    int32_t count;
    uint8_t padding0[12];
    EyeMouthRect animRect;
    uint8_t padding1[16];
    ExpressionTableEntry entries[kExpressionTableCapacity];
};

static_assert(sizeof(ExpressionTableEntry) == 528);
static_assert(offsetof(ExpressionTable, animRect) == 16);
static_assert(offsetof(ExpressionTable, entries) == 64);
static_assert(sizeof(ExpressionTable) == 65536);

// One draw layer: the first 60 bytes of a 64-byte layer-table entry.
struct FaceLayer {
    uint8_t enabled;
    uint8_t reserved1[3];
    int32_t kind;     // 0 face, 1 eyebrows, 2 hair and lashes, 3..10 a mesh layer
    int32_t mapIndex; // index into FaceVertexBuffers::maps
    uint8_t reserved12[4];
    int32_t drawMode; // 0..3
    float alpha;
    uint8_t reserved24[4];
    float headFollow;
    uint8_t reserved32[28];
};

static_assert(sizeof(FaceLayer) == 60);
static_assert(offsetof(FaceLayer, drawMode) == 16);
static_assert(offsetof(FaceLayer, headFollow) == 28);

// The face model record that holds these layouts: face_package_format.h.

// Room of a face.
constexpr int kMaxFaceExpressions = 32;
constexpr int kMaxFaceLayers = 11;
constexpr int kVertexMapCount = 11;
constexpr int kLayerTextureCount = 11;
constexpr int kMaxLayerDrawMode = 3;
constexpr int kFaceTextureSlots = 18;
constexpr int kGrayImageSlots = 3;

} // namespace runtime
