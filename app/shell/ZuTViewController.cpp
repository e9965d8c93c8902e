#include "app/shell/ZuTViewController.h"

#include "app/kit/sibling_links.h"
#include "app/state/shared_state.h"
#include "engine/detect/random.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/item_textures.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/data/Localization.h"
#include "os/services/device_info.h"
#include "os/ui/Window.h"

#include <utility>

std::shared_ptr<ZuTViewController> ZuTViewController::init_c(ZuTCommonParts* commonParts)
{
    auto root = std::make_shared<ZuTViewController>(Token{}, commonParts);
    root->initApp();
    return root;
}

ZuTViewController::ZuTViewController(Token, ZuTCommonParts* commonParts)
    : m_commonParts(commonParts)
{
    if (m_commonParts)
        m_commonParts->initIAP();
    m_firstViewLoad = true;
    m_hwPlatform = os::deviceMachineName();
    os::log("HW string is %s", m_hwPlatform.c_str());
    ZuTCommonParts::initFaceSettings();
}

ZuTViewController::~ZuTViewController()
{
    if (auto synthesis = this->synthesis(); synthesis && synthesis->delegate() == this)
        synthesis->setDelegate(nullptr);
    if (m_imgPicker)
        m_imgPicker->setDelegate(nullptr);
    for (os::ViewController* screen : std::initializer_list<os::ViewController*>{m_startVC.get(), m_iisVC.get(),
             m_snalVC.get(), m_editVC.get(), m_modVC.get(), m_galleryVC.get(), m_displayVC.get()}) {
        if (screen && screen->isViewLoaded())
            screen->view()->removeFromSuperview();
    }
    if (m_startVC)
        m_startVC->setDelegate(nullptr);
    if (m_iisVC)
        m_iisVC->setDelegate(nullptr);
    if (m_snalVC)
        m_snalVC->setDelegate(nullptr);
    if (m_editVC)
        m_editVC->setDelegate(nullptr);
    if (m_modVC)
        m_modVC->setDelegate(nullptr);
    if (m_galleryVC)
        m_galleryVC->setDelegate(nullptr);
    if (m_displayVC) {
        m_displayVC->terminateGL();
        m_displayVC->setDelegate(nullptr);
    }
    if (m_adView)
        m_adView->setDelegate(nullptr);
}

// ---- Start-up ---------------------------------------------------------------

void ZuTViewController::initApp()
{
    auto self = std::static_pointer_cast<ZuTViewController>(shared_from_this());
    os::detachThread(
        [self, work = os::beginPendingWork()]() mutable {
            self->initAppProc();
            // The root is let go on the main thread, where it lives.
            os::performOnMainThread([self = std::move(self)] {}, false);
            work.reset();
        },
        "start-up");
}

void ZuTViewController::initAppProc()
{
    m_seed = int32_t(os::now().unixTime());
    engine::engineSeed(uint32_t(m_seed.load()));
    runtime::resetEyeItems();
    runtime::initFaceLibrary();
    m_drillEyes = true;
    initSynthLocal();
    ZuTCommonParts::checkAppInstallation();
    ZuTCommonParts::initFacePartsItems();
    ZuTCommonParts::initVoices();
}

void ZuTViewController::initSynthLocal()
{
    std::lock_guard lock(m_synthesisMutex);
    if (m_synthesis)
        return;
    const std::string directory = LocalSynthesis::getTemporaryDirectory();
    os::log("tmpdir = %s", directory.c_str());
    os::Error error;
    auto synthesis = LocalSynthesis::initWithSavedDirectory(directory, &error);
    if (!synthesis) {
        os::logWarning("the face engine cannot start: %s", error.localizedDescription().c_str());
        m_synthesisStartError = std::move(error);
        return;
    }
    synthesis->setDelegate(this);
    auto parameter = synthesis->faceParameter();
    parameter->setIsDrillEyes(m_drillEyes);
    parameter->setExpandLevel(24);
    parameter->setBokashiLevel(96);
    parameter->setModelSize(512);
    parameter->setTextureSize(512);
    parameter->setY(10.0f);
    parameter->setScale(10.0f);
    synthesis->setUseAlertDialog(false);
    parameter->setIsFilterUsed(false);
    synthesis->setContourImageFact(1.0f);
    m_synthesis = std::move(synthesis);
}

