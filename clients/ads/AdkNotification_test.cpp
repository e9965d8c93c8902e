/*
 * Checks the path of a page's message from URL to observer, and the script text of the answer. The
 * grammar test runs a table of URLs through the parser alone. The repost test goes through the
 * shared default centre and has to run the main loop before anything arrives. The script test
 * compares whole strings, so spacing and entry order count too.
 */
#include "clients/ads/AdkNotification.h"
#include "clients/ads/AdkNotificationCenter.h"

#include "os/core/RunLoop.h"

#include <gtest/gtest.h>

namespace {

TEST(AdkNotification, MessageGrammar)
{
    struct Case {
        const char* url;
        std::optional<std::string> name;
        std::optional<os::Dictionary> parameters;
    };
    // A name of nullopt marks a URL that parses as a URL but holds no message. Missing parameters
    // (nullopt) and an empty dictionary are different results: "close" expects the first,
    // "vibrate" the second.
    const Case cases[] = {
        {"amsg://h/loadAdURL?Url=a&b=c", "loadAdURL", os::Dictionary{{"Url", "a"}, {"b", "c"}}},
        {"amsg://other/click?u=http%3A%2F%2Fx.test%2F%3Fa%3D1", "click", os::Dictionary{{"u", "http://x.test/?a=1"}}},
        {"amsg:///vibrate", "vibrate", os::Dictionary{}},
        // Items without exactly one "=" or with a broken escape are dropped.
        {"amsg://h/x?a&b=1=2&c=%ZZ&d=4", "x", os::Dictionary{{"d", "4"}}},
        {"adhub://launch?url=http%3A%2F%2Fad.test%2F", "open",
            os::Dictionary{{"a", "browser"}, {"u", "http://ad.test/"}}},
        {"adhub://closecanvas", "close", std::nullopt},
        {"adhub://log?string=hi", "log", os::Dictionary{{"string", "hi"}}},
        {"adhub://other?x=1", std::nullopt, std::nullopt},
        {"amsg://h", std::nullopt, std::nullopt},
        {"amsg://h/", std::nullopt, std::nullopt},
        {"AMSG://h/x", std::nullopt, std::nullopt},
        {"http://h/x?a=1", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<os::Url> url = os::Url::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        std::optional<AdkNotification> message = AdkNotification::notificationFromURL(*url);
        // Must stop the test on a mismatch, since the name is dereferenced below.
        ASSERT_EQ(message.has_value(), c.name.has_value()) << c.url;
        if (!message)
            continue;
        EXPECT_EQ(message->name(), *c.name) << c.url;
        EXPECT_EQ(message->parameters(), c.parameters) << c.url;
    }
}

TEST(AdkNotificationCenter, RepostArrivesOnTheNextTurn)
{
    AdkNotificationCenter& center = AdkNotificationCenter::defaultCenter();
    // Only the address of this integer matters: it is the object that the observer and the posts
    // have in common.
    int webView = 0;
    std::vector<os::Value> received;
    // The token is declared after `received`, which its callback fills by reference, so it is
    // destroyed first.
    os::ObserverToken token = center.addObserver("loadAdURL", &webView,
        [&](const os::Notification& notification) { received.push_back(notification.userInfo); });
    center.postNotificationFromURL(*os::Url::parse("amsg://h/loadAdURL?Url=a&b=c"), &webView, 0.0);
    center.postNotificationFromURL(*os::Url::parse("adhub://nothing"), &webView, 0.0);
    // Even a delay of zero must not deliver inside the posting call.
    EXPECT_TRUE(received.empty());
    os::RunLoop::main()->runFor(0.01);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].asDictionary(), (os::Dictionary{{"Url", "a"}, {"b", "c"}}));
}

TEST(AdkNotificationCenter, AnswerScripts)
{
    os::Dictionary openable{{"http://a", true}, {"zz://b", false}};
    EXPECT_EQ(AdkNotificationCenter::jsNotificationScript("openableURLs", &openable),
        R"(ADK_ReceiveMessage('openableURLs', {"http://a":true,"zz://b":false});)");
    EXPECT_EQ(AdkNotificationCenter::jsNotificationScript("ready", nullptr), "ADK_ReceiveMessage('ready');");

    // Quotes in the answered values or the name stay inside their strings.
    os::Dictionary quoted{{"x');alert(1);//", true}};
    // Both quotes of the name gain a backslash, while the quote in the key stays bare because JSON
    // puts it between double quotes.
    EXPECT_EQ(AdkNotificationCenter::jsNotificationScript("n'); alert(2); ('", &quoted),
        R"(ADK_ReceiveMessage('n\'); alert(2); (\'', {"x');alert(1);//":true});)");
}

}
