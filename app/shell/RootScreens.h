#pragma once

// The root's screens: it creates each main screen when it is wanted, places
// its view in the root view and removes it when the screen's departure has
// ended. Every screen is a view controller whose view is a subview of the
// root's view; there is no navigation stack. Also the busy curtain
// (BusyCurtain) over the screens: put up when a detection starts, faded out
// over the point editor, faded in again for the synthesis (which takes the
// editor away) and removed when the display opens the face or the user goes
// back. Main thread.
//
// A part the root controller holds (ZuTViewController.h lists them). Each
// screen it makes is given its delegate from the listeners named where the
// part is made.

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

#include <array>
#include <memory>
#include <optional>
#include <string>

class RootScreens {
public:
    // The screens' delegates; not owned, they outlive the part.
    struct Listeners {
        ZuTStartViewControllerDelegate* start = nullptr;
        ZuTImageInputSelectDelegate* chooser = nullptr;
        SocialNetAlbumViewControllerDelegate* album = nullptr;
        ZuTGalleryViewControllerDelegate* gallery = nullptr;
        ZuTModViewControllerDelegate* mod = nullptr;
        EditViewControllerDelegate* editor = nullptr;
        ZuTDisplayViewControllerDelegate* display = nullptr;
    };

    // `root` holds the part; `commonParts` is not owned, it lives for the
    // process.
    RootScreens(os::ViewController& root, RootBanner& banner, ZuTCommonParts* commonParts, Listeners listeners);
    ~RootScreens();
    RootScreens(const RootScreens&) = delete;
    RootScreens& operator=(const RootScreens&) = delete;

    // Modes: 0 in place, 1 the home slides in from the left; the chooser
    // slides in from the right (1) or the left (2). A screen that exists is
    // not made again: its view is added again. The home screen and the
    // gallery go below the display when that is on screen.
    void showStart(int animationMode);
    void dismissStart();
    void showGallery();
    void dismissGallery();
    void showImageInputSelect(int animationMode);
    void dismissImageInputSelect();
    void showFBAL();
    void dismissFBAL();
    void showMod(std::shared_ptr<os::Image> image, const runtime::FacePartPositions& positions);
    void dismissMod();
    // A new point editor on `image` with the points to place (`mode` 1 when
    // no face was found), under the curtain, which then fades out.
    void showEdit(std::shared_ptr<os::Image> image, std::optional<std::array<float, 6>> points, int mode);
    void dismissEdit();
    // The display on the face at `facePath` (without extension); `fresh`
    // when it was just made, which takes the curtain away. A saved face goes
    // below the gallery or the re-create screen.
    void displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode);
    void dismissDispView();

    const std::shared_ptr<ZuTStartViewController>& startViewController() const { return m_startVC; }
    const std::shared_ptr<ZuTImageInputSelectViewController>& imageInputSelectViewController() const { return m_iisVC; }
    const std::shared_ptr<SocialNetAlbumViewController>& albumViewController() const { return m_snalVC; }
    const std::shared_ptr<EditViewController>& editViewController() const { return m_editVC; }
    const std::shared_ptr<ZuTModViewController>& modViewController() const { return m_modVC; }
    const std::shared_ptr<ZuTGalleryViewController>& galleryViewController() const { return m_galleryVC; }
    const std::shared_ptr<ZuTDisplayViewController>& displayViewController() const { return m_displayVC; }

    BusyCurtain& curtain() { return m_curtain; }
    // Puts the curtain just below the re-create screen when that is on
    // screen, else on top; nothing when it is up.
    void putWallView();

private:
    // Adds `screen`'s view below `below` when that is on screen, else on top.
    void placeScreen(const std::shared_ptr<os::ViewController>& screen, os::ViewController* below);

    os::ViewController& m_root;
    RootBanner& m_banner;
    ZuTCommonParts* m_commonParts = nullptr;
    Listeners m_listeners;
    std::shared_ptr<ZuTStartViewController> m_startVC;
    std::shared_ptr<ZuTImageInputSelectViewController> m_iisVC;
    std::shared_ptr<SocialNetAlbumViewController> m_snalVC;
    std::shared_ptr<EditViewController> m_editVC;
    std::shared_ptr<ZuTModViewController> m_modVC;
    std::shared_ptr<ZuTGalleryViewController> m_galleryVC;
    std::shared_ptr<ZuTDisplayViewController> m_displayVC;
    BusyCurtain m_curtain;
};
