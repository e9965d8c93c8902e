#pragma once

#include "os/core/Date.h"
#include "os/core/Url.h"
#include "os/core/Value.h"

// One ad response kept in the ad client's memory cache: the body as it
// arrived, the URL it came from after redirects (the base URL of the body)
// and the moment it stops being valid.
struct AdkCachedURLResponse {
    os::Bytes data;
    os::Url destinationURL;
    os::Date expireDate;
};
