#pragma once

#include "clients/fetch/HtkHTTPFetcher.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The fetcher of an account sign-in with account name and password: a form
// POST to "<scheme>://<domain>/accounts/ClientLogin", http only for a
// domain beginning "localhost:" (a loopback test server). Its answer is
// key=value lines: "Auth" holds the token; a refusal carries "Error" and may
// carry "Info", "CaptchaToken" and "CaptchaUrl". The fetcher is built, not
// started: the account layer starts it and reads the answer.
class SynAuthenticationFetcher {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The sign-in host when none is given.
    static constexpr std::string_view DefaultSignInDomain = "accounts.vesperine.org";
    static constexpr std::string_view DefaultAccountType = "HOSTED_OR_PROVIDER";

    SynAuthenticationFetcher() = delete;

    // Null when the account name or the password is empty. The body is
    // "Email=..&Passwd=..&source=..&service=..&accountType=.." with each
    // value escaped (a space as %20), then "&key=value" for each additional
    // parameter, in order, the key as given and the value escaped. The
    // custom headers are set on the request; the credential stays in memory;
    // retry is on.
    static std::shared_ptr<HtkHTTPFetcher> authTokenFetcherWithUsername(const std::string& username,
        const std::string& password, const std::string& service, const std::string& source,
        const std::string& signInDomain, const std::string& accountType, const Pairs& additionalParameters,
        const Pairs& customHeaders);

    // The request's URL for a sign-in domain (the default one when empty).
    static std::string signInURLString(const std::string& signInDomain);
};
