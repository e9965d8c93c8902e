/*
 * Builds the face description of a face model record from the synthesis state, checks it, and
 * writes the whole record to memory or to a file. Both outputs first make sure the record holds
 * the expressions it announces and then share writeRecordFields, so they lay the fields out alike.
 * Neither of them runs checkFaceChara; a caller that wants those checks makes the call itself
 * after fillFaceChara.
 */
#include "engine/synthesis/face_model_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {
namespace {

constexpr int32_t kCharaPointPlaces = 32;
constexpr int32_t kFineOutlineHalf = 11; // points 0 .. 10 and 11 .. 21
// The upper side uses outline points 0 to 10 and the lower side 12 to 22; points 11 and 23 are not
// copied.
constexpr int32_t kOutlineLastUpper = 10;
constexpr int32_t kOutlineLastLower = 22;
constexpr int32_t kOutlineFirstLower = 12;
constexpr int32_t kMinFinePoints = 4;

runtime::Point2 outlinePoint(const float* outline24, int32_t i)
{
    return {outline24[2 * i], outline24[2 * i + 1]};
}

void fillPointSet(const PointSlot& slot, runtime::CharaSegment& segment)
{
    // A slot of 40 points gives its first 32, and a slot of 5 gives 5 points and 27 fillers. Slot
    // points are read only below this number, so a short slot is not read past its count.
    segment.num = std::clamp(slot.count, 0, kCharaPointPlaces);
    for (int32_t i = 0; i < kCharaPointPlaces; ++i)
        segment.points[i] = i < segment.num ? runtime::Point2{slot.x(i), slot.y(i)}
                                            : runtime::Point2{kFillerCoordinate, kFillerCoordinate};
}

// The right eye runs along the upper side from the inner end (outline point
// 0) to the outer end (10) and back along the lower side from below the inner
// end (22) to below the outer end (12); the left eye is mirrored (10 .. 0,
// then 12 .. 22), so both go from the face's left to its right.
void fillFineOutline(const float* outline24, bool rightEye, runtime::CharaSegment& fine)
{
    std::memset(&fine, 0, sizeof fine);
    fine.num = kFineEyePoints;
    // The upper side fills places 0 to 10 and the lower side 11 to 21. For j = 3 the right eye
    // puts outline point 3 in place 3 and point 19 in place 14; the left eye puts points 7 and 15
    // there.
    for (int32_t j = 0; j < kFineOutlineHalf; ++j) {
        const int32_t upper = rightEye ? j : kOutlineLastUpper - j;
        const int32_t lower = rightEye ? kOutlineLastLower - j : kOutlineFirstLower + j;
        fine.points[j] = outlinePoint(outline24, upper);
        fine.points[kFineOutlineHalf + j] = outlinePoint(outline24, lower);
    }
    // Set after the memset above, which would wipe them.
    for (int32_t k = 0; k < runtime::kEyeParameterCount; ++k)
        runtime::setEyeParameter(fine, k, kFineEyeParameters[k]);
}

// The fields only point into the record, so it must stay alive and unchanged until the write
// returns.
bool writeRecordFields(FILE* file, const FaceModelRecord& record)
{
    runtime::FaceModelRecordFields fields;
    fields.magic = kFaceModelMagic;
    fields.version = kFaceModelVersion;
    fields.flags = kFaceModelMode;
    fields.chara = &record.chara;
    fields.expressionCount = record.expressionCount;
    fields.animRect = record.animRect;
    fields.expressions = record.expressions.data();
    fields.layerCount = kFaceModelLayerCount;
    return runtime::writeFaceModelRecordFields(file, fields);
}

// False with `error` when the record announces more expressions than it holds.
bool holdsItsExpressions(const FaceModelRecord& record, std::string& error)
{
    // Holding more expressions than announced is accepted. A negative count is refused before the
    // cast would turn it into a huge size.
    if (record.expressionCount >= 0 && record.expressions.size() >= static_cast<size_t>(record.expressionCount))
        return true;
    error = "the face model record announces more expressions than it holds";
    return false;
}

} // namespace

