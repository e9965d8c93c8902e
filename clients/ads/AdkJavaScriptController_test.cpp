/*
 * Drives the shared controller from end to end: a local HTTP server serves the small core script
 * below, and a virtual clock stands in for the hour of expiry and the reply time-out. load() hands
 * a recording ad object to the controller, the hidden page runs ADK_buildAdURL with that object's
 * parameters, and the outcome arrives as a string in the object's event list. Extra parameters
 * such as "silent" or "invalid" steer the script's answer. Answers are asynchronous, so a test
 * runs the loop until events appear before it checks them. Controller and interceptor state is
 * process-wide, so the fixture resets it between tests.
 */
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkMRAIDInterceptor.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkNotificationCenter.h"

#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "os/web/WebSubresourceHook.h"
#include "os/web/web_test_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// Our own core script: each call answers through a frame of its own, so
// answers given at once are never merged into one navigation.
constexpr std::string_view ControllerCoreScript = R"(
function ADK_answer(url) {
  var frame = document.createElement('iframe');
  frame.src = url;
  document.documentElement.appendChild(frame);
}
function ADK_buildAdURL(p) {
  if (p.constants) window.constants = p.constants;
  if (p.silent) return;
  if (p.invalid) { ADK_answer('amsg://core/invalidRequest?request_id=' + p.request_id); return; }
  ADK_answer('amsg://core/loadAdURL?request_id=' + p.request_id + '&check_oid=0&url=' +
             encodeURIComponent('http://ads.test/ad?slot=' + p.slot));
}
function ADK_getSdkConstants() {
  ADK_answer('amsg://core/loadSdkConstants?' +
             (window.constants || 'mraid_banner_path=http%3A%2F%2Fm.test%2Fb.js&mraid_disable_redirect=1'));
}
)";

// Keeps each callback as one string in order of arrival, so comparing the whole list also catches
// a second answer. The controller holds it only weakly: a test must keep the shared_ptr until the
// answer is in.
class RecordingAdObject : public AdkJavaScriptControllerDelegate {
public:
    explicit RecordingAdObject(std::string slot, os::Dictionary extra = {})
        : m_slot(std::move(slot))
        , m_extra(std::move(extra))
    {
    }
    void setRequestId(const std::string& id) override { requestId = id; }
    std::optional<os::Dictionary> requestParameters() override
    {
        // The script echoes "request_id" and the controller finds the object by it, so
        // setRequestId has to come before this call. Both keys are set after the copy and so win
        // over the same keys in m_extra.
        os::Dictionary parameters = m_extra;
        parameters.set("request_id", requestId);
        parameters.set("slot", m_slot);
        return parameters;
    }
    void loadAdURL(const os::Dictionary& reply) override
    {
        const os::Value* url = reply.get("url");
        // A reply without a string "url" still leaves the entry "url ", so the wait ends and the
        // comparison fails with a readable value.
        events.push_back("url " + (url && url->isString() ? url->asString() : ""));
    }
    void invalidJavaScriptRequest() override { events.push_back("invalid"); }
    void failedJavaScriptFile() override { events.push_back("failed"); }
    void javaScriptDidNotAnswer() override { events.push_back("no answer"); }

    std::string requestId;
    std::vector<std::string> events;

private:
    std::string m_slot;
    os::Dictionary m_extra;
};

class AdkJavaScriptControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_WEB_ENGINE();
        // TheScriptIsRevalidatedAtMostHourly expects this Last-Modified date back in the next
        // request.
        server.on("GET", "/sdk-core-v40.js",
            Reply::text(200, std::string(ControllerCoreScript), "text/javascript")
                .header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"));
        // A new controller numbers its requests from "1" again, which the tests rely on.
        AdkJavaScriptController::clear();
    }
    void TearDown() override
    {
        // Runs before the members below are destroyed, so the controller goes while the server and
        // the temporary home still exist.
        AdkJavaScriptController::clear();
        // The script's constants were handed to the interceptor's static state, which outlives the
        // controller.
        AdkMRAIDInterceptor::disallow();
        AdkMRAIDInterceptor::resetToDefaultPaths();
    }

    std::shared_ptr<RecordingAdObject> load(std::string slot, os::Dictionary extra = {})
    {
        auto adObject = std::make_shared<RecordingAdObject>(std::move(slot), std::move(extra));
        controller().executeJavaScriptFileFromURL(AdkJavaScriptController::coreScriptURL(), adObject);
        return adObject;
    }
    // True once each object has at least one event. It does not wait for further ones.
    static bool waitForEvents(const std::vector<std::shared_ptr<RecordingAdObject>>& objects)
    {
        return test_support::runLoopUntil([&] {
            for (const auto& object : objects) {
                if (object->events.empty())
                    return false;
            }
            return true;
        });
    }
    AdkJavaScriptController& controller() { return AdkJavaScriptController::sharedInstance(); }
    size_t scriptRequests() const
    {
        size_t count = 0;
        // Adds 1 for a matching path and 0 otherwise; a revalidation counts like a first download.
        for (const auto& request : server.requests())
            count += request.path() == "/sdk-core-v40.js";
        return count;
    }

    os::VirtualClockScope clock;
    os::TemporaryHome home;
    LoopbackServer server;
    // Declared after `server` because its value is the server's URL, with the port of this run.
    test_support::EnvironmentScope mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
};

