#pragma once

#include "app/kit/ScreenSlide.h"
#include "app/screens/HomeFooter.h"
#include "app/screens/HomeInfo.h"
#include "app/screens/HomePresent.h"
#include "app/screens/HomeSpiritsCounter.h"
#include "app/screens/HomeSpiritsStore.h"
#include "app/state/ZuTCommonParts.h"
#include "os/ui/ViewController.h"

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"

#include <memory>
#include <string>
#include <vector>

class ZuTStartViewControllerDelegate {
public:
    virtual ~ZuTStartViewControllerDelegate() = default;
    // The start button (make a new face), with the strip's scroll offset;
    // the screen slides out to the left, then ...Next.
    virtual void ZuTStartViewControllerStartPressed(os::Point scrollOffset) = 0;
    virtual void ZuTStartViewControllerStartPressedNext() = 0;
    // The newest face's thumbnail (open the gallery); slides out likewise.
    virtual void ZuTStartViewControllerThumbIconPressed() = 0;
    virtual void ZuTStartViewControllerThumbIconPressedNext() = 0;
};

// The home screen: the start button, the newest saved face's thumbnail
// (opens the gallery) and the sibling row (HomeFooter), the info screen
// (HomeInfo), the spirits counter with its add button (HomeSpiritsCounter)
// which opens the spirits store (HomeSpiritsStore), and the hourly present
// (HomePresent). The first time, an alert explains what spirits are for.
class ZuTStartViewController : public os::ViewController {
public:
    // modelNum faces of `modelTable` (the saved-face table, the sample face
    // first). animationMode: 0 in place, 1 arrives from the left, 2 from the
    // right.
    ZuTStartViewController(int modelNum, std::vector<std::string> modelTable, int animationMode);

    ZuTStartViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTStartViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The shared store object (not owned: it lives for the process).
    ZuTCommonParts* commonParts() const { return m_spiritsStore.commonParts(); }
    void setCommonParts(ZuTCommonParts* commonParts) { m_spiritsStore.setCommonParts(commonParts); }

    os::Layout layout() override;
    void viewDidLoad() override;

    // A sibling was installed or removed.
    void installationStateChanged();
    // The spirits counter after a purchase.
    void reloadNumbers() { m_counter.update(); }

    void startButtonPressed();
    void thumbIconButtonPressed();
    void btInfoPressed() { m_info.show(); }
    void changeCountAddButtonPressed() { showGetBlood(); }
    // Opens the spirits store once the store's products are known; else
    // asks the store for them and opens it when they come.
    void showGetBlood() { m_spiritsStore.open(); }

    // The parts, for tests.
    const HomePresent& present() const { return m_present; }
    const HomeFooter& footer() const { return m_footer; }
    const HomeSpiritsCounter& counter() const { return m_counter; }
    const HomeInfo& info() const { return m_info; }
    const HomeSpiritsStore& spiritsStore() const { return m_spiritsStore; }

private:
    void initView();

    app::ScreenSlide m_slide{*this};
    ZuTStartViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Button> m_startButton, m_infoButton;
    std::shared_ptr<os::ImageView> m_largeIcon;
    HomeSpiritsCounter m_counter;
    HomePresent m_present;
    HomeFooter m_footer;
    HomeInfo m_info;
    HomeSpiritsStore m_spiritsStore;
    int m_animationMode;
};
