/*
 * Drives the face player with a sample package and checks what each step leaves behind: the face
 * tables, the editing copy, the plate cache, the head mask, the logged GL calls and the rendered
 * pixels. The fixture opens a scene for each test; a test creates the face through that scene
 * before it runs the plate step or draws, because those work on currentFace. Expected pixels are
 * decoded straight from the package, so they do not pass through the player. The overlay texture,
 * the director's state, the GL log and the allocation hooks are shared by the whole process, so
 * tests set the values they depend on.
 */
#include "runtime/platform/face_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/data/atomic_file.h"
#include "runtime/platform/face_package.h"
#include "runtime/platform/image_decode.h"
#include "runtime/platform/tgawrite.h"
#include "tests/support/faces/face_player_setup.h"

namespace runtime {
namespace {

using test::Bytes;

// 512 x 512 x 4 = 1,048,576 bytes: the size of the plate, of a valid cache file and of a decoded
// face texture, and the threshold of LargeAllocationCounter.
constexpr size_t kPlateBytes = kPlayerTextureBytes;

// The face texture of the sample package as decoded: RGBA rows as stored.
Bytes sampleFaceTexture()
{
    const Bytes& sample = test::sampleFacePackage();
    Bytes pixels(kPlateBytes);
    int32_t width = 0;
    int32_t height = 0;
    // The texture record follows the model record, so the offset returned by zuSkipModelRecord is
    // where decoding starts.
    zuDecodeImageRecord(sample.data(), sample.size(), zuSkipModelRecord(sample.data(), sample.size()), pixels.data(),
        pixels.size(), &width, &height);
    return pixels;
}

// A zuMalloc'd copy of the package, as the display hands it over.
uint8_t* packageCopy(const Bytes& package)
{
    // prepareBackgroundPlate releases the package with zuFree when told to, so the copy has to
    // come from zuMalloc and the shared sample package is never handed over itself.
    auto* copy = static_cast<uint8_t*>(zuMalloc(package.size()));
    std::memcpy(copy, package.data(), package.size());
    return copy;
}

// Counts the runtime allocations of at least a plate's size.
struct LargeAllocationCounter {
    // Static because the hooks are plain functions with no object to refer to. All counters
    // therefore share one count, which the constructor resets.
    static inline int count = 0;
    static void* allocate(size_t size)
    {
        count += size >= kPlateBytes;
        return std::malloc(size);
    }
    static void* allocateZeroed(size_t n, size_t size)
    {
        count += n * size >= kPlateBytes;
        return std::calloc(n, size);
    }
    LargeAllocationCounter()
    {
        count = 0;
        // A static table keeps the pointer given to zuSetAllocationHooks valid after the
        // constructor returns.
        static const AllocationHooks hooks = {allocate, allocateZeroed, std::free};
        zuSetAllocationHooks(&hooks);
    }
    ~LargeAllocationCounter() { zuSetAllocationHooks(nullptr); }
};

class FacePlayerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a scene that did
    // not open.
    void SetUp() override { ASSERT_TRUE(scene.open()); }

    std::string documents(const std::string& name) const { return (scene.home.path() / "Documents" / name).string(); }

    int32_t preparePlate(const Bytes& package, Bytes& plate)
    {
        // The fill of 7 lets a test tell an untouched plate from a written one.
        plate.assign(kPlateBytes, 7);
        // Each call hands over a fresh copy with freePackage set, so the caller can pass the same
        // package again.
        return prepareBackgroundPlate(
            packageCopy(package), package.size(), plate.data(), kPlayerTextureSide, cachePath.c_str(), 1);
    }

