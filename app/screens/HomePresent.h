#pragma once

// The home screen's hourly present: once an hour has passed since the last
// one, a gift button shows when the screen loads; it gives 100 coins (and a
// spirit while a daily bonus is pending) with a sound and a message box,
// which a tap closes. A part the home screen holds. Main thread.

#include "os/media/AudioPlayer.h"
#include "os/ui/Button.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"

#include <array>
#include <functional>
#include <memory>

class HomePresent {
public:
    static constexpr double BonusFadeDuration = 0.45;

    // Loads the present's sound.
    HomePresent();

    // The message box was closed: the balances shown may have changed.
    std::function<void()> onBonusClosed;

    // The gift button, hidden, for the screen's layout; `pressed` is what
    // it does (collect, with the screen's view).
    os::LayoutItem giftButton(std::function<void()> pressed);
    // Records the bonus clocks and shows the gift button when a present is
    // due.
    void showWhenDue();
    // Gives the present: the balances, the sound and the message box over
    // `screen`; the gift button goes.
    void collect(os::View& screen);

    os::Button* presentButton() const { return m_presentBtnMain.get(); }
    os::View* bonusView(int index) const { return m_bonusViews.at(index).get(); }
    os::AudioPlayer* presentSoundPlayer() const { return m_presentSoundPlayer.get(); }

private:
    void showTimeBonusView(os::View& screen, int coins, int spirits, int index);
    void bonusViewTouched(int tag);

    std::shared_ptr<os::Button> m_presentBtnMain;
    std::array<std::shared_ptr<os::View>, 5> m_bonusViews;
    int m_animatingTag = 0;
    std::unique_ptr<os::AudioPlayer> m_presentSoundPlayer;
};
