#pragma once

// Shared pieces of the fetcher tests: what a fetch reported, an authorizer
// with scripted tokens, notification counting and virtual-time stepping.

#include "clients/fetch/HtkHTTPFetchHistory.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "tests/support/run_loop_wait.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fetch_test {

// A fetcher for `url` with a fetch history of its own (the static cookie
// jar is shared by the whole process).
inline std::shared_ptr<HtkHTTPFetcher> fetcherFor(const std::string& url)
{
    auto fetcher = HtkHTTPFetcher::fetcherWithURLString(url);
    fetcher->setFetchHistory(std::make_shared<HtkHTTPFetchHistory>());
    return fetcher;
}

// `length` bytes of a stand-in movie: a repeating ramp, so that a slice
// out of place shows.
inline std::shared_ptr<const os::Bytes> movieBytes(size_t length)
{
    auto bytes = std::make_shared<os::Bytes>(length);
    for (size_t i = 0; i < length; ++i)
        (*bytes)[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

// What a fetch's completion handler was called with.
struct FetchOutcome {
    std::atomic<int> calls = 0;
    HtkHTTPFetcher::Data data;
    std::optional<os::Error> error;
    std::shared_ptr<os::Thread> thread;

    bool finished() const { return calls > 0; }
    std::string text() const { return data ? std::string(data->begin(), data->end()) : std::string(); }
    int64_t errorCode() const { return error ? error->code : 0; }
};

// Begins `fetcher` with a completion handler that records into the outcome.
inline std::shared_ptr<FetchOutcome> beginRecording(HtkHTTPFetcher& fetcher, bool* begun = nullptr)
{
    auto outcome = std::make_shared<FetchOutcome>();
    bool started =
        fetcher.beginFetchWithCompletionHandler([outcome](const HtkHTTPFetcher::Data& data, const os::Error* error) {
            outcome->data = data;
            outcome->error = error ? std::optional<os::Error>(*error) : std::nullopt;
            outcome->thread = os::Thread::current();
            ++outcome->calls;
        });
    if (begun)
        *begun = started;
    return outcome;
}

// Runs the current thread's loop until the outcome arrived.
inline bool waitFor(const FetchOutcome& outcome)
{
    return test_support::runLoopUntil([&] { return outcome.finished(); });
}

// Fetches `fetcher` and waits for its outcome.
inline std::shared_ptr<FetchOutcome> fetch(HtkHTTPFetcher& fetcher)
{
    auto outcome = beginRecording(fetcher);
    waitFor(*outcome);
    return outcome;
}

// Under a virtual clock: advances it in small steps until `done()` holds or
// `limit` seconds of virtual time passed. Each timer fires at its own time;
// the network is not waited for (runLoopUntil does that).
inline bool advanceUntil(os::VirtualClock& clock, const std::function<bool()>& done, double limit, double step = 0.25)
{
    auto loop = os::RunLoop::current();
    for (double passed = 0; passed <= limit && !done(); passed += step)
        loop->advanceVirtualTime(clock, step);
    return done();
}

// The virtual times at which notifications of one name were posted for one
// object (any thread).
class NotificationTimes {
public:
    NotificationTimes(std::string_view name, const void* object)
        : m_token(os::NotificationCenter::defaultCenter().addObserver(
              std::string(name), object, [this](const os::Notification&) {
                  std::lock_guard lock(m_mutex);
                  m_times.push_back(os::now());
              }))
    {
    }

    size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_times.size();
    }
    std::vector<os::Date> times() const
    {
        std::lock_guard lock(m_mutex);
        return m_times;
    }
    // The intervals between consecutive notifications.
    std::vector<double> intervals() const
    {
        auto all = times();
        std::vector<double> result;
        for (size_t i = 1; i < all.size(); ++i)
            result.push_back(all[i].timeIntervalSince(all[i - 1]));
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<os::Date> m_times;
    os::ObserverToken m_token;
};

// An authorizer that puts "Bearer <token>" on requests, at once. After a
// primeForRefresh it moves to its next token, while it has one.
class TestAuthorizer final : public HtkFetcherAuthorizationProtocol {
public:
    explicit TestAuthorizer(std::vector<std::string> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    // When holding, authorizations wait until release().
    void setHolding(bool holding) { m_holding = holding; }
    void release()
    {
        auto pending = std::exchange(m_pending, {});
        for (auto& [request, finished] : pending) {
            authorize(*request);
            finished(*this, request, nullptr);
        }
    }
    size_t pendingCount() const { return m_pending.size(); }
    int refreshes() const { return m_refreshes; }
    // Every later authorization fails with `error` (a token that could not
    // be renewed), on the run loop as a refresh's answer comes.
    void refuseWith(os::Error error) { m_refusal = std::move(error); }
    HtkHTTPFetcherServiceProtocol* service() const { return m_service; }

    void authorizeRequest(const std::shared_ptr<os::UrlRequest>& request, FinishedCallback finished) override
    {
        if (m_refusal) {
            os::RunLoop::current()->perform(
                [this, request, finished, error = *m_refusal] { finished(*this, request, &error); });
            return;
        }
        if (m_holding) {
            m_pending.emplace_back(request, std::move(finished));
            return;
        }
        authorize(*request);
        finished(*this, request, nullptr);
    }
    bool isAuthorizingRequest(const os::UrlRequest& request) const override
    {
        return std::any_of(m_pending.begin(), m_pending.end(), [&](auto& p) { return p.first.get() == &request; });
    }
    bool isAuthorizedRequest(const os::UrlRequest& request) const override
    {
        return request.valueForHttpHeaderField("Authorization") == "Bearer " + m_tokens[m_current];
    }
    void stopAuthorization() override { m_pending.clear(); }
    void stopAuthorizationForRequest(const os::UrlRequest& request) override
    {
        std::erase_if(m_pending, [&](auto& p) { return p.first.get() == &request; });
    }
    std::string userEmail() const override { return "user@example.com"; }
    std::optional<bool> primeForRefresh() override
    {
        ++m_refreshes;
        if (m_current + 1 >= m_tokens.size())
            return false;
        ++m_current;
        return true;
    }
    std::optional<HtkHTTPFetcherServiceProtocol*> fetcherService() const override { return m_service; }
    void setFetcherService(HtkHTTPFetcherServiceProtocol* service) override { m_service = service; }

private:
    void authorize(os::UrlRequest& request) { request.setValue("Bearer " + m_tokens[m_current], "Authorization"); }

    std::vector<std::string> m_tokens;
    size_t m_current = 0;
    int m_refreshes = 0;
    bool m_holding = false;
    std::optional<os::Error> m_refusal;
    std::vector<std::pair<std::shared_ptr<os::UrlRequest>, FinishedCallback>> m_pending;
    HtkHTTPFetcherServiceProtocol* m_service = nullptr;
};

}
