#pragma once

#include "os/core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>

class SynObject;
class SynServiceTicketBase;

// The feed service's callbacks. A selector is called only while its
// delegate (kept by the ticket's fetch) is set; a handler always.
// Finished: (ticket, fetched object or null, error or null).
using SynServiceFinishedSelector =
    std::function<void(SynServiceTicketBase& ticket, const std::shared_ptr<SynObject>& object, const os::Error* error)>;
using SynServiceCompletionHandler = SynServiceFinishedSelector;
// Upload progress: (ticket, bytes delivered so far, total bytes).
using SynServiceUploadProgressSelector =
    std::function<void(SynServiceTicketBase& ticket, uint64_t delivered, uint64_t total)>;
using SynServiceUploadProgressHandler = SynServiceUploadProgressSelector;
// Retry decision: (ticket, suggested answer, error) -> retry or not.
using SynServiceRetrySelector =
    std::function<bool(SynServiceTicketBase& ticket, bool willRetry, const os::Error& error)>;

// Where an operation reports: a delegate with its finished selector, a
// completion handler, or both.
struct SynServiceCallbacks {
    std::shared_ptr<void> delegate;
    SynServiceFinishedSelector finishedSelector;
    SynServiceCompletionHandler completionHandler;

    static SynServiceCallbacks handler(SynServiceCompletionHandler handler)
    {
        return {.completionHandler = std::move(handler)};
    }
    static SynServiceCallbacks selector(std::shared_ptr<void> delegate, SynServiceFinishedSelector selector)
    {
        return {.delegate = std::move(delegate), .finishedSelector = std::move(selector)};
    }
};
