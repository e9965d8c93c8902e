#include "app/shell/RootFaceMaking.h"

#include "app/state/ImageUtil.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/photo_intake.h"
#include "app/state/shared_state.h"
#include "app/state/storage_failure.h"
#include "engine/detect/random.h"
#include "runtime/platform/face_player.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <cmath>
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
    return facePath + std::string(RootFaceMaking::kFaceFileSuffix) + ".plist";
}

// A face is named after the second it was made in. A name that a saved face
// already has (two faces in one second, or a clock set back) gets "-2", "-3"
// ... added, so a new face never replaces another's package or selection.
std::string unusedFaceName(const std::string& name)
{
    const std::vector<std::string> table = ZuTCommonParts::savedFaceTable();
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

}

// ---- Editing done or cancelled ----------------------------------------------

void RootFaceMaking::editViewControllerDone()
{
    if (!m_editVC)
        return;
    const std::array<float, 11> params = m_editVC->getParams();
    if (!wallView())
        putWallView();
    wallView()->setAlpha(0);
    wallViewFadeIn();
    addZombifyingLabel();
    m_road.resetProgress();

    auto synthesis = this->synthesis();
    if (!synthesis || !m_modImage.bytes) {
        faceNotStored({});
        return;
    }
    const float side = params[10] > 0 ? params[10] : float(screenHeight);
    ImageUtil::rotateImageRGBA(m_modImage.bytes.get(), m_modImage.width, m_modImage.height, params[6]);
    ImageUtil::zoomMoveImageRGBA(m_modImage.bytes.get(), m_modImage.width, m_modImage.height,
        params[7] / side * float(m_modImage.width), params[8] / side * float(m_modImage.height),
        params[9] != 0 ? params[9] : 1);
    synthesis->reEnterProcessFrom10(reinterpret_cast<char*>(m_modImage.bytes.release()), m_modImage.width,
        m_modImage.height, params.data(), editParamExists());
}

void RootFaceMaking::editViewControllerDidCancel()
{
    if (auto synthesis = this->synthesis()) {
        if (editParamExists())
            synthesis->cancelProcessAt2();
        else
            synthesis->cancelProcessAt1();
    }
    m_modImage.bytes.reset();
    removeWallView();
    showStartResume(1);
}

// ---- Storing the face (worker thread) ---------------------------------------

void RootFaceMaking::synthesisProcessDidSucceed(
    LocalSynthesis&, const std::string& facePath, const std::string& thumbnailPath, const os::Value&)
{
    os::logDebug("synthesisProcessDidSucceed");
    if (m_road.synthesisMode() == FaceRoad::Recreate)
        storeRecreatedFace(facePath, thumbnailPath);
    else
        storeNewFace(facePath, thumbnailPath);
}

void RootFaceMaking::synthesisProcessDidSucceedAfterUI(
    LocalSynthesis&, const std::string&, const std::string&, const os::Value&)
{
    os::logDebug("synthesisProcessDidSucceedAfterUI");
}

bool RootFaceMaking::storePackage(const std::string& packagePath, const std::string& base, os::Error* error)
{
    // Moved, not copied: the run leaves no 3.6 MB package behind in tmp, and
    // nothing else keeps a copy (a "face.data" beside the faces was never
    // read by anything).
    if (os::moveFileAtomically(packagePath, base + ".data", error))
        return true;
    os::logWarning("cannot store the face package %s: %s", packagePath.c_str(), error->localizedDescription().c_str());
    removeIfPresent(packagePath);
    return false;
}

