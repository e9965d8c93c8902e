#include "app/shell/FaceMaking.h"

#include "app/state/ImageUtil.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/photo_intake.h"
#include "app/state/shared_state.h"
#include "app/state/storage_failure.h"
#include "engine/detect/random.h"
#include "engine/synthesis/LocalSynthesis.h"
#include "runtime/platform/face_player.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void removeIfPresent(const std::string& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

// Copies `from` to `to` through a temporary file renamed into place, so `to`
// is either its old self or the whole copy.
bool copyFileAtomically(const std::string& from, const std::string& to)
{
    os::Error error;
    const auto bytes = os::readFile(from, &error);
    if (bytes && os::writeFileAtomically(to, std::span<const uint8_t>(bytes->data(), bytes->size()), &error))
        return true;
    os::log("cannot copy %s to %s: %s", from.c_str(), to.c_str(), error.localizedDescription().c_str());
    return false;
}

std::string selectionFilePath(const std::string& facePath)
{
    return facePath + std::string(FaceMaking::kFaceFileSuffix) + ".plist";
}

// A face is named after the second it was made in. A name that a saved face
// already has (two faces in one second, or a clock set back) gets "-2", "-3"
// ... added, so a new face never replaces another's package or selection.
std::string unusedFaceName(const std::string& name)
{
    const std::vector<std::string> table = app::SavedFaces::savedFaceTable();
    const auto taken = [&](const std::string& candidate) {
        const std::string base = ZuTFileUtils::docDirSlash() + candidate;
        return std::find(table.begin(), table.end(), candidate) != table.end() || fileExists(base + ".data") ||
            fileExists(base + ".jpg") || fileExists(selectionFilePath(base));
    };
    std::string candidate = name;
    for (int number = 2; taken(candidate); ++number)
        candidate = name + "-" + std::to_string(number);
    return candidate;
}

// Moves the synthesis's package into Documents as `base` + ".data" (over
// the old one at once, never a part of it); false with the error when it
// cannot be written there, the package then removed from tmp.
bool storePackage(const std::string& packagePath, const std::string& base, os::Error* error)
{
    // Moved, not copied: the run leaves no 3.6 MB package behind in tmp, and
    // nothing else keeps a copy.
    if (os::moveFileAtomically(packagePath, base + ".data", error))
        return true;
    os::logWarning("cannot store the face package %s: %s", packagePath.c_str(), error->localizedDescription().c_str());
    removeIfPresent(packagePath);
    return false;
}

// The alert's message for a face that could not be stored.
std::string faceNotStoredMessage(const os::Error& error)
{
    if (app::isStorageFailure(error))
        return app::storageFailureMessage("face not stored", error, ZuTFileUtils::docDir());
    return os::localizedString("face not saved");
}

void deletePlateCaches(const std::string& facePath)
{
    const std::string own = facePath + std::string(FaceMaking::kFaceFileSuffix);
    removeIfPresent(own + "bg.data");
    removeIfPresent(own + "bg2.data");
    removeIfPresent(facePath + "ovly.data");
}

engine::EyeMouthPoints enginePoints(const app::FacePoints& points)
{
    return {{points.REyeX, points.REyeY}, {points.LEyeX, points.LEyeY}, {points.MouX, points.MouY}};
}

app::FacePoints editorPoints(const engine::EyeMouthPoints& points)
{
    return {points.eye0.x, points.eye0.y, points.eye1.x, points.eye1.y, points.mouth.x, points.mouth.y};
}

} // namespace

FaceMaking::FaceMaking() = default;

FaceMaking::~FaceMaking()
{
    if (auto synthesis = this->synthesis(); synthesis && synthesis->delegate() == this)
        synthesis->setDelegate(nullptr);
}

std::shared_ptr<LocalSynthesis> FaceMaking::startEngine()
{
    return m_starter.start(this);
}

void FaceMaking::synthesisProcessChanged(int32_t code)
{
    os::logDebug("synthesisProcessChanged to %d", code);
    static constexpr float kProgress[] = {0.3f, 0.5f, 0.7f, 0.8f, 0.95f};
    if (code >= 1 && code <= 5)
        m_progressValue = kProgress[code - 1];
}

