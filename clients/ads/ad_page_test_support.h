/*
 * Lets a test watch and steer ad page code without opening anything. The opener turns each request
 * into a line of text in a list the test supplies, so the order of calls can be compared directly.
 * The ad object answers its getters from public fields that the test fills in, and keeps a history
 * of the states it is moved through.
 */
#pragma once

// Shared by the ad page tests: an opener that writes down what it is asked
// to open, and an ad object whose state the test sets.

#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkTiming.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/adk_orientation.h"

#include <memory>
#include <string>
#include <vector>

namespace ads_test {

// One line per request: "browser <url> <orientations>", "app <url>",
// "mail <url>", "sms <url>", "open <name> <a> <u>".
class RecordingOpener : public AdkOpener {
public:
    explicit RecordingOpener(std::vector<std::string>& calls)
        : m_calls(calls)
    {
    }
    void openNotification(const AdkNotification& notification) override
    {
        // A missing parameter becomes an empty string but its separating blank stays, so a
        // notification "x" with neither "a" nor "u" is written as "open x" followed by two blanks.
        m_calls.push_back("open " + notification.name() + " " + notification.parameter("a").value_or("") + " " +
            notification.parameter("u").value_or(""));
    }
    void openBrowserToURL(const os::Url& url, int orientations) override
    {
        m_calls.push_back("browser " + url.string() + " " + std::to_string(orientations));
    }
    void openApp(const os::Url& url) override { m_calls.push_back("app " + url.string()); }
    void openEmailComposer(const os::Url& url) override { m_calls.push_back("mail " + url.string()); }
    void openSmsComposer(const os::Url& url) override { m_calls.push_back("sms " + url.string()); }

private:
    // Held by reference, so the test's list must outlive the opener.
    std::vector<std::string>& m_calls;
};

class FakeAdObject : public AdkAdObject {
public:
    int state() const override { return m_state; }
    void changeState(int state) override
    {
        // Repeated states are recorded too. Assigning m_state directly sets a starting state
        // without adding to the history or touching shownAt.
        m_state = state;
        states.push_back(state);
        if (state != StateAdShown)
            return;
        // Only entering StateAdShown gets this far: it restamps the time that timeLastLoaded()
        // reports and clears the touched mark on the view, if the test gave one.
        shownAt = AdkTiming::counter();
        if (view)
            view->setTouched(false);
    }
    double timeLastLoaded() const override { return shownAt; }
    bool isMRAID() const override { return mraid; }
    void setIsMRAID(bool value) override { mraid = value; }
    bool isInterstitial() const override { return interstitial; }
    os::ViewController* rootViewController() const override { return nullptr; }
    std::shared_ptr<AdkDelegateManager> delegateManager() const override { return manager; }
    int supportedOrientations() const override { return adk::PortraitOrientation; }
    AdkWebView* webView() const override { return view.get(); }
    std::vector<AdkClickTrackerCollection::Item> pendingTrackingURLs() const override { return tracking; }
    const AdkRequest* request() const override { return nullptr; }

    int m_state = 0;
    std::vector<int> states;
    double shownAt = 0;
    bool mraid = false;
    bool interstitial = false;
    std::shared_ptr<AdkDelegateManager> manager;
    std::shared_ptr<AdkWebView> view;
    std::vector<AdkClickTrackerCollection::Item> tracking;
};

}
