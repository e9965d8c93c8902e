// TGA images, as the runtime reads them from a face package (in memory) and
// from files: both readers stay inside the bytes, agree on what they accept,
// and give the same pixels.
#include "runtime/lib/image_formats.h"
#include "runtime/platform/image_decode.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>

namespace {

size_t bytesPerPixel(uint32_t format)
{
    return format == runtime::kImageFormatRgba ? 4 : format == runtime::kImageFormatRgb ? 3 : 1;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runtime::DecodedImage memory{};
    const int64_t end = runtime::decodeTgaRecord(&memory, data, size, 0);
    fuzz::check(end == -1 || (end > 0 && static_cast<uint64_t>(end) <= size), "a record ends outside the bytes");
    runtime::TgaHeaderInfo header{};
    const bool tga = runtime::readTgaRecordHeader(data, size, 0, &header);
    fuzz::check(end < 0 || (tga && header.width == memory.width && header.height == memory.height),
        "a decoded record and its header differ");

    // Files with another header go to the platform's image decoder, which
    // has a target of its own.
    if (tga) {
        const std::filesystem::path path = fuzz::scratchDirectory() / "image.tga";
        fuzz::writeFile(path, data, size);
        runtime::DecodedImage file{};
        const int loaded = runtime::loadTextureFile(&file, path.c_str());
        fuzz::check(loaded == (end > 0 ? 1 : 0), "the file reader and the record reader disagree");
        if (loaded) {
            fuzz::check(file.width == memory.width && file.height == memory.height && file.format == memory.format,
                "the two readers give different images");
            const size_t bytes = size_t{file.width} * file.height * bytesPerPixel(file.format);
            fuzz::check(std::memcmp(file.pixels, memory.pixels, bytes) == 0, "the two readers give different pixels");
        }
        runtime::releaseDecodedImage(&file);
    }
    runtime::releaseDecodedImage(&memory);
    return 0;
}
