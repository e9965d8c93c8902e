/*
 * Hands out fetchers with shared settings and limits how many of them run against one host. Two
 * maps from host to fetchers hold the state, one for running fetchers and one for waiting ones,
 * and both change under one recursive lock. A fetcher asks through fetcherShouldBeginFetching,
 * which lists it as running or queues it; its call to fetcherDidStop removes it and moves waiting
 * ones into free places. A fetcher that never reports its stop keeps its place until
 * stopAllFetchers empties the maps. Starts and stops go to the thread recorded when the fetcher
 * asked.
 */
#include "clients/fetch/HtkHTTPFetcherService.h"

#include "os/core/Thread.h"

#include <algorithm>
#include <mutex>

namespace {

using FetcherList = std::vector<std::shared_ptr<HtkHTTPFetcher>>;

bool containsFetcher(const FetcherList& list, const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    return std::find(list.begin(), list.end(), fetcher) != list.end();
}

void removeFetcher(
    HtkHTTPFetcherService::HostFetchers& hosts, const std::string& host, const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    // A missing host is normal: fetcherDidStop tries both maps, though a fetcher may be in just
    // one of them.
    auto found = hosts.find(host);
    if (found == hosts.end())
        return;
    std::erase(found->second, fetcher);
    // No host keeps an empty list, so finding a host in the delayed map means that something waits
    // there.
    if (found->second.empty())
        hosts.erase(found);
}

size_t countFetchers(const HtkHTTPFetcherService::HostFetchers& hosts)
{
    size_t count = 0;
    for (const auto& [host, fetchers] : hosts)
        count += fetchers.size();
    return count;
}

// The waiting fetcher to start next: the lowest priority number, the first
// to ask among equals.
std::shared_ptr<HtkHTTPFetcher> nextDelayedFetcher(const FetcherList& delayed)
{
    // The list must not be empty, as the result is dereferenced. min_element returns the first of
    // equal minima, so arrival order breaks ties: priorities 5, -1, -1 give the second entry.
    auto lowest = std::min_element(delayed.begin(), delayed.end(),
        [](const auto& a, const auto& b) { return a->servicePriority() < b->servicePriority(); });
    return *lowest;
}

}

std::shared_ptr<HtkHTTPFetcherService> HtkHTTPFetcherService::create()
{
    // The constructor is private, so make_shared can't reach it. Ownership by a shared_ptr is
    // required, because fetcherWithRequest calls shared_from_this.
    return std::shared_ptr<HtkHTTPFetcherService>(new HtkHTTPFetcherService());
}

HtkHTTPFetcherService::HtkHTTPFetcherService()
    : m_fetchHistory(std::make_shared<HtkHTTPFetchHistory>())
{
}

HtkHTTPFetcherService::~HtkHTTPFetcherService()
{
    // The authorizer holds a plain pointer to this service and may outlive it, so the link must be
    // cut here.
    detachAuthorizer();
}

std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcherService::fetcherWithRequest(
    const os::UrlRequest& request, const FetcherClass& fetcherClass)
{
    auto fetcher = fetcherClass(request);
    // Settings are handed over once, at making. The service's setters visit no existing fetcher,
    // so set them before making one.
    fetcher->setFetchHistory(m_fetchHistory);
    fetcher->setRunLoopModes(m_runLoopModes);
    fetcher->setCookieStorageMethod(m_cookieStorageMethod);
    fetcher->setCredential(m_credential);
    fetcher->setProxyCredential(m_proxyCredential);
    fetcher->setShouldFetchInBackground(m_shouldFetchInBackground);
    fetcher->setAuthorizer(m_authorizer);
    fetcher->setService(shared_from_this());
    if (auto& fetcherRequest = fetcher->mutableRequest()) {
        if (!m_userAgent.empty() && !fetcherRequest->valueForHttpHeaderField("User-Agent"))
            fetcherRequest->setValue(m_userAgent, "User-Agent");
        if (m_timeout > 0)
            fetcherRequest->setTimeoutInterval(m_timeout);
    }
    return fetcher;
}

std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcherService::fetcherWithRequest(const os::UrlRequest& request)
{
    return fetcherWithRequest(request, [](const os::UrlRequest& r) { return HtkHTTPFetcher::fetcherWithRequest(r); });
}

std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcherService::fetcherWithURL(const os::Url& url)
{
    return fetcherWithRequest(os::UrlRequest(url));
}

std::shared_ptr<HtkHTTPFetcher> HtkHTTPFetcherService::fetcherWithURLString(std::string_view text)
{
    auto url = os::Url::parse(text);
    return url ? fetcherWithURL(*url) : nullptr;
}

bool HtkHTTPFetcherService::fetcherShouldBeginFetching(const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    std::lock_guard lock(m_lock);
    const auto& request = fetcher->mutableRequest();
    std::string host = request ? request->url().host() : std::string();
    // Without a request or a host (a file URL, for example) there is nothing to count against: the
    // fetcher may start, is never listed, and keeps no service host.
    if (host.empty())
        return true;
    auto& running = m_runningHosts[host];
    // A fetcher already listed as running goes ahead without a second entry, which would use up
    // two places.
    if (containsFetcher(running, fetcher))
        return true;
    // Host and thread are recorded before the limit is checked, as a queued fetcher needs both
    // later: fetcherDidStop finds its lists by this host, and startFetcher returns to this thread.
    fetcher->setServiceHost(host);
    fetcher->setThread(os::Thread::current());
    // With a limit of 10, nine running let this one in as the tenth; ten running send it to the
    // queue.
    if (m_maxRunningFetchersPerHost != 0 && running.size() >= m_maxRunningFetchersPerHost) {
        m_delayedHosts[host].push_back(fetcher);
        return false;
    }
    running.push_back(fetcher);
    return true;
}

