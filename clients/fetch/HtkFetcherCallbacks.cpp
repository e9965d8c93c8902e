/*
 * Reports each event to the delegate's selector and then to the block, skipping whichever is
 * unset. A selector is skipped without a delegate, though the delegate itself is not passed to it.
 * Only release() changes the stored callbacks.
 */
#include "clients/fetch/HtkFetcherCallbacks.h"

void HtkFetcherCallbacks::invokeFinished(HtkHTTPFetcher& fetcher, const Data& data, const os::Error* error) const
{
    // If the selector calls release(), the completion block still runs from its copy and the
    // delegate lives until return.
    auto keptDelegate = delegate;
    auto selector = finishedSelector;
    auto completion = completionBlock;
    if (keptDelegate && selector)
        selector(fetcher, data, error);
    if (completion)
        completion(data, error);
}

void HtkFetcherCallbacks::invokeReceivedData(HtkHTTPFetcher& fetcher, const Data& dataSoFar) const
{
    if (delegate && receivedDataSelector)
        receivedDataSelector(fetcher, dataSoFar);
    if (auto block = receivedDataBlock)
        block(dataSoFar);
}

void HtkFetcherCallbacks::invokeSentData(
    HtkHTTPFetcher& fetcher, const SentDataSelector& selector, int64_t sent, int64_t totalSent, int64_t expected) const
{
    if (delegate && selector)
        selector(fetcher, sent, totalSent, expected);
    if (auto block = sentDataBlock)
        block(sent, totalSent, expected);
}

bool HtkFetcherCallbacks::askRetry(HtkHTTPFetcher& fetcher, bool suggestedWillRetry, const os::Error& error) const
{
    bool willRetry = suggestedWillRetry;
    // Suggested false, selector true, block false: the block is given true and the result is
    // false.
    if (auto selector = retrySelector; delegate && selector)
        willRetry = selector(fetcher, willRetry, error);
    if (auto block = retryBlock)
        willRetry = block(willRetry, error);
    return willRetry;
}

void HtkFetcherCallbacks::release()
{
    delegate = nullptr;
    completionBlock = nullptr;
    sentDataBlock = nullptr;
    receivedDataBlock = nullptr;
    retryBlock = nullptr;
}
