/*
 * Looks up the consumer credentials in the service settings at each call, and carries the sign-in
 * answer to and from the user defaults.
 */
#include "share/microblog_share.h"

#include "os/data/UserDefaults.h"

namespace share {

std::string microblogConsumerKey()
{
    return os::serviceSettingString(MicroblogConsumerKeySetting, "vesperineMicroblogKey");
}

std::string microblogConsumerSecret()
{
    return os::serviceSettingString(MicroblogConsumerSecretSetting, "vesperineMicroblogConsumerSecretForSharing");
}

std::optional<std::string> cachedMicroblogAuthData()
{
    std::string data = os::UserDefaults::standard().string(MicroblogAuthDataKey);
    // Storing an empty string is enough to sign out, since it reads back as no answer.
    if (data.empty())
        return std::nullopt;
    return data;
}

void storeMicroblogAuthData(const std::string& data)
{
    auto& defaults = os::UserDefaults::standard();
    defaults.set(std::string(MicroblogAuthDataKey), data);
    defaults.synchronize();
}

}
