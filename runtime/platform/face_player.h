// The face player: the thin layer through which the application uses the
// face runtime. It starts the runtime once per process, creates the face on
// screen from a saved face package with the horror expression table, prepares
// the photo plate that covers the face while the director is idle, draws the
// face and the plate every frame and releases the face.
//
// It owns the process-wide objects the runtime needs from its caller: the one
// render context, the face on screen (currentFace) and that face's texture
// and gray-image tables. GL objects are made and deleted on the thread whose
// context created the face; the release calls hand their GL work to that
// thread when they run elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_core.h"

namespace runtime {

// Zeroed at start: no view rotation or translation.
extern RenderContext renderContext;

// The face on screen, or null.
extern FaceModel* currentFace;

// The texture holders and gray images of currentFace, filled by its load and
// emptied by its release.
struct FaceTextureTables {
    TextureId* holders[kFaceTextureSlots];
    uint8_t* images[kGrayImageSlots];
};
extern FaceTextureTables faceTextureIds;

// Nonzero: the face is drawn small (the face-part picker is open).
extern int32_t smallFaceView;

// GL name of the photo plate drawStateOverlay draws (the display uploads the
// plate createFace filled, opaque, and stores its name here); kNoTexture for
// none.
extern TextureId overlayTexture;

// Seed counter of the animation glue and the display: every random step
// reseeds the animation's random sequence with ++randomSeedCounter. 11 until
// initFaceLibrary sets it to the current time.
extern int32_t randomSeedCounter;

// engine::animationSeed(++randomSeedCounter).
void reseedRandom();

// The eye and mouth centres of the face on screen, normalised face-image
// coordinates.
struct FacePartPositions {
    float rightEyeX, rightEyeY;
    float leftEyeX, leftEyeY;
    float mouthX, mouthY;
};

// Result codes of the face player's loading steps.
enum : int32_t {
    FACE_PLAYER_OK = 0,
    FACE_PLAYER_BAD_PLATE = 2, // prepareBackgroundPlate: the face texture is not size x size
    FACE_PLAYER_NO_FACE = 3,   // createHorrorFace: the runtime cannot create the face
};

// Side of the face textures the player accepts, and so of the plate and the
// editing copy.
constexpr int32_t kPlayerTextureSide = 512;
constexpr size_t kPlayerTextureBytes = size_t(kPlayerTextureSide) * kPlayerTextureSide * 4;

// Name of the editing copy of the face texture in the Documents directory.
constexpr const char* kEditImageFileName = "tmp_img_for_edit.data";

// Starts the runtime (zuInit with renderContext). On failure prints "Failed
// to initialize zuvella library" and ends the process with status 1.
// Ensures: renderContext.resetDepthTest = 1, randomSeedCounter = the current
// time in seconds since 1970 (os::now(), so virtual time when a test or a
// script installed it).
void initFaceLibrary();

// Nothing; the display calls it at GL teardown after releaseFace.
void finishFaceLibrary();

// Creates currentFace from the package (`length` bytes) with the bundle's
// "faceanim_horror.txt" and the texture files in `bundleDirectory`, and
// writes the editing copy of its face texture to Documents
// "tmp_img_for_edit.data" (atomically: the 512 x 512 x 4 RGBA bytes, rows as
// stored, followed by `faceName`, so a reader can refuse another face's
// copy). Any earlier face must have been released.
// Requires: initFaceLibrary has run; the GL context current on this thread.
// Ensures: FACE_PLAYER_OK with currentFace set; FACE_PLAYER_NO_FACE with
// currentFace null when the table cannot be read, the face texture is not
// 512 x 512 (checked from its header before anything is decoded) or the
// runtime refuses the package.
int32_t createHorrorFace(const char* bundleDirectory, const uint8_t* package, size_t length, std::string_view faceName);

// Reads the editing copy written for `faceName`. Ensures: true with the
// 512 x 512 x 4 bytes in `pixels`; false when there is no copy, it is damaged
// or it belongs to another face.
bool readEditImage(std::string_view faceName, std::vector<uint8_t>& pixels);

// Fills `plate` (size x size RGBA, alpha 255) with the face's photo texture,
// from the cache file at `cachePath` when it holds exactly size x size x 4
// bytes, else decoded from the package and written to the cache atomically
// (a cache that cannot be written is skipped). Marks the eye and mouth boxes
// opaque in the face alpha mask and applies the mask to currentFace first.
// With `freePackage` the package (zuMalloc'd) is released with zuFree in
// every case.
// Requires: currentFace set (this package's face).
// Ensures: FACE_PLAYER_OK; FACE_PLAYER_BAD_PLATE, plate untouched, when the
// package's face texture is not a size x size 32-bit image (checked from its
// header before anything is decoded or read).
int32_t prepareBackgroundPlate(
    uint8_t* package, size_t length, uint8_t* plate, int32_t size, const char* cachePath, int32_t freePackage);

// The face's per-vertex head weights as the player shows the face: the eye
// boxes follow the head fully, the mouth box too where it lies away from
// the head's outline, the rest as far as the face alpha and the torso map
// say (less near the outline, so that a turn bends the picture there), the
// picture's edges not at all (zuApplyFaceMask
// with the boxes marked opaque in the face alpha mask). prepareBackgroundPlate
// runs it.
// Requires: face loaded, with its face alpha mask.
void maskEyesAndMouth(FaceModel* face);

// Releases currentFace with its textures and gray images and clears it and
// the tables; nothing without a face. Runs its GL work on the thread that
// created the face, waiting for it.
void releaseFace();

// What the root controller calls when its view is unloaded: the same
// release, so a later draw or releaseFace finds nothing to use or release.
void releaseFaceResources();

void setSmallFaceView(int32_t flag);

// zuSetViewport(renderContext, 0, y, width, height), truncated to integers.
void setFaceViewport(float y, float width, float height);

// Draws currentFace: 480 x 480 from x = -80 (its middle two thirds fill the
// 320-wide view), or 150 x 150 from x = -25 while smallFaceView is set.
// Nothing without a face.
void drawFace();

// Draws the photo plate over the whole view with the director's overlay
// alpha while the director is idle, changing in or changing back; nothing in
// the other states or without a plate.
void drawStateOverlay();

// Whether drawStateOverlay would cover the whole view with the opaque plate
// at full strength, so that nothing drawn before it in the frame shows.
bool stateOverlayHidesFace();

// photoEyesEnabled = 1 when flag is nonzero, else 0.
void setPhotoEyesEnabled(int32_t flag);

// The eye and mouth positions cached when the face was created.
void getFacePartPositions(FacePartPositions* positions);

// The cached eye distance of the face (normalised).
float getFaceEyeDistance();

} // namespace runtime
