// The video-site service as the movie share screen uses it: a movie
// uploaded end to end against a loopback video site over TLS, and the
// service's URLs, headers and answer classes.

#include "clients/fetch/service/SynServiceVideoSite.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"
#include "clients/feed/video/SynEntryVideoSiteUpload.h"
#include "clients/feed/video/SynVideoSiteConstants.h"
#include "clients/feed/video/SynVideoSiteEntries.h"
#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "clients/fetch/fetch_test_support.h"
#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"
#include "clients/fetch/oauth2/oauth2_test_fixture.h"
#include "clients/fetch/service/service_test_support.h"
#include "os/core/Thread.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/ResumableUploadServer.h"
#include "tests/support/environment.h"
#include "tests/support/whole_match.h"

#include <gtest/gtest.h>

using service_test::Outcome;
using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::Reply;
using test_support::ResumableUploadServer;
using test_support::runLoopUntil;

namespace {

// Spans three chunks of 1048576 bytes: two full ones and a last one of 902848.
constexpr size_t MovieLength = 3'000'000;
// Must equal the path that videoSiteUploadURLForUserID("default") builds, since the upload server
// is told to expect the first request there.
constexpr const char* UploadPath = "/resumable/feeds/api/users/default/uploads";

// Adds nothing to its base; it is there to show that the change of answer class also reaches
// subclasses of the upload entry.
class TestUploadSubclass : public SynEntryVideoSiteUpload {
    SYN_CLASS(TestUploadSubclass)
};

SYN_DEFINE_CLASS(TestUploadSubclass, SynEntryVideoSiteUpload, {})

// What the site answers to a finished upload: a video entry with its kind.
std::string videoEntryXML()
{
    // The id is what expectTheVideoCameBack() compares, so the two have to change together.
    return "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='" + std::string(SynNamespaces::MediaRSS.uri) +
        "'><id>tag:videosite,2012:video:v1</id><category scheme='" + SynNamespaces::KindScheme + "' term='" +
        SynVideoSiteConstants::term("#video") +
        "'/><title>Vesperine</title><media:group><media:title>Vesperine</media:title></media:group></entry>";
}

// The upload entry as the movie share screen builds it.
std::shared_ptr<SynEntryVideoSiteUpload> shareScreenUpload(std::shared_ptr<const os::Bytes> movie)
{
    auto group = SynMediaGroup::mediaGroup<SynVideoSiteMediaGroup>();
    group->setMediaTitle(SynMediaTitle::textConstructWithString("Vesperine"));
    group->setMediaDescription(SynMediaDescription::textConstructWithString("My face http://vesperine.example"));
    auto category = SynMediaCategory::mediaCategoryWithString("Entertainment");
    category->setScheme(SynVideoSiteConstants::categoryScheme());
    group->addMediaCategory(category);
    group->setMediaKeywords(SynMediaKeywords::keywordsWithString("vesperine, face"));
    group->setIsPrivate(false);
    // The first upload test expects this type back as "video/mov" in X-Upload-Content-Type.
    const auto MIMEType = SynUtilities::MIMETypeForFileAtPath("/Documents/rs_movie.mov", "video/mov");
    // The file name travels as the Slug header of the initial request, while the movie's bytes go
    // separately in the chunks.
    return SynEntryVideoSiteUpload::uploadEntryWithMediaGroup(group, std::move(movie), MIMEType, "rs_movie.mov");
}

// The share screen's side of the upload: its finished and progress
// selectors, and what they were told.
struct ShareScreen {
    // A count and not a flag, so that a second callback for the same upload shows up as a failure.
    int finishes = 0;
    std::shared_ptr<SynObject> entry;
    // Holds a copy, because the callback hands over just a pointer to the error.
    std::optional<os::Error> error;
    bool finishedOnMainThread = false;
    // Every progress report in order of arrival, so a test can check that the count does not go
    // backwards.
    std::vector<uint64_t> delivered;
    uint64_t total = 0;

    bool finished() const { return finishes > 0; }
};

class VideoSiteUploadTest : public testing::Test {
protected:
    VideoSiteUploadTest()
    {
        // The members, the server among them, are built before this body runs, so it can be
        // configured here, ahead of any upload.
        uploads.setInitialPath(UploadPath);
        uploads.setFinalReply(Reply::text(201, videoEntryXML(), "application/atom+xml"));
    }

