#include "app/screens/ZuTStartViewController.h"

#include "app/kit/screen_style.h"
#include "app/kit/sibling_links.h"
#include "app/state/shared_state.h"

#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace {

const os::Rect kPresentButtonFrame{13, 278, 49, 54};

os::Rect presentButtonFrame()
{
    return {kPresentButtonFrame.x(), kPresentButtonFrame.y() - bannerSpace(), kPresentButtonFrame.width(),
        kPresentButtonFrame.height()};
}

}

ZuTStartViewController::ZuTStartViewController(int modelNum, std::vector<std::string> modelTable, int animationMode)
    : m_modelTableRef(std::move(modelTable))
    , m_modelNum(modelNum)
    , m_animationMode(animationMode)
{
    initSound();
}

ZuTStartViewController::~ZuTStartViewController()
{
    resignStoreDelegate();
    if (auto alert = m_instructionAlert.lock())
        alert->setDelegate(nullptr);
    if (m_infoVC)
        m_infoVC->setDelegate(nullptr);
    if (m_getbloodVC)
        m_getbloodVC->setDelegate(nullptr);
}

void ZuTStartViewController::setCommonParts(ZuTCommonParts* commonParts)
{
    resignStoreDelegate();
    m_commonParts = commonParts;
}

void ZuTStartViewController::resignStoreDelegate()
{
    if (m_commonParts)
        m_commonParts->store().resignDelegate(this);
}

void ZuTStartViewController::initSound()
{
    auto path = os::Bundle::main().pathForResource("get_present", "mp3");
    os::Error error;
    if (path)
        m_presentSoundPlayer = os::AudioPlayer::create(path->string(), &error);
    if (!m_presentSoundPlayer)
        os::log("the present sound get_present.mp3 cannot be played: %s",
            path ? error.localizedDescription().c_str() : "not in the bundle");
}

os::Layout ZuTStartViewController::layout()
{
    using app::siblingIcon;
    return {
        os::layoutItem(m_topbar, {0, 0, 320, 44})
            .children({
                os::layoutItem(m_changeCountIcon, {10, 12, 20, 20}).image("icon_spirit.png"),
                os::layoutItem(m_changeCountLabel, {34, 7, 48, 30})
                    .font(os::Font::boldSystemFont(17))
                    .textColor(app::style::kBone)
                    .shrinkToFit(10),
                os::layoutItem(m_addChangeButton, {84, 10, 24, 24}).image("icon_add.png").action([this] {
                    changeCountAddButtonPressed();
                }),
                os::layoutItem(m_infoButton, {280, 6, 32, 32}).image("icon_info.png").action([this] {
                    btInfoPressed();
                }),
            }),
        os::layoutItem(m_largeIcon, {84, 109, 152, 155}).image("title_logo.png"),
        os::layoutItem(m_startButton, {66, 275, 188, 53})
            .backgroundImage("bt_start.png")
            .font(os::Font::boldSystemFont(20))
            .titleColor(app::style::kBone)
            .action([this] { startButtonPressed(); }),
        os::layoutItem(m_presentBtnMain, kPresentButtonFrame).image("icon_gift.png").hidden().action([this] {
            presentBtnMainPressed();
        }),
        os::layoutItem(m_footerBase, {0, 329, 320, 151})
            .children({
                os::layoutItem(m_btmbarBase, {0, 8, 320, 54}),
                // The strip does not scroll: a finger on the thumbnail
                // stays with it.
                os::layoutItem(m_galleryView, {0, 0, 320, 71})
                    .set([](os::ScrollView& strip) { strip.setScrollEnabled(false); })
                    .children({
                        os::layoutItem(m_thumbIconButton, {20, 3, 64, 64})
                            .contentMode(os::ContentMode::ScaleToFill)
                            .action([this] { thumbIconButtonPressed(); }),
                        os::layoutItem(m_galleryLabel, {96, 8, 210, 54})
                            .font(os::Font::boldSystemFont(17))
                            .textColor(app::style::kBone)
                            .shrinkToFit(11),
                    }),
                os::layoutItem(m_appIconBase, {0, 71, 320, 80})
                    .children({
                        siblingIcon({38, 4}, "app_rs.png", os::localizedString("RS"), m_rsButton, m_rsRed, m_rsgetImg,
                            [this] { rsButtonPressed(); }),
                        siblingIcon({131.5, 4}, "app_qv.png", os::localizedString("QV"), m_qvButton, m_qvRed,
                            m_qvgetImg, [this] { qvButtonPressed(); }),
                        siblingIcon({225, 4}, "app_tz.png", os::localizedString("TZ"), m_tzButton, m_tzRed, m_tzgetImg,
                            [this] { tzButtonPressed(); }),
                    }),
            }),
    };
}

