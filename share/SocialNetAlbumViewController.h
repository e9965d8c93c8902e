#pragma once

#include "app/SlidingScreen.h"

#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <memory>
#include <string>

class SocialNetAlbumViewControllerDelegate {
public:
    virtual ~SocialNetAlbumViewControllerDelegate() = default;
    // The user chose a photo (its URL); the screen then slides out to the
    // left and sends ...BackNext.
    virtual void SocialNetAlbumViewControllerImageSelected(const std::string& url) = 0;
    // The user backs out (or the login failed); sent as the screen starts to
    // slide out to the right.
    virtual void SocialNetAlbumViewControllerBack() = 0;
    // The screen has slid out: the owner removes it.
    virtual void SocialNetAlbumViewControllerBackNext() = 0;
};

// The photo source of the social network's albums. The network's session,
// login and album browsing are not part of this version: the screen slides
// in from the right, says so in an alert, and goes back when the alert is
// dismissed (or its back button is pressed).
//
// The owner makes it with std::make_shared, sets its delegate and adds its
// view.
class SocialNetAlbumViewController : public app::SlidingScreen, public os::AlertViewDelegate {
public:
    ~SocialNetAlbumViewController() override;

    SocialNetAlbumViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SocialNetAlbumViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    void backPressed();
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

private:
    void showUnavailable();

    SocialNetAlbumViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Label> m_title, m_note;
    std::shared_ptr<os::Button> m_backButton;
    std::weak_ptr<os::AlertView> m_alert;
};
