#pragma once

#include "os/core/NotificationCenter.h"
#include "os/core/Url.h"
#include "os/core/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace os {
class WebView;
}

// The ad client's own notification centre: page actions and load results
// are posted here, apart from the application's notifications. Main thread.
class AdkNotificationCenter : public os::NotificationCenter {
public:
    static AdkNotificationCenter& defaultCenter();

    // Posts the message `url` holds: named after the message, with `object`
    // and the message's parameters as user info. Nothing for a URL that is
    // no message.
    void postNotificationFromURL(const os::Url& url, const void* object);
    // The same after `delay` seconds on the current run loop (0: on its next
    // turn, after the caller returned). `object` is passed as an identity
    // only and never followed.
    void postNotificationFromURL(const os::Url& url, const void* object, double delay);

    // Answers the page: runs ADK_ReceiveMessage('<name>', <userInfo as
    // JSON>); in `webView`. The result is ignored.
    void postJSNotification(std::string_view name, const os::Dictionary* userInfo, os::WebView& webView);
    // The script text. The name is written as a string literal, so quotes
    // and line breaks in it stay text; the JSON writer escapes the values.
    static std::string jsNotificationScript(std::string_view name, const os::Dictionary* userInfo);
};