void ZuTStartViewController::viewDidLoad()
{
    m_presentBtnMain->setHidden(true);
    ZuTCommonParts::setViewBackground(*view());
    if (m_animationMode == 2)
        setOutR();
    else if (m_animationMode == 1)
        setOutL();
    else
        setIn();

    // Everything below the top bar moves up to leave the banner its space.
    m_largeIconY = (screenHeight - 195) * 0.5 + 44 - 77.5 - bannerSpace();
    m_largeIcon->setFrame({84, m_largeIconY, 152, 155});
    app::SiblingApps::checkAppInstallation();
    initView();

    // The hourly present: due an hour after the last one, collected with
    // the gift button.
    app::Wallet::checkTimeForDailyBonus();
    bool hourlyDue = app::Wallet::checkTimeForHourlyBonus();
    app::Wallet::checkTimeBonusMain();
    app::Wallet::checkTimeBonusSub0();
    app::Wallet::checkTimeBonusSub1();
    if (hourlyDue) {
        app::Wallet::updateTimeForHourlyBonus();
        timeBonusMain.hourly = 1;
        if (app::ruskwellInstalled())
            timeBonusSub0.hourly = 1;
        if (app::quorvaneInstalled())
            timeBonusSub1.hourly = 1;
    }
    app::Wallet::updateTimeBonusMain();
    app::Wallet::updateTimeBonusSub0();
    app::Wallet::updateTimeBonusSub1();
    if (timeBonusMain.hourly > 0 || timeBonusMain.daily >= 1) {
        m_presentBtnMain->setFrame(presentButtonFrame());
        m_presentBtnMain->setHidden(false);
    }

    if (m_animationMode != 0) {
        m_animationStopSelector = nullptr;
        moveIn();
    }
    app::SiblingApps::checkOnceInstalled();
}

void ZuTStartViewController::initView()
{
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_appIconBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_apps.png")));
    m_btmbarBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom.jpg")));
    m_footerBase->setFrame({0, screenAreaHeight() - 151, 320, 151});
    m_startButton->setFrame({66, 275 - bannerSpace(), 188, 53});
    m_startButton->setTitle(os::localizedString("btstart"));
    m_galleryLabel->setText(os::localizedString("gallery title"));
    updateIconState();
    updateSpiritsCounter();
    setGallery();
    showSpiritsInstruction();
}

void ZuTStartViewController::updateIconState()
{
    app::showSiblingMarks(*m_qvRed, *m_qvgetImg, app::quorvaneInstalled());
    app::showSiblingMarks(*m_rsRed, *m_rsgetImg, app::ruskwellInstalled());
    app::showSiblingMarks(*m_tzRed, *m_tzgetImg, app::tolvaricInstalled());
}

os::View* ZuTStartViewController::installedMark(int sibling) const
{
    switch (sibling) {
    case kSiblingRuskwell:
    case kSiblingRuskwellLite:
        return m_rsRed.get();
    case kSiblingQuorvane:
        return m_qvRed.get();
    default:
        return m_tzRed.get();
    }
}

os::View* ZuTStartViewController::getBadge(int sibling) const
{
    switch (sibling) {
    case kSiblingRuskwell:
    case kSiblingRuskwellLite:
        return m_rsgetImg.get();
    case kSiblingQuorvane:
        return m_qvgetImg.get();
    default:
        return m_tzgetImg.get();
    }
}

// The counter and its add button show only while spirits are counted.
void ZuTStartViewController::updateSpiritsCounter()
{
    bool hidden = infiniteSpirits != 0;
    m_changeCountIcon->setHidden(hidden);
    m_changeCountLabel->setHidden(hidden);
    m_addChangeButton->setHidden(hidden);
    m_changeCountLabel->setText(std::to_string(spiritBalance));
}

void ZuTStartViewController::setGallery()
{
    m_thumbIconButton->setImage(app::SavedFaces::getThumbImageUpdated(m_modelNum - 1, m_modelTableRef));
    m_thumbIconButton->setBackgroundImage(os::Image::named("border_photo"));
}

