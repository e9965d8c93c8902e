/*
 * Checks how a banner's frame and its ad size drive each other, and when a change of size starts a
 * new load. The plain banner cases set one side and read the other. The load test counts failures
 * told to a delegate, with the main run loop turned between steps. The PubAdBannerView cases let a
 * size announced by the server through only if it is in the list of valid sizes. Tests that build
 * a request run in a temporary home, and must release the shared statistics and reset the standard
 * defaults before they end.
 */
#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkRequestTarget.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/PubAdBannerView.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ViewController.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

// Both setAdSize() and withAdSize() must log this same line when given kAdkAdSizeInvalid, so two
// tests share it.
constexpr std::string_view InvalidSizeLine =
    "<Provider> Unable to set adSize property with kAdkAdSizeInvalid. Please use one of the standard ad sizes or "
    "create a custom ad size using AdkAdSizeFromCGSize.";

TEST(AdkBannerView, FrameSizeBecomesTheAdSize)
{
    // The application's way: a view made first, its frame set afterwards.
    auto view = std::make_shared<AdkBannerView>();
    EXPECT_TRUE(adSizesEqual(view->adSize(), {}));
    view->setFrame({0, 0, 320, 50});
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeBanner));
    // The constructor derives the ad size from its frame as well, with no later setFrame() needed.
    EXPECT_TRUE(adSizesEqual(AdkBannerView({0, 0, 320, 50}).adSize(), kAdkAdSizeBanner));

    // Through os::View too, and an odd size becomes a custom one.
    static_cast<os::View&>(*view).setFrame({0, 0, 320, 51});
    // One point taller than the 320x50 banner matches no standard size, so the result keeps the
    // exact points and carries the custom flag.
    EXPECT_TRUE(adSizesEqual(view->adSize(), {{320, 51}, AdkAdSizeFlagCustom}));
    // Bounds go through the same derivation as the frame: 300x250 lands on the standard medium
    // rectangle, not on a custom size.
    view->setBounds({0, 0, 300, 250});
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeMediumRectangle));
}

TEST(AdkBannerView, AFrameOfTheAdSizesPointsKeepsTheAdSize)
{
    auto view = std::make_shared<AdkBannerView>();
    view->setAdSize(kAdkAdSizeSmartBannerPortrait);
    EXPECT_EQ(view->frame(), (os::Rect{0, 0, 320, 50}));
    // Only the origin moves here. The smart banner and the plain banner both measure 320x50, so
    // deriving the size afresh from this frame would lose the smart banner.
    view->setFrame({0, 430, 320, 50});
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeSmartBannerPortrait));
}

TEST(AdkBannerView, NewAdSizeResizesTheViewAtItsOrigin)
{
    auto view = std::make_shared<AdkBannerView>(os::Rect{10, 20, 320, 50});
    view->setAdSize(kAdkAdSizeLeaderboard);
    EXPECT_EQ(view->frame(), (os::Rect{10, 20, 728, 90}));
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeLeaderboard));
    EXPECT_TRUE(view->adType() == AdkAdType::bannerAdTypeForSize(kAdkAdSizeLeaderboard));

    os::LogCapture log;
    // An invalid size is refused as a whole: the line is logged, and both the frame and the ad
    // size stay at the leaderboard set above.
    view->setAdSize(kAdkAdSizeInvalid);
    EXPECT_TRUE(log.contains(InvalidSizeLine));
    EXPECT_EQ(view->frame(), (os::Rect{10, 20, 728, 90}));
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeLeaderboard));
}

TEST(AdkBannerView, MadeWithAnAdSize)
{
    os::LogCapture log;
    // The factory gives null for an invalid size, so a caller has to check the result.
    EXPECT_EQ(AdkBannerView::withAdSize(kAdkAdSizeInvalid), nullptr);
    EXPECT_TRUE(log.contains(InvalidSizeLine));

    // The point is the origin; the ad size supplies the width and height of the frame.
    auto view = AdkBannerView::withAdSize(kAdkAdSizeMediumRectangle, {5, 6});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame(), (os::Rect{5, 6, 300, 250}));
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeMediumRectangle));
}

TEST(AdkBannerView, AnyAlphaButZeroIsOpaque)
{
    AdkBannerView view;
    // Each pair is the alpha set and the alpha read back: 0.5 and 0.01 both come back as 1, while
    // 0 stays 0.
    const std::pair<double, double> cases[] = {{0.5, 1}, {0.01, 1}, {0, 0}, {1, 1}};
    for (auto [alpha, shown] : cases) {
        view.setAlpha(alpha);
        EXPECT_EQ(view.alpha(), shown) << alpha;
    }
}

// Makes loads countable: with no ad host each load ends in one failure, so the number of failures
// is the number of loads.
class FailureCounter : public AdkBannerViewDelegate {
public:
    void adViewDidFailToReceiveAdWithError(AdkBannerView&, const os::Error&) override { ++failures; }
    int failures = 0;
};