void FaceMaking::onMainThread(std::function<void(FaceMaking&)> step)
{
    os::performOnMainThread([self = shared_from_this(), step = std::move(step)] { step(*self); }, false);
}

// ---- A new face --------------------------------------------------------------

void FaceMaking::detect(engine::RgbaPhoto input)
{
    auto synthesis = this->synthesis();
    if (!synthesis)
        return;
    synthesis->detect(std::move(input), [self = shared_from_this()](DetectionResult result) {
        if (result.outcome == DetectionResult::Outcome::FaceFound)
            os::logDebug("synthesisDetectDidSucceed");
        self->onMainThread([result = std::move(result)](FaceMaking& flow) mutable {
            const int32_t side = engine::kWorkSide;
            switch (result.outcome) {
            case DetectionResult::Outcome::FaceFound:
                flow.m_detection.setFound(std::move(result.workImage), side, side, editorPoints(result.points));
                break;
            case DetectionResult::Outcome::NoFace:
                flow.m_detection.setNotFound(std::move(result.workImage), side, side, editorPoints(result.points));
                break;
            case DetectionResult::Outcome::Unfinished:
                os::logDebug("synthesisProcessDidCancelled");
                if (flow.onRunUnfinished)
                    flow.onRunUnfinished();
                return;
            }
            if (flow.onDetected)
                flow.onDetected();
        });
    });
}

const engine::RgbaPhoto& FaceMaking::takeEditorPhoto()
{
    m_photo = m_detection.editorImage();
    return m_photo;
}

void FaceMaking::giveUpEditing()
{
    if (auto synthesis = this->synthesis())
        synthesis->releaseDetection();
    m_photo = {};
}

void FaceMaking::makeFace(const EditorParams& params)
{
    auto synthesis = this->synthesis();
    if (!synthesis || m_photo.empty()) {
        faceNotStored({});
        return;
    }
    const float side = params.side > 0 ? params.side : float(screenHeight);
    const int width = m_photo.width();
    const int height = m_photo.height();
    ImageUtil::rotateImageRGBA(m_photo.data(), width, height, params.rotation);
    ImageUtil::zoomMoveImageRGBA(m_photo.data(), width, height, params.offsetX / side * float(width),
        params.offsetY / side * float(height), params.zoom != 0 ? params.zoom : 1);
    synthesis->synthesize(std::exchange(m_photo, {}), enginePoints(params.points),
        [self = shared_from_this()](std::optional<FacePackage> package) { self->newFaceMade(std::move(package)); });
}

void FaceMaking::newFaceMade(std::optional<FacePackage> package)
{
    if (!package) {
        os::logDebug("synthesisProcessDidCancelled");
        // Nothing here cancels a run: a run that ends so could not make the face.
        onMainThread([](FaceMaking& flow) {
            if (flow.onRunUnfinished)
                flow.onRunUnfinished();
        });
        return;
    }
    os::logDebug("synthesisProcessDidSucceed");
    storeNewFace(*package);
}

void FaceMaking::storeNewFace(const FacePackage& package)
{
    // The face's name: the package's file name up to its first ".".
    const std::string fileName = fs::path(package.path).filename().string();
    const std::string madeName = fileName.substr(0, fileName.find('.'));
    const std::string name = madeName.empty() ? madeName : unusedFaceName(madeName);
    const std::string base = ZuTFileUtils::docDirSlash() + name;
    // The package is in place before the face is in the table, so a face
    // listed is never without its package; a package the table missed (the
    // application ended between the two) is listed at the next start.
    os::Error error;
    if (name.empty()) {
        removeIfPresent(package.path);
        faceNotStored(error);
        return;
    }
    if (!storePackage(package.path, base, &error)) {
        faceNotStored(error);
        return;
    }
    if (fileExists(package.thumbnailPath) && !fileExists(base + ".jpg"))
        copyFileAtomically(package.thumbnailPath, base + ".jpg");
    engine::engineSeed(uint32_t(m_starter.nextSeed()));
    onMainThread([base, name](FaceMaking& flow) { flow.takeNewFace(base, name); });
}

