/*
 * Builds the root controller, fills the shared tables on a start-up thread and follows the
 * application's sleep and wake. Construction is in two steps: the object is made first, and then
 * the thread is started with a share in it. The home screen comes with the first view load,
 * independently of that thread. On waking, the installed sibling applications are compared with
 * the state found earlier, and the screens hear of relevant differences.
 */
#include "app/shell/ZuTViewController.h"

#include "app/state/shared_state.h"
#include "engine/detect/random.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/item_textures.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/services/device_info.h"

#include <utility>

std::shared_ptr<ZuTViewController> ZuTViewController::init_c(ZuTCommonParts* commonParts)
{
    auto root = std::make_shared<ZuTViewController>(Token{}, commonParts);
    // Not done in the constructor, because shared_from_this() works only once a shared_ptr owns
    // the object.
    root->initApp();
    return root;
}

// Members are made in the order the header declares them, whatever the order here. m_faceMaking
// stands before the parts there, so it can be dereferenced for them.
ZuTViewController::ZuTViewController(Token, ZuTCommonParts* commonParts)
    : m_banner(*this)
    , m_screens(*this, m_banner, commonParts,
          {.start = &m_messages,
              .chooser = &m_photoIntake,
              .album = &m_photoIntake,
              .gallery = &m_messages,
              .mod = &m_faceSteps,
              .editor = &m_faceSteps,
              .display = &m_messages})
    , m_messages(m_screens, m_banner, *m_faceMaking)
    , m_photoIntake(*this, m_screens, *m_faceMaking)
    , m_faceSteps(*this, m_screens, m_messages, m_photoIntake, *m_faceMaking)
{
    if (commonParts)
        commonParts->store().initIAP();
    m_firstViewLoad = true;
    m_hwPlatform = os::deviceMachineName();
    os::logDebug("HW string is %s", m_hwPlatform.c_str());
    m_faceMaking->setFaceOnDisplay(app::SavedFaces::initFaceSettings());
}

// ---- Start-up ---------------------------------------------------------------

void ZuTViewController::initApp()
{
    auto self = std::static_pointer_cast<ZuTViewController>(shared_from_this());
    // The pending-work token is taken on the calling thread, before the new one runs, so a wait
    // for pending work cannot slip through in between.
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
    SynthesisStarter& starter = m_faceMaking->starter();
    starter.setSeed(int32_t(os::now().unixTime()));
    // Read back from the starter, so the engine runs on the same seed that seed() reports.
    engine::engineSeed(uint32_t(starter.seed()));
    runtime::resetEyeItems();
    runtime::initFaceLibrary();
    starter.setDrillEyes(true);
    initSynthLocal();
    app::SiblingApps::checkAppInstallation();
    app::ItemCatalog::initFacePartsItems();
    ZuTCommonParts::initVoices();
}

// ---- View -------------------------------------------------------------------

void ZuTViewController::viewDidLoad()
{
    ZuTCommonParts::checkSystemVersion();
    m_banner.initview();
    os::logDebug("VIEW CONTROLLER VIEW DID LOAD");
    // A later load of the view sets up the banner again but does not bring the home screen back.
    if (m_firstViewLoad) {
        m_firstViewLoad = false;
        m_screens.showStart(0);
    }
}

// ---- Activity ---------------------------------------------------------------

void ZuTViewController::procAfterSleep()
{
    // Ruskwell's full and Lite editions, and Quorvane; Tolvaric's state is
    // not passed on.
    const auto ruskwell = [] {
        return std::pair{siblingAppInstalled[kSiblingRuskwell], siblingAppInstalled[kSiblingRuskwellLite]};
    };
    // Copies, because the check below overwrites the table they come from. Both editions are
    // compared as a pair, so changing Lite for full, {0, 1} to {1, 0}, counts as a change.
    const auto ruskwellBefore = ruskwell();
    const uint8_t quorvaneBefore = siblingAppInstalled[kSiblingQuorvane];
    app::SiblingApps::checkAppInstallation();
    const auto& display = m_screens.displayViewController();
    // Comes before the early return, since the display must resume on every wake, whether or not
    // an installation changed.
    if (display)
        display->procAfterSleep();
    const bool changedQuorvane = siblingAppInstalled[kSiblingQuorvane] != quorvaneBefore;
    const bool changedRuskwell = ruskwell() != ruskwellBefore;
    if (!changedQuorvane && !changedRuskwell)
        return;
    if (const auto& start = m_screens.startViewController())
        start->installationStateChanged();
    if (display)
        display->picker().installationStateChanged(changedQuorvane, changedRuskwell);
}

void ZuTViewController::procBeforeSleep()
{
    if (const auto& display = m_screens.displayViewController())
        display->procBeforeSleep();
}
