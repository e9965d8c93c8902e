#pragma once

#include "app/kit/StoreScreen.h"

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
class ZuTGetBloodViewController : public app::StoreScreen {
public:
    explicit ZuTGetBloodViewController(ZuTCommonParts* commonParts = nullptr)
        : StoreScreen(commonParts)
    {
    }
    ~ZuTGetBloodViewController() override;

    ZuTGetBloodViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGetBloodViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    void reloadNumbers();
    void updateVirusLabel();

    void addVirus10ButtonPressed() { buy("10spirits"); }
    void addVirus30ButtonPressed() { buy("30spirits"); }
    void addVirusInfButtonPressed() { buy("infiniteSpirits"); }
    void restorePressed();
    void closeButtonPressed();

    void ZuTCommonPartsPaymentTransactionResult(
        int result, const std::shared_ptr<os::PaymentTransaction>& transaction) override;
    void ZuTCommonPartsRestoreFinished() override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    const std::string& virusItemID() const { return m_virusItemID; }
    os::Label* virusCountLabel() const { return m_virusCountLabel.get(); }

    static constexpr int RestoredAlertTag = 2;

private:
    void buy(const char* productName);
    void close();

    ZuTGetBloodViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topBar;
    std::shared_ptr<os::Label> m_topbarTitle, m_virusCountLabel;
    std::shared_ptr<os::Button> m_closeButton, m_addVirus10Button, m_addVirus30Button, m_addVirusInfButton;
    std::shared_ptr<os::Label> m_titleVirus10, m_titleVirus30, m_titleVirusInf;
    std::shared_ptr<os::View> m_base10, m_base30, m_baseInf;
    std::shared_ptr<os::Button> m_restoreButton;
    std::shared_ptr<os::Label> m_instUnderBar;
    std::string m_virusItemID;
    // The "restored" alert of the restore under way: one per restore, however
    // many products it brings back.
    std::weak_ptr<os::AlertView> m_restoredAlert;
    bool m_closed = false;
};
