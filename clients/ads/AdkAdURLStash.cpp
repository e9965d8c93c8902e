#include "clients/ads/AdkAdURLStash.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct Stash {
    std::mutex mutex;
    std::map<std::string, AdkWebView*> views;
};

Stash& stash()
{
    static Stash shared;
    return shared;
}

std::string key(const os::Url& url)
{
    return AdkAdURLStash::canonicalURLForURL(url).string();
}

}

os::Url AdkAdURLStash::canonicalURLForURL(const os::Url& url)
{
    if (url.port() || url.host().empty())
        return url;
    std::string text = url.string();
    // Port 80 goes right after the host, never into a path or query that
    // happens to hold the host's text.
    // The host follows the last "@" of the authority: user information
    // may hold "@" and the host's text itself.
    size_t authority = text.find("//");
    if (authority == std::string::npos)
        return url;
    size_t pathStart = text.find_first_of("/?#", authority + 2);
    size_t at = text.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart - 1);
    size_t hostSearch = at != std::string::npos && at > authority ? at + 1 : authority + 2;
    size_t host = text.find(url.host(), hostSearch);
    if (host == std::string::npos)
        return url;
    size_t hostEnd = host + url.host().size();
    // An IPv6 address is written in brackets; the port follows them.
    if (hostEnd < text.size() && text[hostEnd] == ']')
        ++hostEnd;
    text.insert(hostEnd, ":80");
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::optional<os::Url> canonical = os::Url::parse(text);
    return canonical && canonical->host() == url.host() && canonical->port() == 80 ? *canonical : url;
}

void AdkAdURLStash::add(const std::optional<os::Url>& url, AdkWebView* view)
{
    if (!url)
        return;
    std::lock_guard lock(stash().mutex);
    stash().views[key(*url)] = view;
}

void AdkAdURLStash::remove(const std::optional<os::Url>& url)
{
    if (!url)
        return;
    std::lock_guard lock(stash().mutex);
    stash().views.erase(key(*url));
}

AdkWebView* AdkAdURLStash::viewForURL(const os::Url& url)
{
    std::lock_guard lock(stash().mutex);
    auto found = stash().views.find(key(url));
    return found == stash().views.end() ? nullptr : found->second;
}
