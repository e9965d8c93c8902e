/*
 * Reads text fields from a refused sign-in's user information; the readers share one helper, so a
 * value that is not a dictionary, a missing key and a non-text field all give null.
 */
#include "clients/fetch/service/SynServiceAccountAdditions.h"

#include "clients/fetch/service/SynServiceAccount.h"

namespace {

std::optional<std::string> text(const os::Value& userInfo, std::string_view key)
{
    const os::Value* value = userInfo.isDictionary() ? userInfo.get(key) : nullptr;
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

}

std::optional<std::string> SynServiceAccountAdditions::authenticationError(const os::Value& userInfo)
{
    return text(userInfo, "Error");
}

std::optional<std::string> SynServiceAccountAdditions::authenticationInfo(const os::Value& userInfo)
{
    return text(userInfo, "Info");
}

std::optional<std::string> SynServiceAccountAdditions::captchaToken(const os::Value& userInfo)
{
    return text(userInfo, "CaptchaToken");
}

std::optional<os::Url> SynServiceAccountAdditions::captchaURL(const os::Value& userInfo)
{
    const auto full = text(userInfo, kSynServiceCaptchaFullURLKey);
    // An empty address counts as no captcha and is not handed to the URL parser.
    if (!full || full->empty())
        return std::nullopt;
    return os::Url::parse(*full);
}
