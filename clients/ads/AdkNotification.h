#pragma once

#include "os/core/Url.h"

// Messages from ad pages to the ad client travel as URLs of two schemes of
// their own, "amsg" and "adhub" (compared exactly: "AMSG" is no message).
class AdkNotification {
public:
    static bool isAdHubNotificationURL(const os::Url& url) { return url.scheme() == "adhub"; }
    static bool isAMSGNotificationURL(const os::Url& url) { return url.scheme() == "amsg"; }
    static bool isNotificationURL(const os::Url& url)
    {
        return isAdHubNotificationURL(url) || isAMSGNotificationURL(url);
    }
};