    // Set up as the share screen sets up its one service.
    std::shared_ptr<SynServiceVideoSite> shareScreenService(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer)
    {
        // The flags and the authorizer are set before a fetch starts, because a ticket takes its
        // settings from the service at the moment it is made.
        auto service = SynServiceVideoSite::create();
        service->setShouldCacheResponseData(true);
        service->setServiceShouldFollowNextLinks(true);
        service->setIsServiceRetryEnabled(true);
        service->setVideoSiteDeveloperKey("DEV");
        service->setAuthorizer(std::move(authorizer));
        return service;
    }

    std::shared_ptr<SynServiceTicketBase> upload(SynServiceVideoSite& service)
    {
        // Has to precede the fetch below for the ticket to pick it up. The lambda captures the
        // fixture, so the upload must end within the test.
        service.setServiceUploadProgressSelector([this](SynServiceTicketBase&, uint64_t delivered, uint64_t total) {
            screen->delivered.push_back(delivered);
            screen->total = total;
        });
        const auto url = SynServiceVideoSite::videoSiteUploadURLForUserID("default");
        // A non-fatal check, since a fatal one cannot be used in a function that returns a value.
        EXPECT_TRUE(url);
        return service.fetchEntryByInsertingEntry(entry, *url,
            SynServiceCallbacks::selector(screen,
                [this](SynServiceTicketBase&, const std::shared_ptr<SynObject>& object, const os::Error* failure) {
                    // Counts first and then stores the outcome; a later callback would overwrite
                    // the earlier result but still be seen in the count.
                    ++screen->finishes;
                    screen->entry = object;
                    screen->error = failure ? std::optional<os::Error>(*failure) : std::nullopt;
                    screen->finishedOnMainThread = os::isMainThread();
                }));
    }

    // Shared by the upload tests and called once the wait is over. A failed ASSERT in here leaves
    // this helper alone; the calling test carries on with its own checks.
    void expectTheVideoCameBack()
    {
        ASSERT_TRUE(screen->finished());
        EXPECT_EQ(screen->finishes, 1);
        ASSERT_FALSE(screen->error) << screen->error->description();
        // The cast gives null if the answer was parsed as some other class, such as the upload
        // entry that was sent.
        auto video = std::dynamic_pointer_cast<SynEntryVideoSiteVideo>(screen->entry);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->identifier(), "tag:videosite,2012:video:v1");
        EXPECT_TRUE(screen->finishedOnMainThread);
        const auto sessions = uploadSessions();
        // Retried chunks must go to the same session URL; a restarted upload would give a second
        // one.
        ASSERT_EQ(sessions.size(), 1u);
        // Compares the assembled bytes with the movie, so a chunk that was lost, doubled or put at
        // the wrong offset is caught even when the callback reported success.
        EXPECT_EQ(uploads.sessionBytes(sessions[0]), std::string(movie->begin(), movie->end()));
    }

    // The POSTs open an upload and carry the entry's XML; the chunks and status queries are PUTs
    // and are left out.
    std::vector<test_support::RecordedRequest> initialRequests()
    {
        std::vector<test_support::RecordedRequest> found;
        for (auto& request : uploads.server().requests()) {
            if (request.method == "POST")
                found.push_back(request);
        }
        return found;
    }

    // The distinct URLs that PUTs went to, in order of first use. Several chunks, retries and
    // status queries of one upload count as one session.
    std::vector<std::string> uploadSessions()
    {
        std::vector<std::string> sessions;
        for (auto& request : uploads.server().requests()) {
            const auto url = uploads.server().url(request.target);
            if (request.method == "PUT" && std::find(sessions.begin(), sessions.end(), url) == sessions.end())
                sessions.push_back(url);
        }
        return sessions;
    }

