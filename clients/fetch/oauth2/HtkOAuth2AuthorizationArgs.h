#pragma once

#include "clients/fetch/HtkFetcherAuthorizationProtocol.h"
#include "os/core/Error.h"
#include "os/core/Thread.h"
#include "os/net/UrlRequest.h"

#include <functional>
#include <memory>
#include <optional>

// One pending authorization of HtkOAuth2Authentication: the request, who to
// call back (a callback taking the authorizer, the request and the error,
// and/or a completion handler taking the error), the thread that asked, and
// the error met so far.
struct HtkOAuth2AuthorizationArgs {
    using CompletionHandler = std::function<void(const os::Error* error)>;

    std::shared_ptr<os::UrlRequest> request;
    HtkFetcherAuthorizationProtocol::FinishedCallback callback;
    CompletionHandler completionHandler;
    std::shared_ptr<os::Thread> thread;
    std::optional<os::Error> error;

    static std::shared_ptr<HtkOAuth2AuthorizationArgs> argsWithRequest(std::shared_ptr<os::UrlRequest> request,
        HtkFetcherAuthorizationProtocol::FinishedCallback callback, CompletionHandler completionHandler,
        std::shared_ptr<os::Thread> thread)
    {
        auto args = std::make_shared<HtkOAuth2AuthorizationArgs>();
        args->request = std::move(request);
        args->callback = std::move(callback);
        args->completionHandler = std::move(completionHandler);
        args->thread = std::move(thread);
        return args;
    }

    bool hasCallback() const { return callback || completionHandler; }
};
