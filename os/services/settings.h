#pragma once

#include "os/core/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Settings of the platform stand-ins and of the outside services (which
// applications are installed, whether the store takes payments, service
// hosts): a property-list dictionary, services.plist in the preferences
// folder (os::preferencesDirectory), where each setting can be overridden by its own
// environment variable. The file is read on every lookup, so a change takes
// effect at once; a file that cannot be read is logged and counts as empty.

namespace os {

struct ServiceSetting {
    std::string_view key;         // key in services.plist
    std::string_view environment; // variable that overrides it
};

// The settings file of the current sandbox.
std::filesystem::path serviceSettingsPath();

// The environment variable's text when it is set (even when empty), else
// the file's value under the key, else nullopt.
std::optional<Value> serviceSetting(ServiceSetting setting);

// How a user sets `setting`, for messages that say a service is not set
// up: "<key> in <settings file>, or the environment variable <variable>".
std::string serviceSettingHint(ServiceSetting setting);

// Typed lookups. Texts from the environment convert as Value::toBool and
// toInteger read them ("1", "yes", "true"; a leading number). A list is an
// array of strings in the file, or a text split at commas and white space in
// the environment.
std::string serviceSettingString(ServiceSetting setting, std::string_view fallback = {});
bool serviceSettingBool(ServiceSetting setting, bool fallback);
std::vector<std::string> serviceSettingList(ServiceSetting setting);

}
