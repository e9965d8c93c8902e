#pragma once

#include "clients/ads/AdkClickTrackerCollection.h"

#include <memory>
#include <vector>

namespace os {
class ViewController;
}

class AdkDelegateManager;
class AdkRequest;
class AdkWebView;

// What the ad web views need of the ad object they serve: its load state,
// when it was last shown, where it presents from and whom it tells. The
// banner's and the interstitial's load logic implement it. Main thread.
class AdkAdObject {
public:
    // Load states.
    static constexpr int StateAdHtmlLoading = 5;
    static constexpr int StateAdShown = 6;
    static constexpr int StateFailed = 7;

    virtual ~AdkAdObject() = default;

    virtual int state() const = 0;
    // Enters `state`; entering StateAdShown clears the web view's `touched`
    // and sets timeLastLoaded().
    virtual void changeState(int state) = 0;
    // AdkTiming::counter() when the object last entered StateAdShown.
    virtual double timeLastLoaded() const = 0;
    // The page loaded the client's rich-media script.
    virtual bool isMRAID() const = 0;
    virtual void setIsMRAID(bool mraid) = 0;
    virtual bool isInterstitial() const = 0;
    virtual os::ViewController* rootViewController() const = 0;
    virtual std::shared_ptr<AdkDelegateManager> delegateManager() const = 0;
    // AdkOpener's orientation codes.
    virtual int supportedOrientations() const = 0;
    virtual AdkWebView* webView() const = 0;
    // The impression URLs of the ad being shown.
    virtual std::vector<AdkClickTrackerCollection::Item> pendingTrackingURLs() const = 0;
    // The URLs tracked when the ad opens something (a browser, a screen,
    // another application); none unless the ad object has some.
    virtual std::vector<AdkClickTrackerCollection::Item> pendingClickURLs() const { return {}; }
    // The request being answered, for the errors reported.
    virtual const AdkRequest* request() const = 0;
};
