#include "os/services/url_opening.h"

#include "os/core/Url.h"
#include "os/core/log.h"
#include "os/services/settings.h"
#include "os/services/spawn_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace os {

namespace {

constexpr ServiceSetting InstalledSchemesSetting{"installedURLSchemes", "VESPERINE_INSTALLED_URL_SCHEMES"};
constexpr ServiceSetting UrlOpenerSetting{"urlOpener", "VESPERINE_URL_OPENER"};

std::string lowercase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

std::string schemeOf(std::string_view url)
{
    auto parsed = Url::parse(url);
    return parsed ? lowercase(parsed->scheme()) : std::string();
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

bool isInstalledScheme(const std::string& scheme)
{
    for (const std::string& installed : serviceSettingList(InstalledSchemesSetting)) {
        std::string name = lowercase(installed);
        // "tolvaric" and "tolvaric://" both name the scheme.
        if (auto colon = name.find(':'); colon != std::string::npos)
            name.resize(colon);
        if (name == scheme)
            return true;
    }
    return false;
}

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}

bool displayAvailable()
{
    if (!environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY"))
        return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return !(driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
}

bool canOpenURL(std::string_view url)
{
    std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    return isWebScheme(scheme) || isInstalledScheme(scheme);
}

bool openURL(std::string_view url)
{
    std::string text(url);
    logDebug("openURL: %s", text.c_str());
    std::string scheme = schemeOf(url);
    if (scheme.empty() || !canOpenURL(url)) {
        log("openURL: no application opens %s", text.c_str());
        return false;
    }
    if (!isWebScheme(scheme)) {
        log("openURL: %s handed to the application of scheme \"%s\"", text.c_str(), scheme.c_str());
        return true;
    }
    if (!displayAvailable()) {
        log("openURL: no display, %s not opened", text.c_str());
        return false;
    }
    std::string opener = serviceSettingString(UrlOpenerSetting, "xdg-open");
    if (!spawnDetached({opener, text}, "openURL"))
        return false;
    log("openURL: %s handed to %s", text.c_str(), opener.c_str());
    return true;
}

}
