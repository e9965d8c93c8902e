// Message URLs of ad pages ("amsg", "adhub") of any text through the message
// grammar, the query splitting and the answer script; the same text as a
// "mailto:" and an "sms:" URL through their splitting; and any URL through
// the URL stash's canonical form (port 80 written after the host only).
#include "clients/ads/AdkAdURLStash.h"
#include "clients/ads/AdkNotification.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/adk_message_urls.h"
#include "tests/fuzz/fuzz_support.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    adk::MailFields mail = adk::mailFields("mailto:" + std::string(text));
    fuzz::check(mail.cc.size() <= adk::MaximumCopyRecipients && mail.bcc.size() <= adk::MaximumCopyRecipients,
        "too many copy recipients");
    fuzz::check(mail.to.size() <= size, "an address longer than the text");
    adk::TextMessageFields sms = adk::textMessageFields("sms:" + std::string(text));
    fuzz::check(sms.recipients.size() <= adk::MaximumCopyRecipients, "too many text recipients");
    std::optional<os::Url> url = os::Url::parse(text);
    if (!url)
        return 0;
    os::Url canonical = AdkAdURLStash::canonicalURLForURL(*url);
    fuzz::check(canonical.host() == url->host(), "a canonical URL of another host");
    fuzz::check(AdkAdURLStash::canonicalURLForURL(canonical).string() == canonical.string(),
        "a canonical URL that changes again");
    // Port 80 is written right after the host and nothing else changes but
    // a final "/": never a path, query or fragment that holds the host's text.
    if (canonical.string() != url->string()) {
        fuzz::check(!url->port() && canonical.port() == 80, "a canonical URL without port 80 after the host");
        fuzz::check(canonical.scheme() == url->scheme() && canonical.user() == url->user() &&
                canonical.password() == url->password(),
            "a canonical URL of another scheme or user");
        auto rest = [](const os::Url& u) {
            return u.path() + (u.query() ? "?" + *u.query() : "") + (u.fragment() ? "#" + *u.fragment() : "");
        };
        fuzz::check(rest(canonical) == rest(*url) || rest(canonical) + "/" == rest(*url),
            "a canonical URL with another path, query or fragment");
    }
    std::optional<AdkNotification> message = AdkNotification::notificationFromURL(*url);
    fuzz::check(!message || AdkNotification::isNotificationURL(*url), "a message from another scheme");
    if (!message)
        return 0;
    fuzz::check(!message->name().empty(), "a message without a name");
    message->description();
    const os::Dictionary* parameters = message->parameters() ? &*message->parameters() : nullptr;
    std::string script = AdkNotificationCenter::jsNotificationScript(message->name(), parameters);
    fuzz::check(script.rfind("ADK_ReceiveMessage('", 0) == 0 && script.back() == ';', "a broken answer script");
    return 0;
}
