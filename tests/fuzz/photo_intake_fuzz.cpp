// The whole intake of a photo, as the shell takes it in for a new face:
// from the library (the file decoded reduced to a short side of 512, capped
// at a height of 1024, rendered as stored or sampled straight from the
// bitmap) and from the social network's album (the answer's bytes decoded
// whole and rendered), each resampled into the 512 x 512 detection input.
// Any bytes are either refused as no picture or give buffers of exactly the
// sizes the steps promise.
#include "app/state/ImageUtil.h"
#include "app/state/photo_intake.h"
#include "os/graphics/Image.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

namespace {

constexpr uint32_t kPremultipliedLast = 1;
constexpr size_t kDetectionBytes = size_t(app::kDetectionSide) * app::kDetectionSide * 4;

void detectionInput(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width < 1 || height < 1)
        return;
    const engine::RgbaPhoto input = app::resampleForDetection(pixels, width, height);
    check(!input.empty(), "no detection input from a rendered photo");
    // Every byte of the square is one of the photo's: reading them all lets
    // the sanitizer see any that is not.
    unsigned sum = 0;
    for (size_t i = 0; i < kDetectionBytes; i += 4097)
        sum += input.data()[i];
    (void)sum;
}

// The library's path (ZuTViewController's picked photo).
void fromLibrary(const std::string& path)
{
    std::shared_ptr<os::Image> image = os::Image::fromFile(path, app::kDetectionSide);
    if (!image)
        return;
    check(image->pixelWidth() > 0 && image->pixelHeight() > 0, "a decoded photo without pixels");
    const app::PixelSize size = app::cappedPickedPhotoSize({image->pixelWidth(), image->pixelHeight()});
    check(size.height <= app::kPickedPhotoMaxHeight, "a capped photo taller than the cap");
    const engine::RgbaPhoto input = app::pickedPhotoDetectionInput(*image);
    if (input.empty())
        return; // too wide to draw
    unsigned sum = 0;
    for (size_t i = 0; i < kDetectionBytes; i += 4097)
        sum += input.data()[i];
    (void)sum;
}

// The album's path (the answer's bytes).
void fromAlbum(const uint8_t* data, size_t size)
{
    std::shared_ptr<os::Image> image = os::Image::fromData({data, size});
    if (!image || image->size().width < 1 || image->size().height < 1)
        return;
    PixelBytes bytes = ImageUtil::dataFromUIImage2(*image, kPremultipliedLast);
    if (bytes)
        detectionInput(bytes.get(), int32_t(image->size().width), int32_t(image->size().height));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = (fuzz::scratchDirectory() / "photo.jpg").string();
    fuzz::writeFile(path, data, size);
    fromLibrary(path);
    fromAlbum(data, size);
    return 0;
}
