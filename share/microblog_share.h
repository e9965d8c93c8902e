#pragma once

// The snapshot screen's side of the microblog: the consumer credentials
// (deployment configuration, service settings) and where the sign-in is
// kept between screens and launches (the user default "MicroblogAuthData",
// the access-token answer as the service sent it; "" when signed out).

#include "os/services/settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace share {

inline constexpr std::string_view MicroblogAuthDataKey = "MicroblogAuthData";
inline constexpr os::ServiceSetting MicroblogConsumerKeySetting{
    "microblogConsumerKey", "VESPERINE_MICROBLOG_CONSUMER_KEY"};
inline constexpr os::ServiceSetting MicroblogConsumerSecretSetting{
    "microblogConsumerSecret", "VESPERINE_MICROBLOG_CONSUMER_SECRET"};

std::string microblogConsumerKey();
std::string microblogConsumerSecret();

std::optional<std::string> cachedMicroblogAuthData();
// Stores the answer and writes the user defaults at once.
void storeMicroblogAuthData(const std::string& data);

}
