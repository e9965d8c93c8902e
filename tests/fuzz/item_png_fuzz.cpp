// Item pictures (PNG, after the descrambler): any bytes are decoded into the
// fixed decode buffer, never past it, or refused.
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_files.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT32_MAX)
        return 0;
    // The decode takes a runtime buffer and frees it.
    auto* png = static_cast<uint8_t*>(runtime::zuMalloc(std::max<size_t>(size, 1)));
    fuzz::check(png != nullptr, "out of memory");
    std::memcpy(png, data, size);
    static std::vector<uint8_t> out(runtime::kItemDecodeBufferSize);
    runtime::PngDecodeInfo info{};
    if (runtime::decodePngFromMemory(png, int32_t(size), out.data(), out.size(), &info) == 0) {
        fuzz::check(info.width > 0 && info.height > 0 && (info.bytesPerPixel == 3 || info.bytesPerPixel == 4) &&
                size_t(info.width) * info.height * info.bytesPerPixel <= out.size(),
            "a decoded picture beyond the decode buffer");
    } else {
        fuzz::check(info.width == 0 && info.height == 0, "a refused picture filled in its description");
    }
    return 0;
}