void ZuTStartViewController::showSpiritsInstruction()
{
    if (app::Wallet::checkSpiritsInstructionDisplayed())
        return;
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("virus instruction"), this, "OK");
    alert->setTag(SpiritsInstructionAlertTag);
    alert->show();
    m_instructionAlert = alert;
}

void ZuTStartViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == SpiritsInstructionAlertTag)
        app::Wallet::markSpiritsInstructionDisplayed();
}

void ZuTStartViewController::reloadNumbers()
{
    updateSpiritsCounter();
}

void ZuTStartViewController::installationStateChanged()
{
    os::logDebug("installationStateChanged 0");
    updateIconState();
    os::logDebug("installationStateChanged 1");
    if (m_infoDisplaying && m_infoVC) {
        os::logDebug("installationStateChanged 2");
        m_infoVC->updateIconStatus();
    }
    os::logDebug("installationStateChanged 3");
    reloadNumbers();
    os::logDebug("installationStateChanged 4");
}

void ZuTStartViewController::startButtonPressed()
{
    if (!beginLeaving())
        return;
    resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTStartViewControllerStartPressed(m_galleryView->contentOffset());
    slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTStartViewControllerStartPressedNext();
    });
}

void ZuTStartViewController::thumbIconButtonPressed()
{
    if (!beginLeaving())
        return;
    resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTStartViewControllerThumbIconPressed();
    slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTStartViewControllerThumbIconPressedNext();
    });
}

void ZuTStartViewController::btInfoPressed()
{
    if (m_infoVC)
        return;
    m_infoVC = std::make_shared<ZuTInfoViewController>();
    m_infoVC->setDelegate(this);
    m_infoVC->setModalTransitionStyle(os::ModalTransitionStyle::FlipHorizontal);
    presentModalViewController(m_infoVC, true);
    m_infoDisplaying = true;
}

void ZuTStartViewController::ZuTInfoViewControllerBack()
{
    dismissInfoView();
}

void ZuTStartViewController::dismissInfoView()
{
    if (!m_infoDisplaying)
        return;
    m_infoDisplaying = false;
    std::weak_ptr<os::ViewController> self = weak_from_this();
    dismissViewControllerAnimated(true, [this, self] {
        if (self.lock())
            m_infoVC.reset();
    });
}

void ZuTStartViewController::rsButtonPressed()
{
    app::openRuskwell();
}

void ZuTStartViewController::qvButtonPressed()
{
    app::openQuorvane();
}

void ZuTStartViewController::tzButtonPressed()
{
    app::openTolvaric();
}

// ---- The spirits store ----

void ZuTStartViewController::showGetBlood()
{
    if (!iapEnabled || !productsResponseReceived || !productsAvailable) {
        if (m_commonParts) {
            m_commonParts->store().setDelegate(this);
            m_commonParts->store().initStoreItems();
        }
        return;
    }
    if (!m_getbloodVC)
        m_getbloodVC = std::make_shared<ZuTGetBloodViewController>(m_commonParts);
    m_getbloodVC->setDelegate(this);
    const auto& store = m_getbloodVC->view();
    if (!store->superview())
        view()->addSubview(store);
    store->setFrame({320, 0, 320, screenHeight});
    m_animationStopSelector = [this] { showGetBloodNext(); };
    animateWithStopSelector(SlideDuration, [this] { view()->setFrame({-320, 0, 320, screenHeight}); });
}

void ZuTStartViewController::showGetBloodNext()
{
    setIn();
    if (m_getbloodVC)
        m_getbloodVC->view()->setFrame({0, 0, 320, screenHeight});
}

void ZuTStartViewController::ZuTCommonPartsProductInitializationResult(bool productsAvailable)
{
    // The answer to the request of showGetBlood: nothing more to hear.
    resignStoreDelegate();
    if (!productsAvailable) {
        os::log("store cannot be initialized");
        return;
    }
    if (!m_getbloodVC)
        m_getbloodVC = std::make_shared<ZuTGetBloodViewController>();
    m_getbloodVC->setDelegate(this);
    m_getbloodVC->setCommonParts(m_commonParts);
    const auto& store = m_getbloodVC->view();
    if (!store->superview())
        view()->addSubview(store);
}

void ZuTStartViewController::ZuTGetBloodViewControllerClose()
{
    if (!m_getbloodVC)
        return;
    view()->setFrame({-320, 0, 320, screenHeight});
    m_getbloodVC->view()->setFrame({320, 0, 320, screenHeight});
    m_animationStopSelector = [this] { bloodCloseNext(); };
    animateWithStopSelector(SlideDuration, [this] { setIn(); });
}

