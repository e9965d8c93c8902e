// Feed fetches by query.

#include "clients/fetch/service/SynServiceBase.h"

#include "clients/fetch/service/SynQuery.h"

// Both forms take the URL from the query and continue as a fetch by URL, one with delegate and
// selector, the other with a handler. A query without a URL gives null, and no callback is called.
std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicFeedWithQuery(const SynQuery& query,
    const SynClass* feedClass, std::shared_ptr<void> delegate, SynServiceFinishedSelector finishedSelector)
{
    const auto url = query.URL();
    if (!url)
        return nullptr;
    return fetchPublicFeedWithURL(*url, feedClass, std::move(delegate), std::move(finishedSelector));
}

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicFeedWithQuery(
    const SynQuery& query, const SynClass* feedClass, SynServiceCompletionHandler handler)
{
    const auto url = query.URL();
    if (!url)
        return nullptr;
    return fetchPublicFeedWithURL(*url, feedClass, std::move(handler));
}