void fillFaceChara(const SynthState& state, runtime::FaceChara& chara)
{
    std::memset(&chara, 0, sizeof chara);
    for (int32_t k = 0; k < runtime::CHARA_SEGMENT_COUNT; ++k)
        fillPointSet(state.pointTable[k], chara.segment[k]);
    fillFineOutline(state.rEyeOutline24, true, chara.rEyeFine);
    fillFineOutline(state.lEyeOutline24, false, chara.lEyeFine);
    chara.rEyeCentre = {state.rEyeInfo[0], state.rEyeInfo[1]};
    chara.lEyeCentre = {state.lEyeInfo[0], state.lEyeInfo[1]};
    chara.mouthCentre = {state.mouthCentre[0], state.mouthCentre[1]};
    // The bounds are reordered to left, top, right, bottom: {0.3, 0.6, 0.2, 0.4} becomes {0.3,
    // 0.4, 0.6, 0.2}.
    const float* bounds = state.maps.mouthAreaBounds; // left, right, bottom, top
    chara.mouthRect[0] = bounds[0];
    chara.mouthRect[1] = bounds[3];
    chara.mouthRect[2] = bounds[1];
    chara.mouthRect[3] = bounds[2];
    chara.reserved[0] = state.rEyeInfo[3];
    chara.reserved[1] = state.lEyeInfo[3];
    chara.rEyeSize = state.rEyeInfo[2];
    chara.lEyeSize = state.lEyeInfo[2];
}

// Returns how many checks failed, 0 when all hold. Every check runs, so one call reports all the
// failures. A NaN fails its check, since comparisons with it are false.
int32_t checkFaceChara(const runtime::FaceChara& chara)
{
    // The place in this list is the number printed on failure, so inserting a check renumbers
    // those after it.
    const bool passed[] = {
        chara.rEyeSize > 0.0f,
        chara.lEyeSize > 0.0f,
        chara.mouthRect[2] > chara.mouthRect[0],
        chara.rEyeCentre.x > chara.lEyeCentre.x,
        chara.rEyeFine.num >= kMinFinePoints,
        chara.lEyeFine.num >= kMinFinePoints,
    };
    int32_t failed = 0;
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(passed)); ++k) {
        if (passed[k])
            continue;
        std::printf("error at checkFaceChara %d¥n", k);
        ++failed;
    }
    return failed;
}

bool encodeFaceModelRecord(const FaceModelRecord& record, std::string& bytes, std::string& error)
{
    if (!holdsItsExpressions(record, error))
        return false;
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    if (!stream) {
        error = "out of memory while making the face model record";
        return false;
    }
    const bool written = writeRecordFields(stream, record);
    // Closing flushes the stream; data and size are final only after that, so the bytes are taken
    // below.
    const bool closed = std::fclose(stream) == 0;
    if (written && closed)
        bytes.assign(data, size);
    // The buffer of open_memstream belongs to the caller and is released on failure too.
    std::free(data);
    if (!written || !closed) {
        error = "cannot make the face model record";
        return false;
    }
    return true;
}

bool writeFaceModelRecord(const char* path, const FaceModelRecord& record, std::string& error)
{
    // Checked before opening, since "wb" would empty a file already at the path.
    if (!holdsItsExpressions(record, error))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "failed to open \"%s\"\n", path);
        error = std::string("cannot create the face model record ") + path;
        return false;
    }
    const bool written = writeRecordFields(file, record);
    // The close comes first in the condition so that it also happens after a failed write. It can
    // itself fail when buffered bytes cannot be written out.
    if (std::fclose(file) != 0 || !written) {
        // Removes the incomplete file so that no later reader takes it for a record.
        std::remove(path);
        error = std::string("cannot write the face model record ") + path;
        return false;
    }
    return true;
}

} // namespace engine
