// The horror expression table read from its text: any text gives the table
// whole or an empty table, never a partial one.
#include "runtime/lib/horror_faceanim.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz::scratchDirectory() / "faceanim_horror.txt").string();
    fuzz::writeFile(path, data, size);
    std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", path.c_str());
    const int read = runtime::readHorrorFaceanim();
    const runtime::ExpressionTable& table = runtime::horrorExpressionTable;
    fuzz::check(read == (table.count > 0 ? 1 : 0), "the answer and the table's count disagree");
    fuzz::check(table.count >= 0 && table.count <= runtime::kExpressionTableCapacity, "a count beyond the table");
    return 0;
}
