/*
 * Holds timings by name in an ordered map and mirrors that map into the user defaults. The
 * constructor loads first and then listens for the application's end; each save rewrites the whole
 * stored dictionary, so a removed timing disappears from it too. The timings are shared with
 * callers: starting or ending one obtained here changes what the next save writes.
 */
#include "clients/ads/AdkTimingManager.h"

#include "os/core/application_notifications.h"
#include "os/core/monotonic_clock.h"

AdkTimingManager::AdkTimingManager(std::string identifier, os::UserDefaults* userDefaults)
    : m_identifier(std::move(identifier))
    , m_userDefaults(userDefaults ? userDefaults : &os::UserDefaults::standard())
{
    loadPersistentTimings();
    // The callback holds a bare `this`, so the token must be reset before the object goes.
    m_terminateObserver =
        os::NotificationCenter::defaultCenter().addObserver(std::string(os::ApplicationWillTerminateNotification),
            nullptr, [this](const os::Notification&) { savePersistentTimings(); });
}

AdkTimingManager::~AdkTimingManager()
{
    // Reset ahead of the last save, so that no notification reaches a manager that is being
    // destroyed.
    m_terminateObserver.reset();
    savePersistentTimings();
}

std::string AdkTimingManager::storageKey() const
{
    return "provider_timing_" + m_identifier;
}

std::string AdkTimingManager::bootKey() const
{
    return storageKey() + "_boot";
}

void AdkTimingManager::addTiming(std::shared_ptr<AdkTiming> timing)
{
    if (!timing)
        return;
    // category() returns a reference into the timing, so the name is copied before the pointer is
    // moved away.
    std::string category = timing->category();
    m_timings.insert_or_assign(std::move(category), std::move(timing));
}

std::shared_ptr<AdkTiming> AdkTimingManager::addTimingWithCategory(std::string category)
{
    auto timing = std::make_shared<AdkTiming>(std::move(category));
    addTiming(timing);
    return timing;
}

std::shared_ptr<AdkTiming> AdkTimingManager::timingForCategory(std::string_view category) const
{
    auto found = m_timings.find(category);
    return found == m_timings.end() ? nullptr : found->second;
}

void AdkTimingManager::removeTimingForCategory(std::string_view category)
{
    // The map's std::less<> allows the lookup by string_view without building a string. Unknown
    // names are ignored.
    if (auto found = m_timings.find(category); found != m_timings.end())
        m_timings.erase(found);
}

void AdkTimingManager::removeTimingsForCategories(const std::vector<std::string>& categories)
{
    for (const std::string& category : categories)
        removeTimingForCategory(category);
}

std::vector<std::shared_ptr<AdkTiming>> AdkTimingManager::timings() const
{
    std::vector<std::shared_ptr<AdkTiming>> all;
    for (const auto& entry : m_timings)
        all.push_back(entry.second);
    return all;
}

std::vector<std::string> AdkTimingManager::categories() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_timings)
        names.push_back(entry.first);
    return names;
}

void AdkTimingManager::savePersistentTimings()
{
    os::Dictionary stored;
    for (const auto& [name, timing] : m_timings) {
        if (!isSessionTiming(name))
            stored.set(name, timing->dictionaryRepresentation());
    }
    m_userDefaults->set(storageKey(), std::move(stored));
    // Written with every save, because the loader drops all timings whose boot does not match.
    m_userDefaults->set(bootKey(), os::bootIdentifier());
    m_userDefaults->synchronize();
}

// Adds to the map and does not clear it first: a stored timing replaces one of the same name, the
// others stay.
void AdkTimingManager::loadPersistentTimings()
{
    os::Dictionary stored = m_userDefaults->dictionary(storageKey());
    // Clock values of another boot (or of an unknown one) mean nothing now.
    if (stored.isEmpty() || m_userDefaults->string(bootKey()) != os::bootIdentifier())
        return;
    double now = AdkTiming::counter();
    for (const auto& [name, form] : stored) {
        if (isSessionTiming(name) || !form.isDictionary())
            continue;
        std::optional<AdkTiming> timing = AdkTiming::withDictionaryRepresentation(form.asDictionary());
        // With the clock at 100, start 95 and end 0 is kept and goes on running; start 105, or end
        // 101, is dropped.
        if (!timing || timing->startSeconds() > now || timing->endSeconds() > now)
            continue;
        m_timings.insert_or_assign(name, std::make_shared<AdkTiming>(std::move(*timing)));
    }
}
