#pragma once

#include "share/SocialNetAlbumLists.h"
#include "share/SocialNetAlbumLoading.h"

#include "app/kit/ScreenSlide.h"
#include "os/ui/ViewController.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <memory>

class SocialNetAlbumViewControllerDelegate {
public:
    virtual ~SocialNetAlbumViewControllerDelegate() = default;
    // The user chose a photo: its full-size URL. The screen then slides out
    // to the left and sends ...BackNext.
    virtual void SocialNetAlbumViewControllerImageSelected(const std::string& url) = 0;
    // The user backed out of the album list (the screen slides out to the
    // right) or the login failed (to the left).
    virtual void SocialNetAlbumViewControllerBack() = 0;
    // The screen has slid out: the owner removes it.
    virtual void SocialNetAlbumViewControllerBackNext() = 0;
};

// The photo source of the social network's albums. On opening it slides in
// from the right; its loading (SocialNetAlbumLoading) logs in and reads the
// albums while a spinner turns. Each album with a photo gets a row in its
// lists (SocialNetAlbumLists); a row opens the album's grid of thumbnails; a
// thumbnail hands its photo's URL to the owner.
//
// Leaving (a photo chosen, back from the album list, login failed) stops
// both parts: every later answer, row, cover, spinner change and thumbnail
// is dropped, and when the screen goes its pending requests are cut off
// from it.
//
// The owner makes it with std::make_shared, sets its delegate and adds its
// view. Main thread only.
class SocialNetAlbumViewController : public os::ViewController {
public:
    SocialNetAlbumViewController();

    SocialNetAlbumViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SocialNetAlbumViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Whether one of its ways out was taken: such a screen is not shown
    // again.
    bool isLeaving() const { return m_slide.isLeaving(); }

    // Actions.
    void backPressed();
    void photoSelected(int slot);

    // What the screen shows and knows, for its owner's tests and scripts.
    const SocialNetAlbumLoading& loading() const { return m_loading; }
    SocialNetAlbumLists& lists() { return m_lists; }
    const std::shared_ptr<os::ActivityIndicatorView>& indicatorView() const { return m_indicatorView; }

private:
    void showSpinner();
    void removeSpinner();
    // The screen is leaving: nothing loads or changes any more.
    void terminate();
    void loginFailed(bool cancelled);

    app::ScreenSlide m_slide{*this};
    SocialNetAlbumViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Label> m_title;
    std::shared_ptr<os::Button> m_mainBackButton;
    std::shared_ptr<os::ActivityIndicatorView> m_indicatorView;
    SocialNetAlbumLoading m_loading;
    SocialNetAlbumLists m_lists;
};