TEST_F(AdkJavaScriptControllerTest, LoadsWaitingForTheScriptAreServedOldestFirst)
{
    // Both loads are made before the loop runs, so they wait for the same download. That is why
    // one script request is expected below.
    auto first = load("a");
    auto second = load("b");
    ASSERT_TRUE(waitForEvents({first, second}));
    EXPECT_EQ(first->requestId, "1");
    EXPECT_EQ(second->requestId, "2");
    EXPECT_EQ(first->events, std::vector<std::string>{"url http://ads.test/ad?slot=a"});
    EXPECT_EQ(second->events, std::vector<std::string>{"url http://ads.test/ad?slot=b"});
    EXPECT_FALSE(controller().shouldCheckOid());
    EXPECT_EQ(controller().outstandingCount(), 0u);
    EXPECT_EQ(scriptRequests(), 1u);
    // The constants come through a frame of their own and may arrive after the ad URLs, so they
    // need a second wait.
    ASSERT_TRUE(
        test_support::runLoopUntil([&] { return controller().sdkConstants().bannerImplementationPath.has_value(); }));
    EXPECT_EQ(controller().sdkConstants().bannerImplementationPath, "http://m.test/b.js");
    EXPECT_FALSE(controller().sdkConstants().redirectsAllowed);

    // The page is already loaded now, and the numbering goes on from the two earlier loads.
    auto invalid = load("c", {{"invalid", true}});
    ASSERT_TRUE(waitForEvents({invalid}));
    EXPECT_EQ(invalid->requestId, "3");
    EXPECT_EQ(invalid->events, std::vector<std::string>{"invalid"});
}

// The script's constants are the rich-media interceptor's: its locations
// (none for a constant the script leaves out) and its switch.
TEST_F(AdkJavaScriptControllerTest, TheScriptsConstantsSetUpTheRichMediaInterceptor)
{
    const struct {
        const char* constants;
        bool claimed;
        std::optional<std::string> banner;
        std::optional<std::string> interstitial;
    } cases[] = {
        {"mraid_interstitial_path=http%3A%2F%2Fm.test%2Fi.js&mraid_expanded_banner_path=http%3A%2F%2Fm.test%2Fe.js",
            true, std::nullopt, "http://m.test/i.js"},
        {"mraid_banner_path=http%3A%2F%2Fm.test%2Fb.js&mraid_disable_redirect=1", false, "http://m.test/b.js",
            std::nullopt},
        {"mraid_disable_redirect=0", true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constants);
        // A new controller means a new hidden page; the old page would still hold the previous
        // case's window.constants.
        AdkJavaScriptController::clear();
        // A marker for the arrival of the constants: the first case replaces it with e.js, and the
        // other two name no expanded path, which clears it.
        AdkMRAIDInterceptor::setExpandedBannerImplementationPath("http://old.test/e.js");
        // ADK_buildAdURL stores the constants in the page, so the case depends on
        // ADK_getSdkConstants running after it; otherwise the script's default string would be
        // answered. The list passed here also keeps the ad object alive during the wait.
        ASSERT_TRUE(waitForEvents({load("a", {{"constants", c.constants}})}));
        ASSERT_TRUE(test_support::runLoopUntil(
            [] { return AdkMRAIDInterceptor::expandedBannerImplementationPath() != "http://old.test/e.js"; }));
        EXPECT_EQ(AdkMRAIDInterceptor::bannerImplementationPath(), c.banner);
        EXPECT_EQ(AdkMRAIDInterceptor::interstitialImplementationPath(), c.interstitial);
        EXPECT_EQ(os::WebSubresourceHook::isClaimed(std::string(AdkMRAIDInterceptor::ScriptName)), c.claimed);
    }
}