void RootFaceMaking::storeNewFace(const std::string& packagePath, const std::string& thumbnailPath)
{
    // The face's name: the package's file name up to its first ".".
    const std::string fileName = fs::path(packagePath).filename().string();
    const std::string madeName = fileName.substr(0, fileName.find('.'));
    const std::string name = madeName.empty() ? madeName : unusedFaceName(madeName);
    const std::string base = ZuTFileUtils::docDirSlash() + name;
    // The package is in place before the face is in the table, so a face
    // listed is never without its package; a package the table missed (the
    // application ended between the two) is listed at the next start.
    os::Error error;
    if (name.empty()) {
        removeIfPresent(packagePath);
        faceNotStored(error);
        return;
    }
    if (!storePackage(packagePath, base, &error)) {
        faceNotStored(error);
        return;
    }
    if (fileExists(thumbnailPath) && !fileExists(base + ".jpg"))
        copyFileAtomically(thumbnailPath, base + ".jpg");

    engine::engineSeed(uint32_t(m_starter.nextSeed()));
    currentFacePath = base;
    currentPartsSelection = kDefaultPartsSelection;
    ZuTCommonParts::checkItemsForFaceNamePath(currentFacePath, currentPartsSelection);
    m_road.setCurrentFaceIndex(ZuTCommonParts::getModelNum());
    ZuTCommonParts::addToModelDataTable(name);
    ZuTFileUtils::setNoBackup(currentFacePath + ".data");
    ZuTFileUtils::setNoBackup(selectionFilePath(currentFacePath));
    if (!infiniteSpirits) {
        spiritBalance = std::max(spiritBalance - 1, 0);
        ZuTCommonParts::updatePurchasedItems();
    }
    auto self = std::static_pointer_cast<RootFaceMaking>(shared_from_this());
    os::performOnMainThread([self] { self->displayWithGeneratedData(); }, false);
}

void RootFaceMaking::storeRecreatedFace(const std::string& packagePath, const std::string& thumbnailPath)
{
    const std::string base = currentFacePath;
    // A package that cannot be written leaves the face's old one in place.
    os::Error error;
    const bool stored = storePackage(packagePath, base, &error);
    if (stored && fileExists(thumbnailPath))
        copyFileAtomically(thumbnailPath, base + ".jpg");
    auto self = std::static_pointer_cast<RootFaceMaking>(shared_from_this());
    os::performOnMainThread(
        [self, stored, error] {
            self->displayWithGeneratedData();
            if (!stored)
                self->showFailureMessage(faceNotStoredMessage(error));
        },
        false);
    for (const char* cache : {"bg.data", "bg2.data", "ovly.data"})
        removeIfPresent(base + cache);
}

void RootFaceMaking::faceNotStored(const os::Error& error)
{
    auto self = std::static_pointer_cast<RootFaceMaking>(shared_from_this());
    os::performOnMainThread(
        [self, error] {
            self->removeWallView();
            self->showStartResume(1);
            self->showFailureMessage(faceNotStoredMessage(error));
        },
        false);
}

std::string RootFaceMaking::faceNotStoredMessage(const os::Error& error)
{
    if (app::isStorageFailure(error))
        return app::storageFailureMessage("face not stored", error, ZuTFileUtils::docDir());
    return os::localizedString("face not saved");
}

void RootFaceMaking::synthesisProcessDidCancelled(LocalSynthesis&)
{
    os::logDebug("synthesisProcessDidCancelled");
    // Nothing here cancels a run: a run that ends so could not make the face.
    auto self = std::static_pointer_cast<RootFaceMaking>(shared_from_this());
    os::performOnMainThread(
        [self] {
            self->dismissEdit();
            self->removeWallView();
            self->showStartResume(1);
            self->showFailureAlert("face not made");
        },
        false);
}

// ---- The display hand-off ---------------------------------------------------

void RootFaceMaking::displayWithGeneratedData()
{
    if (m_road.synthesisMode() == FaceRoad::NewFace)
        m_road.setGalleryScrollIndex(-1);
    removeWallView();
    displayWithFileSuffix(currentFacePath, true, 0);
}

