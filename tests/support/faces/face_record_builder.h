// Test helpers: face model records written field by field the way the
// synthesis writes them (each field padded with zeros to the next multiple of
// 16, a multiple of 16 getting 16 more), a plausible photo-eye face, and
// expression tables.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/lib/face_model.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/lib/face_records.h"

namespace runtime::test {

struct FaceRecordSpec {
    uint32_t magic = kFaceModelMagic;
    int32_t version = 2;
    int32_t flags = 1;
    FaceChara chara{};
    int32_t recordExpressions = 0; // skipped by the runtime; written as filler
    std::vector<FaceLayer> layers;
};

inline void appendPaddedField(std::vector<uint8_t>& out, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
    out.insert(out.end(), 16 - length % 16, 0);
}

inline std::vector<uint8_t> buildFaceModelRecord(const FaceRecordSpec& spec)
{
    std::vector<uint8_t> out;
    appendPaddedField(out, &spec.magic, 4);
    appendPaddedField(out, &spec.version, 4);
    appendPaddedField(out, &spec.flags, 4);
    appendPaddedField(out, &spec.chara, sizeof spec.chara);
    appendPaddedField(out, &spec.recordExpressions, 4);
    const float recordAnimRect[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    appendPaddedField(out, recordAnimRect, sizeof recordAnimRect);
    // The record's own expressions are never read; fill them with bytes that
    // would break a face if they were.
    std::vector<uint8_t> junk(sizeof(ExpressionRecord), 0xEE);
    for (int32_t i = 0; i < spec.recordExpressions; ++i)
        appendPaddedField(out, junk.data(), junk.size());
    const int32_t layerCount = static_cast<int32_t>(spec.layers.size());
    appendPaddedField(out, &layerCount, 4);
    for (const FaceLayer& layer : spec.layers) {
        uint8_t entry[kRecordLayerStride] = {};
        std::memcpy(entry, &layer, sizeof layer);
        out.insert(out.end(), entry, entry + sizeof entry);
    }
    return out;
}

inline void setSegment(CharaSegment& segment, std::initializer_list<Point2> points)
{
    segment.num = static_cast<int32_t>(points.size());
    for (Point2& p : segment.points)
        p = {0.5f, 0.5f};
    int32_t k = 0;
    for (Point2 p : points)
        segment.points[k++] = p;
}

// A photo-eye face as the synthesis lays it out: eyes at y 0.55, x 0.4 and
// 0.6, mouth at y 0.3.
inline FaceChara samplePhotoChara()
{
    FaceChara chara{};
    for (CharaSegment& segment : chara.segment)
        setSegment(segment, {});
    setSegment(chara.segment[CHARA_EYE_RIGHT],
        {{0.57f, 0.55f}, {0.59f, 0.57f}, {0.61f, 0.57f}, {0.63f, 0.55f}, {0.61f, 0.53f}, {0.59f, 0.53f}});
    setSegment(chara.segment[CHARA_EYE_LEFT],
        {{0.43f, 0.55f}, {0.41f, 0.57f}, {0.39f, 0.57f}, {0.37f, 0.55f}, {0.39f, 0.53f}, {0.41f, 0.53f}});
    setSegment(
        chara.segment[CHARA_MOUTH], {{0.43f, 0.3f}, {0.465f, 0.31f}, {0.5f, 0.31f}, {0.535f, 0.31f}, {0.57f, 0.3f}});
    setSegment(chara.segment[CHARA_DRAWN_EYE_LAYOUT],
        {{0.4f, 0.55f}, {0.6f, 0.55f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.43f, 0.3f}, {0.57f, 0.3f}});
    for (CharaSegment* fine : {&chara.rEyeFine, &chara.lEyeFine}) {
        const float cx = fine == &chara.rEyeFine ? 0.6f : 0.4f;
        fine->num = 22;
        for (int32_t j = 0; j < 11; ++j) {
            const float x = cx - 0.03f + 0.006f * static_cast<float>(j);
            fine->points[j] = {x, 0.56f};
            fine->points[j + 11] = {x, 0.54f};
        }
        const float params[kEyeParameterCount] = {0.1f, 0.3f, 40 / 255.0f, 80 / 255.0f, 40 / 255.0f, 10 / 255.0f};
        for (int k = 0; k < kEyeParameterCount; ++k)
            setEyeParameter(*fine, k, params[k]);
    }
    chara.rEyeCentre = {0.6f, 0.55f};
    chara.lEyeCentre = {0.4f, 0.55f};
    chara.mouthCentre = {0.5f, 0.3f};
    chara.mouthRect[0] = 0.4f;
    chara.mouthRect[1] = 0.36f;
    chara.mouthRect[2] = 0.6f;
    chara.mouthRect[3] = 0.22f;
    chara.reserved[0] = chara.reserved[1] = 128.0f;
    chara.rEyeSize = 0.012f;
    chara.lEyeSize = 0.012f;
    return chara;
}

// `count` expressions, each with one used key (kind 1) around the mouth of the
// reference layout, laid out against the reference rectangle.
inline std::unique_ptr<ExpressionTable> sampleExpressionTable(int32_t count)
{
    auto table = std::make_unique<ExpressionTable>();
    table->count = count;
    table->animRect = {{0.6f, 0.53f}, {0.4f, 0.53f}, {0.58f, 0.31f}, {0.42f, 0.31f}};
    for (int32_t i = 0; i < count && i < kExpressionTableCapacity; ++i) {
        ExpressionRecord& record = table->entries[i].record;
        record.gainScale = 0.1f * static_cast<float>(i);
        record.interpolation = i == 4 ? INTERPOLATE_OFF : INTERPOLATE_NORMAL;
        record.keys[0] = {1, 0.5f, 0.3f, 0.0f, -0.01f, 0.05f, 0.05f, 0.0f};
        record.keys[1] = {2, 0.45f, 0.5f, 0.01f, 0.0f, 0.04f, 0.06f, 30.0f};
    }
    return table;
}

inline FaceLayer makeLayer(int32_t kind, int32_t mapIndex, int32_t drawMode, float alpha, float headFollow)
{
    FaceLayer layer{};
    layer.enabled = 1;
    layer.kind = kind;
    layer.mapIndex = mapIndex;
    layer.drawMode = drawMode;
    layer.alpha = alpha;
    layer.headFollow = headFollow;
    return layer;
}

// An expression text: `firstLines` (a version line and count, or nothing),
// the reference layout as anim rect (all y values first, as the text stores
// them), then `count` expressions with gain 0.1 i, an optional name, and 16
// keys: key k of expression i has kind kindOf(i, k) and the point
// (0.4 + 0.01 k, 0.3), displacement (0, -0.01), radii 0.05 and angle i.
inline std::string faceanimText(
    const std::string& firstLines, int count, bool names, const std::function<int(int, int)>& kindOf)
{
    std::ostringstream text;
    text << firstLines << "0.31\n0.31\n0.53\n0.53\n0.42\n0.58\n0.4\n0.6\n";
    for (int i = 0; i < count; ++i) {
        if (names)
            text << "expression_" << i << "\n";
        text << 0.1 * i << "\n";
        for (int k = 0; k < 16; ++k)
            text << kindOf(i, k) << " " << 0.4 + 0.01 * k << " 0.3 0 -0.01 0.05 0.05 " << i << "\n";
    }
    return text.str();
}

struct FaceDeleter {
    void operator()(FaceModel* face) const { zuFreeFaceData(face); }
};
using FacePtr = std::unique_ptr<FaceModel, FaceDeleter>;

inline FacePtr createFace(const FaceRecordSpec& spec, const ExpressionTable& table)
{
    const std::vector<uint8_t> record = buildFaceModelRecord(spec);
    return FacePtr(zuCreateFace(record.data(), record.size(), &table));
}

} // namespace runtime::test
