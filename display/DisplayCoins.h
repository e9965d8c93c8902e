#pragma once

// The display's coins: the coin view (the balance, and the way to the coin
// store while the store can sell) and the coin store, which slides in from
// the right with the screen and covers it until its back button; this part
// is the store's delegate. Main thread only.

#include "display/DisplayCoinView.h"

#include "app/screens/ZuTGetCoinViewController.h"
#include "os/ui/Layout.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>

class ZuTCommonParts;

class DisplayCoins : public ZuTGetCoinViewControllerDelegate {
public:
    // `screen` is the display (it slides aside for the store); `whileAlive`
    // makes a step run only while the display lives (for the ends of the
    // slides).
    DisplayCoins(os::ViewController& screen, ZuTCommonParts* commonParts,
        std::function<std::function<void()>(std::function<void()>)> whileAlive);
    ~DisplayCoins() override;
    DisplayCoins(const DisplayCoins&) = delete;
    DisplayCoins& operator=(const DisplayCoins&) = delete;

    // The coin view in the main top bar, for the display's layout;
    // `addPressed` is its add button's action.
    os::LayoutItem layoutItem(std::function<void()> addPressed);
    DisplayCoinView& coinView() { return m_coinView; }
    const DisplayCoinView& coinView() const { return m_coinView; }

    // The balance as the wallet holds it; the store's button as the store
    // can sell.
    void setCoinsAmount();
    void setCoinsBaseVisibility();

    // The store slides in (one at a time); its back button slides it out,
    // and the balance shows what was bought.
    void displayCoinsView();
    void closeStore();
    // The store's back button.
    void ZuTGetCoinViewControllerClose() override { closeStore(); }
    // The store while it is shown, else null.
    const std::shared_ptr<ZuTGetCoinViewController>& getCoinsViewController() const { return m_getCoinsVC; }

private:
    void displayCoinsViewNext();
    void coinViewCloseNext();
    void screenIn();

    os::ViewController& m_screen;
    ZuTCommonParts* m_commonParts;
    std::function<std::function<void()>(std::function<void()>)> m_whileAlive;
    DisplayCoinView m_coinView;
    std::shared_ptr<ZuTGetCoinViewController> m_getCoinsVC;
};
