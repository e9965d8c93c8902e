// Face package loading: turns the bytes of a saved face into a ready
// FaceModel with its textures and gray images, and releases all of it again.
//
// The package format is described in runtime/lib/face_package_format.h. With
// drawn eyes the third image is the ninth texture and a second depth map
// follows the two gray images. Every reader here is given the package's
// length and refuses a record that runs past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/lib/face_model.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/lib/face_records.h"
#include "runtime/lib/runtime_core.h"

namespace runtime {

// The texture slots of a face (FaceModel::textures), in slot order: file name
// and the colour given to red, green and blue when the slot's image is 8-bit
// (the gray values become the alpha).
struct FaceTextureFile {
    const char* name;
    uint8_t fill;
};
extern const FaceTextureFile faceTextureFiles[kFaceTextureSlots];

// Positions of the caller's texture-holder table that a load fills, and the
// texture slot of each position for photo-eye and drawn-eye faces. Positions
// 0, 1 and 9 come from the package, 2 to 8 from files beside the application.
constexpr int kPackageTexturePositions = 10;
extern const int32_t photoEyeTextureSlots[kPackageTexturePositions];
extern const int32_t drawnEyeTextureSlots[kPackageTexturePositions];

// The face texture (slot 0) is a square of this side; its alpha becomes the
// face alpha mask.
constexpr int32_t kFaceTextureSide = 512;

// Loads the face in `package` (`length` bytes).
// `holders` (the caller's table of 18 texture-holder pointers, filled by
// position) and `images` (3 gray-image pointers) are overwritten; the caller
// keeps both for the life of the face and hands them to zuReleaseFacePackage.
// The optional override file "<directory>\Config.txt" (a backslash, not a
// slash) holds two integers on its first line (unused) and the face scale and
// head-pivot depth on its second.
// Requires: zuInit has run; the GL context is current.
// Ensures: the prepared face, which stays the loading face; or null after
// printing the failure, with everything the load made released and the
// tables cleared.
FaceModel* zuLoadFacePackage(const char* directory, const uint8_t* package, size_t length,
    TextureId* holders[kFaceTextureSlots], uint8_t* images[kGrayImageSlots], const ExpressionTable* table,
    RenderContext* context);

// Deletes the textures of the first 10 holders (13 for a drawn-eye face) and
// frees the gray images (2, or 3 for a drawn-eye face; a null face counts as
// one that filled 10 holders and 3 images) that are set, clearing each
// entry; then releases the face and clears the loading face.
void zuReleaseFacePackage(FaceModel* face, TextureId* holders[kFaceTextureSlots], uint8_t* images[kGrayImageSlots]);

// Offset of the first image record: the model record's length + 4 (logs
// "ZUB NUM is <length>"); -1 when the package has no room for the length
// word or the record runs past the end.
int64_t zuSkipModelRecord(const uint8_t* package, size_t length);

// Copies the length-prefixed model record at `offset` into a new zero-filled
// 65536-byte buffer (zuMalloc; the caller frees it with zuFree) and sets
// `size` to the record's length.
// Ensures: the offset after the record; -1 when the record runs past the end
// of the package, is longer than the buffer, or the buffer cannot be
// allocated ("failed to alloc memory.").
int64_t readPackageRecord(const uint8_t* package, size_t length, int64_t offset, size_t* size, uint8_t** buffer);

// Decodes the texture record at `offset` for `slot` and uploads it into a new
// holder: slot 0 with createFaceTexture and the loading face's landmarks,
// other slots with createRecordTexture.
// Requires: a loading face when slot is 0.
// Ensures: the offset after the record; -1 for a slot above 17 or a record
// that cannot be decoded (nothing uploaded).
int64_t loadPackageTexture(
    const uint8_t* package, size_t length, int64_t offset, int32_t slot, TextureId** holder, RenderContext* context);

// The face's skin mask: the face texture's alpha (of `rgba`, width x
// height, rows as the texture's) at half its size in each direction, each
// texel the mean of the four under it, times how much its colour is the
// face's skin (skinColourWeights); the colour alone in the mouth's box (as
// limitFaceAlphaToBoxes places it) and over the face's hole for the mouth.
// Empty for a picture under 2 x 2.
std::vector<uint8_t> skinMaskOf(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height);

// Uploads skinMaskOf the face as FaceModel::skinMaskTexture.
void uploadSkinMask(FaceModel& face, const uint8_t* rgba, int32_t width, int32_t height, RenderContext* context);

// How much of the lip texture (the lips' and chin's picture, which drops
// with an opening jaw further than the face beside it) each texel of the
// face texture (`rgba`, width x height) takes away, 0 to 255: the dark hair
// that falls across the face beside the mouth (hairAcrossFace), where the
// face itself is opaque. A strand hanging over a turned head's far cheek
// dropped with the lips, and the lips beside it slid down over the strand
// the face showed in place; in the face's hole for the mouth the lips'
// picture stays whole, as nothing else covers the mouth's inside there.
// Empty for a picture under 2 x 2.
std::vector<uint8_t> lipCutOf(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height);

// Takes `cut` (lipCutOf, one byte a texel) away from the alpha of the
// `count` RGBA texels of the lip texture; nothing when the sizes differ.
void clearLipsOverHair(uint8_t* rgba, size_t count, const std::vector<uint8_t>& cut);

// The face texture: a 512 x 512 record of 8 bits (becoming RGBA with the
// fill colour) or 32 bits. Its alpha, as decoded, becomes faceAlphaMask (side
// 512); the uploaded texture keeps its alpha only inside the eye and mouth
// boxes (limitFaceAlphaToBoxes) and is opaque elsewhere.
// Ensures: the offset after the record; -1, with nothing decoded, for a
// header of any other size or depth, or when the record cannot be decoded.
int64_t createFaceTexture(Point2 leftEye, Point2 rightEye, Point2 mouth, const uint8_t* package, size_t length,
    int64_t offset, uint8_t fill, TextureId** holder, RenderContext* context);

// Decodes an image record (8-bit images become RGBA with the fill colour)
// and uploads it; the lip texture's `slot` also makes the loading face's lip
// texture without the photo's open mouth (FaceModel::openMouthLipTexture).
// Ensures: the offset after the record, or -1.
int64_t createRecordTexture(const uint8_t* package, size_t length, int64_t offset, uint8_t fill, TextureId** holder,
    RenderContext* context, int32_t slot = -1);

// Reads "<directory>/<name>" with loadTextureFile and uploads it (8-bit
// images with the fill colour). Ensures: 1; or 0 with the holder null.
int loadTextureFromFile(
    const char* directory, const char* name, uint8_t fill, TextureId** holder, RenderContext* context);

// Decodes a 32-bit image record into the caller's buffer of `bufferSize`
// bytes (4 bytes a pixel, rows as stored).
// Ensures: the offset after the record with the size in `width` and
// `height`; -1 with nothing written when the header is not that of a 32-bit
// image that fits the buffer (checked before decoding) or the record cannot
// be decoded.
int64_t zuDecodeImageRecord(const uint8_t* package, size_t length, int64_t offset, uint8_t* buffer, size_t bufferSize,
    int32_t* width, int32_t* height);

// Decodes an 8-bit image record and hands its pixels (std::malloc) to the
// caller. Ensures: the offset after the record; -1 with nothing handed over
// for an image of another depth or a record that cannot be decoded.
int64_t decodeGrayRecord(
    const uint8_t* package, size_t length, int64_t offset, uint8_t** pixels, int32_t* width, int32_t* height);

// Sets the alpha of every RGBA pixel outside the two eye boxes and the mouth
// box to 255; an eye marked in eyeHidden (by side, ZU_SIDE_RIGHT being
// rightEye) has no box, so the photo stays opaque over it. With W x H the image, d = rightEye.x - leftEye.x and bounds
// truncated toward zero: an eye box spans the columns [W (x - 0.4 d),
// W (x + 0.4 d)) and rows [H (y - 0.3 d), H (y + 0.3 d)] around its eye, the
// mouth box the columns [W (x - 0.5 d), W (x + 0.5 d)) and rows
// [H (y - 0.4 d), H (y + 0.4 d)] (row 0 is the first row in memory, the
// bottom of the face). Parts of a box outside the image are ignored.
void limitFaceAlphaToBoxes(uint8_t* rgba, int32_t width, int32_t height, Point2 leftEye, Point2 rightEye, Point2 mouth,
    const uint8_t eyeHidden[2]);

} // namespace runtime