TEST_F(AdkJavaScriptControllerTest, TheScriptIsRevalidatedAtMostHourly)
{
    ASSERT_TRUE(waitForEvents({load("a")}));
    // 59 minutes are 3540 seconds, still inside the hour, so the second load uses the script
    // already there.
    clock.clock().advance(59 * 60);
    ASSERT_TRUE(waitForEvents({load("b")}));
    EXPECT_EQ(scriptRequests(), 1u);

    // Now 61 minutes after the download, which is past the expiry. The server answers 200 with the
    // full script again, and the load is served as before.
    clock.clock().advance(2 * 60);
    ASSERT_TRUE(waitForEvents({load("c")}));
    ASSERT_EQ(scriptRequests(), 2u);
    EXPECT_EQ(server.requests().back().header("If-Modified-Since"), "Tue, 15 Nov 1994 08:12:31 GMT");
}

TEST_F(AdkJavaScriptControllerTest, OnlyTheHiddenPageAnswers)
{
    // The script returns without answering, so the call stays outstanding under id "1".
    auto silent = load("a", {{"silent", true}});
    ASSERT_TRUE(test_support::runLoopUntil([&] { return controller().outstandingCount() == 1; }));
    // An ad page's forged answer is not heard.
    int adPage = 0;
    // The message carries the id of the outstanding call, so only its sender, &adPage in place of
    // the hidden page, tells it apart from a real answer.
    AdkNotificationCenter::defaultCenter().postNotificationFromURL(
        *os::Url::parse("amsg://core/loadAdURL?request_id=1&url=http%3A%2F%2Fevil.test%2F"), &adPage);
    // The condition is never true, so this just runs the loop for 0.3 seconds to give a wrongly
    // accepted message time to show.
    test_support::runLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(silent->events.empty());

    // The script never answers: after the time-out the call is dropped and
    // the next load is served.
    clock.clock().advance(AdkScriptReplies::ReplyTimeout);
    ASSERT_TRUE(waitForEvents({silent}));
    EXPECT_EQ(silent->events, std::vector<std::string>{"no answer"});
    EXPECT_EQ(controller().outstandingCount(), 0u);
    auto next = load("b");
    ASSERT_TRUE(waitForEvents({next}));
    EXPECT_EQ(next->events, std::vector<std::string>{"url http://ads.test/ad?slot=b"});
}

TEST_F(AdkJavaScriptControllerTest, WithoutAScriptEveryLoadFails)
{
    // Three ways to have no script: no URL at all, an error status, and a successful download with
    // an empty body.
    struct Case {
        const char* name;
        std::optional<std::string> mediaHost;
        Reply reply;
    } cases[] = {
        {"no host", std::nullopt, Reply::ok("")},
        {"404", server.url(""), Reply::text(404, "gone")},
        {"empty script", server.url(""), Reply::ok("")},
    };
    for (Case& c : cases) {
        AdkJavaScriptController::clear();
        // Overrides the fixture's media host for this pass only.
        test_support::EnvironmentScope host("VESPERINE_AD_MEDIA_HOST", c.mediaHost);
        server.on("GET", "/sdk-core-v40.js", c.reply);
        auto first = load("a");
        auto second = load("b");
        ASSERT_TRUE(waitForEvents({first, second})) << c.name;
        EXPECT_EQ(first->events, std::vector<std::string>{"failed"}) << c.name;
        EXPECT_EQ(second->events, std::vector<std::string>{"failed"}) << c.name;
        // Failed loads must also leave the waiting list, or a later download would call them
        // again.
        EXPECT_EQ(controller().pendingCount(), 0u) << c.name;
    }
}

// Needs neither page nor server, so it stays outside the fixture and also runs without a web
// engine.
TEST(AdkJavaScriptControllerURLs, HostsDefaultToHttps)
{
    os::TemporaryHome home;
    {
        test_support::EnvironmentScope host("VESPERINE_AD_MEDIA_HOST", "media.test");
        EXPECT_EQ(AdkJavaScriptController::coreScriptURL()->string(), "https://media.test/sdk-core-v40.js");
        // No page host is set here, so the page's base falls back to the media host.
        EXPECT_EQ(AdkJavaScriptController::pageBaseURL()->string(), "https://media.test/");
    }
    // A scheme in the setting is kept, and the trailing slash is not doubled in the script's URL.
    test_support::EnvironmentScope host("VESPERINE_AD_MEDIA_HOST", "http://127.0.0.1:8080/");
    test_support::EnvironmentScope page("VESPERINE_AD_PAGE_HOST", "pages.test");
    EXPECT_EQ(AdkJavaScriptController::coreScriptURL()->string(), "http://127.0.0.1:8080/sdk-core-v40.js");
    EXPECT_EQ(AdkJavaScriptController::pageBaseURL()->string(), "https://pages.test/");
    // Hides the outer media host; the page host is still set, but does not serve as a source for
    // the script's URL.
    test_support::EnvironmentScope none("VESPERINE_AD_MEDIA_HOST", std::nullopt);
    EXPECT_FALSE(AdkJavaScriptController::coreScriptURL());
}

}
