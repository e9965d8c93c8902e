/*
 * Turns the URL of a page's message into a name with optional parameters, and reads those
 * parameters back as text. The scheme decides where the name comes from: an "amsg" URL carries it
 * in the path, while the host of an "adhub" URL is mapped onto one of a few fixed messages.
 */
#include "clients/ads/AdkNotification.h"

#include "clients/ads/AdkNetworkUtilities.h"

#include "os/core/string_format.h"

std::optional<AdkNotification> AdkNotification::notificationFromURL(const os::Url& url)
{
    os::Dictionary query = AdkNetworkUtilities::dictionaryFromQueryString(url.query(), false);
    if (isAMSGNotificationURL(url)) {
        const std::string& path = url.path();
        // The path keeps its leading slash, so both "" and "/" name nothing.
        if (path.size() < 2)
            return std::nullopt;
        return AdkNotification(path.substr(1), std::move(query));
    }
    if (!isAdHubNotificationURL(url))
        return std::nullopt;
    const std::string& host = url.host();
    if (host == "launch") {
        os::Dictionary parameters{{"a", "browser"}};
        // A launch without a url still gives "open", holding "a" alone.
        if (const os::Value* target = query.get("url"))
            parameters.set("u", *target);
        return AdkNotification("open", std::move(parameters));
    }
    if (host == "closecanvas")
        return AdkNotification("close", std::nullopt);
    if (host == "log")
        return AdkNotification("log", std::move(query));
    return std::nullopt;
}

std::optional<std::string> AdkNotification::parameter(std::string_view key) const
{
    if (!m_parameters)
        return std::nullopt;
    const os::Value* value = m_parameters->get(key);
    // A value that is no string reads as absent, just like a missing key.
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

std::string AdkNotification::description() const
{
    return os::formatString("AdkNotification<%p>: name:%s parameters:%s", static_cast<const void*>(this),
        m_name.c_str(), m_parameters ? os::Value(*m_parameters).description().c_str() : "(null)");
}