bool HtkHTTPFetcherService::isDelayingFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    std::lock_guard lock(m_lock);
    const auto& request = fetcher->mutableRequest();
    if (!request)
        return false;
    auto found = m_delayedHosts.find(request->url().host());
    return found != m_delayedHosts.end() && containsFetcher(found->second, fetcher);
}

void HtkHTTPFetcherService::fetcherDidStop(const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    std::lock_guard lock(m_lock);
    std::string host = fetcher->serviceHost();
    // An empty host means the fetcher was never listed or has already been stopped, so a repeated
    // call changes nothing.
    if (host.empty())
        return;
    removeFetcher(m_runningHosts, host, fetcher);
    removeFetcher(m_delayedHosts, host, fetcher);
    // The arrays are looked up afresh each time: a fetcher started here on
    // this thread calls back into the service at once.
    while (true) {
        auto delayed = m_delayedHosts.find(host);
        if (delayed == m_delayedHosts.end())
            break;
        auto running = m_runningHosts.find(host);
        size_t runningCount = running == m_runningHosts.end() ? 0 : running->second.size();
        // The loop fills all free places, not just one: if the limit was raised from 1 to 3, a
        // single stop can start three waiting fetchers.
        if (m_maxRunningFetchersPerHost != 0 && runningCount >= m_maxRunningFetchersPerHost)
            break;
        auto next = nextDelayedFetcher(delayed->second);
        // The move to the running list comes before the start, so that a call back into the
        // service finds the fetcher listed and counts its place as taken.
        m_runningHosts[host].push_back(next);
        removeFetcher(m_delayedHosts, host, next);
        startFetcher(next);
    }
    // Clearing the host makes a second stop return early; a new begin records host and thread
    // again.
    fetcher->setServiceHost({});
    fetcher->setThread(nullptr);
}

void HtkHTTPFetcherService::startFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    auto thread = fetcher->thread();
    if (!thread || thread == os::Thread::current()) {
        fetcher->beginFetchMayDelay(false, true);
        return;
    }
    // The lambda holds its own shared_ptr, so the fetcher stays alive until the call has run on
    // its thread.
    os::performOnThread(
        thread, [fetcher] { fetcher->beginFetchMayDelay(false, true); }, false);
}

void HtkHTTPFetcherService::stopFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    auto thread = fetcher->thread();
    if (!thread || thread == os::Thread::current()) {
        fetcher->stopFetching();
        return;
    }
    os::performOnThread(
        thread, [fetcher] { fetcher->stopFetching(); }, false);
}

size_t HtkHTTPFetcherService::numberOfRunningFetchers()
{
    std::lock_guard lock(m_lock);
    return countFetchers(m_runningHosts);
}

size_t HtkHTTPFetcherService::numberOfDelayedFetchers()
{
    std::lock_guard lock(m_lock);
    return countFetchers(m_delayedHosts);
}

size_t HtkHTTPFetcherService::numberOfFetchers()
{
    std::lock_guard lock(m_lock);
    // Both maps are counted under one hold of the lock, so a fetcher moving from waiting to
    // running is neither missed nor counted twice.
    return countFetchers(m_runningHosts) + countFetchers(m_delayedHosts);
}

HtkHTTPFetcherService::HostFetchers HtkHTTPFetcherService::delayedHosts()
{
    std::lock_guard lock(m_lock);
    return m_delayedHosts;
}

HtkHTTPFetcherService::HostFetchers HtkHTTPFetcherService::runningHosts()
{
    std::lock_guard lock(m_lock);
    return m_runningHosts;
}

void HtkHTTPFetcherService::stopAllFetchers()
{
    HostFetchers delayed;
    HostFetchers running;
    {
        // The maps are emptied before anything is stopped. The fetcherDidStop calls that follow
        // then find no waiting fetcher to start, and can't alter the lists being walked below.
        std::lock_guard lock(m_lock);
        delayed = std::exchange(m_delayedHosts, {});
        running = std::exchange(m_runningHosts, {});
    }
    for (const auto* hosts : {&delayed, &running}) {
        for (const auto& [host, fetchers] : *hosts) {
            for (const auto& fetcher : fetchers)
                stopFetcher(fetcher);
        }
    }
}

void HtkHTTPFetcherService::waitForCompletionOfAllFetchersWithTimeout(double seconds)
{
    // Waiting fetchers count as well as running ones; those without a host are in neither map and
    // are not waited for.
    os::RunLoop::current()->runUntilCondition([this] { return numberOfFetchers() == 0; }, seconds);
}

void HtkHTTPFetcherService::setAuthorizer(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer)
{
    if (authorizer == m_authorizer)
        return;
    detachAuthorizer();
    m_authorizer = std::move(authorizer);
    if (m_authorizer)
        m_authorizer->setFetcherService(this);
}

void HtkHTTPFetcherService::detachAuthorizer()
{
    if (!m_authorizer)
        return;
    // The link is cut only if it still points here, so an authorizer since given to another
    // service keeps that one. m_authorizer itself stays set.
    if (m_authorizer->fetcherService() == std::optional<HtkHTTPFetcherServiceProtocol*>(this))
        m_authorizer->setFetcherService(nullptr);
}