    // The members depend on their order: the server must exist before its port is read for the
    // host setting, and the movie before the entry that takes it. They are destroyed in reverse,
    // so the temporary home outlasts the rest.
    os::TemporaryHome home;
    test_support::TrustedAuthorityScope trust;
    ResumableUploadServer uploads;
    // Points the service's upload root at the loopback server. The root stays https, so the server
    // has to speak TLS.
    EnvironmentScope uploadHost{std::string(SynServiceVideoSite::UploadHostSetting.environment),
        "127.0.0.1:" + std::to_string(uploads.server().port())};
    std::shared_ptr<const os::Bytes> movie = fetch_test::movieBytes(MovieLength);
    std::shared_ptr<SynEntryVideoSiteUpload> entry = shareScreenUpload(movie);
    std::shared_ptr<ShareScreen> screen = std::make_shared<ShareScreen>();
};

// The undisturbed upload from start to finish: one POST with the entry, three PUTs with the movie,
// then the parsed video. It also fixes the exact headers and the progress arithmetic.
TEST_F(VideoSiteUploadTest, AMovieGoesUpInResumableChunksAndComesBackAsAVideo)
{
    auto service = shareScreenService(std::make_shared<fetch_test::TestAuthorizer>(std::vector<std::string>{"tok"}));
    EXPECT_EQ(service->serviceUploadChunkSize(), SynServiceBase::StandardUploadChunkSize);
    auto ticket = upload(*service);
    ASSERT_TRUE(ticket);
    // Checked before the run loop turns, so the upload fetcher must be in place as soon as the
    // fetch call returns.
    EXPECT_TRUE(std::dynamic_pointer_cast<HtkHTTPUploadFetcher>(ticket->objectFetcher()));
    ASSERT_TRUE(runLoopUntil([&] { return screen->finished(); }, 60));
    expectTheVideoCameBack();

    const auto posts = initialRequests();
    ASSERT_EQ(posts.size(), 1u);
    const auto& initial = posts[0];
    EXPECT_EQ(initial.path(), UploadPath);
    // The body of the POST is the entry's XML alone; the movie is announced in headers and not
    // included.
    const std::string xml = entry->XMLDocument()->XMLData();
    EXPECT_EQ(initial.body, xml);
    EXPECT_NE(xml.find("Entertainment"), std::string::npos);
    const auto agent = initial.header("User-Agent").value_or("");
    EXPECT_EQ(agent, service->requestUserAgent());
    // Checks the shape alone: three parts separated by spaces, the second starting with "Syn-" and
    // ending in "/1.12", followed by "(gzip)".
    EXPECT_TRUE(test_support::matchesWhole(agent, R"([^ ]+ Syn-[^ ]+/1\.12 [^ ]+/[^ ]+ \(gzip\))")) << agent;
    // Content-Length measures the XML of this request, while the two X-Upload headers describe the
    // movie that follows.
    const std::pair<const char*, std::string> headers[] = {
        {"Syn-Version", "2.0"},
        {"Accept", "application/atom+xml, text/xml"},
        {"Content-Type", "application/atom+xml; charset=utf-8"},
        {"Cache-Control", "no-cache"},
        {"X-Syn-Key", "key=DEV"},
        {"Slug", "rs_movie.mov"},
        {"Content-Length", std::to_string(xml.size())},
        {"X-Upload-Content-Length", "3000000"},
        {"X-Upload-Content-Type", "video/mov"},
        {"Authorization", "Bearer tok"},
    };
    for (const auto& [name, value] : headers)
        EXPECT_EQ(initial.header(name), value) << name;

    // Both ends of a range are inclusive: 0-1048575 is 1048576 bytes, and the last chunk ends at
    // 2999999, one below the total.
    EXPECT_EQ(uploads.contentRanges(),
        (std::vector<std::string>{
            "bytes 0-1048575/3000000", "bytes 1048576-2097151/3000000", "bytes 2097152-2999999/3000000"}));
    ASSERT_FALSE(screen->delivered.empty());
    // Equal neighbours pass too, so a repeated report of the same count is allowed.
    EXPECT_TRUE(std::is_sorted(screen->delivered.begin(), screen->delivered.end()));
    // Progress covers the XML as well as the movie, so the final count is the XML's size plus
    // 3000000 and must equal the reported total.
    EXPECT_EQ(screen->delivered.back(), xml.size() + MovieLength);
    EXPECT_EQ(screen->total, xml.size() + MovieLength);
}

