#pragma once

// Shared pieces of the feed service's tests.

#include "clients/fetch/service/syn_service_callbacks.h"
#include "os/core/Error.h"
#include "tests/support/run_loop_wait.h"

#include <memory>
#include <optional>
#include <thread>

namespace service_test {

// What a finished callback was told, and on which thread.
struct Outcome {
    int calls = 0;
    std::shared_ptr<SynObject> object;
    std::optional<os::Error> error;
    std::thread::id thread;

    SynServiceCompletionHandler handler()
    {
        return [this](SynServiceTicketBase&, const std::shared_ptr<SynObject>& fetched, const os::Error* failure) {
            ++calls;
            object = fetched;
            error = failure ? std::optional<os::Error>(*failure) : std::nullopt;
            thread = std::this_thread::get_id();
        };
    }
    // Runs the current loop until the callback came.
    bool wait()
    {
        return test_support::runLoopUntil([this] { return calls > 0; });
    }
};

}
