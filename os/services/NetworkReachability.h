#pragma once

#include "os/core/FileDescriptorSource.h"
#include "os/core/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace os {

// Reachability flags (the platform's bit values). On this platform a
// connection is never made on demand, so ConnectionRequired comes only from
// a test's evaluator.
inline constexpr uint32_t ReachabilityReachable = 1u << 1;
inline constexpr uint32_t ReachabilityConnectionRequired = 1u << 2;
// The route goes over a cellular network. Never set here: there is none.
inline constexpr uint32_t ReachabilityIsWWAN = 1u << 18;

// Whether a host can be reached: the host name is resolved and the kernel
// is asked whether it has a route to one of its addresses (nothing is sent
// to the host). While scheduled on a run loop it follows the kernel's route
// and address notices (a netlink socket watched by that loop) and calls its
// callback there, in the scheduled mode, with the flags once they are first
// known and whenever they change. Name lookups run on a worker thread, so
// the loop never waits for one.
class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
public:
    using Callback = std::function<void(NetworkReachability& target, uint32_t flags)>;
    // Computes the flags for a host; replaceable for tests.
    using Evaluator = std::function<uint32_t(const std::string& host)>;

    static std::shared_ptr<NetworkReachability> withName(std::string host);
    ~NetworkReachability();

    const std::string& host() const { return m_host; }
    // The flags now, looked up on the calling thread. False when the host
    // name is empty.
    bool flags(uint32_t& flags) const;

    // A null callback stops the calls. Answers true.
    bool setCallback(Callback callback);
    // Starts following the host on `loop` in `mode`; false when it is
    // already scheduled or the kernel's notices cannot be watched.
    bool scheduleWithRunLoop(const std::shared_ptr<RunLoop>& loop, std::string mode);
    // Stops following it; no callback comes afterwards.
    bool unscheduleFromRunLoop();

    // The kernel's answer: the flags for `host` from its routes. "0.0.0.0"
    // stands for the network as a whole: reachable when the kernel routes
    // packets off this machine.
    static uint32_t kernelFlags(const std::string& host);
    // Test hooks: another evaluator (null restores the kernel's), and a
    // notice that the network changed, as the kernel would send one, for
    // every scheduled target of the process.
    static void setEvaluatorForTesting(Evaluator evaluator);
    static void networkChangedForTesting();

    explicit NetworkReachability(std::string host);

private:
    // Looks the flags up on a worker thread and reports a change on the loop.
    void evaluate();
    void deliver(uint32_t flags, uint64_t generation);

    const std::string m_host;
    Callback m_callback;
    std::shared_ptr<RunLoop> m_loop;
    std::string m_mode;
    int m_netlinkFd = -1;
    std::shared_ptr<FileDescriptorSource> m_source;
    bool m_known = false;
    uint32_t m_lastFlags = 0;
    // Counts schedulings, so that answers of an earlier one are dropped.
    uint64_t m_generation = 0;
};

} // namespace os
