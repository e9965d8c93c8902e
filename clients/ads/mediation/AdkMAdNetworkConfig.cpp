/*
 * Builds the read-only settings of one ad network from its entry in a mediation response and picks
 * the adapter that will serve it. The id is read first, since nothing is built without one. The
 * other entries are optional, and one of an unexpected type simply leaves its field empty. A
 * network without a registered adapter is still returned along with an error, so callers have to
 * check the adapter class and not just the pointer.
 */
#include "clients/ads/mediation/AdkMAdNetworkConfig.h"

#include "clients/ads/AdkRequestError.h"

#include "os/core/string_format.h"

namespace {

constexpr const char* NoNetworkIdMessage =
    "The AdHub Mediation response was invalid: An ad network config has no network id.";
constexpr const char* InvalidNetworkIdMessage =
    "The AdHub Mediation response was invalid: An ad network config has an invalid network id.";
// The platform's advice to link every adapter is advice to register them here.
constexpr const char* NoAdapterMessage =
    "Cannot find an ad network adapter with the name(s): %s. Remember to link all required ad network adapters "
    "and SDKs, and to register each adapter in the adapter registry before ads are requested.";

std::string printedList(const std::vector<std::string>& names)
{
    os::Array list;
    for (const std::string& name : names)
        list.emplace_back(name);
    return os::Value(std::move(list)).description();
}

}

std::optional<std::string> AdkMAdNetworkConfig::textOf(const os::Value* value)
{
    if (!value)
        return std::nullopt;
    if (value->isString())
        return value->asString();
    // An id sent as the number 42 reads the same as one sent as the string "42".
    if (value->isNumber())
        return value->description();
    return std::nullopt;
}

std::shared_ptr<AdkMAdNetworkConfig> AdkMAdNetworkConfig::withDictionary(
    const os::Dictionary& network, os::Error* error)
{
    const os::Value* id = network.get("id");
    if (!id) {
        os::setError(error, AdkRequestError::errorWithCode(AdkRequestError::MediationDataError, NoNetworkIdMessage));
        return nullptr;
    }
    std::optional<std::string> nid = textOf(id);
    if (!nid) {
        os::setError(
            error, AdkRequestError::errorWithCode(AdkRequestError::MediationDataError, InvalidNetworkIdMessage));
        return nullptr;
    }

    std::shared_ptr<AdkMAdNetworkConfig> config(new AdkMAdNetworkConfig);
    config->m_nid = std::move(*nid);
    if (const os::Value* data = network.get("data")) {
        // A bare string "abc" is stored as {"pubid": "abc"}, so pubId() reads both forms the same
        // way. With any other type the credentials stay unset, which differs from an empty
        // dictionary.
        if (data->isDictionary())
            config->m_credentials = data->asDictionary();
        else if (data->isString())
            config->m_credentials = os::Dictionary{{"pubid", data->asString()}};
    }
    if (const os::Value* adapters = network.get("adapters"); adapters && adapters->isArray()) {
        for (const os::Value& name : adapters->asArray()) {
            if (name.isString())
                config->m_adapterList.push_back(name.asString());
        }
    }
    // The first registered name wins: for A, B, C with only B and C registered, B is taken and C
    // is not looked up. Each miss stores null, so null after the loop means no name matched or the
    // list was empty.
    for (const std::string& name : config->m_adapterList) {
        config->m_adapterClass = AdkMAdapterRegistry::sharedRegistry().adapterClassNamed(name);
        if (config->m_adapterClass)
            break;
    }
    if (!config->m_adapterClass) {
        os::setError(error,
            AdkRequestError::errorWithCode(AdkRequestError::MediationNoAdapter,
                os::formatString(NoAdapterMessage, printedList(config->m_adapterList).c_str())));
    }
    // An absent entry arrives as null, which textOf turns into no value.
    config->m_allocationId = textOf(network.get("allocation_id"));
    if (const os::Value* urls = network.get("imp_urls"); urls && urls->isArray())
        config->m_impressionURLs = urls->asArray();
    return config;
}

std::optional<std::string> AdkMAdNetworkConfig::pubId() const
{
    if (!m_credentials)
        return std::nullopt;
    return textOf(m_credentials->get("pubid"));
}

std::string AdkMAdNetworkConfig::description() const
{
    std::string text = "nid:" + m_nid + " adapter:" + (m_adapterClass ? m_adapterClass->name : "(null)") + " data:";
    if (std::optional<std::string> publisher = pubId())
        return text + *publisher;
    // Without a readable "pubid" all credentials are printed, each followed by a space, as in
    // "nid:7 adapter:(null) data:{k:v }".
    text += "{";
    if (m_credentials) {
        for (const auto& [key, value] : *m_credentials)
            text += key + ":" + value.description() + " ";
    }
    return text + "}";
}
