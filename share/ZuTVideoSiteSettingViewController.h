#pragma once

// The video site's settings screen, shown over the movie share screen from
// its setting button while the video site is signed in: whether uploaded
// movies are private (segment 0) or public (segment 1), and signing out.
// It fades in and out in 0.3 s; Back reports the chosen segment, a
// confirmed log-out reports the log-out.

#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/ViewController.h"

#include <memory>

class ZuTVideoSiteSettingDelegate {
public:
    virtual ~ZuTVideoSiteSettingDelegate() = default;
    virtual void ZuTVideoSiteSettingDone(int publicSegValue) = 0;
    // Declared for the protocol; the screen never sends it.
    virtual void ZuTVideoSiteSettingCancel() { }
    virtual void ZuTVideoSiteSettingLogout() = 0;
};

class ZuTVideoSiteSettingViewController : public os::ViewController, public os::AlertViewDelegate {
public:
    static constexpr double FadeDuration = 0.3;
    enum AlertTag { LogoutAlert = 0 };

    explicit ZuTVideoSiteSettingViewController(int publicSegValue);
    ~ZuTVideoSiteSettingViewController() override;

    ZuTVideoSiteSettingDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTVideoSiteSettingDelegate* delegate) { m_delegate = delegate; }
    int publicSegValue() const { return m_publicSegValue; }
    const std::shared_ptr<os::SegmentedControl>& publicseg() const { return m_publicseg; }

    os::Layout layout() override;
    void viewDidLoad() override;

    void backPressed();
    void logoutPressed();
    void publicSegChanged();
    void alertViewClickedButtonAtIndex(os::AlertView& alertView, int buttonIndex) override;

private:
    void fadeOutThen(void (ZuTVideoSiteSettingViewController::*next)());
    void backPressedNext();
    void logoutPressedNextNext();

    ZuTVideoSiteSettingDelegate* m_delegate = nullptr;
    int m_publicSegValue = 0;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Button> m_backbtn;
    std::shared_ptr<os::Label> m_toptitle;
    std::shared_ptr<os::Label> m_publiclabel;
    std::shared_ptr<os::SegmentedControl> m_publicseg;
    std::shared_ptr<os::Button> m_logoutBtn;
    std::weak_ptr<os::AlertView> m_alert;
};
