#include "clients/fetch/service/SynAuthenticationFetcher.h"

#include "clients/feed/SynUtilities.h"

namespace {

// Every character that may not appear in a URL, and "!*'();:@&=+$,/?%#[]",
// as UTF-8 percent escapes; a space becomes %20.
std::string escaped(const std::string& text)
{
    return SynUtilities::stringByURLEncodingForURI(text);
}

}

std::string SynAuthenticationFetcher::signInURLString(const std::string& signInDomain)
{
    const std::string domain = signInDomain.empty() ? std::string(DefaultSignInDomain) : signInDomain;
    const char* scheme = domain.starts_with("localhost:") ? "http" : "https";
    return std::string(scheme) + "://" + domain + "/accounts/ClientLogin";
}

std::shared_ptr<HtkHTTPFetcher> SynAuthenticationFetcher::authTokenFetcherWithUsername(const std::string& username,
    const std::string& password, const std::string& service, const std::string& source, const std::string& signInDomain,
    const std::string& accountType, const Pairs& additionalParameters, const Pairs& customHeaders)
{
    if (username.empty() || password.empty())
        return nullptr;
    const auto url = os::Url::parse(signInURLString(signInDomain));
    if (!url)
        return nullptr;

    // os/net keeps no local cache, so the request always reloads.
    os::UrlRequest request(*url, 60);
    for (const auto& [name, value] : customHeaders)
        request.setValue(value, name);

    std::string body = "Email=" + escaped(username) + "&Passwd=" + escaped(password) + "&source=" + escaped(source) +
        "&service=" + escaped(service) +
        "&accountType=" + escaped(accountType.empty() ? std::string(DefaultAccountType) : accountType);
    for (const auto& [key, value] : additionalParameters)
        body += "&" + key + "=" + escaped(value);

    auto fetcher = HtkHTTPFetcher::fetcherWithRequest(request);
    fetcher->setPostData(os::Bytes(body.begin(), body.end()));
    // os::UrlCredential lives only in memory: nothing is written to disk.
    fetcher->setCredential(os::UrlCredential{.user = username, .password = password});
    fetcher->setRetryEnabled(true);
    // The body holds the password: scrub this copy.
    std::fill(body.begin(), body.end(), '\0');
    return fetcher;
}
