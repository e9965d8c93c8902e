/*
 * Runs real fetches against a loopback server and reads back the log files they leave, then checks
 * the text helpers directly on tables of input and expected output. The logging state is shared by
 * the whole process, so the fixture resets it before and after a test and works in a temporary
 * home with a fixed name and stamp, which makes the file paths predictable. Tests outside the
 * fixture count on logging being off, which its destructor sees to. A fetch is written as one
 * numbered text file and one entry on a page shared by the run.
 */
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/HtkReadMonitorInputStream.h"
#include "clients/fetch/fetch_test_support.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using fetch_test::fetch;
using fetch_test::fetcherFor;
using test_support::LoopbackServer;
using test_support::Reply;

namespace {

// Fixed, so that the run directory's name can be spelled out in advance; it has the form
// dateStampOf produces.
constexpr std::string_view Stamp = "1-02_03-04-05PM";

// Logging on in a fresh sandbox, with a fixed process name and date stamp.
class LoggingTest : public ::testing::Test {
protected:
    LoggingTest()
    {
        // Comes first because an earlier test may have left a run directory or a count behind. The
        // name has a space on purpose: the paths below expect it as "my_app".
        HtkHTTPFetcher::resetLoggingForTesting();
        HtkHTTPFetcher::setLoggingProcessName("my app");
        HtkHTTPFetcher::setLoggingDateStamp(std::string(Stamp));
        HtkHTTPFetcher::setLoggingEnabled(true);
    }
    ~LoggingTest() override
    {
        // The destructor body runs before the members go, so logging is off by the time the
        // temporary home and the server are taken down. The reset does not switch it off itself.
        HtkHTTPFetcher::setLoggingEnabled(false);
        HtkHTTPFetcher::resetLoggingForTesting();
    }

