#pragma once

// Shared by the sign-in's tests: the provider's settings pointed at a
// loopback provider for as long as the scope lives.

#include "clients/fetch/oauth2/HtkOAuth2SignIn.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/environment.h"

namespace oauth2_test {

struct ProviderSettingsScope {
    explicit ProviderSettingsScope(const test_support::LoopbackOAuth2Provider& provider)
        : pages(std::string(HtkOAuth2Provider::AuthorizationURLSetting.environment), provider.pagesBase())
        , accounts(std::string(HtkOAuth2Provider::AccountsURLSetting.environment), provider.accountsBase())
        , api(std::string(HtkOAuth2Provider::APIURLSetting.environment), provider.accountsBase())
    {
    }

    // The pages' host 127.0.0.1 ends in ".0.0.1": the provider's domain here,
    // so the sign-in asks for the e-mail address as it does at the provider.
    test_support::EnvironmentScope domain{std::string(HtkOAuth2Provider::DomainSetting.environment), "0.0.1"};
    test_support::EnvironmentScope pages;
    test_support::EnvironmentScope accounts;
    test_support::EnvironmentScope api;
};

}
