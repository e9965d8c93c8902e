#include "runtime/lib/horror_faceanim.h"

#include <cstdio>
#include <cstring>

#include "runtime/lib/faceanim_text.h"
#include "runtime/lib/runtime_core.h"

namespace runtime {

char horrorFaceanimPath[kFaceanimPathSize];
ExpressionTable horrorExpressionTable;

namespace {

static_assert(sizeof(EyeMouthRect) == kAnimRectValues * sizeof(float));

// The text after its header: the anim rect and `count` records from zuCalloc.
// Ensures: the records (release with zuFree), or null after an allocation
// failure or a field that failed to scan.
ExpressionRecord* readBody(FILE* file, const FaceanimHeader& header, float* animRect)
{
    readFaceanimAnimRect(file, animRect);
    auto* records = static_cast<ExpressionRecord*>(zuCalloc(header.count, sizeof(ExpressionRecord)));
    if (!records) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        std::printf("out of memory error.\u00A5n");
        return nullptr;
    }
    if (!readFaceanimExpressions(file, &header, records)) {
        zuFree(records);
        return nullptr;
    }
    return records;
}

ExpressionTable& clearedTable()
{
    std::memset(&horrorExpressionTable, 0, sizeof horrorExpressionTable);
    return horrorExpressionTable;
}

} // namespace

int readHorrorFaceanim()
{
    FILE* file = std::fopen(horrorFaceanimPath, "r");
    if (!file) {
        clearedTable();
        return 0;
    }
    FaceanimHeader header;
    // A version line of 0 or less gives no count to trust; the table has room
    // for 124 records.
    if (!readFaceanimHeader(file, &header) || (header.hasVersionLine && header.version <= 0) ||
        header.count > kExpressionTableCapacity) {
        std::fclose(file);
        clearedTable();
        return 0;
    }
    std::printf("EXPRESSION NUMBER = %d\n", header.count);
    float animRect[kAnimRectValues] = {};
    ExpressionRecord* records = readBody(file, header, animRect);
    std::fclose(file);
    ExpressionTable& table = clearedTable();
    if (!records)
        return 0;
    std::printf("SYNTH ONLY REPLACE Faceanim : Expression number = %d\n", header.count);
    table.count = header.count;
    std::memcpy(&table.animRect, animRect, sizeof table.animRect);
    for (int32_t i = 0; i < header.count; ++i)
        table.entries[i].record = records[i];
    zuFree(records);
    return 1;
}

} // namespace runtime