    test::PlayerScene scene;
    // Initialised through documents(), which reads scene, so scene must stay declared before it.
    std::string cachePath = documents("face_nv120917bg2.data");
    GLCallLog log;
};

TEST_F(FacePlayerTest, CreatingTheFaceKeepsItsTablesAndAnEditingCopyNamedAfterIt)
{
    ASSERT_EQ(scene.createSampleFace("face_one"), FACE_PLAYER_OK);
    ASSERT_NE(currentFace, nullptr);
    EXPECT_EQ(zuGetFaceInfo(currentFace, 1), test::kFixtureExpressionCount);
    EXPECT_NE(faceTextureIds.holders[0], nullptr);
    EXPECT_NE(faceTextureIds.images[0], nullptr);

    // The name follows the pixels without a terminator: 1,048,576 + 8 bytes for "face_one".
    EXPECT_EQ(std::filesystem::file_size(documents(kEditImageFileName)), kPlateBytes + std::strlen("face_one"));
    std::vector<uint8_t> copy;
    ASSERT_TRUE(readEditImage("face_one", copy));
    EXPECT_EQ(copy, sampleFaceTexture());
    EXPECT_FALSE(readEditImage("face_two", copy));
    // A prefix of the stored name must be refused too, which a comparison of just the requested
    // length would let through.
    EXPECT_FALSE(readEditImage("face_on", copy));

    FacePartPositions positions;
    getFacePartPositions(&positions);
    // Image rows run bottom first, so y grows upwards and the mouth has a smaller y than the eyes.
    EXPECT_GT(positions.rightEyeX, positions.leftEyeX);
    EXPECT_LT(positions.mouthY, positions.leftEyeY);
    EXPECT_FLOAT_EQ(getFaceEyeDistance(), positions.rightEyeX - positions.leftEyeX);
}

TEST_F(FacePlayerTest, AFaceTextureOfAnotherSizeIsRefusedFromItsHeader)
{
    for (int side : {256, 1024}) {
        const Bytes package = test::packageWithFaceTextureSide(side);
        int32_t created;
        {
            // The inner scope limits the count to the creation call.
            LargeAllocationCounter counter;
            created = createHorrorFace(scene.bundle.c_str(), package.data(), package.size(), "odd");
            EXPECT_EQ(counter.count, 0) << side;
        }
        EXPECT_EQ(created, FACE_PLAYER_NO_FACE) << side;
        EXPECT_EQ(currentFace, nullptr);
        EXPECT_FALSE(std::filesystem::exists(documents(kEditImageFileName)));
    }

    // The plate step refuses it too, before decoding anything, and releases
    // the package it was handed.
    ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
    Bytes plate;
    // Started after the sample face exists, so that its creation is not counted against the plate
    // step.
    LargeAllocationCounter counter;
    EXPECT_EQ(preparePlate(test::packageWithFaceTextureSide(256), plate), FACE_PLAYER_BAD_PLATE);
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(plate, Bytes(kPlateBytes, 7));
    EXPECT_FALSE(std::filesystem::exists(cachePath));
}

TEST_F(FacePlayerTest, ThePlateCacheIsWrittenOnTheFirstOpeningAndReadOnTheNext)
{
    const Bytes& package = test::sampleFacePackage();
    const Bytes texture = sampleFaceTexture();
    std::vector<std::string> atomicTargets;
    os::setAtomicWriteInterruption([&](const std::filesystem::path& target) {
        // Records the target of each atomic write. The writes still go through with the true
        // result, as the file checks below need.
        atomicTargets.push_back(target.string());
        return true;
    });

    // First opening: decoded, cached with the texture's own alpha, opaque.
    ASSERT_EQ(scene.createSampleFace("face"), FACE_PLAYER_OK);
    Bytes plate;
    ASSERT_EQ(preparePlate(package, plate), FACE_PLAYER_OK);
    EXPECT_EQ(test::readFile(cachePath), texture);
    EXPECT_NE(std::find(atomicTargets.begin(), atomicTargets.end(), cachePath), atomicTargets.end());
    // The cache keeps the texture's alpha while the plate gets 255 in each fourth byte, so the two
    // are compared with different expectations.
    Bytes opaque = texture;
    for (size_t k = 3; k < opaque.size(); k += 4)
        opaque[k] = 255;
    EXPECT_EQ(plate, opaque);

    // Second opening: the cache is what fills the plate.
    releaseFace();
    // createHorrorFace requires the earlier face to be released, hence the release just before.
    ASSERT_EQ(scene.createSampleFace("face"), FACE_PLAYER_OK);
    // A uniform 40 differs from the decoded texture, so a plate of 40s proves that the cache was
    // read. Its alpha must still come out as 255.
    Bytes marked(kPlateBytes, 40);
    ASSERT_TRUE(test::writeFile(cachePath, marked));
    ASSERT_EQ(preparePlate(package, plate), FACE_PLAYER_OK);
    for (size_t k = 3; k < marked.size(); k += 4)
        marked[k] = 255;
    EXPECT_EQ(plate, marked);

    // A cache of any other size is a miss: decoded again and rewritten whole.
    for (size_t size : {size_t(0), size_t(1000), kPlateBytes - 4, kPlateBytes + 4}) {
        // The last two sizes are one pixel short and one pixel long, so a file that is too long
        // must miss just like a truncated one.
        ASSERT_TRUE(test::writeFile(cachePath, Bytes(size, 40)));
        ASSERT_EQ(preparePlate(package, plate), FACE_PLAYER_OK);
        EXPECT_EQ(plate, opaque) << size;
        EXPECT_EQ(test::readFile(cachePath), texture) << size;
    }
    // The hook captures atomicTargets by reference and must be removed before that vector goes out
    // of scope.
    os::setAtomicWriteInterruption(nullptr);
}

TEST_F(FacePlayerTest, ThePlateStepMakesTheEyesAndMouthFollowTheHeadFully)
{
    ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
    Bytes plate;
    ASSERT_EQ(preparePlate(test::sampleFacePackage(), plate), FACE_PLAYER_OK);
    ASSERT_NE(faceAlphaMask, nullptr);
    float left[2];
    float right[2];
    float mouth[2];
    zuGetEyePositions(currentFace, left, right);
    zuGetMouthPosition(currentFace, mouth);
    const int32_t n = faceAlphaMaskSide;
    // Turns a normalised centre into a mask index, row times side plus column. With a side of 512,
    // centre (0.5, 0.25) is row 128, column 256, index 65,792.
    for (const float* centre : {left, right, mouth})
        EXPECT_EQ(faceAlphaMask[size_t(centre[1] * n) * n + size_t(centre[0] * n)], 255);
}

TEST_F(FacePlayerTest, ReleasingClearsTheFaceSoLaterDrawsAndReleasesFindNothing)
{
    ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
    releaseFaceResources();
    EXPECT_EQ(currentFace, nullptr);
    for (TextureId* holder : faceTextureIds.holders)
        EXPECT_EQ(holder, nullptr);
    for (uint8_t* image : faceTextureIds.images)
        EXPECT_EQ(image, nullptr);
    // Logging starts after the real release, so any call recorded from here on would come from the
    // draw or the repeated releases.
    log.calls.clear();
    setGLCallLog(&log);
    drawFace();
    releaseFace();
    releaseFaceResources();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(FacePlayerTest, AReleaseFromAnotherThreadDeletesTheTexturesOnTheFacesOwnThread)
{
    ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
    // The GL name is copied out now because the release clears the holder table.
    const GLuint faceTexture = GLuint(*faceTextureIds.holders[0]);
    ASSERT_TRUE(glIsTexture(faceTexture));
    std::atomic<bool> done = false;
    os::detachThread([&] {
        // Waits until the GL deletion has run on the thread that created the face, which is the
        // test's thread. That thread must therefore keep its run loop going; blocking it on the
        // worker would deadlock.
        releaseFace();
        done = true;
        os::performOnMainThread([] { os::RunLoop::current()->stop(); }, false);
    });
    // Ends early when the worker posts the stop; after 30 seconds without it, the check of done
    // fails.
    os::RunLoop::current()->runFor(30.0);
    ASSERT_TRUE(done);
    EXPECT_EQ(currentFace, nullptr);
    EXPECT_FALSE(glIsTexture(faceTexture));
}

TEST_F(FacePlayerTest, ThePlateCoversTheFaceOnlyWhileIdleChangingInOrChangingBack)
{
    ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
    // The checks compare just the logged name, so 42 need not belong to an uploaded texture.
    overlayTexture = 42;
    animationDirector.overlayAlpha = 0.75f;
    struct Case {
        int32_t state;
        bool drawn;
    };
    const Case cases[] = {
        {ANIMATION_IDLE, true},
        {ANIMATION_CHANGING_IN, true},
        {ANIMATION_CHANGED, false},
        {ANIMATION_SWITCHING, false},
        {ANIMATION_CHANGING_BACK, true},
        {ANIMATION_ITEMS_SHOWN, false},
    };
    setGLCallLog(&log);
    for (const Case& c : cases) {
        animationDirector.state = c.state;
        for (float alpha : {0.75f, 1.0f}) {
            animationDirector.overlayAlpha = alpha;
            EXPECT_EQ(stateOverlayHidesFace(), c.drawn && alpha == 1.0f) << "state " << c.state << " alpha " << alpha;
        }
        // The loop above leaves the alpha at 1, so it is set back to the value expected in the
        // quad's colour.
        animationDirector.overlayAlpha = 0.75f;
        log.calls.clear();
        drawStateOverlay();
        std::vector<GLCallRecord> quads;
        for (const GLCallRecord& call : log.calls) {
            if (call.call == GLCall::drawOverlayQuad)
                quads.push_back(call);
        }
        ASSERT_EQ(quads.size(), c.drawn ? 1u : 0u) << "state " << c.state;
        if (c.drawn) {
            EXPECT_EQ(quads[0].texture, 42);
            EXPECT_EQ(quads[0].color[3], 0.75f);
        }
    }
    // State and alpha would both allow covering here, so the missing plate alone must stop the
    // draw.
    overlayTexture = kNoTexture;
    animationDirector.state = ANIMATION_IDLE;
    animationDirector.overlayAlpha = 1.0f;
    EXPECT_FALSE(stateOverlayHidesFace());
    log.calls.clear();
    drawStateOverlay();
    EXPECT_TRUE(log.calls.empty());
}

// The plate the display uploads, laid over the view at full strength, leaves
// no pixel of the face drawn before it; a shade less and the face shows.
TEST_F(FacePlayerTest, ThePlateAtFullStrengthLeavesNothingOfTheFaceUnderIt)
{
    ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
    Bytes plate;
    ASSERT_EQ(preparePlate(test::sampleFacePackage(), plate), FACE_PLAYER_OK);
    TextureId* holder =
        uploadTexture(&renderContext, kPlayerTextureSide, kPlayerTextureSide, kImageFormatRgba, plate.data());
    ASSERT_NE(holder, nullptr);
    overlayTexture = *holder;
    animationDirector.state = ANIMATION_IDLE;
    // Renders one frame, with or without the face under the plate, and returns a copy of its
    // pixels, or an empty vector when there is no surface.
    const auto frame = [&](bool withFace) {
        scene.view.clear();
        setFaceViewport(0, test::PlayerScene::kViewWidth, test::PlayerScene::kViewHeight);
        if (withFace)
            drawFace();
        // Set again so that the plate is drawn with the same viewport whether or not the face came
        // first.
        setFaceViewport(0, test::PlayerScene::kViewWidth, test::PlayerScene::kViewHeight);
        drawStateOverlay();
        const os::GLSurface* surface = scene.view.present();
        return surface ? surface->pixels : std::vector<uint8_t>();
    };
    for (float alpha : {1.0f, 0.99f}) {
        animationDirector.overlayAlpha = alpha;
        const std::vector<uint8_t> plateAlone = frame(false);
        // Two empty frames would compare equal and pass for a covered face.
        ASSERT_FALSE(plateAlone.empty());
        // Checks both directions: at 1.0 the frames must match and the function say true; at 0.99
        // they must differ and it must say false.
        EXPECT_EQ(frame(true) == plateAlone, stateOverlayHidesFace()) << "alpha " << alpha;
    }
    // Cleared before the deletion, so that overlayTexture does not keep the name of a deleted
    // texture.
    overlayTexture = kNoTexture;
    deleteTexture(holder);
}

} // namespace
} // namespace runtime
