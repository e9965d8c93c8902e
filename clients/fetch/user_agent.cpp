/*
 * Builds the text pieces of a User-Agent value from the bundle's info entries, the process name
 * and the device data. The texts pass through userAgentTokenFromString, which strips "/", before
 * the code adds its own "/" between name and version. The two public getters compute their string
 * once under a once_flag and then return copies of it.
 */
#include "clients/fetch/user_agent.h"

#include "os/services/device_info.h"

#include <cerrno>
#include <mutex>

namespace {

bool isRemoved(char c)
{
    static constexpr std::string_view separators = "()<>@,;:\\\"/[]?={}";
    return c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
        separators.find(c) != std::string_view::npos;
}

// Gives an empty string both for a missing entry and for one that is not a string, so callers test
// only for empty.
std::string infoText(const os::Bundle& bundle, std::string_view key)
{
    auto value = bundle.infoDictionaryValue(key);
    return value && value->isString() ? value->asString() : std::string();
}

std::string processName()
{
    return program_invocation_short_name ? program_invocation_short_name : "";
}

std::string makeApplicationIdentifier(const os::Bundle& bundle)
{
    std::string identifier = infoText(bundle, "CFBundleIdentifier");
    if (identifier.empty())
        identifier = "proc_" + processName();
    // The dereference holds because the result is nullopt only for nullopt input.
    identifier = *userAgentTokenFromString(identifier);
    std::string version = infoText(bundle, "CFBundleShortVersionString");
    if (version.empty())
        version = infoText(bundle, "CFBundleVersion");
    version = *userAgentTokenFromString(version);
    // A version made only of removed characters is empty by now, so the slash goes too.
    return version.empty() ? identifier : identifier + "/" + version;
}

}

std::optional<std::string> userAgentTokenFromString(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    std::string token;
    for (char c : *text) {
        if (c == ' ')
            token += '_';
        else if (!isRemoved(c))
            token += c;
    }
    return token;
}

std::string applicationIdentifierForBundle(const os::Bundle* bundle)
{
    static std::once_flag once;
    static std::string identifier;
    std::call_once(once, [&] { identifier = makeApplicationIdentifier(bundle ? *bundle : os::Bundle::main()); });
    return identifier;
}

std::string deviceSystemVersionString()
{
    static std::once_flag once;
    static std::string text;
    std::call_once(
        once, [] { text = *userAgentTokenFromString(os::deviceModelName()) + "/" + os::deviceSystemVersion(); });
    return text;
}