void RootFaceMaking::displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode)
{
    if (!m_displayVC) {
        std::shared_ptr<os::View> banner = adsEnabled && isViewLoaded() ? adBase() : nullptr;
        m_displayVC = std::make_shared<ZuTDisplayViewController>(facePath, m_commonParts, banner, fresh, animationMode);
        m_displayVC->setDelegate(this);
    }
    if (fresh) {
        view()->addSubview(m_displayVC->view());
        removeZombifyingLabel();
        removeWallView();
        return;
    }
    const bool galleryShown = m_galleryVC && m_galleryVC->isViewLoaded() && m_galleryVC->view()->superview();
    placeScreen(m_displayVC, galleryShown ? static_cast<os::ViewController*>(m_galleryVC.get()) : m_modVC.get());
}

void RootFaceMaking::displayWithIndex(int index, int animationMode)
{
    m_road.setCurrentFaceIndex(index);
    if (index < 0 || index >= ZuTCommonParts::getModelNum())
        return;
    currentFacePath = ZuTCommonParts::getModelPathAtIndex(index);
    displayWithFileSuffix(currentFacePath, false, animationMode);
}

void RootFaceMaking::ZuTGalleryViewControllerSelected(int index)
{
    m_road.setGalleryScrollIndex(index);
    displayWithIndex(index, 1);
}

// ---- Re-creating a saved face -----------------------------------------------

bool RootFaceMaking::ZuTDisplayViewEditCurrentFace()
{
    // The face's own editing copy only: a copy of another face, or one of
    // the wrong size, is refused and the display stays as it is.
    std::vector<uint8_t> pixels;
    const std::string name = fs::path(currentFacePath).filename().string();
    if (!runtime::readEditImage(name, pixels)) {
        os::log("no editing copy of the face %s", name.c_str());
        showFailureAlert("face photo missing");
        return false;
    }
    const int32_t side = runtime::kPlayerTextureSide;
    PixelBytes bytes(static_cast<uint8_t*>(std::malloc(pixels.size())));
    if (!bytes)
        return false;
    std::memcpy(bytes.get(), pixels.data(), pixels.size());
    ImageUtil::invertImageDataUpsideDown4(bytes.get(), side, side);

    // The re-create screen shows the photo opaque (its fourth byte ignored)
    // from a copy of its own: the buffer goes to the synthesis.
    std::vector<uint8_t> opaque(bytes.get(), bytes.get() + pixels.size());
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    auto image = ImageUtil::UIImageFromData2(opaque.data(), side, side, ImageUtil::BitmapInfoRGBA);

    m_modImage.bytes = std::move(bytes);
    m_modImage.width = m_modImage.height = side;
    runtime::FacePartPositions positions{};
    runtime::getFacePartPositions(&positions);
    showMod(std::move(image), positions);
    return true;
}

void RootFaceMaking::ZuTModViewControllerDone(const std::array<float, 8>& values)
{
    if (!m_modImage.bytes)
        return;
    const int32_t dx = int32_t(values[0] * float(m_modImage.width));
    const int32_t dy = int32_t(-(values[1] * float(m_modImage.height)));
    PixelBytes shifted = app::shiftedImage(m_modImage.bytes.get(), m_modImage.width, m_modImage.height, dx, dy);
    if (!shifted)
        return;
    m_modImage.bytes = std::move(shifted);

    putWallView();
    wallViewFadeIn();
    if (!synthesis())
        initSynthLocal();
    auto synthesis = this->synthesis();
    if (!synthesis) {
        faceNotStored({});
        return;
    }
    m_road.setSynthesisMode(FaceRoad::Recreate);
    deletePlateCaches(currentFacePath);
    synthesis->reEnterProcessFrom12(
        reinterpret_cast<char*>(m_modImage.bytes.release()), m_modImage.width, m_modImage.height, values.data() + 2);
}

void RootFaceMaking::deletePlateCaches(const std::string& facePath)
{
    const std::string own = facePath + std::string(kFaceFileSuffix);
    removeIfPresent(own + "bg.data");
    removeIfPresent(own + "bg2.data");
    removeIfPresent(facePath + "ovly.data");
}

void RootFaceMaking::ZuTModViewControllerCancel()
{
    displayWithIndex(m_road.currentFaceIndex(), 2);
}
