#pragma once

#include "os/core/Url.h"
#include "os/services/settings.h"

#include <optional>
#include <string>
#include <string_view>

// The OAuth 2 provider the video site signs in with. Its endpoints are
// service settings (a base URL each, the paths fixed):
// "oauth2AuthorizationURL" (VESPERINE_OAUTH2_AUTHORIZATION_URL) for the
// authorization page, "oauth2AccountsURL" (VESPERINE_OAUTH2_ACCOUNTS_URL)
// for the token and revocation endpoints, "oauth2APIURL"
// (VESPERINE_OAUTH2_API_URL) for the user information and the scope URLs,
// and "oauth2ProviderDomain" (VESPERINE_OAUTH2_PROVIDER_DOMAIN): an
// authorization page on a host ending in "." and that domain is the
// provider's.
class HtkOAuth2Provider {
public:
    static constexpr os::ServiceSetting AuthorizationURLSetting{
        "oauth2AuthorizationURL", "VESPERINE_OAUTH2_AUTHORIZATION_URL"};
    static constexpr os::ServiceSetting AccountsURLSetting{"oauth2AccountsURL", "VESPERINE_OAUTH2_ACCOUNTS_URL"};
    static constexpr os::ServiceSetting APIURLSetting{"oauth2APIURL", "VESPERINE_OAUTH2_API_URL"};
    static constexpr os::ServiceSetting DomainSetting{"oauth2ProviderDomain", "VESPERINE_OAUTH2_PROVIDER_DOMAIN"};
    // The service provider's name in the authentications made for it.
    static constexpr std::string_view Name = "Provider";

    static std::optional<os::Url> authorizationURL();
    // Whether the authorization page was given an address
    // (AuthorizationURLSetting); without one the page is on a host that
    // stands for the provider and never answers.
    static bool isSetUp();
    static std::optional<os::Url> tokenURL();
    static std::optional<os::Url> revocationURL();
    static std::optional<os::Url> userInfoURL();
    static std::string emailScope();
    static std::string profileScope();
    static std::string domain();
    // Whether `host` ends in "." and the provider's domain.
    static bool isHost(std::string_view host);
};
