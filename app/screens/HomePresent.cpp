#include "app/screens/HomePresent.h"

#include "app/kit/sibling_links.h"
#include "app/state/Wallet.h"
#include "app/state/shared_state.h"

#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/Localization.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <string>

namespace {

const os::Rect kPresentButtonFrame{13, 278, 49, 54};

os::Rect presentButtonFrame()
{
    return {kPresentButtonFrame.x(), kPresentButtonFrame.y() - bannerSpace(), kPresentButtonFrame.width(),
        kPresentButtonFrame.height()};
}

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

HomePresent::HomePresent()
{
    auto path = os::Bundle::main().pathForResource("get_present", "mp3");
    os::Error error;
    if (path)
        m_presentSoundPlayer = os::AudioPlayer::create(path->string(), &error);
    if (!m_presentSoundPlayer)
        os::log("the present sound get_present.mp3 cannot be played: %s",
            path ? error.localizedDescription().c_str() : "not in the bundle");
}

os::LayoutItem HomePresent::giftButton(std::function<void()> pressed)
{
    return os::layoutItem(m_presentBtnMain, kPresentButtonFrame)
        .image("icon_gift.png")
        .hidden()
        .action(std::move(pressed));
}

void HomePresent::showWhenDue()
{
    // Due an hour after the last one, collected with the gift button.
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
}

void HomePresent::collect(os::View& screen)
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
    showTimeBonusView(screen, coinsGiven, spiritsGiven, 0);
    if (m_presentSoundPlayer && !m_presentSoundPlayer->isPlaying())
        m_presentSoundPlayer->play();
}

void HomePresent::showTimeBonusView(os::View& screen, int coins, int spirits, int index)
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

    screen.addSubview(box);
    m_bonusViews[index] = box;
    m_animatingTag = index;
    box->setAlpha(0);
    os::View::animate(BonusFadeDuration, [&] { box->setAlpha(1); });
}

void HomePresent::bonusViewTouched(int tag)
{
    if (tag >= 0 && tag <= 2 && m_bonusViews[tag]) {
        m_bonusViews[tag]->removeFromSuperview();
        m_bonusViews[tag].reset();
    }
    if (onBonusClosed)
        onBonusClosed();
}
