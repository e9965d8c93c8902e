#pragma once

// The face model record (face.zub): the characteristic points of a
// synthesized face (the `chara` block), its expressions and its layers, as
// the face runtime reads them. The record's format and its field writer are
// runtime/lib/face_package_format.h; the synthesis writes magic "ZUVE",
// version 2, mode 1, the chara block, n expressions and the layer count 0, so
// with n expressions the record is 4880 + 528 n bytes.

#include "engine/synthesis/synth_state.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/lib/face_records.h"
#include "runtime/lib/faceanim_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {

constexpr uint32_t kFaceModelMagic = runtime::kFaceModelMagic; // "ZUVE", most significant byte first
constexpr int32_t kFaceModelVersion = 2;
constexpr int32_t kFaceModelMode = 1; // bit 0: the face shows the photo's own eyes
constexpr int32_t kFaceModelLayerCount = 0;
using runtime::faceModelRecordSize;
using runtime::kAnimRectValues;
using runtime::paddedFieldSize;
using runtime::writePaddedField;

// The fine eye outlines: 22 points, then the eye's parameter group (the lid
// crease, the skin taken above the lid, and four shading levels). A closing
// lid stretches the skin between 0.3 and 0.12 of the outline's middle height
// above the outline over the eye; the outline lies just above the lid line
// (buildLidOutline), so that skin is the lid's own and the brows stay where
// they are. The band below the crease holds the photo's lid margin (its
// lashes, liner and shadow), which the lid keeps as a thin line along its
// edge: with the crease at 0.05 the margin fell into the stretched skin and
// a closed lid read as a dark smudge.
constexpr int32_t kFineEyePoints = 22;
constexpr float kFineEyeParameters[runtime::kEyeParameterCount] = {
    0.12f, 0.3f, 40.0f / 255.0f, 80.0f / 255.0f, 40.0f / 255.0f, 10.0f / 255.0f};

// The most expressions a record may carry: the face runtime reads records of
// at most runtime::kModelRecordBufferSize bytes.
constexpr int32_t kMaxRecordExpressions = static_cast<int32_t>(
    (runtime::kModelRecordBufferSize - faceModelRecordSize(0)) / paddedFieldSize(sizeof(runtime::ExpressionRecord)));

struct FaceModelRecord {
    runtime::FaceChara chara{};
    int32_t expressionCount = 0;
    float animRect[kAnimRectValues] = {};
    std::vector<runtime::ExpressionRecord> expressions; // expressionCount records
};

// Fills the chara block from the synthesis state as the texture generation
// leaves it: point sets 0 .. 15 from slots 0 .. 15 (their points, then (0.5,
// 0.5) up to 32), the fine eye outlines from the 24-point outlines (the right
// eye's points 0 .. 10 then 22 .. 12, the left eye's 10 .. 0 then 12 .. 22,
// places 22 and 23 zero, then the parameter group), the eye and mouth
// centres, the mouth-and-chin area (left, top, right, bottom), 128 and 128,
// and the eye sizes.
void fillFaceChara(const SynthState& state, runtime::FaceChara& chara);

// Tests the finished block and prints "error at checkFaceChara <k>¥n" for each
// failed test k: 0 right eye size > 0, 1 left eye size > 0, 2 the mouth area's
// right edge beyond its left, 3 the right eye centre right of the left one,
// 4 and 5 more than three fine outline points on each eye.
// ensures: the number of failed tests.
int32_t checkFaceChara(const runtime::FaceChara& chara);

// Writes the record to `path`, replacing any file there.
// ensures: true when the whole record is written; otherwise false with
//   `error` set (also when record.expressions holds fewer than
//   record.expressionCount records), and no file is left at `path` (a file that cannot be opened
//   prints "failed to open \"<path>\"\n").
bool writeFaceModelRecord(const char* path, const FaceModelRecord& record, std::string& error);

// The bytes writeFaceModelRecord writes, in `bytes`.
// ensures: false with `error` set when record.expressions holds fewer than
//   record.expressionCount records or memory runs out (`bytes` untouched).
bool encodeFaceModelRecord(const FaceModelRecord& record, std::string& bytes, std::string& error);

} // namespace engine
