#pragma once

#include "os/core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>

class HtkHTTPFetcher;

// The callbacks a fetcher reports through: the delegate's "selectors"
// (called only while a delegate is set) and the blocks (called when set);
// when both are set, the selector comes first. Released after a fetch (the
// delegate and the blocks; the selectors stay).
struct HtkFetcherCallbacks {
    using Data = std::shared_ptr<const os::Bytes>;
    // Finished: (fetcher, body or null, error or null).
    using FinishedSelector = std::function<void(HtkHTTPFetcher&, const Data& data, const os::Error* error)>;
    // Upload progress: (fetcher, bytes sent now, total sent, total expected).
    using SentDataSelector = std::function<void(HtkHTTPFetcher&, int64_t sent, int64_t totalSent, int64_t expected)>;
    // Download progress: (fetcher, everything received so far; null when
    // downloading to a file).
    using ReceivedDataSelector = std::function<void(HtkHTTPFetcher&, const Data& dataSoFar)>;
    // Retry decision: (fetcher, suggested answer, error) -> retry or not.
    using RetrySelector = std::function<bool(HtkHTTPFetcher&, bool suggestedWillRetry, const os::Error& error)>;
    using CompletionHandler = std::function<void(const Data& data, const os::Error* error)>;
    using SentDataBlock = std::function<void(int64_t sent, int64_t totalSent, int64_t expected)>;
    using ReceivedDataBlock = std::function<void(const Data& dataSoFar)>;
    using RetryBlock = std::function<bool(bool suggestedWillRetry, const os::Error& error)>;

    std::shared_ptr<void> delegate;
    FinishedSelector finishedSelector;
    SentDataSelector sentDataSelector;
    ReceivedDataSelector receivedDataSelector;
    RetrySelector retrySelector;
    CompletionHandler completionBlock;
    ReceivedDataBlock receivedDataBlock;
    SentDataBlock sentDataBlock;
    RetryBlock retryBlock;

    // The finished selector and the completion block. Copies are called: a
    // callback may begin the fetcher again or release it.
    void invokeFinished(HtkHTTPFetcher& fetcher, const Data& data, const os::Error* error) const;
    void invokeReceivedData(HtkHTTPFetcher& fetcher, const Data& dataSoFar) const;
    // `selector`: the fetcher's sent-data selector (a subclass may relay it).
    void invokeSentData(HtkHTTPFetcher& fetcher, const SentDataSelector& selector, int64_t sent, int64_t totalSent,
        int64_t expected) const;
    // The selector's answer is the block's suggestion; the last answer counts.
    bool askRetry(HtkHTTPFetcher& fetcher, bool suggestedWillRetry, const os::Error& error) const;
    // Drops the delegate and the blocks.
    void release();
    // Neither a delegate nor a completion block waits for the result.
    bool isReleased() const { return !delegate && !completionBlock; }
};
