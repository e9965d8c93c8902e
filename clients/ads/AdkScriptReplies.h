#pragma once

#include "os/core/Timer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AdkJavaScriptControllerDelegate;

// The ad objects waiting for the hidden page's answer, by request id. Each
// waits at most ReplyTimeout; then it is told the script did not answer and
// is forgotten. The objects are not owned.
class AdkScriptReplies {
public:
    using Waiter = std::weak_ptr<AdkJavaScriptControllerDelegate>;

    static constexpr double ReplyTimeout = 10;

    AdkScriptReplies() = default;
    ~AdkScriptReplies();
    AdkScriptReplies(const AdkScriptReplies&) = delete;
    AdkScriptReplies& operator=(const AdkScriptReplies&) = delete;

    // Gives the waiter the next request id, tells it the id and starts its
    // time-out.
    std::string add(const Waiter& waiter);
    // Forgets a request without stopping its time-out, which then finds
    // nothing.
    void forget(const std::string& requestId);
    // The waiter of an answered request (null when it went or was never
    // waiting); it waits no more.
    std::shared_ptr<AdkJavaScriptControllerDelegate> take(const std::string& requestId);
    // Every waiter, in request-id order; none waits any more.
    std::vector<Waiter> takeAll();
    size_t count() const { return m_waiting.size(); }

private:
    struct Waiting {
        Waiter waiter;
        std::shared_ptr<os::Timer> timeout;
    };
    void timedOut(const std::string& requestId);

    std::map<std::string, Waiting> m_waiting;
    uint32_t m_nextId = 1;
};
