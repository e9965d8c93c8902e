/*
 * Drives the client against two local HTTPS servers, one for each endpoint, and judges it by the
 * notifications posted and the requests recorded. The fixture supplies bundle, device, locale and
 * URLs, and resets the client's process-wide state around every test. A network test starts
 * requests, runs the loop until the expected number of notifications has come, and then compares.
 * The last test needs no server: it hands answer bodies straight to the parser.
 */
#include "clients/ads/OfferNetConnect.h"

#include "os/core/NotificationCenter.h"
#include "os/core/application_notifications.h"
#include "os/core/percent_escape.h"
#include "os/data/TemporaryHome.h"
#include "os/data/property_list.h"
#include "os/services/device_info.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::Reply;

constexpr const char* AppId = "0f8fad5b-d9cb-469f-a165-70867728950e";

Reply xml(std::string body)
{
    return Reply::text(200, std::move(body), "text/xml");
}

// The query items as the service receives them (escaped once more by the
// client, so that each value is decoded once here and once more below).
std::map<std::string, std::string> queryItems(const test_support::RecordedRequest& request)
{
    std::map<std::string, std::string> items;
    // Undoes the outer escaping of the whole text before splitting; each key and value is then
    // decoded on its own. "Model%2520X" becomes "Model%20X" here and "Model X" below.
    std::string query = os::removePercentEscapes(request.query());
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        // The last item has no "&" after it and runs to the end of the text.
        std::string item = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = item.find('=');
        items[os::removePercentEscapes(item.substr(0, equals))] = os::removePercentEscapes(item.substr(equals + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return items;
}

class OfferNetConnectTest : public ::testing::Test {
protected:
    OfferNetConnectTest()
    {
        // The client's state is static, so a client or a secondary URL left by an earlier test
        // would change the outcome of this one.
        OfferNetConnect::resetProcessState();
        std::filesystem::create_directories(bundle);
        // Without a version the parameter list would end after app_id, and the later items could
        // not be checked.
        os::writePropertyList(
            bundle / "Info.plist", os::Dictionary{{"CFBundleVersion", "1.0"}}, os::PropertyListFormat::Xml);
        // By default both endpoints report success; a test that needs another answer registers it
        // over these.
        primary.on("GET", "/primary/connect", xml("<Connect><Success>true</Success></Connect>"));
        secondary.on("GET", "/secondary/connect", xml("<Connect><Success>true</Success></Connect>"));
        for (auto name : {OfferNetConnect::ConnectSuccessNotification, OfferNetConnect::ConnectFailedNotification}) {
            // Names are collected in order of arrival, so tests can check both which were posted
            // and how many.
            observers.push_back(os::NotificationCenter::defaultCenter().addObserver(
                std::string(name), nullptr, [this](const os::Notification& n) { posted.push_back(n.name); }));
        }
    }
    ~OfferNetConnectTest() override { OfferNetConnect::resetProcessState(); }

    void activate()
    {
        os::NotificationCenter::defaultCenter().post(std::string(os::ApplicationDidBecomeActiveNotification));
    }
    // Runs the loop until `count` notifications were posted.
    void waitForNotifications(size_t count)
    {
        // A failed ASSERT leaves only this helper; the test itself goes on to its own checks.
        ASSERT_TRUE(test_support::runLoopUntil([&] { return posted.size() >= count; }));
    }

    // Members are built in the order of declaration, and later ones need earlier ones: the bundle
    // lies inside the home, and each server must exist before its URL is put into the environment.
    os::TemporaryHome home;
    std::filesystem::path bundle = home.path() / "bundle";
    EnvironmentScope bundleScope{"VESPERINE_BUNDLE", bundle.string()};
    test_support::TrustedAuthorityScope trust;
    LoopbackServer primary{LoopbackServer::Transport::Https};
    LoopbackServer secondary{LoopbackServer::Transport::Https};
    EnvironmentScope primaryUrl{"VESPERINE_OFFER_NETWORK_PRIMARY_URL", primary.url("/primary/")};
    EnvironmentScope secondaryUrl{"VESPERINE_OFFER_NETWORK_SECONDARY_URL", secondary.url("/secondary/")};
    EnvironmentScope model{"VESPERINE_DEVICE_MODEL", "Model X"};
    EnvironmentScope version{"VESPERINE_SYSTEM_VERSION", "6.1.3"};
    EnvironmentScope locale{"LC_ALL", "en_US.UTF-8"};
    std::vector<os::ObserverToken> observers;
    std::vector<std::string> posted;
};

TEST_F(OfferNetConnectTest, LaunchAndLaterActivationsEachSendOneRequest)
{
    auto client = OfferNetConnect::requestOfferNetConnectWithAppId(AppId);
    EXPECT_EQ(OfferNetConnect::sharedOfferNetConnect(), client);
    waitForNotifications(1);
    EXPECT_EQ(posted, std::vector<std::string>{"TJC_Connect_Success"});
    // An ASSERT, because the next line reads the first recorded request.
    ASSERT_EQ(primary.requestCount(), 1u);

    auto request = primary.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
    // A blank of the model reaches the service escaped twice.
    EXPECT_NE(request.query().find("device_type=Model%2520X"), std::string::npos) << request.query();
    auto items = queryItems(request);
    // The outer parentheses keep the preprocessor from taking the commas between the braces for
    // macro arguments.
    EXPECT_EQ(items,
        (std::map<std::string, std::string>{{"udid", os::deviceUniqueIdentifier()}, {"device_type", "Model X"},
            {"os_version", "6.1.3"}, {"app_id", AppId}, {"app_version", "1.0"}, {"library_version", "7.4.0"},
            {"country_code", "US"}, {"language_code", "en"}}));

    // The activation that follows the launch was already reported.
    activate();
    // The count rises as soon as a request is started, so an unchanged count shows that none was,
    // with no need to wait.
    EXPECT_EQ(client->connectAttempts(), 1);
    activate();
    waitForNotifications(2);
    EXPECT_EQ(primary.requestCount(), 2u);
    EXPECT_EQ(client->connectAttempts(), 2);
}

TEST_F(OfferNetConnectTest, FirstFailureMovesToTheSecondaryEndpointForGood)
{
    // Replaces the fixture's answer: the server takes the request, which is therefore recorded,
    // and drops the connection.
    primary.on("GET", "/primary/connect", Reply{.closeWithoutAnswer = true});
    // Each answer closes its connection, so that no request is sent again
    // on a connection the server dropped.
    Reply answer = xml("<Success>true</Success>");
    answer.closeAfterReply = true;
    secondary.on("GET", "/secondary/connect", answer);
    OfferNetConnect::requestOfferNetConnectWithAppId(AppId);
    waitForNotifications(1);
    // Only the retry's success is posted; the first failure stays silent.
    EXPECT_EQ(posted, std::vector<std::string>{"TJC_Connect_Success"});
    EXPECT_EQ(primary.requestCount(), 1u);
    EXPECT_EQ(secondary.requestCount(), 1u);
    EXPECT_EQ(OfferNetConnect::baseURL(), secondary.url("/secondary/"));

    // A later failure is not retried: it is announced.
    secondary.on("GET", "/secondary/connect", Reply{.closeWithoutAnswer = true});
    // The first activation only uses up the launch's turn, and the second sends the request. It is
    // the client's third attempt, so its failure is announced without a retry.
    activate();
    activate();
    waitForNotifications(2);
    EXPECT_EQ(posted.back(), "TJC_Connect_Failed");
    EXPECT_EQ(primary.requestCount(), 1u);
    // The retry and the later activation; the primary server has seen nothing since the first
    // failure.
    EXPECT_EQ(secondary.requestCount(), 2u);
}

// An answer longer than the client takes fails its request, however it is
// sent: the first request of the process moves to the secondary endpoint,
// and when that answer is too long as well, the failure is announced.
TEST_F(OfferNetConnectTest, AnAnswerPastItsLimitFailsTheRequest)
{
    const std::string success = "<Connect><Success>true</Success></Connect>";
    // The blanks alone fill the limit of 65,536 bytes, so the 42 bytes of the success element push
    // the answer past it. White space after the root element is well-formed XML, which leaves the
    // length as the only reason to fail.
    const std::string padding(OfferNetConnect::MaximumAnswerLength, ' ');
    Reply chunked = xml(success + padding);
    // A chunked answer does not announce its length, so the client has to count what arrives.
    chunked.chunked = true;
    chunked.pieceSize = 4096;
    struct Case {
        const char* name;
        Reply reply;
    };
    // Together these cover a plain answer, one of unannounced length, one whose 4 MiB exist only
    // after unpacking, and one far too large to be worth collecting.
    const Case cases[] = {
        {"a success padded past the limit", xml(success + padding)},
        {"the same, chunked", chunked},
        {"a success packed small that unpacks past the limit", Reply::gzipped(success + std::string(4 << 20, ' '))},
        {"512 MiB", Reply::generated(uint64_t(512) << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attempt count belongs to the client, so every case needs a new one; otherwise later
        // cases would start on the secondary URL and never move.
        OfferNetConnect::resetProcessState();
        // Old entries would satisfy the wait below at once.
        posted.clear();
        primary.clearRequests();
        secondary.clearRequests();
        primary.on("GET", "/primary/connect", c.reply);
        secondary.on("GET", "/secondary/connect", c.reply);
        OfferNetConnect::requestOfferNetConnectWithAppId(AppId);
        waitForNotifications(1);
        EXPECT_EQ(posted, std::vector<std::string>{"TJC_Connect_Failed"});
        // One request for each endpoint: the overlong answer first causes the move, then the
        // announced failure.
        EXPECT_EQ(primary.requestCount(), 1u);
        EXPECT_EQ(secondary.requestCount(), 1u);
    }
}

TEST_F(OfferNetConnectTest, RequestsUnderWayEachReadTheirOwnAnswer)
{
    // The action's id in the query tells the two requests apart. Both answers are sent in delayed
    // pieces, so that their bodies can arrive interleaved.
    primary.on("GET", "/primary/connect", [](const test_support::RecordedRequest& request) {
        if (request.query().find("other") == std::string::npos)
            return xml("<Connect><Success>true</Success></Connect>").inPieces(3, 0.01);
        return xml("<Connect><ErrorMessage>unknown action</ErrorMessage></Connect>").inPieces(4, 0.01);
    });
    OfferNetConnect::requestOfferNetConnectWithAppId(AppId);
    // Sent before the loop has run for the first request, so both are under way together.
    OfferNetConnect::actionComplete("other");
    waitForNotifications(2);
    // Which answer finishes first is not fixed, so the names are sorted before the comparison.
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, (std::vector<std::string>{"TJC_Connect_Failed", "TJC_Connect_Success"}));
    EXPECT_EQ(primary.requestCount(), 2u);
}

TEST_F(OfferNetConnectTest, UntrustedCertificateFails)
{
    // An authority of its own, apart from the one the fixture has the client trust.
    test_support::TestCertificateAuthority stranger;
    LoopbackServer untrusted(stranger);
    untrusted.on("GET", "/connect", xml("<Success>true</Success>"));
    // Both URLs lead to this server, so the retry fails as well and the failure is announced.
    EnvironmentScope primaryElsewhere("VESPERINE_OFFER_NETWORK_PRIMARY_URL", untrusted.url("/"));
    EnvironmentScope secondaryElsewhere("VESPERINE_OFFER_NETWORK_SECONDARY_URL", untrusted.url("/"));
    OfferNetConnect::requestOfferNetConnectWithAppId(AppId);
    waitForNotifications(1);
    EXPECT_EQ(posted, std::vector<std::string>{"TJC_Connect_Failed"});
    // The handshake fails before any HTTP is sent, so the query with the device's data never
    // leaves the client.
    EXPECT_EQ(untrusted.requestCount(), 0u);
}

TEST_F(OfferNetConnectTest, LocaleWithoutCountrySendsNeitherCode)
{
    // "ja" has no country part. Country is the seventh of eight values and ends the list, which
    // takes the language with it and leaves six.
    EnvironmentScope japanese("LC_ALL", "ja");
    // A client on the stack will do here, since neither method called needs shared ownership;
    // starting a request might.
    OfferNetConnect client(AppId);
    os::Dictionary parameters = client.genericParameters();
    EXPECT_EQ(parameters.size(), 6u);
    EXPECT_FALSE(parameters.contains("country_code"));
    EXPECT_FALSE(parameters.contains("language_code"));
    // This is a single pass of escaping; the second is applied to the whole URL when a request is
    // made.
    EXPECT_EQ(client.createQueryStringFromDict(os::Dictionary{{"a b", "50%"}, {"c", "d#e"}}), "a%20b=50%25&c=d%23e");
}

TEST(OfferNetConnectAnswers, EachAnswerIsJudgedByItsOwnContent)
{
    struct Case {
        std::string body;
        std::vector<std::string_view> notifications;
    };
    // One element of 40,000 attributes: refused before parsing, where
    // the parser alone took seconds.
    std::string crowded = "<Connect><Success";
    // Every attribute gets a different name, because a repeated one would be an XML error in
    // itself.
    for (int index = 0; index < 40000; ++index)
        crowded += " a" + std::to_string(index) + "='1'";
    crowded += ">true</Success></Connect>";
    const std::string_view success = OfferNetConnect::ConnectSuccessNotification;
    const std::string_view failed = OfferNetConnect::ConnectFailedNotification;
    // The expected lists also fix the order: an error element before a success yields both names,
    // failure first. An empty list means that nothing is posted, not that the request failed.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><Connect><Success>true</Success></Connect>", {success}},
        {"<Connect><ErrorMessage>no such app</ErrorMessage><Success>true</Success></Connect>", {failed, success}},
        {"<Connect><Success>false</Success></Connect>", {}},
        {"<Connect><Success> true </Success></Connect>", {}},
        {"<x:Connect xmlns:x=\"urn:x\"><x:Success a=\"1\">true</x:Success></x:Connect>", {success}},
        {"<Connect><Success>true</Success><broken</Connect>", {success}},
        {"<Connect><Other>true</Other></Connect>", {}},
        {"not xml at all", {}},
        // Entities are declared, never fetched nor expanded into the answer.
        {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", {}},
        {"", {}},
        {crowded, {}},
    };
    for (const Case& c : cases) {
        // A view, so that a failure message can show the first 80 characters without printing the
        // whole crowded element.
        std::string_view body = c.body;
        EXPECT_EQ(OfferNetConnect::notificationsForAnswer(
                      std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size())),
            c.notifications)
            << body.substr(0, 80);
    }
}

}
