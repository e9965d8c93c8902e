/*
 * Builds, describes and compares error values. The description embeds the localized message, and
 * both description and comparison follow the chain of underlying errors by recursion, so that
 * chain must not form a cycle.
 */
#include "os/core/Error.h"

namespace os {

Error Error::withMessage(std::string domain, int64_t code, std::string message)
{
    Dictionary info;
    info.set(std::string(LocalizedDescriptionKey), std::move(message));
    return Error(std::move(domain), code, std::move(info));
}

std::string Error::localizedDescription() const
{
    // A value under this key that is not a string is passed over, and the generic sentence is
    // used.
    if (const Value* message = userInfo.get(LocalizedDescriptionKey); message && message->isString())
        return message->asString();
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

std::string Error::description() const
{
    std::string text =
        "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription() + "\"";
    if (!userInfo.isNull())
        text += " UserInfo=" + userInfo.description();
    if (underlying)
        text += " Underlying=" + underlying->description();
    return text;
}

bool Error::operator==(const Error& other) const
{
    if (domain != other.domain || code != other.code || !(userInfo == other.userInfo))
        return false;
    // Two missing causes are equal, and one missing cause makes the errors differ. Two present
    // causes are compared by content, so separately allocated ones can match.
    if (!underlying || !other.underlying)
        return !underlying && !other.underlying;
    return *underlying == *other.underlying;
}

}
