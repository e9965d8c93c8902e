// The face package format: what the synthesis writes and the face runtime
// reads. The writer and the reader of each part sit side by side here, so the
// two sides cannot drift apart.
//
// A face package (one-file form, all numbers little-endian):
//   u32 length of the face model record, the record, then the image records,
//   each a complete TGA file with no length word between them: the face
//   texture, the lips-and-lashes texture, the eyelid blur texture, the depth
//   map and the torso factor map (kPackageImageFiles order). A reader finds
//   the end of each image from its TGA header.
//
// The face model record: fields in this order, each followed by
// 16 - (length mod 16) zero bytes (1 to 16 of them):
//   u32 magic "ZUVE" (most significant byte first), i32 version, i32 flags
//   (bit 0: the face shows the photo's own eyes), the 4736-byte chara block,
//   i32 expression count n, the eight anim-rect floats, n 520-byte expression
//   records, i32 layer count; then the 64-byte layer entries (a FaceLayer and
//   4 zero bytes each) without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/lib/face_records.h"

namespace runtime {

// --- Face model record ---

constexpr uint32_t kFaceModelMagic = 0x5A555645;
constexpr int32_t kFaceModelVersionLimit = 3; // versions below are read
constexpr size_t kRecordFieldAlignment = 16;

// Bytes a field of `length` bytes takes with its padding.
constexpr size_t paddedFieldSize(size_t length)
{
    return length + kRecordFieldAlignment - length % kRecordFieldAlignment;
}

constexpr size_t kRecordMagicOffset = 0;
constexpr size_t kRecordVersionOffset = kRecordMagicOffset + paddedFieldSize(sizeof(uint32_t));
constexpr size_t kRecordFlagsOffset = kRecordVersionOffset + paddedFieldSize(sizeof(int32_t));
constexpr size_t kRecordCharaOffset = kRecordFlagsOffset + paddedFieldSize(sizeof(int32_t));
constexpr size_t kRecordExpressionCountOffset = kRecordCharaOffset + paddedFieldSize(sizeof(FaceChara));
constexpr size_t kRecordAnimRectOffset = kRecordExpressionCountOffset + paddedFieldSize(sizeof(int32_t));
constexpr size_t kRecordExpressionsOffset = kRecordAnimRectOffset + paddedFieldSize(kAnimRectValues * sizeof(float));
constexpr size_t kRecordExpressionStride = paddedFieldSize(sizeof(ExpressionRecord));
constexpr size_t kRecordLayerEntriesGap = paddedFieldSize(sizeof(int32_t)); // from the layer count to the first entry
constexpr size_t kRecordLayerStride = 64;

static_assert(kRecordVersionOffset == 16 && kRecordFlagsOffset == 32 && kRecordCharaOffset == 48);
static_assert(kRecordExpressionCountOffset == 4800 && kRecordAnimRectOffset == 4816);
static_assert(kRecordExpressionsOffset == 4864 && kRecordExpressionStride == 528);
static_assert(sizeof(FaceLayer) <= kRecordLayerStride);

// Offset of the layer count in a record with n expressions.
constexpr size_t recordLayerTableOffset(int32_t expressions)
{
    return kRecordExpressionsOffset + kRecordExpressionStride * static_cast<size_t>(expressions);
}

// Bytes of a record with n expressions and `layers` layer entries:
// 4880 + 528 n + 64 layers.
constexpr size_t faceModelRecordSize(int32_t expressions, int32_t layers = 0)
{
    return recordLayerTableOffset(expressions) + kRecordLayerEntriesGap +
        kRecordLayerStride * static_cast<size_t>(layers);
}
static_assert(faceModelRecordSize(0) == 4880 && faceModelRecordSize(1) == 4880 + 528);

// The largest record a reader takes.
constexpr size_t kModelRecordBufferSize = 65536;

// The fields of a record, as written.
struct FaceModelRecordFields {
    uint32_t magic = kFaceModelMagic;
    int32_t version = 0;
    int32_t flags = 0;
    const FaceChara* chara = nullptr;
    int32_t expressionCount = 0;
    const float* animRect = nullptr;               // kAnimRectValues floats
    const ExpressionRecord* expressions = nullptr; // expressionCount records
    int32_t layerCount = 0;
    const FaceLayer* layers = nullptr; // layerCount layers
};

// Writer: `length` bytes and their padding of zero bytes.
// Ensures: 1; or 0 after printing "failed to write <label>.¥n" (the field) or
// "failed to write padding bytes.¥n" (the padding) on standard error.
int32_t writePaddedField(FILE* file, const void* data, size_t length, const char* label);

// Writer: the whole record, field by field (expression i labelled "expr[i]").
// Requires: the pointers cover their counts (null is fine for a count of 0).
// Ensures: true when every byte is written; false after the failed field's
// message.
bool writeFaceModelRecordFields(FILE* file, const FaceModelRecordFields& fields);

// Reader: a 32-bit value of a record at `bytes` (little-endian, unaligned).
inline int32_t readRecordI32(const uint8_t* bytes)
{
    int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline uint32_t readRecordU32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// --- Package container ---

constexpr size_t kPackageLengthWordSize = 4;

// The image records of a one-file package, in order, by the names of the
// files they are made from.
constexpr int kPackageImageCount = 5;
constexpr const char* kPackageImageFiles[kPackageImageCount] = {
    "face.tga", "lip_eyelash.tga", "eyelid_blur.tga", "facez.tga", "torso_factor.tga"};

// Writer: the length word announcing a record of `recordLength` bytes.
inline void encodePackageLength(uint32_t recordLength, uint8_t word[kPackageLengthWordSize])
{
    for (size_t i = 0; i < kPackageLengthWordSize; ++i)
        word[i] = static_cast<uint8_t>(recordLength >> (8 * i));
}

// Reader: the length word at `offset` of a package of `length` bytes, in
// `recordLength`. Ensures: true when the word and the record it announces
// both lie inside the package.
inline bool packageRecordBounds(const uint8_t* package, size_t length, int64_t offset, uint32_t* recordLength)
{
    if (offset < 0 || static_cast<uint64_t>(offset) > length ||
        length - static_cast<size_t>(offset) < kPackageLengthWordSize)
        return false;
    *recordLength = readRecordU32(package + offset);
    return length - static_cast<size_t>(offset) - kPackageLengthWordSize >= *recordLength;
}

} // namespace runtime