TEST_F(VideoSiteUploadTest, A503AndACloseOnTheWayStillEndWithTheVideo)
{
    // Put in place before the upload starts, so that the waits between retries can be skipped by
    // moving the clock.
    os::VirtualClockScope clock;
    // Chunk 2 is refused; after the server says where it stands and chunk 2
    // goes again, the connection closes while chunk 3's answer comes (the
    // server kept its bytes).
    uploads.failPut(2, Reply::text(503, "busy"));
    // The numbers count PUTs, not chunks, and status queries count too: 1 is chunk 1, 2 the
    // refused chunk 2, 3 the query, 4 chunk 2 again and 5 chunk 3. The answer is cut short, so the
    // client cannot tell from it that the chunk arrived.
    uploads.failPut(5, Reply::ok(std::string(100, 'x')).closingAfter(10), true);
    auto service = shareScreenService(std::make_shared<fetch_test::TestAuthorizer>(std::vector<std::string>{"tok"}));
    ASSERT_TRUE(upload(*service));
    // The sockets need real time and the retry delays virtual time, so each step gives the loop a
    // short real run and then moves the clock by 0.5. The 400 steps allow 200 of virtual time
    // before the loop gives up.
    for (int step = 0; step < 400 && !screen->finished(); ++step) {
        if (!runLoopUntil([&] { return screen->finished(); }, 0.05))
            os::RunLoop::current()->advanceVirtualTime(clock.clock(), 0.5);
    }
    expectTheVideoCameBack();
    EXPECT_EQ(uploads.contentRanges(),
        (std::vector<std::string>{"bytes 0-1048575/3000000", "bytes 1048576-2097151/3000000", "bytes */3000000",
            "bytes 1048576-2097151/3000000", "bytes 2097152-2999999/3000000", "bytes */3000000"}));
    // Recovery stays within the open session, so the entry is not posted a second time.
    EXPECT_EQ(initialRequests().size(), 1u);
}

TEST_F(VideoSiteUploadTest, ARefusedTokenIsRefreshedOnceAndTheUploadGoesOn)
{
    // The server turns away the first token, "tok", which forces the refresh that this test is
    // about.
    uploads.setRequiredAuthorization("Bearer tok2");
    // The authorizer starts with the first token and moves to the second when it is refreshed.
    auto authorizer = std::make_shared<fetch_test::TestAuthorizer>(std::vector<std::string>{"tok", "tok2"});
    auto service = shareScreenService(authorizer);
    ASSERT_TRUE(upload(*service));
    ASSERT_TRUE(runLoopUntil([&] { return screen->finished(); }, 60));
    expectTheVideoCameBack();
    const auto posts = initialRequests();
    // The refused POST is recorded as well, so one upload leaves two of them here but still a
    // single session.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(posts[1].header("Authorization"), "Bearer tok2");
    // The retry must carry the whole entry again, not an empty or partly read body.
    EXPECT_EQ(posts[1].body, posts[0].body);
    EXPECT_EQ(authorizer->refreshes(), 1);
}

// Here the token is missing from the start instead of being refused, so the refresh has to happen
// before anything is posted.
TEST_F(VideoSiteUploadTest, AnAuthenticationRestoredFromTheKeychainRefreshesOnceThenUploads)
{
    // Set before the item is saved and kept to the end of the test, so that saving and loading use
    // the same store.
    EnvironmentScope keychain{"VESPERINE_KEYCHAIN", "file"};
    // The client "C" and secret "S" are used again for both the saved and the restored
    // authentication.
    test_support::LoopbackOAuth2Provider provider("C", "S");
    oauth2_test::ProviderSettingsScope settings(provider);
    constexpr const char* Item = "videoSiteAuthDefaultKey";
    {
        // What an earlier sign-in left: the item holds the refresh token,
        // never the access token.
        auto earlier = HtkOAuth2SignIn::standardProviderAuthenticationForScope(
            *SynServiceVideoSite::create()->authorizationScope(), "C", "S");
        // The old access token is given on purpose: the check for an empty one after loading
        // proves that it was not stored.
        earlier->setKeysForResponseDictionary(
            os::Dictionary{{"access_token", "old"}, {"refresh_token", "r"}, {"expires_in", 3600}});
        ASSERT_TRUE(HtkOAuth2ViewControllerTouch::saveParamsToKeychainForName(Item, earlier));
    }
    // The local authentication is out of scope by now, and this one is built from the stored item
    // and the client's two values.
    auto auth = HtkOAuth2ViewControllerTouch::authForProviderFromKeychainForName(Item, "C", "S");
    ASSERT_EQ(auth->refreshToken(), "r");
    ASSERT_EQ(auth->accessToken(), "");
    // The token that the provider hands out on the refresh; the stale "old" would be turned away.
    uploads.setRequiredAuthorization("Bearer a1");

    auto service = shareScreenService(auth);
    ASSERT_TRUE(upload(*service));
    ASSERT_TRUE(runLoopUntil([&] { return screen->finished(); }, 60));
    expectTheVideoCameBack();
    EXPECT_EQ(provider.refreshCount(), 1);
    const auto posts = initialRequests();
    // One POST, against two in the refused-token test: no request went out with a missing or
    // outdated token first.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Authorization"), "Bearer a1");
}

