#include "runtime/platform/face_package.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/core/log.h"
#include "runtime/lib/eye_regions.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/platform/image_decode.h"
#include "runtime/platform/photo_mouth.h"
#include "runtime/platform/skin_colour.h"

namespace runtime {

const FaceTextureFile faceTextureFiles[kFaceTextureSlots] = {
    {"face.tga", 0},
    {"lip_eyelash.tga", 0},
    {"shadow_eyelash.tga", 0},
    {"lower_teeth.tga", 0},
    {"upper_teeth.tga", 0},
    {"hair.tga", 0},
    {"reye.tga", 0},
    {"leye.tga", 0},
    {"reye_shadow.tga", 0},
    {"leye_shadow.tga", 0},
    {"reye_reflect.tga", 255},
    {"leye_reflect.tga", 255},
    {"eyebrow.tga", 0},
    {"eye_base.tga", 0},
    {"pupil.tga", 255},
    {"iris.tga", 255},
    {"eye_reflect.tga", 255},
    {"eyelid_blur.tga", 0},
};

const int32_t photoEyeTextureSlots[kPackageTexturePositions] = {0, 1, 2, 3, 4, 13, 14, 15, 16, 17};
const int32_t drawnEyeTextureSlots[kPackageTexturePositions] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

namespace {

constexpr int kPackagePositions[] = {0, 1, 9};
constexpr int kFirstFilePosition = 2;
constexpr int kLastFilePosition = 8;
constexpr int kPhotoEyeGrayImages = 2;
constexpr int kDrawnEyeGrayImages = 3;
constexpr int kPhotoEyeReleasedHolders = 10;
constexpr int kDrawnEyeReleasedHolders = 13;
// Box half-sizes around the eyes and the mouth, in eye distances.
constexpr double kEyeBoxHalfWidth = 0.4;
constexpr double kEyeBoxHalfHeight = 0.3;
constexpr double kMouthBoxHalfWidth = 0.5;
constexpr double kMouthBoxHalfHeight = 0.4;
// The blurred rim of the face's hole for the mouth, in pixels.
constexpr double kMouthHoleRim = 4.0;
// The face's alpha from which on the lips' picture leaves hair, fully at an
// opaque face: over the soft edge of the face's hole for the mouth a lip
// cut away there let the mouth's dark inside through.
constexpr int kLipCutLeastAlpha = 224;

bool hasPhotoEyes(const FaceModel* face)
{
    return zuGetFaceInfo(face, kFaceInfoModelFlags) != 0;
}

// An 8-bit image as RGBA: the fill colour with the gray values as alpha.
// Other images stay as they are. False when memory runs out (the image is
// then released).
bool expandGrayImage(DecodedImage* image, uint8_t fill)
{
    if (image->bitsPerPixel != 8)
        return true;
    const size_t count = size_t{image->width} * image->height;
    auto* rgba = static_cast<uint8_t*>(std::malloc(count * 4));
    if (!rgba) {
        releaseDecodedImage(image);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = fill;
        rgba[4 * i + 3] = image->pixels[i];
    }
    std::free(image->pixels);
    *image = {rgba, 32, image->width, image->height, kImageFormatRgba};
    return true;
}

// Uploads the image and releases its pixels.
bool uploadDecodedImage(DecodedImage* image, TextureId** holder, RenderContext* context)
{
    *holder = uploadTexture(
        context, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height), image->format, image->pixels);
    releaseDecodedImage(image);
    return *holder != nullptr;
}

// Reads the override file; false (values unchanged) when it is missing or a
// line does not parse.
bool readOverrideFile(const char* directory, float* scale, float* pivotZ)
{
    const std::string path = std::string(directory) + "\\Config.txt";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    int first = 0;
    int second = 0;
    float fileScale = 0.0f;
    float filePivotZ = 0.0f;
    const bool parsed = std::fscanf(file, "%d %d\n", &first, &second) == 2 &&
        std::fscanf(file, "%f %f\n", &fileScale, &filePivotZ) == 2;
    std::fclose(file);
    if (!parsed)
        return false;
    *scale = fileScale;
    *pivotZ = filePivotZ;
    return true;
}

struct Box {
    int32_t firstColumn; // inclusive
    int32_t endColumn;   // exclusive
    int32_t firstRow;    // inclusive
    int32_t lastRow;     // inclusive
};

// The pixel at `position` of a side `size` pixels long, held to one pixel
// beyond either end: a package's points may lie anywhere (or be NaN), and
// the boxes are clipped to the picture anyway.
int32_t pixelAt(double position, int32_t size)
{
    if (!(position > -1.0))
        return -1;
    if (position > size + 1.0)
        return size + 1;
    return static_cast<int32_t>(position);
}

Box boxAround(Point2 centre, double halfWidth, double halfHeight, int32_t width, int32_t height)
{
    return {pixelAt(width * (centre.x - halfWidth), width), pixelAt(width * (centre.x + halfWidth), width),
        pixelAt(height * (centre.y - halfHeight), height), pixelAt(height * (centre.y + halfHeight), height)};
}

// The box around the face's hole for the mouth as the synthesis cuts it:
// the mouth line and the half disc below it whose diameter joins the
// mouth's corners, with a few pixels for the hole's blurred rim. Empty
// (beyond the picture) without a mouth line.
Box mouthHoleBox(const FaceChara& chara, int32_t width, int32_t height)
{
    const CharaSegment& line = chara.segment[CHARA_MOUTH];
    if (line.num < 2 || line.num > int32_t(std::size(line.points)))
        return {-1, -1, -1, -1};
    const Point2 a = line.points[0], b = line.points[line.num - 1];
    const Point2 middle{0.5f * (a.x + b.x), 0.5f * (a.y + b.y)};
    const double radius = 0.5 * std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    const double rim = kMouthHoleRim / std::max(width, 1);
    return boxAround(middle, radius + rim, radius + rim, width, height);
}

// The photo's open mouth the face texture shows, kept for the lip texture
// the package holds next (the face texture's size too); empty when the
// photo's mouth is closed.
std::vector<uint8_t> loadingPhotoMouth;

// An RGBA image uploaded again with the photo's open mouth see-through and
// `paint` painted.
void uploadWithMouthCleared(const DecodedImage& image, const std::vector<uint8_t>& mouth,
    const std::vector<TexelPaint>& paint, TextureId* holder, RenderContext* context)
{
    const size_t count = size_t{image.width} * image.height;
    if (image.format != kImageFormatRgba || mouth.size() != count)
        return;
    std::vector<uint8_t> pixels(image.pixels, image.pixels + 4 * count);
    paintPhotoMouth(pixels.data(), count, paint);
    clearPhotoMouth(pixels.data(), count, mouth);
    uploadTextureInto(context, holder, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
        kImageFormatRgba, pixels.data());
}

// The face texture without the photo's open mouth (openMouthFaceTexture),
// when the photo shows one: its teeth beyond the opening's ends painted as
// lips.
void uploadWithoutPhotoMouth(FaceModel& face, const DecodedImage& image, RenderContext* context)
{
    PhotoMouth mouth =
        findPhotoMouth(face.chara, image.pixels, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    loadingPhotoMouth = std::move(mouth.mask);
    if (loadingPhotoMouth.empty())
        return;
    face.photoMouthTopLift = mouth.topLift;
    uploadWithMouthCleared(image, loadingPhotoMouth, mouth.lipPaint, &face.openMouthFaceTexture, context);
}

// The lips' cut (lipCutOf) of the face texture the package holds first,
// kept for the lip texture it holds next.
std::vector<uint8_t> loadingLipCut;

// The lip texture without the photo's open mouth (openMouthLipTexture): the
// lower lip's picture holds the lower part of the photo's opening.
void uploadLipsWithoutPhotoMouth(FaceModel& face, const DecodedImage& image, RenderContext* context)
{
    if (!loadingPhotoMouth.empty() && face.openMouthFaceTexture != kNoTexture)
        uploadWithMouthCleared(image, loadingPhotoMouth, {}, &face.openMouthLipTexture, context);
    loadingPhotoMouth = {};
}

} // namespace

std::vector<uint8_t> skinMaskOf(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height)
{
    const int32_t maskWidth = width / 2, maskHeight = height / 2;
    if (maskWidth < 1 || maskHeight < 1)
        return {};
    // The mouth's box and the face's hole for the mouth count as skin: the
    // hole is the lips' patch, which the layer's picture leaves bare where
    // it should. The hole (the mouth line and the half disc below it, as
    // wide as the mouth) reaches past the box below a mouth that is wide for
    // the eyes' distance, and the face is drawn whole there: cut by the hole,
    // the skin left a bare sliver of the photo's chin under the lips.
    const Point2 mouth = chara.mouthCentre;
    const double d = chara.rEyeCentre.x - chara.lEyeCentre.x;
    const Box boxes[2] = {boxAround(mouth, kMouthBoxHalfWidth * d, kMouthBoxHalfHeight * d, width, height),
        mouthHoleBox(chara, width, height)};
    // Where the outline runs past the face, its colour tells the skin apart.
    std::vector<uint8_t> mask = skinColourWeights(chara, rgba, width, height);
    const size_t stride = size_t(width) * 4;
    for (int32_t y = 0; y < maskHeight; ++y) {
        const uint8_t* row = rgba + size_t(2 * y) * stride + 3;
        for (int32_t x = 0; x < maskWidth; ++x) {
            const int sum = row[8 * x] + row[8 * x + 4] + row[stride + 8 * x] + row[stride + 8 * x + 4];
            const bool inMouth = std::any_of(std::begin(boxes), std::end(boxes), [&](const Box& box) {
                return 2 * y + 1 >= box.firstRow && 2 * y <= box.lastRow && 2 * x + 1 >= box.firstColumn &&
                    2 * x < box.endColumn;
            });
            uint8_t& texel = mask[size_t(y) * maskWidth + x];
            if (!inMouth)
                texel = uint8_t((((sum + 2) / 4) * texel + 127) / 255);
        }
    }
    return mask;
}

void uploadSkinMask(FaceModel& face, const uint8_t* rgba, int32_t width, int32_t height, RenderContext* context)
{
    const std::vector<uint8_t> mask = skinMaskOf(face.chara, rgba, width, height);
    if (!mask.empty())
        uploadTextureInto(context, &face.skinMaskTexture, width / 2, height / 2, kImageFormatAlpha, mask.data());
}

std::vector<uint8_t> lipCutOf(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height)
{
    const std::vector<uint8_t> hair = hairAcrossFace(chara, rgba, width, height);
    const int32_t w = width / 2, h = height / 2;
    if (w < 1 || h < 1 || hair.size() != size_t(w) * size_t(h))
        return {};
    std::vector<uint8_t> cut(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* hairRow = hair.data() + size_t(std::min(y / 2, h - 1)) * size_t(w);
        const uint8_t* alpha = rgba + size_t(y) * size_t(width) * 4 + 3;
        for (int32_t x = 0; x < width; ++x) {
            const int opaque = std::clamp((alpha[4 * x] - kLipCutLeastAlpha) * 255 / (255 - kLipCutLeastAlpha), 0, 255);
            cut[size_t(y) * size_t(width) + size_t(x)] =
                uint8_t((hairRow[std::min(x / 2, w - 1)] * opaque + 127) / 255);
        }
    }
    return cut;
}

void clearLipsOverHair(uint8_t* rgba, size_t count, const std::vector<uint8_t>& cut)
{
    if (cut.size() != count)
        return;
    for (size_t i = 0; i < count; ++i)
        rgba[4 * i + 3] = uint8_t((rgba[4 * i + 3] * (255 - cut[i]) + 127) / 255);
}

void limitFaceAlphaToBoxes(uint8_t* rgba, int32_t width, int32_t height, Point2 leftEye, Point2 rightEye, Point2 mouth,
    const uint8_t eyeHidden[2])
{
    const double d = rightEye.x - leftEye.x;
    const Box boxes[3] = {
        boxAround(leftEye, kEyeBoxHalfWidth * d, kEyeBoxHalfHeight * d, width, height),
        boxAround(rightEye, kEyeBoxHalfWidth * d, kEyeBoxHalfHeight * d, width, height),
        boxAround(mouth, kMouthBoxHalfWidth * d, kMouthBoxHalfHeight * d, width, height),
    };
    const bool kept[3] = {!eyeHidden[ZU_SIDE_LEFT], !eyeHidden[ZU_SIDE_RIGHT], true};
    for (int32_t y = 0; y < height; ++y) {
        // Column spans of the boxes that cover this row, clipped to the image.
        int32_t spanStart[3];
        int32_t spanEnd[3];
        int spans = 0;
        for (int b = 0; b < 3; ++b) {
            const Box& box = boxes[b];
            if (!kept[b] || y < box.firstRow || y > box.lastRow)
                continue;
            spanStart[spans] = std::clamp(box.firstColumn, 0, width);
            spanEnd[spans] = std::clamp(box.endColumn, 0, width);
            ++spans;
        }
        uint8_t* alpha = rgba + size_t(y) * width * 4 + 3;
        for (int32_t x = 0; x < width; ++x, alpha += 4) {
            bool inside = false;
            for (int s = 0; s < spans; ++s)
                inside = inside || (x >= spanStart[s] && x < spanEnd[s]);
            if (!inside)
                *alpha = 255;
        }
    }
}

int64_t zuSkipModelRecord(const uint8_t* package, size_t length)
{
    uint32_t recordLength = 0;
    if (length >= kPackageLengthWordSize)
        std::memcpy(&recordLength, package, kPackageLengthWordSize);
    std::printf("ZUB NUM is %d\n", static_cast<int>(recordLength));
    if (!packageRecordBounds(package, length, 0, &recordLength))
        return -1;
    return static_cast<int64_t>(recordLength + kPackageLengthWordSize);
}

int64_t readPackageRecord(const uint8_t* package, size_t length, int64_t offset, size_t* size, uint8_t** buffer)
{
    auto* copy = static_cast<uint8_t*>(zuCalloc(1, kModelRecordBufferSize));
    if (!copy) {
        std::printf("failed to alloc memory.");
        return -1;
    }
    uint32_t recordLength = 0;
    const bool inside = packageRecordBounds(package, length, offset, &recordLength);
    std::printf("ZUB NUM is %d\n", static_cast<int>(recordLength));
    if (!inside || recordLength > kModelRecordBufferSize) {
        zuFree(copy);
        return -1;
    }
    std::memcpy(copy, package + offset + kPackageLengthWordSize, recordLength);
    *size = recordLength;
    *buffer = copy;
    return offset + static_cast<int64_t>(kPackageLengthWordSize + recordLength);
}

int64_t loadPackageTexture(
    const uint8_t* package, size_t length, int64_t offset, int32_t slot, TextureId** holder, RenderContext* context)
{
    if (slot < 0 || slot >= kFaceTextureSlots)
        return -1;
    const uint8_t fill = faceTextureFiles[slot].fill;
    if (slot != 0)
        return createRecordTexture(package, length, offset, fill, holder, context, slot);
    ZU_ASSERT(loadingFace != NULL);
    const FaceChara& chara = loadingFace->chara;
    return createFaceTexture(
        chara.lEyeCentre, chara.rEyeCentre, chara.mouthCentre, package, length, offset, fill, holder, context);
}

int64_t createFaceTexture(Point2 leftEye, Point2 rightEye, Point2 mouth, const uint8_t* package, size_t length,
    int64_t offset, uint8_t fill, TextureId** holder, RenderContext* context)
{
    TgaHeaderInfo header;
    if (!readTgaRecordHeader(package, length, offset, &header) || header.width != kFaceTextureSide ||
        header.height != kFaceTextureSide || header.bitsPerPixel == 24)
        return -1;
    DecodedImage image;
    const int64_t next = decodeTgaRecord(&image, package, length, offset);
    if (next < 0 || !expandGrayImage(&image, fill))
        return -1;

    const size_t count = size_t{image.width} * image.height;
    releaseFaceAlphaMask();
    faceAlphaMask = static_cast<uint8_t*>(zuMalloc(count));
    if (!faceAlphaMask) {
        releaseDecodedImage(&image);
        return -1;
    }
    faceAlphaMaskSide = static_cast<int32_t>(image.width);
    for (size_t i = 0; i < count; ++i)
        faceAlphaMask[i] = image.pixels[4 * i + 3];

    const int32_t width = static_cast<int32_t>(image.width);
    const int32_t height = static_cast<int32_t>(image.height);
    std::vector<uint8_t> closedLids(size_t(kClosedLidTextureWidth) * kClosedLidHeight * 4);
    // A downcast eye's slit behind a rimmed lens becomes lid before the lids
    // are painted from the skin around them.
    coverSlitsUnderRims(*loadingFace, image.pixels, width, height);
    if (examineEyeRegions(*loadingFace, image.pixels, width, height, closedLids.data()))
        uploadTextureInto(context, &loadingFace->closedLidTexture, kClosedLidTextureWidth, kClosedLidHeight,
            kImageFormatRgba, closedLids.data());
    uploadSkinMask(*loadingFace, image.pixels, width, height, context);
    loadingLipCut = lipCutOf(loadingFace->chara, image.pixels, width, height);
    limitFaceAlphaToBoxes(image.pixels, width, height, leftEye, rightEye, mouth, loadingFace->eyeHidden);
    uploadWithoutPhotoMouth(*loadingFace, image, context);
    return uploadDecodedImage(&image, holder, context) ? next : -1;
}

int64_t createRecordTexture(const uint8_t* package, size_t length, int64_t offset, uint8_t fill, TextureId** holder,
    RenderContext* context, int32_t slot)
{
    DecodedImage image;
    const int64_t next = decodeTgaRecord(&image, package, length, offset);
    if (next < 0 || !expandGrayImage(&image, fill))
        return -1;
    if (slot == TEXTURE_LIP_EYELASH && loadingFace) {
        if (image.format == kImageFormatRgba)
            clearLipsOverHair(image.pixels, size_t{image.width} * image.height, loadingLipCut);
        loadingLipCut = {};
        uploadLipsWithoutPhotoMouth(*loadingFace, image, context);
    }
    return uploadDecodedImage(&image, holder, context) ? next : -1;
}

int loadTextureFromFile(
    const char* directory, const char* name, uint8_t fill, TextureId** holder, RenderContext* context)
{
    *holder = nullptr;
    const std::string path = std::string(directory) + "/" + name;
    DecodedImage image;
    if (!loadTextureFile(&image, path.c_str()) || !expandGrayImage(&image, fill))
        return 0;
    return uploadDecodedImage(&image, holder, context) ? 1 : 0;
}

int64_t zuDecodeImageRecord(const uint8_t* package, size_t length, int64_t offset, uint8_t* buffer, size_t bufferSize,
    int32_t* width, int32_t* height)
{
    TgaHeaderInfo header;
    if (!readTgaRecordHeader(package, length, offset, &header) || header.bitsPerPixel != 32 ||
        size_t{header.width} * header.height * 4 > bufferSize)
        return -1;
    DecodedImage image;
    const int64_t next = decodeTgaRecord(&image, package, length, offset);
    if (next < 0)
        return -1;
    std::memcpy(buffer, image.pixels, size_t{image.width} * image.height * 4);
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    releaseDecodedImage(&image);
    return next;
}

int64_t decodeGrayRecord(
    const uint8_t* package, size_t length, int64_t offset, uint8_t** pixels, int32_t* width, int32_t* height)
{
    DecodedImage image;
    const int64_t next = decodeTgaRecord(&image, package, length, offset);
    if (next < 0)
        return -1;
    if (image.bitsPerPixel != 8) {
        releaseDecodedImage(&image);
        return -1;
    }
    *pixels = image.pixels;
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    return next;
}

// Walks the texture and gray-image records from `offset` without decoding
// them. Ensures: true when every record the load will decode is whole (the
// face texture 512 x 512 and not of 24 bits, the gray images of 8 bits and
// one size); otherwise false after printing the message the load would
// print for the first record it could not read.
bool packageRecordsWhole(const uint8_t* package, size_t length, int64_t offset, const int32_t* slots, int imageCount)
{
    for (int position : kPackagePositions) {
        TgaHeaderInfo header;
        offset = skipTgaRecord(package, length, offset, &header);
        const bool faceTexture = slots[position] == 0;
        if (offset <= 0 ||
            (faceTexture &&
                (header.width != kFaceTextureSide || header.height != kFaceTextureSide || header.bitsPerPixel == 24))) {
            std::printf("failed to load texID[%d]\n", slots[position]);
            return false;
        }
    }
    TgaHeaderInfo first{};
    for (int k = 0; k < imageCount; ++k) {
        TgaHeaderInfo header;
        offset = skipTgaRecord(package, length, offset, &header);
        if (offset < 1 || header.bitsPerPixel != 8 ||
            (k > 0 && (header.width != first.width || header.height != first.height))) {
            std::printf("failed to load imgID[%d]\n", k);
            return false;
        }
        if (k == 0)
            first = header;
    }
    return true;
}

void zuReleaseFacePackage(FaceModel* face, TextureId* holders[kFaceTextureSlots], uint8_t* images[kGrayImageSlots])
{
    const bool drawnEyes = face && !hasPhotoEyes(face);
    const int holderCount = drawnEyes ? kDrawnEyeReleasedHolders : kPhotoEyeReleasedHolders;
    const int imageCount = face && !drawnEyes ? kPhotoEyeGrayImages : kDrawnEyeGrayImages;
    for (int k = 0; k < holderCount; ++k) {
        deleteTexture(holders[k]);
        holders[k] = nullptr;
    }
    for (int k = 0; k < imageCount; ++k) {
        std::free(images[k]);
        images[k] = nullptr;
    }
    zuFreeFaceData(face);
    loadingFace = nullptr;
}

FaceModel* zuLoadFacePackage(const char* directory, const uint8_t* package, size_t length,
    TextureId* holders[kFaceTextureSlots], uint8_t* images[kGrayImageSlots], const ExpressionTable* table,
    RenderContext* context)
{
    ZU_ASSERT(directory != NULL && holders != NULL && images != NULL);
    std::fill(holders, holders + kPackageTexturePositions, nullptr);
    std::fill(images, images + kGrayImageSlots, nullptr);

    size_t recordSize = 0;
    uint8_t* record = nullptr;
    int64_t offset = readPackageRecord(package, length, 0, &recordSize, &record);
    if (offset <= 0) {
        os::log("failed to open %s", "face.zub");
        return nullptr;
    }
    FaceModel* face = zuCreateFace(record, recordSize, table);
    zuFree(record);
    if (!face) {
        std::printf("failed to call zuCreateFace()\n");
        return nullptr;
    }
    loadingFace = face;
    // The package holds photo-eye images for any nonzero flags word while the
    // drawing picks its eyes by bit 0 alone, so an even nonzero word would
    // draw eyes whose third gray image the package never had.
    if (face->modelFlags != 0 && (face->modelFlags & 1) == 0) {
        std::printf("unsupported model flags %d\n", face->modelFlags);
        zuReleaseFacePackage(face, holders, images);
        return nullptr;
    }

    float scale = face->faceScale;
    float pivotZ = face->headPivot[2];
    const bool photoEyes = hasPhotoEyes(face);
    const int32_t* slots = photoEyes ? photoEyeTextureSlots : drawnEyeTextureSlots;
    const int imageCount = photoEyes ? kPhotoEyeGrayImages : kDrawnEyeGrayImages;
    // Every record is looked at before one is decoded: a damaged package is
    // refused without making a megabyte of face texture first.
    if (!packageRecordsWhole(package, length, offset, slots, imageCount)) {
        zuReleaseFacePackage(face, holders, images);
        return nullptr;
    }

    for (int position : kPackagePositions) {
        const int64_t next = loadPackageTexture(package, length, offset, slots[position], &holders[position], context);
        if (next <= 0) {
            std::printf("failed to load texID[%d]\n", slots[position]);
            zuReleaseFacePackage(face, holders, images);
            return nullptr;
        }
        offset = next;
    }
    for (int position = kFirstFilePosition; position <= kLastFilePosition; ++position) {
        const FaceTextureFile& file = faceTextureFiles[slots[position]];
        loadTextureFromFile(directory, file.name, file.fill, &holders[position], context);
    }
    for (int position = 0; position < kPackageTexturePositions; ++position) {
        if (holders[position])
            zuSetFaceTexture(face, slots[position], holders[position]);
    }
    readOverrideFile(directory, &scale, &pivotZ);

    int32_t width = 0;
    int32_t height = 0;
    for (int k = 0; k < imageCount; ++k) {
        int32_t imageWidth = 0;
        int32_t imageHeight = 0;
        const int64_t next = decodeGrayRecord(package, length, offset, &images[k], &imageWidth, &imageHeight);
        // Every gray image is read with the size of the first.
        const bool sameSize = k == 0 || (imageWidth == width && imageHeight == height);
        if (next < 1 || !sameSize) {
            std::printf("failed to load imgID[%d]\n", k);
            zuReleaseFacePackage(face, holders, images);
            return nullptr;
        }
        if (k == 0) {
            width = imageWidth;
            height = imageHeight;
        }
        offset = next;
    }
    const int32_t imageSlots[kGrayImageSlots] = {0, 1, 2};
    if (!zuSetFaceImages(face, imageCount, imageSlots, width, height, images, scale, pivotZ) || !zuPrepareFace(face)) {
        zuReleaseFacePackage(face, holders, images);
        return nullptr;
    }
    return face;
}

} // namespace runtime