std::shared_ptr<LocalSynthesis> ZuTViewController::synthesis() const
{
    std::lock_guard lock(m_synthesisMutex);
    return m_synthesis;
}

os::Error ZuTViewController::synthesisStartError() const
{
    std::lock_guard lock(m_synthesisMutex);
    return m_synthesisStartError;
}

// ---- View -------------------------------------------------------------------

void ZuTViewController::viewDidLoad()
{
    ZuTCommonParts::checkSystemVersion();
    initview();
    os::log("VIEW CONTROLLER VIEW DID LOAD");
    if (m_firstViewLoad) {
        m_firstViewLoad = false;
        showStart(0);
    }
}

void ZuTViewController::initview()
{
    if (!adsEnabled) {
        m_adBase.reset();
        m_adView.reset();
        return;
    }
    m_adBase = std::make_shared<os::View>(os::Rect{0, screenHeight - 50, 320, 50});
    const std::string bannerName = os::localizedString("banner image");
    os::log("banner file name = %s", bannerName.c_str());
    m_adApps = std::make_shared<os::Button>(os::Rect{0, 0, 320, 50});
    m_adApps->setImage(os::Image::named(bannerName), os::ControlState::Normal);
    m_adApps->setEnabled(true);
    m_adApps->addAction([this] { adAppsPressed(); }, os::ControlEvent::TouchUpInside);
    m_adBase->addSubview(m_adApps);
    m_adView = std::make_shared<AdkBannerView>();
    m_adView->setFrame({0, 0, 320, 50});
    m_adView->setAdUnitID(std::string(kAdUnitID));
    m_adView->setDelegate(this);
    m_adView->setRootViewController(this);
    m_adBase->addSubview(m_adView);
    view()->addSubview(m_adBase);
    m_adView->setHidden(true);
    m_adView->loadRequest(AdkRequest::request());
}

void ZuTViewController::bannerStep()
{
    if (adsEnabled) {
        if (m_adBase && m_adBase->superview() == view().get())
            view()->bringSubviewToFront(m_adBase.get());
        return;
    }
    if (m_adBase) {
        m_adBase->removeFromSuperview();
        m_adBase.reset();
    }
}

void ZuTViewController::adAppsPressed()
{
    os::log("ad apps pressed");
    ZuTCommonParts::openURL(app::kRuskwellStorePage);
}

void ZuTViewController::adViewDidReceiveAd(AdkBannerView& view)
{
    view.setHidden(false);
}

void ZuTViewController::adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error&)
{
    os::log("Failed to receive banner ad.");
    view.setHidden(true);
}

// ---- Activity ---------------------------------------------------------------

void ZuTViewController::procAfterSleep()
{
    // Ruskwell's full and Lite editions, and Quorvane; Tolvaric's state is
    // not passed on.
    const auto ruskwell = [] {
        return std::pair{siblingAppInstalled[kSiblingRuskwell], siblingAppInstalled[kSiblingRuskwellLite]};
    };
    const auto ruskwellBefore = ruskwell();
    const uint8_t quorvaneBefore = siblingAppInstalled[kSiblingQuorvane];
    ZuTCommonParts::checkAppInstallation();
    if (m_displayVC)
        m_displayVC->procAfterSleep();
    const bool changedQuorvane = siblingAppInstalled[kSiblingQuorvane] != quorvaneBefore;
    const bool changedRuskwell = ruskwell() != ruskwellBefore;
    if (!changedQuorvane && !changedRuskwell)
        return;
    if (m_startVC)
        m_startVC->installationStateChanged();
    if (m_displayVC)
        m_displayVC->installationStateChanged(changedQuorvane, changedRuskwell);
}

void ZuTViewController::procBeforeSleep()
{
    if (m_displayVC)
        m_displayVC->procBeforeSleep();
}
