#pragma once

#include "clients/ads/mediation/AdkCustomEvent.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The custom-event classes the application registers, by name. A network's
// "class_name" credential is looked up here and nowhere else, so a server
// can only choose among the classes the application offers. Thread-safe.
class AdkCustomEventRegistry {
public:
    using Factory = std::function<std::unique_ptr<AdkCustomEvent>()>;

    static AdkCustomEventRegistry& sharedRegistry();

    // Replaces an earlier class of the same name; an empty name or no
    // factory registers nothing.
    void registerClass(std::string name, Factory factory);
    void unregisterClass(std::string_view name);
    // A new instance of the class of exactly this name; null for none.
    std::unique_ptr<AdkCustomEvent> create(std::string_view name) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Factory, std::less<>> m_factories;
};
