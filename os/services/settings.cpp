#include "os/services/settings.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"

#include <cerrno>
#include <cstdlib>

namespace os {

std::filesystem::path serviceSettingsPath()
{
    return preferencesDirectory() / "services.plist";
}

namespace {

std::optional<Value> fileSetting(std::string_view key)
{
    auto path = serviceSettingsPath();
    Error error;
    auto settings = readPropertyList(path, &error);
    if (!settings) {
        if (!(error.domain == FileErrorDomain && error.code == ENOENT))
            log("service settings %s cannot be read: %s", path.c_str(), error.localizedDescription().c_str());
        return std::nullopt;
    }
    if (!settings->isDictionary()) {
        log("service settings %s hold no dictionary", path.c_str());
        return std::nullopt;
    }
    if (const Value* value = settings->get(key))
        return *value;
    return std::nullopt;
}

std::vector<std::string> splitList(std::string_view text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(", \t\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

}

std::optional<Value> serviceSetting(ServiceSetting setting)
{
    if (const char* text = std::getenv(std::string(setting.environment).c_str()))
        return Value(text);
    return fileSetting(setting.key);
}

std::string serviceSettingString(ServiceSetting setting, std::string_view fallback)
{
    auto value = serviceSetting(setting);
    return value && value->isString() ? value->asString() : std::string(fallback);
}

bool serviceSettingBool(ServiceSetting setting, bool fallback)
{
    auto value = serviceSetting(setting);
    return value ? value->toBool(fallback) : fallback;
}

std::vector<std::string> serviceSettingList(ServiceSetting setting)
{
    auto value = serviceSetting(setting);
    if (!value)
        return {};
    if (value->isString())
        return splitList(value->asString());
    std::vector<std::string> items;
    if (value->isArray()) {
        for (const Value& item : value->asArray()) {
            if (item.isString())
                items.push_back(item.asString());
        }
    }
    return items;
}

std::string serviceSettingHint(ServiceSetting setting)
{
    return std::string(setting.key) + " in " + serviceSettingsPath().string() + ", or the environment variable " +
        std::string(setting.environment);
}

}