void FaceMaking::takeNewFace(const std::string& base, const std::string& name)
{
    m_faceOnDisplay = base;
    currentPartsSelection = kDefaultPartsSelection;
    app::ItemCatalog::checkItemsForFaceNamePath(base, currentPartsSelection);
    const int index = app::SavedFaces::getModelNum();
    app::SavedFaces::addToModelDataTable(name);
    ZuTFileUtils::setNoBackup(base + ".data");
    ZuTFileUtils::setNoBackup(selectionFilePath(base));
    if (!infiniteSpirits) {
        spiritBalance = std::max(spiritBalance - 1, 0);
        app::Wallet::updatePurchasedItems();
    }
    if (onNewFaceStored)
        onNewFaceStored(index);
}

void FaceMaking::faceNotStored(const os::Error& error)
{
    onMainThread([message = faceNotStoredMessage(error)](FaceMaking& flow) {
        if (flow.onFaceNotStored)
            flow.onFaceNotStored(message);
    });
}

// ---- Re-creating the current face ---------------------------------------------

std::shared_ptr<os::Image> FaceMaking::takeRecreationPhoto()
{
    // The face's own editing copy only: a copy of another face, or one of
    // the wrong size, is refused.
    std::vector<uint8_t> pixels;
    const std::string name = fs::path(m_faceOnDisplay).filename().string();
    if (!runtime::readEditImage(name, pixels)) {
        os::log("no editing copy of the face %s", name.c_str());
        return nullptr;
    }
    const int32_t side = runtime::kPlayerTextureSide;
    engine::RgbaPhoto photo = engine::RgbaPhoto::copyOf(pixels.data(), side, side);
    if (photo.empty())
        return nullptr;
    ImageUtil::invertImageDataUpsideDown4(photo.data(), side, side);

    // The re-create screen shows the photo opaque (its fourth byte ignored)
    // from a copy of its own: the photo goes to the synthesis.
    engine::RgbaPhoto opaque = photo;
    opaque.makeOpaque();
    auto image = ImageUtil::UIImageFromData2(opaque.data(), side, side, ImageUtil::BitmapInfoRGBA);
    m_photo = std::move(photo);
    return image;
}

bool FaceMaking::shiftRecreationPhoto(const RecreateParams& params)
{
    if (m_photo.empty())
        return false;
    const int32_t width = m_photo.width();
    const int32_t height = m_photo.height();
    const int32_t dx = int32_t(params.offsetX * float(width));
    const int32_t dy = int32_t(-(params.offsetY * float(height)));
    PixelBytes shifted = app::shiftedImage(m_photo.data(), width, height, dx, dy);
    if (!shifted)
        return false;
    std::memcpy(m_photo.data(), shifted.get(), m_photo.byteCount());
    return true;
}

bool FaceMaking::recreateFace(const app::FacePoints& points)
{
    auto synthesis = startEngine();
    if (!synthesis) {
        faceNotStored({});
        return false;
    }
    const std::string base = m_faceOnDisplay;
    deletePlateCaches(base);
    synthesis->synthesize(std::exchange(m_photo, {}), enginePoints(points),
        [self = shared_from_this(), base](
            std::optional<FacePackage> package) { self->faceRecreated(base, std::move(package)); });
    return true;
}

void FaceMaking::faceRecreated(const std::string& base, std::optional<FacePackage> package)
{
    if (!package) {
        newFaceMade(std::nullopt);
        return;
    }
    os::logDebug("synthesisProcessDidSucceed");
    // A package that cannot be written leaves the face's old one in place.
    os::Error error;
    const bool stored = storePackage(package->path, base, &error);
    if (stored && fileExists(package->thumbnailPath))
        copyFileAtomically(package->thumbnailPath, base + ".jpg");
    std::optional<std::string> failure;
    if (!stored)
        failure = faceNotStoredMessage(error);
    onMainThread([failure](FaceMaking& flow) {
        if (flow.onFaceRecreated)
            flow.onFaceRecreated(failure);
    });
    for (const char* cache : {"bg.data", "bg2.data", "ovly.data"})
        removeIfPresent(base + cache);
}