void ZuTStartViewController::bloodCloseNext()
{
    if (m_getbloodVC) {
        m_getbloodVC->view()->removeFromSuperview();
        m_getbloodVC->setDelegate(nullptr);
        m_getbloodVC.reset();
    }
    reloadNumbers();
}

// ---- The hourly present ----

void ZuTStartViewController::presentBtnMainPressed()
{
    collectHourlyBonus();
}

void ZuTStartViewController::collectHourlyBonus()
{
    int coinsGiven = 0;
    int spiritsGiven = 0;
    if (timeBonusMain.hourly > 0) {
        app::Wallet::updateTimeForHourlyBonus();
        timeBonusMain.hourly = 0;
        coinBalance = balancePlusPresent(coinBalance, 100);
        coinsGiven = 100;
    }
    if (timeBonusMain.daily > 0) {
        app::Wallet::updateTimeForDailyBonus();
        timeBonusMain.daily = 0;
        spiritBalance = balancePlusPresent(spiritBalance, 1);
        spiritsGiven = 1;
    }
    app::Wallet::updatePurchasedItems();
    app::Wallet::updateTimeBonusMain();
    m_presentBtnMain->setHidden(true);
    os::log("present: %d coins, %d spirits", coinsGiven, spiritsGiven);
    showTimeBonusView(coinsGiven, spiritsGiven, 0);
    if (m_presentSoundPlayer && !m_presentSoundPlayer->isPlaying())
        m_presentSoundPlayer->play();
}

namespace {

std::shared_ptr<os::ImageView> bonusImage(const char* name, os::Rect frame)
{
    auto image = std::make_shared<os::ImageView>(frame);
    image->setImage(os::Image::named(name));
    return image;
}

std::shared_ptr<os::Label> bonusLabel(std::string text, os::Rect frame, os::TextAlignment alignment)
{
    auto label = std::make_shared<os::Label>(frame);
    label->setText(std::move(text));
    label->setFont(os::Font::boldSystemFont(17));
    label->setTextColor({0, 0, 0, 1});
    label->setTextAlignment(alignment);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(11);
    return label;
}

}

void ZuTStartViewController::showTimeBonusView(int coins, int spirits, int index)
{
    if (coins <= 0 && spirits <= 0)
        return;
    if (m_bonusViews[index])
        m_bonusViews[index]->removeFromSuperview();
    auto box = std::make_shared<os::View>(os::Rect{42.5, screenHeight * 0.5 - 105, 235, 210});
    auto button = std::make_shared<os::Button>(os::Rect{0, 0, 235, 210});
    button->setBackgroundImage(os::Image::named("bonus_bg.png"));
    button->setTag(index);
    button->addAction([this](os::Control& sender) { bonusViewTouched(sender.tag()); });
    box->addSubview(button);

    // Spirits above coins when both are given.
    bool both = coins > 0 && spirits > 0;
    if (spirits > 0) {
        double shift = both ? -21 : 0;
        box->addSubview(bonusImage("bonus_change.png", {90.5, 86.5 + shift, 27, 37}));
        box->addSubview(bonusLabel(os::localizedString("view text daily bonus"),
            {27.5, 32.1 + (both ? -5 : 0), 180, 32}, os::TextAlignment::Center));
        box->addSubview(
            bonusLabel("+" + std::to_string(spirits), {126.9, both ? 68.0 : 89.0, 48, 32}, os::TextAlignment::Left));
    }
    if (coins > 0) {
        box->addSubview(bonusImage("bonus_coin.png", {82.5, both ? 140.0 : 87.5, 35, 35}));
        box->addSubview(bonusLabel(os::localizedString("view text hourly bonus"), {27.5, both ? 101.6 : 32.1, 180, 32},
            os::TextAlignment::Center));
        box->addSubview(
            bonusLabel("+" + std::to_string(coins), {126.9, both ? 141.5 : 89.0, 48, 32}, os::TextAlignment::Left));
    }

    view()->addSubview(box);
    m_bonusViews[index] = box;
    m_animatingTag = index;
    box->setAlpha(0);
    os::View::animate(BonusFadeDuration, [&] { box->setAlpha(1); });
}

void ZuTStartViewController::bonusViewTouched(int tag)
{
    if (tag >= 0 && tag <= 2 && m_bonusViews[tag]) {
        m_bonusViews[tag]->removeFromSuperview();
        m_bonusViews[tag].reset();
    }
    reloadNumbers();
}
