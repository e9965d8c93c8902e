/*
 * Takes a face package from disk to a running frame loop, passing the work between a loading
 * thread and the main thread. The loading thread waits for each main-thread step, so the package
 * buffer, the create result and the plate pixels pass between the two without a lock. Failures up
 * to the creation of the face go through `reportLoadError`; later ones go through
 * `initDataFailed`, which also lets the face go. `terminateGL` releases the textures, the face and
 * the GL view at the end.
 */
#include "display/DisplayFaceLoading.h"

#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/face_parts.h"
#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/data/Bundle.h"
#include "os/gl/gles.h"
#include "os/ui/ActivityIndicatorView.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/item_textures.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

using namespace display::geometry;

namespace {

constexpr const char* kMessageNotFound = "data file not found";
constexpr const char* kMessageOpenError = "data file open error";
constexpr const char* kMessageCreateFailed = "create face failed";

// The plate cache beside the face.
std::string plateCachePath()
{
    return displayFacePath + "_nv120917" + "bg2.data";
}

} // namespace

DisplayFaceLoading::DisplayFaceLoading(Screen screen)
    : m_screen(std::move(screen))
{
}

void DisplayFaceLoading::putWallView()
{
    if (!m_wallView) {
        m_wallView = std::make_shared<os::View>(os::Rect{0, 0, kScreenWidth, kScreenHeight});
        m_wallView->setBackgroundColor(os::Paint::pattern(os::layoutImage("bg.jpg")));
    }
    m_screen.view().addSubview(m_wallView);
    auto spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
    // The spinner is 48 points wide and high, so its centre lies at 136 + 24 = 160 across and at
    // half the screen's height.
    spinner->setFrame({136, kScreenHeight / 2 - 24, 48, 48});
    m_wallView->addSubview(spinner);
    spinner->startAnimating();
}

void DisplayFaceLoading::initData()
{
    // `keepAlive` is called while the lambda is being made, before the thread starts, so there is
    // no moment in which the screen could go and leave `this` dangling.
    os::detachThread(
        [this, screen = m_screen.keepAlive(), work = os::beginPendingWork()]() mutable {
            initDataProc();
            // The screen is let go on the main thread, where it lives.
            os::performOnMainThread([screen = std::move(screen)] {}, false);
            work.reset();
        },
        "display loading");
}

void DisplayFaceLoading::initDataProc()
{
    // UINT32_MAX stands for no plate texture: `initDataNext` makes a name only when it finds this
    // value, and `terminateGL` deletes only when it finds another.
    m_backgroundTexture2 = UINT32_MAX;

    std::error_code ec;
    if (!std::filesystem::is_regular_file(displayFaceDataPath, ec)) {
        reportLoadError(kMessageNotFound);
        return;
    }
    std::FILE* file = std::fopen(displayFaceDataPath.c_str(), "rb");
    if (!file) {
        reportLoadError(kMessageOpenError);
        return;
    }
    runtime::releaseFace();
    const uintmax_t size = std::filesystem::file_size(displayFaceDataPath, ec);
    // A size that cannot be read counts as 0, like an empty file. Both leave the buffer null, so
    // `read` is false and the open error is reported. A file that yields fewer bytes than its size
    // ends the same way.
    m_faceDataLength = ec ? 0 : size_t(size);
    m_faceDataBuf = m_faceDataLength ? static_cast<uint8_t*>(runtime::zuMalloc(m_faceDataLength)) : nullptr;
    const bool read = m_faceDataBuf && std::fread(m_faceDataBuf, 1, m_faceDataLength, file) == m_faceDataLength;
    std::fclose(file);
    if (!read) {
        runtime::zuFree(m_faceDataBuf);
        m_faceDataBuf = nullptr;
        reportLoadError(kMessageOpenError);
        return;
    }

    // Waits for the main thread: the result is read on the next line, and the buffer must stay in
    // place while the face is made from it.
    os::performOnMainThread([this] { createFaceProc(); }, true);
    if (m_createFaceResult != runtime::FACE_PLAYER_OK) {
        // The plate step has not taken the package over yet, so on this path the buffer is still
        // ours to free.
        runtime::zuFree(m_faceDataBuf);
        m_faceDataBuf = nullptr;
        reportLoadError(kMessageCreateFailed);
        return;
    }

    // Four bytes a pixel, as the RGBA upload in `initDataNext` reads them; a side of 512, for
    // instance, takes 512 * 512 * 4 = 1,048,576 bytes. The cast makes the product a size_t from
    // the first factor on.
    m_bgDataBuf2.assign(size_t(kFaceTexSize) * kFaceTexSize * 4, 0);
    const std::string cache = plateCachePath();
    // The plate step frees the package in every case.
    const int32_t plate = runtime::prepareBackgroundPlate(
        m_faceDataBuf, m_faceDataLength, m_bgDataBuf2.data(), kFaceTexSize, cache.c_str(), 1);
    m_faceDataBuf = nullptr;
    if (plate == runtime::FACE_PLAYER_OK)
        os::performOnMainThread([this] { initDataNext(); }, true);
    else
        os::performOnMainThread([this] { initDataFailed(); }, true);
}

