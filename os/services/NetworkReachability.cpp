/*
 * Finds out whether a host has a route, once on demand or continuously while scheduled on a run
 * loop. Scheduling and each later wake-up of the netlink socket start evaluate(), which runs the
 * evaluator on a worker thread and sends the flags back to the loop. There deliver() drops
 * outdated or unchanged answers and calls the callback. The work in flight holds weak references,
 * so it does not keep a target alive. The evaluator for tests and the list of scheduled targets
 * are shared by the process and guarded by registryMutex.
 */
#include "os/services/NetworkReachability.h"

#include "os/core/Thread.h"
#include "os/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

std::mutex registryMutex;
NetworkReachability::Evaluator testEvaluator;
std::vector<std::weak_ptr<NetworkReachability>> scheduledTargets;

// Returns a copy, so the lock is free again before the evaluator runs; a name lookup may block for
// long.
NetworkReachability::Evaluator currentEvaluator()
{
    std::lock_guard lock(registryMutex);
    if (testEvaluator)
        return testEvaluator;
    return NetworkReachability::kernelFlags;
}

// Whether the kernel has a route to `address`: connecting a datagram socket
// only chooses the route, nothing is sent.
bool routeExists(const addrinfo& address)
{
    int fd = socket(address.ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool routed = connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    close(fd);
    return routed;
}

// A socket that receives the kernel's notices of links, addresses and routes.
int openRouteNotices()
{
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        log("NetworkReachability: cannot watch the routes: %s", strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

// The notices are not parsed, since any of them leads to a full new evaluation. They must still be
// read, or the socket stays readable and wakes the loop again at once. The loop ends when recv()
// has nothing more and returns -1.
void drain(int fd)
{
    char buffer[8192];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
}

const std::string OffMachineAddress = "198.51.100.1";

} // namespace

uint32_t NetworkReachability::kernelFlags(const std::string& host)
{
    // The all-zero address stands for the network as a whole. The kernel
    // routes it to this machine, so the route asked about is one to an
    // address off it (of the range kept for documentation).
    const std::string& routed = host == "0.0.0.0" ? OffMachineAddress : host;
    addrinfo hints{};
    // With one socket type given, getaddrinfo() does not list the same address again for stream
    // and raw sockets.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    // Any port: only the route matters.
    if (routed.empty() || getaddrinfo(routed.c_str(), "9", &hints, &addresses) != 0)
        return 0;
    bool reachable = false;
    // One routed address is enough: for a host with an IPv6 and an IPv4 address, a missing IPv6
    // route does not matter if the IPv4 one exists.
    for (addrinfo* address = addresses; address && !reachable; address = address->ai_next)
        reachable = routeExists(*address);
    freeaddrinfo(addresses);
    return reachable ? ReachabilityReachable : 0;
}

std::shared_ptr<NetworkReachability> NetworkReachability::withName(std::string host)
{
    return std::make_shared<NetworkReachability>(std::move(host));
}

NetworkReachability::NetworkReachability(std::string host)
    : m_host(std::move(host))
{
}

// The source is invalidated before its descriptor is closed, so the loop does not go on watching a
// number the system may hand out again. The entry in scheduledTargets simply expires and is erased
// by a later schedule or unschedule call.
NetworkReachability::~NetworkReachability()
{
    if (m_source)
        m_source->invalidate();
    if (m_netlinkFd >= 0)
        close(m_netlinkFd);
}

// Blocks the caller for the length of the lookup. On false the output argument is left untouched.
bool NetworkReachability::flags(uint32_t& flags) const
{
    if (m_host.empty())
        return false;
    flags = currentEvaluator()(m_host);
    return true;
}

bool NetworkReachability::setCallback(Callback callback)
{
    m_callback = std::move(callback);
    return true;
}

bool NetworkReachability::scheduleWithRunLoop(const std::shared_ptr<RunLoop>& loop, std::string mode)
{
    if (m_loop || !loop)
        return false;
    // Opened before the first evaluation, so a change that happens during that lookup still leaves
    // a notice and leads to another one.
    m_netlinkFd = openRouteNotices();
    if (m_netlinkFd < 0)
        return false;
    m_loop = loop;
    m_mode = std::move(mode);
    ++m_generation;
    // Forgets the earlier answer, so the first one of this scheduling is reported even if the
    // flags are the same as before.
    m_known = false;
    // The loop holds the source and the source holds this handler; a strong reference here would
    // keep the target alive as long as it is scheduled.
    std::weak_ptr<NetworkReachability> weak = weak_from_this();
    m_source = FileDescriptorSource::create(m_netlinkFd, POLLIN, [weak](short) {
        if (auto target = weak.lock()) {
            drain(target->m_netlinkFd);
            target->evaluate();
        }
    });
    m_loop->addSource(m_source, {m_mode});
    {
        std::lock_guard lock(registryMutex);
        std::erase_if(scheduledTargets, [](auto& entry) { return entry.expired(); });
        scheduledTargets.push_back(weak);
    }
    evaluate();
    return true;
}

bool NetworkReachability::unscheduleFromRunLoop()
{
    if (!m_loop)
        return false;
    // The source leaves the loop before the descriptor is closed, for the same reason as in the
    // destructor.
    m_source->invalidate();
    m_loop->removeSource(m_source);
    m_source.reset();
    close(m_netlinkFd);
    m_netlinkFd = -1;
    m_loop.reset();
    // Disowns lookups still running. A first scheduling has generation 1 and this makes it 2, so
    // an answer started under 1 is dropped even if the target has been scheduled again as 3.
    ++m_generation;
    std::lock_guard lock(registryMutex);
    std::erase_if(scheduledTargets, [this](auto& entry) {
        auto target = entry.lock();
        return !target || target.get() == this;
    });
    return true;
}

void NetworkReachability::evaluate()
{
    if (!m_loop)
        return;
    std::weak_ptr<NetworkReachability> weak = weak_from_this();
    auto loop = m_loop;
    // Everything the worker needs is copied here, so the thread reads no member while the loop may
    // be changing them. The evaluator is chosen now as well, not when the thread gets to run.
    detachThread(
        [weak, loop, host = m_host, mode = m_mode, generation = m_generation, evaluator = currentEvaluator()] {
            uint32_t flags = evaluator(host);
            loop->perform(
                [weak, flags, generation] {
                    if (auto target = weak.lock())
                        target->deliver(flags, generation);
                },
                {mode});
        },
        "reachability");
}

void NetworkReachability::deliver(uint32_t flags, uint64_t generation)
{
    if (generation != m_generation || !m_loop)
        return;
    if (m_known && flags == m_lastFlags)
        return;
    // Recorded even when no callback is set, so a callback set later hears only the next change
    // and not the flags already known.
    m_known = true;
    m_lastFlags = flags;
    // The callback may let go of the last outside reference to this target; this one keeps it
    // alive until the call returns.
    auto keepAlive = shared_from_this();
    if (m_callback)
        m_callback(*this, flags);
}

void NetworkReachability::setEvaluatorForTesting(Evaluator evaluator)
{
    std::lock_guard lock(registryMutex);
    testEvaluator = std::move(evaluator);
}

void NetworkReachability::networkChangedForTesting()
{
    std::vector<std::shared_ptr<NetworkReachability>> targets;
    {
        std::lock_guard lock(registryMutex);
        for (auto& entry : scheduledTargets)
            if (auto target = entry.lock())
                targets.push_back(target);
    }
    // Runs after the lock is released and only queues work: evaluate() takes place on each
    // target's own loop and in its mode, as after a real notice. A target unscheduled by then has
    // no loop and ignores it.
    for (auto& target : targets) {
        std::weak_ptr<NetworkReachability> weak = target;
        target->m_loop->perform(
            [weak] {
                if (auto t = weak.lock())
                    t->evaluate();
            },
            {target->m_mode});
    }
}

} // namespace os
