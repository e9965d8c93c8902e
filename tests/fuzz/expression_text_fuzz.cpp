// The expression text as the synthesis reads it into the face model record:
// any text gives every expression it announces or none.
#include "engine/synthesis/expression_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz::scratchDirectory() / "faceanim.txt").string();
    fuzz::writeFile(path, data, size);
    engine::FaceModelRecord record;
    const bool read = engine::readExpressionText(path.c_str(), record);
    fuzz::check(record.expressionCount >= 0 && size_t(record.expressionCount) == record.expressions.size(),
        "the count and the expressions disagree");
    fuzz::check(read || record.expressionCount == 0, "a refused text left expressions");
    return 0;
}
