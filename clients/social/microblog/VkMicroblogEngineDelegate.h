#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/graphics/Image.h"

#include <memory>
#include <string>

// What the microblog engine tells its delegate about each request, by the
// identifier the operation returned. A request that completes sends
// requestSucceeded, then its result (or requestFailed when the answer cannot
// be read), then connectionFinished; an HTTP error or a failed connection
// sends requestFailed and connectionFinished only. Every member is optional.
//
// The delegate must not destroy the engine from inside a callback.
class VkMicroblogEngineDelegate {
public:
    virtual ~VkMicroblogEngineDelegate() = default;

    virtual void requestSucceeded(const std::string& /*identifier*/) { }
    virtual void requestFailed(const std::string& /*identifier*/, const os::Error&) { }
    virtual void connectionFinished(const std::string& /*identifier*/) { }

    // The records of the answer, each a dictionary.
    virtual void statusesReceived(const os::Array& /*statuses*/, const std::string& /*identifier*/) { }
    virtual void userInfoReceived(const os::Array& /*users*/, const std::string& /*identifier*/) { }
    virtual void directMessagesReceived(const os::Array& /*messages*/, const std::string& /*identifier*/) { }
    virtual void miscInfoReceived(const os::Array& /*records*/, const std::string& /*identifier*/) { }
    // Null when the answer was no image.
    virtual void imageReceived(std::shared_ptr<os::Image>, const std::string& /*identifier*/) { }
};
