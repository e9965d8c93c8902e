// The account layer's everyday operations on feeds and entries: each one
// is a row of URL, expected class, posted object, ETag and method that ends
// in fetchAuthenticatedObjectWithURL.

#include "clients/fetch/service/SynServiceAccount.h"

#include "clients/feed/SynEntryACL.h"
#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynFeedBase.h"
#include "clients/fetch/htk_programming_error.h"
#include "os/core/string_format.h"

namespace {

// Null covers three cases: the entry has no edit link, the link has no address, or the address
// cannot be parsed.
std::optional<os::Url> editURLOf(const SynEntryBase& entry)
{
    auto link = entry.editLink();
    auto href = link ? link->href() : std::nullopt;
    return href ? os::Url::parse(*href) : std::nullopt;
}

// Namespaces already on the object are left alone, even if they lack some of the given ones;
// nothing is merged.
void addNamespacesIfNone(SynObject& object, const SynStringDictionary& namespaces)
{
    if (!object.namespaces() || object.namespaces()->isEmpty())
        object.setNamespaces(namespaces);
}

}

// Packs the arguments into one fetch call without checking them. A null object means nothing is
// posted, and a null class names no expected type. The ticket and retry fields are left for
// fetchAuthenticatedObjectWithURL to fill in.
std::shared_ptr<SynServiceTicketBase> SynServiceAccount::operation(const std::optional<os::Url>& url,
    const SynClass* objectClass, std::shared_ptr<SynObject> object, std::optional<std::string> ETag,
    std::optional<std::string> method, const SynServiceCallbacks& callbacks)
{
    return fetchAuthenticatedObjectWithURL({.url = url,
        .objectClass = objectClass,
        .objectToPost = std::move(object),
        .ETag = std::move(ETag),
        .httpMethod = std::move(method),
        .delegate = callbacks.delegate,
        .finishedSelector = callbacks.finishedSelector,
        .completionHandler = callbacks.completionHandler});
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchFeedWithURL(const os::Url& feedURL,
    const SynClass* feedClass, const std::optional<std::string>& ETag, const SynServiceCallbacks& callbacks)
{
    return operation(feedURL, feedClass, nullptr, ETag, std::nullopt, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchEntryWithURL(const os::Url& entryURL,
    const SynClass* entryClass, const std::optional<std::string>& ETag, const SynServiceCallbacks& callbacks)
{
    return operation(entryURL, entryClass, nullptr, ETag, std::nullopt, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchFeedWithQuery(
    const SynQuery& query, const SynClass* feedClass, const SynServiceCallbacks& callbacks)
{
    const auto url = query.URL();
    // A query that yields no URL ends here: null is returned and no callback is called.
    if (!url)
        return nullptr;
    return operation(url, feedClass, nullptr, std::nullopt, std::nullopt, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchEntryByInsertingEntry(
    const std::shared_ptr<SynEntryBase>& entry, const os::Url& feedURL, const SynServiceCallbacks& callbacks)
{
    // This changes the caller's entry, not a copy, and must come before the entry is handed on for
    // posting.
    addNamespacesIfNone(*entry, standardServiceNamespaces());
    // The reply is expected in the posted entry's own class, so a subclass goes out and comes back
    // as the same type.
    return operation(feedURL, &entry->synClass(), entry, entry->ETag(), "POST", callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchEntryByUpdatingEntry(
    const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks)
{
    const auto url = editURLOf(*entry);
    // Without a usable edit link the update ends silently with null and no callback, whereas
    // deleteEntry raises a programming error.
    if (!url)
        return nullptr;
    return fetchEntryByUpdatingEntry(entry, *url, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchEntryByUpdatingEntry(
    const std::shared_ptr<SynEntryBase>& entry, const os::Url& entryURL, const SynServiceCallbacks& callbacks)
{
    // The field selection decides two things: it permits updating an entry that ignored unknown
    // XML, and it turns the method from PUT into PATCH.
    const bool hasFieldSelection = entry->fieldSelection().has_value();
    // A full update of an entry that dropped unknown XML would erase it.
    if (entry->shouldIgnoreUnknowns() && !hasFieldSelection)
        HTK_PROGRAMMING_ERROR(os::formatString("unsafe update of %s", entry->synClass().name().c_str()).c_str());
    addNamespacesIfNone(*entry, standardServiceNamespaces());
    // The ETag sent is the entry's own. With the method override header on, requestForURL later
    // sends either method as POST and names the real one in the header.
    return operation(
        entryURL, &entry->synClass(), entry, entry->ETag(), hasFieldSelection ? "PATCH" : "PUT", callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::deleteEntry(
    const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks)
{
    const auto url = editURLOf(*entry);
    if (!url) {
        HTK_PROGRAMMING_ERROR(os::formatString("deleting uneditable entry: %s", entry->description().c_str()).c_str());
        return nullptr;
    }
    // The entry is not passed as the object to post, so the DELETE goes out without it as a body.
    auto ticket = operation(url, nullptr, nullptr, entry->ETag(), "DELETE", callbacks);
    // The entry is attached afterwards only so that the ticket can tell which entry was deleted.
    // The ticket may be null, for instance when no sign-in fetcher could be made.
    if (ticket)
        ticket->setPostedObject(entry);
    return ticket;
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::deleteResourceURL(const std::optional<os::Url>& resourceURL,
    const std::optional<std::string>& ETag, const SynServiceCallbacks& callbacks)
{
    // The URL is optional so that a caller can pass on a link's address unchecked; a missing one
    // is a programming error and starts nothing.
    if (!resourceURL) {
        HTK_PROGRAMMING_ERROR("deleting unspecified resource");
        return nullptr;
    }
    return operation(resourceURL, nullptr, nullptr, ETag, "DELETE", callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchFeedWithBatchFeed(
    const std::shared_ptr<SynFeedBase>& batchFeed, const os::Url& batchFeedURL, const SynServiceCallbacks& callbacks)
{
    // Done first, since the feed is posted by the operation that follows; like the entry
    // operations, it changes the caller's object.
    addBatchNamespaces(*batchFeed);
    // Neither an ETag nor a method is given here, so the override header in requestForURL does not
    // apply to a batch.
    auto ticket = operation(batchFeedURL, &batchFeed->synClass(), batchFeed, std::nullopt, std::nullopt, callbacks);
    // The ticket is created inside the operation, so this setting can only be applied once the
    // call has been issued or deferred.
    if (ticket)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    return ticket;
}

// A service whose entries need more namespaces overrides this; inserting and updating both read
// it, while batch feeds do not.
SynStringDictionary SynServiceAccount::standardServiceNamespaces() const
{
    return SynEntryBase::baseSynNamespaces();
}

// --- Access-control entries ---

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchACLFeedWithURL(
    const os::Url& feedURL, const SynServiceCallbacks& callbacks)
{
    // No feed class is given, so the expected type is not fixed by this call.
    return fetchFeedWithURL(feedURL, nullptr, std::nullopt, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchACLEntryByInsertingEntry(
    const std::shared_ptr<SynEntryBase>& entry, const os::Url& feedURL, const SynServiceCallbacks& callbacks)
{
    // Must come before the general insert: once the entry has the ACL namespaces, the standard
    // ones are no longer added there.
    addNamespacesIfNone(*entry, SynEntryACL::ACLNamespaces());
    return fetchEntryByInsertingEntry(entry, feedURL, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchACLEntryByUpdatingEntry(
    const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks)
{
    // Added even when the entry turns out to have no edit link and the update then returns null.
    addNamespacesIfNone(*entry, SynEntryACL::ACLNamespaces());
    return fetchEntryByUpdatingEntry(entry, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::fetchACLEntryByUpdatingEntry(
    const std::shared_ptr<SynEntryBase>& entry, const os::Url& entryURL, const SynServiceCallbacks& callbacks)
{
    // The same order as for inserting: the general update finds namespaces present and leaves them
    // as they are.
    addNamespacesIfNone(*entry, SynEntryACL::ACLNamespaces());
    return fetchEntryByUpdatingEntry(entry, entryURL, callbacks);
}

std::shared_ptr<SynServiceTicketBase> SynServiceAccount::deleteACLEntry(
    const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks)
{
    // A delete posts no entry, so no ACL namespaces are needed.
    return deleteEntry(entry, callbacks);
}
