#pragma once

#include "os/core/Value.h"

#include <memory>

// A request for one banner advertisement.
class AdkRequest {
public:
    // A new request with an empty map of network extras.
    static std::shared_ptr<AdkRequest> request() { return std::make_shared<AdkRequest>(); }

    bool testing() const { return m_testing; }
    void setTesting(bool testing) { m_testing = testing; }
    const os::Dictionary& networkExtras() const { return m_networkExtras; }

private:
    bool m_testing = false;
    os::Dictionary m_networkExtras;
};
