#pragma once

#include "app/kit/ScreenSlide.h"
#include "app/screens/SiblingRow.h"
#include "os/ui/ViewController.h"

#include "os/ui/Button.h"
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
class ZuTInfoViewController : public os::ViewController {
public:
    ZuTInfoViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTInfoViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Shows which siblings are installed.
    void updateIconStatus() { m_siblings.update(); }

    void backPressed();
    void socialNetPredded();
    void microblogPressed();

    const SiblingRow& siblings() const { return m_siblings; }

private:
    app::ScreenSlide m_slide{*this};
    ZuTInfoViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Label> m_title, m_about, m_siblingsCaption;
    std::shared_ptr<os::Button> m_backButton, m_socialNetButton, m_microblogButton;
    SiblingRow m_siblings;
};
