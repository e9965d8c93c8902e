#include "app/shell/RootScreens.h"

#include "os/core/RunLoop.h"
#include "os/data/Localization.h"

namespace {

// Removes the screen's view and clears the field; nothing without one. The
// screen itself goes on the main loop's next pass: the message that removes
// it may come from inside one of its own member functions.
template<class Screen>
void removeScreen(std::shared_ptr<Screen>& screen)
{
    if (!screen)
        return;
    if (screen->isViewLoaded())
        screen->view()->removeFromSuperview();
    screen->setDelegate(nullptr);
    os::RunLoop::main()->perform([going = std::move(screen)] {});
}

}

RootScreens::RootScreens(ZuTCommonParts* commonParts)
    : m_commonParts(commonParts)
{
}

RootScreens::~RootScreens()
{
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
}

bool RootScreens::isOnScreen(os::ViewController* screen)
{
    return screen && screen->isViewLoaded() && screen->view()->superview() == view().get();
}

void RootScreens::placeScreen(const std::shared_ptr<os::ViewController>& screen, os::ViewController* below)
{
    const auto& shown = screen->view();
    if (isOnScreen(below))
        view()->insertSubviewBelow(shown, below->view().get());
    else
        view()->addSubview(shown);
}

void RootScreens::showFailureAlert(const char* messageKey)
{
    showFailureMessage(os::localizedString(messageKey));
}

void RootScreens::showFailureMessage(const std::string& message)
{
    auto alert = std::make_shared<os::AlertView>("", message, this, os::localizedString("OK"));
    alert->setTag(FailureAlertTag);
    alert->show();
}

void RootScreens::showStart(int animationMode)
{
    if (!m_startVC) {
        m_startVC = std::make_shared<ZuTStartViewController>(
            ZuTCommonParts::getModelNum(), ZuTCommonParts::savedFaceTable(), animationMode);
        m_startVC->setDelegate(this);
        m_startVC->setCommonParts(m_commonParts);
    }
    placeScreen(m_startVC, m_displayVC.get());
    bannerStep();
}

void RootScreens::dismissStart()
{
    removeScreen(m_startVC);
}

void RootScreens::showGallery()
{
    if (!m_galleryVC) {
        m_galleryVC =
            std::make_shared<ZuTGalleryViewController>(ZuTCommonParts::getModelNum(), ZuTCommonParts::savedFaceTable());
        m_galleryVC->setDelegate(this);
    }
    placeScreen(m_galleryVC, m_displayVC.get());
    bannerStep();
}

void RootScreens::dismissGallery()
{
    removeScreen(m_galleryVC);
}

void RootScreens::showImageInputSelect(int animationMode)
{
    // A chooser still sliding out (the album's login failed at once) is
    // replaced: its end no longer reaches the root.
    if (m_iisVC && m_iisVC->isLeaving())
        removeScreen(m_iisVC);
    if (!m_iisVC) {
        m_iisVC = std::make_shared<ZuTImageInputSelectViewController>(animationMode);
        m_iisVC->setDelegate(this);
    }
    view()->addSubview(m_iisVC->view());
    bannerStep();
}

void RootScreens::dismissImageInputSelect()
{
    removeScreen(m_iisVC);
}

void RootScreens::showFBAL()
{
    if (m_snalVC && m_snalVC->isLeaving())
        removeScreen(m_snalVC);
    if (!m_snalVC) {
        m_snalVC = std::make_shared<SocialNetAlbumViewController>();
        m_snalVC->setDelegate(this);
    }
    view()->addSubview(m_snalVC->view());
}

void RootScreens::dismissFBAL()
{
    removeScreen(m_snalVC);
}

void RootScreens::showMod(std::shared_ptr<os::Image> image, const runtime::FacePartPositions& positions)
{
    if (!m_modVC) {
        m_modVC = std::make_shared<ZuTModViewController>();
        m_modVC->setDelegate(this);
    }
    m_modVC->init_c(std::move(image),
        {positions.rightEyeX, positions.rightEyeY, positions.leftEyeX, positions.leftEyeY, positions.mouthX,
            positions.mouthY});
    view()->addSubview(m_modVC->view());
}

void RootScreens::dismissMod()
{
    removeScreen(m_modVC);
}

void RootScreens::dismissEdit()
{
    removeScreen(m_editVC);
}

void RootScreens::dismissDispView()
{
    if (m_displayVC)
        m_displayVC->terminateGL();
    removeScreen(m_displayVC);
}

void RootScreens::putWallView()
{
    const os::View* modView = m_modVC && m_modVC->isViewLoaded() ? m_modVC->view().get() : nullptr;
    m_curtain.put(*view(), modView);
}
