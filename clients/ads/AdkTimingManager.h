#pragma once

#include "clients/ads/AdkTiming.h"

#include "os/core/NotificationCenter.h"
#include "os/data/UserDefaults.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The timings of one owner by name, kept across launches in the user
// defaults under "provider_timing_<identifier>" (a dictionary of the
// timings' dictionary forms). Session timings ("ptime") are never stored
// nor loaded.
//
// The monotonic clock restarts with the system, so the boot they were taken
// in is stored beside them under "provider_timing_<identifier>_boot": at
// load, timings of another boot, and timings that start or end after the
// clock's now, are dropped. Saved when the application is about to end, on
// synchronize() and when the manager goes. Main thread only.
class AdkTimingManager {
public:
    static constexpr std::string_view SessionTimingName = "ptime";
    static bool isSessionTiming(std::string_view name) { return name == SessionTimingName; }

    // Loads the stored timings from `userDefaults` (the standard defaults
    // when null; not owned, it must outlive the manager).
    explicit AdkTimingManager(std::string identifier, os::UserDefaults* userDefaults = nullptr);
    ~AdkTimingManager();
    AdkTimingManager(const AdkTimingManager&) = delete;
    AdkTimingManager& operator=(const AdkTimingManager&) = delete;

    const std::string& identifier() const { return m_identifier; }
    std::string storageKey() const;
    std::string bootKey() const;
    os::UserDefaults& userDefaults() const { return *m_userDefaults; }

    // Replaces a timing of the same category; null is ignored.
    void addTiming(std::shared_ptr<AdkTiming> timing);
    std::shared_ptr<AdkTiming> addTimingWithCategory(std::string category);
    std::shared_ptr<AdkTiming> timingForCategory(std::string_view category) const;
    void removeTiming(const AdkTiming& timing) { removeTimingForCategory(timing.category()); }
    void removeTimingForCategory(std::string_view category);
    void removeTimingsForCategories(const std::vector<std::string>& categories);
    void removeAllTimings() { m_timings.clear(); }

    std::vector<std::shared_ptr<AdkTiming>> timings() const;
    std::vector<std::string> categories() const;

    // Stores every timing but the session ones and writes the defaults out.
    void savePersistentTimings();
    void synchronize() { savePersistentTimings(); }
    void loadPersistentTimings();

private:
    std::string m_identifier;
    std::map<std::string, std::shared_ptr<AdkTiming>, std::less<>> m_timings;
    os::UserDefaults* m_userDefaults;
    os::ObserverToken m_terminateObserver;
};
