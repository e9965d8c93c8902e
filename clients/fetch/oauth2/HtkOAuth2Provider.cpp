/*
 * Builds the provider's addresses from service settings, with built-in bases as fallbacks. The URL
 * and scope methods share one helper that joins a base and a fixed path, and the settings are
 * asked for again on each call, as nothing is kept here.
 */
#include "clients/fetch/oauth2/HtkOAuth2Provider.h"

namespace {

constexpr std::string_view kDefaultAccountsURL = "https://accounts.videosite.example";
constexpr std::string_view kDefaultAPIURL = "https://www.videosite.example";
constexpr std::string_view kDefaultProviderDomain = "videosite.example";

std::optional<os::Url> endpoint(os::ServiceSetting setting, std::string_view fallback, std::string_view path)
{
    std::string base = os::serviceSettingString(setting, fallback);
    // Trailing slashes go because the paths begin with one: a base ending in "//" still joins with
    // a single slash.
    while (base.ends_with('/'))
        base.pop_back();
    return os::Url::parse(base + std::string(path));
}

}

std::optional<os::Url> HtkOAuth2Provider::authorizationURL()
{
    return endpoint(AuthorizationURLSetting, kDefaultAccountsURL, "/o/oauth2/auth");
}

bool HtkOAuth2Provider::isSetUp()
{
    // Asked without a fallback, so the built-in base does not count as an address that was given.
    return !os::serviceSettingString(AuthorizationURLSetting).empty();
}

std::optional<os::Url> HtkOAuth2Provider::tokenURL()
{
    return endpoint(AccountsURLSetting, kDefaultAccountsURL, "/o/oauth2/token");
}

std::optional<os::Url> HtkOAuth2Provider::revocationURL()
{
    return endpoint(AccountsURLSetting, kDefaultAccountsURL, "/o/oauth2/revoke");
}

std::optional<os::Url> HtkOAuth2Provider::userInfoURL()
{
    return endpoint(APIURLSetting, kDefaultAPIURL, "/oauth2/v1/userinfo");
}

std::string HtkOAuth2Provider::emailScope()
{
    auto url = endpoint(APIURLSetting, kDefaultAPIURL, "/auth/userinfo.email");
    // An unparsable base gives an empty scope, which startSigningIn skips.
    return url ? url->string() : std::string();
}

std::string HtkOAuth2Provider::profileScope()
{
    auto url = endpoint(APIURLSetting, kDefaultAPIURL, "/auth/userinfo.profile");
    return url ? url->string() : std::string();
}

std::string HtkOAuth2Provider::domain()
{
    return os::serviceSettingString(DomainSetting, kDefaultProviderDomain);
}

bool HtkOAuth2Provider::isHost(std::string_view host)
{
    std::string domain = HtkOAuth2Provider::domain();
    // The added dot demands a whole label: for the domain "a.b", "x.a.b" matches, while "xa.b" and
    // "a.b" itself do not.
    return !domain.empty() && host.ends_with("." + domain);
}
