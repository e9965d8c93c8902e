/*
 * Owns the one face the player shows: builds it from a package, readies the background plate,
 * draws the face and overlay, and frees it. Initialisation fills renderContext, which face
 * loading, the viewport and the overlay then use. createHorrorFace sets currentFace and records
 * the calling thread, and releaseFace later sends the deletion back to that thread. Package images
 * pass a header check before they are decoded, and the results are kept on disk as an editing copy
 * and an optional plate cache. Both drawing and releasing do nothing while currentFace is null.
 */
#include "runtime/platform/face_player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/detect/random.h"
#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_package.h"
#include "runtime/platform/image_decode.h"

namespace runtime {

RenderContext renderContext = {};
FaceModel* currentFace = nullptr;
FaceTextureTables faceTextureIds = {};
// Non-zero makes drawFace use its 150-point square instead of the 480-point one.
int32_t smallFaceView = 0;
TextureId overlayTexture = kNoTexture;
// The starting value matters only until initFaceLibrary replaces it with the clock.
int32_t randomSeedCounter = 11;

namespace {

// The thread whose GL context created currentFace; its textures are deleted
// there.
std::shared_ptr<os::Thread> faceThread;

// The view is 320 points wide and 480 high; the face square is drawn as high
// as the view, so a sixth of it lies beyond each side.
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kScreenWidth = 320;
constexpr float kOverlayInset = float(kScreenHeight - kScreenWidth) * 0.5f / float(kScreenHeight);

// The face texture record of a package: its offset, or -1 when the package
// has no readable model record or the record's header is not that of a
// side x side image (of 32 bits with `colourOnly`).
int64_t faceTextureRecord(const uint8_t* package, size_t length, int32_t side, bool colourOnly)
{
    const int64_t offset = zuSkipModelRecord(package, length);
    TgaHeaderInfo header;
    if (offset < 0 || !readTgaRecordHeader(package, length, offset, &header))
        return -1;
    // Callers size their buffers from the expected side, so a differing image is refused here,
    // before anything is decoded.
    if (header.width != uint32_t(side) || header.height != uint32_t(side) || (colourOnly && header.bitsPerPixel != 32))
        return -1;
    return offset;
}

std::filesystem::path editImagePath()
{
    return os::documentsDirectory() / kEditImageFileName;
}

// The editing copy: the face texture's bytes followed by the face's name.
void writeEditImage(const uint8_t* package, size_t length, int64_t offset, std::string_view faceName)
{
    // Sized for the largest image accepted, then cut to the decoded size so that the name follows
    // the last pixel directly. readEditImage looks for the name at exactly kPlayerTextureBytes.
    std::string bytes(kPlayerTextureBytes, '\0');
    int32_t width = 0;
    int32_t height = 0;
    if (zuDecodeImageRecord(
            package, length, offset, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &width, &height) < 0)
        return;
    bytes.resize(size_t(width) * size_t(height) * 4);
    bytes.append(faceName);
    os::Error error;
    if (!os::writeFileAtomically(editImagePath(), bytes, &error))
        std::printf("cannot write %s: %s\n", kEditImageFileName, error.description().c_str());
}

void releaseFaceOnThisThread()
{
    if (!currentFace)
        return;
    // The texture tables must still hold their values here; they are cleared only after the
    // release has used them.
    zuReleaseFacePackage(currentFace, faceTextureIds.holders, faceTextureIds.images);
    currentFace = nullptr;
    faceTextureIds = {};
    faceThread.reset();
}

// Sets every byte of the boxes (rows and columns within the mask, bounds
// included) to 255.
void markBox(uint8_t* mask, int32_t side, float rowFrom, float rowTo, float columnFrom, float columnTo)
{
    // Bounds are truncated, then clamped to the mask: with side 256, a range of -3.2 to 300.7
    // becomes 0 to 255. A box wholly outside ends with first above last and marks nothing.
    const int32_t firstRow = std::max(int32_t(rowFrom), 0);
    const int32_t lastRow = std::min(int32_t(rowTo), side - 1);
    const int32_t firstColumn = std::max(int32_t(columnFrom), 0);
    const int32_t lastColumn = std::min(int32_t(columnTo), side - 1);
    for (int32_t i = firstRow; i <= lastRow; ++i) {
        // Without this test an empty column range could give a negative length, which size_t would
        // turn into a huge one.
        if (firstColumn <= lastColumn)
            std::memset(mask + size_t(i) * side + firstColumn, 255, size_t(lastColumn - firstColumn + 1));
    }
}

// The plate from its cache: only a file of exactly the plate's size counts.
bool readPlateCache(const char* cachePath, uint8_t* plate, size_t bytes)
{
    std::error_code error;
    // The size is compared before reading, so a wrong file is never loaded. It is checked again on
    // the bytes read, because the file can change in between.
    if (!cachePath || std::filesystem::file_size(cachePath, error) != bytes || error)
        return false;
    const std::optional<os::Bytes> cached = os::readFile(cachePath);
    if (!cached || cached->size() != bytes)
        return false;
    std::memcpy(plate, cached->data(), bytes);
    return true;
}

// The director's states in which the plate is laid over the face.
bool stateShowsOverlay()
{
    const int32_t state = animationDirector.state;
    return state == ANIMATION_IDLE || state == ANIMATION_CHANGING_IN || state == ANIMATION_CHANGING_BACK;
}

} // namespace

void reseedRandom()
{
    // Incremented before use, so successive calls pass different seeds: a counter of 11 gives 12,
    // then 13.
    engine::animationSeed(uint32_t(++randomSeedCounter));
}

void initFaceLibrary()
{
    // Failure ends the process, so code after this call can rely on an initialised context.
    if (!zuInit(&renderContext, nullptr)) {
        std::printf("Failed to initialize zuvella library\n");
        std::fflush(stdout);
        std::exit(1);
    }
    renderContext.resetDepthTest = 1;
    // The time in whole seconds, from the process's clock: a script on
    // virtual time replays the same animation.
    randomSeedCounter = int32_t(os::now().unixTime());
}

void finishFaceLibrary() { }

int32_t createHorrorFace(const char* bundleDirectory, const uint8_t* package, size_t length, std::string_view faceName)
{
    const auto table = os::Bundle::main().pathForResource("faceanim_horror", "txt");
    // The path travels through a global because readHorrorFaceanim takes no argument, so it must
    // be set first. A missing resource leaves it empty.
    std::snprintf(horrorFaceanimPath, sizeof horrorFaceanimPath, "%s", table ? table->c_str() : "");
    readHorrorFaceanim();
    // Checked before loading, so a wrong-sized texture leaves currentFace as it was. Any bit depth
    // passes here, unlike for the plate.
    const int64_t texture = faceTextureRecord(package, length, kPlayerTextureSide, false);
    if (texture < 0) {
        std::printf("the face texture is not %dx%d\n", kPlayerTextureSide, kPlayerTextureSide);
        return FACE_PLAYER_NO_FACE;
    }
    currentFace = zuLoadFacePackage(bundleDirectory, package, length, faceTextureIds.holders, faceTextureIds.images,
        &horrorExpressionTable, &renderContext);
    if (!currentFace)
        return FACE_PLAYER_NO_FACE;
    faceThread = os::Thread::current();
    // The editing copy is optional: if it can't be decoded or written, the face is still reported
    // as created.
    writeEditImage(package, length, texture, faceName);
    return FACE_PLAYER_OK;
}

// The name stored after the pixels acts as a key, so a copy made for another face is refused. On
// false, pixels is left untouched.
bool readEditImage(std::string_view faceName, std::vector<uint8_t>& pixels)
{
    const std::optional<os::Bytes> file = os::readFile(editImagePath());
    // This exact size also keeps the iterator offsets below within the file.
    if (!file || file->size() != kPlayerTextureBytes + faceName.size())
        return false;
    if (!std::equal(faceName.begin(), faceName.end(), file->begin() + std::ptrdiff_t(kPlayerTextureBytes)))
        return false;
    pixels.assign(file->begin(), file->begin() + std::ptrdiff_t(kPlayerTextureBytes));
    return true;
}

void maskEyesAndMouth(FaceModel* face)
{
    float left[2];
    float right[2];
    float mouth[2];
    zuGetEyePositions(face, left, right);
    zuGetMouthPosition(face, mouth);
    if (faceAlphaMask) {
        const int32_t n = faceAlphaMaskSide;
        const float side = float(n);
        // Positions are fractions of the side and the boxes scale with the horizontal eye
        // distance. With n 256, eyes at x 0.375 and 0.625 give d 0.25; a left eye at y 0.4 then
        // marks rows 83 to 121 and columns 70 to 121.
        const float d = right[0] - left[0];
        for (const float* eye : {left, right})
            markBox(faceAlphaMask, n, side * (eye[1] - 0.3f * d), side * (eye[1] + 0.3f * d),
                side * (eye[0] - 0.4f * d), side * (eye[0] + 0.4f * d));
        markBox(faceAlphaMask, n, side * (mouth[1] - 0.5f * d), side * (mouth[1] + 0.5f * d),
            side * (mouth[0] - 0.5f * d), side * (mouth[0] + 0.5f * d));
    }
    zuApplyFaceMask(face);
}

// plate must have room for size * size * 4 bytes. With freePackage set, the package is freed
// exactly once on every path, failures included, so the caller must not touch it afterwards.
int32_t prepareBackgroundPlate(
    uint8_t* package, size_t length, uint8_t* plate, int32_t size, const char* cachePath, int32_t freePackage)
{
    const auto release = [&] {
        if (freePackage)
            zuFree(package);
    };
    const int64_t texture = size > 0 ? faceTextureRecord(package, length, size, true) : -1;
    if (texture < 0) {
        release();
        return FACE_PLAYER_BAD_PLATE;
    }
    // Done before the cache is consulted, so the face is masked whether or not the plate has to be
    // decoded.
    maskEyesAndMouth(currentFace);

    const size_t bytes = size_t(size) * size_t(size) * 4;
    if (!readPlateCache(cachePath, plate, bytes)) {
        // Decoding goes to a temporary buffer, so a failed decode leaves the caller's plate
        // unchanged.
        std::unique_ptr<uint8_t, decltype(&zuFree)> decoded(static_cast<uint8_t*>(zuMalloc(bytes)), zuFree);
        int32_t width = 0;
        int32_t height = 0;
        if (!decoded || zuDecodeImageRecord(package, length, texture, decoded.get(), bytes, &width, &height) < 0) {
            release();
            return FACE_PLAYER_BAD_PLATE;
        }
        release();
        std::memcpy(plate, decoded.get(), bytes);
        // The cache is written before alpha is forced below, so it keeps the decoded alpha. A
        // failed write is only printed, since the plate itself is ready.
        if (cachePath) {
            os::Error error;
            if (!os::writeFileAtomically(
                    cachePath, std::string_view(reinterpret_cast<const char*>(plate), bytes), &error))
                std::printf("cannot write the plate cache %s: %s\n", cachePath, error.description().c_str());
        }
    } else {
        release();
    }
    // Runs for cached and decoded plates alike, making each pixel's fourth byte opaque: for size
    // 2, bytes 3, 7, 11 and 15.
    for (size_t k = 3; k < bytes; k += 4)
        plate[k] = 255;
    return FACE_PLAYER_OK;
}

void releaseFace()
{
    if (!currentFace)
        return;
    // A local copy keeps the thread object alive, because releaseFaceOnThisThread resets
    // faceThread while this call may still be using it.
    const std::shared_ptr<os::Thread> owner = faceThread;
    if (owner && owner != os::Thread::current() &&
        os::performOnThread(
            owner, [] { releaseFaceOnThisThread(); }, true))
        return;
    // The face was made here, or its thread has ended and its context with it.
    releaseFaceOnThisThread();
}

void releaseFaceResources()
{
    releaseFace();
}

void setSmallFaceView(int32_t flag)
{
    smallFaceView = flag;
}

void setFaceViewport(float y, float width, float height)
{
    // Fractions are dropped rather than rounded: a height of 479.9 becomes 479.
    zuSetViewport(&renderContext, 0, int32_t(y), int32_t(width), int32_t(height));
}

void drawFace()
{
    if (!currentFace)
        return;
    // The large square runs from x -80 to 400, so a 320-point view cuts 80 points from each side,
    // the same sixth as kOverlayInset.
    if (smallFaceView)
        zuDraw(currentFace, -25, 0, 150, 150);
    else
        zuDraw(currentFace, -80, 0, 480, 480);
}

void drawStateOverlay()
{
    if (stateShowsOverlay())
        drawOverlayQuad(&renderContext, &overlayTexture, kOverlayInset, animationDirector.overlayAlpha);
}

bool stateOverlayHidesFace()
{
    // An overlay at alpha 0.99 still lets the face show through, and one with no texture or in
    // another state covers nothing, so all three conditions are needed.
    return overlayTexture != kNoTexture && stateShowsOverlay() && animationDirector.overlayAlpha >= 1.0f;
}

void setPhotoEyesEnabled(int32_t flag)
{
    // Any non-zero flag is stored as 1.
    photoEyesEnabled = flag ? 1 : 0;
}

void getFacePartPositions(FacePartPositions* positions)
{
    // The values are filled in by position, right eye before left, so this order must match the
    // field order of FacePartPositions.
    const FaceLandmarkCache& cache = faceLandmarkCache;
    *positions = {cache.rightEye.x, cache.rightEye.y, cache.leftEye.x, cache.leftEye.y, cache.mouth.x, cache.mouth.y};
}

float getFaceEyeDistance()
{
    return faceLandmarkCache.eyeDistance;
}

} // namespace runtime
