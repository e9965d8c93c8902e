#pragma once

#include "os/core/NotificationCenter.h"
#include "os/core/Value.h"
#include "os/data/UserDefaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A persistent map of statistics values, kept in the user defaults under
// "provider_stats_<identifier>" without the session values ("preqs"), which
// live only in this process. Saved when the application is about to end,
// on synchronize() and when the store goes. Values read back from the
// defaults are never trusted to have the type their key expects: the typed
// getters answer none for a value of another type. Main thread only.
class AdkStatisticsCore {
public:
    static constexpr std::string_view SessionStatsName = "preqs";
    static bool isSessionValue(std::string_view key) { return key == SessionStatsName; }

    // Loads the stored values from `userDefaults` (the standard defaults
    // when null; not owned, it must outlive the store).
    explicit AdkStatisticsCore(std::string identifier, os::UserDefaults* userDefaults = nullptr);
    ~AdkStatisticsCore();
    AdkStatisticsCore(const AdkStatisticsCore&) = delete;
    AdkStatisticsCore& operator=(const AdkStatisticsCore&) = delete;

    const std::string& identifier() const { return m_identifier; }
    std::string storageKey() const { return "provider_stats_" + m_identifier; }
    const os::Dictionary& statistics() const { return m_statistics; }

    // Each stores `value` only when it has that type (a number: integer,
    // decimal, real or boolean); a value of another type changes nothing.
    void setString(const os::Value& value, std::string key);
    void setNumber(const os::Value& value, std::string key);
    void setDate(const os::Value& value, std::string key);
    void setArray(const os::Value& value, std::string key);
    void setDictionary(const os::Value& value, std::string key);

    // The stored value when it has that type; null otherwise.
    const os::Value* stringForKey(std::string_view key) const;
    const os::Value* numberForKey(std::string_view key) const;
    const os::Value* dateForKey(std::string_view key) const;
    const os::Value* arrayForKey(std::string_view key) const;
    const os::Value* dictionaryForKey(std::string_view key) const;

    // The integer value of the stored number (0 when there is none) plus
    // `value`, stored and returned.
    int32_t addValue(int32_t value, std::string key);
    // Appends to the list under `key` (a new one when absent); a none value,
    // or a key holding anything but a list, changes nothing.
    void appendValue(const std::optional<os::Value>& value, std::string key);
    void removeObjectForKey(std::string_view key) { m_statistics.remove(key); }
    void removeAllObjects() { m_statistics.clear(); }

    void loadPersistentStatistics();
    void savePersistentStatistics();
    void synchronize() { savePersistentStatistics(); }

private:
    const os::Value* valueOfType(std::string_view key, bool (os::Value::*test)() const) const;
    void setIfOfType(const os::Value& value, std::string key, bool (os::Value::*test)() const);

    std::string m_identifier;
    os::Dictionary m_statistics;
    os::UserDefaults* m_userDefaults;
    os::ObserverToken m_terminateObserver;
};