// --- The service's own rules, without a movie ---

class VideoSiteServiceTest : public testing::Test {
protected:
    os::TemporaryHome home;
    // Plain HTTP is enough here because these tests pass the server's own URLs to the fetches
    // instead of the https ones that the service builds.
    LoopbackServer server{LoopbackServer::Transport::Http};
};

TEST_F(VideoSiteServiceTest, URLsComeFromTheHostSettingsWithTheUserEscaped)
{
    // One host has a port and the other has none, so both forms of the setting are covered.
    EnvironmentScope feedHost{std::string(SynServiceVideoSite::FeedHostSetting.environment), "feeds.test:8443"};
    EnvironmentScope uploadHost{std::string(SynServiceVideoSite::UploadHostSetting.environment), "up.test"};
    using S = SynServiceVideoSite;
    // The URLs are built while both settings are in force. In "a/b@c" the slash becomes %2F, which
    // keeps the user in one path segment; left alone it would read as user "a" with a feed "b@c".
    const std::pair<std::optional<os::Url>, std::string> cases[] = {
        {S::videoSiteUploadURLForUserID("default"), "https://up.test/resumable/feeds/api/users/default/uploads"},
        {S::videoSiteUploadURLForUserID("a/b@c"), "https://up.test/resumable/feeds/api/users/a%2Fb%40c/uploads"},
        {S::videoSiteURLForUserID("a/b@c", std::nullopt), "https://feeds.test:8443/feeds/api/users/a%2Fb%40c"},
        {S::videoSiteURLForUserID("ann", "favorites"), "https://feeds.test:8443/feeds/api/users/ann/favorites"},
        {S::videoSiteURLForFeedID(std::nullopt), "https://feeds.test:8443/feeds/api/videos"},
        {S::videoSiteURLForFeedID("top_rated"), "https://feeds.test:8443/feeds/api/standardfeeds/top_rated"},
        {S::videoSiteURLForChannelsFeeds(), "https://feeds.test:8443/feeds/api/channels"},
        {S::videoSiteURLForChannelStandardFeedID("most_viewed"),
            "https://feeds.test:8443/feeds/api/channelstandardfeeds/most_viewed"},
        {S::videoSiteActivityFeedURLForUserID("a b&c"), "https://feeds.test:8443/feeds/api/events?author=a+b%26c"},
    };
    for (const auto& [url, expected] : cases) {
        // Stops before the URL is dereferenced if a builder returned none.
        ASSERT_TRUE(url) << expected;
        EXPECT_EQ(url->string(), expected);
    }
    // The scope to ask the user for is the feed root itself, so it follows the feed host setting
    // too.
    EXPECT_EQ(S::create()->authorizationScope(), "https://feeds.test:8443/feeds/");

    // Without settings: the built-in hosts.
    feedHost.set(nullptr);
    EXPECT_EQ(S::feedRootURLString(), "https://www.videosite.example/feeds/");
}

