#include "os/services/device_info.h"

#include "os/core/uuid.h"
#include "os/data/UserDefaults.h"
#include "os/services/digest.h"
#include "os/services/settings.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sys/utsname.h>

namespace os {

namespace {

constexpr ServiceSetting SystemVersionSetting{"systemVersion", "VESPERINE_SYSTEM_VERSION"};
constexpr ServiceSetting DeviceModelSetting{"deviceModel", "VESPERINE_DEVICE_MODEL"};
constexpr std::string_view DeviceIdentifierDefault = "VesperineDeviceIdentifier";

std::atomic<DeviceOrientation> heldOrientation{DeviceOrientation::Portrait};

std::string firstLineOf(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    return line;
}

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
    return configured.empty() ? std::string(kPlatformSystemVersion) : configured;
}

std::string devicePreferredLanguage()
{
    Array languages = UserDefaults::standard().array("AppleLanguages");
    if (!languages.empty() && languages.front().isString() && !languages.front().asString().empty())
        return languages.front().asString();
    return "en";
}

std::string deviceModelName()
{
    std::string configured = serviceSettingString(DeviceModelSetting);
    if (!configured.empty())
        return configured;
    std::string product = firstLineOf("/sys/class/dmi/id/product_name");
    return product.empty() ? "Linux PC" : product;
}

std::string deviceUniqueIdentifier()
{
    // The machine id must not leave the machine as it is: a digest of it
    // under a name of our own stands for it.
    std::string machine = firstLineOf("/etc/machine-id");
    if (!machine.empty())
        return lowercaseHex(sha1Digest("vesperine device identifier:" + machine));
    UserDefaults& defaults = UserDefaults::standard();
    std::string kept = defaults.string(DeviceIdentifierDefault);
    if (kept.empty()) {
        kept = lowercaseHex(sha1Digest(newUUIDString()));
        defaults.set(std::string(DeviceIdentifierDefault), kept);
        defaults.synchronize();
    }
    return kept;
}

Size mainScreenSize()
{
    return {320, 480};
}

bool deviceIsMultitaskingSupported()
{
    return false;
}

UserInterfaceIdiom deviceUserInterfaceIdiom()
{
    return UserInterfaceIdiom::Phone;
}

DeviceOrientation deviceOrientation()
{
    return heldOrientation.load();
}

void setDeviceOrientation(DeviceOrientation orientation)
{
    heldOrientation.store(orientation);
}

}
