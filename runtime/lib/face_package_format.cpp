/*
 * Writes the face model record to an open stream, field by field in the order the reader's fixed
 * offsets expect. Most fields go through one padding helper, while layer entries are written as
 * fixed 64-byte blocks. The first failure stops the writing and is reported on standard error;
 * bytes already written stay in the stream.
 */
#include "runtime/lib/face_package_format.h"

#include <string>

namespace runtime {
namespace {

constexpr uint8_t kZeroPadding[kRecordFieldAlignment] = {};

} // namespace

int32_t writePaddedField(FILE* file, const void* data, size_t length, const char* label)
{
    if (std::fwrite(data, 1, length, file) != length) {
        std::fprintf(stderr, "failed to write %s.¥n", label);
        return 0;
    }
    // Never 0: a 4-byte field gets 12 zero bytes and a 32-byte one a full 16, the whole of
    // kZeroPadding.
    const size_t padding = kRecordFieldAlignment - length % kRecordFieldAlignment;
    if (std::fwrite(kZeroPadding, 1, padding, file) != padding) {
        std::fprintf(stderr, "failed to write padding bytes.¥n");
        return 0;
    }
    return 1;
}

bool writeFaceModelRecordFields(FILE* file, const FaceModelRecordFields& fields)
{
    if (!writePaddedField(file, &fields.magic, sizeof fields.magic, "magic number") ||
        !writePaddedField(file, &fields.version, sizeof fields.version, "vergion number") ||
        !writePaddedField(file, &fields.flags, sizeof fields.flags, "mode") ||
        !writePaddedField(file, fields.chara, sizeof(FaceChara), "chara data") ||
        !writePaddedField(file, &fields.expressionCount, sizeof fields.expressionCount, "size of expr[]") ||
        !writePaddedField(file, fields.animRect, kAnimRectValues * sizeof(float), "anim rect data"))
        return false;
    for (int32_t i = 0; i < fields.expressionCount; ++i) {
        const std::string label = "expr[" + std::to_string(i) + "]";
        if (!writePaddedField(file, &fields.expressions[i], sizeof(ExpressionRecord), label.c_str()))
            return false;
    }
    if (!writePaddedField(file, &fields.layerCount, sizeof fields.layerCount, "size of layer[]"))
        return false;
    for (int32_t i = 0; i < fields.layerCount; ++i) {
        // Zeroed first so the bytes after the FaceLayer are written as 0. The helper is not used
        // because it would add 16 bytes to each 64-byte entry.
        uint8_t entry[kRecordLayerStride] = {};
        std::memcpy(entry, &fields.layers[i], sizeof(FaceLayer));
        if (std::fwrite(entry, 1, sizeof entry, file) != sizeof entry) {
            std::fprintf(stderr, "failed to write layer[%d].¥n", static_cast<int>(i));
            return false;
        }
    }
    return true;
}

} // namespace runtime
