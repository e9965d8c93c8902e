/*
 * Walks a package front to back, the model record first and then the images, and rejects it at the
 * first part that does not fit.
 */
#include "app/state/face_package_check.h"

#include "os/data/atomic_file.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/platform/image_decode.h"

namespace app {

bool isLoadableFacePackage(std::span<const uint8_t> package)
{
    uint32_t recordLength = 0;
    // The tests run in this order so that the magic word is read only after the record's bounds
    // and minimum size hold.
    if (!runtime::packageRecordBounds(package.data(), package.size(), 0, &recordLength) ||
        recordLength < runtime::faceModelRecordSize(0) ||
        runtime::readRecordU32(package.data() + runtime::kPackageLengthWordSize) != runtime::kFaceModelMagic)
        return false;
    int64_t offset = static_cast<int64_t>(runtime::kPackageLengthWordSize + recordLength);
    for (int image = 0; image < runtime::kPackageImageCount; ++image) {
        runtime::DecodedImage decoded{};
        // Each decode returns where the next record starts, or a negative offset on failure.
        offset = runtime::decodeTgaRecord(&decoded, package.data(), package.size(), offset);
        if (offset < 0)
            return false;
        runtime::releaseDecodedImage(&decoded);
    }
    return true;
}

bool isLoadableFacePackageFile(const std::filesystem::path& path)
{
    const auto bytes = os::readFile(path);
    return bytes && isLoadableFacePackage(*bytes);
}

}
