#pragma once

#include "app/kit/SlidingScreen.h"
#include "app/kit/StorePack.h"
#include "app/kit/StoreWork.h"

#include "os/ui/AlertView.h"
#include "os/ui/Layout.h"

#include <memory>
#include <string>

class ZuTGetBloodViewControllerDelegate {
public:
    virtual ~ZuTGetBloodViewControllerDelegate() = default;
    // The back button, or a restore the user has acknowledged: the owner
    // removes the screen.
    virtual void ZuTGetBloodViewControllerClose() = 0;
};

// The spirits store: packs of 10 and 30 spirits and unlimited spirits with
// the store's titles and prices, the spirit count ("∞" while unlimited), a
// restore button and a back button. A restore that brings purchases back
// says so in one alert and then closes the screen.
class ZuTGetBloodViewController : public app::SlidingScreen, public os::AlertViewDelegate {
public:
    explicit ZuTGetBloodViewController(ZuTCommonParts* commonParts = nullptr);
    ~ZuTGetBloodViewController() override;

    ZuTGetBloodViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGetBloodViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The shared store object (not owned: it lives for the process).
    ZuTCommonParts* commonParts() const { return m_store.commonParts(); }
    void setCommonParts(ZuTCommonParts* commonParts) { m_store.setCommonParts(commonParts); }

    os::Layout layout() override;
    void viewDidLoad() override;

    void reloadNumbers();
    void updateVirusLabel();

    void addVirus10ButtonPressed() { buy("10spirits"); }
    void addVirus30ButtonPressed() { buy("30spirits"); }
    void addVirusInfButtonPressed() { buy("infiniteSpirits"); }
    void restorePressed();
    void closeButtonPressed();

    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    const std::string& virusItemID() const { return m_virusItemID; }
    os::Label* virusCountLabel() const { return m_virusCountLabel.get(); }
    // The screen's work with the store object, for tests.
    app::StoreWork& storeWork() { return m_store; }

    static constexpr int RestoredAlertTag = 2;

private:
    void buy(const char* productName);
    void transactionResult(int result);
    void close();

    ZuTGetBloodViewControllerDelegate* m_delegate = nullptr;
    app::StoreWork m_store;
    std::shared_ptr<os::View> m_topBar;
    std::shared_ptr<os::Label> m_topbarTitle, m_virusCountLabel;
    std::shared_ptr<os::Button> m_closeButton;
    app::StorePack m_pack10, m_pack30, m_packInf;
    std::shared_ptr<os::Button> m_restoreButton;
    std::shared_ptr<os::Label> m_instUnderBar;
    std::string m_virusItemID;
    // The "restored" alert of the restore under way: one per restore, however
    // many products it brings back.
    std::weak_ptr<os::AlertView> m_restoredAlert;
    bool m_closed = false;
};
