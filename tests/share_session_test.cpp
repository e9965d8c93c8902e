// The share screens as a person uses them, each a session script run by
// `vesperine --script`: a snapshot taken on the display and shared to every
// target at once (tests/sessions/share_snapshot.txt), and a recorded movie
// saved to the photo album (tests/sessions/save_movie.txt). The snapshot's
// mail goes to a mail program that records what it was handed, which counts
// only on a display: the CTest entry e2e.ShareSessionsUnderXvfb gives it
// one; without one that test is skipped.

#include "os/core/Date.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "tests/screen_test_util.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/oauth_signature_check.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;
using test_support::RecordedRequest;
using test_support::Reply;

constexpr const char* ConsumerKey = "share-key";
constexpr const char* ConsumerSecret = "share secret";
// The microblog's access-token answer as the application keeps it.
constexpr const char* MicroblogSignIn = "oauth_token=at-7&oauth_token_secret=ats-7&user_id=7&screen_name=ann";

// Runs a session script in `home` and keeps its screenshots where CTest
// collects them. `onDisplay`: the application is told of the X display
// (programs it hands work to need one), else it runs headless.
test_support::ProcessRun runSession(
    const fs::path& home, const char* script, std::vector<const char*> screenshots, bool onDisplay = false)
{
    test_support::UserEnvironment user;
    std::optional<EnvironmentScope> display;
    if (onDisplay)
        display.emplace("SDL_VIDEODRIVER", "x11");
    EnvironmentScope accessibility{"NO_AT_BRIDGE", "1"};
    const fs::path source = test_support::sourcePath(std::string("tests/sessions/") + script);
    auto session = test_support::run(home, VESPERINE_APP, {"--verbose", "--script", source.string()}, home);
    const char* folder = std::getenv("VESPERINE_SCREENSHOTS");
    for (const char* shot : screenshots) {
        EXPECT_TRUE(e2e::screenOf(home / shot)) << shot;
        if (folder && fs::exists(home / shot))
            fs::copy_file(home / shot, fs::path(folder) / shot, fs::copy_options::overwrite_existing);
    }
    return session;
}

// A stand-in for the user's mail program: writes the arguments it was
// started with, one a line, into `record`.
fs::path recordingMailProgram(const fs::path& folder, const fs::path& record)
{
    const fs::path program = folder / "compose.sh";
    os::writeFileAtomically(program,
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record.string() + ".part && mv " +
            record.string() + ".part " + record.string() + "\n");
    chmod(program.c_str(), 0755);
    return program;
}

// The argument after `option` in the recorded lines, "" when there is none.
std::string argumentAfter(const std::string& lines, const std::string& option)
{
    const size_t at = lines.find(option + "\n");
    if (at == std::string::npos)
        return {};
    const size_t begin = at + option.size() + 1;
    return lines.substr(begin, lines.find('\n', begin) - begin);
}

