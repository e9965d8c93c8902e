#pragma once

#include "os/core/Url.h"
#include "os/core/Value.h"

#include <optional>
#include <string>

// One message of an ad page to the ad client. Messages travel as URLs of two
// schemes of their own, "amsg" and "adhub" (compared exactly: "AMSG" is no
// message):
//   amsg://<any host>/<name>?<parameters>
//   adhub://launch?url=U   -> "open" {a: browser, u: U}
//   adhub://closecanvas    -> "close" (no parameters)
//   adhub://log?<query>    -> "log" with the whole query
// Parameters are the query's "key=value" items, percent-decoded, keys in
// their case.
class AdkNotification {
public:
    static bool isAdHubNotificationURL(const os::Url& url) { return url.scheme() == "adhub"; }
    static bool isAMSGNotificationURL(const os::Url& url) { return url.scheme() == "amsg"; }
    static bool isNotificationURL(const os::Url& url)
    {
        return isAdHubNotificationURL(url) || isAMSGNotificationURL(url);
    }

    // The message, or nullopt for a URL that is none: another scheme, an
    // "amsg" URL without a name, an "adhub" host other than the three.
    static std::optional<AdkNotification> notificationFromURL(const os::Url& url);

    AdkNotification(std::string name, std::optional<os::Dictionary> parameters)
        : m_name(std::move(name))
        , m_parameters(std::move(parameters))
    {
    }

    const std::string& name() const { return m_name; }
    // None for "close".
    const std::optional<os::Dictionary>& parameters() const { return m_parameters; }
    // A parameter's text, when it has one.
    std::optional<std::string> parameter(std::string_view key) const;
    std::string description() const;

private:
    std::string m_name;
    std::optional<os::Dictionary> m_parameters;
};
