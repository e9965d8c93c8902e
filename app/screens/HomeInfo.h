#pragma once

// The home screen's info screen: the info button turns it over the home
// screen and its back button turns it back; while it shows, its sibling
// marks follow installations. A part the home screen holds. Main thread.

#include "app/screens/ZuTInfoViewController.h"

#include "os/ui/ViewController.h"

#include <memory>

class HomeInfo : public ZuTInfoViewControllerDelegate {
public:
    // `host` is the home screen, which presents the info screen.
    explicit HomeInfo(os::ViewController& host)
        : m_host(host)
    {
    }
    ~HomeInfo() override;
    HomeInfo(const HomeInfo&) = delete;
    HomeInfo& operator=(const HomeInfo&) = delete;

    // Turns the info screen over the home screen (once while it shows).
    void show();
    // A sibling was installed or removed: the info screen's marks follow.
    void siblingsChanged();

    ZuTInfoViewController* screen() const { return m_infoVC.get(); }
    bool displaying() const { return m_displaying; }

    void ZuTInfoViewControllerBack() override;

private:
    os::ViewController& m_host;
    std::shared_ptr<ZuTInfoViewController> m_infoVC;
    bool m_displaying = false;
};
