#pragma once

#include "clients/ads/mediation/AdkMAdapterRegistry.h"

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One ad network of a mediation configuration: its id, credentials, the
// adapter names that may serve it and the adapter chosen among them, and its
// ping values. Read-only once made.
class AdkMAdNetworkConfig {
public:
    // The network of one element of "ad_networks" (see README.md).
    // - Without a usable "id": null, and error 7 in `*error` when given.
    // - When no listed name is registered (AdkMAdapterRegistry): the network
    //   without adapter class, and error 8 in `*error` when given.
    static std::shared_ptr<AdkMAdNetworkConfig> withDictionary(const os::Dictionary& network, os::Error* error);

    const std::string& nid() const { return m_nid; }
    const std::optional<os::Dictionary>& credentials() const { return m_credentials; }
    // The names of the list that are strings, in their order.
    const std::vector<std::string>& adapterList() const { return m_adapterList; }
    // Null when no adapter of the list is registered.
    const std::shared_ptr<const AdkMAdapterClass>& adapterClass() const { return m_adapterClass; }
    const std::optional<std::string>& allocationId() const { return m_allocationId; }
    // This network's own impression templates (items of any type).
    const std::optional<os::Array>& impressionURLs() const { return m_impressionURLs; }
    // The credential "pubid"; none without credentials.
    std::optional<std::string> pubId() const;

    // "nid:<id> adapter:<name> data:<pubid or {key:value ...}>".
    std::string description() const;

    // A string as it stands, a number as its decimal text, else nothing:
    // how ids and echoed server values are read.
    static std::optional<std::string> textOf(const os::Value* value);

private:
    AdkMAdNetworkConfig() = default;

    std::string m_nid;
    std::optional<os::Dictionary> m_credentials;
    std::vector<std::string> m_adapterList;
    std::shared_ptr<const AdkMAdapterClass> m_adapterClass;
    std::optional<std::string> m_allocationId;
    std::optional<os::Array> m_impressionURLs;
};