TEST(SharingSession, ASnapshotFromTheDisplayIsMailedPostedAndSentToTheMicroblog)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("VESPERINE_EXPECT_DISPLAY"))
            FAIL() << "no display for the mail program";
        GTEST_SKIP() << "the mail program counts only on a display";
    }
    os::TemporaryHome home;
    auto& defaults = os::UserDefaults::standard();
    defaults.set("SNAccessTokenKey", os::Value("sn-token"));
    defaults.set("SNExpirationDateKey", os::Value(os::Date::fromUnixTime(2840140800))); // 2060
    defaults.set("MicroblogAuthData", os::Value(MicroblogSignIn));
    ASSERT_TRUE(defaults.synchronize());

    test_support::LoopbackServer network;
    network.on("POST", "/method/photos.upload", Reply::text(200, "{\"pid\":\"9\"}", "text/javascript"));
    test_support::LoopbackServer microblog{test_support::LoopbackServer::Transport::Https};
    std::vector<std::string> refusals;
    microblog.on("POST", "/1/statuses/update_with_media.json", [&refusals](const RecordedRequest& request) {
        auto check = test_support::checkOAuthSignature(request, "https", ConsumerSecret, [](const std::string& token) {
            return token == "at-7" ? std::optional<std::string>("ats-7") : std::nullopt;
        });
        if (!check.valid)
            refusals.push_back(check.reason);
        return Reply::text(check.valid ? 200 : 401, "{\"id\":1}");
    });
    const fs::path authority = home.path() / "authority.pem";
    ASSERT_TRUE(os::writeFileAtomically(authority, test_support::TestCertificateAuthority::shared().certificatePem()));
    const fs::path mailRecord = home.path() / "mail-arguments";
    const std::string microblogHost = "127.0.0.1:" + std::to_string(microblog.port());

    EnvironmentScope rest{"VESPERINE_SOCIAL_REST_URL", network.url("/method/")};
    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", network.url("/")};
    EnvironmentScope apiHost{"VESPERINE_MICROBLOG_API_HOST", microblogHost};
    EnvironmentScope oauthHost{"VESPERINE_MICROBLOG_OAUTH_HOST", microblogHost};
    EnvironmentScope key{"VESPERINE_MICROBLOG_CONSUMER_KEY", ConsumerKey};
    EnvironmentScope secret{"VESPERINE_MICROBLOG_CONSUMER_SECRET", ConsumerSecret};
    EnvironmentScope trust{"VESPERINE_CA_FILE", authority.string()};
    EnvironmentScope mail{"VESPERINE_MAIL_COMPOSER", recordingMailProgram(home.path(), mailRecord).string()};
    const auto session = runSession(home.path(), "share_snapshot.txt",
        {"share_snapshot_preview.png", "share_snapshot_recipients.png", "share_snapshot_form.png",
            "share_snapshot_done.png"},
        true);
    ASSERT_EQ(session.status, 0) << session.err;

    // The mail program was handed the snapshot for the typed-in recipient
    // (it may still be writing what it got when the application ends).
    EXPECT_TRUE(test_support::waitFor([&] { return fs::exists(mailRecord); }, 10)) << session.err;
    const std::string arguments = test_support::contentOf(mailRecord);
    EXPECT_EQ(argumentAfter(arguments, "--subject"), "Vesperine photo") << arguments;
    const fs::path attachment = argumentAfter(arguments, "--attach");
    EXPECT_TRUE(attachment.filename().string().starts_with("tz")) << arguments;
    EXPECT_EQ(attachment.extension(), ".jpg");
    EXPECT_TRUE(test_support::contentOf(attachment).starts_with("\xFF\xD8\xFF")) << attachment;
    EXPECT_TRUE(arguments.ends_with("\nann@example.org\n")) << arguments;

    // The social network got the picture as a PNG with the caption.
    ASSERT_EQ(network.requestCount(), 1u) << session.err;
    const RecordedRequest photo = network.requests()[0];
    EXPECT_EQ(photo.path(), "/method/photos.upload");
    EXPECT_NE(photo.body.find("Content-Disposition: form-data; name=\"caption\"\r\n\r\nBoo\r\n"), std::string::npos);
    EXPECT_NE(photo.body.find("filename=\"picture\"\r\nContent-Type: image/png\r\n\r\n\x89PNG"), std::string::npos);
    EXPECT_NE(photo.body.find("name=\"access_token\"\r\n\r\nsn-token\r\n"), std::string::npos);

    // The microblog's post arrived signed with the kept sign-in, its status
    // the caption, the link and the hash tag.
    ASSERT_EQ(microblog.requestCount(), 1u) << session.err;
    const RecordedRequest post = microblog.requests()[0];
    EXPECT_EQ(post.path(), "/1/statuses/update_with_media.json");
    EXPECT_EQ(post.header("content-type"), "multipart/form-data; boundary=----------------------------84735939adfad");
    EXPECT_NE(post.body.find("Boo https://vesperine.example #vesperine "), std::string::npos);
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    EXPECT_NE(session.err.find("connection exists"), std::string::npos);
}

TEST(SharingSession, ARecordedMovieIsSavedToThePhotoAlbum)
{
    os::TemporaryHome home;
    const auto session = runSession(
        home.path(), "save_movie.txt", {"save_movie_preview.png", "save_movie_saved.png", "save_movie_end.png"});
    ASSERT_EQ(session.status, 0) << session.err;

    const std::string movie = test_support::contentOf(home.path() / "Documents/rs_movie.mov");
    ASSERT_FALSE(movie.empty()) << session.err;
    EXPECT_EQ(movie.substr(4, 4), "ftyp");
    EXPECT_EQ(test_support::contentOf(home.path() / "Photos/VID_0001.mov"), movie);
    EXPECT_FALSE(fs::exists(home.path() / "Photos/VID_0002.mov"));

    // The preview showed the movie's first frame (the face, not a black
    // picture) before Save was touched.
    auto preview = e2e::screenOf(home.path() / "save_movie_preview.png");
    ASSERT_TRUE(preview);
    const uint8_t* face = preview->at(160, 150);
    EXPECT_GT(face[0] + face[1] + face[2], 200) << int(face[0]) << "," << int(face[1]) << "," << int(face[2]);
}

}
