#pragma once

// The social network's session: the user's login through the network's
// pages and the requests made with its token. The session is made by the
// screens that talk to the network (sharing, the album); the application
// hands it the URLs that come back to the application after a login.

#include "os/core/Url.h"

#include <memory>

class SocialNet {
public:
    virtual ~SocialNet() = default;

    // A URL opened for the application: false when its text does not begin
    // with the session's own login-redirect base; otherwise the session reads
    // the URL's parameters (its fragment, else its query), completes, restarts
    // or fails the pending login from them, and answers true.
    virtual bool handleOpenURL(const os::Url& url) = 0;
};

// The session that a share screen or the album screen created last; those
// screens set it, the application delegate only reads it. Empty while no
// session exists (or after the last one went). Main thread.
inline std::weak_ptr<SocialNet> activeSocialNetSession;
