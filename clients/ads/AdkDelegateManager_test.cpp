/*
 * Recording delegates write what they are told into a shared, locked list, and the tests compare
 * that list with the expected order. Covered are a manager with no delegates, the order between
 * the two interstitial delegates, the hop from a worker thread to the main thread, and a banner
 * released by its own delegate during a message. Delegates and recorders live on the test's stack
 * and outlast the deliveries, since the manager does not own them.
 */
#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkDelegateManager.h"

#include "os/core/Thread.h"
#include "tests/support/run_loop_wait.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

class DelegateRecorder {
public:
    void add(std::string entry)
    {
        // Entries come from the main thread and from a worker in the same test, so each access
        // takes the lock.
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Answers only the first message of the banner protocol.
class ReceivingBannerDelegate : public AdkBannerViewDelegate {
public:
    explicit ReceivingBannerDelegate(DelegateRecorder& recorder)
        : m_recorder(recorder)
    {
    }
    void adViewDidReceiveAd(AdkBannerView&) override
    {
        // The thread is noted at the moment of the call, which is what the worker test checks.
        m_recorder.add(os::isMainThread() ? "banner received on main" : "banner received elsewhere");
    }
    DelegateRecorder& m_recorder;
};

class InterstitialRecorder : public AdkInterstitialDelegate {
public:
    InterstitialRecorder(DelegateRecorder& recorder, std::string name)
        : m_recorder(recorder)
        , m_name(std::move(name))
    {
    }
    void interstitialDidReceiveAd(AdkInterstitial*) override { m_recorder.add(m_name + " received"); }
    void interstitialDidFailToReceiveAdWithError(AdkInterstitial*, const os::Error& error) override
    {
        // The code is part of the entry, so the test also proves that the error itself reached the
        // delegate.
        m_recorder.add(m_name + " failed " + std::to_string(error.code));
    }
    void interstitialWillLeaveApplication(AdkInterstitial*) override { m_recorder.add(m_name + " leaves"); }
    DelegateRecorder& m_recorder;
    std::string m_name;
};

TEST(AdkDelegateManager, NoDelegatesNothingHappens)
{
    auto manager = std::make_shared<AdkDelegateManager>();
    manager->didReceiveAd();
    manager->didFailToReceiveAdWithError(os::Error("d", 1));
    manager->willPresentScreen();
    manager->willDismissScreen();
    manager->didDismissScreen();
    manager->willLeaveApplication();
    manager->didReceiveAppEvent("n", "i");
}

TEST(AdkDelegateManager, LaunchControllerBeforeTheApplicationsDelegate)
{
    DelegateRecorder recorder;
    InterstitialRecorder launch(recorder, "launch"), app(recorder, "app");
    auto manager = std::make_shared<AdkDelegateManager>();
    // Set in the opposite order to the expected one: the order of messages comes from the manager,
    // not from the order of these calls.
    manager->setInterstitialDelegate(&app);
    manager->setSdkInterstitialDelegate(&launch);
    manager->didReceiveAd();
    manager->didFailToReceiveAdWithError(os::Error("d", 9));
    // The recorder does not override this message, so it adds no entry: four events to two
    // delegates give six entries, not eight.
    manager->willPresentScreen();
    manager->willLeaveApplication();
    EXPECT_EQ(recorder.entries(),
        (std::vector<std::string>{
            "launch received", "app received", "launch failed 9", "app failed 9", "launch leaves", "app leaves"}));
}

TEST(AdkDelegateManager, EventsOfWorkerThreadsReachDelegatesOnTheMainThread)
{
    DelegateRecorder recorder;
    ReceivingBannerDelegate delegate(recorder);
    // A view is needed although nothing is displayed, because the banner delegate is skipped
    // without one.
    auto view = std::make_shared<AdkBannerView>();
    auto manager = std::make_shared<AdkDelegateManager>();
    manager->setBannerDelegate(&delegate);
    manager->setAdView(view);

    std::atomic<bool> finished = false;
    std::thread worker([&] {
        manager->didReceiveAd();
        manager->willDismissScreen(); // not answered by this delegate
        // Can only come second if the worker was held until the main thread had delivered the
        // first message.
        recorder.add("worker continues");
        finished = true;
    });
    // The main loop must turn until the worker is done before the join: the worker waits for the
    // main thread, so joining first would leave each waiting for the other.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(recorder.entries(), (std::vector<std::string>{"banner received on main", "worker continues"}));
}

// A delegate that lets the banner go while it is told about it.
class ReleasingDelegate : public AdkBannerViewDelegate {
public:
    void adViewDidReceiveAd(AdkBannerView& view) override
    {
        // Gives up the test's only strong reference; the read on the next line relies on the one
        // the delivery holds.
        owner.reset();
        stillThere = view.adUnitID() == "unit";
    }
    std::shared_ptr<AdkBannerView> owner;
    bool stillThere = false;
};

TEST(AdkDelegateManager, TheBannerLivesThroughItsCallbacks)
{
    ReleasingDelegate delegate;
    delegate.owner = std::make_shared<AdkBannerView>();
    delegate.owner->setAdUnitID("unit");
    std::weak_ptr<AdkBannerView> weak = delegate.owner;
    auto manager = std::make_shared<AdkDelegateManager>();
    manager->setBannerDelegate(&delegate);
    manager->setAdView(delegate.owner);
    manager->didReceiveAd();
    EXPECT_TRUE(delegate.stillThere);
    // Once the delivery returns its reference is gone too, which shows that the manager keeps only
    // a weak one.
    EXPECT_TRUE(weak.expired());
}

}