TEST(AdkBannerView, ANewSizeLoadsTheRequestAgainOnlyWhenAsked)
{
    // Without an ad host every load fails at once (code 2).
    os::TemporaryHome home;
    test_support::EnvironmentScope noHost("VESPERINE_AD_MEDIA_HOST", std::nullopt);
    auto view = AdkBannerView::withAdSize(kAdkAdSizeBanner);
    FailureCounter delegate;
    os::ViewController root;
    view->setDelegate(&delegate);
    view->setRootViewController(&root);
    view->setAdSize(kAdkAdSizeFullBanner);
    // The loop is turned after each step so that a failure delivered late would still be counted
    // before the check.
    os::RunLoop::main()->runFor(0.01);
    EXPECT_EQ(delegate.failures, 0) << "nothing was loaded yet";

    view->loadRequest(AdkRequest::request());
    os::RunLoop::main()->runFor(0.01);
    EXPECT_EQ(delegate.failures, 1);
    // False as the second argument takes the new size without loading again, so the count stays at
    // 1. The call further down leaves it out, and the request is loaded a second time.
    view->setAdSize(kAdkAdSizeLeaderboard, false);
    os::RunLoop::main()->runFor(0.01);
    EXPECT_EQ(delegate.failures, 1);
    view->setAdSize(kAdkAdSizeBanner);
    os::RunLoop::main()->runFor(0.01);
    EXPECT_EQ(delegate.failures, 2);
    // Both are shared by the whole process and would carry this temporary home's state into the
    // next test.
    AdkStatistics::releaseSharedStatistics();
    os::UserDefaults::resetStandard();
}

// Keeps the announced size together with the size the view had at that moment, which proves the
// order of the two. An empty `announced` means the delegate was not told.
class SizeRecorder : public AdkAdSizeDelegate {
public:
    void willChangeAdSizeTo(PubAdBannerView& view, const AdkAdSize& size) override
    {
        // Told before the banner takes the size.
        sizeBefore = view.adSize();
        announced = size;
    }
    std::optional<AdkAdSize> announced;
    AdkAdSize sizeBefore;
};

TEST(PubAdBannerView, ServerResizesOnlyToAValidSize)
{
    auto view = std::make_shared<PubAdBannerView>(os::Rect{0, 0, 320, 50});
    view->setValidAdSizes({kAdkAdSizeBanner, kAdkAdSizeMediumRectangle});
    SizeRecorder sizes;
    view->setAdSizeDelegate(&sizes);

    // The leaderboard is not in the list, so the announcement is dropped: no call to the delegate
    // and no change of size.
    view->adResponseAnnouncedSize(kAdkAdSizeLeaderboard);
    EXPECT_FALSE(sizes.announced);
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeBanner));

    view->adResponseAnnouncedSize(kAdkAdSizeMediumRectangle);
    // Asserted rather than expected, since the next line dereferences it.
    ASSERT_TRUE(sizes.announced);
    EXPECT_TRUE(adSizesEqual(*sizes.announced, kAdkAdSizeMediumRectangle));
    EXPECT_TRUE(adSizesEqual(sizes.sizeBefore, kAdkAdSizeBanner));
    EXPECT_TRUE(adSizesEqual(view->adSize(), kAdkAdSizeMediumRectangle));
    EXPECT_EQ(view->frame(), (os::Rect{0, 0, 300, 250}));

    // A plain banner keeps its size whatever the server says.
    AdkBannerView plain({0, 0, 320, 50});
    plain.adResponseAnnouncedSize(kAdkAdSizeMediumRectangle);
    EXPECT_TRUE(adSizesEqual(plain.adSize(), kAdkAdSizeBanner));
}

TEST(PubAdBannerView, RequestAsksForEveryValidSize)
{
    os::TemporaryHome home;
    auto view = std::make_shared<PubAdBannerView>(os::Rect{0, 0, 320, 50});
    view->setAdUnitID("unit-2");
    view->setValidAdSizes({kAdkAdSizeBanner, kAdkAdSizeSmartBannerLandscape});
    os::Dictionary parameters = requestParameters(*AdkRequest::request(), *view);
    // The sizes are joined with "|" in the order of the list, each as width and height in points;
    // the landscape smart banner goes out as 480x32.
    EXPECT_EQ(parameters.get("sz")->asString(), "320x50|480x32");
    EXPECT_EQ(parameters.get("slotname")->asString(), "unit-2");
    // The request's statistics hold this home's defaults.
    AdkStatistics::releaseSharedStatistics();
    os::UserDefaults::resetStandard();

    AdkAppEventDelegate events;
    view->setAppEventDelegate(&events);
    // The view hands the delegate on to its manager as the same pointer.
    EXPECT_EQ(view->delegateManager()->appEventDelegate(), &events);
}

}
