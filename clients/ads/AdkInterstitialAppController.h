#pragma once

#include "clients/ads/AdkDelegateManager.h"

#include "os/ui/ViewController.h"

#include <memory>
#include <vector>

class AdkInterstitial;
namespace os {
class Image;
class ImageView;
class Timer;
class View;
class Window;
}

// The launch interstitial's cover: until the interstitial is ready the
// application's window shows only the launch image (its views taken off,
// the status bar hidden); the ad is then presented over the image, and the
// window is given back as it was (views in their order below anything
// shown, the status bar as before) when the ad is about to go, when the
// load fails or after the time-out. It is the interstitial's ad-client
// delegate and keeps itself alive until it has given the window back.
// Main thread.
class AdkInterstitialAppController : public os::ViewController, public AdkInterstitialDelegate {
public:
    static constexpr std::string_view TimedOutLog = "Interstitial request timed out.";

    // Covers `window` with `image` and starts the time-out of `timeout`
    // seconds. The caller then registers the controller as the
    // interstitial's ad-client delegate and loads.
    static std::shared_ptr<AdkInterstitialAppController> initWithWindow(os::Window& window,
        std::shared_ptr<os::Image> image, int timeout, std::shared_ptr<AdkInterstitial> interstitial);
    ~AdkInterstitialAppController() override;

    // AdkInterstitialDelegate
    void interstitialDidReceiveAd(AdkInterstitial* interstitial) override;
    void interstitialDidFailToReceiveAdWithError(AdkInterstitial* interstitial, const os::Error& error) override;
    void interstitialWillDismissScreen(AdkInterstitial* interstitial) override;

    // The time-out: the statistics' flag, TimedOutLog, the window given
    // back, then code 5 to the application's delegate and the load
    // cancelled for good.
    void timeout();

    // A plain view of the window's size.
    void loadView() override;

private:
    AdkInterstitialAppController(os::Window& window, std::shared_ptr<AdkInterstitial> interstitial);
    void cover(std::shared_ptr<os::Image> image, int timeout);
    void invalidateTimer();
    void removeSelfAsDelegate();
    void restoreWindowAndRelease();

    std::shared_ptr<AdkInterstitial> m_interstitial;
    os::Window* m_window;
    std::vector<std::shared_ptr<os::View>> m_storedUserViews;
    std::shared_ptr<os::ImageView> m_imageView;
    std::shared_ptr<os::Timer> m_timeout;
    bool m_hideStatusBar = false;
    std::shared_ptr<AdkInterstitialAppController> m_selfHold;
};
