/*
 * Makes each screen on demand, stacks its view in the root view and tears it down on dismissal. A
 * show method mostly reuses the screen its field still holds, so constructor arguments such as the
 * animation mode count only when the field is empty; a dismiss method empties the field through
 * removeScreen. Stacking order matters: an outgoing screen can stay above the incoming one until
 * its departure ends. The busy curtain shares the same root view and is handled where the editor
 * and the display are shown.
 */
#include "app/shell/RootScreens.h"

#include "app/state/shared_state.h"

#include "os/core/RunLoop.h"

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
    // The move empties the field at once, so a show call made right after this builds a new
    // screen, while the task keeps the old one alive until the main loop has run it.
    os::RunLoop::main()->perform([going = std::move(screen)] {});
}

// Whether `screen`'s view is a subview of `root`'s view.
bool isOnScreen(os::ViewController& root, os::ViewController* screen)
{
    return screen && screen->isViewLoaded() && screen->view()->superview() == root.view().get();
}

}

RootScreens::RootScreens(os::ViewController& root, RootBanner& banner, ZuTCommonParts* commonParts, Listeners listeners)
    : m_root(root)
    , m_banner(banner)
    , m_commonParts(commonParts)
    , m_listeners(listeners)
{
}

RootScreens::~RootScreens()
{
    // The views leave at once here, without the deferral of removeScreen.
    for (os::ViewController* screen : std::initializer_list<os::ViewController*>{m_startVC.get(), m_iisVC.get(),
             m_snalVC.get(), m_editVC.get(), m_modVC.get(), m_galleryVC.get(), m_displayVC.get()}) {
        if (screen && screen->isViewLoaded())
            screen->view()->removeFromSuperview();
    }
    // The accessors hand out shared pointers, so a screen may outlive this object; without its
    // delegate it can no longer call the listeners.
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
        m_displayVC->stage().terminateGL();
        m_displayVC->setDelegate(nullptr);
    }
}

void RootScreens::placeScreen(const std::shared_ptr<os::ViewController>& screen, os::ViewController* below)
{
    const auto& shown = screen->view();
    // A null `below`, or one whose view is not in the root view, fails this test and the screen
    // goes on top, so callers may pass an empty field's pointer.
    if (isOnScreen(m_root, below))
        m_root.view()->insertSubviewBelow(shown, below->view().get());
    else
        m_root.view()->addSubview(shown);
}

void RootScreens::showStart(int animationMode)
{
    if (!m_startVC) {
        m_startVC = std::make_shared<ZuTStartViewController>(
            app::SavedFaces::getModelNum(), app::SavedFaces::savedFaceTable(), animationMode);
        m_startVC->setDelegate(m_listeners.start);
        m_startVC->setCommonParts(m_commonParts);
    }
    // Below the display, the home screen is uncovered as the display fades out.
    placeScreen(m_startVC, m_displayVC.get());
    m_banner.bannerStep();
}

void RootScreens::dismissStart()
{
    removeScreen(m_startVC);
}

void RootScreens::showGallery()
{
    if (!m_galleryVC) {
        m_galleryVC = std::make_shared<ZuTGalleryViewController>(
            app::SavedFaces::getModelNum(), app::SavedFaces::savedFaceTable());
        m_galleryVC->setDelegate(m_listeners.gallery);
    }
    placeScreen(m_galleryVC, m_displayVC.get());
    m_banner.bannerStep();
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
    // A chooser removed just above has left the field null, so this same branch makes its
    // replacement.
    if (!m_iisVC) {
        m_iisVC = std::make_shared<ZuTImageInputSelectViewController>(animationMode);
        m_iisVC->setDelegate(m_listeners.chooser);
    }
    m_root.view()->addSubview(m_iisVC->view());
    m_banner.bannerStep();
}

void RootScreens::dismissImageInputSelect()
{
    removeScreen(m_iisVC);
}

void RootScreens::showFBAL()
{
    // As with the chooser, an album on its way out is replaced instead of being added again.
    if (m_snalVC && m_snalVC->isLeaving())
        removeScreen(m_snalVC);
    if (!m_snalVC) {
        m_snalVC = std::make_shared<SocialNetAlbumViewController>();
        m_snalVC->setDelegate(m_listeners.album);
    }
    m_root.view()->addSubview(m_snalVC->view());
}

void RootScreens::dismissFBAL()
{
    removeScreen(m_snalVC);
}

void RootScreens::showMod(std::shared_ptr<os::Image> image, const runtime::FacePartPositions& positions)
{
    if (!m_modVC) {
        m_modVC = std::make_shared<ZuTModViewController>();
        m_modVC->setDelegate(m_listeners.mod);
    }
    // Runs on every call, so a re-create screen that already exists also gets the new photo and
    // points. The order is right eye, left eye, mouth, each as x then y.
    m_modVC->init_c(std::move(image),
        {positions.rightEyeX, positions.rightEyeY, positions.leftEyeX, positions.leftEyeY, positions.mouthX,
            positions.mouthY});
    m_root.view()->addSubview(m_modVC->view());
}

void RootScreens::dismissMod()
{
    removeScreen(m_modVC);
}

void RootScreens::showEdit(std::shared_ptr<os::Image> image, std::optional<std::array<float, 6>> points, int mode)
{
    // An editor is never reused: the old one is dropped first, so no earlier points or image carry
    // over.
    dismissEdit();
    m_editVC = std::make_shared<EditViewController>();
    const auto& root = m_root.view();
    // The editor goes in under the curtain before the fade starts, so the fade reveals the editor
    // and not the screen behind it.
    if (m_curtain.isShownIn(*root)) {
        root->insertSubviewBelow(m_editVC->view(), m_curtain.view().get());
        m_curtain.fadeOut();
    } else {
        root->addSubview(m_editVC->view());
    }
    m_editVC->setDelegate(m_listeners.editor);
    m_editVC->setImage(std::move(image), points, mode);
}

void RootScreens::dismissEdit()
{
    removeScreen(m_editVC);
}

void RootScreens::displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode)
{
    // The path and `fresh` reach the display only through its constructor. To open another face,
    // the earlier display must have been dismissed first.
    if (!m_displayVC) {
        std::shared_ptr<os::View> banner = adsEnabled && m_root.isViewLoaded() ? m_banner.adBase() : nullptr;
        m_displayVC = std::make_shared<ZuTDisplayViewController>(facePath, m_commonParts, banner, fresh, animationMode);
        m_displayVC->setDelegate(m_listeners.display);
    }
    // A face just made goes on top of everything, and only then is the curtain taken away; the
    // placement below is for saved faces.
    if (fresh) {
        m_root.view()->addSubview(m_displayVC->view());
        m_curtain.removeCaption();
        m_curtain.remove();
        return;
    }
    // The gallery is preferred as the screen to slide under; otherwise the re-create screen is
    // tried, and if that is not on screen either, placeScreen adds the display on top. The cast
    // gives both arms of the conditional one pointer type.
    const bool galleryShown = m_galleryVC && m_galleryVC->isViewLoaded() && m_galleryVC->view()->superview();
    placeScreen(m_displayVC, galleryShown ? static_cast<os::ViewController*>(m_galleryVC.get()) : m_modVC.get());
}

void RootScreens::dismissDispView()
{
    // GL must end before removeScreen, which leaves m_displayVC null.
    if (m_displayVC)
        m_displayVC->stage().terminateGL();
    removeScreen(m_displayVC);
}

void RootScreens::putWallView()
{
    const os::View* modView = m_modVC && m_modVC->isViewLoaded() ? m_modVC->view().get() : nullptr;
    m_curtain.put(*m_root.view(), modView);
}
