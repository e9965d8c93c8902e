#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <memory>

// What the install-request panel tells its owner once it has faded away.
class ZuTAppInstallReqDelegate {
public:
    virtual ~ZuTAppInstallReqDelegate() = default;
    // The download button; `appIndex` as the panel was made with.
    virtual void ZuTAppInstallReqOK(int appIndex) = 0;
    // The close button.
    virtual void ZuTAppInstallReqClose() = 0;
};

// A panel over the dimmed screen that asks the user to download a sibling
// application (Ruskwell for app index 0, Quorvane for any other) and lists
// what installing it brings: a larger hourly bonus, a special item, spirits
// (only in the edition without unlimited spirits) and coins. It fades in
// over 0.3 s; either button fades it out the same way and then tells the
// delegate. Texts and the advertisement follow isJapanese.
class ZuTAppInstallReqViewController : public os::ViewController {
public:
    static constexpr double FadeDuration = 0.3;

    explicit ZuTAppInstallReqViewController(int appIndex);

    ZuTAppInstallReqDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTAppInstallReqDelegate* delegate) { m_delegate = delegate; }
    int appIndex() const { return m_appIndex; }

    os::Layout layout() override;
    void viewDidLoad() override;

    void okPressed();
    void closePressed();

    const os::Label& promoLabel() const { return *m_promoLabel; }
    const os::View& virusRow() const { return *m_virusLabel; }
    os::Rect coinRowFrame() const { return m_coinLabel->frame(); }

private:
    void initView();
    // Fades the panel out once, then runs `next`.
    void fadeOutThen(std::function<void()> next);

    ZuTAppInstallReqDelegate* m_delegate = nullptr;
    std::shared_ptr<os::ImageView> m_promoImg;
    std::shared_ptr<os::Label> m_promoLabel;
    std::shared_ptr<os::ImageView> m_presentImg;
    std::shared_ptr<os::Label> m_presentLabel;
    std::shared_ptr<os::ImageView> m_itemImg;
    std::shared_ptr<os::Label> m_itemLabel;
    std::shared_ptr<os::ImageView> m_virusImg;
    std::shared_ptr<os::Label> m_virusLabel;
    std::shared_ptr<os::ImageView> m_coinImg;
    std::shared_ptr<os::Label> m_coinLabel;
    std::shared_ptr<os::Button> m_closeButton;
    std::shared_ptr<os::Button> m_okButton;
    int m_appIndex = 0;
    bool m_leaving = false;
};