    std::filesystem::path parent() const { return os::documentsDirectory() / "HtkHTTPDebugLogs"; }
    std::filesystem::path runDirectory() const { return parent() / ("my_app_log_" + std::string(Stamp)); }
    std::string file(const std::string& name) const
    {
        // A missing file reads as "(none)", so a failed expectation shows that the file was absent
        // instead of dereferencing nothing.
        auto bytes = os::readFile(runDirectory() / name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
    }
    std::string html() const { return file("aperçu_http_log.html"); }
    // The text log of the only fetch of a test.
    std::string fetchOnce(HtkHTTPFetcher& fetcher)
    {
        // The number 1 holds because the constructor set the counter back to 0, so this must be
        // the first fetch in its test.
        fetch(fetcher);
        return file("fetch_1.txt");
    }

    os::TemporaryHome m_home;
    LoopbackServer m_server;
};

// Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Only the permission bits are kept, and a path that does not exist gives 0. lstat reports on a
// link itself rather than on its target.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// A view, not a copy: the text has to outlive the span.
std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}

// Two fetches share one run directory and one page, but each has its own text file. Also checks
// the link to the newest page and that the modes leave access to the owner alone.
TEST_F(LoggingTest, EachFetchGetsATextLogAndAnEntryOfOnePage)
{
    m_server.on("GET", "/a", Reply::ok("first"));
    m_server.on("GET", "/b", Reply::ok("second"));
    // A run directory of that name exists already: the process takes "_2".
    ASSERT_TRUE(HtkHTTPFetcher::makeDirectoryUpToPath(runDirectory()));
    auto first = fetcherFor(m_server.url("/a"));
    auto second = fetcherFor(m_server.url("/b"));
    fetch(*first);
    fetch(*second);

    auto run = parent() / ("my_app_log_" + std::string(Stamp) + "_2");
    // The fixture's file() reads from the plain run directory, which this test filled beforehand,
    // so the "_2" directory needs its own reader.
    auto read = [&](const char* name) {
        auto bytes = os::readFile(run / name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
    };
    std::string page = read("aperçu_http_log.html");
    EXPECT_TRUE(page.starts_with("<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">"
                                 "<title>my_app HTTP fetch log 1-02_03-04-05PM</title>"));
    // The page is opened once and then added to: one head, but a ruled entry for each of the two
    // fetches.
    EXPECT_EQ(occurrences(page, "<html>"), 1u);
    EXPECT_EQ(occurrences(page, "<br><hr><p>"), 2u);
    EXPECT_NE(page.find("<a href='fetch_2.txt'>"), std::string::npos);
    EXPECT_NE(read("fetch_1.txt").find("Request: GET " + m_server.url("/a")), std::string::npos);
    EXPECT_NE(read("fetch_2.txt").find("Response body: (6 bytes)\nsecond\n"), std::string::npos);
    EXPECT_TRUE(read("fetch_2.txt").ends_with(std::string(59, '-') + "\n"));
    // log() holds the same text as the file, apart from the closing line of 59 dashes.
    EXPECT_EQ(second->log() + std::string(59, '-') + "\n", read("fetch_2.txt"));

    auto link = parent() / "my_app_log_newest.html";
    // Reads where the link points without opening the target, so this checks the link itself.
    EXPECT_EQ(std::filesystem::read_symlink(link), run / "aperçu_http_log.html");
    EXPECT_EQ(modeOf(parent()), 0700u);
    EXPECT_EQ(modeOf(run), 0700u);
    EXPECT_EQ(modeOf(run / "fetch_1.txt"), 0600u);
    EXPECT_EQ(modeOf(run / "aperçu_http_log.html"), 0600u);
}

// Secrets travel in three places here, the query, the form body and the JSON answer, and must be
// gone from all of them while harmless fields stay readable.
TEST_F(LoggingTest, TokensAreCutFromJsonAnswersAndFormBodies)
{
    m_server.on("POST", "/token",
        Reply::text(200, R"({"access_token":"AT-secret","refresh_token":"RT-secret","expires_in":3600})",
            "application/json; charset=utf-8"));
    auto fetcher = fetcherFor(m_server.url("/token") + "?access_token=QS-secret&x=1");
    fetcher->mutableRequest()->setValue("application/x-www-form-urlencoded", "Content-Type");
    // "zipcode" ends in "code" and has to survive: a key is matched as a whole, not by its ending.
    std::string form = "client_secret=CS&refresh_token=RT&Email=a%40b&Passwd=PW&code=CO&assertion=AS&zipcode=123";
    fetcher->setPostData(os::Bytes(form.begin(), form.end()));
    std::string log = fetchOnce(*fetcher);

    // The short form values are searched with their "=", since bare letter pairs such as "CO"
    // could turn up in ordinary log text.
    for (const char* secret : {"AT-secret", "RT-secret", "QS-secret", "=CS", "=RT", "=PW", "=CO", "=AS"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_NE(log.find("/token?access_token=_snip_&x=1\n"), std::string::npos) << log;
    EXPECT_EQ(html().find("QS-secret"), std::string::npos);
    EXPECT_NE(log.find("client_secret=_snip_&refresh_token=_snip_&Email=a%40b&Passwd=_snip_&code=_snip_&"
                       "assertion=_snip_&zipcode=123"),
        std::string::npos);
    // The answer is shown re-indented with its keys in the order they came, and the number next to
    // the tokens is left alone.
    EXPECT_NE(
        log.find("{\n  \"access_token\" : \"_snip_\",\n  \"refresh_token\" : \"_snip_\",\n  \"expires_in\" : 3600\n}"),
        std::string::npos)
        << log;
}

// First how the page marks statuses and redirects, then that text from callers is escaped.
TEST_F(LoggingTest, PagesShowStatusesRedirectsAndEscapeWhatTheyQuote)
{
    m_server.on("GET", "/created", Reply::text(201, "made"));
    m_server.on("GET", "/same", Reply{304});
    m_server.on("GET", "/missing", Reply::text(404, "no"));
    m_server.on("GET", "/moved", Reply::redirect(302, m_server.url("/created")));
    // A Location header on a 200 is no redirect; the count of one below would be two if it were
    // taken for one.
    m_server.on("GET", "/located", Reply::ok("here").header("Location", "/elsewhere"));
    for (const char* path : {"/created", "/same", "/missing", "/moved", "/located"})
        fetch(*fetcherFor(m_server.url(path)));
    std::string page = html();
    // Three looks: 201 is plain, 304 is coloured without a flag, and 404 is coloured and flagged.
    EXPECT_NE(page.find("status 201<br>"), std::string::npos);
    EXPECT_NE(page.find("status <FONT COLOR='#FF00FF'>304 </FONT><br>"), std::string::npos);
    EXPECT_NE(page.find("status <FONT COLOR='#FF00FF'>404 &nbsp;&#x2691;</FONT><br>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<i>redirects</i>"), 1u);
    auto moved = page.find("/moved</code>");
    auto redirects = page.find("<i>redirects</i>");
    EXPECT_LT(moved, redirects);
    // The search starts at the moved entry because "/created" was also fetched first and appears
    // earlier on the page. The redirect mark must lie between the two entries of the one fetch.
    EXPECT_LT(redirects, page.find("/created</code>", moved));

    // What a caller or a server wrote is quoted, never markup.
    auto quoted = fetcherFor(m_server.url("/created?a=1&b='x'"));
    quoted->setComment("<script>alert(1)</script>");
    quoted->mutableRequest()->setValue("text/<b>bold</b>", "Content-Type");
    quoted->setPostData(os::Bytes{'x'});
    fetch(*quoted);
    // Read again, since the earlier string was taken before this fetch was logged.
    page = html();
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>bold"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("/created?a=1&amp;b=&#39;x&#39;</code>"), std::string::npos);
}

// A body saved to a file and a large streamed upload must both show up as sizes, without their
// bytes filling the log.
TEST_F(LoggingTest, DownloadsAndLargeUploadsAreCountedNotCopied)
{
    m_server.on("GET", "/movie", Reply::text(200, std::string(5000, 'm'), "image/png"));
    m_server.on("PUT", "/upload", Reply::ok());
    auto download = fetcherFor(m_server.url("/movie"));
    download->setDownloadPath(os::documentsDirectory() / "movie.png");
    std::string log = fetchOnce(*download);
    EXPECT_NE(log.find("Response body: (5000 bytes)\n<<5000 bytes>>\n"), std::string::npos);
    // The download already has a file of its own, so no second copy may appear in the run
    // directory.
    EXPECT_FALSE(std::filesystem::exists(runDirectory() / "fetch_1_response.png"));
    EXPECT_NE(html().find("data: 5000 bytes, <code>image/png</code>\n"), std::string::npos);

    os::UrlRequest put(*os::Url::parse(m_server.url("/upload")));
    put.setHttpMethod("PUT");
    auto upload = HtkHTTPFetcher::fetcherWithRequest(put);
    // 0xff does not occur in valid UTF-8, so the captured head is shown as a byte count and not as
    // text.
    auto body = std::make_shared<os::DataInputStream>(os::Bytes(3'000'000, 0xff));
    upload->setPostStream(body);
    fetch(*upload);
    // The server must receive the body whole even though the log keeps only its beginning.
    ASSERT_EQ(m_server.requests().back().body.size(), 3'000'000u);
    std::string uploadLog = file("fetch_2.txt");
    // The kept head and the rest add up to the body: 65536 + 2934464 = 3000000.
    EXPECT_NE(uploadLog.find("Request body: (3000000 bytes)\n<<65536 bytes>>\n<<2934464 more bytes not logged>>\n"),
        std::string::npos)
        << uploadLog.substr(0, 600);
    EXPECT_LT(uploadLog.size(), 4000u);
    // The fetcher's stream is now the monitor that logCapturePostStream put around the caller's.
    EXPECT_NE(dynamic_cast<HtkReadMonitorInputStream*>(upload->postStream().get()), nullptr);
}

// A log failure is reported but must not disturb the fetch, and it affects only the file
// concerned.
TEST_F(LoggingTest, ALogThatCannotBeWrittenIsReportedAndTheFetchGoesOn)
{
    m_server.on("GET", "/a", Reply::ok("fine"));
    HtkHTTPFetcher::setLoggingDirectory(parent());
    // This fetch creates the run directory and takes number 1, so the name blocked next is the one
    // the second fetch will want.
    fetch(*fetcherFor(m_server.url("/a")));
    // The second fetch's text log cannot be made: a directory has its name.
    ASSERT_TRUE(HtkHTTPFetcher::makeDirectoryUpToPath(runDirectory() / "fetch_2.txt"));
    os::LogCapture capture;
    auto outcome = fetch(*fetcherFor(m_server.url("/a")));
    EXPECT_EQ(outcome->text(), "fine");
    EXPECT_TRUE(capture.contains("HtkHTTPFetcher logging write error:Is a directory (fetch_2.txt)"));
    // The page still got its second entry, although that fetch's text file could not be written.
    EXPECT_EQ(occurrences(html(), "<br><hr><p>"), 2u);

    // A directory outside the sandbox is not used.
    HtkHTTPFetcher::setLoggingDirectory(std::filesystem::temp_directory_path());
    // A set directory that is refused gives nothing at all; the default is not used in its place.
    EXPECT_FALSE(HtkHTTPFetcher::loggingDirectory());
}

// No fixture here, since logging has to stay off. The reset clears leftovers of other tests,
// though not the switch itself.
TEST(HtkHTTPFetcherLogging, OffWritesNothingAndWrapsNothing)
{
    os::TemporaryHome home;
    HtkHTTPFetcher::resetLoggingForTesting();
    LoopbackServer server;
    server.on("POST", "/a", Reply::ok("fine"));
    auto fetcher = fetcherFor(server.url("/a"));
    auto stream = std::make_shared<os::DataInputStream>(os::Bytes{'b'});
    fetcher->setPostStream(stream);
    EXPECT_EQ(fetch(*fetcher)->text(), "fine");
    // Compares pointers: the caller's own stream must still be in place, not a monitor around it.
    EXPECT_EQ(fetcher->postStream(), stream);
    EXPECT_EQ(fetcher->log(), "");
    EXPECT_FALSE(std::filesystem::exists(os::documentsDirectory() / "HtkHTTPDebugLogs"));
}

// The scheme stays readable while its credentials go. A lone word with no scheme is cut
// completely, as it may be the token itself.
TEST(HtkHTTPFetcherLogging, AuthorizationAndCookieValuesAreCut)
{
    struct Case {
        const char* name;
        const char* value;
        const char* logged;
    };
    const Case cases[] = {
        {"Authorization", "Bearer X", "Bearer _snip_"},
        {"Authorization", "OAuth oauth_consumer_key=\"k\", oauth_token=\"X\", oauth_signature=\"s\"", "OAuth _snip_"},
        {"Authorization", "ProviderLogin auth=X", "ProviderLogin auth=_snip_"},
        {"Authorization", "Basic dXNlcjpwYXNz", "Basic _snip_"},
        {"Authorization", "bearer X", "bearer _snip_"},
        {"Authorization", "AuthSub token=X", "AuthSub token=_snip_"},
        {"Authorization", "Token token=\"X\"", "Token _snip_"},
        {"Authorization", "Digest username=\"u\", response=\"X\"", "Digest _snip_"},
        {"Authorization", "MAC id=\"X\", mac=\"X\"", "MAC _snip_"},
        {"Authorization", "X", "_snip_"},
        {"Proxy-Authorization", "Basic dXNlcjpwYXNz", "Basic _snip_"},
        {"Location", "https://app.example/back?state=1&code=X#id_token=X",
            "https://app.example/back?state=1&code=_snip_#id_token=_snip_"},
        {"Cookie", "session=X; theme=dark", "session=_snip_; theme=_snip_"},
        {"Set-Cookie", "session=X; Path=/; HttpOnly", "session=_snip_; Path=/; HttpOnly"},
        {"Accept", "text/x", "text/x"},
    };
    for (const auto& c : cases) {
        // "A-First" is given second but expected first, which checks the sorting along with each
        // case.
        os::HttpHeaderFields headers{{c.name, c.value}, {"A-First", "1"}};
        EXPECT_EQ(HtkHTTPFetcher::headersStringForDictionary(headers),
            std::string("  A-First: 1\n  ") + c.name + ": " + c.logged + "\n");
    }
    os::HttpHeaderFields twoCookies;
    // The comma in the Expires date must come through intact, next to the comma that joins the two
    // cookies.
    twoCookies.append("Set-Cookie", "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT");
    twoCookies.append("Set-Cookie", "b=2");
    EXPECT_EQ(HtkHTTPFetcher::headersStringForDictionary(twoCookies),
        "  Set-Cookie: a=_snip_; Expires=Wed, 09 Jun 2021 10:18:14 GMT, b=_snip_\n");
}

// Covers each way a body can be shown: re-indented, as text with secrets cut, piece by piece, or
// as a size.
TEST(HtkHTTPFetcherLogging, BodiesReadAsTextJsonOrMultipart)
{
    struct Case {
        std::string data;
        const char* type;
        std::optional<std::string> logged;
    };
    std::string multipart = "--B\r\nContent-Type: text/plain\r\n\r\nhello\r\n--B\r\nContent-Type: video/mov\r\n\r\n"
                            "\x01\x02\xff\xfe movie\r\n--B--\r\n";
    // The JSON with a trailing comma does not parse, so its tokens have to be cut from the raw
    // text instead. Invalid UTF-8 and empty bodies give no text at all.
    const Case cases[] = {
        {"[1,2]", "application/json", "[1,2]"},
        {"[1, 2]", "application/json", "[\n  1,\n  2\n]"},
        {"not json", "application/json", "not json"},
        {"access_token=T&expires_in=60", "text/plain", "access_token=_snip_&expires_in=60"},
        {"SID=s\nLSID=l\nAuth=T\n", "text/plain", "SID=_snip_\nLSID=_snip_\nAuth=_snip_\n"},
        {"{\"access_token\": \"T\",}", "application/json", "{\"access_token\": \"_snip_\",}"},
        {"{\"id_token\": \"T\",}", "application/json", "{\"id_token\": \"_snip_\",}"},
        {"oauth_token=t&oauth_token_secret=S&x_auth_password=P&password=P&PASSWORD=P&oauth_verifier=V", "text/plain",
            "oauth_token=t&oauth_token_secret=_snip_&x_auth_password=_snip_&password=_snip_&PASSWORD=_snip_&"
            "oauth_verifier=_snip_"},
        {"\xff\xfe", "text/plain", std::nullopt},
        {"", "text/plain", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtkHTTPFetcher::formattedStringFromData(bytesOf(c.data), c.type), c.logged) << c.data;

    // The text piece comes back whole and the video piece is reduced to its head and a size. The
    // dashes after the last boundary form a text piece of their own.
    EXPECT_EQ(HtkHTTPFetcher::stringFromStreamData(bytesOf(multipart), "multipart/related; boundary=B"),
        "--B\r\nContent-Type: text/plain\r\n\r\nhello\r\n--B\rContent-Type: video/mov\r<<18 bytes>>\r--B--\r\n");
    // Does not open with dashes, so the multipart path is skipped and all 9 bytes, two control or
    // high bytes and seven characters, are merely counted.
    EXPECT_EQ(
        HtkHTTPFetcher::stringFromStreamData(bytesOf("\x01\x80 binary"), "application/octet-stream"), "<<9 bytes>>");
}

TEST(HtkHTTPFetcherLogging, SnipsAndMakesDirectories)
{
    EXPECT_EQ(HtkHTTPFetcher::snipSubstringOfString("a=1&s=2&b=3", "s=", "&"), "a=1&s=_snip_&b=3");
    // With no end mark the cut runs to the end of the text; with no start mark, in the next case,
    // nothing changes.
    EXPECT_EQ(HtkHTTPFetcher::snipSubstringOfString("a=1&s=2", "s=", "&"), "a=1&s=_snip_");
    EXPECT_EQ(HtkHTTPFetcher::snipSubstringOfString("a=1", "s=", "&"), "a=1");
    EXPECT_EQ(HtkHTTPFetcher::snipSubstringOfString(std::nullopt, "s=", "&"), std::nullopt);

    os::TemporaryHome home;
    // Neither level exists yet, so the parent has to be made first, with the same mode as the
    // leaf.
    auto deep = home.path() / "one" / "two";
    EXPECT_TRUE(HtkHTTPFetcher::makeDirectoryUpToPath(deep));
    EXPECT_EQ(modeOf(home.path() / "one"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    // An empty path has no parent to climb to and is refused at once.
    EXPECT_FALSE(HtkHTTPFetcher::makeDirectoryUpToPath(""));
}
