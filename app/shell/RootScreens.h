#pragma once

// The root's screens: it creates each main screen when it is wanted, places
// its view in the root view and removes it when the screen's departure has
// ended. Every screen is a view controller whose view is a subview of the
// root's view; there is no navigation stack. Also the alerts of the root's
// own failures, and the busy curtain (BusyCurtain) over the screens: put up
// when a detection starts, faded out over the point editor, faded in again
// for the synthesis (which takes the editor away) and removed when the
// display opens the face or the user goes back. Main thread.
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootBanner.

#include "app/screens/EditViewController.h"
#include "app/screens/ZuTImageInputSelectViewController.h"
#include "app/screens/ZuTModViewController.h"
#include "app/screens/ZuTStartViewController.h"
#include "app/shell/BusyCurtain.h"
#include "app/shell/RootBanner.h"
#include "app/state/ZuTCommonParts.h"
#include "display/ZuTDisplayViewController.h"
#include "display/ZuTGalleryViewController.h"
#include "runtime/platform/face_player.h"
#include "share/SocialNetAlbumViewController.h"

#include "os/ui/AlertView.h"

#include <memory>
#include <string>

class RootScreens : public RootBanner,
                    public ZuTStartViewControllerDelegate,
                    public ZuTImageInputSelectDelegate,
                    public SocialNetAlbumViewControllerDelegate,
                    public ZuTGalleryViewControllerDelegate,
                    public ZuTModViewControllerDelegate,
                    public os::AlertViewDelegate {
public:
    // Alerts of the root's own failures; dismissing them changes nothing.
    static constexpr int FailureAlertTag = 2;

    // `commonParts` is not owned; it lives for the process.
    explicit RootScreens(ZuTCommonParts* commonParts);
    ~RootScreens() override;

    ZuTCommonParts* commonParts() const { return m_commonParts; }

    // Modes: 0 in place, 1 the home slides in from the left; the chooser
    // slides in from the right (1) or the left (2). A screen that exists is
    // not made again: its view is added again. The home screen and the
    // gallery go below the display when that is on screen.
    void showStart(int animationMode);
    void showStartResume(int animationMode) { showStart(animationMode); }
    void dismissStart();
    void showGallery();
    void dismissGallery();
    void showImageInputSelect(int animationMode);
    void dismissImageInputSelect();
    void showFBAL();
    void dismissFBAL();
    void showMod(std::shared_ptr<os::Image> image, const runtime::FacePartPositions& positions);
    void dismissMod();
    void dismissEdit();
    void dismissDispView();

    const std::shared_ptr<ZuTStartViewController>& startViewController() const { return m_startVC; }
    const std::shared_ptr<ZuTImageInputSelectViewController>& imageInputSelectViewController() const { return m_iisVC; }
    const std::shared_ptr<SocialNetAlbumViewController>& albumViewController() const { return m_snalVC; }
    const std::shared_ptr<EditViewController>& editViewController() const { return m_editVC; }
    const std::shared_ptr<ZuTModViewController>& modViewController() const { return m_modVC; }
    const std::shared_ptr<ZuTGalleryViewController>& galleryViewController() const { return m_galleryVC; }
    const std::shared_ptr<ZuTDisplayViewController>& displayViewController() const { return m_displayVC; }

    const BusyCurtain& curtain() const { return m_curtain; }
    // Puts the curtain just below the re-create screen when that is on
    // screen, else on top; nothing when it is up.
    void putWallView();

protected:
    // Adds `screen`'s view below `below` when that is on screen, else on top.
    void placeScreen(const std::shared_ptr<os::ViewController>& screen, os::ViewController* below);
    // Whether `screen`'s view is a subview of the root view.
    bool isOnScreen(os::ViewController* screen);
    // An alert of the root's own failures with `message` (a text key), or
    // with a message made already (storage failures name their cause).
    void showFailureAlert(const char* messageKey);
    void showFailureMessage(const std::string& message);

    ZuTCommonParts* m_commonParts = nullptr;
    std::shared_ptr<ZuTStartViewController> m_startVC;
    std::shared_ptr<ZuTImageInputSelectViewController> m_iisVC;
    std::shared_ptr<SocialNetAlbumViewController> m_snalVC;
    std::shared_ptr<EditViewController> m_editVC;
    std::shared_ptr<ZuTModViewController> m_modVC;
    std::shared_ptr<ZuTGalleryViewController> m_galleryVC;
    std::shared_ptr<ZuTDisplayViewController> m_displayVC;
    BusyCurtain m_curtain;
};
