// Redirect URLs as the application and the login dialog read them: the
// session takes only its own redirects, and a token it or the dialog reads
// is the text after "access_token=", always with a date.
#include "clients/social/SNLoginDialog.h"
#include "clients/social/SocialNet.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

namespace {

struct Reports : SNSessionDelegate, SNLoginDialogDelegate {
    std::optional<std::string> token;
    std::optional<os::Date> date;
    void snDialogLogin(const std::string& reported, std::optional<os::Date> expiration) override
    {
        token = reported;
        date = expiration;
    }
    void snDialogNotLogin(bool) override { }
};

// Runs what the session left for the run loop (a dialog's failed load).
void drainMainRunLoop()
{
    auto loop = os::RunLoop::main();
    while (loop->runMode(os::RunLoop::DefaultMode, os::now(), true) == os::RunLoop::RunResult::HandledSource) { }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    std::optional<os::Url> url = os::Url::parse(text);
    if (!url)
        return 0;

    Reports reports;
    {
        SocialNet session("123", &reports);
        bool taken = session.handleOpenURL(*url);
        check(taken == url->string().starts_with("sn123://authorize"), "a redirect taken by its prefix alone");
        if (session.accessToken()) {
            check(taken, "a token from a redirect that was refused");
            check(session.expirationDate().has_value(), "a token without a date");
        }
        drainMainRunLoop();
    }

    auto dialog = std::make_shared<SNLoginDialog>("http://127.0.0.1:9/dialog/oauth", nullptr, &reports);
    reports.token.reset();
    dialog->dialogDidSucceed(*url);
    std::optional<std::string> expected = SNDialog::getStringFromUrl(url->string(), "access_token=");
    if (expected && !expected->empty()) {
        check(reports.token == expected, "the dialog reported another token");
        check(reports.date.has_value(), "the dialog's token without a date");
    } else {
        check(!reports.token, "a token without one in the URL");
    }
    drainMainRunLoop();
    return 0;
}
