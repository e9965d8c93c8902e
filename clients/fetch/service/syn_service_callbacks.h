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
