#pragma once

#include "app/kit/SlidingScreen.h"

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <memory>

class ZuTInfoViewControllerDelegate {
public:
    virtual ~ZuTInfoViewControllerDelegate() = default;
    // The back button: the owner takes the screen away.
    virtual void ZuTInfoViewControllerBack() = 0;
};

// The information screen: what the application is, the maker's pages on
// the social network and the microblog, and the sibling applications with
// marks for those installed.
class ZuTInfoViewController : public app::SlidingScreen {
public:
    ZuTInfoViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTInfoViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Shows which siblings are installed.
    void updateIconStatus();

    void backPressed();
    void socialNetPredded();
    void microblogPressed();
    void iconRSPressed();
    void iconQVPressed();
    void iconTZPressed();

    os::ImageView* installedMarkRS() const { return m_iconRSRed.get(); }
    os::ImageView* installedMarkQV() const { return m_iconQVRed.get(); }
    os::ImageView* installedMarkTZ() const { return m_iconTZRed.get(); }
    os::ImageView* getBadgeRS() const { return m_rsgetImg.get(); }
    os::ImageView* getBadgeQV() const { return m_qvgetImg.get(); }
    os::ImageView* getBadgeTZ() const { return m_tzgetImg.get(); }

private:
    ZuTInfoViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Label> m_title, m_about, m_siblingsCaption;
    std::shared_ptr<os::Button> m_backButton, m_socialNetButton, m_microblogButton;
    std::shared_ptr<os::Button> m_iconRS, m_iconQV, m_iconTZ;
    std::shared_ptr<os::ImageView> m_iconRSRed, m_iconQVRed, m_iconTZRed;
    std::shared_ptr<os::ImageView> m_qvgetImg, m_rsgetImg, m_tzgetImg;
};
