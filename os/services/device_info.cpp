#include "os/services/device_info.h"

#include "os/data/UserDefaults.h"
#include "os/services/settings.h"

#include <sys/utsname.h>

namespace os {

namespace {

constexpr ServiceSetting SystemVersionSetting{"systemVersion", "VESPERINE_SYSTEM_VERSION"};

}

std::string deviceMachineName()
{
    utsname names{};
    if (uname(&names) != 0)
        return "unknown";
    return names.machine;
}

std::string deviceSystemVersion()
{
    std::string configured = serviceSettingString(SystemVersionSetting);
    if (!configured.empty())
        return configured;
    utsname names{};
    if (uname(&names) != 0)
        return "0";
    std::string release = names.release;
    return release.substr(0, release.find('-'));
}

std::string devicePreferredLanguage()
{
    Array languages = UserDefaults::standard().array("AppleLanguages");
    if (!languages.empty() && languages.front().isString() && !languages.front().asString().empty())
        return languages.front().asString();
    return "en";
}

Size mainScreenSize()
{
    return {320, 480};
}

}