// Runs an insertion and a plain fetch on one service, to show that the change of class touches the
// first and leaves the second alone.
TEST_F(VideoSiteServiceTest, AnswersToUploadEntriesAreVideosAndOtherClassesStay)
{
    // The entry names no kind, so the class of the parsed object has to come from the one the call
    // expects.
    const std::string plainEntry = "<entry xmlns='http://www.w3.org/2005/Atom'><id>x</id></entry>";
    server.on("POST", "/uploads", Reply::text(201, plainEntry, "application/atom+xml"));
    server.on("GET", "/comments", Reply::text(200, plainEntry, "application/atom+xml"));
    auto service = SynServiceVideoSite::create();
    const auto url = [&](const char* path) { return *os::Url::parse(server.url(path)); };

    auto subclassed = TestUploadSubclass::object();
    // Both must outlive their callbacks, hence the wait for the two of them before the test goes
    // on.
    Outcome inserted, fetched;
    service->fetchEntryByInsertingEntry(subclassed, url("/uploads"), SynServiceCallbacks::handler(inserted.handler()));
    service->fetchEntryWithURL(url("/comments"), &SynEntryVideoSiteComment::staticClass(), std::nullopt,
        SynServiceCallbacks::handler(fetched.handler()));
    ASSERT_TRUE(runLoopUntil([&] { return inserted.calls && fetched.calls; }));
    // Comparing the addresses of the class objects demands the exact class; a cast would also
    // accept a subclass.
    EXPECT_EQ(&inserted.object->synClass(), &SynEntryVideoSiteVideo::staticClass());
    EXPECT_EQ(&fetched.object->synClass(), &SynEntryVideoSiteComment::staticClass());
    // The bare entry was given the video site's namespaces.
    EXPECT_EQ(subclassed->namespaces(), std::optional(SynVideoSiteConstants::videoSiteNamespaces()));
}

TEST_F(VideoSiteServiceTest, KeyHeaderOnlyWithAKeyAndTheSignInPostsAForm)
{
    server.on("GET", "/feed", Reply::text(200, "<feed xmlns='http://www.w3.org/2005/Atom'/>", "application/atom+xml"));
    // The Auth line supplies the token that the feed request later carries as "ProviderLogin
    // auth=T".
    server.on("POST", "/accounts/ClientLogin", Reply::text(200, "SID=x\nAuth=T\n"));
    // Sends the sign-in to the same loopback server, so its request lands in the same record as
    // the feed's.
    EnvironmentScope signInHost{
        std::string(SynServiceVideoSite::SignInHostSetting.environment), "localhost:" + std::to_string(server.port())};
    auto service = SynServiceVideoSite::create();
    // An empty key and no key must behave alike. The order matters, as the checks below find the
    // requests by index.
    const std::optional<std::string> keys[] = {"", std::nullopt, "DEV"};
    for (const auto& key : keys) {
        service->setVideoSiteDeveloperKey(key);
        Outcome outcome;
        service->fetchFeedWithURL(*os::Url::parse(server.url("/feed")), nullptr, std::nullopt,
            SynServiceCallbacks::handler(outcome.handler()));
        // Waiting inside the loop keeps one request in flight at a time, so request n belongs to
        // key n.
        ASSERT_TRUE(outcome.wait());
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].header("X-Syn-Key"));
    EXPECT_FALSE(requests[1].header("X-Syn-Key"));
    EXPECT_EQ(requests[2].header("X-Syn-Key"), "key=DEV");
    EXPECT_EQ(requests[2].header("Syn-Version"), "2.0");

    // Drops the three earlier requests, so that index 0 below is the sign-in.
    server.clearRequests();
    // No authorizer is set on this service, so these credentials are what it signs in with. The
    // developer key from the last round stays set.
    service->setUserCredentialsWithUsername("ann@example.com", "pw");
    Outcome signedIn;
    service->fetchFeedWithURL(
        *os::Url::parse(server.url("/feed")), nullptr, std::nullopt, SynServiceCallbacks::handler(signedIn.handler()));
    ASSERT_TRUE(signedIn.wait());
    EXPECT_FALSE(signedIn.error);
    requests = server.requests();
    // The sign-in comes first and the feed request follows with the token it returned.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The ampersands on both sides make sure that this is a whole field of the form and not part
    // of a longer value.
    EXPECT_NE(requests[0].body.find("&service=videosite&"), std::string::npos);
    EXPECT_EQ(requests[1].header("Authorization"), "ProviderLogin auth=T");
    // The key header is sent alongside the sign-in token; neither replaces the other.
    EXPECT_EQ(requests[1].header("X-Syn-Key"), "key=DEV");
}

}