void DisplayFaceLoading::createFaceProc()
{
    // The face's textures belong to the GL view's context.
    if (!m_screen.glView || !m_screen.glView->makeContextCurrent()) {
        // The player was never asked; this answer sends `initDataProc` down the same path as a
        // face it refused.
        m_createFaceResult = runtime::FACE_PLAYER_NO_FACE;
        return;
    }
    const std::string bundle = os::Bundle::main().root().string();
    char bundleDirectory[1024];
    std::snprintf(bundleDirectory, sizeof bundleDirectory, "%s", bundle.c_str());
    const std::string name = std::filesystem::path(displayFacePath).filename().string();
    m_createFaceResult = runtime::createHorrorFace(bundleDirectory, m_faceDataBuf, m_faceDataLength, name);
}

void DisplayFaceLoading::reportLoadError(const std::string& message)
{
    os::performOnMainThread(
        [this, message] {
            // The flag is read and set on the main thread only, here and in `initDataFailed`, so
            // it needs no lock.
            if (m_loadReported)
                return;
            m_loadReported = true;
            os::log("display: %s", message.c_str());
            if (m_screen.delegate)
                m_screen.delegate->ZuTDisplayViewReturnWithError(message);
        },
        true);
}

// Runs on the main thread, once the face exists but its plate could not be prepared or uploaded.
// Unlike `reportLoadError` it therefore has a face and a pixel buffer to let go, and it calls the
// delegate directly.
void DisplayFaceLoading::initDataFailed()
{
    m_bgDataBuf2.clear();
    m_bgDataBuf2.shrink_to_fit();
    // The face made for this screen is not shown; nothing of it stays.
    if (m_screen.glView && m_screen.glView->makeContextCurrent())
        runtime::releaseFace();
    m_loadReported = true;
    os::log("display: %s", kMessageOpenError);
    if (m_screen.delegate)
        m_screen.delegate->ZuTDisplayViewReturnWithError(kMessageOpenError);
}

