// Item files (a scrambled header and picture): every loader restores the
// bytes, skips the header and decodes the picture, or refuses the file with
// nothing handed out.
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_files.h"
#include "runtime/platform/resource_scramble.h"
#include "tests/fuzz/fuzz_support.h"

#include <vector>

namespace {

using Loader = int (*)(const char*, int32_t*, int32_t*, uint8_t**);

// Whether the loader took the file.
bool load(Loader loader, const char* path)
{
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    const bool loaded = loader(path, &width, &height, &pixels) != 0;
    if (loaded) {
        fuzz::check(width > 0 && height > 0 && size_t(width) * height * 4 <= runtime::kItemDecodeBufferSize,
            "an item picture beyond the decode buffer");
    } else {
        fuzz::check(pixels == nullptr, "a refused item file handed out pixels");
    }
    runtime::zuFree(pixels);
    return loaded;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz::scratchDirectory() / "item.png").string();
    fuzz::writeFile(path, data, size);

    int32_t length = 0;
    uint8_t* picture = runtime::readWholeScrambledItemFile(path.c_str(), &length);
    fuzz::check((picture != nullptr) == (length > 0) && size_t(length) <= size, "a restored picture of a wrong length");
    runtime::zuFree(picture);

    if (size >= 4) {
        std::vector<uint8_t> buffer(size);
        const int32_t header = runtime::readScrambledResource(path.c_str(), buffer.data(), int32_t(size));
        fuzz::check(header >= 0 && header <= 1020, "a header length outside the sum of four bytes");
    }

    // Every loader decodes the same picture; the one that takes any kind
    // goes first, and a file it refuses (most inputs) is refused by all.
    if (!load(runtime::loadItemPngAsRgba, path.c_str()))
        return 0;
    load(runtime::loadItemPngRgbaOnly, path.c_str());
    load(runtime::loadItemPngRgbaFlipped, path.c_str());
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* map = nullptr;
    if (!runtime::zur_getGfromPngDll11(path.c_str(), &map, &width, &height))
        fuzz::check(map == nullptr, "a refused item file handed out a map");
    runtime::zuFree(map);
    return 0;
}
