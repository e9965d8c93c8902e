#pragma once

#include "app/kit/SlidingScreen.h"
#include "app/kit/ZuTGalleryItemButton.h"
#include "app/screens/HomePresent.h"
#include "app/screens/HomeSiblingRow.h"
#include "app/screens/ZuTGetBloodViewController.h"
#include "app/screens/ZuTInfoViewController.h"
#include "app/state/ZuTCommonParts.h"

#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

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
// (opens the gallery), the info screen, the three sibling applications
// (HomeSiblingRow), the spirits counter with its add button (the spirits
// store slides in) and the hourly present (HomePresent). The first time, an
// alert explains what spirits are for.
class ZuTStartViewController : public app::SlidingScreen,
                               public ZuTGetBloodViewControllerDelegate,
                               public ZuTCommonPartsDelegate,
                               public os::AlertViewDelegate,
                               public ZuTInfoViewControllerDelegate {
public:
    // modelNum faces of `modelTable` (the saved-face table, the sample face
    // first). animationMode: 0 in place, 1 arrives from the left, 2 from the
    // right.
    ZuTStartViewController(int modelNum, std::vector<std::string> modelTable, int animationMode);
    ~ZuTStartViewController() override;

    ZuTStartViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTStartViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The shared store object (not owned: it lives for the process).
    ZuTCommonParts* commonParts() const { return m_commonParts; }
    void setCommonParts(ZuTCommonParts* commonParts);

    os::Layout layout() override;
    void viewDidLoad() override;

    // A sibling was installed or removed.
    void installationStateChanged();
    // The spirits counter after a purchase.
    void reloadNumbers();

    void startButtonPressed();
    void thumbIconButtonPressed();
    void btInfoPressed();
    void changeCountAddButtonPressed() { showGetBlood(); }
    // Opens the spirits store once the store's products are known; else
    // asks the store for them and opens it when they come.
    void showGetBlood();

    void ZuTCommonPartsProductInitializationResult(bool productsAvailable) override;
    void ZuTGetBloodViewControllerClose() override;
    void ZuTInfoViewControllerBack() override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    // What tests look at.
    const HomePresent& present() const { return m_present; }
    const HomeSiblingRow& siblings() const { return m_siblings; }
    ZuTGalleryItemButton* thumbIconButton() const { return m_thumbIconButton.get(); }
    ZuTGetBloodViewController* getBloodViewController() const { return m_getbloodVC.get(); }
    ZuTInfoViewController* infoViewController() const { return m_infoVC.get(); }
    bool infoDisplaying() const { return m_infoDisplaying; }
    os::View* spiritsCounter() const { return m_changeCountLabel.get(); }
    os::Button* spiritsAddButton() const { return m_addChangeButton.get(); }

    static constexpr int SpiritsInstructionAlertTag = 0;

private:
    void initView();
    void updateSpiritsCounter();
    void setGallery();
    void showSpiritsInstruction();
    void showGetBloodNext();
    void bloodCloseNext();
    void dismissInfoView();
    void resignStoreDelegate();

    ZuTStartViewControllerDelegate* m_delegate = nullptr;
    ZuTCommonParts* m_commonParts = nullptr;
    std::shared_ptr<ZuTInfoViewController> m_infoVC;

    std::shared_ptr<os::View> m_topbar, m_footerBase, m_appIconBase, m_btmbarBase;
    std::shared_ptr<ZuTGalleryItemButton> m_thumbIconButton;
    std::shared_ptr<os::ScrollView> m_galleryView;
    std::shared_ptr<os::Button> m_startButton, m_infoButton;
    HomeSiblingRow m_siblings;
    std::shared_ptr<os::Label> m_changeCountLabel, m_galleryLabel;
    std::shared_ptr<os::ImageView> m_changeCountIcon;
    std::shared_ptr<os::Button> m_addChangeButton;
    std::shared_ptr<os::ImageView> m_largeIcon;
    double m_largeIconY = 0;
    HomePresent m_present;

    std::vector<std::string> m_modelTableRef;
    int m_modelNum;
    int m_animationMode;
    std::shared_ptr<ZuTGetBloodViewController> m_getbloodVC;
    bool m_infoDisplaying = false;
    std::weak_ptr<os::AlertView> m_instructionAlert;
};
