/*
 * Carries messages both ways between an ad page and the client: a message URL becomes a
 * notification for observers, and an answer becomes a script call evaluated in the web view. The
 * delayed post only queues the immediate one, so the URL is parsed on the later turn as well. The
 * script text comes from a static function that escapes the name here and leaves the user info to
 * the JSON helper.
 */
#include "clients/ads/AdkNotificationCenter.h"

#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkNotification.h"

#include "os/core/RunLoop.h"
#include "os/core/string_format.h"
#include "os/web/WebView.h"

namespace {

constexpr std::string_view ReceiveFunction = "ADK_ReceiveMessage";

// `text` as the inside of a single-quoted script string.
std::string scriptStringContent(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        // Unsigned, because UTF-8 bytes from 0x80 up could be negative as char and would then pass
        // for control characters below.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\')
            escaped += '\\';
        // A line feed becomes \x0a, which keeps the literal on one line.
        if (byte < 0x20 || c == '<')
            escaped += os::formatString("\\x%02x", byte);
        else
            escaped += c;
    }
    return escaped;
}

}

AdkNotificationCenter& AdkNotificationCenter::defaultCenter()
{
    static AdkNotificationCenter center;
    return center;
}

void AdkNotificationCenter::postNotificationFromURL(const os::Url& url, const void* object)
{
    std::optional<AdkNotification> message = AdkNotification::notificationFromURL(url);
    if (!message)
        return;
    os::Value userInfo;
    if (message->parameters())
        userInfo = os::Value(*message->parameters());
    post(message->name(), object, std::move(userInfo));
}

void AdkNotificationCenter::postNotificationFromURL(const os::Url& url, const void* object, double delay)
{
    // The URL is copied into the task, as the caller's may be gone by then; the centre itself must
    // still exist.
    os::RunLoop::current()->performAfterDelay(delay, [this, url, object] { postNotificationFromURL(url, object); });
}

void AdkNotificationCenter::postJSNotification(
    std::string_view name, const os::Dictionary* userInfo, os::WebView& webView)
{
    webView.stringByEvaluatingJavaScriptFromString(jsNotificationScript(name, userInfo));
}

std::string AdkNotificationCenter::jsNotificationScript(std::string_view name, const os::Dictionary* userInfo)
{
    std::string quoted = AdkMacros::scriptText("'" + scriptStringContent(name) + "'");
    std::optional<std::string> json = AdkMacros::jsonifyDictionary(userInfo);
    // Without user info the page's function gets one argument, not an empty second one.
    if (!json || json->empty())
        return std::string(ReceiveFunction) + "(" + quoted + ");";
    return std::string(ReceiveFunction) + "(" + quoted + ", " + AdkMacros::scriptText(std::move(*json)) + ");";
}
