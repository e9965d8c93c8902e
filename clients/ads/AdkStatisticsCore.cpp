#include "clients/ads/AdkStatisticsCore.h"

#include "os/core/application_notifications.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isNumberValue(const os::Value& value)
{
    return value.isNumber() || value.isBoolean();
}

}

AdkStatisticsCore::AdkStatisticsCore(std::string identifier, os::UserDefaults* userDefaults)
    : m_identifier(std::move(identifier))
    , m_userDefaults(userDefaults ? userDefaults : &os::UserDefaults::standard())
{
    loadPersistentStatistics();
    m_terminateObserver =
        os::NotificationCenter::defaultCenter().addObserver(std::string(os::ApplicationWillTerminateNotification),
            nullptr, [this](const os::Notification&) { savePersistentStatistics(); });
}

AdkStatisticsCore::~AdkStatisticsCore()
{
    m_terminateObserver.reset();
    savePersistentStatistics();
}

void AdkStatisticsCore::setIfOfType(const os::Value& value, std::string key, bool (os::Value::*test)() const)
{
    if ((value.*test)())
        m_statistics.set(std::move(key), value);
}

void AdkStatisticsCore::setString(const os::Value& value, std::string key)
{
    setIfOfType(value, std::move(key), &os::Value::isString);
}

void AdkStatisticsCore::setNumber(const os::Value& value, std::string key)
{
    if (isNumberValue(value))
        m_statistics.set(std::move(key), value);
}

void AdkStatisticsCore::setDate(const os::Value& value, std::string key)
{
    setIfOfType(value, std::move(key), &os::Value::isDate);
}

void AdkStatisticsCore::setArray(const os::Value& value, std::string key)
{
    setIfOfType(value, std::move(key), &os::Value::isArray);
}

void AdkStatisticsCore::setDictionary(const os::Value& value, std::string key)
{
    setIfOfType(value, std::move(key), &os::Value::isDictionary);
}

const os::Value* AdkStatisticsCore::valueOfType(std::string_view key, bool (os::Value::*test)() const) const
{
    const os::Value* value = m_statistics.get(key);
    return value && (value->*test)() ? value : nullptr;
}

const os::Value* AdkStatisticsCore::stringForKey(std::string_view key) const
{
    return valueOfType(key, &os::Value::isString);
}

const os::Value* AdkStatisticsCore::numberForKey(std::string_view key) const
{
    const os::Value* value = m_statistics.get(key);
    return value && isNumberValue(*value) ? value : nullptr;
}

const os::Value* AdkStatisticsCore::dateForKey(std::string_view key) const
{
    return valueOfType(key, &os::Value::isDate);
}

const os::Value* AdkStatisticsCore::arrayForKey(std::string_view key) const
{
    return valueOfType(key, &os::Value::isArray);
}

const os::Value* AdkStatisticsCore::dictionaryForKey(std::string_view key) const
{
    return valueOfType(key, &os::Value::isDictionary);
}

int32_t AdkStatisticsCore::addValue(int32_t value, std::string key)
{
    double stored = 0;
    if (const os::Value* number = numberForKey(key))
        stored = number->toReal();
    if (!std::isfinite(stored))
        stored = 0;
    // Counters stay within 32 bits whatever was stored.
    double sum = std::clamp(std::trunc(stored) + value, double(std::numeric_limits<int32_t>::min()),
        double(std::numeric_limits<int32_t>::max()));
    auto result = static_cast<int32_t>(sum);
    m_statistics.set(std::move(key), result);
    return result;
}

void AdkStatisticsCore::appendValue(const std::optional<os::Value>& value, std::string key)
{
    if (!value)
        return;
    const os::Value* stored = m_statistics.get(key);
    if (stored && !stored->isArray())
        return;
    os::Array list = stored ? stored->asArray() : os::Array();
    list.push_back(*value);
    m_statistics.set(std::move(key), std::move(list));
}

void AdkStatisticsCore::loadPersistentStatistics()
{
    for (const auto& [key, value] : m_userDefaults->dictionary(storageKey()))
        m_statistics.set(key, value);
    m_statistics.remove(SessionStatsName);
}

void AdkStatisticsCore::savePersistentStatistics()
{
    os::Dictionary stored = m_statistics;
    stored.remove(SessionStatsName);
    m_userDefaults->set(storageKey(), std::move(stored));
    m_userDefaults->synchronize();
}
