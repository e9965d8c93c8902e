#pragma once

#include "app/kit/SlidingScreen.h"
#include "app/kit/ZuTGalleryItemButton.h"
#include "app/screens/ZuTGetBloodViewController.h"
#include "app/screens/ZuTInfoViewController.h"
#include "app/state/ZuTCommonParts.h"

#include "os/media/AudioPlayer.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

#include <array>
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
// (opens the gallery), the info screen, the three sibling applications, the
// spirits counter with its add button (the spirits store slides in) and the
// hourly present: once an hour has passed since the last one, a gift button
// shows at the next loading; it gives 100 coins with a sound and a message
// box. The first time, an alert explains what spirits are for.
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
    void presentBtnMainPressed();
    void rsButtonPressed();
    void qvButtonPressed();
    void tzButtonPressed();
    // Opens the spirits store once the store's products are known; else
    // asks the store for them and opens it when they come.
    void showGetBlood();

    void ZuTCommonPartsProductInitializationResult(bool productsAvailable) override;
    void ZuTGetBloodViewControllerClose() override;
    void ZuTInfoViewControllerBack() override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    // What tests look at.
    os::Button* presentButton() const { return m_presentBtnMain.get(); }
    ZuTGalleryItemButton* thumbIconButton() const { return m_thumbIconButton.get(); }
    os::View* bonusView(int index) const { return m_bonusViews.at(index).get(); }
    os::AudioPlayer* presentSoundPlayer() const { return m_presentSoundPlayer.get(); }
    ZuTGetBloodViewController* getBloodViewController() const { return m_getbloodVC.get(); }
    ZuTInfoViewController* infoViewController() const { return m_infoVC.get(); }
    bool infoDisplaying() const { return m_infoDisplaying; }
    os::View* spiritsCounter() const { return m_changeCountLabel.get(); }
    os::Button* spiritsAddButton() const { return m_addChangeButton.get(); }
    os::View* installedMark(int sibling) const;
    os::View* getBadge(int sibling) const;

    static constexpr int SpiritsInstructionAlertTag = 0;
    static constexpr double BonusFadeDuration = 0.45;

private:
    void initSound();
    void initView();
    void updateIconState();
    void updateSpiritsCounter();
    void setGallery();
    void showSpiritsInstruction();
    void collectHourlyBonus();
    void showTimeBonusView(int coins, int spirits, int index);
    void bonusViewTouched(int tag);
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
    std::shared_ptr<os::Button> m_qvButton, m_rsButton, m_tzButton;
    std::shared_ptr<os::ImageView> m_qvRed, m_rsRed, m_tzRed;
    std::shared_ptr<os::ImageView> m_qvgetImg, m_rsgetImg, m_tzgetImg;
    std::shared_ptr<os::Label> m_changeCountLabel, m_galleryLabel;
    std::shared_ptr<os::ImageView> m_changeCountIcon;
    std::shared_ptr<os::Button> m_addChangeButton;
    std::shared_ptr<os::ImageView> m_largeIcon;
    double m_largeIconY = 0;
    std::shared_ptr<os::Button> m_presentBtnMain;

    std::vector<std::string> m_modelTableRef;
    int m_modelNum;
    int m_animationMode;
    std::shared_ptr<ZuTGetBloodViewController> m_getbloodVC;
    std::array<std::shared_ptr<os::View>, 5> m_bonusViews;
    int m_animatingTag = 0;
    std::unique_ptr<os::AudioPlayer> m_presentSoundPlayer;
    bool m_infoDisplaying = false;
    std::weak_ptr<os::AlertView> m_instructionAlert;
};