void DisplayFaceLoading::initDataNext()
{
    if (!m_screen.glView || !m_screen.glView->makeContextCurrent()) {
        initDataFailed();
        return;
    }
    m_faceScale = runtime::getFaceEyeDistance();
    if (m_backgroundTexture2 == UINT32_MAX) {
        GLuint name = 0;
        glGenTextures(1, &name);
        m_backgroundTexture2 = name;
    }
    runtime::resetEyeItems();
    runtime::setPhotoEyesEnabled(1);
    glBindTexture(GL_TEXTURE_2D, m_backgroundTexture2);
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, kFaceTexSize, kFaceTexSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_bgDataBuf2.data());
    // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this line
    // the texture would be incomplete and would not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering at the border from mixing in pixels of the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The upload has copied the pixels, so the buffer can go. `clear` alone would keep its
    // capacity, which is why `shrink_to_fit` follows.
    m_bgDataBuf2.clear();
    m_bgDataBuf2.shrink_to_fit();
    runtime::overlayTexture = runtime::TextureId(m_backgroundTexture2);
    runtime::resetFaceItems();

    const FacePartsSelection& parts = currentPartsSelection;
    app::loadFaceParts(runtime::animationDirector.activePartsSet, parts[kItemKindSpecial], parts[kItemKindExpression],
        parts[kItemKindEyes], parts[kItemKindTeeth], parts[kItemKindSkin], true,
        [](int32_t kind, int32_t index) { return app::ItemCatalog::getItemDirPath(kind, index); });
    runtime::selectChangeExpression(parts[kItemKindExpression]);

    // The sounds are prepared before the frame loop starts, because its frames already stop and
    // play them.
    m_screen.sounds.prepare();
    startAnimation();
    m_screen.faceRunning = true;

    os::View::beginAnimations();
    os::View::setAnimationDuration(0.5);
    // The slide can end after the loading thread has let the screen go, so this step relies on
    // `whileAlive` instead of on that thread's hold.
    os::View::setAnimationDidStop(m_screen.whileAlive([this] { initViewFinished(); }));
    m_wallView->setFrame({-kScreenWidth, 0, kScreenWidth, kScreenHeight});
    os::View::commitAnimations();
}

void DisplayFaceLoading::initViewFinished()
{
    os::logDebug("init view finished");
    // The delegate hears of the load while the curtain view still exists; `initDataNextNext` then
    // drops it and moves the bars.
    if (m_screen.delegate)
        m_screen.delegate->ZuTDisplayViewDidLoad();
    initDataNextNext();
}

void DisplayFaceLoading::initDataNextNext()
{
    if (m_wallView) {
        m_wallView->removeFromSuperview();
        m_wallView.reset();
    }
    m_screen.bars.topBtmBarMove(0, 0.5);
}

void DisplayFaceLoading::startAnimation()
{
    // The clock starts before the frame loop, so the first frame's tick has a start time to
    // measure from.
    m_screen.clock.start(os::now().secondsSinceReferenceDate());
    if (!m_screen.glView)
        return;
    m_screen.glView->setAllowAccessGPU();
    m_screen.glView->startAnimation();
}

void DisplayFaceLoading::terminateGL()
{
    // The face's textures belong to the GL view's context: they go while it
    // is current, before the view and its context do.
    const bool current = m_screen.glView && m_screen.glView->makeContextCurrent();
    // The parts are released even when the context cannot be made current; the GL deletions below
    // are skipped then.
    app::releaseFaceParts();
    if (current) {
        runtime::deleteEyeItemTextures();
        runtime::deleteLowerTeethTextures();
        runtime::deleteUpperTeethTextures();
        runtime::releaseFace();
        if (m_backgroundTexture2 != UINT32_MAX) {
            GLuint name = m_backgroundTexture2;
            glDeleteTextures(1, &name);
        }
    }
    m_backgroundTexture2 = UINT32_MAX;
    if (runtime::overlayTexture != runtime::kNoTexture)
        runtime::overlayTexture = runtime::kNoTexture;
    if (m_screen.glView) {
        // The frames stop and the delegate is cleared before the pointer goes, so a view still
        // held elsewhere does not call back. `m_screen.glView` refers to the screen's own pointer,
        // so the reset empties it there too, and its other users must test for null.
        m_screen.glView->stopAnimation();
        m_screen.glView->setNeverAccessGPU();
        m_screen.glView->setDelegate(nullptr);
        m_screen.glView->removeFromSuperview();
        m_screen.glView.reset();
    }
}
