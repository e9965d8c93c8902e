#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class AdkMAdNetworkAdapter;
class AdkMAdNetworkConnector;

// What the program registers for one kind of adapter: the name a mediation
// configuration lists it by, its version, the extras class it reads from the
// ad request (none when it reads none) and how to make one for a connector.
struct AdkMAdapterClass {
    using Factory = std::function<std::unique_ptr<AdkMAdNetworkAdapter>(AdkMAdNetworkConnector&)>;

    std::string name;
    std::string adapterVersion;
    std::optional<std::string> networkExtrasClass;
    Factory create;
};

// The adapters this program carries, by name. A configuration's adapter
// names are looked up here and nowhere else, so a server can only choose
// among the adapters the program registered (the SDK's own and the
// application's). Thread-safe.
class AdkMAdapterRegistry {
public:
    static AdkMAdapterRegistry& sharedRegistry();

    // Replaces an earlier registration of the same name. A class without a
    // name or without a factory is not registered.
    void registerAdapter(AdkMAdapterClass adapterClass);
    void unregisterAdapter(std::string_view name);
    // Null when no adapter has this name (compared exactly).
    std::shared_ptr<const AdkMAdapterClass> adapterClassNamed(std::string_view name) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const AdkMAdapterClass>, std::less<>> m_classes;
};
