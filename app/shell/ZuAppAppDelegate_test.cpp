/*
 * Checks the application delegate from two sides. The URL tests call a bare delegate directly,
 * with no launch behind it, and steer it through the global social session. The launch tests run
 * on the shared fixture and read the results from the root controller, the globals, the sandbox
 * and the log. Whatever a launch is to react to, such as leftover files or the language, has to be
 * in place before launch() is called.
 */
#include "app/shell/shell_test_fixture.h"
#include "clients/analytics/TallyCurrentSession.h"

#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/mediation/AdkMToAdkGlue.h"
#include "clients/analytics/TallySession.h"
#include "clients/social/SocialNet.h"

#include "os/core/log.h"

namespace shell_test {
namespace {

// A session that takes the URLs under its own login-redirect base.
class RedirectSession : public SocialNet {
public:
    RedirectSession()
        : SocialNet("vesperine", nullptr)
    {
    }
    bool handleOpenURL(const os::Url& url) override
    {
        // The URL is noted before the answer is worked out, so refused URLs show up in the list as
        // well as taken ones.
        handled.push_back(url.string());
        return url.string().starts_with("snvesperine://authorize");
    }
    std::vector<std::string> handled;
};

TEST(AppDelegateUrls, OwnUrlsAreTakenUpTo512CharactersAndOthersGoToTheSocialSession)
{
    ZuAppAppDelegate delegate;
    os::Application application(nullptr);
    // The lambda returns a value, so a fatal ASSERT cannot be used in it. Text that does not parse
    // is recorded as a failure and then counts as not taken, which keeps the null optional from
    // being dereferenced.
    const auto open = [&](const std::string& text) {
        auto url = os::Url::parse(text);
        EXPECT_TRUE(url) << text;
        return url && delegate.applicationHandleOpenURL(application, &*url);
    };
    // These are 12 characters, so 500 more make exactly the accepted limit of 512 and 501 more
    // make 513.
    const std::string own = "vesperine://";
    struct Case {
        std::string url;
        bool taken;
    } cases[] = {
        {own, false}, {own + "x", true}, {own + std::string(500, 'a'), true}, // 512 characters
        {own + std::string(501, 'a'), false},                                 // 513
        {"vesperinelite:open", true}, {"http://example.org/", false},
        {"snvesperine://authorize#access_token=t", false}, // no session yet
    };
    // A failure prints the length and the first 40 characters, which tells the 512 and 513 cases
    // apart without printing them whole.
    for (const auto& c : cases)
        EXPECT_EQ(open(c.url), c.taken) << c.url.size() << " " << c.url.substr(0, 40);
    EXPECT_FALSE(delegate.applicationHandleOpenURL(application, nullptr));

    // With a session, every other URL is its to take or refuse.
    auto session = std::make_shared<RedirectSession>();
    activeSocialNetSession = session;
    EXPECT_TRUE(open("snvesperine://authorize#access_token=t&expires_in=0"));
    EXPECT_FALSE(open("http://example.org/"));
    EXPECT_TRUE(open(own + "x"));
    // The own URL opened just before is absent from the list: it was accepted without the session
    // being asked.
    EXPECT_EQ(session->handled,
        (std::vector<std::string>{"snvesperine://authorize#access_token=t&expires_in=0", "http://example.org/"}));
    // Letting go of the test's pointer must end the session. This session would take the URL
    // below, so a refusal shows that the global does not keep it alive.
    session.reset();
    EXPECT_FALSE(open("snvesperine://authorize#access_token=t"));
}

TEST(AppDelegateUrls, TheLogShowsNoTokenOfASignInsReturn)
{
    ZuAppAppDelegate delegate;
    os::Application application(nullptr);
    os::LogCapture log;
    auto url = os::Url::parse("snvesperine://authorize#access_token=AAAsecret&expires_in=0");
    ASSERT_TRUE(url);
    // The answer does not matter here. There is no session to take the URL, and the log line is
    // written all the same.
    delegate.applicationHandleOpenURL(application, &*url);
    EXPECT_TRUE(log.contains("URLString : snvesperine://authorize#access_token=_snip_&expires_in=0"));
    // Every captured line is searched, so the token must not slip out through some other message
    // either.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("AAAsecret"), std::string::npos) << line;
}

TEST(AppDelegateUrls, QueryStringsBecomeDictionaries)
{
    // "flag" has no "=" and gets an empty value. "b=2=3" splits into three fields, of which the
    // first two are used, so b is "2" and the "3" is dropped.
    const os::Dictionary parameters = ZuAppAppDelegate::parseQueryString("a=1&name=x%20y&flag&b=2=3");
    const std::pair<const char*, const char*> expected[] = {{"a", "1"}, {"name", "x y"}, {"flag", ""}, {"b", "2"}};
    for (const auto& [key, value] : expected) {
        const os::Value* found = parameters.get(key);
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(found->asString(), value) << key;
    }
}

using AppDelegateLaunch = ShellTest;

TEST_F(AppDelegateLaunch, TheLaunchStartsTheClientsAndShowsTheHomeScreen)
{
    // The checks below read what the start-up thread fills in, such as the synthesis controller
    // and the item counts, so they need that thread's work to be over when this returns.
    launch();
    EXPECT_TRUE(TallyCurrentSession::currentSession());
    EXPECT_TRUE(OfferNetConnect::sharedOfferNetConnect());
    // Ad objects made from now on hand mediation responses to mediation.
    auto adObject = std::make_shared<AdkObjectPrivate>(os::Rect{0, 0, 320, 50});
    EXPECT_TRUE(dynamic_cast<AdkMToAdkGlue*>(adObject->mediationGlue()));
    EXPECT_FALSE(isJapanese);
    ASSERT_TRUE(delegate->viewController());
    EXPECT_EQ(delegate->viewController()->view()->superview(), &application.window());
    EXPECT_TRUE(application.window().isKeyWindow());
    ASSERT_TRUE(root().screens().startViewController());
    EXPECT_EQ(root().screens().startViewController()->view()->superview(), root().view().get());
    // The start-up thread made the synthesis controller, without its own
    // progress dialog, and loaded the catalog and the voices.
    ASSERT_TRUE(root().synthesis());
    EXPECT_FALSE(root().synthesis()->useAlertDialog());
    EXPECT_EQ(root().synthesis()->faceParameter()->modelSize(), 512);
    EXPECT_TRUE(root().synthesis()->faceParameter()->isDrillEyes());
    EXPECT_GT(faceItemCounts.eyes, 0);
    EXPECT_FALSE(voiceNames[0].empty());
    // Ads stay off: no banner, banner base or request.
    EXPECT_FALSE(root().banner().adBase());
    EXPECT_TRUE(driver.saveScreenshot(os::test::screenshotPath("shell_home.png")));
}

// What a run that was killed leaves in the sandbox goes at the next launch;
// the files of a finished run stay.
TEST_F(AppDelegateLaunch, TheLaunchRemovesWhatAKilledRunLeftHalfMadeAndNothingElse)
{
    namespace fs = std::filesystem;
    const fs::path library = home.path() / "Library";
    const fs::path tmp = home.path() / "tmp";
    // The hidden names share one form: a dot, the file's name, another dot and eight lower-case
    // letters or digits, as in "k3j9x0qa". The others are known by a ".writing" ending, by their
    // own name or by their folder.
    const std::vector<fs::path> leftovers = {
        documents() / ".ModelDataTable.plist.k3j9x0qa",
        documents() / ".2012-05-06-10-11-12.data.a1b2c3d4",
        documents() / "rs_movie.mov.writing",
        documents() / "face.data",
        library / ".StoreLedger.plist.zz00zz00",
        library / "Preferences" / ".org.vesperine.app.plist.q1w2e3r4",
        tmp / ".FaceData.prm.abcdefgh",
        tmp / "template.Ab12Cd" / "zm.data.extracting",
        tmp / "sample-face-6C0F0F1E-7B1A-4C43-9D0A-0F4B1F0C2D3E" / "def_face.data",
        tmp / "2012-05-06-10-11-12.data",
    };
    // Near misses of the names above: a hidden file without a suffix, and one whose suffix has ten
    // characters in capitals. The two face files show that the temporary folder is not simply
    // emptied.
    const std::vector<fs::path> kept = {
        documents() / "rs_movie.mov",
        documents() / ".hidden",
        documents() / ".ModelDataTable.plist.TOOLONG123",
        library / "Preferences" / "org.vesperine.app.plist.bak",
        tmp / "face.tga",
        tmp / "face.zub",
    };
    for (const auto& list : {leftovers, kept}) {
        for (const fs::path& path : list) {
            fs::create_directories(path.parent_path());
            // Writing is asserted, since a file that never existed would pass the check for its
            // removal.
            ASSERT_TRUE(os::writeFileAtomically(path, "bytes"));
        }
    }
    launch();
    for (const fs::path& path : leftovers)
        EXPECT_FALSE(fs::exists(path)) << path;
    // The working folders must go too, not just the files in them.
    EXPECT_FALSE(fs::exists(tmp / "template.Ab12Cd"));
    EXPECT_FALSE(fs::exists(tmp / "sample-face-6C0F0F1E-7B1A-4C43-9D0A-0F4B1F0C2D3E"));
    for (const fs::path& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(AppDelegateLaunch, OnlyAFirstPreferredLanguageOfExactlyJaIsJapanese)
{
    struct Case {
        os::Array languages;
        bool japanese;
    } cases[] = {
        {{"ja", "en"}, true},
        {{"ja-JP", "ja", "en"}, false},
        {{"en", "ja"}, false},
        {{}, false},
    };
    // The function reads the defaults at each call, so no launch is needed. In the second case the
    // "ja" in second place does not help, and an empty list has no first entry to match.
    for (const auto& c : cases) {
        os::UserDefaults::standard().set("AppleLanguages", c.languages);
        EXPECT_EQ(ZuAppAppDelegate::japaneseFromPreferences(), c.japanese) << c.languages.size();
    }
}

TEST_F(AppDelegateLaunch, TheLaunchSetsTheJapaneseFlagFromTheEnvironmentsLanguage)
{
    os::test::EnvironmentVariable japanese{"LANGUAGE", "ja_JP"};
    // The defaults are rebuilt after the variable is set, so that the launch finds the new
    // language in them.
    os::UserDefaults::resetStandard();
    launch();
    EXPECT_TRUE(isJapanese);
}

TEST_F(AppDelegateLaunch, AWakeUpTellsTheScreensOnlyOfRuskwellAndQuorvane)
{
    launch();
    // Each row is compared with the state the row before it left. In the fourth, the Lite edition
    // stays and "voskerry" alone makes the change; in the fifth, the Lite edition gives way to the
    // full one. The last row leaves neither application installed, as at the start, so the second
    // pass over the table gives the same answers.
    struct Case {
        const char* installed;
        bool told;
    } cases[] = {
        {"tolvaric", false},
        {"tolvaric,ruskwelllite", true},
        {"tolvaric,ruskwelllite", false},
        {"ruskwelllite,voskerry", true},
        {"ruskwell,voskerry", true},
        {"", true},
        {"tolvaric", false},
    };
    // The home screen first, then the display in its place.
    const char* toldTexts[] = {"installationStateChanged 0", "disp installation changed"};
    for (const char* toldText : toldTexts) {
        // This compares addresses, not text, which works because toldText is copied from the same
        // array.
        if (toldText == toldTexts[1]) {
            root().messages().displayWithIndex(0, 0);
            ASSERT_TRUE(driver.waitForPendingWork());
            driver.advance(1);
            ASSERT_TRUE(root().screens().displayViewController());
            EXPECT_FALSE(root().screens().startViewController());
        }
        for (const auto& c : cases) {
            os::test::EnvironmentVariable installed{"VESPERINE_INSTALLED_URL_SCHEMES", c.installed};
            // A fresh capture for each row keeps the message of an earlier wake-up from counting
            // for this one.
            os::LogCapture log;
            driver.setActive(false);
            driver.setActive(true);
            EXPECT_TRUE(log.contains("I m Vanishing!!"));
            EXPECT_TRUE(log.contains("I m awake!"));
            EXPECT_EQ(log.contains(toldText), c.told) << toldText << ": " << c.installed;
        }
    }
}

}
}
