/*
 * Scans an expression text in three steps that share one file position: the header settles version
 * and count, then come the anim rect and the expressions. Each step goes on from where the one
 * before stopped, so their order is fixed. The header also carries what the last step depends on:
 * whether a name stands before each gain, and whether key kinds need remapping.
 */
#include "runtime/lib/faceanim_text.h"

#include "runtime/lib/runtime_core.h"

namespace runtime {

namespace {

constexpr int kFirstLineLength = 256; // 255 characters and the terminator
// Versions that number key kinds the old way.
constexpr int32_t kLastOldKindVersion = 3;
constexpr int32_t kFirstNamedVersion = 2;
constexpr int32_t kLastFullSetVersion = 2; // versions 1 and 2 need 16 expressions
// Seen as an EyeMouthRect, the text gives the four y values first (lBtm, rBtm, lTop, rTop), then
// the four x values in the same order.
constexpr int kAnimRectOrder[kAnimRectValues] = {7, 5, 3, 1, 6, 4, 2, 0};

bool scanFloat(FILE* file, float* value)
{
    return std::fscanf(file, "%f", value) == 1;
}

// One key: the kind, then the three points and the value, each only while the
// one before it was read. Ensures: true when all eight fields were read.
bool readKey(FILE* file, ExpressionKey* key, int32_t* kind)
{
    if (std::fscanf(file, "%d", kind) != 1)
        return false;
    float* values[] = {&key->x, &key->y, &key->dx, &key->dy, &key->fx, &key->fy, &key->angle};
    for (float* value : values)
        if (!scanFloat(file, value))
            return false;
    return true;
}

} // namespace

int32_t remapOldKeyKind(int32_t kind)
{
    switch (kind) {
    case 3:
        return 2;
    case 2:
        return 1;
    case 1:
        return 3;
    default:
        return 0;
    }
}

int readFaceanimHeader(FILE* file, FaceanimHeader* header)
{
    ZU_ASSERT(file != NULL && header != NULL);
    *header = {};
    char line[kFirstLineLength];
    int32_t version = 0;
    // A first line that does not match may already be data, so it is handed back: with "0.31 0.31"
    // the anim rect starts again at the first 0.31.
    if (!std::fgets(line, sizeof line, file) || std::sscanf(line, "faceanim:%d", &version) != 1) {
        std::rewind(file);
        header->count = kFaceanimUnversionedCount;
        return 1;
    }
    std::printf("faceanim version = %d\n", version);
    header->hasVersionLine = 1;
    header->version = version;
    if (version <= 0) {
        header->count = kFaceanimVersionZeroCount;
        return 1;
    }
    int32_t count = 0;
    if (std::fscanf(file, "%d", &count) != 1)
        count = 0;
    std::printf("num expr = %d\n", count);
    header->count = count;
    if (count < 1 || version > kFaceanimMaxVersion)
        return 0;
    if (version <= kLastFullSetVersion && count < kFaceanimMinimumCount)
        return 0;
    // Only accepted headers get here; a refused one keeps the 0 set at the start.
    header->namesCarried = version >= kFirstNamedVersion;
    return 1;
}

int readFaceanimAnimRect(FILE* file, float rect[kAnimRectValues])
{
    ZU_ASSERT(file != NULL && rect != NULL);
    for (int index : kAnimRectOrder) {
        if (!scanFloat(file, &rect[index])) {
            std::printf("Error animRect");
            return 0;
        }
    }
    return 1;
}

int readFaceanimExpressions(FILE* file, const FaceanimHeader* header, ExpressionRecord* records)
{
    ZU_ASSERT(file != NULL && header != NULL);
    ZU_ASSERT(header->count <= 0 || records != NULL);
    const bool oldKinds = header->version <= kLastOldKindVersion;
    bool complete = true;
    // A key whose kind cannot be read stores the kind read last, across keys
    // and expressions.
    int32_t kind = 0;
    for (int32_t i = 0; i < header->count; ++i) {
        ExpressionRecord& record = records[i];
        if (header->namesCarried) {
            char name[256];
            // &= evaluates its right side even after a failure, so reading goes on and later
            // fields still get whatever can be scanned.
            complete &= std::fscanf(file, "%255s", name) == 1;
        }
        complete &= scanFloat(file, &record.gainScale);
        record.interpolation = i == kBreathingExpression ? INTERPOLATE_OFF : INTERPOLATE_NORMAL;
        for (ExpressionKey& key : record.keys) {
            complete &= readKey(file, &key, &kind);
            // kind keeps the number as read and only the key gets the mask. Otherwise a repeated
            // old kind would be remapped twice: 2 to 1, then 1 to 3.
            key.kind = oldKinds ? remapOldKeyKind(kind) : kind;
        }
    }
    return complete ? 1 : 0;
}

} // namespace runtime
