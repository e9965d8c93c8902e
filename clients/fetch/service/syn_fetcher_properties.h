#pragma once

#include "clients/fetch/HtkHTTPFetcher.h"

#include <any>
#include <string>

// The value a fetcher keeps under `key` when it has type T, else T().
template<class T>
T fetcherProperty(const HtkHTTPFetcher& fetcher, const std::string& key)
{
    const std::any value = fetcher.propertyForKey(key);
    if (const T* typed = std::any_cast<T>(&value))
        return *typed;
    return T();
}
